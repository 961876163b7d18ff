/*
 * Turns recorded brush strokes into masks and blends a media effect over its background through
 * them. Strokes are loaded from a property set, scaled to the current picture size and replayed
 * into a mask; a stroke just finished can be merged straight into the mask instead. While a stroke
 * is still being painted, the composition applies it per pixel with the same screen and multiply
 * arithmetic and leaves the stored masks untouched. Adding is always a screen and removing always
 * a multiply by the inverse, so the preview and the merged mask follow one rule.
 */
#include "layers/MediaMasks.h"

#include "canvas/SxBrush.h"
#include "foundation/SxParallel.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "imaging/SxDab.h"

#include <algorithm>
#include <set>

void replayMaskStrokes(SxImageAlphaByte& mask, bool initialFill, const MaskStrokeList& strokes,
                       SxImageAlphaByte& scratch)
{
    // The fill comes before the size check, so a mask whose scratch does not match still ends up
    // at its initial value, just without strokes.
    mask.fill(initialFill ? 255 : 0);
    if (mask.width <= 0 || mask.height <= 0 || scratch.width != mask.width || scratch.height != mask.height)
        return;
    for (const MaskStroke& stroke : strokes)
    {
        // A stroke without dabs changes nothing; skipping it saves a pass over the whole mask.
        if (stroke.points.empty())
            continue;
        // The box has to hold every pixel the dabs touch, since the fade, the merge and the final
        // clearing work inside it alone. Half the brush size plus 3 pixels leaves a margin: size
        // 20.7 stamps a dab of size 20 and pads each point by 13.35.
        const float pad = stroke.brushSize * 0.5f + 3.0f;
        SxBrush brush(float(int(stroke.brushSize)), 1.0f, 1.0f);
        const SxImageAlphaByte& dab = *brush.getScaledDab(1.0f);
        SxRect box;
        for (const SxPoint& p : stroke.points.points)
        {
            // Dabs are gathered at full strength and the opacity is applied once afterwards, so
            // overlapping dabs of one stroke do not build up. Separate strokes do: two adding
            // strokes at opacity 0.5 bring an empty mask to about 128 and then about 192.
            stampDabPaint(scratch, nullptr, p.x, p.y, 255, dab);
            box.extendToIncludeRect(p.x - pad, p.y - pad, p.x + pad, p.y + pad);
        }
        // A stroke wholly outside the picture changes nothing (clipped, its box would collapse onto
        // a corner and the mask operations would read an all-zero box as the whole picture).
        if (box.right < 0.0f || box.bottom < 0.0f || box.left > float(scratch.width - 1) ||
            box.top > float(scratch.height - 1))
            continue;
        box.clipTo(0.0f, 0.0f, float(scratch.width - 1), float(scratch.height - 1));
        if (box.isEmpty())
            box.right = std::min(1.0f, float(scratch.width - 1)); // only pixel (0, 0): keep it a real box
        scratch.fade(1.0f - stroke.brushOpacity, &box);
        if (stroke.shouldRemove)
        {
            // After inverting, uncovered pixels hold 255 and leave the mask as it is, while fully
            // covered ones hold 0 and erase it. At opacity 0.5 a covered pixel holds about 127,
            // which takes a mask value of 255 down to about 127.
            scratch.invert(&box);
            mask.multiplyBy(scratch, &box);
        }
        else
        {
            mask.screenWith(scratch, &box);
        }
        // Has to come after the merge and cover the whole box: inverting has set even the pixels
        // between the dabs to 255, and the next stroke expects an empty scratch.
        scratch.fillRect(box.left, box.top, box.right, box.bottom, 0);
    }
}

void mergeLiveStroke(SxImageAlphaByte& mask, SxImageAlphaByte& liveStroke, float opacity, bool removing)
{
    // On a size mismatch both masks stay as they were and the stroke is not merged.
    if (mask.width != liveStroke.width || mask.height != liveStroke.height)
        return;
    liveStroke.scaleValues(opacity);
    if (removing)
    {
        liveStroke.invert();
        mask.multiplyBy(liveStroke);
    }
    else
    {
        mask.screenWith(liveStroke);
    }
}

//==================================================================================================

namespace
{
// The count is a complete key; the other four are prefixes that get the stroke's index appended,
// so restore/erase stroke 3 has its size under "brushSize3".
struct StrokeKeyNames
{
    const char* count;
    const char* points;
    const char* remove;
    const char* size;
    const char* opacity;
};

constexpr StrokeKeyNames restoreEraseKeys{"pointMaskListCount", "pointList", "shouldRemove", "brushSize",
                                          "brushOpacity"};
// The count key is the same in the older form, so the count alone cannot tell the two forms apart;
// hasLegacySmudgeKeys looks for the first point list as well.
constexpr StrokeKeyNames smudgeKeys{"pointMaskListCount2", "smudgePointList", "smudgeShouldRemove", "smudgeBrushSize",
                                    "smudgeBrushOpacity"};
// Where smudge strokes were stored before: "pointList2" + i is also restore/erase stroke 2i's key.
constexpr StrokeKeyNames legacySmudgeKeys{"pointMaskListCount2", "pointList2", "shouldRemove2", "brushSize2",
                                          "brushOpacity2"};

const StrokeKeyNames& namesFor(MaskStrokeKeys keys)
{
    return keys == MaskStrokeKeys::smudge ? smudgeKeys : restoreEraseKeys;
}

/** The stored stroke count, bounded by what the set can hold: every saved stroke writes four pairs
    and more, so a damaged count cannot make a load build a million empty strokes (minutes of work). */
int storedCount(const SxPropertySet& set, const char* key)
{
    // A stored count of 1000000 in a set of 40 pairs becomes 40, and a negative one becomes 0.
    return std::clamp(set.getIntValue(key, 0), 0, set.getNumPairs());
}

/** True for a file that holds smudge strokes under the old keys. */
bool hasLegacySmudgeKeys(const SxPropertySet& set)
{
    return storedCount(set, smudgeKeys.count) > 0 && !set.containsKey(juce::String(smudgeKeys.points) + "0");
}

MaskStroke readStroke(const SxPropertySet& set, const StrokeKeyNames& names, int index)
{
    const auto i = juce::String(index);
    MaskStroke stroke;
    stroke.points.loadFromPropertySet(set, names.points + i);
    stroke.brushSize = set.getFloatValue(names.size + i, 0.0f);
    stroke.brushOpacity = set.getFloatValue(names.opacity + i, 0.5f);
    stroke.shouldRemove = set.getIntValue(names.remove + i, 0) != 0;
    return stroke;
}
} // namespace

void saveMaskStrokes(SxPropertySet& set, const MaskStrokeList& strokes, MaskStrokeKeys keys)
{
    const StrokeKeyNames& names = namesFor(keys);
    // The count bounds what a later load reads, so it is written for an empty list too, as 0.
    set.setInt(names.count, int(strokes.size()));
    for (size_t k = 0; k < strokes.size(); ++k)
    {
        const auto i = juce::String(int(k));
        const MaskStroke& stroke = strokes[k];
        stroke.points.saveToPropertySet(set, names.points + i);
        set.setInt(names.remove + i, stroke.shouldRemove ? 1 : 0);
        set.setFloat(names.size + i, stroke.brushSize);
        set.setFloat(names.opacity + i, stroke.brushOpacity);
    }
}

MaskStrokeList loadMaskStrokes(const SxPropertySet& set, MaskStrokeKeys keys, float documentWidth, float documentHeight,
                               float currentWidth, float currentHeight, bool keepReferenceSize)
{
    // Checked for both kinds of list: it selects the old names for smudge strokes and tells which
    // restore/erase strokes were overwritten.
    const bool legacy = hasLegacySmudgeKeys(set);
    const StrokeKeyNames& names = keys == MaskStrokeKeys::smudge && legacy ? legacySmudgeKeys : namesFor(keys);

    // In an old file the smudge strokes overwrote restore/erase strokes 20, 21, ... 200, ...
    std::set<int> overwritten;
    // The old key is the text "pointList2" followed by the index, so the digits are joined, not
    // added: smudge stroke 0 took restore/erase stroke 20, stroke 9 took 29 and stroke 10 took
    // 210.
    if (legacy && keys == MaskStrokeKeys::restoreErase)
        for (int i = 0, n = storedCount(set, smudgeKeys.count); i < n; ++i)
            overwritten.insert(("2" + juce::String(i)).getIntValue());

    const bool rescale = documentWidth > 0.0f && documentHeight > 0.0f && currentWidth > 0.0f && currentHeight > 0.0f;
    MaskStrokeList strokes;
    const int count = storedCount(set, names.count);
    for (int i = 0; i < count; ++i)
    {
        // Later strokes move up, so from here on a stroke's place in the list can differ from its
        // stored index.
        if (overwritten.count(i) != 0)
            continue;
        MaskStroke stroke = readStroke(set, names, i);
        if (rescale)
        {
            // The target size goes first in these calls and the size the points come from second.
            // From 1000 x 800 to 2000 x 1200 the point (100, 100) moves to (200, 150).
            if (keepReferenceSize)
                for (SxPoint& p : stroke.points.points)
                    p.rescale(currentWidth, currentHeight, documentWidth, documentHeight, 1);
            else
                stroke.points.rescale(currentWidth, currentHeight, documentWidth, documentHeight, 1);
            // A round brush has a single size, so the width ratio alone scales it, even when the
            // height changes differently: 1000 to 2000 wide turns 20 into 40.
            stroke.brushSize *= currentWidth / documentWidth;
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

void rescaleMaskStrokes(MaskStrokeList& strokes, float fromWidth, float fromHeight, float toWidth, float toHeight)
{
    // Written as a negated test so that a NaN size is refused along with zero and negative ones.
    if (!(fromWidth > 0.0f && fromHeight > 0.0f && toWidth > 0.0f && toHeight > 0.0f))
        return;
    for (MaskStroke& stroke : strokes)
    {
        // The fraction is kept here; the size is cut to whole pixels only when the stroke is
        // replayed.
        stroke.brushSize *= toWidth / fromWidth;
        stroke.points.rescale(toWidth, toHeight, fromWidth, fromHeight, 1);
    }
}

//==================================================================================================

namespace
{
// The composition reads all images at the same x and y, so one of another size, or without data,
// is treated as absent instead of being read out of bounds.
bool sameSize(const SxImageAlphaByte* mask, const SxImageRgbaBytes& image)
{
    return mask != nullptr && mask->data != nullptr && mask->width == image.width && mask->height == image.height;
}

bool sameSize(const SxImageRgbaBytes* other, const SxImageRgbaBytes& image)
{
    return other != nullptr && other->data != nullptr && other->width == image.width && other->height == image.height;
}

/** The restore/erase (eff) and smudge (smu) mask values of one pixel, with the live stroke. */
struct PixelMasks
{
    // 255 shows the effect fully, 0 hides it.
    int eff;
    // 0 keeps the plain effect, 255 takes the smudged picture fully.
    int smu;
};

// Without masks a pixel counts as fully shown and not smudged. The live tool changes just one of
// the two values, and only in the returned copy.
inline PixelMasks maskValuesAt(const MediaComposition& c, const uint8_t* m1, const uint8_t* m2, const uint8_t* s,
                               int x) noexcept
{
    PixelMasks v{m1 != nullptr ? m1[x] : 255, m2 != nullptr ? m2[x] : 0};
    if (c.live && s != nullptr)
    {
        const int live = s[x];
        switch (c.liveTool)
        {
        case LiveMaskTool::restore:
            // A screen, which can never pass 255: eff 100 under a live value of 255 at opacity
            // 0.75 gives 100 + mul255(155, 191) = 216.
            v.eff = v.eff + mul255(255 - v.eff, int(float(live) * c.paintOnOpacity));
            break;
        case LiveMaskTool::erase:
            // Multiplies by what the stroke leaves over: eff 200 under a live value of 255 at
            // opacity 0.5 gives mul255(128, 200) = 100.
            v.eff = mul255(255 - int(float(live) * c.paintOffOpacity), v.eff);
            break;
        case LiveMaskTool::smudge:
            v.smu = v.smu + mul255(255 - v.smu, int(float(live) * c.paintOnOpacity));
            break;
        case LiveMaskTool::unsmudge:
            v.smu = mul255(255 - int(float(live) * c.paintOffOpacity), v.smu);
            break;
        case LiveMaskTool::none:
            break;
        }
    }
    return v;
}
} // namespace

void composeMediaOutput(SxImageRgbaBytes& output, const MediaComposition& c, const SxRect& area)
{
    if (output.data == nullptr || area.right < area.left || area.bottom < area.top)
        return;
    // The last column and row are inclusive, hence the - 1 here and the + 1 in the row count
    // below.
    const int x0 = std::max(0, int(area.left)), y0 = std::max(0, int(area.top));
    const int x1 = std::min(output.width - 1, int(area.right)), y1 = std::min(output.height - 1, int(area.bottom));
    if (x1 < x0 || y1 < y0)
        return;

    // Background: the photo itself never shows under a media layer; lower media layers do.
    if (c.inputIsBaseImage || c.inputImage == nullptr)
        output.fillRect(area, 0);
    else
        output.blitFrom(*c.inputImage, float(x0), float(y0), float(x1), float(y1), float(x0), float(y0));

    // Without a usable effect image the output stays as the bare background.
    if (!sameSize(c.effectImage, output))
        return;
    const SxImageAlphaByte* layerMask = sameSize(c.layerMask, output) ? c.layerMask : nullptr;
    const SxImageAlphaByte* smudgeMask = sameSize(c.smudgeMask, output) ? c.smudgeMask : nullptr;
    const SxImageAlphaByte* liveStroke = sameSize(c.liveStroke, output) ? c.liveStroke : nullptr;
    const bool hasSmudged = sameSize(c.smudgedImage, output);
    // The smudged image matters only once there are recorded smudge strokes or a stroke in
    // progress; otherwise the plain masked composite below does the job.
    const bool smudgePass = hasSmudged && (c.live || c.hasSmudgeStrokes);
    // With no smudged image a live stroke can still change the restore/erase value, so it needs
    // the per-pixel loop too.
    const bool livePass = !hasSmudged && c.live;

    if (!smudgePass && !livePass)
    {
        if (layerMask != nullptr)
            output.compositeThroughMaskWithOpacity(*c.effectImage, *layerMask, c.opacity, &area);
        else
            output.compositeOverWithOpacity(*c.effectImage, c.opacity, &area);
        return;
    }

    // The bands count rows from 0, so y0 is added back. Each band writes only its own output rows
    // and just reads the other images, which lets them run side by side.
    sxParallelBands(y1 - y0 + 1, sxMinRowsPerBand(x1 - x0 + 1),
                    [&](int begin, int end)
                    {
                        for (int y = y0 + begin; y < y0 + end; ++y)
                        {
                            auto* out = reinterpret_cast<SxPixel*>(output.getLinePointer(y));
                            const auto* effect = reinterpret_cast<const SxPixel*>(c.effectImage->getLinePointer(y));
                            const uint8_t* m1 = layerMask != nullptr ? layerMask->getLinePointer(y) : nullptr;
                            const uint8_t* m2 = smudgeMask != nullptr ? smudgeMask->getLinePointer(y) : nullptr;
                            const uint8_t* s =
                                c.live && liveStroke != nullptr ? liveStroke->getLinePointer(y) : nullptr;
                            if (smudgePass)
                            {
                                const auto* smudged =
                                    reinterpret_cast<const SxPixel*>(c.smudgedImage->getLinePointer(y));
                                for (int x = x0; x <= x1; ++x)
                                {
                                    const PixelMasks v = maskValuesAt(c, m1, m2, s, x);
                                    SxPixel p = effect[x];
                                    p.a = uint8_t(mul255(p.a, v.eff));
                                    // The share of the smudged pixel is the product of both masks,
                                    // so smudging cannot bring back an erased spot: with eff 0 the
                                    // alpha is 0 and the share is 0 as well. With eff 255 and smu
                                    // 128 the share is 128 / 255, about half.
                                    p.mixTowards(smudged[x].toPacked(), float(mul255(v.eff, v.smu)) / 255.0f);
                                    out[x].blendOverWithOpacity(p.toPacked(), c.opacity);
                                }
                            }
                            else
                            {
                                for (int x = x0; x <= x1; ++x)
                                {
                                    const PixelMasks v = maskValuesAt(c, m1, m2, s, x);
                                    // No smudged image exists here, so v.smu is ignored. For an
                                    // opacity within 0..1 the product fits a byte and the & 0xff
                                    // changes nothing: eff 200 at opacity 0.5 gives 100.
                                    out[x].blendPixelOver(effect[x], int(float(v.eff) * c.opacity) & 0xff);
                                }
                            }
                        }
                    });
}
