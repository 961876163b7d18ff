/*
 * Holds the shader texts as constant strings that are joined at compile time where they share
 * pieces. A vertex shader places the corners and hands over sampling coordinates, and a fragment
 * shader with the same varying names reads them. Two macros carry what must match between texts:
 * the precision and channel-order helpers, and the nine 3 x 3 varyings. Shader and program agree
 * only through names, so renaming an attribute, uniform or varying means changing its users too.
 */
#include "gpu/GfxShaderSources.h"

// A macro, because only literals can be joined by the compiler; the exported pointer below serves
// text assembled at run time. The precision lines come first since GLSL ES fragment shaders have
// no default float precision and the two functions already use floats. Example: the stored texel
// (1.0, 0.2, 0.4, 0.6) is A, R, G, B; swizzleIn gives (0.2, 0.4, 0.6, 1.0), and swizzleOut turns
// that back into (1.0, 0.2, 0.4, 0.6).
#define GFX_SWIZZLE_PREFIX                                                                                             \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                                                              \
    "precision highp float;\n"                                                                                         \
    "#else\n"                                                                                                          \
    "precision mediump float;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "vec4 swizzleIn(vec4 c) { return c.gbar; }\n"                                                                      \
    "vec4 swizzleOut(vec4 c) { return c.argb; }\n"

const char* const gfxSwizzlePrefix = GFX_SWIZZLE_PREFIX;

// No matrix is applied, so positions must already be in clip space, where -1 to 1 spans the
// viewport.
const char* const gfxDefaultVertexShader = "attribute vec4 position;\n"
                                           "attribute vec4 inputTextureCoordinate;\n"
                                           "varying vec2 textureCoordinate;\n"
                                           "void main()\n"
                                           "{\n"
                                           "    gl_Position = position;\n"
                                           "    textureCoordinate = inputTextureCoordinate.xy;\n"
                                           "}\n";

// The second coordinate travels separately, so the two inputs can be sampled with different
// orientations or crops.
const char* const gfxTwoInputVertexShader = "attribute vec4 position;\n"
                                            "attribute vec4 inputTextureCoordinate;\n"
                                            "attribute vec4 inputTextureCoordinate2;\n"
                                            "varying vec2 textureCoordinate;\n"
                                            "varying vec2 textureCoordinate2;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    gl_Position = position;\n"
                                            "    textureCoordinate = inputTextureCoordinate.xy;\n"
                                            "    textureCoordinate2 = inputTextureCoordinate2.xy;\n"
                                            "}\n";

// The nine sample positions the 3x3 vertex shader hands to the convolution shader.
#define GFX_3X3_VARYINGS                                                                                               \
    "varying vec2 textureCoordinate;\n"                                                                                \
    "varying vec2 leftTextureCoordinate;\n"                                                                            \
    "varying vec2 rightTextureCoordinate;\n"                                                                           \
    "varying vec2 topTextureCoordinate;\n"                                                                             \
    "varying vec2 topLeftTextureCoordinate;\n"                                                                         \
    "varying vec2 topRightTextureCoordinate;\n"                                                                        \
    "varying vec2 bottomTextureCoordinate;\n"                                                                          \
    "varying vec2 bottomLeftTextureCoordinate;\n"                                                                      \
    "varying vec2 bottomRightTextureCoordinate;\n"

// The neighbours are worked out at the corners and interpolated; as each offset is constant over
// the quad, this gives the same positions as adding it per fragment. With steps 0.01 and 0.02 and
// the centre at (0.5, 0.5), top-right is (0.51, 0.48) and bottom-left (0.49, 0.52), so "top" means
// the smaller y. The varyings come from the macro shared with the convolution shader, because a
// varying that is used there but missing or typed differently here stops the program linking.
const char* const gfx3x3VertexShader =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform highp float texelWidth;\n"
    "uniform highp float texelHeight;\n" GFX_3X3_VARYINGS "void main()\n"
    "{\n"
    "    gl_Position = position;\n"
    "    vec2 widthStep = vec2(texelWidth, 0.0);\n"
    "    vec2 heightStep = vec2(0.0, texelHeight);\n"
    "    vec2 widthHeightStep = vec2(texelWidth, texelHeight);\n"
    "    vec2 widthNegativeHeightStep = vec2(texelWidth, -texelHeight);\n"
    "    textureCoordinate = inputTextureCoordinate.xy;\n"
    "    leftTextureCoordinate = inputTextureCoordinate.xy - widthStep;\n"
    "    rightTextureCoordinate = inputTextureCoordinate.xy + widthStep;\n"
    "    topTextureCoordinate = inputTextureCoordinate.xy - heightStep;\n"
    "    topLeftTextureCoordinate = inputTextureCoordinate.xy - widthHeightStep;\n"
    "    topRightTextureCoordinate = inputTextureCoordinate.xy + widthNegativeHeightStep;\n"
    "    bottomTextureCoordinate = inputTextureCoordinate.xy + heightStep;\n"
    "    bottomLeftTextureCoordinate = inputTextureCoordinate.xy - widthNegativeHeightStep;\n"
    "    bottomRightTextureCoordinate = inputTextureCoordinate.xy + widthHeightStep;\n"
    "}\n";

// The two swizzles cancel out, so texels are copied in their stored order.
const char* const gfxPassThroughFragmentShader =
    GFX_SWIZZLE_PREFIX "varying vec2 textureCoordinate;\n"
                       "uniform sampler2D inputImageTexture;\n"
                       "void main()\n"
                       "{\n"
                       "    gl_FragColor = swizzleOut(swizzleIn(texture2D(inputImageTexture, textureCoordinate)));\n"
                       "}\n";

// GLSL indexes a matrix by column first, so convolutionMatrix[0] is the first three floats
// uploaded. A kernel written row by row, top row first, therefore goes up without transposing. The
// sum is neither normalised nor clamped here: weights 5 in the centre and -1 on four sides keep a
// flat 0.4 at 5 x 0.4 - 4 x 0.4 = 0.4, while weights that add up to 0 turn flat areas to 0. Alpha
// is weighted like the colours, so such a kernel clears it as well.
const char* const gfx3x3ConvolutionFragmentShader =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"
    "precision highp float;\n"
    "#else\n"
    "precision mediump float;\n"
    "#endif\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform mat3 convolutionMatrix;\n" GFX_3X3_VARYINGS "void main()\n"
    "{\n"
    "    vec4 result = texture2D(inputImageTexture, topLeftTextureCoordinate) * convolutionMatrix[0][0]\n"
    "                + texture2D(inputImageTexture, topTextureCoordinate) * convolutionMatrix[0][1]\n"
    "                + texture2D(inputImageTexture, topRightTextureCoordinate) * convolutionMatrix[0][2];\n"
    "    result += texture2D(inputImageTexture, leftTextureCoordinate) * convolutionMatrix[1][0]\n"
    "            + texture2D(inputImageTexture, textureCoordinate) * convolutionMatrix[1][1]\n"
    "            + texture2D(inputImageTexture, rightTextureCoordinate) * convolutionMatrix[1][2];\n"
    "    result += texture2D(inputImageTexture, bottomLeftTextureCoordinate) * convolutionMatrix[2][0]\n"
    "            + texture2D(inputImageTexture, bottomTextureCoordinate) * convolutionMatrix[2][1]\n"
    "            + texture2D(inputImageTexture, bottomRightTextureCoordinate) * convolutionMatrix[2][2];\n"
    "    gl_FragColor = result;\n"
    "}\n";
