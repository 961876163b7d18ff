// Draws a small control panel with the kit's looks and writes it to
// build/test/snapshots/widgets_panel.png, for a person to look at.
#include "widgets/SxColorComponents.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxRoundedComponent.h"
#include "widgets/SxScroller.h"

#include <gtest/gtest.h>

namespace
{
// Goes up from the program file instead of using the working directory, so the result is the same
// wherever the test is started. For build/test/tests/program the first parent is build/test/tests,
// the second build/test, and the result build/test/snapshots. The folder may not exist yet; the
// test creates it.
juce::File snapshotFolder()
{
    // The test program lives in build/test/tests.
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getChildFile("snapshots");
}

// Makes a caption on the heap that has no parent yet; the caller has to add it to one and place
// it.
SxLabel* caption(const juce::String& name, const juce::String& text)
{
    auto* label = new SxLabel(name, text);
    label->setFont(juce::Font(12.0f, juce::Font::plain));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::centredLeft);
    // Neither the label nor its children take the mouse, so a caption lying over a control does
    // not block it.
    label->setInterceptsMouseClicks(false, false);
    return label;
}

// Makes a heap slider with a range of 0 to 1. The slider refers to the look without owning it, so
// the look must outlive it or be taken off first, as ~Panel does.
juce::Slider* slider(juce::LookAndFeel& look, double value, bool enabled)
{
    auto* s = new juce::Slider();
    s->setLookAndFeel(&look);
    s->setSliderStyle(juce::Slider::LinearHorizontal);
    s->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    s->setColour(juce::Slider::backgroundColourId, juce::Colours::transparentBlack);
    // The range comes before the value because setValue limits the value to the range in force.
    s->setRange(0.0, 1.0);
    s->setValue(value, juce::dontSendNotification);
    s->setEnabled(enabled);
    return s;
}

// The panel: a rounded frame with a header, labelled sliders, a combo box, colour chips and a
// scrolling list with its scroll bar.
class Panel : public SxRoundedComponent
{
public:
    Panel() : SxRoundedComponent({"panel", 0, true, false, true, true})
    {
        // The size comes first because the layout strings below refer to it: with a width of 360,
        // "parent.width - 40" puts a right edge at 320.
        setSize(360, 470);

        auto* title = caption("title", "Chalk");
        addAndMakeVisible(title);
        // The four parts are left, top, right and bottom edges, not a size; "left + 200, top + 23"
        // makes the title 200 wide and 23 high.
        sx::setBounds(*title, "40, 32, left + 200, top + 23");

        addRow("strokeLength", "Stroke Length", 0.35, true, 70);
        addRow("strokeWidth", "Stroke Width", 0.8, true, 120);
        addRow("paperGrain", "Paper Grain (disabled)", 0.6, false, 170);

        auto* hueCaption = caption("hueCaption", "Hue");
        addAndMakeVisible(hueCaption);
        sx::setBounds(*hueCaption, "40, 220, left + 190, top + 23");
        auto* hue = slider(hueLook, 0.3, true);
        hue->setComponentID("hueSlider");
        sliders.add(hue);
        addAndMakeVisible(hue);
        sx::setBounds(*hue, "40, 240, parent.width - 40, top + 36");

        combo.setLookAndFeel(&comboLook);
        // The items get the IDs 1, 2 and 3 in order, so selecting ID 2 below shows "Hard Chalk".
        combo.addItemList({"Soft Pastel", "Hard Chalk", "Charcoal"}, 1);
        combo.setSelectedId(2, juce::dontSendNotification);
        combo.setColour(juce::ComboBox::backgroundColourId, juce::Colour(75, 75, 75));
        combo.setColour(juce::ComboBox::textColourId, juce::Colour(250, 250, 250));
        combo.setColour(juce::ComboBox::arrowColourId, juce::Colour(250, 250, 250));
        addAndMakeVisible(combo);
        sx::setBounds(combo, "40, 286, left + 150, top + 24");

        const std::uint32_t chips[] = {0x30c4b1ffu, 0x3b3b3bffu, 0xd4c451ffu, 0x2020e0ffu};
        for (int i = 0; i < 4; ++i)
        {
            auto* chip = new SxColorComponent();
            chip->setColour(chips[i]);
            // Later layout strings find the chip by this ID, so it has to be set before the next
            // chip and the frame are placed.
            chip->setComponentID("chip" + juce::String(i));
            addAndMakeVisible(chip);
            // Places a chip 6 pixels after the one before it. With a width of 24 the left edges
            // come to 200, 230, 260 and 290.
            const juce::String left = i == 0 ? "200" : "chip" + juce::String(i - 1) + ".right + 6";
            chip->setBounds(left + ", 286, left + 24, top + 24");
            auto* frame = new SxBorderComponent(juce::Colour(79, 195, 212));
            addAndMakeVisible(frame);
            // The frame stands out by 2 pixels on each side: for chip 0, which spans 200 to 224,
            // it runs from 198 to 226. It is added after the chip and so is drawn above it.
            frame->setBounds("chip" + juce::String(i) + ".left - 2, chip" + juce::String(i) +
                             ".top - 2, left + 28, top + 28");
        }

        auto* list = new SxScroller("list");
        list->setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffa8adb0));
        list->setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xff2a2a2a));
        auto* rows = new SxComponent("rows");
        // Twelve rows of 22 make 264 pixels in a view 100 high, so the list has something to
        // scroll. The width of 268 fits beside the 10 pixel bar in the 280 wide list.
        rows->setSize(268, 12 * 22);
        for (int i = 0; i < 12; ++i)
        {
            auto* row = new ColorComponent();
            row->mColour = i == 2 ? juce::Colour(81, 196, 212) : juce::Colour(i % 2 == 0 ? 0xff2f2f2f : 0xff3b3b3b);
            rows->addAndMakeVisible(row);
            row->setBounds(0, i * 22, 268, 22);
            auto* text = caption("item", "Preset " + juce::String(i + 1));
            row->addAndMakeVisible(text);
            text->setBounds(6, 0, 190, 22);
        }
        // Passing true hands rows over to the scroller, which deletes it.
        list->setViewedComponent(rows, true);
        list->setScrollBarsShown(true, false);
        list->setScrollBarThickness(10);
        addAndMakeVisible(list);
        sx::setBounds(*list, "40, 326, parent.width - 40, top + 100");
        // Scrolled by 40, the view starts 18 pixels into "Preset 2", shows its last 4 pixels and
        // then the highlighted third row.
        list->setViewPosition(0, 40);
    }

    // Members are destroyed before the base class part, and the sliders are heap children that
    // this class does not delete. Without the reset they would still refer to looks that are
    // already gone. The combo is a member, so it leaves the child list here too.
    ~Panel() override
    {
        combo.setLookAndFeel(nullptr);
        removeChildComponent(&combo);
        for (auto* s : sliders)
            s->setLookAndFeel(nullptr);
    }

private:
    // Adds a caption at top and its slider 18 pixels lower. For top = 120 the caption spans 120 to
    // 143 and the slider 138 to 168, so they overlap by 5 pixels, which does no harm as captions
    // ignore the mouse. The slider carries the plain id, by which the test finds it.
    void addRow(const juce::String& id, const juce::String& text, double value, bool enabled, int top)
    {
        auto* label = caption(id + "Label", text);
        addAndMakeVisible(label);
        sx::setBounds(*label, juce::String::formatted("40, %d, left + 190, top + 23", top));
        auto* s = slider(sliderLook, value, enabled);
        s->setComponentID(id);
        sliders.add(s);
        addAndMakeVisible(s);
        sx::setBounds(*s, juce::String::formatted("40, %d, parent.width - 40, top + 30", top + 18));
    }

    SxSliderLookAndFeel sliderLook;
    SxHueSelectSliderLookAndFeel hueLook;
    SxComboBoxLookAndFeel comboLook;
    juce::ComboBox combo;
    // Not owning; kept so that the destructor can take the looks off.
    juce::Array<juce::Slider*> sliders;
};
} // namespace

TEST(PanelSnapshot, WritesThePanelDrawnWithTheKitsLooks)
{
    Panel panel;
    juce::Image image(juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        // The drawing context lives in its own block, so drawing is finished before pixels are
        // read or the picture is saved.
        juce::Graphics g(image);
        g.fillAll(juce::Colour(52, 52, 52)); // the effect control column behind the panel
        panel.paintEntireComponent(g, true);
    }

    // The panel's body and a slider's teal track are where the layout put them.
    EXPECT_EQ(image.getPixelAt(180, 200), juce::Colour(0xff353535));
    const auto* strokeWidth = panel.findChildWithID("strokeWidth");
    ASSERT_NE(strokeWidth, nullptr);
    // Follows from addRow with top 120: y is 120 + 18, and the right edge 360 - 40 = 320 leaves a
    // width of 280.
    EXPECT_EQ(strokeWidth->getBounds(), juce::Rectangle<int>(40, 138, 280, 30));
    // 40 pixels into a 280 wide slider set to 0.8 is well before the thumb, so the filled part of
    // the track is expected here.
    EXPECT_EQ(image.getPixelAt(80, 138 + 13), juce::Colour(0xff4fc3d4));

    const auto folder = snapshotFolder();
    // Has to come before the temporary file, which is made beside its target. An existing folder
    // counts as success.
    ASSERT_TRUE(folder.createDirectory());
    const auto file = folder.getChildFile("widgets_panel.png");
    juce::TemporaryFile temporary(file); // a viewer never sees a half-written picture
    {
        // The block closes the stream, and so writes out all its data, before the temporary file
        // takes the target's place.
        juce::FileOutputStream out(temporary.getFile());
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    ASSERT_TRUE(temporary.overwriteTargetFileWithTemporary());
    EXPECT_GT(file.getSize(), 1000);
}
