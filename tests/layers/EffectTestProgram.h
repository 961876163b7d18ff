#pragma once
// What the effect tests share for the whole program: the product's names, under which the effects
// find their content, and the folder where they leave the pictures they render for a person to
// look at.
#include "tests/foundation/TestAppDelegate.h"

#include <juce_core/juce_core.h>

inline const TestAppDelegate productNames{"Tamsor"};
inline const juce::File outputFolder(TAMSOR_TEST_OUTPUT_DIR);
