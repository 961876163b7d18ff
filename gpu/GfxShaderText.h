#pragma once
// Pieces of shader text that several filters put together at run time.
#include <juce_core/juce_core.h>

/** A number as a GLSL float literal with the given decimals (at least 1): "7.50", "-0.125".
    Always a point, never a comma, whatever the process's locale; a value that is not finite is
    written as 0, so a shader never fails to compile over it. */
juce::String gfxShaderNumber(double value, int decimals);

/** The colour-space functions some fragment shaders share (between the swizzle prefix and the
    body): rgb2hsv and hsv2rgb (hue as a fraction of a turn), rgb2hsl and hsl2rgb (lightness
    (max + min) / 2), both without branches and with 1.0e-10 in the denominators, and the constant
    matrix rgbToYuv. */
extern const char* const gfxColourSpaceLibrary;
