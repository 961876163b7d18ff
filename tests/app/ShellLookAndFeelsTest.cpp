#include "app/SxShellLookAndFeels.h"

#include <gtest/gtest.h>

namespace
{
juce::Image render(int w, int h, const std::function<void(juce::Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    draw(g);
    return image;
}
} // namespace

TEST(ShellLookAndFeels, TooltipIsItsTextPlusEightDrawnWhiteOnGrey)
{
    SxMainLookAndFeel look;
    const auto layout = SxMainLookAndFeel::layoutTooltipText("Zoom", juce::Colours::white);
    const auto size = SxMainLookAndFeel::getTooltipSize("Zoom");
    EXPECT_EQ(size.getWidth(), (int)(layout.getWidth() + 8.0f));
    EXPECT_EQ(size.getHeight(), (int)(layout.getHeight() + 8.0f));

    // A long tip wraps within 300 pixels.
    const auto longSize = SxMainLookAndFeel::getTooltipSize(juce::String::repeatedString("Randomizes the Styles. ", 8));
    EXPECT_LE(longSize.getWidth(), 308);
    EXPECT_GT(longSize.getHeight(), size.getHeight() * 2);

    const auto image =
        render(size.getWidth(), size.getHeight(),
               [&](juce::Graphics& g) { look.drawTooltip(g, "Zoom", size.getWidth(), size.getHeight()); });
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::white);                       // the frame
    EXPECT_EQ(image.getPixelAt(size.getWidth() - 2, 1), juce::Colour(66, 66, 66)); // the body
    bool whiteText = false;
    for (int x = 4; x < size.getWidth() - 4; ++x)
        whiteText = whiteText || image.getPixelAt(x, size.getHeight() / 2).getBrightness() > 0.9f;
    EXPECT_TRUE(whiteText);
}

TEST(ShellLookAndFeels, WindowMenusHighlightInGreyWhateverTextColourIsAsked)
{
    SxMainWindowLookAndFeel look;
    const juce::Colour red = juce::Colours::red;
    const auto item = render(
        120, 24,
        [&](juce::Graphics& g) {
            look.drawPopupMenuItem(g, {0, 0, 120, 24}, false, true, true, false, false, "Open", {}, nullptr, &red);
        });
    EXPECT_EQ(item.getPixelAt(0, 0), juce::Colour(94, 94, 94));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto pixel = item.getPixelAt(x, y);
            EXPECT_FALSE(pixel.getRed() > pixel.getGreen() + 40) << "red text at " << x << ", " << y;
        }

    const auto background = render(50, 20, [&](juce::Graphics& g) { look.drawPopupMenuBackground(g, 50, 20); });
    EXPECT_EQ(background.getPixelAt(25, 10), juce::Colour(64, 64, 64));
}

TEST(ShellLookAndFeels, BaseColourAndSplitterBar)
{
    const juce::Colour base(100, 120, 140);
    EXPECT_EQ(SxMainLookAndFeel::createBaseColour(base, false, false, false), base.withMultipliedSaturation(0.9f));
    EXPECT_EQ(SxMainLookAndFeel::createBaseColour(base, true, true, false),
              base.withMultipliedSaturation(1.3f).contrasting(0.1f));
    EXPECT_EQ(SxMainLookAndFeel::createBaseColour(base, false, true, true),
              base.withMultipliedSaturation(0.9f).contrasting(0.2f));

    juce::StretchableLayoutManager layout;
    GenericAppComponentStretchableLayoutResizerBar bar(&layout, 1, false);
    bar.setSize(256, 8);
    const auto image = bar.createComponentSnapshot(bar.getLocalBounds());
    EXPECT_GT(image.getPixelAt(10, 4).getAlpha(), 0); // the gradient covers the bar
    EXPECT_GT(image.getPixelAt(128, 3).getBrightness(), image.getPixelAt(10, 3).getBrightness() + 0.2f); // the grip
}
