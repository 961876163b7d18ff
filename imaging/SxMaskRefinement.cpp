/*
 * Sharpens a stroke mask by alternating smoothing along its local directions with a hard
 * threshold. The directions are computed once, from a reduced copy, and steer both smoothing
 * steps. All changes are made to a working copy that replaces the mask only after the last step
 * succeeds, so each early return leaves the caller's mask untouched.
 */
#include "imaging/SxMaskRefinement.h"

#include "foundation/SxImageRgbaBytes.h"
#include "gpu/GfxFilterOperations.h"
#include "gpu/GfxTensorAngles.h"
#include "imaging/SxMaskContrast.h"

#include <algorithm>

namespace
{
/** The mask as opaque grey, smoothed on the GPU along the field, back into the mask as
    (R + G + B) / 3. */
juce::Result smoothGreyAlong(SxImageAlphaByte& mask, const SxImageRgbaBytes& field, float length, float stepScale,
                             int passes)
{
    SxImageRgbaBytes grey(mask.width, mask.height);
    if (grey.data == nullptr)
        return juce::Result::fail("Not enough memory for the mask refinement");
    grey.setGreyFromAlpha(mask);
    const juce::Result smoothed = anisotropicSmoothOnGpu(grey, field, length, stepScale, passes);
    if (smoothed.wasOk())
        mask.setFromRgbaGrey(grey);
    return smoothed;
}
} // namespace

juce::Result refineMaskAlongTensors(SxImageAlphaByte& mask, float strength, float threshold, float tensorRadius)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return juce::Result::ok();
    const float w = static_cast<float>(mask.width), h = static_cast<float>(mask.height);
    // Ties step lengths and threshold radius to the image size: a longer side of 2048 gives 2.
    const float s = std::max(w, h) / 1024.0f;

    SxRect fitted(0.0f, 0.0f, w, h);
    fitted.fitAspectInside(0.0f, 0.0f, 999.0f, 999.0f);
    // Adding 1 turns the span between first and last pixel into a count, so a span of 999 gives
    // 1000 pixels; the rectangles below subtract it again.
    SxImageAlphaByte small(std::max(1, static_cast<int>(fitted.right - fitted.left + 1.0f)),
                           std::max(1, static_cast<int>(fitted.bottom - fitted.top + 1.0f)));
    SxImageRgbaBytes field(small.width, small.height);
    SxImageAlphaByte work(mask);
    if (small.data == nullptr || field.data == nullptr || work.data == nullptr)
        return juce::Result::fail("Not enough memory for the mask refinement");
    small.drawScaled(mask, SxRect(0.0f, 0.0f, w - 1.0f, h - 1.0f),
                     SxRect(0.0f, 0.0f, static_cast<float>(small.width - 1), static_cast<float>(small.height - 1)),
                     SxInterpolationMethod::bilinear);
    field.setGreyFromAlpha(small);
    // The grey image goes in through field, and the directions come back in it.
    juce::Result result = computeTensorAngles(field, 0.0f, tensorRadius, false);
    if (result.failed())
        return result;

    const float passes = strength * 5.0f + 1.0f;
    // Strength 0.5 gives 3.5, cut to 3 passes. The negated test sends NaN and negative strengths
    // to 1, and the cap keeps the int cast in range.
    result = smoothGreyAlong(work, field, 7.5f, s, !(passes > 1.0f) ? 1 : static_cast<int>(std::min(passes, 1000.0f)));
    if (result.failed())
        return result;
    {
        // The braces free this copy before the second GPU step.
        const SxImageAlphaByte before(work);
        adaptiveThresholdAlpha(before, work, s * threshold, 0.2f);
    }
    // The threshold leaves dark strokes at 0; this makes them the white part.
    work.invert();
    result = smoothGreyAlong(work, field, 3.5f, s * 0.5f, 1);
    if (result.wasOk())
        mask.copyFrom(work);
    return result;
}
