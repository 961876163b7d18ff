/*
 * Draws JUCE sliders, combo boxes and scroll bars through the custom look-and-feel classes and
 * reads pixels back to pin down colours, sizes and positions. Most checks take a snapshot of a
 * whole component, while the additional slider drawings are called directly on a transparent image
 * so that alpha shows what was painted. The sample points follow from the component sizes chosen
 * in each test, so changing a size means working out its points again. Blended or scaled areas are
 * compared with a tolerance and flat ones exactly. A look-and-feel is detached from its component
 * before either is destroyed.
 */
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
// A kit slider as the labelled rows make it: horizontal, no text box.
struct SliderScene
{
    // The value is set without notification and the size is fixed at 200 x 30, which puts the
    // vertical centre at 15 and the value 0.5 at x = 100. The pixel positions in the slider tests
    // rely on both.
    explicit SliderScene(double value, bool enabled = true)
    {
        slider.setLookAndFeel(&look);
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0);
        slider.setValue(value, juce::dontSendNotification);
        slider.setColour(juce::Slider::backgroundColourId, juce::Colour(0xff343434));
        slider.setEnabled(enabled);
        slider.setSize(200, 30);
    }
    // A component must not keep using a look-and-feel that is gone, so the link is cut while both
    // still exist.
    ~SliderScene() { slider.setLookAndFeel(nullptr); }

    juce::Image shot() { return slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f); }

    // Declared before the slider so that it is constructed first and destroyed last.
    SxSliderLookAndFeel look;
    juce::Slider slider;
};

// The track's row: its top is at the vertical centre - 2 and it is 2 pixels high.
constexpr int trackRow = 14;
} // namespace

TEST(SxSliderLookAndFeel, TrackIsTealUpToTheThumbAndGreyAfterIt)
{
    SliderScene scene(0.5);
    auto image = scene.shot();
    // The points 30 and 170 lie equally far from the thumb at 100, well clear of its disc. The
    // track covers rows 13 and 14, so row 17 further down must already show the background.
    EXPECT_EQ(image.getPixelAt(30, trackRow), juce::Colour(0xff4fc3d4));
    EXPECT_EQ(image.getPixelAt(170, trackRow), juce::Colour(0xffa8adb0));
    EXPECT_EQ(image.getPixelAt(30, trackRow + 3), juce::Colour(0xff343434)) << "2 pixels high only";

    // The thumb: a grey disc centred on the value.
    const auto thumbCentre = image.getPixelAt(100, 15);
    // The thumb is a 38-pixel picture scaled down to about 14 pixels, so its shading blends into
    // the centre and only a near match can be expected.
    EXPECT_NEAR(thumbCentre.getRed(), 0x8e, 24);
    EXPECT_NEAR(thumbCentre.getGreen(), 0x90, 24);
}

TEST(SxSliderLookAndFeel, AtItsMinimumOnlyTheGreyPartShowsBesideTheThumb)
{
    SliderScene scene(0.0);
    auto image = scene.shot();
    // At the minimum the thumb rests at the left end, so sampling starts at 25 to stay clear of it
    // and goes on to 175. A single teal pixel there would mean that the value part is drawn too
    // far.
    for (int x = 25; x < 190; x += 15)
        EXPECT_EQ(image.getPixelAt(x, trackRow), juce::Colour(0xffa8adb0)) << x;
}

TEST(SxSliderLookAndFeel, DisabledSliderUsesDarkerTrackAndHalfOpaqueThumb)
{
    SliderScene enabled(0.5);
    SliderScene disabled(0.5, false);
    auto on = enabled.shot();
    auto off = disabled.shot();
    EXPECT_EQ(off.getPixelAt(30, trackRow), juce::Colour(0xff1c7083));
    EXPECT_EQ(off.getPixelAt(170, trackRow), juce::Colour(0xff73787a));

    // Half opacity over the dark background: the disc is darker than when enabled.
    const auto bright = on.getPixelAt(100, 15).getBrightness();
    const auto dim = off.getPixelAt(100, 15).getBrightness();
    // The disc has a brightness of about 0x90 / 255 = 0.56 and the background 0x34 / 255 = 0.20.
    // An even mix is about 0.38, which is below 0.56 - 0.1 and still above the background.
    EXPECT_LT(dim, bright - 0.1f);
    EXPECT_GT(dim, juce::Colour(0xff343434).getBrightness());
}

TEST(SxSliderLookAndFeel, NoTextBoxAndBubbleOnAnySide)
{
    SliderScene scene(0.5);
    // The placement is a set of bits, and 1 + 2 + 4 + 8 = 15 allows the bubble above, below, left
    // and right.
    EXPECT_EQ(scene.look.getSliderPopupPlacement(scene.slider), 15);
    // The caller owns the label that is returned, so it is held in a unique_ptr.
    std::unique_ptr<juce::Label> box(scene.look.createSliderTextBox(scene.slider));
    EXPECT_EQ(box->getFont().getHeight(), 11.0f);
    EXPECT_EQ(box->getJustificationType(), juce::Justification::centred);
}

TEST(SxSliderLookAndFeel, FurtherDrawingsSmallThumbPointerThumbAndDarkTrack)
{
    // A 200 x 30 slider at its middle: the framework's thumb radius is 9, so r = 7.
    SliderScene scene(0.5);
    // The sizes and corners expected below are derived from this radius, so the test stops here if
    // the framework gives another one.
    ASSERT_EQ(juce::LookAndFeel_V2().getSliderThumbRadius(scene.slider), 9);
    const auto drawn = [&](const std::function<void(juce::Graphics&)>& draw)
    {
        // The image starts fully transparent, so a pixel with alpha was painted by the drawing
        // under test and not by a background.
        juce::Image image(juce::Image::ARGB, 200, 30, true);
        juce::Graphics g(image);
        draw(g);
        return image;
    };
    // Finds the smallest rectangle around the clearly painted pixels. Alpha up to 32 is ignored so
    // that soft edges and faint shadow do not widen it; with nothing painted the result is empty.
    const auto opaqueBounds = [](const juce::Image& image)
    {
        juce::Rectangle<int> bounds;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt(x, y).getAlpha() > 32)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                              : bounds.getUnion(juce::Rectangle<int>(x, y, 1, 1));
        return bounds;
    };

    // A third of the 38-pixel disc, centred: about 9 pixels across instead of the usual 14.
    const auto small =
        drawn([&](juce::Graphics& g)
              { scene.look.drawSmallLinearSliderThumb(g, 0, 0, 200, 30, 100.0f, scene.slider.getSliderStyle()); });
    EXPECT_NEAR(small.getPixelAt(100, 15).getRed(), 0x8e, 24);
    const auto smallBounds = opaqueBounds(small);
    // The limit lies below the 14 pixels that the usual thumb must reach further down, so the two
    // drawings cannot pass with the same size.
    EXPECT_LE(smallBounds.getWidth(), 12);
    EXPECT_NEAR(smallBounds.getCentreX(), 100, 1);
    const auto usual = drawn(
        [&](juce::Graphics& g) {
            scene.look.drawLinearSliderThumb(g, 0, 0, 200, 30, 100.0f, 0, 0, scene.slider.getSliderStyle(),
                                             scene.slider);
        });
    EXPECT_GE(opaqueBounds(usual).getWidth(), 14);

    // The pointer thumb, 18 x 22 with its corner at (100 - 7 - 4, 15 - 7 - 6).
    const auto pointer = drawn([&](juce::Graphics& g)
                               { scene.look.drawPointerLinearSliderThumb(g, 0, 0, 200, 30, 100.0f, scene.slider); });
    const auto pointerBounds = opaqueBounds(pointer);
    EXPECT_TRUE(juce::Rectangle<int>(89, 2, 18, 22).contains(pointerBounds)) << pointerBounds.toString();
    EXPECT_GE(pointerBounds.getHeight(), 14);
    // Column 98 is the middle of the 18-pixel picture that starts at 89, and row 10 lies in its
    // upper half, inside the body of the pointer.
    EXPECT_NEAR(pointer.getPixelAt(98, 10).getRed(), 0x8e, 24);

    // The dark track, 7 high around the middle: dark up to the value, light to grey after it.
    const auto track = drawn([&](juce::Graphics& g)
                             { scene.look.drawDarkLinearSliderBackground(g, 0, 0, 200, 30, 100.0f, scene.slider); });
    const auto value = track.getPixelAt(30, 15), rest = track.getPixelAt(170, 15);
    EXPECT_EQ(value.getAlpha(), 255);
    EXPECT_NEAR(value.getRed(), 0x30, 4);
    // The part after the value is a vertical gradient, so the middle row should be near the mean
    // of its end colours: (200 + 100) / 2 = 150.
    EXPECT_NEAR(rest.getRed(), (0xc8 + 0x64) / 2, 24);
    EXPECT_GT(track.getPixelAt(170, 12).getRed(), track.getPixelAt(170, 18).getRed()) << "lighter at the top";
    // Seven rows around 15 reach from about 12 to 18, so 9 and 21 are safely outside and must stay
    // transparent.
    EXPECT_EQ(track.getPixelAt(30, 9).getAlpha(), 0) << "r high only";
    EXPECT_EQ(track.getPixelAt(30, 21).getAlpha(), 0);
}

TEST(InterfaceArt, SliderThumbIsA38PixelGreyDiscWithAShadowBelow)
{
    const auto thumb = getInterfaceArt("sliderThumb");
    ASSERT_TRUE(thumb.isValid());
    EXPECT_EQ(thumb.getWidth(), 38);
    EXPECT_EQ(thumb.getHeight(), 38);
    // The unscaled picture has its exact grey at the centre; the slider tests above look for the
    // same colour with a tolerance.
    EXPECT_EQ(thumb.getPixelAt(19, 19), juce::Colour(0xff8e908f));
    EXPECT_EQ(thumb.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_GT(thumb.getPixelAt(19, 4).getBrightness(), thumb.getPixelAt(19, 19).getBrightness()) << "light rim on top";
    EXPECT_GT(thumb.getPixelAt(19, 34).getAlpha(), 0) << "shadow below";
    EXPECT_FALSE(getInterfaceArt("noSuchPicture").isValid());
}

TEST(SxHueSelectSliderLookAndFeel, StripRunsThroughTheHueCircle)
{
    SxHueSelectSliderLookAndFeel look;
    juce::Slider slider;
    slider.setLookAndFeel(&look);
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setSize(220, 40);
    // At the maximum the thumb sits at the right end, away from the sampled points, so they show
    // the strip itself.
    slider.setValue(slider.getMaximum(), juce::dontSendNotification);
    EXPECT_EQ(look.getSliderThumbRadius(slider), 10);
    auto image = slider.createComponentSnapshot(slider.getLocalBounds(), true, 1.0f);
    slider.setLookAndFeel(nullptr);

    const auto nearStart = image.getPixelAt(12, 20);
    const auto middle = image.getPixelAt(110, 20);
    EXPECT_GT(nearStart.getRed(), 200);
    // The strip runs from 10 to 210, so x = 110 is halfway and has hue 0.5, while x = 12 is only 2
    // / 200 of the way and still red.
    EXPECT_NEAR(middle.getHue(), 0.5f, 0.06f);
    EXPECT_EQ(image.getPixelAt(5, 20).getAlpha(), 0) << "the strip is inset by 10";
}

TEST(SxComboBoxLookAndFeel, FontPreviewFallsBackToTheMenuFont)
{
    SxComboBoxLookAndFeel look;
    EXPECT_EQ(look.fontForItem("Not A Font Name 123", 24).getHeight(), 13.0f);
    look.mShowFontPreview = true;
    const auto fallback = look.fontForItem("Not A Font Name 123", 24);
    EXPECT_EQ(fallback.getHeight(), 13.0f);
    EXPECT_EQ(fallback.getTypefaceName(), juce::Font(13.0f).getTypefaceName());

    const auto names = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(names.isEmpty());
    // The name is passed in capitals and the installed spelling is expected back, so the lookup
    // must ignore case. An item height of 24 would allow 24 / 1.3 = 18.5, so the preview keeps its
    // usual 15.
    const auto preview = look.fontForItem(names[0].toUpperCase(), 24);
    EXPECT_EQ(preview.getTypefaceName(), names[0]);
    EXPECT_EQ(preview.getHeight(), 15.0f);
    // Here 13 / 1.3 = 10 is below 15, so the item height decides.
    EXPECT_FLOAT_EQ(look.fontForItem(names[0], 13).getHeight(), 10.0f) << "limited to the item height / 1.3";
}

TEST(SxComboBoxLookAndFeel, BoxDrawsItsBackgroundAndArrowsOnlyWhenEnabled)
{
    SxComboBoxLookAndFeel look;
    juce::ComboBox box;
    box.setLookAndFeel(&look);
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff2f2f2f));
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
    box.setSize(120, 24);
    // Counts bright pixels only in the last 24 columns, from 96 to 119, where the arrows are
    // drawn. The background is far darker than the 0.9 limit, so it adds nothing to the count.
    auto countWhite = [&box]
    {
        auto image = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
        int white = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 96; x < image.getWidth(); ++x)
                white += image.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;
        return white;
    };
    EXPECT_GT(countWhite(), 10);
    box.setEnabled(false);
    EXPECT_EQ(countWhite(), 0);
    box.setLookAndFeel(nullptr);
}

TEST(SxScrollerLookAndFeel, BarHasNoWidthUnlessSetAndDrawsARoundedThumb)
{
    SxScrollerLookAndFeel look;
    EXPECT_EQ(look.getDefaultScrollbarWidth(), 0);

    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&look);
    bar.setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xff202020));
    bar.setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffc0c0c0));
    bar.setSize(10, 200);
    bar.setRangeLimits(0.0, 1000.0);
    // The second argument is the size of the visible range, so 250 of 1000 gives a thumb that is a
    // quarter of the track.
    bar.setCurrentRange(0.0, 250.0);
    EXPECT_EQ(look.getScrollbarButtonSize(bar), 12);
    EXPECT_EQ(look.getMinimumScrollbarThumbSize(bar), 20);

    auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
    bar.setLookAndFeel(nullptr);
    // Buttons take 12 pixels at each end and draw nothing; the thumb covers a quarter of the rest.
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0) << "buttons are not drawn";
    EXPECT_EQ(image.getPixelAt(5, 195).getAlpha(), 0);
    // The track is 200 - 2 * 12 = 176 pixels long and the thumb 44, above the minimum of 20. It
    // covers rows 12 to 55, so row 34 is in its middle and row 150 is well below it.
    EXPECT_NEAR(image.getPixelAt(3, 34).getRed(), 0xc0, 4) << "thumb";
    EXPECT_LT(image.getPixelAt(7, 34).getRed(), image.getPixelAt(3, 34).getRed()) << "shade on the far half";
    EXPECT_NEAR(image.getPixelAt(0, 34).getRed(), 0x20, 4) << "thumb inset by one pixel";
    EXPECT_EQ(image.getPixelAt(5, 150), juce::Colour(0xff202020)) << "no track, only the background";
}
