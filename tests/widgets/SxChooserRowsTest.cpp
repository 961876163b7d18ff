// Rows that pair a slider or a caption with a colour chip or picture choosers.
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxChooserSliders.h"
#include "widgets/SxLabelImageLists.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Checks rows that put a slider or a caption beside a colour chip or picture choosers: where the
// parts sit, what update() brings in and which calls reach an owner. ChooserOwner plays that owner
// and keeps what it is told, while Row supplies a window, an app host and a parent panel 256 wide.
// The rows are laid out against their parent, so a test adds a row to the panel before it checks
// bounds. Picks are made by calling colourPicked() directly, without opening a picker.
class ChooserOwner : public SxControlChangedCallback, public GenericImageListCallback
{
public:
    explicit ChooserOwner(const std::uint32_t* field = nullptr) : colour(field) {}
    void controlChanged(juce::Component* control) override
    {
        told.add(control);
        // Samples the field during the call, so a test can tell a write made before the report
        // from one made after it. Without a field colourWhenTold stays 0.
        if (colour != nullptr)
            colourWhenTold = *colour;
    }
    void imageChosen(GenericImageList*, int index) override { chosen.add(index); }
    // Watched, not owned: the colour has to outlive this owner.
    const std::uint32_t* colour;
    std::uint32_t colourWhenTold = 0;
    juce::Array<juce::Component*> told;
    juce::Array<int> chosen;
};

struct Row
{
    // The host is built on window.root, so window must stay declared before host: members are
    // initialised in declaration order, whatever this list says.
    Row() : window(256, 300), host(window.root)
    {
        window.root.addAndMakeVisible(panel);
        panel.setBounds(0, 0, 256, 300);
    }
    TestWindow window;
    TestAppHost host;
    // Declared last and so destroyed first, while the window it is a child of still exists.
    juce::Component panel;
};
} // namespace

TEST(SxColorChipSelectionSlider, ShowsSkyBlueUntilUpdatedAndWritesThePickedColourBeforeTellingTheOwner)
{
    Row row;
    std::uint32_t paperColour = 0x102030ffu;
    float tint = 0.25f;
    ChooserOwner owner(&paperColour);
    SxColorChipSelectionSlider slider("canvasColorPicker", nullptr, "Paper Color", &paperColour, false, false);
    row.panel.addAndMakeVisible(slider);
    slider.setValuePointer(&tint);
    EXPECT_EQ(slider.getHeight(), 44);
    // The chip's name is built from the slider's name plus "Color".
    EXPECT_EQ(slider.getColourPicker().getName(), slider.getSlider()->getName() + "Color");
    EXPECT_EQ(slider.getColourPicker().getBounds(), juce::Rectangle<int>(211, 16, 44, 23));
    // Light sky blue is red 0x87, green 0xce, blue 0xfa, so a packed colour holds blue in the top
    // byte, then green, red and alpha.
    EXPECT_EQ(slider.getColourPicker().getColour(), 0xface87ffu) << "light sky blue";

    // The constructor was given the field's address, but the chip and the slider take their bound
    // values only here.
    slider.update();
    EXPECT_EQ(slider.getColourPicker().getColour(), paperColour);
    EXPECT_NEAR(slider.getSlider()->getValue(), 0.25, 1e-9);

    slider.colourPicked(&slider.getColourPicker(), 0x556677ffu);
    EXPECT_TRUE(owner.told.isEmpty()) << "no owner yet: only the field and the chip change";
    EXPECT_EQ(paperColour, 0x556677ffu);
    slider.setControlChangedCallback(&owner);
    slider.colourPicked(&slider.getColourPicker(), 0x8899aaffu);
    ASSERT_EQ(owner.told.size(), 1);
    EXPECT_EQ(owner.told[0], &slider);
    // The field held 0x556677ff before this pick. Seeing the new colour here proves that the write
    // came before the report; the other order would leave the old value.
    EXPECT_EQ(owner.colourWhenTold, 0x8899aaffu);
    EXPECT_EQ(slider.getColourPicker().getColour(), 0x8899aaffu);

    // Only the last flag differs in kind from the row above: with it the chip moves up from y 16
    // to 6 and the slider starts at x 60, beside the caption.
    SxColorChipSelectionSlider inlineRow("colorPicker", nullptr, "Text Color", &paperColour, false, true);
    row.panel.addAndMakeVisible(inlineRow);
    EXPECT_EQ(inlineRow.getHeight(), 44);
    EXPECT_EQ(inlineRow.getLabel().getPosition(), juce::Point<int>(0, 5));
    EXPECT_EQ(inlineRow.getColourPicker().getY(), 6);
    EXPECT_EQ(inlineRow.getSlider()->getX(), 60);
}

TEST(SxLabelImageListSlider, NormalAndCompactArrangements)
{
    TestAppDelegate app("Tamsor");
    Row row;
    SxLabelImageListSlider normal("edgeImageList", nullptr, "Edge Blend", "Thumbnail_Edges", "Edge", false, false,
                                  "0, 0, left + parent.width, top + parent.height", true, true, false);
    row.panel.addAndMakeVisible(normal);
    EXPECT_EQ(normal.getBounds(), juce::Rectangle<int>(0, 0, 256, 60));
    ASSERT_NE(normal.getLabel(), nullptr);
    EXPECT_EQ(normal.getLabel()->getBounds(), juce::Rectangle<int>(0, 5, 190, 23));
    auto* list = normal.getImageList();
    ASSERT_NE(list, nullptr);
    // The chooser ends at x 255, one pixel inside the 256 wide row, and at y 60, the row's full
    // height.
    EXPECT_EQ(list->getBounds(), juce::Rectangle<int>(205, 10, 50, 50));
    EXPECT_EQ(list->getName(), "edgeImageList");
    EXPECT_GT(list->getEntryCount(), 0);
    EXPECT_EQ(list->mTitle, "Edge");

    // The last flag makes the row compact: 50 high instead of 60, so the chooser fills it from y 0
    // and the caption narrows from 190 to 95.
    SxLabelImageListSlider compact("c", nullptr, "Edges", "Thumbnail_Edges", "Edge", false, false, {}, true, true,
                                   true);
    row.panel.addAndMakeVisible(compact);
    EXPECT_EQ(compact.getBounds(), juce::Rectangle<int>(0, 3, 256, 50));
    EXPECT_EQ(compact.getLabel()->getBounds(), juce::Rectangle<int>(0, 10, 95, 23));
    EXPECT_EQ(compact.getImageList()->getY(), 0);

    // update() without a bound name leaves the chosen picture alone; with one it selects it.
    normal.setSelectedImage(list->getEntryNames()[2]);
    normal.update();
    EXPECT_EQ(list->getSelectedIndex(), 2);
    // setSelectedImageName() takes an address, so the name sits in a local that is still alive
    // when update() runs, not in a temporary.
    const juce::String stored = list->getEntryNames()[1];
    normal.setSelectedImageName(&stored);
    normal.update();
    EXPECT_EQ(list->getSelectedIndex(), 1);

    // With an empty caption no chooser is built. The two calls below have to cope with that and
    // simply return.
    SxLabelImageListSlider empty("e", nullptr, "", "Thumbnail_Edges", "Edge", false, false, {}, true, true, false);
    EXPECT_EQ(empty.getImageList(), nullptr);
    empty.update();
    empty.setSelectedImage("anything");
}

TEST(SxLabelImageList, SelectionNeverReportsAndTheDualRowFollowsItsCaption)
{
    TestAppDelegate app("Tamsor");
    Row row;
    ChooserOwner owner;
    SxLabelImageList papers("canvasImageList", "Paper Background", "Corbenstudio_Thumbnail_CanvasPapers",
                            "Paper Background", false, false, {}, true, true);
    row.panel.addAndMakeVisible(papers);
    // Set on the chooser itself, so anything in owner.chosen would come straight from it.
    papers.getImageList().setCallback(&owner);
    EXPECT_EQ(papers.getHeight(), 60);
    EXPECT_EQ(papers.getImageList().getBounds(), juce::Rectangle<int>(201, 10, 50, 50));
    EXPECT_EQ(papers.getLabel().getRight(), 256 - 70);
    papers.setSelectedImage(papers.getImageList().getEntryNames()[3]);
    EXPECT_EQ(papers.getImageList().getSelectedIndex(), 3);
    papers.setSelectedIndex(1);
    EXPECT_EQ(papers.getImageList().getSelectedIndex(), 1);
    // Runs the message loop for a while, so that a report posted for later would have arrived too.
    // Without it the check below could pass too early.
    pump(100);
    EXPECT_TRUE(owner.chosen.isEmpty());

    // The two rows differ only in the first caption, so a difference in the first chooser's x can
    // only come from the caption's length. The second chooser stays at 256 - 51 = 205 in both.
    SxLabelDualImageList shortCaption("dual", "Edge", "Thumbnail_Edges", "Edges", "Overlay",
                                      "Thumbnail_Artistic_Overlay", "Overlays", false, false, {});
    SxLabelDualImageList longCaption("dual", "A much longer edge caption", "Thumbnail_Edges", "Edges", "Overlay",
                                     "Thumbnail_Artistic_Overlay", "Overlays", false, false, {});
    row.panel.addAndMakeVisible(shortCaption);
    row.panel.addAndMakeVisible(longCaption);
    EXPECT_GT(longCaption.getImageList().getX(), shortCaption.getImageList().getX());
    EXPECT_EQ(longCaption.getSecondImageList().getX(), 256 - 51);
    EXPECT_EQ(shortCaption.getSecondImageList().getX(), 256 - 51);
    longCaption.setSecondSelectedImage(longCaption.getSecondImageList().getEntryNames()[1]);
    EXPECT_EQ(longCaption.getSecondImageList().getSelectedIndex(), 1);
}

TEST(SxLabelImageList, TheColourVariantsCarryAPickerInTheSecondChoosersPanelAndOnlyTheMobileRowRefreshesIt)
{
    TestAppDelegate app("Tamsor");
    Row row;
    std::uint32_t tint = 0x112233ffu;
    SxLabelImageListWithColorPickerInImageList single(
        "tintedPaper", "Paper", "Tint", &tint, "Corbenstudio_Thumbnail_CanvasPapers", "Papers", false, false, {});
    SxMobileLabelDualImageListColorPicker mobile("mobile", "Edge", "Thumbnail_Edges", "Edges", "Overlay",
                                                 "Thumbnail_Artistic_Overlay", "Overlays", "Tint", &tint, false, false,
                                                 {});
    row.panel.addAndMakeVisible(single);
    row.panel.addAndMakeVisible(mobile);
    mobile.setTopLeftPosition(0, 70);

    auto& list = single.getImageList();
    EXPECT_EQ(list.getName(), "ImageListMainComponent") << "the chooser keeps its own name";
    EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(201, 10, 50, 50));
    ASSERT_NE(list.getColourPicker(), nullptr);
    // The first getColourPicker() gives the chooser's picker part, the second the chip in it. No
    // update() has been called yet, so unlike the slider rows this chip shows its colour from the
    // start.
    EXPECT_EQ(list.getColourPicker()->getColourPicker().getColour(), tint);
    single.setSelectedImage(list.getEntryNames()[2]);
    EXPECT_EQ(list.getSelectedIndex(), 2);
    single.setSelectedIndex(0);
    EXPECT_EQ(list.getSelectedIndex(), 0);
    single.setAlphaAllowed(true);
    EXPECT_TRUE(list.getColourPicker()->getColourPicker().isAlphaAllowed());

    auto& colourList = mobile.getColourImageList();
    EXPECT_EQ(colourList.getName(), "Overlays");
    // The same right edge as in the single row, where 201 + 50 gives 251.
    EXPECT_EQ(colourList.getRight(), 256 - 5);
    EXPECT_EQ(mobile.getImageList().getName(), "mobile");

    // Changed without telling either row, so only a row whose update() reads the field again can
    // show the new colour.
    tint = 0x445566ffu;
    single.update();
    EXPECT_EQ(list.getColourPicker()->getColourPicker().getColour(), 0x112233ffu) << "not refreshed";
    mobile.update();
    EXPECT_EQ(colourList.getColourPicker()->getColourPicker().getColour(), 0x445566ffu) << "refreshed";
}
