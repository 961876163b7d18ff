/*
 * Supplies text and numbers for shaders that are assembled at run time. gfxFiniteOr and
 * gfxShaderNumber keep NaN and infinity out of them, and the libraries are GLSL functions to be
 * placed ahead of the code that calls them. Tiles of one picture can agree because positions are
 * taken in the whole picture, and line directions are handled as doubled angles so that opposite
 * signs do not cancel.
 */
#include "gpu/GfxShaderText.h"

#include <cmath>
#include <locale>
#include <sstream>

juce::String gfxShaderNumber(double value, int decimals)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    // At least one decimal keeps the point in the text: GLSL ES 1.00 does not convert an integer
    // literal to float, so a bare "8" could fail to compile. Values below half the last decimal
    // come out as zero.
    out.precision(std::max(decimals, 1));
    out << (std::isfinite(value) ? value : 0.0);
    return juce::String(out.str());
}

// Orange (1, 0.5, 0) gives hue 0.5 / 6 = 0.083, saturation 1 and value 1. For a grey the small
// constants keep the divisions defined, and saturation is 0. rgb2hsl calls rgb2hsv, so the order
// of the functions matters.
const char* const gfxColourSpaceLibrary =
    "vec3 rgb2hsv(vec3 c)\n"
    "{\n"
    "    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
    "    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));\n"
    "    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));\n"
    "    float d = q.x - min(q.w, q.y);\n"
    "    float e = 1.0e-10;\n"
    "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);\n"
    "}\n"
    "vec3 hsv2rgb(vec3 c)\n"
    "{\n"
    "    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
    "    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);\n"
    "    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);\n"
    "}\n"
    "vec3 rgb2hsl(vec3 c)\n"
    "{\n"
    "    vec3 hsv = rgb2hsv(c);\n"
    "    float maxC = max(max(c.r, c.g), c.b);\n"
    "    float minC = min(min(c.r, c.g), c.b);\n"
    "    float l = (maxC + minC) * 0.5;\n"
    "    float s = (maxC - minC) / (1.0 - abs(maxC + minC - 1.0) + 1.0e-10);\n"
    "    return vec3(hsv.x, s, l);\n"
    "}\n"
    "vec3 hsl2rgb(vec3 c)\n"
    "{\n"
    "    vec3 rgb = clamp(abs(mod(c.x * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);\n"
    "    return c.z + c.y * (rgb - 0.5) * (1.0 - abs(2.0 * c.z - 1.0));\n"
    "}\n"
    "const mat4 rgbToYuv = mat4(0.701, -0.587, -0.114, 0.0,\n"
    "                           -0.299, 0.413, -0.144, 0.0,\n"
    "                           -0.299, -0.587, 0.886, 0.0,\n"
    "                           0.0, 0.0, 0.0, 1.0);\n";

// gl_FragCoord lies at pixel centres: in a tile starting at 256, fragment 3.5 gives floor(259.5) =
// 259, the same as in one piece. The square root spreads offsets evenly by area: u.y = 0.25 gives
// half the radius, which encloses a quarter of the disc.
const char* const gfxPicturePositionLibrary =
    "uniform highp vec2 tileOrigin;\n"
    "highp vec2 picturePixel()\n"
    "{\n"
    "    return floor(tileOrigin + gl_FragCoord.xy);\n"
    "}\n"
    "highp vec2 random2(highp vec3 p)\n"
    "{\n"
    "    p = fract(p * vec3(0.1031, 0.1030, 0.0973));\n"
    "    p += dot(p, p.yzx + 33.33);\n"
    "    return fract((p.xx + p.yz) * p.zy);\n"
    "}\n"
    "highp vec2 randomOffset(highp vec2 pixel, highp float seed, highp float pass, highp float radius)\n"
    "{\n"
    "    highp vec2 u = random2(vec3(pixel, seed * 0.7548 + pass * 13.37));\n"
    "    highp float angle = u.x * 6.28318531;\n"
    "    return floor(vec2(cos(angle), sin(angle)) * (radius * sqrt(u.y)) + 0.5);\n"
    "}\n";

float gfxFiniteOr(float value, float fallback) noexcept
{
    return std::isfinite(value) ? value : fallback;
}

// Halves the angle with the half-angle formulas: (0, -2) becomes (0, -1) and then (0.7071,
// -0.7071). x is never negative, which picks one of the two opposite directions. max guards the
// roots against rounding below 0, and calm must be above 0 or a zero vector would be divided by
// its length.
#define GFX_DOUBLED_ANGLE_DIRECTION                                                                                    \
    "highp vec2 directionOfDoubledAngle(highp vec2 a, highp float calm)\n"                                             \
    "{\n"                                                                                                              \
    "    highp float len = length(a);\n"                                                                               \
    "    if (len < calm)\n"                                                                                            \
    "        return vec2(0.70710678, -0.70710678);\n"                                                                  \
    "    highp vec2 c = a / len;\n"                                                                                    \
    "    highp float s = c.y < 0.0 ? -1.0 : 1.0;\n"                                                                    \
    "    return vec2(sqrt(max(0.5 + 0.5 * c.x, 0.0)), s * sqrt(max(0.5 - 0.5 * c.x, 0.0)));\n"                         \
    "}\n"

const char* const gfxDoubledAngleLibrary = GFX_DOUBLED_ANGLE_DIRECTION;

// Needs the swizzle prefix ahead of it, and must not be joined with gfxDoubledAngleLibrary, which
// would define the same function twice. Squaring as below maps (0.6, 0.8) and (-0.6, -0.8) both to
// (-0.28, 0.96), so opposite signs add up, and stronger texels weigh more.
const char* const gfxDirectionFieldLibrary =
    "uniform sampler2D tensorImageTexture;\n"
    "uniform highp float tensorWidth;\n"
    "uniform highp float tensorHeight;\n"
    "uniform highp vec2 tensorOrigin;\n"
    "uniform highp vec2 tensorSpan;\n"
    "highp vec2 doubledAngle(highp vec2 q)\n"
    "{\n"
    "    highp vec4 t = swizzleIn(texture2D(tensorImageTexture, q));\n"
    "    highp vec2 d = vec2(t.r - t.b, t.g - t.a);\n"
    "    return vec2(d.x * d.x - d.y * d.y, 2.0 * d.x * d.y);\n"
    "}\n"
    "highp vec2 fieldDoubledAngle(highp vec2 p)\n"
    "{\n"
    "    highp vec2 q = tensorOrigin + p * tensorSpan;\n"
    "    highp vec2 h = 0.5 / vec2(tensorWidth, tensorHeight);\n"
    "    return doubledAngle(q - h) + doubledAngle(q + h) + doubledAngle(q + vec2(h.x, -h.y)) +\n"
    "           doubledAngle(q + vec2(-h.x, h.y));\n"
    "}\n" GFX_DOUBLED_ANGLE_DIRECTION "highp vec2 directionAt(highp vec2 p)\n"
    "{\n"
    "    return directionOfDoubledAngle(fieldDoubledAngle(p), 1.0e-6);\n"
    "}\n";
#undef GFX_DOUBLED_ANGLE_DIRECTION
