// A layer's work image rendered in two overlapping horizontal bands on two threads and joined.
#include "LayerTestSupport.h"

namespace
{
/** Checks that each band's copy holds its rows of the work image, then marks every row of the copy
    with its band (green 1 top, 2 bottom) and its row in the work image (blue). */
class BandLayer : public CountingLayer
{
public:
    float overlap = 0.0f;
    struct Band
    {
        int rows = -1;
        int viewOffsetRows = -1;
        bool copyMatchesWork = false;
        juce::String threadName;
    };
    Band top, bottom;

    float getSplitOverlap() override { return overlap; }
    void renderTopHalf(RenderContext*, SxImageRgbaBytes* copy, SxImageRgbaBytes* view) override
    {
        mark(top, *copy, *view, 1);
    }
    void renderBottomHalf(RenderContext*, SxImageRgbaBytes* copy, SxImageRgbaBytes* view) override
    {
        mark(bottom, *copy, *view, 2);
    }

private:
    void mark(Band& band, SxImageRgbaBytes& copy, SxImageRgbaBytes& view, uint8_t tag)
    {
        band.rows = copy.height;
        band.viewOffsetRows = int((view.data - outputImage->data) / (outputImage->width * 4));
        band.copyMatchesWork = view.height == copy.height;
        band.threadName = juce::Thread::getCurrentThread()->getThreadName();
        for (int y = 0; y < copy.height; ++y)
        {
            uint8_t* row = copy.getLinePointer(y);
            band.copyMatchesWork = band.copyMatchesWork && row[1] == view.getLinePointer(y)[1];
            for (int x = 0; x < copy.width; ++x)
            {
                row[x * 4 + 2] = tag;
                row[x * 4 + 3] = row[x * 4 + 1];
            }
        }
    }
};

/** 3 pixels wide, red = the row. */
ImageRef rowNumbered(int height)
{
    ImageRef image(new SxImageRgbaBytes(3, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3; ++x)
            image->getLinePointer(y)[x * 4 + 1] = uint8_t(y);
    return image;
}
} // namespace

TEST(LayerSplitRender, BandsOverlapAndTheBottomBandWinsFromHalfOn)
{
    struct Case
    {
        int height;
        float overlap;
        float scale;
        int topRows, bottomStart, bottomRows;
    };
    const Case cases[] = {
        {10, 0.0f, 1.0f, 5, 5, 5}, // even height, no overlap: exactly the two halves
        {11, 2.0f, 1.0f, 7, 3, 8}, // rows 0-6 and 3-10
        {11, 1.0f, 2.0f, 7, 3, 8}, // the overlap grows with the render scale
        {6, 10.0f, 1.0f, 6, 0, 6}, // an overlap past half the height is held at half
        {1, 1.0f, 1.0f, 0, 0, 1},  // one row: the bottom band has it all
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("height " + std::to_string(c.height) + ", overlap " + std::to_string(c.overlap));
        ImageRef input = rowNumbered(c.height);
        BandLayer layer;
        layer.overlap = c.overlap;
        RenderContext context;
        context.renderScale = c.scale;
        context.inputImage = input.get();
        layer.renderSplitInTwoThreads(&context);

        EXPECT_EQ(layer.top.rows, c.topRows);
        EXPECT_EQ(layer.bottom.rows, c.bottomRows);
        EXPECT_EQ(layer.bottom.viewOffsetRows, c.bottomStart);
        EXPECT_TRUE(layer.bottom.copyMatchesWork);
        if (c.topRows > 0)
        {
            EXPECT_EQ(layer.top.viewOffsetRows, 0);
            EXPECT_TRUE(layer.top.copyMatchesWork);
        }
        EXPECT_EQ(layer.top.threadName, "DualCoreEffectTopThread");
        EXPECT_EQ(layer.bottom.threadName, "DualCoreEffectBottomThread");

        const int half = c.height / 2;
        for (int y = 0; y < c.height; ++y)
        {
            const uint8_t* row = layer.outputImage->getLinePointer(y);
            EXPECT_EQ(row[2], y < half ? 1 : 2) << "row " << y;
            EXPECT_EQ(row[3], y) << "row " << y << " went back to its own place";
        }
    }
}
