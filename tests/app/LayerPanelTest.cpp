// The layer panel: selection, removal, adding at the limit, duplication, the pop-over items, the
// reset question, visibility, renaming, sub-layer rows and the opacity slider, all through mouse
// events on a real window.
#include "tests/app/LayerPanelSupport.h"

#include "layers/LayerRegistry.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxLabel.h"
#include "widgets/SxSlider.h"

using layer_panel_test::PanelScene;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// Passed to window.click to turn a plain click into one that toggles a row within a larger
// selection.
const auto ctrl = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);

/** Selects the rows given by index exclusively, as Ctrl-clicks would. */
void selectRows(PanelScene& scene, const std::vector<int>& rows)
{
    // A null layer with the exclusive flag empties the selection, so an empty list of rows leaves
    // nothing selected. Each later call passes false and adds its layer to those already chosen.
    scene.manager.selectLayer(nullptr, true);
    for (int index : rows)
        scene.manager.selectLayer(&scene.row(index).getLayer(), false);
    // The selection was changed through the manager and not through the panel, so the rows are
    // refreshed by hand. Going this way also leaves the delegate and listener counters at zero,
    // which the tables of expected calls rely on.
    for (int i = 0; i < scene.panel->getNumRows(); ++i)
        scene.row(i).update();
}

// Looks at direct children only, in child order, and gives the first one of type T, or null if
// there is none. A component nested deeper is not found.
template <typename T> T* findChild(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<T*>(child))
            return found;
    return nullptr;
}
} // namespace

TEST(LayerPanel, BuildsOneRowPerLayerTopFirst)
{
    // Names are given from the bottom of the stack up, and row indices follow the same order: row
    // 0 is the lowest layer although it is drawn last in the list.
    PanelScene scene({"Paper", "Pastel", "Chalk"});
    ASSERT_EQ(scene.panel->getNumRows(), 3);
    EXPECT_EQ(scene.rowNames(), juce::StringArray({"Paper", "Pastel", "Chalk"}));
    EXPECT_LT(scene.row(2).getY(), scene.row(1).getY()) << "the top of the stack is listed first";
    // The pitch is one pixel more than the 41 of a row without sub-layers.
    EXPECT_EQ(scene.row(1).getY() - scene.row(2).getY(), 42);
    EXPECT_EQ(scene.row(0).getName(), "Layer0");
    EXPECT_NE(scene.row(0).getLockIcon(), nullptr) << "the paper row shows the lock";
    EXPECT_EQ(scene.row(1).getLockIcon(), nullptr);
    EXPECT_TRUE(scene.row(1).getVisibilityBox()->isVisible());
    EXPECT_EQ(scene.row(1).getNameItem()->getLabel()->getText(), "Pastel");

    scene.manager.appendLayer(new layer_panel_test::AlwaysRenderedLayer());
    // Appending to the manager does not make a row by itself. Row 3 exists only after this update,
    // so the order of these two calls matters.
    scene.panel->update();
    EXPECT_FALSE(scene.row(3).getVisibilityBox()->isVisible()) << "a layer that always renders cannot be hidden";
}

TEST(LayerPanel, SelectionByClicks)
{
    // For selectAll the row number in the table has no effect on the outcome, because the panel
    // method is called instead of a click.
    enum Action
    {
        plainClick,
        ctrlClick,
        selectAll
    };
    const struct
    {
        const char* what;
        std::vector<int> selectedBefore;
        Action action;
        int row;
        juce::StringArray selectedAfter;
        // Select All is the case that separates the two counters: with four rows the delegate is
        // called four times and ends with a null layer, while the selection listener hears of the
        // change once.
        int delegateCalls;
        const char* delegateTold; // "" for none
        int listenerCalls;
    } cases[] = {
        {"plain click selects the row alone", {1}, plainClick, 0, {"A"}, 1, "A", 1},
        {"plain click on the only selected row does nothing", {1}, plainClick, 1, {"B"}, 0, "", 0},
        {"Ctrl-click on the only selected row leaves none", {1}, ctrlClick, 1, {}, 1, "", 1},
        {"Ctrl-click leaving one selected names it", {0, 1}, ctrlClick, 1, {"A"}, 1, "A", 1},
        {"Ctrl-click adding a second names none", {0}, ctrlClick, 2, {"A", "C"}, 1, "", 1},
        {"Select All", {1}, selectAll, 0, {"A", "B", "C", "D"}, 4, "", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Four rows in a list 109 high: the view shows the lower three, the lowest one in part.
        PanelScene scene({"A", "B", "C", "D"}, 140);
        // Must come before the click, as the table's expected counts cover only what the action
        // itself causes.
        selectRows(scene, c.selectedBefore);
        scene.panel->getScroller()->setViewPosition(0, 40);
        const auto viewBefore = scene.panel->getScroller()->getViewPosition();
        // A viewport limits the position to what its content allows. If the list became too short
        // to scroll by 40, the later check that a click never scrolls would prove little, so the
        // test stops here.
        ASSERT_EQ(viewBefore.y, 40);
        // Worked out after scrolling, since the place of a row in the window moves with the view.
        // Row 0 lies three pitches, 126 pixels, below row 3, so at scroll 40 it starts about 86
        // down the 109 high view and a click 10 pixels into it still lands.
        const auto clickAt = scene.onRow(c.row, 50, 10);
        if (c.action == plainClick)
            scene.window.click(clickAt);
        else if (c.action == ctrlClick)
            scene.window.click(clickAt, ctrl);
        else
            scene.panel->selectAll();

        EXPECT_EQ(scene.selectedNames(), c.selectedAfter);
        EXPECT_EQ(scene.delegate.layerSelectedCalls, c.delegateCalls);
        // A null layer is turned into an empty string so that it can be compared with the ""
        // entries of the table. Null is a real message here: it is what the delegate gets when
        // none or several layers are selected.
        EXPECT_EQ(scene.delegate.lastSelected != nullptr ? scene.delegate.lastSelected->getLayerName() : juce::String(),
                  juce::String(c.delegateTold));
        EXPECT_EQ(scene.selectionListener.calls, c.listenerCalls);
        EXPECT_EQ(scene.panel->getScroller()->getViewPosition(), viewBefore) << "a row click never scrolls";
        // Holds for all rows and not just the clicked one, as a click can also deselect others
        // whose names must then stop being editable.
        for (int i = 0; i < scene.panel->getNumRows(); ++i)
            EXPECT_EQ(scene.row(i).getNameItem()->getLabel()->isEditableOnSingleClick(),
                      scene.row(i).getLayer().isSelected())
                << "only selected rows edit their name";
    }
}

// Each case presses the remove button once and then checks the stack, the rows, the new selection
// and what the delegate was told. A removal leaves one row selected as long as any remain.
TEST(LayerPanel, RemovingRows)
{
    const struct
    {
        const char* what;
        juce::StringArray layers;
        std::vector<int> selected;
        juce::StringArray remaining;
        juce::StringArray selectedAfter;
    } cases[] = {
        {"the only row", {"A"}, {0}, {}, {}},
        {"the lowest row selects the new lowest", {"A", "B", "C"}, {0}, {"B", "C"}, {"B"}},
        {"a middle row selects the row below", {"A", "B", "C"}, {1}, {"A", "C"}, {"A"}},
        {"the top row selects the row below", {"A", "B", "C"}, {2}, {"A", "B"}, {"B"}},
        {"two selected rows select the top row", {"A", "B", "C", "D"}, {0, 2}, {"B", "D"}, {"D"}},
        {"the paper stays when selected with others", {"Paper", "A", "B"}, {0, 2}, {"Paper", "A"}, {"A"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PanelScene scene(c.layers);
        selectRows(scene, c.selected);
        // Taken from the manager before the press, to be compared with the size the delegate
        // recorded when it was warned of the change.
        const int before = scene.manager.getNumLayers();
        scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
        // Rows move and fade over time, so the message loop runs until they are at rest before
        // anything is compared.
        scene.settle();

        EXPECT_EQ(scene.stackNames(), c.remaining);
        EXPECT_EQ(scene.rowNames(), c.remaining) << "rows follow the stack";
        EXPECT_EQ(scene.selectedNames(), c.selectedAfter);
        // One snapshot for the whole press, also when two rows go, so a single undo brings both
        // back.
        EXPECT_EQ(scene.delegate.undoSnapshots, 1);
        // getFirst on an empty array gives a default value instead of failing, so an absent
        // warning is caught here first.
        ASSERT_FALSE(scene.delegate.stackSizesBeforeChange.isEmpty());
        EXPECT_EQ(scene.delegate.stackSizesBeforeChange.getFirst(), before)
            << "the preview render is stopped before any layer goes";
        EXPECT_TRUE(scene.delegate.deletingChanges.getFirst());
        if (c.remaining.isEmpty())
        {
            EXPECT_EQ(scene.delegate.lastSelected, nullptr) << "no current layer is left";
            // With no rows left there is nothing to scroll, and the view has to be back at the
            // top.
            EXPECT_EQ(scene.panel->getScroller()->getViewPositionY(), 0);
        }
    }
}

TEST(LayerPanel, PaperAloneCannotBeRemoved)
{
    PanelScene scene({"Paper", "A"});
    // Selecting an ordinary layer first shows that the button's state follows the selection, so
    // the disabled state below is due to the paper.
    scene.window.click(scene.onRow(1));
    EXPECT_TRUE(scene.panel->getRemoveLayerButton()->isEnabled());
    scene.window.click(scene.onRow(0));
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"Paper"});
    EXPECT_FALSE(scene.panel->getRemoveLayerButton()->isEnabled());
    scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
    // A disabled button ignores the mouse, so the click above never reaches the handler. Calling
    // it directly tests the handler's own check, which has to hold even without the button's
    // state.
    scene.panel->controlChanged(scene.panel->getRemoveLayerButton());
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"Paper", "A"})) << "even a forced press keeps the paper";
}

TEST(LayerPanel, AddButtonFollowsTheLayerLimit)
{
    // Nine rows are one short of the limit of ten, so one addition is allowed and must turn the
    // button off.
    PanelScene scene({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
    scene.window.click(scene.onRow(8));
    scene.window.click(scene.centreOf(*scene.panel->getAddLayerButton()));
    auto* popover = scene.panel->getPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->getName(), "addLayerButtonComboBox");
    // The count is checked before an item is fetched by index.
    ASSERT_EQ(popover->getNumItems(), 3);
    // Item 1 of the three is the one that adds a Chalk layer, as the name check below relies on.
    scene.window.click(scene.centreOf(popover->getItemButton(1)));
    scene.settle();

    ASSERT_EQ(scene.panel->getNumRows(), 10);
    // Index 9 is the tenth and topmost entry. Row 8 was selected, so directly above it is also the
    // top of the stack.
    EXPECT_EQ(scene.stackNames()[9], "Chalk") << "added above the selected top layer";
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"Chalk"});
    EXPECT_EQ(scene.row(9).getAlpha(), 1.0f) << "the new row has faded in";
    EXPECT_FALSE(scene.panel->getAddLayerButton()->isEnabled()) << "ten rows reach the limit";
    EXPECT_EQ(scene.delegate.undoSnapshots, 1);

    scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
    // Removing the new layer brings the count from ten back to nine, which is below the limit, so
    // the add button must come back on without an explicit refresh from the test.
    EXPECT_EQ(scene.panel->getNumRows(), 9);
    EXPECT_TRUE(scene.panel->getAddLayerButton()->isEnabled());
}

TEST(LayerPanel, AddedLayerGoesAboveTheSelection)
{
    PanelScene scene({"A", "B", "C"});
    scene.window.click(scene.onRow(0));
    // The index -1 asks for the place directly above the selected layer: with row 0 selected, New
    // lands at 1 and B and C move up by one.
    scene.panel->addLayer(new layer_panel_test::NamedLayer("New"), -1);
    scene.settle();
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "New", "B", "C"}));
    EXPECT_EQ(scene.rowNames(), scene.stackNames());
    EXPECT_EQ(scene.row(1).getY() - scene.row(2).getY(), 42) << "rows settle in stack order";
    // Index 0 does not insert at the bottom. Only -1 has the meaning shown above, so callers
    // cannot use this argument as a position.
    scene.panel->addLayer(new layer_panel_test::NamedLayer("Top"), 0);
    EXPECT_EQ(scene.stackNames().joinIntoString(","), "A,New,B,C,Top") << "any other index appends";
}

TEST(LayerPanel, DuplicatingOneLayer)
{
    PanelScene scene({"Paper", "Chalk", "Pastel"});
    scene.window.click(scene.onRow(1));
    // Layer numbers run one ahead of row numbers, because the manager's layer 0 has no row. Layer
    // 2 is therefore row 1, the selected Chalk.
    scene.layer(2).strength = 0.8f;
    scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
    auto* popover = scene.panel->getPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->getName(), "duplicateLayerPopoverBox");
    // The handler is called directly instead of clicking the item, so the transparent first state
    // can be read before settle lets the fade run. The pop-over is still open after this and is
    // dismissed by the test.
    scene.panel->itemChosen(popover, 0);
    EXPECT_EQ(scene.row(2).getAlpha(), 0.0f) << "the copy starts transparent";
    popover->getCallOutBox()->dismiss();
    scene.settle();

    EXPECT_EQ(scene.stackNames(), juce::StringArray({"Paper", "Chalk", "Chalk copy", "Pastel"}));
    EXPECT_EQ(scene.rowNames(), scene.stackNames());
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"Chalk copy"});
    // Layer 3 is row 2, the copy directly above its original.
    EXPECT_FLOAT_EQ(scene.layer(3).strength, 0.8f) << "the copy carries the settings";
    EXPECT_EQ(scene.row(2).getAlpha(), 1.0f) << "and fades in";
    EXPECT_EQ(scene.delegate.undoSnapshots, 1);
    EXPECT_EQ(scene.delegate.focusCalls, 1);
    // A lower bound, since the number of renders while the loop runs is not fixed by this test.
    EXPECT_GE(scene.listener.renders, 1) << "the copy is rendered";
}

// Items 0 to 3 are duplicate, reset, save as preset and save as default. The last is left out when
// the delegate has no default settings. Reset is available in each case, while the others depend
// on the selection and the limit.
TEST(LayerPanel, DuplicateListItems)
{
    const struct
    {
        const char* what;
        juce::StringArray layers;
        std::vector<int> selected;
        // In the case at the limit two layers meet a maximum of two: duplicating is off, yet
        // saving a preset stays on because it adds no layer.
        int maxLayers;
        bool defaults;
        int items;
        bool duplicateEnabled, presetEnabled;
    } cases[] = {
        {"an effect selected", {"Paper", "A"}, {1}, 10, true, 4, true, true},
        {"the paper alone", {"Paper", "A"}, {0}, 10, true, 4, false, false},
        {"nothing selected", {"Paper", "A"}, {}, 10, true, 4, false, false},
        {"at the limit", {"A", "B"}, {1}, 2, true, 4, false, true},
        {"without default settings", {"A"}, {0}, 10, false, 3, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PanelScene scene(c.layers);
        scene.delegate.maxLayers = c.maxLayers;
        scene.delegate.defaults = c.defaults;
        // The panel is built again so that it is constructed with the limit and default settings
        // of this case. The assignment makes the new panel first and then deletes the old one.
        scene.panel = std::make_unique<LayerController>(&scene.delegate, &scene.manager);
        // The delegate holds a plain pointer to the panel, which would otherwise still point at
        // the deleted one.
        scene.delegate.panel = scene.panel.get();
        // A new panel has no parent and no size. Without both, the clicks below would not find its
        // buttons.
        scene.window.root.addAndMakeVisible(scene.panel.get());
        scene.panel->setBounds(0, 0, 256, 300);
        scene.panel->update();
        selectRows(scene, c.selected);

        scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
        auto* popover = scene.panel->getPopover();
        ASSERT_NE(popover, nullptr);
        ASSERT_EQ(popover->getNumItems(), c.items);
        EXPECT_EQ(popover->getItemButton(0).isEnabled(), c.duplicateEnabled);
        EXPECT_TRUE(popover->getItemButton(1).isEnabled());
        EXPECT_EQ(popover->getItemButton(2).isEnabled(), c.presetEnabled);
        popover->getCallOutBox()->dismiss();
    }
}

TEST(LayerPanel, PopoverChoicesReachTheApplication)
{
    PanelScene scene({"A"});
    scene.window.click(scene.onRow(0));
    // Choosing an item closes the list, so the button is pressed again for the second one. Item 3
    // is there only while the delegate offers default settings.
    for (int item : {2, 3})
    {
        scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
        scene.window.click(scene.centreOf(scene.panel->getPopover()->getItemButton(item)));
    }
    EXPECT_EQ(scene.delegate.presetSaves, 1);
    EXPECT_EQ(scene.delegate.defaultSaves, 1);
}

TEST(LayerPanel, DuplicatingSeveralLayersRespectsTheLimit)
{
    {
        PanelScene scene({"A", "B", "C"});
        // Copies of several layers go to the top of the stack in their old order, unlike a single
        // copy, which is placed directly above its original.
        selectRows(scene, {0, 2});
        scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
        scene.window.click(scene.centreOf(scene.panel->getPopover()->getItemButton(0)));
        scene.settle();
        EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B", "C", "A copy", "C copy"}));
        EXPECT_EQ(scene.rowNames(), scene.stackNames());
    }
    {
        // Two copies would make eleven layers: none is added and the user is told.
        PanelScene scene({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
        selectRows(scene, {0, 4});
        scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
        scene.window.click(scene.centreOf(scene.panel->getPopover()->getItemButton(0)));
        // Ten and not nine, as the manager also counts its layer 0, which has no row. The rows
        // checked next are the nine that count towards the limit.
        EXPECT_EQ(scene.manager.getNumLayers(), 10);
        EXPECT_EQ(scene.panel->getNumRows(), 9);
        // The limit is checked before the snapshot, so a refused request leaves no empty step in
        // the undo history.
        EXPECT_EQ(scene.delegate.undoSnapshots, 0);
        auto* alert = findChild<SxAlertComponent>(scene.window.root);
        ASSERT_NE(alert, nullptr) << "the \"Too Many Layers\" alert is shown";
        EXPECT_EQ(alert->getName(), "ExceededLayers");
        // The alert animates in, and its button is pressed only once that has ended.
        ASSERT_TRUE(pumpUntil([&] { return !alert->getAnimator().isAnimating(); }));
        // triggerClick posts a message instead of acting at once, so the alert is still there when
        // this call returns.
        alert->getDoneButton().triggerClick();
        // Searches the window afresh each time instead of using the alert pointer, which is no
        // longer valid once the alert has gone.
        EXPECT_TRUE(pumpUntil([&] { return findChild<SxAlertComponent>(scene.window.root) == nullptr; }));
    }
}

TEST(LayerPanel, ResetAsksFirst)
{
    for (const bool confirm : {false, true})
    {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        PanelScene scene({"A", "B"});
        scene.window.click(scene.onRow(1));
        scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
        scene.window.click(scene.centreOf(scene.panel->getPopover()->getItemButton(1)));
        // The question appears through the message loop, so its pointer is fetched only after
        // waiting for it.
        ASSERT_TRUE(pumpUntil([] { return widgets_test::currentAlert() != nullptr; }));
        auto* alert = widgets_test::currentAlert();
        EXPECT_EQ(alert->getName(), "Reset Layers?");
        EXPECT_EQ(scene.host.questionHolds, 1) << "a photo handed over meanwhile waits for the answer";
        // The modal result decides: 1 stands for OK and resets, 0 stands for Cancel and must leave
        // the stack as it was.
        alert->exitModalState(confirm ? 1 : 0);
        // The answer arrives through the message loop.
        if (confirm)
        {
            EXPECT_TRUE(pumpUntil([&] { return scene.delegate.resets == 1; }));
        }
        // Cancel has no event to wait for, so the loop runs for a while to give an unwanted reset
        // the chance to show up.
        pump(100);

        EXPECT_EQ(scene.delegate.resets, confirm ? 1 : 0);
        // The hold taken while the question was open has to be released on both answers, or a
        // waiting photo would never be let through.
        EXPECT_EQ(scene.host.questionHolds, 0);
        const juce::StringArray expected = confirm ? juce::StringArray{"Reset"} : juce::StringArray{"A", "B"};
        EXPECT_EQ(scene.stackNames(), expected);
        EXPECT_EQ(scene.rowNames(), expected) << "rows are made again for a replaced stack";
    }
}

TEST(LayerPanel, ButtonsAndMouseWaitForAPicture)
{
    PanelScene scene({"A", "B"});
    // The delegate now reports no picture, and from here on each of the three buttons must do
    // nothing.
    scene.delegate.picture = false;
    scene.window.click(scene.centreOf(*scene.panel->getDuplicateLayerButton()));
    scene.window.click(scene.centreOf(*scene.panel->getAddLayerButton()));
    // Selects through the manager, which is not blocked, so that the remove button has a layer it
    // could delete and its refusal means something.
    selectRows(scene, {0});
    scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
    EXPECT_EQ(scene.panel->getPopover(), nullptr);
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B"}));
}

TEST(LayerPanel, StackReplacedBehindThePanelIsShownBeforeUse)
{
    PanelScene scene({"A", "B", "C"});
    scene.manager.removeAllLayers(false, true);
    scene.manager.appendLayer(new layer_panel_test::NamedLayer("X"));
    scene.manager.appendLayer(new layer_panel_test::NamedLayer("Y"));
    // X and Y are layers 1 and 2, so this selects Y, the layer the remove button takes away
    // further down.
    scene.manager.selectLayer(scene.manager.getLayer(2), true);
    // The rows still show the deleted layers; a press on the list must not reach them.
    const auto onOldTopRow = scene.onRow(2);
    // The position was stored beforehand because this press makes the panel rebuild its rows:
    // three become two, and row 2 can no longer be asked for its place when the button is
    // released.
    scene.window.press(onOldTopRow);
    scene.window.release(onOldTopRow);
    EXPECT_EQ(scene.rowNames(), juce::StringArray({"X", "Y"}));
    scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
    EXPECT_EQ(scene.stackNames(), juce::StringArray{"X"});
    EXPECT_EQ(scene.rowNames(), juce::StringArray{"X"});

    // Indices from outside the list are checked.
    for (int index : {-1, 1, 99})
        scene.panel->removeItemAt(index);
    // Null and the indices above, below zero and past the single row, must all leave X in place.
    scene.panel->removeLayer(nullptr);
    EXPECT_EQ(scene.stackNames(), juce::StringArray{"X"});
    scene.panel->removeItemAt(0);
    EXPECT_EQ(scene.stackNames(), juce::StringArray{});

    // A stack filled to the limit behind the panel's back: the add button follows when asked.
    for (int i = 0; i < 10; ++i)
        scene.manager.appendLayer(new layer_panel_test::NamedLayer("L" + juce::String(i)));
    scene.panel->update();
    scene.panel->updateAddButton();
    EXPECT_FALSE(scene.panel->getAddLayerButton()->isEnabled());
}

TEST(LayerPanel, Visibility)
{
    {
        SCOPED_TRACE("hiding the top layer");
        PanelScene scene({"A", "B", "C"});
        // Each layer counts its own renders. The sum shows whether any of them ran, apart from the
        // preview render counted by the listener.
        const int rendersBefore = scene.rendersOf(1) + scene.rendersOf(2) + scene.rendersOf(3);
        scene.window.click(scene.centreOf(*scene.row(2).getVisibilityBox()));
        EXPECT_FALSE(scene.layer(3).isVisible());
        EXPECT_EQ(scene.listener.renders, 1) << "the preview is rendered again";
        EXPECT_EQ(scene.rendersOf(1) + scene.rendersOf(2) + scene.rendersOf(3), rendersBefore)
            << "no layer needs rendering";
        EXPECT_EQ(scene.delegate.skippedIndicators, 1) << "so the render shows no busy indicator";
        EXPECT_EQ(scene.delegate.undoSnapshots, 1);
        EXPECT_EQ(scene.selectedNames(), juce::StringArray{}) << "the check box selects nothing";

        // The second press shows the layer again. Its earlier result is still good, so both
        // presses count as cheap renders and the skipped indicators rise to two.
        scene.window.click(scene.centreOf(*scene.row(2).getVisibilityBox()));
        EXPECT_TRUE(scene.layer(3).isVisible());
        EXPECT_EQ(scene.delegate.skippedIndicators, 2) << "shown again while clean: no indicator either";
        EXPECT_EQ(scene.delegate.undoSnapshots, 2);
    }
    {
        SCOPED_TRACE("hiding a lower layer");
        PanelScene scene({"A", "B", "C"});
        // The lowest layer is the input of those above. Hiding it makes B and C each render once
        // more, in contrast to hiding the top layer, which changes nobody's input.
        const int aBefore = scene.rendersOf(1), bBefore = scene.rendersOf(2), cBefore = scene.rendersOf(3);
        scene.window.click(scene.centreOf(*scene.row(0).getVisibilityBox()));
        EXPECT_FALSE(scene.layer(1).isVisible());
        EXPECT_EQ(scene.rendersOf(1), aBefore) << "a hidden layer does not render";
        EXPECT_EQ(scene.rendersOf(2), bBefore + 1);
        EXPECT_EQ(scene.rendersOf(3), cBefore + 1);
        EXPECT_EQ(scene.delegate.skippedIndicators, 0) << "a real render shows its indicator";
        EXPECT_EQ(scene.delegate.undoSnapshots, 1);
    }
}

TEST(LayerPanel, RenamingThroughTheName)
{
    // Counts the editors the label opens: another window may take the keyboard focus from an
    // editor (which then closes) while the message loop runs.
    struct EditorCount : juce::Label::Listener
    {
        int shown = 0;
        void labelTextChanged(juce::Label*) override {}
        void editorShown(juce::Label*, juce::TextEditor&) override { ++shown; }
    } editors;
    auto rename = [](juce::Label& label, const juce::String& text)
    {
        // Does nothing if the label already has an editor open, so the helper works whether the
        // editor from the previous click survived or was closed by a loss of focus.
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        // A failed assertion here leaves only the lambda, not the test, which carries on with its
        // next check.
        ASSERT_NE(editor, nullptr);
        // The false keeps the editor from announcing the change. The return key below is what
        // commits the text.
        editor->setText(text, false);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        pump(50);
    };

    // The list is 69 high; the view starts below the middle of the top row, whose name still shows.
    PanelScene scene({"A", "B", "C"}, 100);
    scene.panel->getScroller()->setViewPosition(0, 25);
    ASSERT_EQ(scene.panel->getScroller()->getViewPositionY(), 25);
    auto& label = *scene.row(2).getNameItem()->getLabel();
    label.addListener(&editors);
    // A function and not a stored point, because the first click scrolls the list from 25 to 0 and
    // so moves the name in the window. At scroll 25 a point 29 down the row is still just inside
    // the view.
    auto onName = [&] { return scene.onRow(2, 130, 29); };

    scene.window.click(onName());
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"C"}) << "the first click selects";
    EXPECT_EQ(editors.shown, 0);
    // A click on the name scrolls the row into full view, whereas a click elsewhere on a row
    // leaves the view alone.
    EXPECT_EQ(scene.panel->getScroller()->getViewPositionY(), 0) << "and scrolls to the row";
    EXPECT_EQ(scene.delegate.lastSelected, &scene.layer(3));

    scene.window.click(onName());
    // Checked before the rename helper runs, since that opens editors as well and would raise the
    // count.
    EXPECT_EQ(editors.shown, 1) << "the second click edits the name";
    EXPECT_EQ(scene.selectedNames(), juce::StringArray{"C"});

    rename(label, "Dark chalk");
    EXPECT_EQ(scene.layer(3).name, "Dark chalk");
    EXPECT_EQ(scene.delegate.undoSnapshots, 0) << "renaming is not an undo step";
    EXPECT_EQ(scene.listener.renders, 0) << "nor a render";

    rename(label, {});
    EXPECT_TRUE(scene.layer(3).name.isEmpty());
    label.removeListener(&editors);
    // The label takes on the fallback text when the row is refreshed. The layer's own name stays
    // empty.
    scene.panel->update();
    EXPECT_EQ(scene.row(2).getNameItem()->getLabel()->getText(), "C") << "an empty name shows the type name";
}

TEST(LayerPanel, SubLayerRows)
{
    auto* subA = new layer_panel_test::TestSubLayer();
    auto* subB = new layer_panel_test::TestSubLayer();
    subB->name = "Second";
    PanelScene scene({"A", "B"});
    Layer& parent = scene.layer(2);
    parent.showsSubLayers = true;
    parent.addSubLayer(subA);
    parent.addSubLayer(subB);
    // The test sets the link back to the parent itself for both sub-layers, before the update that
    // builds their rows.
    subA->parentLayer = subB->parentLayer = &parent;
    scene.panel->update();
    scene.settle();

    auto& row = scene.row(1);
    // 41 for the row itself and 26 for each of the two sub-rows gives 93, which the laid-out
    // height below has to match.
    EXPECT_EQ(row.getItemHeight(), 41 + 2 * 26);
    EXPECT_EQ(row.getHeight(), 93);
    ASSERT_EQ(row.getSubItems().size(), 2u);
    // Sub-items keep the order of the sub-layers, with index 0 drawn lowest, just as the rows do
    // with the stack.
    EXPECT_LT(row.getSubItems()[1]->getY(), row.getSubItems()[0]->getY()) << "the last sub-layer is listed first";

    auto& second = *row.getSubItems()[1];
    scene.window.click(scene.centreOf(*second.getVisibilityBox()));
    EXPECT_FALSE(subB->isVisible());
    EXPECT_EQ(subB->visibilityChanges, 1);

    scene.window.click(scene.centreOf(*second.getNameItem()->getLabel()));
    EXPECT_TRUE(subB->isSelected());
    // The selected item is the sub-row and not its parent row, and this is what the remove button
    // acts on.
    EXPECT_EQ(scene.panel->getSelectedItem(), &second);

    // Only the selected sub-row goes; its neighbour is selected.
    scene.window.click(scene.centreOf(*scene.panel->getRemoveLayerButton()));
    EXPECT_EQ(scene.stackNames(), juce::StringArray({"A", "B"}));
    // The size is asserted first because the next line reads element 0.
    ASSERT_EQ(parent.subLayers.size(), 1);
    EXPECT_EQ(parent.subLayers[0], subA);
    EXPECT_TRUE(subA->isSelected());
}

TEST(LayerPanel, SubRowsMoveAndFindTheirPlace)
{
    PanelScene scene({"A"});
    Layer& parent = scene.layer(1);
    parent.showsSubLayers = true;
    for (const char* name : {"s0", "s1", "s2"})
    {
        auto* sub = new layer_panel_test::TestSubLayer();
        sub->name = name;
        sub->parentLayer = &parent;
        parent.addSubLayer(sub);
    }
    scene.panel->update();
    scene.settle();
    auto& row = scene.row(0);
    auto names = [&]
    {
        juce::StringArray list;
        for (auto* sub : parent.subLayers)
            list.add(sub->getLayerName());
        return list;
    };

    // A click on a sub-row's background picture selects the sub-layer.
    auto& lowest = *row.getSubItems()[0];
    // The point is given in the sub-row's own coordinates, half-way down its 26 pixels, and
    // converted to those of the window's root.
    scene.window.click(scene.window.root.getLocalPoint(&lowest, juce::Point<int>(20, 13)).toFloat());
    EXPECT_TRUE(lowest.getLayer().isSelected());

    // Sub-rows are listed from the last sub-layer down, 26 pixels apart from y 1.
    auto* first = row.getSubItems()[0].get();
    const struct
    {
        // The three slots start at 1, 27 and 53 for indices 2, 1 and 0. A top of 40 is 13 away
        // from both 27 and 53 and goes to index 1, while 41 is only 12 from 53 and goes to index
        // 0. At 400, far below the last slot, the result stays at 0.
        int top, index;
    } places[] = {{1, 2}, {27, 1}, {53, 0}, {40, 1}, {41, 0}, {400, 0}};
    for (const auto& place : places)
    {
        first->setTopLeftPosition(0, place.top);
        EXPECT_EQ(row.nearestSubItemIndex(first), place.index) << place.top;
    }

    // Moves s0 from 0 to 2, so s1 and s2 each drop by one. The sub-layers and the row's sub-items
    // must change together, which is why both lists are checked.
    row.moveSubItem(2, first);
    EXPECT_EQ(names(), juce::StringArray({"s1", "s2", "s0"}));
    // The sub-item object itself is kept and only its place in the list changes, so the plain
    // pointer stays usable for the next moves.
    EXPECT_EQ(row.getSubItems()[2].get(), first);
    row.moveSubItem(0, first);
    EXPECT_EQ(names(), juce::StringArray({"s0", "s1", "s2"}));
    row.moveSubItem(7, first);
    EXPECT_EQ(names(), juce::StringArray({"s0", "s1", "s2"})) << "an index past the list moves nothing";
}

TEST(LayerPanel, SubLayerListAddsToTheSelectedRow)
{
    // Lives on the stack while the registry refers to it, so the registry is cleared again before
    // this test returns.
    layer_panel_test::TestSubLayer prototype;
    // The registered layer prototypes are kept aside and put back at the end, because the
    // registries are shared with the other tests.
    auto saved = getLayerPrototypes();
    clearLayerRegistries();
    // With the registries just emptied this is entry 0, the index that the button's name carries
    // below.
    registerSubLayerEffect(&prototype);
    {
        PanelScene scene({"A", "B"});
        scene.window.click(scene.onRow(0));
        // The handler is called with the button itself, as if it had been pressed, to open the
        // list for the selected row 0.
        scene.panel->controlChanged(scene.panel->getAddSubLayerButton());
        pump(100);
        auto* box = dynamic_cast<SxCallOutBox*>(juce::Component::getCurrentlyModalComponent());
        ASSERT_NE(box, nullptr) << "the list opens in a pop-over";
        juce::Array<juce::Component*> all;
        // The entries are nested inside the pop-over, so its whole tree is searched by name
        // instead of just its direct children.
        sx::getAllDescendants(*box, all);
        juce::Button* entry = nullptr;
        for (auto* component : all)
            if (component->getName() == "gSubLayerEffectRegistry0")
                entry = dynamic_cast<juce::Button*>(component);
        ASSERT_NE(entry, nullptr);
        scene.window.click(scene.centreOf(*entry));

        // Row 0 was selected, and row 0 is layer 1.
        auto& parent = scene.layer(1);
        ASSERT_EQ(parent.subLayers.size(), 1);
        EXPECT_EQ(parent.subLayers[0]->getTypeName(), "Grain");
        EXPECT_TRUE(parent.subLayers[0]->isSelected());
        EXPECT_EQ(scene.row(0).getSubItems().size(), 1u);
        EXPECT_EQ(scene.delegate.undoSnapshots, 1);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "the pop-over closed";

        // Entries are told apart by the index in their names: one outside the registry adds nothing.
        for (const char* name : {"gSubLayerEffectRegistry1", "gSubLayerEffectRegistry-1", "gSubLayerEffectRegistry"})
        {
            // With one registered entry, index 1 is just past the end and -1 is before the start,
            // and the third name has no index at all. The button's text argument is also its
            // component name, which is what the handler reads.
            juce::TextButton stray(name);
            scene.panel->controlChanged(&stray);
        }
        EXPECT_EQ(parent.subLayers.size(), 1);
        EXPECT_EQ(scene.delegate.undoSnapshots, 1);
    }
    // Done after the inner block, so the scene and its panel are gone before the registry loses
    // the prototype.
    clearLayerRegistries();
    for (auto* layer : saved)
        registerLayerPrototype(layer);
}

TEST(LayerPanel, OpacitySlider)
{
    PanelScene scene({"A"});
    scene.manager.appendLayer(new layer_panel_test::OpacityLayer());
    scene.panel->update();
    // The plain layer has no slider, so code that asks a row for one has to expect null.
    EXPECT_EQ(scene.row(0).getOpacitySlider(), nullptr);
    auto* slider = scene.row(1).getOpacitySlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getName(), "layerOpacitySlider");
    EXPECT_EQ(slider->getBounds(), juce::Rectangle<int>(192, 15, 33, 14));
    // The synchronous notification reaches the panel before this call returns, so the layer can be
    // checked on the next line without running the message loop.
    slider->setValue(0.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(scene.manager.getLayer(2)->opacity, 0.4f);
}
