/*
 * Builds pencil strokes by preparing masks from a picture, collecting straight segments from them
 * and handing the list to chainSegmentsIntoStrokes, which takes the colours from the picture
 * itself, not from the masks. The two generators differ in the masks they prepare. Shuffling and
 * recolouring change a finished list in place and are separate steps that neither generator calls.
 */
#include "imaging/SxSegmentStrokes.h"

#include "imaging/SxEdgeMasks.h"
#include "imaging/SxRandom.h"
#include "imaging/SxRegions.h"
#include "imaging/SxSegmentChains.h"
#include "imaging/SxStrokeGeneratorSupport.h"

#include <algorithm>
#include <vector>

namespace
{
void findSegmentsInto(const SxImageAlphaByte& mask, std::vector<SxSegment>& segments)
{
    findStraightSegments(mask, segments, 5.0f, 50.0f, 4.0f, 1.0f);
}
} // namespace

void generateChainedSegmentStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, int density, int seed,
                                   float photocopyRadius, SxDabBrush& brush, float, float)
{
    if (isEmptyPicture(picture))
        return;
    std::vector<SxSegment> segments;
    {
        SxImageRgbaBytes photocopy(picture);
        findSegmentsInto(invertedPhotocopyMask(picture, photocopy, photocopyRadius, 0.3625f), segments);
        const SxImageRgbaBytes overlay = blurredInverseOverlay(picture, 6.0f, 1);
        // Segments of both masks go into one list, so a chain may pass from one mask's segments to
        // the other's.
        findSegmentsInto(invertedPhotocopyMask(overlay, photocopy, photocopyRadius, 0.3625f), segments);
    }
    chainSegmentsIntoStrokes(picture, segments, density, seed, brush.size, strokes);
}

void generateEdgeSegmentStrokes(const SxImageRgbaBytes& picture, SxStrokeList& strokes, int density, int seed, float,
                                SxDabBrush& brush, float, float, float edgeParameter)
{
    if (isEmptyPicture(picture))
        return;
    std::vector<SxSegment> segments;
    {
        SxImageAlphaByte edges(picture);
        SxImageAlphaByte grey(picture);
        // The last value follows the longer side: 2800 px gives 2, 700 px gives 0.5.
        buildEdgeStrokeMask(grey, edges, 0.75f, edgeParameter, 0.0f, true,
                            float(std::max(picture.width, picture.height)) / 1400.0f);
        findSegmentsInto(edges, segments);
    }
    chainSegmentsIntoStrokes(picture, segments, density, seed, brush.size, strokes);
}

void shuffleStrokes(SxStrokeList& strokes, int seed)
{
    seedSharedRandom(seed);
    const size_t n = strokes.size();
    // Testing i + 1 < n also covers an empty list, where n - 1 would wrap around in size_t.
    for (size_t i = 0; i + 1 < n; ++i)
    {
        const float r = sharedRandomFloat();
        // With n = 10, r = 0.55 gives 4.5 and so index 4; r = 0 gives -1, raised to 0.
        const size_t k = size_t(std::max(int(r * float(n) - 1.0f), 0));
        std::swap(strokes[i], strokes[k]);
    }
}

void colorStrokesFromImage(const SxImageRgbaBytes& picture, SxStrokeList& strokes)
{
    if (isEmptyPicture(picture))
        return;
    for (SxStroke& stroke : strokes)
        if (!stroke.mLine.empty())
            stroke.mColor = pixelAtClamped(picture, middlePointOf(stroke.mLine.points));
}
