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

/** For shaders whose result depends on where a pixel lies in the whole picture (noise, random
    offsets), so that tiles agree with one piece. Declares the uniform vec2 "tileOrigin" (the top-left
    of the tile in picture pixels; gfxSetTileOrigin sets it) and defines:
    - picturePixel(): the fragment's pixel in the whole picture (whole numbers);
    - random2(vec3 p): two values in [0, 1) hashed from p with float arithmetic only;
    - randomOffset(pixel, seed, pass, radius): a whole-pixel offset spread evenly over the disc of
      the radius (rounded, so it reaches at most radius + 0.5 pixels), the same for the same pixel,
      seed and pass. */
extern const char* const gfxPicturePositionLibrary;

/** directionOfDoubledAngle(a, calm): the unit direction, without a sign, whose doubled angle is
    the vector a (cos 2t, sin 2t, any length); the calm diagonal (0.7071, -0.7071) when a is shorter
    than calm. Doubled angles let opposite signs of one line agree when they are averaged or
    filtered. */
extern const char* const gfxDoubledAngleLibrary;

/** For shaders that follow a stroke-direction field (as computeTensorAngles writes it) cut for the
    tile with gfxCutFieldTile: declares the sampler "tensorImageTexture", "tensorWidth" and
    "tensorHeight" (the cut's size) and "tensorOrigin" and "tensorSpan" (the tile's window in it),
    and defines, for tile coordinate p, fieldDoubledAngle(p): the field's (R - B, G - A) as doubled
    angles summed over four taps half a field texel around the point, and directionAt(p): the unit
    direction of that sum (gfxDoubledAngleLibrary, which it includes); no structure gives the calm
    diagonal the field's flat areas have. */
extern const char* const gfxDirectionFieldLibrary;

/** The value when finite, else the fallback: numbers from callers that reach a shader. */
float gfxFiniteOr(float value, float fallback) noexcept;
