// Rows of five or six colour pickers and of seven colour buttons: where the controls go, what a
// picked colour writes and whom it tells.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxMultipleColorPickers.h"

#include <gtest/gtest.h>

using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// The casts come before the shifts because a blue of 128 or more shifted by 24 would not fit a
// signed int. Alpha sits in the lowest byte, then red, green and blue: packed(1, 2, 3, 4) is
// 0x03020104.
constexpr std::uint32_t packed(int r, int g, int b, int a = 255)
{
    return (std::uint32_t)a | ((std::uint32_t)r << 8) | ((std::uint32_t)g << 16) | ((std::uint32_t)b << 24);
}
// What a picker shows until update() gives it a bound colour, and what an unbound picker goes on
// showing.
constexpr std::uint32_t skyBlue = packed(135, 206, 250);

// Keeps the controls it is told about in order of arrival and, if deleteOnTell is filled, destroys
// that component inside the callback, while the row is still in the middle of reporting.
class PickersOwner : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override
    {
        // Noted before the deletion below. After that deletion the stored pointer dangles, so a
        // test may count the entries but must not follow them.
        told.add(control);
        if (deleteOnTell != nullptr)
            deleteOnTell.reset();
    }
    juce::Array<juce::Component*> told;
    std::unique_ptr<juce::Component> deleteOnTell;
};

struct Panel
{
    // Ten pixels wider than asked because a five-picker row takes its parent's width less 10:
    // Panel(300) leaves such a row 300 wide.
    explicit Panel(int width) : window(width + 10, 200), host(window.root)
    {
        background.mColour = juce::Colour(52, 52, 52);
        window.root.addAndMakeVisible(background);
        background.setBounds(window.root.getLocalBounds());
    }
    // Declaration order matters: host is built from window.root, so window must come first. The
    // background is declared last and so destroyed first, while the root it sits in still exists.
    TestWindow window;
    TestAppHost host;
    ColorComponent background;
};

// A template because the five- and six-picker rows are separate types that share the
// getColourPicker(i) call. The positions are relative to the row, and count must not exceed the
// pickers it has.
template <typename Row> std::vector<int> xPositions(Row& row, size_t count)
{
    std::vector<int> xs;
    for (size_t i = 0; i < count; ++i)
        xs.push_back(row.getColourPicker(i).getX());
    return xs;
}
} // namespace

TEST(SxLabelColorPickers, ControlsAreSpacedByTheRowWidth)
{
    struct Case
    {
        int rowWidth;
        // Left edges in order. At width 300 the steps are 65, 53 and 44 pixels. The sixth picker
        // of six breaks the step: it stands 26 pixels from the row's right edge (300 - 26 = 274),
        // not at 223 + 53 = 276.
        std::vector<int> five, six, seven;
    };
    // The five-picker row is parent.width - 10 wide, the six-picker row parent.width - 6: each case
    // names the row's own width and sizes the parent to match.
    const Case cases[] = {
        {300, {11, 76, 141, 206, 271}, {11, 64, 117, 170, 223, 274}, {11, 55, 99, 143, 187, 231, 275}},
        {245, {11, 63, 115, 167, 219}, {11, 53, 95, 137, 179, 219}, {11, 46, 81, 116, 151, 186, 221}},
        {425, {11, 108, 205, 302, 399}, {11, 89, 167, 245, 323, 399}, {11, 76, 141, 206, 271, 336, 401}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rowWidth);
        std::uint32_t colours[6] = {};
        std::vector<std::uint32_t> seven(7, packed(1, 2, 3));
        // Declared before the rows, so the rows are destroyed first and leave parents that still
        // exist.
        juce::Component parentOfFive, parentOfSix, parentOfSeven;
        // The parents get their size before the rows are added, and each is larger by what its row
        // subtracts, so the five- and six-picker rows both end up c.rowWidth wide.
        parentOfFive.setSize(c.rowWidth + 10, 60);
        parentOfSix.setSize(c.rowWidth + 6, 60);
        parentOfSeven.setSize(c.rowWidth + 10, 60);

        SxLabelFiveColorPickers five("five", "Five", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                                     false);
        SxLabelSixColorPickers six("six", "Six", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                                   &colours[5], false);
        SxLabelSevenColorButton sevenRow("seven", "Seven", seven);
        parentOfFive.addAndMakeVisible(five);
        parentOfSix.addAndMakeVisible(six);
        parentOfSeven.addAndMakeVisible(sevenRow);
        // Asserted, not merely expected: the positions below mean nothing if the row has another
        // width.
        ASSERT_EQ(five.getWidth(), c.rowWidth);
        ASSERT_EQ(six.getWidth(), c.rowWidth);
        EXPECT_EQ(five.getHeight(), 50);

        EXPECT_EQ(xPositions(five, 5), c.five);
        EXPECT_EQ(xPositions(six, 6), c.six);
        std::vector<int> sevenXs;
        for (size_t i = 0; i < 7; ++i)
        {
            sevenXs.push_back(sevenRow.getColourButton(i).getX());
            // withX(0) takes the column out of the comparison, leaving the top of 25 and the 23 x
            // 23 size that every button shares.
            EXPECT_EQ(sevenRow.getColourButton(i).getBounds().withX(0), juce::Rectangle<int>(0, 25, 23, 23));
        }
        EXPECT_EQ(sevenXs, c.seven);
        EXPECT_EQ(five.getColourPicker(4).getBounds().withX(0), juce::Rectangle<int>(0, 25, 23, 23));
    }
}

TEST(SxLabelColorPickers, ARowOfWidthZeroPlacesNothing)
{
    std::uint32_t colours[5] = {};
    SxLabelFiveColorPickers five("five", "Five", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                                 false);
    // The row was never added to a parent, so it has no width to share out and its pickers keep
    // their empty bounds.
    EXPECT_EQ(five.getWidth(), 0);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(five.getColourPicker(i).getBounds(), juce::Rectangle<int>()) << i;
}

TEST(SxLabelColorPickers, SkyBlueUntilUpdatedThenOnlyADifferentColourIsWrittenAndReported)
{
    Panel panel(300);
    // Each colour has its own red value, so a picker bound to the wrong element would show up in
    // the loops below.
    std::uint32_t colours[6] = {packed(10, 0, 0), packed(20, 0, 0), packed(30, 0, 0),
                                packed(40, 0, 0), packed(50, 0, 0), packed(60, 0, 0)};
    SxLabelSixColorPickers row("sixColors", "Palette", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                               &colours[5], false);
    panel.background.addAndMakeVisible(row);
    PickersOwner owner;
    row.setControlChangedCallback(&owner);
    for (size_t i = 0; i < 6; ++i)
    {
        // The pointers were already given to the constructor, but binding alone does not change
        // what is shown; only update() below reads the bound values.
        EXPECT_EQ(row.getColourPicker(i).getColour(), skyBlue) << i;
        EXPECT_EQ(row.getColourPicker(i).getName(), "sixColorsColor") << "all pickers bear one name";
    }
    row.update();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(row.getColourPicker(i).getColour(), colours[i]) << i;

    // Called directly, in place of a picker reporting a choice. The colour equals the bound one,
    // so this is the case that must stay silent.
    row.colourPicked(&row.getColourPicker(2), colours[2]);
    EXPECT_TRUE(owner.told.isEmpty()) << "an equal colour tells nobody";

    // A differing colour: written, reported with the row, and every picker shows its own again.
    colours[4] = packed(99, 99, 99); // changed behind the row's back: shown at the next update
    // The alpha of 4 differs too, so the check below also proves that the alpha is written along
    // with the other channels.
    row.colourPicked(&row.getColourPicker(2), packed(1, 2, 3, 4));
    EXPECT_EQ(colours[2], packed(1, 2, 3, 4));
    ASSERT_EQ(owner.told.size(), 1);
    EXPECT_EQ(owner.told[0], &row);
    // Picker 4 was not the one picked. It shows the new value only because a reported change
    // refreshes the whole row.
    EXPECT_EQ(row.getColourPicker(4).getColour(), packed(99, 99, 99));

    row.setTooltips("Pick a colour.");
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(row.getColourPicker(i).getTooltip(), "Pick a colour.");
}

TEST(SxLabelColorPickers, NullBindingsAndAnOwnerThatDeletesTheRowAreSafe)
{
    Panel panel(300);
    std::uint32_t colour = packed(5, 5, 5);
    // Only the first picker is bound: the others keep what they show and write nothing.
    auto row =
        std::make_unique<SxLabelFiveColorPickers>("five", "Five", &colour, nullptr, nullptr, nullptr, nullptr, false);
    // Stays usable after the unique_ptr is moved into the owner, but only until the owner is told.
    auto* raw = row.get();
    panel.background.addAndMakeVisible(raw);
    raw->update();
    EXPECT_EQ(raw->getColourPicker(1).getColour(), skyBlue);
    PickersOwner owner;
    raw->setControlChangedCallback(&owner);
    // Picker 1 has a null binding, so there is nothing to compare or write and the owner must not
    // hear of it.
    raw->colourPicked(&raw->getColourPicker(1), packed(7, 7, 7));
    EXPECT_TRUE(owner.told.isEmpty());

    // The setter counts from one and getColourPicker from zero, so this binds picker 1. Pickers 0
    // and 1 now share one variable.
    raw->setColourPointer2(&colour);
    // The background only shows the row and does not own it, so ownership can pass to the owner,
    // which then holds the last reference.
    owner.deleteOnTell = std::move(row);
    raw->colourPicked(&raw->getColourPicker(1), packed(8, 8, 8)); // the owner deletes the row when told
    // The variable belongs to the test, not the row, so it can still be read after the row is
    // gone.
    EXPECT_EQ(colour, packed(8, 8, 8));
    EXPECT_EQ(owner.told.size(), 1);
    EXPECT_EQ(owner.deleteOnTell, nullptr);
}

TEST(SxLabelSevenColorButton, ShowsTheBoundColoursOpaqueAndAClickReportsTheButton)
{
    Panel panel(300);
    // The alphas range from 0 to 255 so that a button which took over the bound alpha would fail
    // the opacity check.
    std::vector<std::uint32_t> colours = {packed(255, 0, 0, 0),   packed(0, 255, 0, 128), packed(0, 0, 255),
                                          packed(255, 255, 0, 9), packed(0, 255, 255),    packed(255, 0, 255),
                                          packed(40, 40, 40, 1)};
    SxLabelSevenColorButton row("swatch", "Swatches", colours);
    panel.background.addAndMakeVisible(row);
    PickersOwner owner;
    row.setControlChangedCallback(&owner);
    for (size_t i = 0; i < 7; ++i)
    {
        // No update() comes first: the buttons take their colours on construction. packed(0, 255,
        // 0, 128) must appear as solid green.
        EXPECT_EQ(row.getColourButton(i).mColour, SxColorPicker::unpackColour(colours[i]).withAlpha(1.0f)) << i;
        // The row points into the caller's vector, so the vector must not reallocate or die while
        // the row is in use.
        EXPECT_EQ(row.getColourPointer(i), &colours[i]);
    }
    row.setTooltips("Swatch");
    EXPECT_EQ(row.getColourButton(0).getTooltip(), "Swatch");
    // Here only the first button receives the tooltip, unlike the picker rows, where every picker
    // does.
    EXPECT_EQ(row.getColourButton(1).getTooltip(), "");

    auto& fourth = row.getColourButton(3);
    // The click needs window coordinates, so the button's own centre is converted into the root's
    // space.
    panel.window.click(panel.window.root.getLocalPoint(&fourth, fourth.getLocalBounds().getCentre()).toFloat());
    ASSERT_EQ(owner.told.size(), 1);
    // The owner is handed the clicked button itself, not the row as with pickers. Its name, the
    // row's name plus a zero-based index, tells which one it was.
    EXPECT_EQ(owner.told[0], &fourth);
    EXPECT_EQ(owner.told[0]->getName(), "swatch3");

    // A shorter container binds only the elements it holds.
    std::vector<std::uint32_t> three(3, packed(9, 9, 9));
    SxLabelSevenColorButton shortRow("short", "Short", three);
    EXPECT_EQ(shortRow.getColourPointer(2), &three[2]);
    EXPECT_EQ(shortRow.getColourPointer(3), nullptr);
    EXPECT_EQ(shortRow.getColourButton(6).mColour, juce::Colours::black);
}

TEST(SxLabelColorPickers, SnapshotOfTheRows)
{
    Panel panel(256);
    std::uint32_t colours[6] = {packed(214, 48, 49), packed(253, 203, 110), packed(0, 184, 148),
                                packed(9, 132, 227), packed(108, 92, 231),  packed(45, 52, 54)};
    std::vector<std::uint32_t> seven(colours, colours + 6);
    // Added before sevenRow is built, because growing the vector later could move the elements the
    // row points to.
    seven.push_back(packed(250, 250, 250));
    SxLabelFiveColorPickers five("five", "Five Colors", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                                 false);
    SxLabelSixColorPickers six("six", "Six Colors", &colours[0], &colours[1], &colours[2], &colours[3], &colours[4],
                               &colours[5], false);
    SxLabelSevenColorButton sevenRow("seven", "Seven Swatches", seven);
    juce::Component column;
    panel.background.addAndMakeVisible(column);
    column.setBounds(0, 0, 266, 160);
    int y = 0;
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (auto* row : {(juce::Component*)&five, (juce::Component*)&six, (juce::Component*)&sevenRow})
    {
        column.addAndMakeVisible(row);
        // Drops whatever positioner the row got for its layout, so that it cannot override the
        // position set next. The rows then start at 0, 52 and 104.
        row->setPositioner(nullptr);
        row->setTopLeftPosition(0, y);
        y += 52;
    }
    // Without these calls both picker rows would be drawn sky blue. The button row needs none.
    five.update();
    six.update();

    const auto image = panel.background.createComponentSnapshot({0, 0, 266, 156}, true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_colour_rows.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/colour_rows", test_support::golden::textRendering));
}
