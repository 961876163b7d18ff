// The number fields in a real window: clicking into the field, typing through the focused editor,
// how an edit ends (Return, focus loss, Escape) and what the owner hears, the value's clamping.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxNumberFields.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestWindow;

namespace
{
class NumberOwner : public EditableNumberCallback
{
public:
    void returnPressed(juce::String text, int value) override
    {
        calls.add("return " + text + " " + juce::String(value));
    }
    void editingEnded(juce::String text, int value) override { calls.add("ended " + text + " " + juce::String(value)); }
    juce::StringArray calls;
};

struct NumberScene
{
    explicit NumberScene(bool editable = true)
    {
        field = editable ? std::make_unique<EditableNumber>("42", &owner)
                         : std::make_unique<NonEditableNumber>("42", &owner);
        window.root.addAndMakeVisible(*field);
        field->setBounds(20, 20, 40, 20);
        window.root.addAndMakeVisible(other);
        other.setWantsKeyboardFocus(true);
        other.setBounds(100, 20, 40, 20);
    }
    juce::Point<float> fieldCentre() const { return field->getBounds().getCentre().toFloat(); }

    // A click on the field, then the editor focused through the window (the test server's window
    // takes the focus once asked).
    bool clickIntoField()
    {
        window.root.toFront(true);
        window.click(fieldCentre());
        return pumpUntil([&] { return field->getEditor().hasKeyboardFocus(false); });
    }
    void type(const juce::String& text)
    {
        for (auto c : text)
            window.peer().handleKeyPress(juce::KeyPress((int)c, juce::ModifierKeys(), c));
    }
    void press(int keyCode) { window.peer().handleKeyPress(juce::KeyPress(keyCode)); }

    TestWindow window{200, 80};
    NumberOwner owner;
    std::unique_ptr<EditableNumber> field;
    juce::Component other;
};
} // namespace

TEST(NumberFields, BuildsShowingTheInitialTextOnTheDarkBox)
{
    NumberScene scene;
    auto& field = *scene.field;
    EXPECT_EQ(field.getLabel().getText(), "42");
    EXPECT_EQ(field.getEditor().getText(), "42");
    EXPECT_EQ(field.getEditor().getName(), "EditableNumberTextEditor");
    EXPECT_FALSE(field.getEditor().isVisible());
    EXPECT_FALSE(field.getHighlight().isVisible());
    EXPECT_EQ(field.getMinimum(), -100);
    EXPECT_EQ(field.getMaximum(), 100);
    for (auto* child : {(juce::Component*)&field.getLabel(), (juce::Component*)&field.getEditor(),
                        (juce::Component*)&field.getHighlight()})
        EXPECT_EQ(child->getBounds(), field.getLocalBounds());

    const auto showing = field.createComponentSnapshot(field.getLocalBounds(), true, 2.0f);
    test_support::writeSnapshot(showing, "widgets_number_field_showing.png");
    EXPECT_TRUE(
        test_support::matchesGolden(showing, "widgets/number_field_showing", test_support::golden::textRendering));
}

namespace
{
// What one edit left behind.
struct EditOutcome
{
    int attempts = 0;
    bool focused = false;
    juce::String selectedAtStart;
    juce::StringArray calls;
    juce::String labelText;
    bool editorVisible = false, highlightVisible = false, editing = false;
    int callsAfterFocusMovedOn = 0;
};

// Types into the field and ends the edit by "return", "escape" or "focus" (another component
// takes the focus). Other test programs' windows share the display and may take its keyboard
// focus midway, which ends an edit early: such a run is repeated in a fresh window.
EditOutcome editField(const juce::String& typed, const juce::String& howItEnds)
{
    EditOutcome outcome;
    // Windows of tests running beside this one grab the focus in bursts: keep trying for a while.
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
    while (juce::Time::getMillisecondCounter() < giveUpAt)
    {
        if (outcome.attempts++ > 0)
            pump(100);
        NumberScene scene;
        const int attempts = outcome.attempts;
        outcome = EditOutcome{};
        outcome.attempts = attempts;
        if (!scene.clickIntoField())
            continue;
        auto& field = *scene.field;
        outcome.selectedAtStart = field.getEditor().getHighlightedText();
        scene.type(typed);
        bool keptFocus = scene.window.peer().isFocused();
        if (howItEnds == "return")
            scene.press(juce::KeyPress::returnKey);
        else if (howItEnds == "escape")
            scene.press(juce::KeyPress::escapeKey);
        else
            scene.other.grabKeyboardFocus();
        pump(50);
        keptFocus = keptFocus && scene.window.peer().isFocused();
        outcome.calls = scene.owner.calls;
        outcome.labelText = field.getLabel().getText();
        outcome.editorVisible = field.getEditor().isVisible();
        outcome.highlightVisible = field.getHighlight().isVisible();
        outcome.editing = field.isEditing();
        // Focus moving on afterwards must report nothing more.
        scene.other.grabKeyboardFocus();
        pump(50);
        outcome.callsAfterFocusMovedOn = scene.owner.calls.size();
        // Checked before and after each step: grabbing the focus again would hide a theft.
        outcome.focused = keptFocus && scene.window.peer().isFocused();
        if (outcome.focused)
            break;
    }
    return outcome;
}
} // namespace

TEST(NumberFields, AnEditEndsOnceByReturnOrFocusLossAndEscapeKeepsItOpen)
{
    // Every way of leaving the field, with what the owner hears. The label keeps the typed text,
    // the owner gets the clamped value.
    const struct
    {
        const char* typed;
        const char* howItEnds;
        juce::StringArray expected;
    } cases[] = {
        {"250", "return", {"return 250 100"}}, {"-7", "return", {"return -7 -7"}}, {"+", "return", {"return + 0"}},
        {"-", "focus", {"ended - 0"}},         {"77", "focus", {"ended 77 77"}},   {"12", "escape", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.typed) + " " + c.howItEnds);
        const auto outcome = editField(c.typed, c.howItEnds);
        ASSERT_TRUE(outcome.focused) << "the test window never kept the keyboard focus in " << outcome.attempts
                                     << " attempts";
        EXPECT_EQ(outcome.selectedAtStart, "42") << "all selected: typing replaces it";
        EXPECT_EQ(outcome.calls, c.expected);
        if (juce::String(c.howItEnds) == "escape")
        {
            EXPECT_TRUE(outcome.editorVisible);
            EXPECT_TRUE(outcome.highlightVisible);
            EXPECT_TRUE(outcome.editing);
            EXPECT_EQ(outcome.labelText, "42");
            continue;
        }
        EXPECT_EQ(outcome.labelText, juce::String(c.typed));
        EXPECT_FALSE(outcome.editorVisible);
        EXPECT_FALSE(outcome.highlightVisible);
        EXPECT_FALSE(outcome.editing);
        EXPECT_EQ(outcome.callsAfterFocusMovedOn, c.expected.size());
    }
}

TEST(NumberFields, TheEditorRefusesAFifthCharacterAndForeignCharacters)
{
    const auto outcome = editField("1a2.3x4+5", "return");
    ASSERT_TRUE(outcome.focused) << "the test window never kept the keyboard focus in " << outcome.attempts
                                 << " attempts";
    EXPECT_EQ(outcome.calls, juce::StringArray{"return 1234 100"});
    EXPECT_EQ(outcome.labelText, "1234");

    // The editing look; a run whose edit another window's focus ended is repeated, for up to a
    // minute as the edits above, since windows of tests beside this one take the focus in turn.
    juce::Image editing;
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;
    while (!editing.isValid() && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        widgets_test::pump(50);
        NumberScene scene;
        scene.window.click(scene.fieldCentre());
        scene.field->getEditor().setText("-5", false);
        scene.field->getEditor().setCaretVisible(false); // it blinks
        const auto image = scene.field->createComponentSnapshot(scene.field->getLocalBounds(), true, 2.0f);
        if (scene.field->isEditing())
            editing = image;
    }
    ASSERT_TRUE(editing.isValid());
    test_support::writeSnapshot(editing, "widgets_number_field_editing.png");
    EXPECT_TRUE(
        test_support::matchesGolden(editing, "widgets/number_field_editing", test_support::golden::textRendering));
}

TEST(NumberFields, RangeBoundsTruncateTowardZeroAndClampToTheIntRange)
{
    NumberScene scene;
    auto& field = *scene.field;
    const struct
    {
        double minimum, maximum;
        int expectedMinimum, expectedMaximum;
    } ranges[] = {
        {0.9, 10.7, 0, 10},
        {-5.9, -0.5, -5, 0},
        {-1.0e12, 1.0e12, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
         std::numeric_limits<int>::max(), std::numeric_limits<int>::min()},
        {std::nan(""), 3.0, 0, 3},
    };
    for (const auto& r : ranges)
    {
        field.setRange(r.minimum, r.maximum);
        EXPECT_EQ(field.getMinimum(), r.expectedMinimum) << r.minimum;
        EXPECT_EQ(field.getMaximum(), r.expectedMaximum) << r.maximum;
    }

    // The value: the framework's integer reading, then below the minimum gives the minimum.
    field.setRange(0.9, 10.7);
    const struct
    {
        const char* text;
        int value;
    } values[] = {{"250", 10}, {"-7", 0}, {"7", 7}, {"", 0}, {"+3", 3}, {"3-", 3}};
    for (const auto& v : values)
    {
        field.getEditor().setText(v.text, false);
        EXPECT_EQ(field.getValue(), v.value) << v.text;
    }
}

TEST(NumberFields, AClickOnANonEditableFieldChangesNothing)
{
    NumberScene scene(false);
    scene.window.root.toFront(true);
    scene.window.click(scene.fieldCentre());
    pump(50);
    EXPECT_FALSE(scene.field->isEditing());
    EXPECT_FALSE(scene.field->getEditor().isVisible());
    EXPECT_FALSE(scene.field->getHighlight().isVisible());
    EXPECT_TRUE(scene.owner.calls.isEmpty());
}
