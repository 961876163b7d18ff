/*
 * Runs whole-picture colour and size operations by cutting the picture into tiles, drawing each
 * tile through a small filter graph and copying the pixels back. The tiled colour operations hand
 * gfxRunTiledOperation a callback that adds a filter to the tile's chain, sets it up, attaches it
 * to the source and reports whether its program linked. Resizing runs its own tile loop, because
 * source and destination tiles differ in size, and the hand tint is drawn in one piece. Resizing
 * and tinting read back into a separate buffer and overwrite the picture only after the drawing
 * has succeeded. The last functions copy read-back red bytes into masks.
 */
#include "gpu/GfxImageOperations.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxResampling.h"
#include "foundation/SxUtilities.h"
#include "gpu/GfxColourFilters.h"
#include "gpu/GfxCompositeFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxProcessSettings.h"
#include "gpu/GfxRawDataInput.h"
#include "gpu/GfxResizeFilters.h"
#include "gpu/GfxShaderSources.h"
#include "gpu/GfxTextures.h"
#include "gpu/GfxTileLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// blue x 63 picks two of the 64 squares (8 x 8 of 64 x 64 in 512 x 512); red and green address
// each square with half-texel insets, and the two samples mix by the fraction of the level.
const char* const colourLookupFragmentBody =
    "varying highp vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform highp float strength;\n"
    "void main()\n"
    "{\n"
    "    highp vec4 c = swizzleIn(texture2D(inputImageTexture, textureCoordinate));\n"
    "    highp float blue = c.b * 63.0;\n"
    "    highp vec2 quad1;\n"
    "    quad1.y = floor(floor(blue) / 8.0);\n"
    "    quad1.x = floor(blue) - quad1.y * 8.0;\n"
    "    highp vec2 quad2;\n"
    "    quad2.y = floor(ceil(blue) / 8.0);\n"
    "    quad2.x = ceil(blue) - quad2.y * 8.0;\n"
    "    highp vec2 inSquare = vec2(0.5 / 512.0) + (0.125 - 1.0 / 512.0) * c.rg;\n"
    "    highp vec4 n1 = swizzleIn(texture2D(inputImageTexture2, quad1 * 0.125 + inSquare));\n"
    "    highp vec4 n2 = swizzleIn(texture2D(inputImageTexture2, quad2 * 0.125 + inSquare));\n"
    "    highp vec4 mapped = vec4(mix(n1, n2, fract(blue)).rgb, c.a);\n"
    "    gl_FragColor = swizzleOut(mix(c, mapped, strength));\n"
    "}\n";

/** A sampling filter with the lookup picture on unit 3, uploaded at every render. */
class ColourLookupFilter : public GfxTextureSamplingFilter
{
public:
    const char* getClassName() const override { return "GfxColourLookup"; }

    bool initialise() override
    {
        useProgramCache = true;
        // The swizzle prefix has to come first: the body calls swizzleIn and swizzleOut without
        // defining them.
        return initWithShaders(gfxDefaultVertexShader, juce::String(gfxSwizzlePrefix) + colourLookupFragmentBody);
    }

    // Only the pointer is kept, so the picture must stay alive and unchanged until rendering is
    // over. It must be set before the first render, which reads it without a test.
    void setLookup(const SxImageRgbaBytes* image) { lookup = image; }

    void renderToTexture(const float* vertices, const float* textureCoordinates, GLuint texture) override
    {
        // Without a program there is nothing to bind, and a blocked filter must not spend an
        // upload on a draw that will not happen.
        if (program == nullptr || renderingBlocked)
            return;
        const GfxContextScope contextScope;
        // glUniform1i acts on the program in use, so the program is bound before the sampler
        // uniform is set below.
        program->use();
        // Drops a texture still held from an earlier render, so that overwriting the handle does
        // not leak it.
        gfxDeleteTexture(lookupTexture);
        lookupTexture = gfxUploadTexture(3, lookup->data, lookup->width, lookup->height, GL_LINEAR);
        glUniform1i(program->getUniformLocation("inputImageTexture2"), 3);
        GfxTextureSamplingFilter::renderToTexture(vertices, textureCoordinates, texture);
        // The lookup texture lives only for this draw; the next render uploads it again from the
        // picture.
        gfxDeleteTexture(lookupTexture);
    }

private:
    const SxImageRgbaBytes* lookup = nullptr;
    GLuint lookupTexture = 0;
};

// Shared body of both Lab conversions, which differ only in the filter class. The margin is 0
// because a colour conversion needs nothing but the pixel itself, so neighbouring tiles need no
// overlap. The picture is both input and output.
template <typename Conversion> juce::Result convertTiled(const char* operation, SxImageRgbaBytes& image)
{
    return gfxRunTiledOperation(operation, image, image, labTileSize(), 0,
                                [](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* conversion = chain.add(std::make_unique<Conversion>());
                                    const bool linked = conversion->initialise();
                                    source.addTarget(conversion);
                                    return linked;
                                });
}

// The source rectangle (with a border of two pixels for the filtering, clipped) that one
// destination tile reads, and where the tile lies in it.
struct SourcePiece
{
    // Inclusive source pixel bounds, so the width is right - left + 1.
    int left, top, right, bottom;
    // Left, top, width and height of the tile's exact area, as fractions of the piece including
    // its border.
    float window[4];
};

// Maps a destination tile back to source pixels. With scale 2 and a tile from 1000 to 1999, x0 is
// 500 and x1 is 1000, so the piece runs from 498 to 1001 in a wide enough source: 504 pixels, two
// of them border on each side. The window then starts at 2/504 and is 500/504 wide. The tile's
// bounds are inclusive, hence the + 1 before dividing.
SourcePiece sourcePieceFor(const SxRect& tile, double scaleX, double scaleY, int sourceWidth, int sourceHeight)
{
    const double x0 = double(tile.left) / scaleX, x1 = (double(tile.right) + 1.0) / scaleX;
    const double y0 = double(tile.top) / scaleY, y1 = (double(tile.bottom) + 1.0) / scaleY;
    SourcePiece piece;
    // Clamping at the picture's edge simply shortens the border. The window is computed from the
    // clamped piece, so the tile's area still maps to the same source place.
    piece.left = std::clamp(int(std::floor(x0)) - 2, 0, sourceWidth - 1);
    piece.right = std::clamp(int(std::ceil(x1)) + 1, piece.left, sourceWidth - 1);
    piece.top = std::clamp(int(std::floor(y0)) - 2, 0, sourceHeight - 1);
    piece.bottom = std::clamp(int(std::ceil(y1)) + 1, piece.top, sourceHeight - 1);
    const double width = double(piece.right - piece.left + 1), height = double(piece.bottom - piece.top + 1);
    piece.window[0] = float((x0 - piece.left) / width);
    piece.window[1] = float((y0 - piece.top) / height);
    piece.window[2] = float((x1 - x0) / width);
    piece.window[3] = float((y1 - y0) / height);
    return piece;
}
} // namespace

//==================================================================================================
void getResizeTileSizes(float scale, int& sourceTile, int& destinationTile)
{
    // Scale 2 gives a source tile of (2000 - 40) / 2 = 980 and a destination tile of 1960. At
    // scale 100 the formula reaches 0, and the lower limit of 1 keeps a destination tile of 100.
    // At scale 1 and below, 2000 / scale is never under 2000, so the source tile is 2000.
    if (scale > 1.0f)
        sourceTile = std::max(1, int((2000.0f - scale * 20.0f) / scale));
    else
        sourceTile = int(std::min(2000.0, 2000.0 / double(std::max(scale, 1.0e-6f))));
    destinationTile = std::max(1, int(float(sourceTile) * scale));
    // The source part a destination tile reads (plus a border for the filtering) must fit too.
    const int limit = gfxMaxTextureSize();
    // The 6 is the most that rounding and border can add to a source part: up to one pixel of
    // rounding and two of border on each side. With a limit of 4096 and scale 0.5 a destination
    // tile may be at most 4090 x 0.5 = 2045 pixels.
    destinationTile = std::max(1, std::min({destinationTile, limit, int(double(limit - 6) * double(scale))}));
}

juce::Result resizeOnGpu(SxImageRgbaBytes& image, float newWidth, float newHeight, int resizeType)
{
    if (gfxIsEmpty(image))
        return juce::Result::fail("resizeOnGpu: the picture is empty");
    // The comparisons are negated so that a NaN size fails here too, as every comparison with NaN
    // is false.
    if (!(newWidth >= 1.0f) || !(newHeight >= 1.0f) || !std::isfinite(newWidth) || !std::isfinite(newHeight))
        return juce::Result::fail("resizeOnGpu: the new size is below one pixel");
    // Staying below 2^30 pixels keeps the buffer under 4 GiB at four bytes a pixel. As the other
    // side is at least 1, it also keeps both conversions to int in range.
    if (double(newWidth) * double(newHeight) >= double(1 << 30))
        return juce::Result::fail("resizeOnGpu: the new size is too large");
    const int width = int(newWidth), height = int(newHeight);
    SxImageRgbaBytes destination(width, height);
    if (destination.data == nullptr)
        return juce::Result::fail("resizeOnGpu: out of memory");

    const GfxOperationBatch batch;
    const GfxFailureWatch watch;
    // The scales come from the truncated sizes, not the requested ones, so that the last tile ends
    // exactly at the source's edge: 100 pixels resized to 50.7 become 50, at scale 0.5.
    const double scaleX = double(width) / double(image.width);
    const double scaleY = double(height) / double(image.height);
    int sourceTile = 0, tileSize = 0;
    getResizeTileSizes(float(scaleX), sourceTile, tileSize);
    // A picture stretched more in height than in width reads taller source parts.
    if (scaleY < scaleX)
        tileSize = std::max(1, std::min(tileSize, int(double(gfxMaxTextureSize() - 6) * scaleY)));
    int columns = 0, rows = 0;
    getTileCounts(float(width), float(height), tileSize, columns, rows);

    // One zeroed buffer, large enough for a full tile, serves every tile as the graph's input. The
    // colours come from the cut piece given to the resize filter.
    std::vector<uint8_t> blank(size_t(tileSize) * size_t(tileSize) * 4, 0);
    for (int column = 0; column < columns; ++column)
    {
        for (int row = 0; row < rows; ++row)
        {
            const SxRect tile = getTileBounds(float(width), float(height), tileSize, column, row);
            const int tileWidth = int(tile.right - tile.left) + 1, tileHeight = int(tile.bottom - tile.top) + 1;
            const SourcePiece piece = sourcePieceFor(tile, scaleX, scaleY, image.width, image.height);
            // A separate copy of the source part, so the filter receives a tightly bounded
            // picture. It is declared in the loop body and therefore outlives the drawing and the
            // read-back that use its pixels.
            SxImageRgbaBytes cut(piece.right - piece.left + 1, piece.bottom - piece.top + 1);
            copyImageRect(cut, image, float(piece.left), float(piece.top), float(piece.right), float(piece.bottom),
                          0.0f, 0.0f);

            GfxRawDataInput source;
            source.uploadBytes(blank.data(), float(tileWidth), float(tileHeight)); // fixes the output size
            GfxResize resize;
            const bool linked = resize.initialise();
            resize.setSource(cut.data, cut.width, cut.height, resizeType);
            resize.setSourceWindow(piece.window[0], piece.window[1], piece.window[2], piece.window[3]);
            source.addTarget(&resize);
            if (linked)
                source.processData();
            unsigned int rowBytes = 0;
            const uint8_t* pixels = linked ? resize.readPixels(rowBytes) : nullptr;
            // Pixels alone do not prove success: the watch also has to report no failure before
            // anything is copied into the destination.
            const bool done = pixels != nullptr && !watch.anyFailed();
            if (done)
                copyBufferRectIntoImage(destination, pixels, rowBytes, tile.left, tile.top, tile.right, tile.bottom);
            // Freed only after the copy above, since pixels points at what readPixels returned.
            // The releases run before the return below, so a failed tile gives back its resources
            // as well.
            resize.freeReadPixels();
            source.releaseResources();
            resize.releaseResources();
            if (!done)
                return watch.anyFailed() ? watch.result("resizeOnGpu")
                                         : juce::Result::fail("resizeOnGpu: nothing to read back");
        }
    }
    image.resize(width, height, SxInterpolationMethod::noResample); // a buffer of the new size, filled below
    // The buffer is checked after the resize because the copy below writes the full new size into
    // it.
    if (image.width != width || image.height != height || image.data == nullptr)
        return juce::Result::fail("resizeOnGpu: out of memory");
    std::memcpy(image.data, destination.data, size_t(width) * size_t(height) * 4);
    return juce::Result::ok();
}

juce::Result localContrastOnGpu(SxImageRgbaBytes& image, float radius, float intensity)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    const GfxOperationBatch batch;
    // The blurred eighth-size copy, brought back to full size so every tile reads exactly its own
    // part of it.
    SxImageRgbaBytes blurred(image);
    // The lower limit of 1 matters for small pictures: a width of 1000 gives 125, while a width of
    // 5 would truncate to 0, which resizeOnGpu refuses.
    const float smallWidth = float(std::max(1, int(float(image.width) * 0.125f)));
    const float smallHeight = float(std::max(1, int(float(image.height) * 0.125f)));
    juce::Result result = resizeOnGpu(blurred, smallWidth, smallHeight, 1);
    // The radius is given in full-size pixels, so it shrinks with the copy before the factor 2.5:
    // a radius of 16 becomes 16 x 0.125 x 2.5 = 5.
    if (result.wasOk())
        result = gaussianBlurOnGpu(blurred, radius * 0.125f * 2.5f, 0);
    if (result.wasOk())
        result = resizeOnGpu(blurred, float(image.width), float(image.height), 1);
    if (result.failed())
        return juce::Result::fail("localContrastOnGpu: " + result.getErrorMessage());

    const int tileSize = getCachedNumCpus() < 2 ? 1000 : int(std::min(2000.0, 0.95 * gfxMaxTextureSize()));
    // No margin is needed although the effect depends on a wide neighbourhood: the blur has
    // already been done on the whole picture, and each tile just compares its pixels with the
    // matching blurred ones.
    return gfxRunTiledOperation("localContrastOnGpu", image, image, tileSize, 0,
                                [&](GfxRawDataInput& source, const GfxTile& tile, GfxTileChain& chain)
                                {
                                    GfxFieldTile part;
                                    part.image.reset(new SxImageRgbaBytes(tile.width, tile.height));
                                    copyImageRect(*part.image, blurred, tile.enlarged.left, tile.enlarged.top,
                                                  tile.enlarged.right, tile.enlarged.bottom, 0.0f, 0.0f);
                                    // The chain takes over the cut-out because the contrast filter
                                    // receives a bare pointer to its pixels, and the tile is drawn
                                    // only after this callback has returned.
                                    const SxImageRgbaBytes* kept = chain.keep(std::move(part));
                                    auto* contrast = chain.add(std::make_unique<GfxContrast>());
                                    const bool linked = contrast->initialise();
                                    contrast->setSource(kept->data, kept->width, kept->height);
                                    contrast->setIntensity(intensity);
                                    source.addTarget(contrast);
                                    return linked;
                                });
}

juce::Result saturateContrastGammaOnGpu(SxImageRgbaBytes& image, float saturation, float contrast, float gamma,
                                        const float weights[4])
{
    const int tileSize = int(std::min(2000, gfxMaxTextureSize()));
    return gfxRunTiledOperation("saturateContrastGammaOnGpu", image, image, tileSize, 0,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* filter = chain.add(std::make_unique<GfxSaturateContrastGamma>());
                                    const bool linked = filter->initialise();
                                    filter->setLuminanceWeights(weights[1], weights[2], weights[3]);
                                    // Factors as given: 1 leaves each unchanged.
                                    filter->setFloatUniform(saturation, "saturateAmount");
                                    filter->setFloatUniform(contrast, "contrastAmount");
                                    filter->setFloatUniform(gamma, "gammaAmount");
                                    source.addTarget(filter);
                                    return linked;
                                });
}

juce::Result applyColorLookupOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup, float strength)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    // The shader's constants hold only for this size. Blue 0.5 gives level 31.5, so it mixes
    // square 31 (column 7, row 3) and square 32 (column 0, row 4) half and half. Red from 0 to 1
    // runs from 0.5 to 63.5 texels within a square, so linear filtering does not bleed into the
    // next square.
    if (lookup.data == nullptr || lookup.width != 512 || lookup.height != 512)
        return juce::Result::fail("applyColorLookupOnGpu: the lookup picture is not 512 x 512");
    return gfxRunTiledOperation("applyColorLookupOnGpu", image, image, 2000, 0,
                                [&](GfxRawDataInput& source, const GfxTile&, GfxTileChain& chain)
                                {
                                    auto* filter = chain.add(std::make_unique<ColourLookupFilter>());
                                    const bool linked = filter->initialise();
                                    filter->setLookup(&lookup);
                                    filter->setFloatUniform(strength, "strength");
                                    source.addTarget(filter);
                                    return linked;
                                });
}

//==================================================================================================
juce::Result applyHandTintOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& source, int tintMode, float strength)
{
    if (gfxIsEmpty(image))
        return juce::Result::ok();
    const GfxOperationBatch batch;
    // The tint is drawn in one piece, so the longer side decides whether the picture fits into a
    // texture.
    if (!isTextureSizeSupported(std::max(image.width, image.height)))
        return juce::Result::fail("applyHandTintOnGpu: the picture is larger than the GPU's texture limit");
    const GfxFailureWatch watch;
    GfxRawDataInput node;
    node.uploadBytes(image.data, float(image.width), float(image.height));
    GfxHandTintComposite filter;
    filter.useProgramCache = true;
    const bool linked = filter.initialiseTint(tintMode);
    filter.setSourceImage(&source);
    filter.setStrength(strength);
    node.addTarget(&filter);
    bool done = false;
    if (linked)
    {
        node.processData();
        // The result is read into its own picture and copied over only when both the read-back and
        // the watch report success.
        SxImageRgbaBytes result(image.width, image.height);
        done = filter.readPixelsIntoImage(result) && !watch.anyFailed();
        if (done)
            std::memcpy(image.data, result.data, size_t(image.width) * size_t(image.height) * 4);
    }
    // Released on every path, including when the program did not link and nothing was drawn.
    node.releaseResources();
    filter.releaseResources();
    if (done)
        return juce::Result::ok();
    return watch.anyFailed() ? watch.result("applyHandTintOnGpu")
                             : juce::Result::fail("applyHandTintOnGpu: the tint could not be drawn");
}

int labTileSize()
{
    return getCachedNumCpus() < 2 ? 2000 : 4000;
}

juce::Result convertRgbToLabOnGpu(SxImageRgbaBytes& image)
{
    return convertTiled<GfxRGBToLabColorConversion>("convertRgbToLabOnGpu", image);
}

juce::Result convertLabToRgbOnGpu(SxImageRgbaBytes& image)
{
    return convertTiled<GfxLabToRGBColorConversion>("convertLabToRgbOnGpu", image);
}

bool isTextureSizeSupported(int size)
{
    return gfxMaxTextureSize() >= size;
}

//==================================================================================================
void copyReadbackRedToAlpha(SxImageAlphaByte& mask, const uint8_t* pixels, int rowLength, float left, float top,
                            float right, float bottom)
{
    // With zero margins the interior is the whole rectangle, so both functions share one copy
    // loop.
    copyReadbackInteriorRedToAlpha(mask, pixels, rowLength, left, top, right, bottom, 0.0f, 0.0f, 0.0f, 0.0f);
}

void copyReadbackInteriorRedToAlpha(SxImageAlphaByte& mask, const uint8_t* pixels, int rowLength, float left, float top,
                                    float right, float bottom, float marginLeft, float marginTop, float marginRight,
                                    float marginBottom)
{
    // Without a mask or pixels there is nothing to copy, and the mask stays as it is.
    if (mask.data == nullptr || pixels == nullptr)
        return;
    // All four bounds are inclusive. Margins that use up the whole rectangle put last before
    // first, and the loops below do not run.
    const int firstX = int(left + marginLeft), lastX = int(right - marginRight);
    const int firstY = int(top + marginTop), lastY = int(bottom - marginBottom);
    // Only the part inside the mask is written; the read-back rows keep their own offsets.
    const int fromX = std::max(firstX, 0), toX = std::min(lastX, mask.width - 1);
    const int fromY = std::max(firstY, 0), toY = std::min(lastY, mask.height - 1);
    for (int y = fromY; y <= toY; ++y)
    {
        // Offsets count from the unclipped firstX and firstY, so clipping never shifts the
        // picture. With left -10 and marginLeft 4, firstX is -6; mask column 0 then reads pixel 4
        // + 0 + 6 = 10, which is where column 0 lies in the tile. The + 1 below picks red out of
        // A, R, G, B.
        const uint8_t* row = pixels + size_t(int(marginTop) + y - firstY) * size_t(rowLength);
        uint8_t* out = mask.getLinePointer(y);
        for (int x = fromX; x <= toX; ++x)
            out[x] = row[size_t(int(marginLeft) + x - firstX) * 4 + 1];
    }
}
