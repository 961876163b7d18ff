// Layer::renderSplitInTwoThreads: a layer's work image rendered in two horizontal bands at once.
#include "layers/Layer.h"

#include "foundation/SxImageRgbaBytes.h"

namespace
{
/** One band: the layer, its private copy, its view of the work image and the render context. */
class HalfThread : public juce::Thread
{
public:
    // Holds references only, so the layer and both images must outlive the thread.
    HalfThread(const juce::String& threadName, Layer& layer, SxImageRgbaBytes& copy, SxImageRgbaBytes& view,
               RenderContext* context, bool top)
        : juce::Thread(threadName), layer(layer), copy(copy), view(view), context(context), top(top)
    {
    }

    void run() override
    {
        if (top)
            layer.renderTopHalf(context, &copy, &view);
        else
            layer.renderBottomHalf(context, &copy, &view);
    }

private:
    Layer& layer;
    SxImageRgbaBytes& copy;
    SxImageRgbaBytes& view;
    RenderContext* context;
    bool top;
};

class TopHalfThread : public HalfThread
{
public:
    TopHalfThread(Layer& layer, SxImageRgbaBytes& copy, SxImageRgbaBytes& view, RenderContext* context)
        : HalfThread("DualCoreEffectTopThread", layer, copy, view, context, true)
    {
    }
};

class BottomHalfThread : public HalfThread
{
public:
    BottomHalfThread(Layer& layer, SxImageRgbaBytes& copy, SxImageRgbaBytes& view, RenderContext* context)
        : HalfThread("DualCoreEffectBottomThread", layer, copy, view, context, false)
    {
    }
};
} // namespace

// Fills the work image with the layer's input, so that both bands start from the same pixels.
// Without a work image, context or input it does nothing, and the work image keeps what it held.
void Layer::prepareSplitRender(RenderContext* context)
{
    SxImageRgbaBytes* work = getSplitWorkImage();
    if (work != nullptr && context != nullptr && context->inputImage != nullptr)
        work->copyFrom(*context->inputImage);
}

void Layer::renderSplitInTwoThreads(RenderContext* context)
{
    // The qualified call runs the base class's render even when a subclass overrides it.
    Layer::render(context);
    prepareSplitRender(context);

    SxImageRgbaBytes* work = getSplitWorkImage();
    if (work == nullptr || work->data == nullptr || work->width <= 0 || work->height <= 0)
        return;
    const int w = work->width;
    const int h = work->height;
    // Rounds down, so an odd height gives the extra row to the bottom: 101 rows split into 50 and
    // 51.
    const int half = h / 2;
    const float scale = context != nullptr ? context->renderScale : 1.0f;
    // An overlap past half the height would start the bottom band above the image.
    const int overlap = juce::jlimit(0, half, int(getSplitOverlap() * scale));

    // Each band reaches past the split by the overlap, so a filter that reads neighbouring rows
    // finds them there. With 101 rows and an overlap of 4, the top band covers rows 0 to 53 and
    // the bottom band rows 46 to 100.
    const int topRows = half + overlap;
    SxImageRgbaBytes topCopy(w, topRows);
    // Blit corners are inclusive, hence the minus ones.
    topCopy.blitFrom(*work, 0.0f, 0.0f, float(w - 1), float(topRows - 1), 0.0f, 0.0f);
    SxImageRgbaBytes topView(w, topRows, work->getLinePointer(0));

    const int start = half - overlap;
    const int bottomRows = h - start;
    SxImageRgbaBytes bottomCopy(w, bottomRows);
    bottomCopy.blitFrom(*work, 0.0f, float(start), float(w - 1), float(h - 1), 0.0f, 0.0f);
    // Row 0 of this view is row 46 of the work image in that example, matching row 0 of the bottom
    // copy.
    SxImageRgbaBytes bottomView(w, bottomRows, work->getLinePointer(start));

    {
        TopHalfThread topThread(*this, topCopy, topView, context);
        BottomHalfThread bottomThread(*this, bottomCopy, bottomView, context);
        topThread.startThread();
        bottomThread.startThread();
        // Joined without a time limit: the bands write images that go when this call returns.
        topThread.waitForThreadToExit(-1);
        bottomThread.waitForThreadToExit(-1);
    }

    // The results are taken from the copies, and only after both threads have ended. This writes
    // the whole top band, including its overlap rows below the split.
    work->blitFrom(topCopy, 0.0f, 0.0f, float(w - 1), float(topRows - 1), 0.0f, 0.0f);
    // Must come second: it skips the bottom copy's first rows, which lie above the split, and
    // replaces the top band's surplus rows. In the example, copy rows 4 to 54 land on rows 50 to
    // 100.
    work->blitFrom(bottomCopy, 0.0f, float(overlap), float(w - 1), float(bottomRows - 1), 0.0f, float(half));
}
