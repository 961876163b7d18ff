// The image layer: its picture handed on uncopied, the update rectangle clipped and its mask.
#include "LayerTestSupport.h"

#include "foundation/SxImageAlphaByte.h"

namespace
{
// Reads through getLinePointer() row by row, so nothing is assumed about how rows follow each
// other in memory. The sum shows how much of a uniformly filled mask was cleared.
int maskSum(const SxImageAlphaByte& mask)
{
    int sum = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            sum += mask.getLinePointer(y)[x];
    return sum;
}
} // namespace

TEST(StaticImageLayer, ClipsTheRegionAndClearsOnlyThatPartOfTheMask)
{
    ImageRef picture = makePicture(100, 50);
    StaticImageLayer layer;
    layer.picture = picture.get();

    RenderContext first;
    EXPECT_EQ(layer.renderIfNeeded(&first), picture.get()) << "the picture itself, not a copy";
    // The count stays 1, so the layer holds a plain pointer and the test's ImageRef must keep the
    // picture alive.
    EXPECT_EQ(picture->getReferenceCount(), 1);
    EXPECT_FALSE(layer.isDirty());
    ASSERT_NE(layer.mask, nullptr);
    EXPECT_EQ(first.imageLayerMask, layer.mask);
    EXPECT_EQ(first.updateRect, SxRect(0, 0, 99, 49)) << "the unset rectangle becomes the whole picture";

    // A non-zero fill makes cleared pixels stand out from those left alone.
    layer.mask->fill(200);
    RenderContext region;
    region.updateRect = {-10, -10, 20, 20};
    layer.renderIfNeeded(&region);
    EXPECT_EQ(region.updateRect, SxRect(0, 0, 20, 20));
    // Both ends of the rectangle are included: 0 to 20 is 21 pixels a side, so 441 of 5000 are
    // cleared and 4559 * 200 remains.
    EXPECT_EQ(maskSum(*layer.mask), (100 * 50 - 21 * 21) * 200);
    EXPECT_EQ(layer.mask->getLinePointer(20)[20], 0);
    EXPECT_EQ(layer.mask->getLinePointer(21)[20], 200);

    RenderContext allZero;
    // Read with inclusive ends this would be the single pixel (0, 0), but the layer treats it as
    // unset and takes the whole picture.
    allZero.updateRect = {0, 0, 0, 0};
    layer.renderIfNeeded(&allZero);
    EXPECT_EQ(allZero.updateRect, SxRect(0, 0, 99, 49));
    EXPECT_EQ(maskSum(*layer.mask), 0);
}

TEST(StaticImageLayer, AnotherPictureSizeRemakesTheMask)
{
    ImageRef picture = makePicture(10, 10);
    ImageRef other = makePicture(7, 4);
    StaticImageLayer layer;
    layer.picture = picture.get();
    RenderContext context;
    layer.renderIfNeeded(&context);
    layer.mask->fill(9);

    layer.picture = other.get();
    RenderContext next;
    // The rectangle is deliberately small: had the old mask been kept, its 9s outside the
    // rectangle would show in the sum.
    next.updateRect = {1, 1, 2, 2};
    layer.renderIfNeeded(&next);
    EXPECT_EQ(layer.mask->width, 7);
    EXPECT_EQ(layer.mask->height, 4);
    EXPECT_EQ(maskSum(*layer.mask), 0) << "a new mask starts all 0";
}

TEST(StaticImageLayer, IdentityAndAMissingPicture)
{
    StaticImageLayer layer;
    EXPECT_EQ(layer.getTypeName(), "Layer");
    EXPECT_EQ(layerClassName(layer), "StaticImageLayer");
    std::unique_ptr<Layer> made(layer.createInstance());
    auto* image = dynamic_cast<StaticImageLayer*>(made.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->picture, nullptr);
    EXPECT_EQ(image->mask, nullptr);

    RenderContext context;
    EXPECT_EQ(layer.renderIfNeeded(&context), nullptr);
    EXPECT_EQ(context.imageLayerMask, nullptr);
}
