/*
 * Holds the GLSL ES source of the vertex and fragment shaders that draw sprite stamps, copy images
 * in and out of the framebuffer, and blur or change contrast. The longer texts are assembled at
 * compile time from string macros, so one edit to a macro reaches each shader built from it. A
 * stamp's vertex text places the quad and hands varyings to a fragment text, which turns atlas
 * alpha, tint and opacity into a colour and may then weaken it by paper grain or photo brightness.
 * Images held in A, R, G, B order pass through swizzleIn when sampled and swizzleOut when written
 * back.
 */
#include "strokes/SpriteShaders.h"

//==================================================================================================
// Shared pieces

#define SWIZZLE_PREFIX                                                                                                 \
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                                                              \
    "precision highp float;\n"                                                                                         \
    "#else\n"                                                                                                          \
    "precision mediump float;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "vec4 swizzleOut(vec4 c) { return vec4(c.a, c.r, c.g, c.b); }\n"                                                   \
    "vec4 swizzleIn(vec4 c) { return vec4(c.g, c.b, c.a, c.r); }\n"

// The functions stretch a value around mid grey 0.5 by amount + 1, so 0 changes nothing and -1
// flattens to 0.5. The max() stops amounts below -1 from inverting the picture. With amount 0.5, a
// value of 0.7 becomes 0.2 * 1.5 + 0.5 = 0.8. Results are not clamped. The two pixel versions take
// straight colour and return it multiplied by alpha, while the float versions leave that to the
// caller. CANVAS_PAPER_FACTOR calls contrast(), so a text using that macro must include this one
// first.
#define CONTRAST_FUNCTIONS                                                                                             \
    "vec4 contrastPixel(vec4 colors, float contrastAmount)\n"                                                          \
    "{\n"                                                                                                              \
    "    vec3 rgb = (colors.rgb - 0.5) * max(contrastAmount + 1.0, 0.0) + 0.5;\n"                                      \
    "    return vec4(rgb * colors.a, colors.a);\n"                                                                     \
    "}\n"                                                                                                              \
    "vec4 brightnessPixel(vec4 colors, float amount)\n"                                                                \
    "{\n"                                                                                                              \
    "    vec3 rgb = colors.rgb + amount;\n"                                                                            \
    "    return vec4(rgb * colors.a, colors.a);\n"                                                                     \
    "}\n"                                                                                                              \
    "float contrast(float color, float amount)\n"                                                                      \
    "{\n"                                                                                                              \
    "    return (color - 0.5) * max(amount + 1.0, 0.0) + 0.5;\n"                                                       \
    "}\n"                                                                                                              \
    "float brightness(float color, float amount)\n"                                                                    \
    "{\n"                                                                                                              \
    "    return color + amount;\n"                                                                                     \
    "}\n"

#define SEPIA_FUNCTIONS                                                                                                \
    "vec4 blendPixel(vec4 src, vec4 blendColor, float t)\n"                                                            \
    "{\n"                                                                                                              \
    "    return src * (1.0 - t) + blendColor * t;\n"                                                                   \
    "}\n"                                                                                                              \
    "vec4 sepiaFrom(vec4 blendColor, vec4 srcColor, float opacity, float amount)\n"                                    \
    "{\n"                                                                                                              \
    "    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);\n"                                                                    \
    "    if (amount < 0.5)\n"                                                                                          \
    "        result.rgb = blendPixel(vec4(0.0, 0.0, 0.0, 1.0), blendColor, amount * 2.0).rgb;\n"                       \
    "    else\n"                                                                                                       \
    "        result.rgb = blendPixel(vec4(1.0), blendColor, 1.0 - (amount - 0.5) * 2.0).rgb;\n"                        \
    "    result.rgb = blendPixel(result, srcColor, 1.0 - opacity).rgb;\n"                                              \
    "    result.a = srcColor.a;\n"                                                                                     \
    "    return result;\n"                                                                                             \
    "}\n"                                                                                                              \
    "vec4 sepiaPixel(vec4 blendColor, vec4 srcColor, float opacity)\n"                                                 \
    "{\n"                                                                                                              \
    "    float amount = 0.15 * srcColor.r + 0.8 * srcColor.g + 0.05 * srcColor.b;\n"                                   \
    "    return sepiaFrom(blendColor, srcColor, opacity, amount);\n"                                                   \
    "}\n"                                                                                                              \
    "vec4 sepiaPixelSmooth(vec4 blendColor, vec4 srcColor, float opacity)\n"                                           \
    "{\n"                                                                                                              \
    "    float amount = 0.15 * srcColor.r + 0.8 * srcColor.g + 0.05 * srcColor.b;\n"                                   \
    "    return sepiaFrom(blendColor, srcColor, opacity, 0.25 + amount * 0.5);\n"                                      \
    "}\n"                                                                                                              \
    "vec4 sepiaBlendPixel(vec4 blendColor, vec4 srcColor, float blend)\n"                                              \
    "{\n"                                                                                                              \
    "    return vec4(blendPixel(srcColor, blendColor, blend).rgb, srcColor.a);\n"                                      \
    "}\n"

// The pieces exist as macros because adjacent string literals join at compile time, which a const
// char* cannot do; these pointers offer the same text to code that builds a shader at run time.
// This prefix has to open a fragment text, since GLSL ES gives fragment floats no default
// precision and a float declared before it would not compile. Its two functions are inverses: (R,
// G, B, A) goes out as (A, R, G, B), and swizzleIn restores it.
const char* const swizzlePrefix = SWIZZLE_PREFIX;
// Needs a float precision set before it in a fragment text, so it goes after swizzlePrefix. It
// takes the global name "contrast", which a text that includes it can no longer use for a uniform.
const char* const contrastFunctions = CONTRAST_FUNCTIONS;
// Self-contained apart from the float precision that swizzlePrefix sets; the helpers stand in
// calling order, because GLSL wants a function declared before its first use.
const char* const sepiaFunctions = SEPIA_FUNCTIONS;

//==================================================================================================
// Batch vertex texts

#define BATCH_VERTEX_DECLARATIONS                                                                                      \
    "uniform mat4 u_projection_mat;\n"                                                                                 \
    "attribute vec4 a_position;\n"                                                                                     \
    "attribute vec2 a_pivot;\n"                                                                                        \
    "attribute vec2 a_translation;\n"                                                                                  \
    "attribute float a_orientation;\n"                                                                                 \
    "attribute vec3 a_options;\n"                                                                                      \
    "attribute vec2 a_texcoord;\n"                                                                                     \
    "attribute vec4 a_color;\n"                                                                                        \
    "attribute float a_opacity;\n"                                                                                     \
    "varying vec2 tex_coord;\n"                                                                                        \
    "varying vec4 _color;\n"                                                                                           \
    "varying float _opacity;\n"                                                                                        \
    "varying vec3 _options;\n"

// T(translation) T(pivot) R(orientation) T(-pivot) applied to the corner, then the projection.
#define BATCH_VERTEX_PLACEMENT                                                                                         \
    "    float c = cos(a_orientation);\n"                                                                              \
    "    float s = sin(a_orientation);\n"                                                                              \
    "    vec2 local = a_position.xy - a_pivot;\n"                                                                      \
    "    vec2 placed = vec2(c * local.x - s * local.y, s * local.x + c * local.y) + a_pivot + a_translation;\n"        \
    "    gl_Position = u_projection_mat * vec4(placed, a_position.z, a_position.w);\n"                                 \
    "    tex_coord = a_texcoord;\n"                                                                                    \
    "    _color = a_color;\n"                                                                                          \
    "    _opacity = a_opacity;\n"                                                                                      \
    "    _options = a_options;\n"

// Rotation, placement and tint come from vertex attributes instead of uniforms, which is what lets
// one draw call cover many sprites with different values. The varyings declared here must keep the
// names and types used in BATCH_FRAGMENT_DECLARATIONS, or the program fails to link.
#define BATCH_VERTEX_SHADER                                                                                            \
    BATCH_VERTEX_DECLARATIONS                                                                                          \
    "void main()\n"                                                                                                    \
    "{\n" BATCH_VERTEX_PLACEMENT "}\n"

// Adds what the paper look-up needs. The strength is passed through, and u_pos is the sprite's
// translation moved from tile space back to canvas space: a translation of 50 in a tile whose
// origin is 4000 gives 4050, the value an untiled pass would have. Without the tile origin the
// grain inside a stamp would jump at tile edges. u_pos stays constant across a stamp as long as
// the stamp's vertices carry the same translation.
#define BATCH_CANVAS_VERTEX_SHADER                                                                                     \
    BATCH_VERTEX_DECLARATIONS                                                                                          \
    "uniform vec2 u_tileOrigin;\n"                                                                                     \
    "attribute float a_TextureStrength;\n"                                                                             \
    "varying float _textureStrength;\n"                                                                                \
    "varying vec2 u_pos;\n"                                                                                            \
    "void main()\n"                                                                                                    \
    "{\n" BATCH_VERTEX_PLACEMENT "    _textureStrength = a_TextureStrength;\n"                                         \
    "    u_pos = a_translation + u_tileOrigin;\n"                                                                      \
    "}\n"

// Pairs with fragment texts that read neither _textureStrength nor u_pos, such as
// spriteBatchFragmentShader; a fragment text that reads a varying its vertex text does not declare
// will not link.
const char* const spriteBatchVertexShader = BATCH_VERTEX_SHADER;
// Supplies _textureStrength and u_pos, which the fragment texts built on BATCH_CANVAS_BODY read,
// including the depth and spill ones.
const char* const spriteBatchCanvasVertexShader = BATCH_CANVAS_VERTEX_SHADER;
// The same text as the plain batch: the colour brush differs in its fragment stage alone, so a
// change to BATCH_VERTEX_SHADER affects both.
const char* const colorBrushVertexShader = BATCH_VERTEX_SHADER;
// The same text as the batch with paper, so the colour brush finds its paper position exactly as
// that one does.
const char* const colorBrushCanvasVertexShader = BATCH_CANVAS_VERTEX_SHADER;

// Passes the texture strength on but has no u_pos and no u_tileOrigin. The charcoal fragment text
// reads paper and photo from a field texture addressed by the pixel's place in the target, so it
// needs neither the sprite's position nor the tile's.
const char* const charcoalVertexShader =
    BATCH_VERTEX_DECLARATIONS "attribute float a_TextureStrength;\n"
                              "varying float _textureStrength;\n"
                              "void main()\n"
                              "{\n" BATCH_VERTEX_PLACEMENT "    _textureStrength = a_TextureStrength;\n"
                              "}\n";

//==================================================================================================
// Batch fragment texts

#define BATCH_FRAGMENT_DECLARATIONS                                                                                    \
    "uniform sampler2D u_texture;\n"                                                                                   \
    "uniform vec2 u_resolution;\n"                                                                                     \
    "uniform int u_do_use_grey_scale;\n"                                                                               \
    "varying vec2 tex_coord;\n"                                                                                        \
    "varying vec4 _color;\n"                                                                                           \
    "varying float _opacity;\n"                                                                                        \
    "varying vec3 _options;\n"

// PAPER_DARKNESS_AT divides by the scale and by the resolution, so both must be non-zero. The
// resolution is in paper texels, and the scale is canvas pixels per paper texel: at scale 2 each
// texel covers two pixels. u_brush_tex_resolution is the divisor that turns relief steps into
// atlas coordinates; a program without relief doesn't read it, and GL then ignores a value sent to
// location -1.
#define CANVAS_FRAGMENT_DECLARATIONS                                                                                   \
    "uniform sampler2D u_canvasTexture;\n"                                                                             \
    "uniform vec2 u_canvasTextureResolution;\n"                                                                        \
    "uniform float u_canvasTextureScale;\n"                                                                            \
    "uniform vec2 u_brush_tex_resolution;\n"                                                                           \
    "uniform vec2 u_tileOrigin;\n"                                                                                     \
    "varying float _textureStrength;\n"

// Draws the atlas picture itself and ignores the sprite's tint. It reads the red channel, so the
// atlas has to be uploaded with its colour: an alpha-only texture samples red as 0 and the stamp
// would come out black. The colour is multiplied by the texel's alpha but not by the opacity,
// which enters the alpha alone. Red 0.8, alpha 0.5 and opacity 0.5 give grey 0.4 with alpha 0.25.
// The fragment leaves by the caller's return, so it needs its own braces.
#define GREY_MODE_STAMP                                                                                                \
    "    vec4 grey = texture2D(u_texture, tex_coord);\n"                                                               \
    "    gl_FragColor = vec4(grey.r * grey.a, grey.r * grey.a, grey.r * grey.a, grey.a * _opacity);\n"

// Paper darkness at a canvas position: the paper repeats every u_canvasTextureResolution texels.
#define PAPER_DARKNESS_AT(position)                                                                                    \
    "    vec2 world = (" position ") / u_canvasTextureScale;\n"                                                        \
    "    vec2 wrapped = mod(world, u_canvasTextureResolution);\n"                                                      \
    "    float paper = 1.0 - texture2D(u_canvasTexture, wrapped / u_canvasTextureResolution).r;\n"

// The batch canvas text's paper term: none at strength 0, the paper alone from 0.35 upwards.
#define CANVAS_PAPER_FACTOR(strength)                                                                                  \
    "    float t = min((" strength ") / 0.35, 1.0);\n"                                                                 \
    "    float paperFactor = (1.0 - t) + t * min(contrast(paper, (" strength ") * 0.125) * (1.0 + (1.0 - (" strength   \
    ") * 0.5)), 1.0);\n"

// A zero u_do_use_grey_scale selects the grey branch, and any other value selects the tint. In
// tint mode the atlas serves as a mask, with just its alpha read, and the three alphas multiply:
// tint 0.8, opacity 0.5 and brush 0.5 give 0.2. The tint's rgb leaves unmultiplied by that alpha,
// unlike the grey branch, so a change to either output has to agree with the blend state used for
// that mode.
const char* const spriteBatchFragmentShader = SWIZZLE_PREFIX CONTRAST_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS
    "void main()\n"
    "{\n"
    "    if (u_do_use_grey_scale == 0)\n"
    "    {\n" GREY_MODE_STAMP "        return;\n"
    "    }\n"
    "    vec4 brush = texture2D(u_texture, tex_coord);\n"
    "    gl_FragColor = vec4(_color.rgb, _color.a * _opacity * brush.a);\n"
    "}\n";

// Opens main() and does not close it: a user appends its own steps on "colour", writes
// gl_FragColor and adds the brace. The grey branch returns early, so paper and appended steps
// don't touch it. The paper position adds the pixel's and the sprite's canvas positions, which
// shifts the grain from stamp to stamp yet survives tiling. For canvas pixel 4100, sprite 4050 and
// tile origin 4000, the sum is 100 + 4000 + 4050 = 8150, the same as 4100 + 0 + 4050 untiled.
#define BATCH_CANVAS_BODY                                                                                              \
    "void main()\n"                                                                                                    \
    "{\n"                                                                                                              \
    "    if (u_do_use_grey_scale == 0)\n"                                                                              \
    "    {\n" GREY_MODE_STAMP "        return;\n"                                                                      \
    "    }\n"                                                                                                          \
    "    vec4 brush = texture2D(u_texture, tex_coord);\n"                                                              \
    "    vec4 colour = vec4(_color.rgb, _color.a * _opacity * brush.a);\n" PAPER_DARKNESS_AT(                          \
        "gl_FragCoord.xy + u_tileOrigin + u_pos")                                                                      \
        CANVAS_PAPER_FACTOR("_textureStrength") "    colour.a *= paperFactor;\n"

// Weakens the stamp's alpha by the paper and leaves its colour alone. At strength 1, a paper
// darkness of 0.5 passes the contrast step unchanged and is multiplied by 1.5, so the stamp keeps
// 0.75 of its alpha. At strength 0.175 half of the effect is blended in; at 0 the factor is
// exactly 1. The multiplier drops from 2 towards 1.5 as strength rises to 1, so light paper holds
// back more paint. u_pos is declared here because CANVAS_FRAGMENT_DECLARATIONS leaves it out.
const char* const spriteBatchCanvasFragmentShader =
    SWIZZLE_PREFIX CONTRAST_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS CANVAS_FRAGMENT_DECLARATIONS
    "varying vec2 u_pos;\n" BATCH_CANVAS_BODY "    gl_FragColor = colour;\n"
    "}\n";

// The paper's darkness (r) and the photo's brightness (a) under each pixel come from the pass's
// field texture, one texel per pixel (CharcoalCanvasField.h).
const char* const charcoalFragmentShader = SWIZZLE_PREFIX BATCH_FRAGMENT_DECLARATIONS
    "uniform sampler2D u_canvasField;\n"
    "uniform float u_spill;\n"
    "varying float _textureStrength;\n"
    "void main()\n"
    "{\n"
    "    if (u_do_use_grey_scale == 0)\n"
    "    {\n" GREY_MODE_STAMP "        return;\n"
    "    }\n"
    "    vec4 brush = texture2D(u_texture, tex_coord);\n"
    "    vec4 colour = vec4(_color.rgb, _color.a * _opacity * brush.a);\n"
    // Most of a stamp's quad is bare: nothing to blend, so skip the field look-up.
    "    if (colour.a <= 0.0)\n"
    "        discard;\n"
    "    vec4 field = texture2D(u_canvasField, gl_FragCoord.xy / u_resolution);\n"
    "    colour.a *= min(field.r * (0.1 + _textureStrength * 0.9) / 0.35, 1.0);\n"
    "    if (u_spill > 0.0)\n"
    "        colour.a *= 1.0 - min(abs(_options.r - field.a) * 1.65 * u_spill, 1.0);\n"
    "    gl_FragColor = colour;\n"
    "}\n";

// Unlike the tinting texts, this one takes its colour from the atlas, which must therefore be
// uploaded with colour channels. sepiaStrength moves that colour towards the sprite's tint: 0
// keeps the atlas colour, 1 replaces it, and 0.25 takes three quarters from the atlas. Alpha is
// the texel's alpha times the opacity; the tint's own alpha has no effect, because sepiaBlendPixel
// keeps the source alpha. There is no grey branch, so u_do_use_grey_scale changes nothing here.
const char* const colorBrushFragmentShader =
    SWIZZLE_PREFIX CONTRAST_FUNCTIONS SEPIA_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS
    "uniform float sepiaStrength;\n"
    "void main()\n"
    "{\n"
    "    vec4 colour = texture2D(u_texture, tex_coord);\n"
    "    colour.a *= _opacity;\n"
    "    gl_FragColor = sepiaBlendPixel(_color, colour, sepiaStrength);\n"
    "}\n";

// The colour brush with the same paper position and paper factor as BATCH_CANVAS_BODY, so grain
// falls alike under both kinds of stamp. The body is written out instead of reusing that macro,
// because the atlas supplies the colour and there is no grey branch. The factor is applied to
// alpha after the tint mix, which leaves alpha as it was. The paper macros declare locals named
// world, wrapped, paper, t and paperFactor, so code added to this main() can't declare those names
// again.
const char* const colorBrushCanvasFragmentShader =
    SWIZZLE_PREFIX CONTRAST_FUNCTIONS SEPIA_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS CANVAS_FRAGMENT_DECLARATIONS
    "varying vec2 u_pos;\n"
    "uniform float sepiaStrength;\n"
    "void main()\n"
    "{\n" PAPER_DARKNESS_AT("gl_FragCoord.xy + u_tileOrigin + u_pos")
        CANVAS_PAPER_FACTOR("_textureStrength") "    vec4 colour = texture2D(u_texture, tex_coord);\n"
                                                "    colour.a *= _opacity;\n"
                                                "    colour = sepiaBlendPixel(_color, colour, sepiaStrength);\n"
                                                "    colour.a *= paperFactor;\n"
                                                "    gl_FragColor = colour;\n"
                                                "}\n";

// Must follow BATCH_FRAGMENT_DECLARATIONS, as alphaAt reads u_texture and tex_coord. It addresses
// a 3 by 3 grid of steps in which (1, 1) is the current texel and (0, 0) lies one step lower in
// both coordinates. At the rim of a stamp the samples reach past its quad, so neighbouring atlas
// content can shape the edge. normalizedHeight is the normal's z before normalising: larger values
// flatten the relief, and it must not be 0, since even alpha would then give a zero-length vector.
// u_pos is included, so users must not declare it again.
#define RELIEF_DECLARATIONS                                                                                            \
    "varying vec2 u_pos;\n"                                                                                            \
    "uniform vec3 lightNormal;\n"                                                                                      \
    "uniform vec4 lightColor;\n"                                                                                       \
    "uniform float normalizedHeight;\n"                                                                                \
    "uniform float lightAdjuster;\n"                                                                                   \
    "uniform float shadowAdjuster;\n"                                                                                  \
    "float alphaAt(vec2 step, float i, float j)\n"                                                                     \
    "{\n"                                                                                                              \
    "    return texture2D(u_texture, tex_coord + vec2(step.x * (i - 1.0), step.y * (j - 1.0))).a;\n"                   \
    "}\n"

// The stamp's alpha read as a height field: a normal from the eight neighbours 1.5 atlas texels
// away, brightened where it faces the light more than a flat surface would, darkened where less.
#define RELIEF_LIGHTING                                                                                                \
    "    vec2 d = vec2(1.5, 1.5) / u_brush_tex_resolution;\n"                                                          \
    "    float a00 = alphaAt(d, 0.0, 0.0), a01 = alphaAt(d, 0.0, 1.0), a02 = alphaAt(d, 0.0, 2.0);\n"                  \
    "    float a10 = alphaAt(d, 1.0, 0.0), a12 = alphaAt(d, 1.0, 2.0);\n"                                              \
    "    float a20 = alphaAt(d, 2.0, 0.0), a21 = alphaAt(d, 2.0, 1.0), a22 = alphaAt(d, 2.0, 2.0);\n"                  \
    "    vec3 normal = normalize(vec3((a00 + a01 + a02) - (a20 + a21 + a22),\n"                                        \
    "                                 (a00 + a10 + a20) - (a02 + a12 + a22), normalizedHeight));\n"                    \
    "    float l = dot(lightNormal, normal) / length(normal);\n"                                                       \
    "    if (l > lightNormal.z)\n"                                                                                     \
    "        colour.rgb += lightColor.rgb * (l - lightNormal.z) * lightColor.a * lightAdjuster;\n"                     \
    "    else\n"                                                                                                       \
    "        colour.rgb -= lightColor.rgb * (lightNormal.z - l) * lightColor.a * shadowAdjuster;\n"

// Lights the stamp after tint and paper: the relief changes rgb only, so the paper's effect on
// alpha stands. Even alpha gives the normal (0, 0, 1) for a positive normalizedHeight, whose dot
// product with the light is lightNormal.z, and the colour stays as it was. With lightNormal.z 0.7,
// a slope reaching 0.9, light alpha 0.5 and lightAdjuster 1, white light adds 0.2 * 0.5 = 0.1 to
// each channel. In tint mode the atlas is read for alpha alone, by the body and by the relief.
const char* const depthFragmentShader = SWIZZLE_PREFIX CONTRAST_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS
    CANVAS_FRAGMENT_DECLARATIONS RELIEF_DECLARATIONS BATCH_CANVAS_BODY RELIEF_LIGHTING "    gl_FragColor = colour;\n"
                                                                                       "}\n";

// The depth text plus a fade where the photo's brightness differs from the sprite's _options.r.
// The photo is found by canvas position, tile origin included, so tiles agree: canvas 400, scale
// 0.5, origin 10 and photo size 380 give (200 - 10) / 380 = 0.5. It is stored as A, R, G, B, hence
// swizzleIn. The weights 0.241, 0.691 and 0.068 add up to 1, so a grey keeps its own value as
// brightness. At u_spill 1 a difference of 0.2 leaves 0.67 of the alpha, and about 0.61 or more
// leaves none. A u_spill of 0 skips the look-up.
const char* const spillFragmentShader =
    SWIZZLE_PREFIX CONTRAST_FUNCTIONS BATCH_FRAGMENT_DECLARATIONS CANVAS_FRAGMENT_DECLARATIONS RELIEF_DECLARATIONS
    "uniform sampler2D u_origImage;\n"
    "uniform vec2 u_origImageTextureResolution;\n"
    "uniform vec2 u_photoScale;\n"
    "uniform vec2 u_photoOrigin;\n"
    "uniform float u_spill;\n" BATCH_CANVAS_BODY RELIEF_LIGHTING "    if (u_spill > 0.0)\n"
    "    {\n"
    "        vec2 canvasPosition = gl_FragCoord.xy + u_tileOrigin;\n"
    "        vec2 photoPosition = (canvasPosition * u_photoScale - u_photoOrigin) / u_origImageTextureResolution;\n"
    "        vec3 photo = swizzleIn(texture2D(u_origImage, photoPosition)).rgb;\n"
    "        float k1 = sqrt(0.241 * photo.r * photo.r + 0.691 * photo.g * photo.g + 0.068 * photo.b * photo.b);\n"
    "        float k2 = _options.r;\n"
    "        colour.a *= 1.0 - min(abs(k2 - k1) * 1.65 * u_spill, 1.0);\n"
    "    }\n"
    "    gl_FragColor = colour;\n"
    "}\n";

//==================================================================================================
// Per-sprite texts

const char* const spriteVertexShader = "attribute vec4 a_position;\n"
                                       "attribute vec2 a_tex_coords;\n"
                                       "uniform mat4 u_projection_mat;\n"
                                       "uniform mat4 u_model_mat;\n"
                                       "varying vec2 tex_coord;\n"
                                       "void main()\n"
                                       "{\n"
                                       "    gl_Position = u_projection_mat * u_model_mat * a_position;\n"
                                       "    tex_coord = a_tex_coords;\n"
                                       "}\n";

// The uniforms the sprite renderer sets on its per-sprite programs.
#define SPRITE_FRAGMENT_DECLARATIONS                                                                                   \
    "uniform sampler2D u_texture;\n"                                                                                   \
    "uniform vec2 u_resolution;\n"                                                                                     \
    "uniform vec4 u_color;\n"                                                                                          \
    "uniform float u_opacity;\n"                                                                                       \
    "uniform int u_do_use_grey_scale;\n"

// The per-sprite counterpart of spriteBatchFragmentShader, with tint and opacity as uniforms, so
// they have to be set before each sprite's draw call when they differ. Both branches compute the
// same values as the batch text; change the two together, or a sprite will look different
// depending on which renderer draws it.
const char* const spriteFragmentShader = SWIZZLE_PREFIX SPRITE_FRAGMENT_DECLARATIONS
    "uniform vec2 u_pos;\n"
    "varying vec2 tex_coord;\n"
    "void main()\n"
    "{\n"
    "    vec4 brush = texture2D(u_texture, tex_coord);\n"
    "    if (u_do_use_grey_scale == 0)\n"
    "        gl_FragColor = vec4(brush.r * brush.a, brush.r * brush.a, brush.r * brush.a, brush.a * u_opacity);\n"
    "    else\n"
    "        gl_FragColor = vec4(u_color.rgb, u_color.a * u_opacity * brush.a);\n"
    "}\n";

// The per-sprite counterpart of spriteBatchCanvasFragmentShader: u_useTexture takes the place of
// the strength varying, and a value of 0 makes the paper factor 1, a plain stamp. u_pos is a
// uniform here and there is no tile origin, so the paper position is the pixel in the target plus
// u_pos. That equals the batch result when the target is the whole canvas and u_pos is the
// sprite's translation. The grey branch returns before the paper is read.
const char* const spriteTexturedFragmentShader = SWIZZLE_PREFIX CONTRAST_FUNCTIONS SPRITE_FRAGMENT_DECLARATIONS
    "uniform sampler2D u_canvasTexture;\n"
    "uniform vec2 u_canvasTextureResolution;\n"
    "uniform float u_canvasTextureScale;\n"
    "uniform float u_useTexture;\n"
    "uniform vec2 u_pos;\n"
    "varying vec2 tex_coord;\n"
    "void main()\n"
    "{\n"
    "    vec4 brush = texture2D(u_texture, tex_coord);\n"
    "    if (u_do_use_grey_scale == 0)\n"
    "    {\n"
    "        gl_FragColor = vec4(brush.r * brush.a, brush.r * brush.a, brush.r * brush.a, brush.a * u_opacity);\n"
    "        return;\n"
    "    }\n"
    "    vec4 colour = vec4(u_color.rgb, u_color.a * u_opacity * brush.a);\n" PAPER_DARKNESS_AT(
        "gl_FragCoord.xy + u_pos") CANVAS_PAPER_FACTOR("u_useTexture") "    colour.a *= paperFactor;\n"
                                                                       "    gl_FragColor = colour;\n"
                                                                       "}\n";

// Paints a second image through the brush's shape: colour comes from srcTexture at the pixel being
// drawn, and alpha is brush alpha times opacity. Dividing gl_FragCoord by u_resolution stretches
// srcTexture over the whole target, so it lines up pixel for pixel when both have the same size;
// in an 800 pixel wide target the first pixel samples 0.5 / 800, the centre of the first texel.
// The source is stored as A, R, G, B and its own alpha is dropped. Tint and grey flag have no
// influence.
const char* const spriteSourceCopyFragmentShader =
    SWIZZLE_PREFIX "uniform sampler2D u_texture;\n"
                   "uniform sampler2D srcTexture;\n"
                   "uniform vec2 u_resolution;\n"
                   "uniform vec4 u_color;\n"
                   "uniform float u_opacity;\n"
                   "uniform int u_do_use_grey_scale;\n"
                   "uniform vec2 u_pos;\n"
                   "varying vec2 tex_coord;\n"
                   "void main()\n"
                   "{\n"
                   "    float brushAlpha = texture2D(u_texture, tex_coord).a;\n"
                   "    vec4 source = swizzleIn(texture2D(srcTexture, gl_FragCoord.xy / u_resolution));\n"
                   "    gl_FragColor = vec4(source.rgb, u_opacity * brushAlpha);\n"
                   "}\n";

//==================================================================================================
// Copy texts

#define COPY_DECLARATIONS                                                                                              \
    "varying vec2 textureCoordinate;\n"                                                                                \
    "uniform sampler2D inputImageTexture;\n"

// Turns a straight-alpha image in A, R, G, B order into premultiplied R, G, B, A, the form stamps
// are composited in. Half-transparent red is sampled as (0.5, 1, 0, 0), reordered to (1, 0, 0,
// 0.5) and written as (0.5, 0, 0, 0.5). The reorder has to come first: until then t.a holds blue,
// not alpha.
const char* const premultiplyFragmentShader =
    SWIZZLE_PREFIX COPY_DECLARATIONS "void main()\n"
                                     "{\n"
                                     "    vec4 t = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                                     "    t.rgb *= t.a;\n"
                                     "    gl_FragColor = t;\n"
                                     "}\n";

const char* const unpremultiplyFragmentShader =
    SWIZZLE_PREFIX COPY_DECLARATIONS "void main()\n"
                                     "{\n"
                                     "    vec4 t = texture2D(inputImageTexture, textureCoordinate);\n"
                                     "    if (t.a <= 0.0)\n"
                                     "    {\n"
                                     "        gl_FragColor = vec4(0.0);\n"
                                     "        return;\n"
                                     "    }\n"
                                     "    t.rgb /= t.a;\n"
                                     "    gl_FragColor = swizzleOut(t);\n"
                                     "}\n";

// Reorders without dividing by alpha. For opaque pixels the result matches
// unpremultiplyFragmentShader; for translucent ones the colour stays as it was stored, so
// premultiplied input gives premultiplied output.
const char* const copyFragmentShader =
    SWIZZLE_PREFIX COPY_DECLARATIONS "void main()\n"
                                     "{\n"
                                     "    gl_FragColor = swizzleOut(texture2D(inputImageTexture, textureCoordinate));\n"
                                     "}\n";

//==================================================================================================
// Filter texts

const char* const fivePointBlurVertexShader =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform float texelWidthOffset;\n"
    "uniform float texelHeightOffset;\n"
    "uniform float blurSize;\n"
    "varying vec2 centerTextureCoordinate;\n"
    "varying vec2 oneStepLeftTextureCoordinate;\n"
    "varying vec2 twoStepsLeftTextureCoordinate;\n"
    "varying vec2 oneStepRightTextureCoordinate;\n"
    "varying vec2 twoStepsRightTextureCoordinate;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = position;\n"
    "    vec2 firstOffset = vec2(1.5 * texelWidthOffset, 1.5 * texelHeightOffset) * blurSize;\n"
    "    vec2 secondOffset = vec2(3.5 * texelWidthOffset, 3.5 * texelHeightOffset) * blurSize;\n"
    "    centerTextureCoordinate = inputTextureCoordinate.xy;\n"
    "    oneStepLeftTextureCoordinate = inputTextureCoordinate.xy - firstOffset;\n"
    "    twoStepsLeftTextureCoordinate = inputTextureCoordinate.xy - secondOffset;\n"
    "    oneStepRightTextureCoordinate = inputTextureCoordinate.xy + firstOffset;\n"
    "    twoStepsRightTextureCoordinate = inputTextureCoordinate.xy + secondOffset;\n"
    "}\n";

// Averages five samples on a line through the pixel. The weights of 0.2 add up to 1, so an even
// area keeps its value. At blurSize 1 the outer samples sit 1.5 and 3.5 texels out, on the border
// between two texels; with linear filtering each then averages a pair, and five reads cover nine
// texels. The vertex text sets the direction: with one texel offset 0 the blur runs along the
// other axis, so a two-way blur takes two passes. Channels are treated alike, so their order
// doesn't matter and no swizzle is needed.
const char* const fivePointBlurFragmentShader =
    SWIZZLE_PREFIX "uniform sampler2D inputImageTexture;\n"
                   "varying highp vec2 centerTextureCoordinate;\n"
                   "varying highp vec2 oneStepLeftTextureCoordinate;\n"
                   "varying highp vec2 twoStepsLeftTextureCoordinate;\n"
                   "varying highp vec2 oneStepRightTextureCoordinate;\n"
                   "varying highp vec2 twoStepsRightTextureCoordinate;\n"
                   "void main()\n"
                   "{\n"
                   "    highp vec4 sum = texture2D(inputImageTexture, centerTextureCoordinate) * 0.2;\n"
                   "    sum += texture2D(inputImageTexture, oneStepLeftTextureCoordinate) * 0.2;\n"
                   "    sum += texture2D(inputImageTexture, oneStepRightTextureCoordinate) * 0.2;\n"
                   "    sum += texture2D(inputImageTexture, twoStepsLeftTextureCoordinate) * 0.2;\n"
                   "    sum += texture2D(inputImageTexture, twoStepsRightTextureCoordinate) * 0.2;\n"
                   "    gl_FragColor = sum;\n"
                   "}\n";

// The uniform is the factor itself, not an amount added to 1 as in CONTRAST_FUNCTIONS: 1 leaves
// the image unchanged, 0 gives mid grey, and 1.2 here matches an amount of 0.2 there. At 2, a
// channel of 0.6 becomes 0.1 * 2 + 0.5 = 0.7. Alpha passes through, and image and result are both
// in A, R, G, B order, which is why the pixel is reordered around the sum. CONTRAST_FUNCTIONS
// can't be added to this text, because its contrast() would clash with the uniform's name.
const char* const contrastFragmentShader =
    SWIZZLE_PREFIX "varying vec2 textureCoordinate;\n"
                   "uniform sampler2D inputImageTexture;\n"
                   "uniform float contrast;\n"
                   "void main()\n"
                   "{\n"
                   "    vec4 t = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
                   "    gl_FragColor = swizzleOut(vec4((t.rgb - 0.5) * contrast + 0.5, t.a));\n"
                   "}\n";
