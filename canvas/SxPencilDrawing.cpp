/*
 * Turns a picture into a list of pencil strokes and renders that list into a destination image
 * with a soft round brush. The strokes come either from brightness and chained segments or from
 * edges found on a reduced copy. Generating finishes before rendering starts, because the
 * destination may be the very image the strokes are read from. The two draw paths differ in their
 * generators and share the final render step.
 */
#include "canvas/SxPencilDrawing.h"

#include "canvas/SxPencilBrush.h"
#include "foundation/SxRect.h"
#include "foundation/SxSmartPtr.h"
#include "imaging/SxPencilStrokes.h"
#include "imaging/SxSegmentStrokes.h"
#include "imaging/SxStrokeRendering.h"

#include <algorithm>

namespace
{
const SxPixel opaqueWhite{255, 255, 255, 255};

/** The source itself, or a copy of it when the destination is the same image.
 */
class SourceView
{
public:
    // Only the addresses are compared. Without a copy the view merely points at the source, so the
    // source has to outlive it.
    SourceView(const SxImageRgbaBytes& destination, const SxImageRgbaBytes& source)
    {
        if (&destination == &source)
            copy.reset(source.clone());
        image = copy != nullptr ? copy.get() : &source;
    }
    const SxImageRgbaBytes& get() const noexcept { return *image; }

private:
    SxOwned<SxImageRgbaBytes> copy;
    const SxImageRgbaBytes* image = nullptr;
};

void render(SxImageRgbaBytes& destination, const SxStrokeList& strokes, SxPencilBrush& brush,
            const SxPencilRendering& rendering)
{
    renderStrokesTextured(destination, strokes, brush, rendering.textureGain, rendering.texture, rendering.textureScale,
                          rendering.resample);
}

// Both generators write into one list, so a single render covers the two kinds of stroke. A null
// placement leaves out the straight strokes, which is how the refined variant works.
void drawWithSegments(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float pencilSize,
                      const SxPencilPlacement* placement, const SxSegmentChaining& chaining,
                      const SxPencilRendering& rendering)
{
    const SourceView picture(destination, source);
    SxPencilBrush brush(pencilSize, 1.0f, 1.0f);
    brush.generateDab();
    SxStrokeList strokes;
    if (placement != nullptr)
        generatePencilStrokes(picture.get(), nullptr, 0, placement->count, 0, placement->length, placement->randomness,
                              placement->width, placement->angleOffset, brush, strokes, 360.0f, 0, 1, opaqueWhite);
    generateChainedSegmentStrokes(picture.get(), strokes, chaining.density, chaining.seed, 10.0f, brush, 5.0f, 50.0f);
    render(destination, strokes, brush, rendering);
}
} // namespace

void drawPencilStrokes(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float pencilSize,
                       const SxPencilPlacement& placement, const SxSegmentChaining& chaining,
                       const SxPencilRendering& rendering)
{
    drawWithSegments(destination, source, pencilSize, &placement, chaining, rendering);
}

void drawPencilStrokesRefined(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, float pencilSize,
                              const SxSegmentChaining& chaining, const SxPencilRendering& rendering)
{
    drawWithSegments(destination, source, pencilSize, nullptr, chaining, rendering);
}

// The list is emptied before the checks, so a picture without pixels, or a working copy that gets
// no memory, gives 0 and no leftover strokes.
int makePencilStrokes(const SxImageRgbaBytes& image, SxStrokeList& strokes, const SxEdgeChaining& chaining,
                      float pencilSize, int strokeStyle)
{
    strokes.clear();
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return 0;
    SxRect fitted(0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height));
    fitted.fitAspectInside(0.0f, 0.0f, 1500.0f, 1500.0f);
    // Truncation can bring a thin side to zero, hence the floor of 1: a 6000 x 2 picture is scaled
    // by a quarter, its height of 0.5 becomes 0 and is raised to 1.
    const int workW = std::max(static_cast<int>(fitted.right - fitted.left), 1);
    const int workH = std::max(static_cast<int>(fitted.bottom - fitted.top), 1);
    SxImageRgbaBytes working(workW, workH);
    if (working.data == nullptr)
        return 0;
    working.drawScaled(image,
                       SxRect(0.0f, 0.0f, static_cast<float>(image.width - 1), static_cast<float>(image.height - 1)),
                       SxRect(0.0f, 0.0f, static_cast<float>(workW - 1), static_cast<float>(workH - 1)),
                       SxInterpolationMethod::bilinear);

    SxPencilBrush brush(pencilSize, 1.0f, 1.0f);
    generateEdgeSegmentStrokes(working, strokes, chaining.density, chaining.seed, 10.0f, brush, 5.0f, 25.0f,
                               chaining.edgeParameter);
    // The strokes were found in working pixels. For a picture 3000 wide searched at 1500,
    // positions have to double to land on the original.
    for (SxStroke& stroke : strokes)
    {
        stroke.scaleToSize(static_cast<float>(image.width), static_cast<float>(image.height), static_cast<float>(workW),
                           static_cast<float>(workH));
        stroke.strokeStyle = strokeStyle;
    }
    return static_cast<int>(strokes.size());
}

void drawPencilImage(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxEdgeChaining& chaining,
                     float pencilSize, int strokeStyle, const SxPencilRendering& rendering)
{
    const SourceView picture(destination, source);
    SxStrokeList strokes;
    // The strokes are found on the view and not on the destination, so both may be one image. An
    // empty list is still handed to the renderer.
    makePencilStrokes(picture.get(), strokes, chaining, pencilSize, strokeStyle);
    SxPencilBrush brush(pencilSize, 1.0f, 1.0f);
    brush.generateDab();
    render(destination, strokes, brush, rendering);
}
