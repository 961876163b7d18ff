#pragma once
// The application component as the preset browser sees it.
#include "app/presets/PresetHost.h"

#include <memory>

class GenericAppComponent;

/** A host that answers from `component`, which must outlive it. */
std::unique_ptr<PresetHost> makeComponentPresetHost(GenericAppComponent& component);
