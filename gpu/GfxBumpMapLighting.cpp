/*
 * Lights a picture as if its height map were a relief, with two fragment shaders and a processor
 * routine that does the same arithmetic. A call first drops empty input, then goes to one of the
 * two forms, and both take their constants from makeLightingInputs, so a change to the formula has
 * to be made in the shader text and in lightPixel alike. The GPU form cuts the picture into tiles,
 * sends each through lightTile and writes back the tile's interior; the processor form walks the
 * rows in parallel bands. Both read slopes from the bump map and colours from the picture, so a
 * pixel's result depends on no other pixel's colour. That is what allows lighting in place.
 */
#include "gpu/GfxBumpMapLighting.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixel.h"
#include "foundation/SxResampling.h"
#include "gpu/GLProgram.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxOutput.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxSoftwareRasteriser.h"
#include "gpu/GfxTiledRunner.h"
#include "gpu/SxLight.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The position goes through untouched, so vertices must already be in clip space. lightTile
// supplies two floats per vertex, and GL fills in z = 0 and w = 1.
const char* const lightingVertexShader =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; varying vec2 textureCoordinate; void main() { "
    "gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; }";

// Picture bytes lie in memory as A, R, G, B but are uploaded as GL_RGBA, so a sample holds alpha
// in .r and red in .g. swizzleIn turns that into ordinary r, g, b, a and swizzleOut turns it back
// before the write. The mediump qualifiers are spelled out because this text stands ahead of the
// bodies' default precision statement, and GLSL ES gives fragment floats no default of their own.
const char* const lightingSwizzlePrefix =
    "mediump vec4 swizzleOut(in mediump vec4 c) { return vec4 (c.a, c.r, c.g, c.b);} mediump vec4 swizzleIn(in "
    "mediump vec4 c) { return vec4 (c.g, c.b, c.a, c.r);}";

// Pixels of overlap around a tile. The slopes look one pixel to each side, so the margin must be
// at least 1 for a bump tile cut to the tile's size; the pixels in the margin are lit too and then
// dropped.
constexpr int tileMargin = 20;
} // namespace

// Shared by both shaders: the inputs, and the light on a colour where the relief has the given
// slope (height units per pixel along x and y).
//
// The surface normal is (-slope * 100, normalizedHeight) normalised: normalizedHeight is 25 for a
// 1024-pixel image at depth 1 and shrinks as the relief deepens; there a height change of ten grey
// levels per pixel tilts the surface by about 9 degrees. Flat ground, whose normal points
// straight up, keeps its colour exactly; light and shade are measured against it.
#define GFX_BUMP_LIGHTING_COMMON                                                                                       \
    "\n#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                                                            \
    "precision highp float;\n"                                                                                         \
    "#else\n"                                                                                                          \
    "precision mediump float;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "varying vec2 textureCoordinate;\n"                                                                                \
    "uniform sampler2D inputImageTexture;\n"                                                                           \
    "uniform sampler2D bumpMapTexture;\n"                                                                              \
    "uniform vec2 bumpMapTextureResolution;\n"                                                                         \
    "uniform float bumpMapTextureScale;\n"                                                                             \
    "uniform vec2 bumpMapOffset;\n"                                                                                    \
    "uniform float normalizedHeight;\n"                                                                                \
    "uniform vec3 lightNormal;\n"                                                                                      \
    "uniform vec4 lightColor;\n"                                                                                       \
    "uniform float lightAdjuster;\n"                                                                                   \
    "uniform float shadowAdjuster;\n"                                                                                  \
    "float bumpAt(vec2 c) { return swizzleIn(texture2D(bumpMapTexture, c)).r; }\n"                                     \
    "vec4 lightOnRelief(vec4 colour, vec2 slope)\n"                                                                    \
    "{\n"                                                                                                              \
    "    vec3 normal = normalize(vec3(-slope * 100.0, normalizedHeight));\n"                                           \
    "    float shade = dot(normal, lightNormal) - lightNormal.z;\n"                                                    \
    "    vec3 rgb = colour.rgb;\n"                                                                                     \
    "    if (shade > 0.0)\n"                                                                                           \
    "        rgb = mix(rgb, lightColor.rgb, clamp(shade * lightAdjuster, 0.0, 1.0));\n"                                \
    "    else\n"                                                                                                       \
    "        rgb = rgb * clamp(1.0 + shade * shadowAdjuster, 0.0, 1.0);\n"                                             \
    "    return vec4(rgb, colour.a);\n"                                                                                \
    "}\n"

// One texel step from a texel's centre lands on the neighbour's centre, so linear filtering
// returns that neighbour unmixed. The difference spans two pixels, hence the half: neighbours of
// grey 10 and 30 give (30 - 10) / 255 * 0.5, about 0.039 per pixel. Both bodies stand outside the
// unnamed namespaces because the header declares them extern.
const char* const gfxBumpLightingSameSizeFragmentBody = GFX_BUMP_LIGHTING_COMMON
    "void main()\n"
    "{\n"
    "    vec2 texel = 1.0 / bumpMapTextureResolution;\n"
    "    vec2 dx = vec2(texel.x, 0.0);\n"
    "    vec2 dy = vec2(0.0, texel.y);\n"
    "    vec2 slope = vec2(bumpAt(textureCoordinate + dx) - bumpAt(textureCoordinate - dx),\n"
    "                      bumpAt(textureCoordinate + dy) - bumpAt(textureCoordinate - dy)) * 0.5;\n"
    "    vec4 colour = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(lightOnRelief(colour, slope));\n"
    "}\n";

// The bump map repeats over the whole image from its top-left corner, each bump pixel covering
// bumpMapTextureScale image pixels. The fragment's place in the image is the tile's offset plus
// its place in the tile (row 0 of the framebuffer is the tile's top row). Heights are interpolated
// here rather than by the texture unit, so that the repetition wraps without a seam.
const char* const gfxBumpLightingTiledFragmentBody = GFX_BUMP_LIGHTING_COMMON
    "float heightAt(vec2 p)\n"
    "{\n"
    "    vec2 q = p / max(bumpMapTextureScale, 0.0001) - 0.5;\n"
    "    vec2 first = floor(q);\n"
    "    vec2 f = q - first;\n"
    "    vec2 a = (mod(first, bumpMapTextureResolution) + 0.5) / bumpMapTextureResolution;\n"
    "    vec2 b = (mod(first + 1.0, bumpMapTextureResolution) + 0.5) / bumpMapTextureResolution;\n"
    "    float top = mix(bumpAt(a), bumpAt(vec2(b.x, a.y)), f.x);\n"
    "    float bottom = mix(bumpAt(vec2(a.x, b.y)), bumpAt(b), f.x);\n"
    "    return mix(top, bottom, f.y);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    vec2 p = bumpMapOffset + gl_FragCoord.xy;\n"
    "    vec2 slope = vec2(heightAt(p + vec2(1.0, 0.0)) - heightAt(p - vec2(1.0, 0.0)),\n"
    "                      heightAt(p + vec2(0.0, 1.0)) - heightAt(p - vec2(0.0, 1.0))) * 0.5;\n"
    "    vec4 colour = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    gl_FragColor = swizzleOut(lightOnRelief(colour, slope));\n"
    "}\n";

namespace
{
// Returns a new texture that the caller must delete, and leaves it bound on the given unit with
// that unit active. The pixels must be packed rows of width * 4 bytes.
GLuint uploadRgbaTexture(GLenum unit, const uint8_t* pixels, int width, int height)
{
    glActiveTexture(unit);
    const GLuint texture = gfxCreateLinearClampedTexture();
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of 4-byte pixels are multiples of 4 already, so this alignment adds no padding; a value
    // of 8 left by other code would misread pictures of odd width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

// The constants of one lighting call, worked out from the whole picture rather than from a tile.
// Every tile must get the same values, or the strength of the relief would jump from tile to tile.
// makeLightingInputs fills the fields by position, so their order matters.
struct LightingInputs
{
    float bumpMapScale;
    float normalizedHeight;
    SxLight light;
    float lightAdjuster;
    float shadowAdjuster;
    // True when either dimension of the bump map differs from the picture's. It selects the
    // repeating form, both among the shaders and on the processor.
    bool sizesDiffer;
};

// Lights one tile: tilePixels (tileWidth x tileHeight) with the bump source, whose top-left lies at
// offset in image pixels; the result goes to out (rows of tileWidth * 4 bytes). False, with out
// untouched, when the GPU failed (reported).
bool lightTile(const uint8_t* tilePixels, int tileWidth, int tileHeight, const SxImageAlphaByte& bumpSource,
               float offsetX, float offsetY, const LightingInputs& in, uint8_t* out)
{
    GLuint framebuffer = 0, outputTexture = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The output texture sits on unit 0 while the two inputs go to units 1 and 2, so uploading
    // them does not disturb its binding.
    glActiveTexture(GL_TEXTURE0);
    outputTexture = gfxCreateLinearClampedTexture();
    glBindTexture(GL_TEXTURE_2D, outputTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tileWidth, tileHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Takes a pending error flag off GL without acting on it; whether the target can be used is
    // decided by the framebuffer check below.
    glGetError();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputTexture, 0);
    glGetError();
    // Each return below this point calls it, so the framebuffer and output texture do not outlive
    // the call. The framebuffer is unbound before its texture is deleted.
    const auto deleteTarget = [&]
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteTextures(1, &outputTexture);
        glDeleteFramebuffers(1, &framebuffer);
    };
    if (!gfxCheckBoundFramebuffer("bump-map lighting"))
    {
        deleteTarget();
        return false;
    }

    // The prefix has to come first, because the body calls swizzleIn and swizzleOut. It ends
    // without a line break, which is why the body opens with one: a #ifdef must start its own
    // line. The choice follows the whole picture's sizes, not those of the tile.
    const juce::String fragment =
        juce::String(lightingSwizzlePrefix) +
        (in.sizesDiffer ? gfxBumpLightingTiledFragmentBody : gfxBumpLightingSameSizeFragmentBody);
    auto program = std::make_unique<GLProgram>(lightingVertexShader, fragment);
    program->addAttribute("position");
    program->addAttribute("inputTextureCoordinate");
    if (!program->link()) // reported with its logs by link
    {
        deleteTarget();
        return false;
    }
    const int positionAttribute = program->getAttributeIndex("position");
    const int coordinateAttribute = program->getAttributeIndex("inputTextureCoordinate");
    program->use();

    const GLuint imageTexture = uploadRgbaTexture(GL_TEXTURE1, tilePixels, tileWidth, tileHeight);
    // The block frees the grey copy as soon as it is uploaded; glTexImage2D has read the client's
    // pixels by the time it returns. Its rows are four bytes per height, and the shaders' bumpAt
    // reads the second byte of each pixel.
    GLuint bumpTexture = 0;
    {
        SxImageRgbaBytes grey(bumpSource.width, bumpSource.height);
        grey.setGreyFromAlpha(bumpSource);
        bumpTexture = uploadRgbaTexture(GL_TEXTURE2, grey.data, grey.width, grey.height);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // A viewport of exactly the tile's size gives one fragment per pixel, with gl_FragCoord
    // running from 0.5 to tileWidth - 0.5. The tiled shader relies on this when it adds the tile's
    // offset.
    glViewport(0, 0, tileWidth, tileHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, imageTexture);
    glUniform1i(program->getUniformLocation("inputImageTexture"), 1);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, bumpTexture);
    glUniform1i(program->getUniformLocation("bumpMapTexture"), 2);
    glUniform2f(program->getUniformLocation("bumpMapTextureResolution"), float(bumpSource.width),
                float(bumpSource.height));
    // The scale goes up as given, since the tiled shader applies its own lower bound of 0.0001.
    // The scale and the offset matter to that shader alone; the same-size one does not read them.
    glUniform1f(program->getUniformLocation("bumpMapTextureScale"), in.bumpMapScale);
    glUniform2f(program->getUniformLocation("bumpMapOffset"), offsetX, offsetY);
    glUniform1f(program->getUniformLocation("normalizedHeight"), in.normalizedHeight);
    glUniform3f(program->getUniformLocation("lightNormal"), in.light.direction.x, in.light.direction.y,
                in.light.direction.z);
    // White is fixed here and again in lightPixel, where it is the 1 in (1 - v). Another light
    // colour would have to be put in both places to keep the two forms equal.
    glUniform4f(program->getUniformLocation("lightColor"), 1.0f, 1.0f, 1.0f, 1.0f);
    glUniform1f(program->getUniformLocation("lightAdjuster"), in.lightAdjuster);
    glUniform1f(program->getUniformLocation("shadowAdjuster"), in.shadowAdjuster);

    static const float quad[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    // Corner (-1, -1) takes coordinate (0, 0), so the first uploaded row is drawn into framebuffer
    // row 0, which glReadPixels also returns first. The picture therefore comes back without a
    // flip.
    static const float coordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    // With a buffer bound, GL would take the pointers below as offsets into it instead of as
    // addresses of the two arrays. The arrays are static, so the attribute pointers still refer to
    // live memory after the return.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(GLuint(positionAttribute));
    glEnableVertexAttribArray(GLuint(coordinateAttribute));
    glVertexAttribPointer(GLuint(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, quad);
    glVertexAttribPointer(GLuint(coordinateAttribute), 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Waits for the drawing and writes packed rows of tileWidth * 4 bytes. The input was copied at
    // upload, so out may be the same memory as tilePixels, as it is for a picture of one tile.
    glReadPixels(0, 0, tileWidth, tileHeight, GL_RGBA, GL_UNSIGNED_BYTE, out);

    glDeleteTextures(1, &bumpTexture);
    glDeleteTextures(1, &imageTexture);
    deleteTarget();
    program.reset();
    return true;
}
} // namespace

namespace
{
// Later code depends on this test: the sizes are divisors in the shaders and in wrapIndex, and
// wrapIndex clamps to size - 1, which needs a size of at least 1.
bool isEmpty(const SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap)
{
    return image.data == nullptr || image.width <= 0 || image.height <= 0 || bumpMap.data == nullptr ||
           bumpMap.width <= 0 || bumpMap.height <= 0;
}

LightingInputs makeLightingInputs(const SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                  float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                  float shadowAdjuster)
{
    // At depth 1 a longest side of 1024 gives (1 + 1) * 0.5 = 1, and one of 3072 gives (3 + 1) *
    // 0.5 = 2. The normal's height below is then 2550 / 0.4 / 255 = 25 and 2550 / 0.8 / 255 =
    // 12.5, so a larger picture gets steeper normals from the same slopes. A depth of zero or less
    // falls to the 0.001 floor, giving 10000, which is nearly flat and avoids a division by zero.
    const float heightScale = (float(std::max(image.width, image.height)) * (1.0f / 1024.0f) + 1.0f) * 0.5f * depth;
    return {bumpMapScale,
            2550.0f / std::max(heightScale * 0.4f, 0.001f) / 255.0f,
            SxLight(azimuthDegrees, elevationDegrees, sxPackColour(255, 255, 255, 255)),
            lightAdjuster,
            shadowAdjuster,
            bumpMap.width != image.width || bumpMap.height != image.height};
}

/** One row of bump heights (0..1) as the tiled shader reads them at p = x + 0.5 + dx for every
    column: the interpolation's two texel columns and weight per column. */
struct TiledColumns
{
    // For each picture column, the two bump columns to mix; both are already wrapped, so they
    // index the map directly. The weight is the share of the right one, from 0 up to 1.
    std::vector<int> left, right;
    std::vector<float> weight;

    TiledColumns(int width, float shift, float scale, int bumpWidth)
        : left(size_t(width)), right(size_t(width)), weight(size_t(width))
    {
        for (int x = 0; x < width; ++x)
        {
            // The pixel's centre is mapped to bump texels, and the half taken off makes whole
            // numbers fall on texel centres. With scale 2, no shift and a map 4 wide, column 0
            // gives q = 0.5 / 2 - 0.5 = -0.25, so first = -1 and the weight is 0.75: a quarter of
            // texel 3, wrapped from the far edge, and three quarters of texel 0. The scale must be
            // above zero; lightOnCpu sees to that.
            const float q = (float(x) + 0.5f + shift) / scale - 0.5f;
            const float first = std::floor(q);
            weight[size_t(x)] = q - first;
            left[size_t(x)] = wrapIndex(first, bumpWidth);
            right[size_t(x)] = wrapIndex(first + 1.0f, bumpWidth);
        }
    }

    // Floor-based remainder, as GLSL's mod, so negative positions wrap from the far end: -1 in a
    // size of 4 gives -1 + 4 = 3, where C++'s own remainder would keep the minus sign. The clamp
    // holds the result inside the map should float rounding land on size itself.
    static int wrapIndex(float index, int size)
    {
        const float wrapped = index - float(size) * std::floor(index / float(size));
        return std::clamp(int(wrapped), 0, size - 1);
    }
};

/** The shaders' light on one pixel's colour (A, R, G, B bytes), in place. */
inline void lightPixel(uint8_t* pixel, float slopeX, float slopeY, const LightingInputs& in)
{
    // With normalizedHeight 25, a slope of -0.25 gives the normal (25, 0, 25) before scaling.
    // Under a light direction of (0.6, 0, 0.8) shade is 0.99 - 0.8 = 0.19, and a slope of +0.25
    // gives 0.14 - 0.8 = -0.66. The height is above zero, so the length is too, even on flat
    // ground.
    const float nx = -slopeX * 100.0f, ny = -slopeY * 100.0f, nz = in.normalizedHeight;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const SxVec3& l = in.light.direction;
    const float shade = (nx * l.x + ny * l.y + nz * l.z) / length - l.z;
    // Starts at 1 because byte 0 is alpha, which stays as it is.
    for (int c = 1; c <= 3; ++c)
    {
        // With both adjusters at 1, a byte of 100 at shade 0.19 moves 19 percent of the way to
        // white and becomes 129; at shade -0.66 it is scaled by 0.34 and becomes 34. The clamps
        // stop large adjusters from overshooting white or going below black.
        float v = float(pixel[c]) * (1.0f / 255.0f);
        if (shade > 0.0f)
            v += (1.0f - v) * std::clamp(shade * in.lightAdjuster, 0.0f, 1.0f);
        else
            v *= std::clamp(1.0f + shade * in.shadowAdjuster, 0.0f, 1.0f);
        // Adding a half before the cut to int rounds to the nearest byte.
        pixel[c] = uint8_t(std::clamp(int(v * 255.0f + 0.5f), 0, 255));
    }
}

// Lights the whole picture in place, without tiles, so positions need no offset. The caller must
// have ruled out empty input.
void lightOnCpu(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, const LightingInputs& in)
{
    const int width = image.width, height = image.height, bw = bumpMap.width, bh = bumpMap.height;
    // Heights are read as 0..255 from rows packed at the map's width. There is no bounds check:
    // callers clamp or wrap both indices first.
    const auto bumpAt = [&bumpMap, bw](int x, int y)
    { return float(bumpMap.data[size_t(y) * size_t(bw) + size_t(x)]); };
    constexpr float toHeight = 1.0f / 255.0f;
    if (!in.sizesDiffer)
    {
        // Neighbours clamp at the edges, as the texture does.
        sxParallelBands(height, sxMinRowsPerBand(width),
                        [&](int begin, int end)
                        {
                            for (int y = begin; y < end; ++y)
                            {
                                // At an edge the pixel stands in for its missing neighbour, but
                                // the difference is still halved. Heights 10, 20 and 30 along a
                                // row thus give column 0 half the slope of column 1, the same as
                                // the shader gets from a clamped texture.
                                const int up = std::max(0, y - 1), down = std::min(height - 1, y + 1);
                                uint8_t* row = image.getLinePointer(y);
                                for (int x = 0; x < width; ++x)
                                {
                                    const int l = std::max(0, x - 1), r = std::min(width - 1, x + 1);
                                    const float sx = (bumpAt(r, y) - bumpAt(l, y)) * toHeight * 0.5f;
                                    const float sy = (bumpAt(x, down) - bumpAt(x, up)) * toHeight * 0.5f;
                                    lightPixel(row + size_t(x) * 4, sx, sy, in);
                                }
                            }
                        });
        return;
    }

    // The tiled map: heights interpolated between wrapped texels, one pixel either side.
    const float scale = std::max(in.bumpMapScale, 0.0001f);
    // The horizontal positions are the same for every row, so they are worked out once: at the
    // pixel itself and one pixel to each side. The bands share the tables and do not write to
    // them.
    const TiledColumns centre(width, 0.0f, scale, bw), left(width, -1.0f, scale, bw), right(width, 1.0f, scale, bw);
    const auto heightAt = [&](const TiledColumns& columns, int x, float rowPosition)
    {
        // Rows are mapped and wrapped as TiledColumns does for columns, here against the map's
        // height. Mixing is done in 0..255 and the result scaled to 0..1 at the end.
        const float q = rowPosition / scale - 0.5f;
        const float first = std::floor(q), f = q - first;
        const int top = TiledColumns::wrapIndex(first, bh), bottom = TiledColumns::wrapIndex(first + 1.0f, bh);
        const size_t i = size_t(x);
        const float w = columns.weight[i];
        const float upper =
            bumpAt(columns.left[i], top) + (bumpAt(columns.right[i], top) - bumpAt(columns.left[i], top)) * w;
        const float lower =
            bumpAt(columns.left[i], bottom) + (bumpAt(columns.right[i], bottom) - bumpAt(columns.left[i], bottom)) * w;
        return (upper + (lower - upper) * f) * toHeight;
    };
    // Each band writes to its own rows and reads colours from nowhere else, so the bands need no
    // locking and the result does not depend on how the rows are divided.
    sxParallelBands(height, sxMinRowsPerBand(width),
                    [&](int begin, int end)
                    {
                        for (int y = begin; y < end; ++y)
                        {
                            // The centre of the row, matching the half that gl_FragCoord carries
                            // in the shader.
                            const float py = float(y) + 0.5f;
                            uint8_t* row = image.getLinePointer(y);
                            for (int x = 0; x < width; ++x)
                            {
                                // The left and right tables carry the horizontal shift while the
                                // vertical one is added to the row position. Each pair of samples
                                // lies two pixels apart, hence the halves.
                                const float sx = (heightAt(right, x, py) - heightAt(left, x, py)) * 0.5f;
                                const float sy =
                                    (heightAt(centre, x, py + 1.0f) - heightAt(centre, x, py - 1.0f)) * 0.5f;
                                lightPixel(row + size_t(x) * 4, sx, sy, in);
                            }
                        }
                    });
}
} // namespace

juce::Result applyBumpMapLighting(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                  float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                  float shadowAdjuster)
{
    // Tested before the rasteriser is asked about, so an empty call returns at once with success.
    if (isEmpty(image, bumpMap))
        return juce::Result::ok();
    if (gfxIsSoftwareRasteriser())
        return applyBumpMapLightingOnCpu(image, bumpMap, bumpMapScale, azimuthDegrees, elevationDegrees, depth,
                                         lightAdjuster, shadowAdjuster);
    return applyBumpMapLightingOnGpu(image, bumpMap, bumpMapScale, azimuthDegrees, elevationDegrees, depth,
                                     lightAdjuster, shadowAdjuster);
}

juce::Result applyBumpMapLightingOnCpu(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                       float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                       float shadowAdjuster)
{
    if (!isEmpty(image, bumpMap))
        lightOnCpu(image, bumpMap,
                   makeLightingInputs(image, bumpMap, bumpMapScale, azimuthDegrees, elevationDegrees, depth,
                                      lightAdjuster, shadowAdjuster));
    return juce::Result::ok();
}

juce::Result applyBumpMapLightingOnGpu(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                       float azimuthDegrees, float elevationDegrees, float depth, float lightAdjuster,
                                       float shadowAdjuster)
{
    if (isEmpty(image, bumpMap))
        return juce::Result::ok();
    // Declared first and so destroyed last: the batch covers the texture size query, all the tiles
    // and the reading of the watch's result.
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;
    const LightingInputs inputs = makeLightingInputs(image, bumpMap, bumpMapScale, azimuthDegrees, elevationDegrees,
                                                     depth, lightAdjuster, shadowAdjuster);

    const int limit = gfxMaxTextureSize();
    // Tiles are 2000 pixels a side or the GPU's limit if that is smaller. With a limit of zero or
    // less both counts stay 0, no tile is run and the watch alone decides the result.
    const int tileSize = int(std::min(2000.0f, float(limit)));
    int columns = 0, rows = 0;
    if (tileSize > 0)
        getTileCounts(float(image.width), float(image.height), tileSize, columns, rows);

    // The return value of lightTile is not needed here, as the result comes from the watch and a
    // failed tile leaves the picture's pixels untouched.
    if (columns == 1 && rows == 1)
    {
        // One tile: the image's own pixels go up and come back in place.
        lightTile(image.data, image.width, image.height, bumpMap, 0.0f, 0.0f, inputs, image.data);
        return watch.result("applyBumpMapLighting");
    }

    for (int column = 0; column < columns; ++column)
    {
        for (int row = 0; row < rows; ++row)
        {
            SxRect grown;
            GfxTileMargins margins;
            getTileBoundsWithMargin(float(image.width), float(image.height), tileSize, column, row, tileMargin, grown,
                                    margins);
            // The grown rectangle's edges are inclusive, hence the 1: from 0 to 1999 is 2000
            // pixels.
            const int tileWidth = int(grown.right - grown.left) + 1;
            const int tileHeight = int(grown.bottom - grown.top) + 1;

            SxImageRgbaBytes tile(tileWidth, tileHeight);
            // The margin may hold pixels that an earlier tile has already lit. That does no harm,
            // because a fragment reads no colour but its own and the margin's results are dropped.
            copyImageRect(tile, image, grown.left, grown.top, grown.right, grown.bottom, 0.0f, 0.0f);

            SxOwned<SxImageAlphaByte> bumpTile;
            float offsetX = 0.0f, offsetY = 0.0f;
            if (inputs.sizesDiffer)
            {
                // The repeating shader gets the whole bump map and needs the tile's place in the
                // picture to keep the pattern in step. With grown.left at 1960, the tile's first
                // fragment, at 0.5, is lit as picture position 1960.5.
                offsetX = grown.left;
                offsetY = grown.top;
            }
            else
            {
                // The same rectangle is cut from the bump map, so one set of 0..1 coordinates fits
                // both textures. Clamping at a cut edge falsifies the slope in the outermost pixel
                // alone, which lies in the margin.
                bumpTile.reset(new SxImageAlphaByte(tileWidth, tileHeight));
                bumpTile->blitFrom(bumpMap, grown.left, grown.top, grown.right, grown.bottom, 0.0f, 0.0f);
            }

            // A separate buffer, because the lit tile still includes its margins and these must
            // not reach the picture. The size is multiplied as size_t rather than int.
            std::unique_ptr<uint8_t[]> lit(new uint8_t[size_t(tileWidth) * size_t(tileHeight) * 4]);
            if (!lightTile(tile.data, tileWidth, tileHeight, bumpTile != nullptr ? *bumpTile : bumpMap, offsetX,
                           offsetY, inputs, lit.get()))
                return watch.result("applyBumpMapLighting");
            // Writes back the part inside the margins, so neighbouring tiles meet at pixels whose
            // slopes were taken from true neighbours.
            copyTileInterior(image, lit.get(), unsigned(tileWidth) * 4, grown, margins);
        }
    }
    return watch.result("applyBumpMapLighting");
}

// Passes straight on to applyBumpMapLighting, so empty input and the choice between processor and
// GPU are handled there.
juce::Result applyBumpMapLightingDefault(SxImageRgbaBytes& image, const SxImageAlphaByte& bumpMap, float bumpMapScale,
                                         float depth, float lightAdjuster, float shadowAdjuster)
{
    return applyBumpMapLighting(image, bumpMap, bumpMapScale, -45.0f, 55.0f, depth, lightAdjuster, shadowAdjuster);
}
