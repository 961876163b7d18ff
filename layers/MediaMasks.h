#pragma once
// The restore/erase and smudge masks of the media effects: recorded brush strokes, their replay
// into masks, their stored keys, and the composition of a layer's output through the masks.
#include "foundation/PointList.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxRect.h"

#include <juce_core/juce_core.h>

#include <vector>

class SxPropertySet;

/** One recorded brush stroke of a mask. Plain value. */
struct MaskStroke
{
    PointList points;          ///< dab positions in image pixels, with the size they refer to
    float brushSize = 0.0f;    ///< brush diameter in image pixels
    float brushOpacity = 0.0f; ///< 0..1; the stroke's coverage is scaled by it
    bool shouldRemove = false; ///< erases from the mask instead of adding to it
};

using MaskStrokeList = std::vector<MaskStroke>;

/** a * b / 255 rounded, for bytes. */
inline int mul255(int a, int b) noexcept
{
    const int t = a * b;
    return (t + 128 + ((t + 128) >> 8)) >> 8;
}

/** Fills the mask (255 with initialFill, else 0) and replays the strokes in order: each stroke's
    full-strength round dabs (size int(brushSize), hard edge) go into the scratch mask (same size,
    zero on entry and on return) inside the stroke's box, are scaled by its opacity and then
    screened into the mask (adding) or, inverted, multiplied into it (removing). */
void replayMaskStrokes(SxImageAlphaByte& mask, bool initialFill, const MaskStrokeList& strokes,
                       SxImageAlphaByte& scratch);

/** Merges a finished live stroke (dabs at full strength) into a mask: the live values are scaled
    by the opacity, then screened in (adding) or inverted and multiplied in (removing). The live
    mask is left scaled (and inverted when removing); callers clear it afterwards. */
void mergeLiveStroke(SxImageAlphaByte& mask, SxImageAlphaByte& liveStroke, float opacity, bool removing);

//==================================================================================================
// Stored keys

/** Which keys a stroke list is stored under. */
enum class MaskStrokeKeys
{
    restoreErase, ///< "pointMaskListCount", "pointList%d", "shouldRemove%d", "brushSize%d", "brushOpacity%d"
    smudge        ///< "pointMaskListCount2", "smudgePointList%d", "smudgeShouldRemove%d", ...
};

/** Writes the list's count and, per stroke, its points (PointList::saveToPropertySet), remove
    flag, size and opacity.

    The smudge strokes once went under "pointList2%d" and its companions, which are the restore and
    erase keys of stroke 20 on; they are now written under the "smudge" keys, which nothing else
    uses. */
void saveMaskStrokes(SxPropertySet& set, const MaskStrokeList& strokes, MaskStrokeKeys keys);

/** Reads a list written by saveMaskStrokes, or by the older form, and rescales it from the stored
    document size to the current one (points stretched per axis, sizes by the width ratio). A
    document size of 0 (missing) leaves points and sizes as stored. Missing stroke keys take size 0,
    opacity 0.5, adding.

    Files of the older form (smudge strokes under "pointList2%d", recognised by smudge strokes
    without any "smudgePointList" key) are read where they are unambiguous: smudge strokes always
    (they were written last and won), restore/erase strokes only when no smudge stroke took their
    keys; an overwritten restore/erase stroke is dropped rather than read as the smudge stroke's.

    With keepReferenceSize the points are moved one by one and keep the reference size they were
    stored with (the smudge strokes' historical behaviour); otherwise the current size becomes
    their reference size. */
MaskStrokeList loadMaskStrokes(const SxPropertySet& set, MaskStrokeKeys keys, float documentWidth, float documentHeight,
                               float currentWidth, float currentHeight, bool keepReferenceSize);

/** Rescales every stroke from one picture size to another (stretching), as before and after a
    full-resolution render: sizes by the width ratio, points per axis, the new size becoming the
    reference size. Sizes that are not positive leave the strokes alone. */
void rescaleMaskStrokes(MaskStrokeList& strokes, float fromWidth, float fromHeight, float toWidth, float toHeight);

//==================================================================================================
// Composition

/** The brush tool whose stroke is being painted, for the live preview. */
enum class LiveMaskTool
{
    none,
    restore, ///< adds to the restore/erase mask
    erase,   ///< removes from it
    smudge,  ///< adds to the smudge mask
    unsmudge ///< removes from it
};

/** Everything composeMediaOutput reads; images are borrowed. */
struct MediaComposition
{
    const SxImageRgbaBytes* inputImage = nullptr; ///< the layer below's output (background)
    bool inputIsBaseImage = false;                ///< directly on the image layer: transparent background
    const SxImageRgbaBytes* effectImage = nullptr;
    const SxImageRgbaBytes* smudgedImage = nullptr;
    const SxImageAlphaByte* layerMask = nullptr;  ///< null counts as fully shown
    const SxImageAlphaByte* smudgeMask = nullptr; ///< null counts as no smudging
    const SxImageAlphaByte* liveStroke = nullptr; ///< the stroke being painted; null: none
    float opacity = 1.0f;
    bool live = false; ///< a stroke is in progress (and the render is not low-memory)
    LiveMaskTool liveTool = LiveMaskTool::none;
    float paintOnOpacity = 0.75f;
    float paintOffOpacity = 1.0f;
    bool hasSmudgeStrokes = false;
};

/** Composes the output inside the area (inclusive, already clipped to the output): the background
    (transparent over the image layer, else the input's pixels), then the effect image through the
    restore/erase mask at the layer opacity, mixed toward the smudged image where both masks allow,
    with the live stroke shown as the active tool would merge it. Rows run on all cores. */
void composeMediaOutput(SxImageRgbaBytes& output, const MediaComposition& composition, const SxRect& area);
