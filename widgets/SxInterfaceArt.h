#pragma once
// The kit's interface pictures, looked up by name. Pictures are stored at twice the size they are
// shown at (a 38 x 38 thumb is drawn 19 x 19). Until the compiled-in picture catalogue exists they
// are drawn here; only this lookup changes when they come from the catalogue. Message thread only.
#include <juce_graphics/juce_graphics.h>

/** The picture called `name`, or an invalid image for an unknown name. The image is shared through
    the framework's image cache; callers must not draw into it. Names: "sliderThumb" (38 x 38 grey
    disc with a light rim at the top and a soft shadow below). */
juce::Image getInterfaceArt(const juce::String& name);
