#pragma once
// The layer stack that every opened picture receives: kept in the settings under
// "startupLayerSettings" as the XML text of a property set.
#include "foundation/SxPropertySet.h"

#include <juce_core/juce_core.h>

/** The settings text of a saved stack (the set's XML form, root element "plist"). */
juce::String startupLayerSettingsText(const SxPropertySet& stack);

/** The stack of a settings text, read by the checked XML reader; empty when the text is empty, is
    not well-formed or holds no pairs. */
SxPropertySet readStartupLayerSettings(const juce::String& text);
