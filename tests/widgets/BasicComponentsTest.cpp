/*
 * Checks the small painted widgets by measuring their text and paths and by reading single pixels
 * out of off-screen snapshots, so no test here opens a window. pixelAt paints the component anew
 * on each call, which lets a test change a colour and read the result straight away. Expected
 * positions and colours are mostly literal numbers, so a changed inset, border or byte order shows
 * up as a failed rectangle or pixel. The image button tests use a two-coloured picture to see how
 * it was scaled, and a logging listener to see which dropped file was passed on.
 */
#include "widgets/SxColorComponents.h"
#include "widgets/SxLabel.h"
#include "widgets/SxRoundedComponent.h"
#include "widgets/SxScaleToFillImageButton.h"

#include <gtest/gtest.h>

namespace
{
juce::Colour pixelAt(juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f).getPixelAt(x, y);
}
} // namespace

TEST(SxLabel, TextWidthIsTheGlyphBoxPlusTheLeftBorder)
{
    SxLabel empty("caption", "");
    EXPECT_EQ(empty.getName(), "caption");
    // With no text only the left border is left, 5 pixels.
    EXPECT_EQ(empty.getTextWidth(), 5);

    SxLabel label("caption", "Stroke Length");
    label.setFont(juce::Font(12.0f));
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(label.getFont(), "Stroke Length", 0.0f, 0.0f);
    // The cast drops the fraction of a pixel; the exact comparisons below need the label to round
    // down in the same way.
    const int glyphWidth = (int)glyphs.getBoundingBox(0, -1, true).getWidth();
    // Without this, a font that laid out no glyphs would give 0 and the next check would prove
    // little.
    EXPECT_GT(glyphWidth, 40);
    EXPECT_EQ(label.getTextWidth(), glyphWidth + 5);

    // Border sizes run top, left, bottom, right. One 9 is added, not the 18 that both sides would
    // make.
    label.setBorderSize({1, 9, 1, 9});
    EXPECT_EQ(label.getTextWidth(), glyphWidth + 9);
}

TEST(ColourComponents, PaintTheirColours)
{
    SxColorComponent chip;
    chip.setSize(10, 10);
    EXPECT_EQ(pixelAt(chip, 5, 5), juce::Colours::white);
    // SxPixel packing: alpha in the low byte, then red, green, blue.
    chip.setColour(0x30c4b1ffu);
    // 0x30c4b1ff read from the low byte up is alpha ff, red b1, green c4, blue 30, which is
    // ffb1c430 in JUCE's ARGB order.
    EXPECT_EQ(pixelAt(chip, 5, 5), juce::Colour(0xffb1c430));

    ColorComponent plain;
    plain.setSize(10, 10);
    EXPECT_EQ(pixelAt(plain, 5, 5).getAlpha(), 0);
    plain.mColour = juce::Colour(0xff202020);
    EXPECT_EQ(pixelAt(plain, 5, 5), juce::Colour(0xff202020));

    SxBorderComponent frame(juce::Colour(0xff51c4d4));
    frame.setSize(20, 20);
    EXPECT_EQ(pixelAt(frame, 0, 10), juce::Colour(0xff51c4d4));
    // The coloured line is one pixel wide with black inside it, and the middle stays transparent.
    EXPECT_EQ(pixelAt(frame, 1, 10), juce::Colours::black);
    EXPECT_EQ(pixelAt(frame, 10, 10).getAlpha(), 0);

    ScColorVerticalBar bar;
    bar.setSize(5, 10);
    bar.setColour(0x0000ffffu); // opaque red
    EXPECT_EQ(pixelAt(bar, 0, 5), juce::Colours::red);
    EXPECT_EQ(pixelAt(bar, 2, 5).getAlpha(), 0);

    SxNotificationCircleComponent badge;
    badge.setSize(40, 40);
    badge.setColour(0x343434ffu);
    EXPECT_EQ(pixelAt(badge, 0, 0), juce::Colour(0xff343434)) << "corner outside the circle";
    EXPECT_EQ(pixelAt(badge, 20, 4), juce::Colours::red);
    int white = 0;
    // Counts near-white pixels on row 20. The saturation limit rules out the red circle and the
    // brightness limit the dark ground, while both leave room for smoothed glyph edges.
    for (int x = 8; x < 32; ++x)
        white += pixelAt(badge, x, 20).getBrightness() > 0.9f && pixelAt(badge, x, 20).getSaturation() < 0.2f;
    EXPECT_GT(white, 2) << "the text crosses the middle row";
}

TEST(SxRoundedComponent, BodyIsInsetByTwoOrByThirtyWithAShadow)
{
    SxRoundedComponent plain({"plain", 0, true, false, false, true});
    plain.setSize(100, 100);
    // 100 less 2 on each side is 96; the header shares the body's top and width.
    EXPECT_EQ(plain.getBodyPath().getBounds(), juce::Rectangle<float>(2, 2, 96, 96));
    EXPECT_EQ(plain.getHeaderPath().getBounds(), juce::Rectangle<float>(2, 2, 96, 25));
    EXPECT_EQ(plain.getFooterPath().getBounds(), juce::Rectangle<float>(25, 40, 50, 30));

    SxRoundedComponent shadowed({"shadowed", 0, false, false, true, false});
    shadowed.setSize(100, 100);
    // 100 less 30 on each side is 40.
    EXPECT_EQ(shadowed.getBodyPath().getBounds(), juce::Rectangle<float>(30, 30, 40, 40));

    SxRoundedComponent tiny({"tiny", 0, false, false, true, false});
    tiny.setSize(40, 40);
    // 40 less 60 would be negative, so the width must stop at 0.
    EXPECT_EQ(tiny.getBodyPath().getBounds().getWidth(), 0.0f);

    // Body colour inside, the light outline on the edge, a shadow around it.
    SxRoundedComponent panel({"panel", 0, true, false, true, true});
    // With the shadow's inset of 30 the body spans 30 to 170, so x = 30 lies on its edge, and x =
    // 20 lies outside it where only the shadow can paint.
    panel.setSize(200, 200);
    auto image = panel.createComponentSnapshot(panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(image.getPixelAt(100, 100), juce::Colour(0xff353535));
    EXPECT_EQ(image.getPixelAt(100, 40), juce::Colour(0xff4d4d4d)) << "header";
    EXPECT_GT(image.getPixelAt(30, 100).getBrightness(), 0.6f) << "outline";
    EXPECT_GT(image.getPixelAt(20, 100).getAlpha(), 0) << "shadow";
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
}

namespace
{
class DropLog : public SxImageDropListener
{
public:
    void imageFileDropped(SxScaleToFillImageButton*, const juce::String& path) override { paths.add(path); }
    juce::StringArray paths;
};

juce::Image twoToneImage()
{
    // Left half red, right half blue, 40 x 20.
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::red);
    g.fillRect(0, 0, 20, 20);
    g.setColour(juce::Colours::blue);
    g.fillRect(20, 0, 20, 20);
    return image;
}
} // namespace

TEST(SxScaleToFillImageButton, ProportionalPictureCoversTheWholeButton)
{
    SxScaleToFillImageButton button("preset");
    const auto image = twoToneImage();
    button.setImages(false, true, true, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
    button.setSize(40, 40);
    auto shot = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    // Scaled by 2 to fill the height: the centre 40 pixels of an 80-wide picture.
    EXPECT_EQ(shot.getPixelAt(5, 2), juce::Colours::red);
    // The visible part is source columns 10 to 30: x = 5 falls near column 12 and x = 35 near 27.
    // Rows 2 and 38 would be empty if the picture were fitted inside the button, 40 by 20.
    EXPECT_EQ(shot.getPixelAt(5, 38), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(35, 20), juce::Colours::blue);

    SxScaleToFillImageButton stretched("stretched");
    stretched.setImages(false, true, false, image, 1.0f, {}, image, 1.0f, {}, image, 1.0f, {});
    stretched.setSize(10, 40);
    shot = stretched.createComponentSnapshot(stretched.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(shot.getPixelAt(1, 20), juce::Colours::red);
    EXPECT_EQ(shot.getPixelAt(8, 20), juce::Colours::blue);
}

TEST(SxScaleToFillImageButton, AcceptsDropsOfImageFilesOnlyWhenEnabled)
{
    SxScaleToFillImageButton button;
    DropLog log;
    button.setDropListener(&log);

    const juce::StringArray photos{"/tmp/a/photo.JPG"};
    EXPECT_FALSE(button.isInterestedInFileDrag(photos)) << "drops are off by default";
    button.mDropsEnabled = true;

    // Letter case does not matter and one image among the files is enough. The end of the path
    // decides: "/p/jpg" passes, "a.jpg.txt" does not.
    struct Case
    {
        juce::StringArray files;
        bool wanted;
    };
    const Case cases[] = {
        {{"/p/a.jpg"}, true},
        {{"/p/a.Png"}, true},
        {{"/p/a.jpeg"}, true},
        {{"/p/a.TIF"}, true},
        {{"/p/a.tiff"}, true},
        {{"/p/a.gif"}, false},
        {{"/p/notes.txt", "/p/b.png"}, true},
        {{"/p/jpg"}, true},
        {{"/p/a.jpg.txt"}, false},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(button.isInterestedInFileDrag(c.files), c.wanted) << c.files.joinIntoString(";");

    // The image comes second, so passing on the first path blindly would fail.
    button.filesDropped({"/p/notes.txt", "/p/b.png"}, 3, 4);
    EXPECT_EQ(log.paths, juce::StringArray{"/p/b.png"}) << "the image file the drop was accepted for";
}
