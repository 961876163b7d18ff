// The colour-chip slider variants: chip names and places, which field a chip writes, whom the owner
// hears of, unbound colours and an owner that deletes the row when told.
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/widgets/PackedColour.h"

#include "widgets/SxColorChipSliders.h"
#include "widgets/SxColorComponents.h"

#include <gtest/gtest.h>

using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Exercises five kinds of row that combine sliders with colour chips, pads or a picture chooser.
// Rows builds one of each on the same two colour fields, Panel gives them a window and a parent to
// be laid out in, and ChipSlidersOwner records what they report. Chips start in the default colour
// below and take the bound one at update(). Picks go in through colourPicked() or, in the deletion
// test, through the chip's selector and the message loop.
constexpr std::uint32_t skyBlue = packed(135, 206, 250);

class ChipSlidersOwner : public SxControlChangedCallback
{
public:
    void controlChanged(juce::Component* control) override
    {
        told.add(control);
        // Comes after the pointer has been noted. If the deleted component is the one that
        // reported, the pointer in told dangles from here on, so it may be counted or compared but
        // not used.
        deleteOnTell.reset();
    }
    juce::Array<juce::Component*> told;
    // Owns the row that is to be deleted by the next report; left empty, the reset above does
    // nothing.
    std::unique_ptr<juce::Component> deleteOnTell;
};

struct Panel
{
    explicit Panel(int width = 300) : window(width, 400), host(window.root)
    {
        background.mColour = juce::Colour(52, 52, 52);
        window.root.addAndMakeVisible(background);
        // The background fills the window, so the width given to the constructor is also the
        // parent width that the rows measure from.
        background.setBounds(window.root.getLocalBounds());
    }
    TestWindow window;
    TestAppHost host;
    ColorComponent background;
};

// Every row under test, built with its chips bound to `first` and `second`.
struct Rows
{
    // The rows read and write these fields later, at update() and at a pick, so both must outlive
    // Rows. Either may be null, which leaves the chips unbound.
    Rows(std::uint32_t* first, std::uint32_t* second)
        : pad("pad", nullptr, "Pad", first, false), dualPad("dualPad", nullptr, "Dual Pad", first, second, false),
          dualSliders("dualSliders", nullptr, "Size", "Grain", first, false),
          twoChips("twoChips", nullptr, "Two Chips", first, second, false),
          chipList("chipList", nullptr, "Edge", first, "Thumbnail_Edges", "Edges", false)
    {
    }
    SxLabelSliderColorPickerRoundSlider pad;
    SxLabelSliderDualColorPickerRoundSlider dualPad;
    SxColorChipDualSelectionSlider dualSliders;
    SxTwoColorChipSelectionSlider twoChips;
    SxColorChipImageListSlider chipList;
};
} // namespace

TEST(SxColorChipSliders, ChipsAreNamedAfterTheRowAndShowSkyBlueUntilUpdated)
{
    TestAppDelegate app("Tamsor");
    Panel panel;
    // Two different colours, so that a chip bound to the wrong field would show up.
    std::uint32_t first = packed(10, 20, 30), second = packed(40, 50, 60);
    Rows rows(&first, &second);
    // A first chip is named after its row plus "Color", a second one plus "Color2". The suffix is
    // more than a label, since the field to write is chosen by it.
    const std::pair<SxColorPicker*, const char*> chips[] = {
        {&rows.pad.getColourPicker(), "padColor"},
        {&rows.dualPad.getColourPicker(), "dualPadColor"},
        {&rows.dualPad.getSecondColourPicker(), "dualPadColor2"},
        {&rows.dualSliders.getColourPicker(), "dualSlidersColor"},
        {&rows.twoChips.getColourPicker(), "twoChipsColor"},
        {&rows.twoChips.getSecondColourPicker(), "twoChipsColor2"},
        {&rows.chipList.getColourPicker(), "chipListColor"},
    };
    for (auto [chip, name] : chips)
    {
        EXPECT_EQ(chip->getName(), name);
        EXPECT_EQ(chip->getColour(), skyBlue) << name;
    }
    // juce::Component serves as the common type of the five rows, but update() belongs to
    // SxUpdateComponent, hence the cast. A row that did not derive from it would give a null
    // pointer here.
    for (auto* row : std::initializer_list<juce::Component*>{&rows.pad, &rows.dualPad, &rows.dualSliders,
                                                             &rows.twoChips, &rows.chipList})
        dynamic_cast<SxUpdateComponent*>(row)->update();
    EXPECT_EQ(rows.dualPad.getColourPicker().getColour(), first);
    EXPECT_EQ(rows.dualPad.getSecondColourPicker().getColour(), second);
    EXPECT_EQ(rows.twoChips.getSecondColourPicker().getColour(), second);
    EXPECT_EQ(rows.chipList.getColourPicker().getColour(), first);
}

TEST(SxColorChipSliders, PlacesOfTheChipsPadsAndChoosersAtSeveralWidths)
{
    TestAppDelegate app("Tamsor");
    // Several widths tell places measured from the right edge from fixed ones. The first chip of
    // the two-chip row sits at 295 - 103 = 192 in a panel of 300, and at 251 - 103 = 148 in one of
    // 256.
    for (int width : {300, 256, 410})
    {
        SCOPED_TRACE(width);
        Panel panel(width);
        std::uint32_t first = 0, second = 0;
        Rows rows(&first, &second);
        for (auto* row : std::initializer_list<juce::Component*>{&rows.pad, &rows.dualPad, &rows.dualSliders,
                                                                 &rows.twoChips, &rows.chipList})
            panel.background.addAndMakeVisible(row);

        // The two-chip row is parent.width - 5 wide: its chips sit at its width - 103 and - 49.
        const int twoWidth = rows.twoChips.getWidth();
        EXPECT_EQ(twoWidth, width - 5);
        EXPECT_EQ(rows.twoChips.getColourPicker().getBounds(), juce::Rectangle<int>(twoWidth - 103, 12, 44, 23));
        // The first chip is 44 wide and so ends at twoWidth - 59, which leaves a gap of 10 before
        // the second.
        EXPECT_EQ(rows.twoChips.getSecondColourPicker().getX(), twoWidth - 49);

        const int padWidth = rows.pad.getWidth();
        EXPECT_EQ(rows.pad.getOffsetControl().getBounds(), juce::Rectangle<int>(padWidth - 109, 0, 54, 54));
        // The pad ends at padWidth - 109 + 54 = padWidth - 55, so the chip follows 5 further on.
        EXPECT_EQ(rows.pad.getColourPicker().getBounds(), juce::Rectangle<int>(padWidth - 50, 17, 44, 23));
        EXPECT_EQ(rows.pad.getOffsetControl().getName(), "padBlue");

        // The dual pad row chains its parts: slider, pad, first chip, second chip, 5 apart.
        auto& slider = *rows.dualPad.getSlider();
        EXPECT_EQ(slider.getRight(), rows.dualPad.getWidth() - 163 + 5);
        // Each part is measured from its left neighbour's actual edge, so the widths of the pad
        // and the chips need not be known here.
        EXPECT_EQ(rows.dualPad.getOffsetControl().getX(), slider.getRight() + 5);
        EXPECT_EQ(rows.dualPad.getColourPicker().getX(), rows.dualPad.getOffsetControl().getRight() + 5);
        EXPECT_EQ(rows.dualPad.getSecondColourPicker().getX(), rows.dualPad.getColourPicker().getRight() + 5);

        EXPECT_EQ(rows.dualSliders.getColourPicker().getX(), width - 50);
        // The chooser is 50 wide and starts 55 from the right, which leaves a margin of 5.
        EXPECT_EQ(rows.chipList.getImageList().getBounds(), juce::Rectangle<int>(width - 55, 10, 50, 50));
        EXPECT_EQ(rows.chipList.getColourPicker().getX(), width - 105);
    }
}

TEST(SxColorChipSliders, EachChipWritesItsFieldAndTheOwnerHearsOfTheChipOrTheRow)
{
    TestAppDelegate app("Tamsor");
    Panel panel;
    std::uint32_t first = packed(1, 1, 1), second = packed(2, 2, 2);
    Rows rows(&first, &second);
    ChipSlidersOwner owner;
    rows.pad.setControlChangedCallback(&owner);
    rows.dualPad.setControlChangedCallback(&owner);
    rows.dualSliders.setControlChangedCallback(&owner);
    rows.twoChips.setControlChangedCallback(&owner);
    rows.chipList.setControlChangedCallback(&owner);

    struct Case
    {
        const char* what;
        // The row as the picker sees it: the pick is delivered through this interface, just as a
        // chip would do it.
        SxColorPickerCallback* row;
        SxColorPicker* chip;
        std::uint32_t* field;
        // What the owner is expected to be handed: the chip for the dual pad row and the chooser
        // row, the row itself for the other three.
        juce::Component* reported;
    };
    const Case cases[] = {
        {"pad row", &rows.pad, &rows.pad.getColourPicker(), &first, &rows.pad},
        {"dual pad, first chip", &rows.dualPad, &rows.dualPad.getColourPicker(), &first,
         &rows.dualPad.getColourPicker()},
        {"dual pad, second chip", &rows.dualPad, &rows.dualPad.getSecondColourPicker(), &second,
         &rows.dualPad.getSecondColourPicker()},
        {"two sliders", &rows.dualSliders, &rows.dualSliders.getColourPicker(), &first, &rows.dualSliders},
        {"two chips, first", &rows.twoChips, &rows.twoChips.getColourPicker(), &first, &rows.twoChips},
        {"two chips, second", &rows.twoChips, &rows.twoChips.getSecondColourPicker(), &second, &rows.twoChips},
        {"chip and chooser", &rows.chipList, &rows.chipList.getColourPicker(), &first,
         &rows.chipList.getColourPicker()},
    };
    std::uint32_t colour = packed(100, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        owner.told.clear();
        // Zeroed for each case, so the field that the pick must not touch has a known value to
        // compare with.
        first = second = 0;
        // Adds one to the second-lowest byte, so each case picks a colour that no earlier case
        // used. A chip or field still holding an older pick would fail.
        colour += 0x100;
        c.row->colourPicked(c.chip, colour);
        EXPECT_EQ(*c.field, colour);
        EXPECT_EQ((c.field == &first ? second : first), 0u) << "the other field is untouched";
        // Comparing whole arrays also proves that there was exactly one report. No messages are
        // pumped, so it was made within the call.
        EXPECT_EQ(owner.told, juce::Array<juce::Component*>{c.reported});
        EXPECT_EQ(c.chip->getColour(), colour) << "shown after the update";
    }

    // A picker named neither "...color" nor "...color2" writes nothing; the owner still hears.
    SxColorPicker stranger("stranger", juce::Colours::white, juce::Colours::white, false, false);
    owner.told.clear();
    first = second = 0;
    // The dual pad row reports the picker it was handed, so here the owner hears of the stranger
    // and not of the row.
    rows.dualPad.colourPicked(&stranger, colour);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(owner.told, juce::Array<juce::Component*>{&stranger});
}

TEST(SxColorChipSliders, UnboundColoursAreSkippedAndAnOwnerMayDeleteTheRowWhenTold)
{
    TestAppDelegate app("Tamsor");
    Panel panel;
    Rows rows(nullptr, nullptr);
    ChipSlidersOwner owner;
    rows.twoChips.setControlChangedCallback(&owner);
    for (auto* row : std::initializer_list<juce::Component*>{&rows.pad, &rows.dualPad, &rows.dualSliders,
                                                             &rows.twoChips, &rows.chipList})
        dynamic_cast<SxUpdateComponent*>(row)->update();
    // A null field gives update() nothing to read, so the chip keeps its default colour.
    EXPECT_EQ(rows.twoChips.getColourPicker().getColour(), skyBlue);
    // Nothing can be written through a null field, yet the report below is still made.
    rows.twoChips.colourPicked(&rows.twoChips.getSecondColourPicker(), packed(3, 3, 3));
    EXPECT_EQ(owner.told.size(), 1);
    // This row has neither a field nor an owner, so the call only has to return.
    rows.pad.colourPicked(&rows.pad.getColourPicker(), packed(3, 3, 3));

    // The owner deletes the row from inside the report that the chip's selector started.
    std::uint32_t colour = 0;
    auto doomed = std::make_unique<SxTwoColorChipSelectionSlider>("doomed", nullptr, "Doomed", &colour, nullptr, false);
    auto& selector = doomed->getColourPicker().getColourSelector();
    selector.addChangeListener(&doomed->getColourPicker()); // as the opening does
    doomed->setControlChangedCallback(&owner);
    panel.background.addAndMakeVisible(doomed.get());
    // Ownership moves to the owner, which leaves doomed null. The selector reference ends with the
    // row too, so neither may be used once the wait below is over.
    owner.deleteOnTell = std::move(doomed);
    // Sent asynchronously, so the chip hears of it from the message loop, and the row is deleted
    // while the selector's broadcast is still on the stack.
    selector.setCurrentColour(juce::Colour(9, 8, 7), juce::sendNotificationAsync);
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return owner.deleteOnTell == nullptr; }));
    // The field is a local of the test and outlives the row, so the written colour can be read
    // after the deletion.
    EXPECT_EQ(colour, packed(9, 8, 7));
    widgets_test::pump(50); // the selector goes once it has finished telling its listeners
}

TEST(SxColorChipSliders, TheChooserRowTakesEntriesFromMemoryAndSelectsByName)
{
    TestAppDelegate app("Tamsor");
    Panel panel;
    std::uint32_t colour = 0;
    SxColorChipImageListSlider fromBundle("edges", nullptr, "Edge", &colour, "Thumbnail_Edges", "Edges", false);
    panel.background.addAndMakeVisible(fromBundle);
    auto& list = fromBundle.getImageList();
    EXPECT_EQ(list.mTitle, "Edges");
    EXPECT_EQ(list.mColumns, 3);
    EXPECT_TRUE(list.mBuildsPanel);
    // The entry at index 2 is used next, so a list with fewer than three entries has to end the
    // test here.
    ASSERT_GT(list.getEntryCount(), 2);
    // The folder and the extension are dropped before the lookup: for an entry X, the path
    // C:\media\X.png selects X.
    fromBundle.setSelectedImage("C:\\media\\" + list.getEntryNames()[2] + ".png");
    EXPECT_EQ(list.getSelectedIndex(), 2);
    EXPECT_EQ(fromBundle.getLabel().getPosition(), juce::Point<int>(0, 10));
}

TEST(SxColorChipSliders, SnapshotOfTheRows)
{
    TestAppDelegate app("Tamsor");
    Panel panel(256);
    std::uint32_t first = packed(214, 48, 49), second = packed(9, 132, 227);
    float amount = 0.3f;
    Rows rows(&first, &second);
    // Top of the next row. It grows by each row's height plus 6, and after the loop it serves as
    // the height of the picture.
    int y = 4;
    for (auto* row :
         std::initializer_list<SxSlider*>{&rows.pad, &rows.dualPad, &rows.dualSliders, &rows.twoChips, &rows.chipList})
    {
        panel.background.addAndMakeVisible(row);
        // Takes off the row's own positioner, so that its layout does not move it back from the
        // place set next. This follows the adding, by which the row has been laid out for its
        // parent.
        row->setPositioner(nullptr);
        row->setTopLeftPosition(0, y);
        y += row->getHeight() + 6;
        row->setValuePointer(&amount);
        row->update();
    }
    const auto image = panel.background.createComponentSnapshot({0, 0, 256, y}, true, 1.0f);
    // Written before the comparison, so the picture is there to look at even when the golden image
    // does not match.
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_colour_chip_rows.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/colour_chip_rows", test_support::golden::textRendering));
}
