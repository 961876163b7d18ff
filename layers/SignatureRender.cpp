// The signature layer's render: the signature mask (typed text or painted strokes) laid through
// the placement, covered by a jittered grid of charcoal strokes that follow its structure, drawn
// on the GPU over a paper texture and lit as relief.
#include "layers/SignatureLayer.h"

#include "layers/ChalkFillStrokes.h"
#include "layers/ChalkStrokeSteps.h"
#include "layers/StudioBaseEffect.h"

#include "canvas/SxBrush.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxBumpMapLighting.h"
#include "gpu/GfxOpenGLESContext.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxDab.h"
#include "imaging/SxRandom.h"
#include "strokes/SpriteRendererCharcoal.h"
#include "strokes/SpriteSheet.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isLineBreak(juce::juce_wchar c)
{
    return c == '\r' || c == '\n';
}

/** Glyphs [start, end) of the row form one line: where it ends. */
int findLineEnd(juce::GlyphArrangement& row, int start, float lineWidth)
{
    // Returns an index past the line's last glyph, so the caller can use it as the next start. It
    // reads positions in the unwrapped row, which hold only while the glyphs from start onward
    // have not been moved yet.
    const int n = row.getNumGlyphs();
    const float h = row.getGlyph(start).getLeft();
    // With no space seen yet, a word wider than the line is cut at the glyph that overruns.
    int lastSpace = -1;
    // A line break at start is looked at at once, so an empty line ends right after it. Otherwise
    // the scan begins one glyph later: a line takes at least one glyph, even one wider than
    // lineWidth, and the caller's loop cannot stall.
    for (int j = isLineBreak(row.getGlyph(start).getCharacter()) ? start : start + 1; j < n; ++j)
    {
        const juce::PositionedGlyph& glyph = row.getGlyph(j);
        const juce::juce_wchar c = glyph.getCharacter();
        if (c == '\r')
            return j + 1 < n && row.getGlyph(j + 1).getCharacter() == '\n' ? j + 2 : j + 1;
        if (c == '\n')
            return j + 1;
        // Whitespace skips the width test, so spaces at the end of a line may hang past its edge
        // without causing a wrap.
        if (glyph.isWhitespace())
        {
            lastSpace = j;
            continue;
        }
        // The line ends after its last space. For "ab cd" overrunning at the d (index 4),
        // lastSpace is 2 and 3 is returned, so c opens the next line. The small tolerance keeps a
        // rounding error from wrapping a line that exactly fits.
        if (glyph.getRight() - 0.0001f >= h + lineWidth)
            return lastSpace >= 0 ? lastSpace + 1 : j;
    }
    return n;
}

const char* const paperEntries[2] = {"Charcoal_Uneven_t", "SketchPaper_t"};
} // namespace

//==================================================================================================
// Text

void layOutSignatureText(juce::GlyphArrangement& result, const juce::Font& font, const juce::String& text, float x,
                         float y, float lineWidth, int justification, float lineSpacingFactor)
{
    // The text is first set as one long row, then cut into lines that are moved into place one by
    // one. Lines are handled from the front, so findLineEnd still sees the original spacing of
    // what is left.
    juce::GlyphArrangement row;
    row.addLineOfText(font, text, x, y);
    const int n = row.getNumGlyphs();
    float lineY = y;
    for (int start = 0; start < n;)
    {
        const int end = findLineEnd(row, start, lineWidth);
        const float h = row.getGlyph(start).getLeft();
        // The right edge of the last visible glyph. Trailing spaces and breaks do not move it, so
        // they do not push centred or right-aligned text aside.
        float g = h;
        int spaces = 0;
        for (int i = start; i < end; ++i)
        {
            const juce::PositionedGlyph& glyph = row.getGlyph(i);
            if (!glyph.isWhitespace())
                g = glyph.getRight();
            else if (!isLineBreak(glyph.getCharacter()))
                ++spaces;
        }
        const float slack = lineWidth - (g - h);
        // Left alignment matches none of the tests below and keeps 0. The tests look at single
        // bits, so centred and centredTop behave alike here and their vertical part has no effect.
        float offset = 0.0f;
        if ((justification & juce::Justification::horizontallyJustified) != 0)
        {
            // The slack goes into the spaces of the line, each glyph moving by the spaces before it.
            const float perSpace = spaces > 0 ? slack / float(spaces) : 0.0f;
            float shift = 0.0f;
            for (int i = start; i < end; ++i)
            {
                row.moveRangeOfGlyphs(i, 1, shift, 0.0f);
                const juce::PositionedGlyph& glyph = row.getGlyph(i);
                if (glyph.isWhitespace() && !isLineBreak(glyph.getCharacter()))
                    shift += perSpace;
            }
        }
        else if ((justification & juce::Justification::horizontallyCentred) != 0)
            offset = slack * 0.5f;
        else if ((justification & juce::Justification::right) != 0)
            offset = slack;
        // Takes the line from its place in the row (h) back to x and down to its own baseline.
        // With x at 0, a line that began at 340 with an offset of 25 moves by -315.
        row.moveRangeOfGlyphs(start, end - start, offset + x - h, lineY - y);
        lineY += font.getHeight() * lineSpacingFactor;
        start = end;
    }
    result.addGlyphArrangement(row);
}

// Finds the size by trial, shrinking until the text fits, and then lays it out for real. When the
// size falls to minHeight or below before that, result is left as it was passed in.
void fitSignatureText(juce::GlyphArrangement& result, const juce::Font& font, const juce::String& text, float maxHeight,
                      float minHeight, int width, int height, int justification, float lineSpacingFactor)
{
    // Sizes are whole numbers, here and after each step below: 3550 is followed by 3372 and then
    // 3203.
    float d = float(int(maxHeight));
    if (minHeight >= d)
        return;
    juce::Font sized(font);
    for (;;)
    {
        sized.setHeight(juce::jlimit(0.1f, 10000.0f, d));
        juce::GlyphArrangement scratch;
        // The huge line width leaves only the text's own line breaks, so the box measures
        // unwrapped lines. Centring or right-aligning shifts them far out, but the box is still as
        // wide as the widest line.
        layOutSignatureText(scratch, sized, text, 0.0f, 0.0f, 500000.0f, justification, lineSpacingFactor);
        const juce::Rectangle<float> box = scratch.getBoundingBox(0, -1, false);
        // A margin of five percent stays free in both directions, so a size accepted here does not
        // wrap in the final layout.
        if (box.getWidth() < 0.95f * float(width) && box.getHeight() < 0.95f * float(height))
            break;
        const float l = d * 0.95f;
        if (l <= 7.0f)
            break;
        d = float(int(l));
        if (minHeight >= d)
            return;
    }
    layOutSignatureText(result, sized, text, 0.0f, 0.0f, float(width), justification, lineSpacingFactor);
    // The layout puts the first baseline at 0, which leaves glyphs above the area. Moving the
    // whole text by the top of its bounding box brings that top to 0. An empty text has no box to
    // go by.
    if (result.getNumGlyphs() > 0)
        result.moveRangeOfGlyphs(0, -1, 0.0f, -result.getBoundingBox(0, -1, true).getY());
}

//==================================================================================================
// The mask

SxImageAlphaByte* SignatureLayer::buildSignatureMask(int width, int height)
{
    // The caller truncates the placement's size to int, and a negative one becomes an empty mask
    // here. The caller owns the returned mask, which is not null but may have null data.
    width = std::max(0, width);
    height = std::max(0, height);
    if (sigStyle == 1)
    {
        auto* mask = new SxImageAlphaByte(width, height);
        if (mask->data == nullptr)
            return mask;
        // The pen grows with the longer side of the mask: 20 at 1024, 10 at 512, with the fraction
        // cut off.
        SxBrush pen(float(int(float(std::max(width, height)) / 1024.0f * 20.0f)), 1.0f, 1.0f);
        pen.generateDab();
        const SxImageAlphaByte& dab = *pen.getScaledDab(1.0f);
        for (const PointList& stroke : strokes)
        {
            // Works on a copy, so the stored stroke keeps its own coordinates and can be fitted
            // again to another size. The stretch fit lets width and height scale apart, and
            // smoothing comes after it, at mask scale.
            PointList placed = stroke;
            placed.rescaleTo(float(width), float(height), SxFitStretch);
            placed.smooth(1.0f);
            for (const SxPoint& p : placed.points)
                stampDabPaint(*mask, nullptr, p.x, p.y, 255, dab);
        }
        return mask;
    }
    if (width == 0 || height == 0)
        return new SxImageAlphaByte(width, height);

    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The inner block ends the Graphics object before the image is read, so the drawing is
        // complete by then.
        juce::Graphics g(image);
        g.setOpacity(1.0f);
        g.setColour(juce::Colour(0, 255, 255));
        static const int justifications[3] = {juce::Justification::left, juce::Justification::centred,
                                              juce::Justification::right};
        // Modes 0, 1 and 2 pick from the table. Any other value, negative ones included, gives
        // centred text instead of reading outside it.
        const int justification = juce::isPositiveAndBelow(alignmentMode, 3) ? justifications[alignmentMode]
                                                                             : int(juce::Justification::centredTop);
        // Baseline distance as a share of the font height: at height 100 the lines lie 120 or 65
        // apart.
        const float spacing = textSpacingMode != 0 ? 1.2f : 0.65f;
        juce::GlyphArrangement arrangement;
        fitSignatureText(arrangement, fontForId(fontIndex, 14.0f), text, 3550.0f, 7.0f, width, height, justification,
                         spacing);
        arrangement.draw(g);
    }
    return new SxImageAlphaByte(image);
}

//==================================================================================================
// Atlas and finish

SxImageRgbaBytes* SignatureLayer::loadBrushAtlas(float*, float*, float*, juce::String* description,
                                                 RenderContext* context, float* atlasScale)
{
    // The three unnamed factors are left alone, so the caller must set them beforehand; render
    // starts them at 1. The small set gets its own picture but the full set's description, and
    // atlasScale of 0.25 tells the sheet of the difference.
    const bool small = context != nullptr && context->smallBrushes;
    if (small && atlasScale != nullptr)
        *atlasScale = 0.25f;
    juce::MemoryBlock block;
    loadBundleEntryData("Charcoal", "Charcoal_brushes_atlas", block); // the description always of the full set
    const juce::String text = block.toString();
    if (text.isEmpty())
        return nullptr;
    if (description != nullptr)
        *description = text;
    return loadBundleRgbaImage(small ? "Charcoal_Small" : "Charcoal", "charcoal_brushes");
}

// Mixes a blurred overlay picture into the image in place. While the finish is linked, name and
// strength come from the values shared by the layers, otherwise from this layer. An empty name,
// zero strength or missing overlay leaves the image untouched.
void SignatureLayer::applyArtisticFinish(SxImageRgbaBytes* image, float* scale)
{
    if (image == nullptr || image->data == nullptr)
        return;
    const MediaEffectShared& finish = StudioBaseEffect::shared();
    const bool linked = finish.artisticFinishLinked;
    if ((linked ? finish.linkedArtisticFinishFilename : overlayTextureFileName).isEmpty())
        return;
    const float strength = linked ? finish.linkedArtisticFinishStrength : overlayStrength;
    if (strength == 0.0f)
        return;
    juce::String name = overlayTextureFileName;
    if (linked && finish.linkedArtisticFinishFilename.isNotEmpty())
        name = finish.linkedArtisticFinishFilename;
    SxOwned<SxImageRgbaBytes> overlay(loadBundleRgbaImage("Artistic_Overlay", name));
    if (overlay == nullptr)
        return;
    SxOwned<SxImageRgbaBytes> blurred(new SxImageRgbaBytes(overlay->width, overlay->height));
    // The blur radius follows the scale, 25 at scale 1 and 12.5 at 0.5, and is applied at the
    // overlay's own size before it is resized to the image.
    boxBlurRgba(*overlay, *blurred, (scale != nullptr ? *scale : 1.0f) * 25.0f);
    blurred->resize(image->width, image->height, 4);
    image->mixWith(*blurred, strength * 0.75f);
}

//==================================================================================================
// Render

void SignatureLayer::render(RenderContext* context)
{
    // The base call comes first because outputImage is tested only after it.
    Layer::render(context);
    if (context == nullptr || context->inputImage == nullptr || outputImage == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> gpu(gpuRenderLock);
    lastRenderResult = juce::Result::ok();
    lastSpriteCount = 0;
    const SxImageRgbaBytes& input = *context->inputImage;
    // The base image supplies the alpha that limits the strokes below; without one the input
    // stands in.
    const SxImageRgbaBytes& base = context->baseImage != nullptr ? *context->baseImage : input;

    renderPending = false;
    outputImage->copyFrom(input);
    if (overlayImage != nullptr)
        overlayImage->release();
    overlayImage = outputImage->clone();

    // Built at the placement's size, not the picture's; the placement then draws it into a
    // picture-sized one.
    SxOwned<SxImageAlphaByte> mask(buildSignatureMask(int(placement.width), int(placement.height)));
    {
        // A copy is kept for the preview under its own lock, so the mask used here can be freed
        // without touching it.
        std::lock_guard<std::mutex> guard(previewLock);
        if (lastMask != nullptr)
            lastMask->release();
        lastMask = mask->createCopy();
    }
    SxOwned<SxImageAlphaByte> placed(new SxImageAlphaByte(overlayImage->width, overlayImage->height));
    placement.updateCorners();
    if (mask->data != nullptr)
        placement.drawAlphaImage(*placed, *mask, nullptr, false, context->lowMemory, 1.0f);
    mask.reset();

    const float s0 = context->renderScale;
    SxImageRgbaBytes* colour = new SxImageRgbaBytes(input.width, input.height);
    colour->fill(sigColor);
    // The field is computed from the placed mask, so the strokes turn with the shapes of the
    // signature and not with the photo.
    tensorField = computeDiffusionTensorsFitted(*placed, 1.75f, 1.0f, false, context->smallBrushes);
    colour->multiplyAlphaByAlphaOf(base);
    float colourScale = 1.0f;
    if (!context->smallBrushes)
    {
        SxRect limit =
            layerCallback != nullptr ? layerCallback->getThumbnailSizeLimit() : SxRect(0.0f, 0.0f, 1350.0f, 1350.0f);
        limit.right *= 0.75f;
        limit.bottom *= 0.75f;
        // The sampling image replaces the plain one, and colourScale receives its scale for the
        // lookups in the loop. The pointer is therefore handed to its owner only afterwards.
        colour = makeChalkSamplingImage(colour, false, limit, colourScale);
    }
    SxOwned<SxImageRgbaBytes> colourImage(colour);

    float density = 1.0f, sizeFactor = 1.0f, pressureFactor = 1.0f, atlasScale = 1.0f;
    juce::String description;
    SxImageRgbaBytes* atlas =
        loadBrushAtlas(&density, &sizeFactor, &pressureFactor, &description, context, &atlasScale);
    const float volume = (brushThickness * 0.6f + 0.8f) * density;
    overlayImage->fadeAlpha(1.0f);

    SpriteSheet sheet;
    if (atlas != nullptr)
        sheet.load(atlas, description, atlasScale);
    const int W = overlayImage->width, H = overlayImage->height;
    const double cosA = 1.0, sinA = 0.0; // the field is read unturned
    const bool hasField = !tensorField.is_empty() && tensorField.spectrum() >= 3;
    // Field cells per picture pixel: a field 250 wide under a picture 1000 wide gives 0.25, so
    // pixel 999 reads cell 249.
    const float tsx = hasField ? float(tensorField.width()) / float(W) : 0.0f;
    const float tsy = hasField ? float(tensorField.height()) / float(H) : 0.0f;

    // A narrow signature gets smaller strokes, down to an eighth. With brushSize 1, a placement
    // 300 wide on a picture 1200 wide and scale 1, S is 50 * 0.25 = 12.5.
    const float rel = std::min(std::max(placement.width / float(W), 0.125f), 1.0f);
    const float S = (brushSize * 25.0f + 25.0f) * rel * s0;
    const float entry = sheet.getSmallestFittedExtent(S, S);
    const int seedValue = int(std::lround(seed));
    // Fixes the random sequence for a given seed. The strokes depend on the order and number of
    // the draws below, so adding, removing or swapping one changes the result of saved seeds.
    seedSharedRandom(seedValue);
    // An empty sheet (50000) would give no cells at all and divide by zero: keep one cell, and keep
    // a degenerate sheet from asking for millions of strokes.
    int cols = std::max(1, int(std::min(double(W) / entry * 1.45 * volume, double(maxChalkGridSprites))));
    int rows = std::max(1, int(std::min(double(H) / entry * 1.45 * volume, double(maxChalkGridSprites))));
    while (double(cols + 2) * double(rows + 2) > double(maxChalkGridSprites))
    {
        cols = std::max(1, cols / 2);
        rows = std::max(1, rows / 2);
    }
    ChalkSpriteBatch batch;
    batch.store.reserve(size_t(cols + 2) * size_t(rows + 2));
    // The factor 1.45 makes cells smaller than strokes, so neighbours overlap: with W 1200, entry
    // 50 and volume 1 there are 34 columns about 35 wide.
    const float cellW = float(W) / float(cols), cellH = float(H) / float(rows);
    const float offX = sharedRandomFloat() * float(W);
    const float offY = sharedRandomFloat() * float(H);
    const int entries = sheet.getNumEntries();
    const uint8_t* placedData = placed->data;
    // The grid runs one cell past the right and bottom edges, so the jitter, up to S / 2 either
    // way, does not leave them bare.
    for (int row = 0; row <= rows + 1; ++row)
        for (int col = 0; col <= cols + 1; ++col)
        {
            const int x = truncToInt(sharedRandomFloat() * S - S * 0.5f + float(int(float(col) * cellW)));
            const int y = truncToInt(sharedRandomFloat() * S - S * 0.5f + float(int(float(row) * cellH)));
            if (!(sigColorStrength > 0.01f))
                continue;
            Sprite& sprite = batch.store.emplace_back();
            // The clamp covers a random value of 1 and an empty sheet, where the index is 0.
            const int index = std::min(std::max(0, entries - 1), int(sharedRandomFloat() * float(entries)));
            float w = 0.0f, h = 0.0f;
            sheet.getFittedSize(index, S, S, w, h);
            const float f = sizeJitter * (sharedRandomFloat() * 0.2f) + 1.0f;
            sprite.setSheetIndex(sheet, index);
            sprite.setSize(w * f, h * f);
            // x and y are the stroke's centre and the translation its corner, so the size must be
            // set first.
            sprite.setTranslation(float(x) - sprite.size.x / 2.0f, float(y) - sprite.size.y / 2.0f);
            sprite.setTextureStrength(sharedRandomFloat() * 0.85f + 0.15f);
            // A random point of the picture, moved by the common offset and expressed from the
            // sprite's corner.
            const float cy = sharedRandomFloat() * float(H) + offY - (float(y) - sprite.size.y / 2.0f);
            const float cx = sharedRandomFloat() * float(W) + offX - (float(x) - sprite.size.x / 2.0f);
            sprite.setRotationCentre(cx, cy);

            float brightness = 0.0f;
            // Fills brightness as well, which setOptions needs on the next line.
            sprite.setColour(sampleChalkColour(*colourImage, colourScale, float(x), float(y), brightness));
            sprite.setOptions(brightness, 0.0f, 0.0f);

            // Strokes centred outside the picture take the mask value of the nearest edge pixel,
            // which also keeps the index inside the mask.
            const int px = std::clamp(x, 0, W - 1), py = std::clamp(y, 0, H - 1);
            const float m = float(placedData[size_t(py) * size_t(W) + size_t(px)]);
            // A mask value of 128 at strength 0.5 gives an opacity of about 0.25.
            sprite.setOpacity(m / 255.0f * sigColorStrength);

            double angle = 0.0;
            if (hasField)
            {
                const int tx = std::min(int(unsigned(float(px) * tsx)), tensorField.width() - 1);
                const int ty = std::min(int(unsigned(float(py) * tsy)), tensorField.height() - 1);
                const double t0 = tensorField(tx, ty, 0, 0), t1 = tensorField(tx, ty, 0, 1),
                             t2 = tensorField(tx, ty, 0, 2);
                // With cosA 1 and sinA 0 this is the angle of (t0, t1) plus a quarter turn: t0 = 1
                // and t1 = 0 give 90 degrees.
                angle = std::atan2(t1 * cosA + t2 * sinA, t0 * cosA + t1 * sinA) + juce::MathConstants<double>::halfPi;
            }
            sprite.setOrientation(float(angle));
            if (!isChalkSpriteVisible(sprite))
                batch.store.pop_back();
        }
    // Pointers are taken only now that the store has stopped growing. The shuffle reorders the
    // pointers and leaves the sprites in place, so they stay valid.
    batch.list.reserve(batch.store.size());
    for (Sprite& sprite : batch.store)
        batch.list.push_back(&sprite);
    shuffleSpriteList(batch.list);
    lastSpriteCount = int(batch.list.size());

    // Only read: the process's decoded paper serves every render.
    SxOwned<SxImageAlphaByte> paper(loadBundleAlphaImageCached("Canvas", paperEntries[textureSize == 0 ? 0 : 1]));
    if (paper == nullptr)
        paper.reset(new SxImageAlphaByte(1, 1)); // no paper: unbroken strokes, no relief
    {
        // The paper scale, s0 * 0.25, must match the one given to the relief below, or the
        // lighting would not line up with the grain in the strokes.
        SpriteRendererCharcoal renderer(&sheet, paper.get(), s0 * 0.25f, offX, offY, colourImage.get(), 0.0f);
        overlayImage->multiplyAlphaByAlphaOf(base);
        if (!batch.list.empty())
        {
            // The overlay is its own background: whatever it holds stays under the strokes.
            const juce::Result drawn =
                renderer.render(*overlayImage, batch.list, W, H, true, overlayImage, true, true, 0.0f, 1.0f);
            if (drawn.failed())
                lastRenderResult = drawn;
        }
        colourImage.reset();
        // Reseeding gives later users of the shared generator a start that does not depend on how
        // many strokes were drawn.
        seedSharedRandom(seedValue + 1000);
        batch.clear();

        const juce::Result relief = applyBumpMapLightingDefault(*overlayImage, *paper, s0 * 0.25f, 0.375f, 1.0f, 1.0f);
        // The first failure is the one reported; a failed stroke pass does not stop the relief or
        // the compositing.
        if (relief.failed() && lastRenderResult.wasOk())
            lastRenderResult = relief;
        outputImage->compositeOver(*overlayImage);
        placed.reset();
        paper.reset();
        tensorField.assign();
        GfxOpenGLESContext::releaseAll();
    }
}

SxImageRgbaBytes* SignatureLayer::renderIfNeeded(RenderContext* context)
{
    if (context == nullptr || context->inputImage == nullptr)
        return outputImage;
    // The flag is cleared before the render, so a change arriving meanwhile marks the layer dirty
    // again and is not lost.
    const bool wasDirty = dirty.exchange(false);
    if (wasDirty || outputImage == nullptr || outputImage->width != context->inputImage->width ||
        outputImage->height != context->inputImage->height)
        renderMarkingDirtyOnFailure(context);
    if (outputImage == nullptr)
        return nullptr;
    SxRect area = context->updateRect;
    area.clipTo(0.0f, 0.0f, float(outputImage->width - 1), float(outputImage->height - 1));
    // The area is restored from the input before the overlay goes on. Repeated calls therefore do
    // not build up, and a new opacity needs no new render.
    outputImage->blitFrom(*context->inputImage, area.left, area.top, area.right, area.bottom, area.left, area.top);
    if (overlayImage != nullptr && overlayImage->width == outputImage->width &&
        overlayImage->height == outputImage->height)
        outputImage->compositeOverWithOpacity(*overlayImage, opacity, &area);
    if (context->lowMemory && overlayImage != nullptr)
    {
        overlayImage->release();
        overlayImage = nullptr;
    }
    return outputImage;
}
