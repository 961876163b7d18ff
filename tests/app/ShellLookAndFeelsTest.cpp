/*
 * Checks the shell's look-and-feel classes by what they paint and by the sizes, colours and menu
 * parents they return. Most drawing goes into an off-screen image, through a helper or a component
 * snapshot, and single pixels are then compared with exact colours or brightness limits. Sample
 * points are chosen clear of frames, corners or glyphs, so a change of margins or layout can move
 * them onto something else. Where a component is given a look, the look is declared first and
 * detached at the end, since the component does not own it.
 */
#include "app/SxShellLookAndFeels.h"
#include "tests/support/SnapshotFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The image starts cleared to transparent, so whatever is read back from it was painted by the
// callback.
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
    // The eight is added before the cast cuts off the fraction: a text 25.6 wide gives 33, not 34.
    EXPECT_EQ(size.getWidth(), (int)(layout.getWidth() + 8.0f));
    EXPECT_EQ(size.getHeight(), (int)(layout.getHeight() + 8.0f));

    // A long tip wraps within 300 pixels.
    const auto longSize = SxMainLookAndFeel::getTooltipSize(juce::String::repeatedString("Randomizes the Styles. ", 8));
    // 308 is the 300 pixel wrap limit plus the same eight.
    EXPECT_LE(longSize.getWidth(), 308);
    // Two lines of height h would make 2h + 8, short of the doubled single-line tip's 2h + 16, so
    // passing takes at least three lines.
    EXPECT_GT(longSize.getHeight(), size.getHeight() * 2);

    const auto image =
        render(size.getWidth(), size.getHeight(),
               [&](juce::Graphics& g) { look.drawTooltip(g, "Zoom", size.getWidth(), size.getHeight()); });
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::white);                       // the frame
    EXPECT_EQ(image.getPixelAt(size.getWidth() - 2, 1), juce::Colour(66, 66, 66)); // the body
    bool whiteText = false;
    // The scan keeps four pixels off both ends because the white frame would otherwise count as
    // text. Above 0.9 is far from the body's grey, 66 / 255 or about 0.26.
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
            // The item is active and highlighted, and red is passed as its own text colour, which
            // the look must ignore.
            look.drawPopupMenuItem(g, {0, 0, 120, 24}, false, true, true, false, false, "Open", {}, nullptr, &red);
        });
    EXPECT_EQ(item.getPixelAt(0, 0), juce::Colour(94, 94, 94));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto pixel = item.getPixelAt(x, y);
            // Grey has equal red and green, while red text at half cover over the highlight's 94
            // would give about 175 against 47. The margin of 40 therefore catches soft glyph edges
            // too.
            EXPECT_FALSE(pixel.getRed() > pixel.getGreen() + 40) << "red text at " << x << ", " << y;
        }

    const auto background = render(50, 20, [&](juce::Graphics& g) { look.drawPopupMenuBackground(g, 50, 20); });
    EXPECT_EQ(background.getPixelAt(25, 10), juce::Colour(64, 64, 64));
}

TEST(ShellLookAndFeels, WindowMenuBarTextStaysReadableWhileTheWindowIsInactive)
{
    SxMainWindowLookAndFeel look;
    juce::MenuBarComponent bar;
    bar.setLookAndFeel(&look);
    bar.setSize(240, 24); // the font follows the bar's height
    // Relative luminance from 0 to 1: each sRGB channel is made linear before weighting, because
    // contrast ratios are defined on linear light.
    const auto luminance = [](juce::Colour c)
    {
        const auto channel = [](juce::uint8 v)
        {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.getRed()) + 0.7152 * channel(c.getGreen()) + 0.0722 * channel(c.getBlue());
    };
    // The framework switches the bar off while its window is not the active one.
    for (const bool active : {true, false})
    {
        bar.setEnabled(active);
        const auto item = render(60, 24,
                                 [&](juce::Graphics& g)
                                 {
                                     look.drawMenuBarBackground(g, 60, 24, false, bar);
                                     look.drawMenuBarItem(g, 60, 24, 0, "Edit", false, false, false, bar);
                                 });
        const double background = luminance(item.getPixelAt(1, 1));
        // Starting from the background means text that was not painted gives a ratio of 1 and
        // fails. The brightest pixel stands for the text, as smoothed glyph edges are dimmer; this
        // only works for light text on a darker bar.
        double text = background;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 60; ++x)
                text = std::max(text, luminance(item.getPixelAt(x, y)));
        // 4.5 is the WCAG minimum for normal text. White on a grey of 64, for example, gives 1.05
        // / 0.101, about 10.4.
        EXPECT_GE((text + 0.05) / (background + 0.05), 4.5) << (active ? "active" : "inactive");
    }
    bar.setLookAndFeel(nullptr);
}

TEST(ShellLookAndFeels, AlertIconsSitInsideTheBoxLeftOfTheText)
{
    SxAlertLookAndFeel look;
    for (const auto type : {juce::MessageBoxIconType::QuestionIcon, juce::MessageBoxIconType::WarningIcon,
                            juce::MessageBoxIconType::InfoIcon})
    {
        juce::AlertWindow alert("Reset Layers?", "Every layer goes back to its first settings.", type);
        alert.setLookAndFeel(&look);
        alert.addButton("OK", 1);
        const auto shot = alert.createComponentSnapshot(alert.getLocalBounds());
        // The icon type's number goes into the name, so the three pictures do not overwrite each
        // other.
        EXPECT_TRUE(test_support::writeSnapshot(shot, "app_alert_icon_" + juce::String(int(type)) + ".png"));
        const auto background = alert.findColour(juce::AlertWindow::backgroundColourId);
        // Along the left and top edges (clear of the rounded corners and the outline) only the box.
        int iconAtEdges = 0;
        // The comparison is exact, so the box must be one flat colour in these strips; a single
        // icon pixel there fails the test.
        for (int y = 8; y < shot.getHeight() - 8; ++y)
            for (int x = 3; x < 6; ++x)
                iconAtEdges += shot.getPixelAt(x, y) != background ? 1 : 0;
        for (int x = 8; x < shot.getWidth() - 8; ++x)
            for (int y = 3; y < 6; ++y)
                iconAtEdges += shot.getPixelAt(x, y) != background ? 1 : 0;
        EXPECT_EQ(iconAtEdges, 0) << int(type);
        // The whole icon in its place, left of where the text starts.
        const auto area = SxAlertLookAndFeel::alertIconArea(alert.getLocalBounds().reduced(1));
        EXPECT_LE(area.getRight(), 80);
        int drawn = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                drawn += shot.getPixelAt(x, y) != background ? 1 : 0;
        // More than a third of the area must differ from the box, so a clipped or missing icon
        // fails: an area of 60 by 60 would need over 1200 pixels.
        EXPECT_GT(drawn, area.getWidth() * area.getHeight() / 3) << int(type);
        alert.setLookAndFeel(nullptr);
    }
}

TEST(ShellLookAndFeels, BaseColourAndSplitterBar)
{
    const juce::Colour base(100, 120, 140);
    // The first flag picks the saturation, 1.3 when set and 0.9 when not. The second adds a
    // contrast of 0.1; the third gives 0.2 in its place, even with the second also set.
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
    // The grip is sought at the middle, 128 of 256, and compared with a point near the left end on
    // the same row, so the gradient's change from row to row plays no part.
    EXPECT_GT(image.getPixelAt(128, 3).getBrightness(), image.getPixelAt(10, 3).getBrightness() + 0.2f); // the grip
}

TEST(ShellLookAndFeels, EveryLookOpensItsMenusWithinTheWindowTheyDropFrom)
{
    juce::Component window, button;
    window.addAndMakeVisible(button);
    juce::Component elsewhere;
    SxMainLookAndFeel main;
    SxMainWindowLookAndFeel mainWindow;
    SxAlertLookAndFeel alert;
    SxComboBoxLookAndFeel comboBox;
    for (juce::LookAndFeel* look : std::initializer_list<juce::LookAndFeel*>{&main, &mainWindow, &alert, &comboBox})
    {
        // With only a target given, the menu's parent is the target's top-level component. A
        // parent set in the options wins over that, and with neither the look returns null.
        EXPECT_EQ(look->getParentComponentForMenuOptions(juce::PopupMenu::Options().withTargetComponent(&button)),
                  &window);
        EXPECT_EQ(look->getParentComponentForMenuOptions(
                      juce::PopupMenu::Options().withTargetComponent(&button).withParentComponent(&elsewhere)),
                  &elsewhere);
        EXPECT_EQ(look->getParentComponentForMenuOptions(juce::PopupMenu::Options()), nullptr);
    }
}
