/*
 * Checks the copies between a CPU image and a framebuffer texture by sending known pixels out and
 * reading them back. In each test an image is drawn into a TestTarget as large as the copied area,
 * then read into a second image and compared. The framebuffer holds premultiplied colour, so
 * opaque pixels must return exactly, while lower alpha costs colour precision.
 */
#include "strokes/SpriteImageCopy.h"
#include "strokes/SpriteRenderer.h"
#include "tests/strokes/StrokesTestSupport.h"

#include <GLES2/gl2.h>

namespace
{
/** A framebuffer with its texture for one test, deleted afterwards. */
struct TestTarget
{
    int framebuffer = 0;
    int texture = 0;

    // The destructor needs the GL context still current, so keep targets local to a test body.
    TestTarget(int width, int height) { createFramebufferTexture(framebuffer, texture, width, height); }
    ~TestTarget()
    {
        GLuint t = GLuint(texture), f = GLuint(framebuffer);
        glDeleteTextures(1, &t);
        glDeleteFramebuffers(1, &f);
    }
};
} // namespace

using SpriteImageCopy = GpuTest;

TEST_F(SpriteImageCopy, RoundTripKeepsOpaquePixelsAndClearsTransparentOnes)
{
    ImagePtr image = makeNoiseImage(37, 23, 5);
    // Every third pixel opaque, every fifth fully transparent (with colour left in it).
    for (int i = 0; i < 37 * 23; ++i)
    {
        // The test for 3 goes first, so pixel 15 is opaque while 5 and 10 become transparent; the
        // rest keep their noise alpha.
        if (i % 3 == 0)
            image->data[i * 4] = 255;
        else if (i % 5 == 0)
            image->data[i * 4] = 0;
    }
    TestTarget target(37, 23);
    drawImageIntoFramebuffer(target.framebuffer, *image);
    ImagePtr back(new SxImageRgbaBytes(37, 23));
    // A non-zero filler, so a pixel the read does not write fails even where zeros are expected.
    back->fill(0xdeadbeef);
    readTextureIntoImage(target.framebuffer, target.texture, *back);

    for (int i = 0; i < 37 * 23; ++i)
    {
        const uint8_t* in = image->data + i * 4;
        const uint8_t* out = back->data + i * 4;
        SCOPED_TRACE(i);
        ASSERT_EQ(out[0], in[0]); // alpha survives exactly
        if (in[0] == 255)
            for (int k = 1; k < 4; ++k)
                ASSERT_EQ(out[k], in[k]);
        else if (in[0] == 0)
            for (int k = 1; k < 4; ++k)
                ASSERT_EQ(out[k], 0);
        else
        {
            // Colour goes through an 8-bit premultiplied value: it keeps about 255 / alpha steps.
            const int tolerance = 255 / in[0] + 1;
            // Alpha 100 allows 255 / 100 + 1 = 3 steps, alpha 10 allows 26, and at alpha 1 any
            // colour passes.
            for (int k = 1; k < 4; ++k)
                ASSERT_NEAR(out[k], in[k], tolerance);
        }
    }
}

TEST_F(SpriteImageCopy, RawReadGivesThePremultipliedFramebuffer)
{
    ImagePtr image(new SxImageRgbaBytes(4, 2));
    image->fill(sxPackColour(128, 200, 100, 0));
    image->setPixel(0, 3, 1);
    TestTarget target(4, 2);
    drawImageIntoFramebuffer(target.framebuffer, *image);
    ImagePtr raw(new SxImageRgbaBytes(4, 2));
    readTextureIntoImageRaw(target.framebuffer, target.texture, *raw);
    const SxPixel p = raw->getPixel(1, 0);
    EXPECT_EQ(p.a, 128);
    EXPECT_NEAR(p.r, 100, 1); // 200 x 128 / 255
    EXPECT_NEAR(p.g, 50, 1);
    EXPECT_EQ(p.b, 0);
    // The cleared pixel is in the last row, so a vertically flipped read would find colour here.
    EXPECT_EQ(raw->getPixel(3, 1).toPacked(), 0u);
}

TEST_F(SpriteImageCopy, RegionOfAnImage)
{
    ImagePtr image = makeNoiseImage(20, 10, 9);
    // Opaque pixels lose nothing to premultiplying, which permits the exact comparisons below.
    for (int i = 0; i < 200; ++i)
        image->data[i * 4] = 255;
    TestTarget target(6, 4);
    // The bounds are inclusive: 7 to 12 is 6 columns and 3 to 6 is 4 rows, the target's size.
    drawImageRegionIntoFramebuffer(target.framebuffer, *image, 7, 3, 12, 6);
    ImagePtr back(new SxImageRgbaBytes(6, 4));
    readTextureIntoImage(target.framebuffer, target.texture, *back);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(back->getPixel(x, y).toPacked(), image->getPixel(7 + x, 3 + y).toPacked()) << x << "," << y;

    // The whole image through the region form.
    TestTarget whole(20, 10);
    drawImageRegionIntoFramebuffer(whole.framebuffer, *image, 0, 0, 19, 9);
    ImagePtr all(new SxImageRgbaBytes(20, 10));
    readTextureIntoImage(whole.framebuffer, whole.texture, *all);
    EXPECT_TRUE(all->equals(*image));
}
