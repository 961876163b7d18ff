// The font chooser combo box and the colour selector of the pickers.
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxComboBox.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
// Keeps a count instead of a flag, so a notification sent twice and one not sent both show up as a
// wrong number.
class ChangeCounter : public juce::ComboBox::Listener
{
public:
    void comboBoxChanged(juce::ComboBox*) override { ++changes; }
    int changes = 0;
};

// Looks through the direct children only and returns the first label, or null. The box keeps
// ownership, so the pointer is good only as long as the box keeps that label.
juce::Label* textLabel(juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}
} // namespace

TEST(SxComboBox, ShowsTheSelectedItemInItsOwnTypefaceAndSkipsRepeats)
{
    SxComboBox box("SignatureLayerTextFontComboBox", 250, true);
    ChangeCounter counter;
    box.addListener(&counter);
    box.addItem("DejaVu Serif", 1);
    box.addItem("No Such Typeface", 2);

    // The synchronous form calls the listener before setSelectedId returns, so the count can be
    // checked without running the message loop.
    box.setSelectedId(1, juce::sendNotificationSync);
    auto* label = textLabel(box);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "DejaVu Serif");
    EXPECT_EQ(label->getFont().getTypefaceName(), "DejaVu Serif");
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 17.0f);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_EQ(counter.changes, 1);

    box.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(counter.changes, 1) << "the same item again tells nobody";

    box.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(label->getText(), "No Such Typeface");
    EXPECT_EQ(counter.changes, 2);

    // An ID no item has shows nothing, and is still a change.
    box.setSelectedId(7, juce::sendNotificationSync);
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(counter.changes, 3);
    // The counter is declared after the box and is destroyed first, so it leaves the listener list
    // while both still exist.
    box.removeListener(&counter);
}

TEST(SxComboBox, KitColours)
{
    SxComboBox box("box", -1, false);
    EXPECT_EQ(box.findColour(juce::ComboBox::backgroundColourId), juce::Colour(65, 65, 65));
    EXPECT_EQ(box.findColour(juce::ComboBox::textColourId), juce::Colours::white);
    auto& look = box.getComboLookAndFeel();
    // Compares addresses: the colours read through this object matter only if it is the one the
    // box draws with.
    EXPECT_EQ(&box.getLookAndFeel(), &look);
    EXPECT_FALSE(look.mShowFontPreview);
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId), juce::Colour(119, 119, 119));
    EXPECT_EQ(look.findColour(juce::ComboBox::arrowColourId), juce::Colour(180, 180, 180));
}

TEST(SxComboBox, PopUpListIsNoHigherThanItsLimit)
{
    TestWindow window(500, 700);
    SxComboBox box("fonts", 250, true);
    // Sixty rows in 250 pixels would get about 4 pixels each, so the full list cannot fit and the
    // limit has to take effect. IDs start at 1 because a combo box keeps 0 for "nothing selected".
    for (int i = 1; i <= 60; ++i)
        box.addItem("Item " + juce::String(i), i);
    window.root.addAndMakeVisible(box);
    box.setBounds(20, 100, 200, 24);
    box.setSelectedId(3, juce::dontSendNotification);

    box.showPopup();
    // Measured as soon as it shows: the framework closes menus when another test program's window
    // takes the focus of the shared test display.
    int popupHeight = 0;
    // The height is stored inside the condition, so the value survives if the menu closes again
    // right after it was seen.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if (auto* popup = box.getPopupWindow(); popup != nullptr && popup->isShowing())
                popupHeight = popup->getHeight();
            return popupHeight > 0;
        },
        10000));
    EXPECT_LE(popupHeight, 250);
    // A list that collapsed to almost nothing would pass the upper limit alone.
    EXPECT_GT(popupHeight, 100);

    // Closing the list without a choice keeps the selection and removes the pop-up's area.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE(pumpUntil([&] { return !box.isPopupOpen(); }));
    EXPECT_EQ(box.getSelectedId(), 3);
    EXPECT_TRUE(pumpUntil([&] { return box.getPopupWindow() == nullptr; }));
    // The one child left is the box itself.
    EXPECT_EQ(window.root.getNumChildComponents(), 1);
}

TEST(SxColorSelector, FourSlidersWithEditableBoxesOnTheLeftAlphaHiddenWithoutTheFlag)
{
    // 14 and 15 differ only in the lowest bit, which decides here whether the alpha slider shows.
    // The slider exists in both cases, so the list has four entries either way.
    for (int flags : {14, 15})
    {
        SxColorSelector selector(flags, 4, 7);
        selector.setSize(300, 300);
        const auto sliders = selector.getValueSliders();
        ASSERT_EQ(sliders.size(), 4);
        const char* names[] = {"Red", "Green", "Blue", "Alpha"};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(sliders[i]->getName(), names[i]);
            EXPECT_EQ(sliders[i]->getTextBoxPosition(), juce::Slider::TextBoxLeft);
            EXPECT_FALSE(sliders[i]->isTextBoxEditable() == false);
            EXPECT_EQ(sliders[i]->getTextBoxWidth(), 40);
            EXPECT_EQ(sliders[i]->getTextBoxHeight(), 20);
        }
        EXPECT_EQ(sliders[3]->isVisible(), flags == 15);
    }
}
