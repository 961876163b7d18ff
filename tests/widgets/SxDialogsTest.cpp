// The naming and text dialogs: what the name field accepts, how Return and Escape close them, and
// when (and from where) the owner hears the text.
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxColorComponents.h"
#include "widgets/SxDialogs.h"

#include <gtest/gtest.h>

using widgets_test::pump;
using widgets_test::pumpUntil;
using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Takes the place of the owner of both dialogs. It notes the text handed over together with the
// state the dialog had at that very moment, which a test could no longer read after the dialog has
// gone.
class NameOwner : public SxNamingDialogCallback, public SxTextEditSimpleDialogCallback
{
public:
    void nameEntered(juce::String text, SxNamingDialog* dialog) override
    {
        // Runs before the name is recorded, so a test can sample the host from inside the
        // callback. Calling an empty std::function would throw, hence the check.
        if (whenTold)
            whenTold();
        names.add(text);
        dialogModalWhenTold = dialog->isCurrentlyModal(false);
        // The bottom edge is y plus height, so a dialog 150 high counts as off the screen from y =
        // -150 upwards.
        dialogOnScreenWhenTold = dialog->getBottom() > 0;
    }
    void textEdited(juce::String text, SxTextEditSimpleDialog* dialog) override
    {
        texts.add(text);
        dialogOnScreenWhenTold = dialog->getBottom() > 0;
    }
    std::function<void()> whenTold;
    juce::StringArray names, texts;
    // Starts at the opposite of what the naming test expects, so a callback that never came cannot
    // pass for a correct one.
    bool dialogModalWhenTold = true;
    bool dialogOnScreenWhenTold = false;
};

class FocusHost : public TestAppHost
{
public:
    using TestAppHost::TestAppHost;
    void focusDocumentView() override { ++focusRequests; }
    int focusRequests = 0;
};

struct DialogScene
{
    DialogScene() : window(800, 500), host(window.root) {}
    // Must stay ahead of the host, which is built on window.root; members are destroyed in reverse
    // order, so the window also goes last.
    TestWindow window;
    FocusHost host;
    NameOwner owner;
};

// Pumps messages until the opening animation has ended. The result of the wait is dropped, so an
// animation that never ends shows up only in the expectations that follow.
template <typename Dialog> void waitForDropIn(Dialog& dialog)
{
    pumpUntil([&] { return !dialog.getAnimator().isAnimating(); });
}
} // namespace

TEST(SxNamingDialog, TheNameFieldRefusesThe21stCharacterAndUnsafeCharacters)
{
    DialogScene scene;
    // The SafePointer turns null when the dialog is deleted, which is how these tests see a dialog
    // delete itself.
    juce::Component::SafePointer<SxNamingDialog> dialog =
        new SxNamingDialog("savePresetDialog", &scene.owner, "Name Your Preset");
    auto& editor = dialog->getTextEditor();
    // Refused characters are left out one by one and the rest of the insertion still goes in, so
    // both words survive without the slash between them.
    editor.insertTextAtCaret("My/Preset\\..:*?\"<>|");
    EXPECT_EQ(editor.getText(), "MyPreset");
    editor.setText({});
    // 28 characters go in: ten letters, two signs, six capitals and a space make 19, so only the
    // digit 1 still fits within the limit of 20.
    editor.insertTextAtCaret("abcdefghij_-KLMNOP 123456789");
    EXPECT_EQ(editor.getText(), "abcdefghij_-KLMNOP 1");
    EXPECT_EQ(editor.getText().length(), 20);
    EXPECT_TRUE(dialog->isCurrentlyModal(false));
    EXPECT_EQ(scene.host.lastFlag, 1);
    // The dialog is still dropping in, so y is taken out of the comparison. A width of 400 centred
    // in the 800 wide window gives x = 200.
    EXPECT_EQ(dialog->getBounds().withY(0), juce::Rectangle<int>(200, 0, 400, 150));
    // Nothing has closed this dialog, so the test deletes it while the scene's owner and window
    // still exist.
    delete dialog.getComponent();
}

TEST(SxNamingDialog, ReturnDeliversTheNameByAPostedMessageAfterTheDialogHasGone)
{
    DialogScene scene;
    juce::Component::SafePointer<SxNamingDialog> dialog = new SxNamingDialog("d", &scene.owner, "Name");
    // The key counts as handled but confirms nothing. Had it done so, an empty name would have
    // reached the owner and the single "Soft Chalk" below would not match.
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey))) << "ignored while dropping in";
    waitForDropIn(*dialog);
    EXPECT_EQ(dialog->getY(), -25);
    dialog->getTextEditor().insertTextAtCaret("Soft Chalk");

    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    dialog->buttonClicked(&dialog->getCancelButton()); // a second click while sliding out
    EXPECT_FALSE(dialog->isCurrentlyModal(false));
    // No message has been pumped since Return, so a name found here would mean the owner was
    // called from inside the key press.
    EXPECT_TRUE(scene.owner.names.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return !scene.owner.names.isEmpty(); }));
    EXPECT_EQ(scene.owner.names, juce::StringArray{"Soft Chalk"});
    EXPECT_FALSE(scene.owner.dialogModalWhenTold);
    EXPECT_FALSE(scene.owner.dialogOnScreenWhenTold);
    EXPECT_EQ(scene.host.focusRequests, 1) << "the document view gets the focus first";
    // The owner was still handed a live dialog, but it has deleted itself by the time the wait
    // returns, so an owner must not keep the pointer.
    EXPECT_EQ(dialog, nullptr);
}

TEST(SxNamingDialog, EscapeCancelsAndCallsNothing)
{
    DialogScene scene;
    juce::Component::SafePointer<SxNamingDialog> dialog = new SxNamingDialog("d", &scene.owner, "Name");
    waitForDropIn(*dialog);
    dialog->getTextEditor().insertTextAtCaret("Kept");
    EXPECT_TRUE(dialog->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dialog->keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    // A name travels by a posted message, so a little more pumping gives a wrongly posted one the
    // time to arrive.
    pump(100);
    EXPECT_TRUE(scene.owner.names.isEmpty());
}

TEST(SxTextEditSimpleDialog, OkTellsTheOwnerOnceWhileSlidingAndReturnMakesANewLine)
{
    DialogScene scene;
    juce::Component::SafePointer<SxTextEditSimpleDialog> dialog =
        new SxTextEditSimpleDialog("signatureDialog", &scene.owner, "Anna", juce::Font(16.0f), true);
    EXPECT_EQ(dialog->getBounds().withY(0), juce::Rectangle<int>(200, 0, 400, 200));
    waitForDropIn(*dialog);
    auto& editor = dialog->getTextEditor();
    EXPECT_EQ(editor.getText(), "Anna");
    // Return goes to the editor here and not to the dialog. The result "Anna\nSmith" also shows
    // that the caret starts behind the initial text.
    EXPECT_TRUE(editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    editor.insertTextAtCaret("Smith");
    EXPECT_EQ(editor.getText(), "Anna\nSmith");

    dialog->buttonClicked(&dialog->getOkButton());
    dialog->buttonClicked(&dialog->getOkButton());
    // Nothing is pumped between the clicks and this check, so the text dialog calls its owner from
    // inside the click, unlike the naming dialog. The second click adds nothing.
    EXPECT_EQ(scene.owner.texts, juce::StringArray{"Anna\nSmith"});
    EXPECT_TRUE(scene.owner.dialogOnScreenWhenTold) << "told before the dialog has left the screen";
    EXPECT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    EXPECT_EQ(scene.owner.texts.size(), 1);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST(SxTextEditSimpleDialog, CancelCallsNothing)
{
    DialogScene scene;
    juce::Component::SafePointer<SxTextEditSimpleDialog> dialog =
        new SxTextEditSimpleDialog("d", &scene.owner, "x", juce::Font(16.0f), true);
    waitForDropIn(*dialog);
    dialog->buttonClicked(&dialog->getCancelButton());
    EXPECT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
    EXPECT_TRUE(scene.owner.texts.isEmpty());
}

TEST(SxNamingDialog, SnapshotOfTheDroppedInDialog)
{
    DialogScene scene;
    ColorComponent background;
    background.mColour = juce::Colour(52, 52, 52);
    // Index 0 puts the background behind everything else, so the snapshot has one known colour
    // around the dialog.
    scene.window.root.addAndMakeVisible(background, 0);
    background.setBounds(scene.window.root.getLocalBounds());
    juce::Component::SafePointer<SxNamingDialog> dialog = new SxNamingDialog("savePresetDialog", &scene.owner, "Name");
    waitForDropIn(*dialog);
    dialog->getTextEditor().insertTextAtCaret("Soft Chalk");
    const auto image = scene.window.root.createComponentSnapshot({150, 0, 500, 170}, true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "widgets_naming_dialog.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/naming_dialog", test_support::golden::textRendering));
    delete dialog.getComponent();
}

TEST(SxDialogs, EachDialogHoldsTheDocumentUntilItHasGoneAndAConfirmedNameHoldsItAsWork)
{
    // What would change the document waits while a dialog asks about it; once a name is confirmed
    // it is work the document still has to do (a quit waits for it) until the owner has it.
    struct Case
    {
        const char* what;
        bool naming;
        bool ok;
    };
    const Case cases[] = {
        {"a name confirmed", true, true},
        {"a name cancelled", true, false},
        {"a text confirmed", false, true},
        {"a text cancelled", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DialogScene scene;
        // No hold count can be -1, so a callback that never ran differs from one that ran without
        // a hold.
        int workWhenTold = -1;
        scene.owner.whenTold = [&] { workWhenTold = scene.host.workHolds; };
        juce::Component::SafePointer<SxDialogPanelComponent> dialog;
        std::function<void()> click;
        if (c.naming)
        {
            auto* naming = new SxNamingDialog("d", &scene.owner, "Name");
            dialog = naming;
            waitForDropIn(*naming);
            naming->getTextEditor().insertTextAtCaret("Soft");
            click = [naming, &c] { naming->buttonClicked(c.ok ? &naming->getOkButton() : &naming->getCancelButton()); };
        }
        else
        {
            auto* editing = new SxTextEditSimpleDialog("d", &scene.owner, "Anna", juce::Font(16.0f), false);
            dialog = editing;
            waitForDropIn(*editing);
            click = [editing, &c]
            { editing->buttonClicked(c.ok ? &editing->getOkButton() : &editing->getCancelButton()); };
        }
        EXPECT_EQ(scene.host.questionHolds, 1) << "held while it asks";
        EXPECT_EQ(scene.host.workHolds, 0);
        click();
        // The sum proves there is one hold and no gap. A confirmed name moves it from question to
        // work (0 + 1); the other three cases keep the question hold (1 + 0).
        EXPECT_EQ(scene.host.questionHolds + scene.host.workHolds, 1) << "held while it slides away";
        EXPECT_EQ(scene.host.workHolds, c.naming && c.ok ? 1 : 0);
        ASSERT_TRUE(pumpUntil([&] { return dialog == nullptr; }));
        EXPECT_EQ(scene.host.questionHolds + scene.host.workHolds, 0) << "let go once it has gone";
        if (c.naming && c.ok)
        {
            // The value was taken inside nameEntered, so the work hold may be released only after
            // the owner has been called.
            EXPECT_EQ(workWhenTold, 1) << "the confirmed name is work until the owner has it";
        }
    }
}
