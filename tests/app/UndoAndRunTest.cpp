// The five-deep undo store, the dialogs' type lists and path helpers, and the automated run of the
// real program: a photo in, a full-size drawing out, and an exit status that says whether it was
// written.
#include "AppTestSupport.h"
#include "ShellTestSupport.h"

#include "app/AppSettingsFile.h"
#include "app/FactoryPresets.h"
#include "app/FileDialogTypes.h"
#include "app/StartupLayerSettings.h"
#include "app/SxUndo.h"
#include "app/layerpanel/LayerController.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "layers/CanvasEffectV2.h"
#include "layers/SignatureLayer.h"
#include "platform/OutsideBytes.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SpawnedProcess.h"
#include "widgets/SxChooserSliders.h"
#include "widgets/SxTabControllers.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// A snapshot cut down to one number, enough to tell which push a later undo or redo hands back.
SxPropertySet state(int value)
{
    SxPropertySet set;
    set.setInt("state", value);
    return set;
}

// Gives -1 for a set without the key, which is how the store answers when there is no step to
// take. The tests push only numbers from 0 up, so -1 cannot be mistaken for a snapshot.
int valueOf(const SxPropertySet& set)
{
    return set.containsKey("state") ? set.getIntValue("state") : -1;
}

// Adds up the files of the built-in categories, so the expected numbers follow the presets when
// some are added or removed.
int factoryFileCount()
{
    int files = 0;
    for (const auto& category : getFactoryPresetCategories())
        files += category.files->size();
    return files;
}
} // namespace

// The store keeps a row of snapshots and a position in it. Undo hands back the snapshot before the
// position and redo the one after it, and a step that is not possible gives an empty set and
// leaves the position alone.
TEST(Undo, FiveSnapshotsWithAPositionAndARedoLimit)
{
    SxUndo store;
    EXPECT_EQ(valueOf(store.undo()), -1); // empty store
    store.reset();

    store.push(state(0)); // the set-up snapshot alone: nothing to undo or redo
    EXPECT_EQ(valueOf(store.undo()), -1);
    EXPECT_EQ(store.getCurrent(), 0);
    EXPECT_EQ(valueOf(store.redo()), -1);

    // Five changes after the set-up: the set-up state falls out; four undos reach change 1.
    for (int change = 1; change <= 5; ++change)
        store.push(state(change));
    // Six pushes went into five places, so the row is now 1 to 5 with the position on 5. Undo
    // returns the state before the current one, hence 4 comes first and 1 last.
    for (int expected : {4, 3, 2, 1})
        EXPECT_EQ(valueOf(store.undo()), expected);
    // The position is already on the oldest snapshot. The refused undo must not move it below 0,
    // or the redo that follows would return 1 instead of 2.
    EXPECT_EQ(valueOf(store.undo()), -1);
    EXPECT_EQ(store.getCurrent(), 0);
    for (int expected : {2, 3})
        EXPECT_EQ(valueOf(store.redo()), expected);

    // A new change after undos drops what redo could reach.
    store.push(state(9));
    // The position was on 3 when 9 was pushed, so 9 takes the place after it and the old 4 and 5
    // are out of reach. Undo then gives 3 and redo gives 9.
    EXPECT_EQ(valueOf(store.redo()), -1);
    EXPECT_EQ(valueOf(store.undo()), 3);
    EXPECT_EQ(valueOf(store.redo()), 9);
}

TEST(Undo, TheComponentStepsTheStackBackAndForth)
{
    app_test::ScratchUserFolders folders;
    // A static switch, so it is set before the program starts and put back after the inner block,
    // when the program has been destroyed.
    app_test::RecordingComponent::opensForReal = true;
    {
        app_test::RunningApp running;
        auto& component = running.component();
        SxJPEGImageFormat format;
        juce::Image picture(juce::Image::RGB, 32, 24, true);
        juce::MemoryOutputStream out;
        format.writeImageToStream(picture, out);
        const auto photo = folders.scratch.file("p.jpg");
        photo.replaceWithData(out.getData(), out.getDataSize());
        ASSERT_TRUE(component.openImage(photo, false));
        // No preview thread means that the last change has been drawn. The test waits for this
        // after each step, so that no step starts while the one before is still rendering.
        const auto idle = [&] { return component.getPreviewRenderThread() == nullptr; };
        ASSERT_TRUE(widgets_test::pumpUntil(idle, 400000));
        auto& manager = *component.getLayerManager();
        // The number of layers a fresh photo opens with is measured, not assumed, so a change of
        // the default stack does not break the test.
        const int opened = manager.getNumLayers();
        EXPECT_EQ(component.getUndoStore().getCurrent(), 0);

        // Adds a layer. The snapshot is recorded by hand right after it, which makes the addition
        // the one step that undo can take back.
        component.selectEffect(0, false);
        component.recordUndoSnapshot();
        ASSERT_TRUE(widgets_test::pumpUntil(idle, 400000));
        EXPECT_EQ(manager.getNumLayers(), opened + 1);

        component.undo();
        ASSERT_TRUE(widgets_test::pumpUntil(idle, 400000));
        EXPECT_EQ(manager.getNumLayers(), opened);
        component.redo();
        ASSERT_TRUE(widgets_test::pumpUntil(idle, 400000));
        EXPECT_EQ(manager.getNumLayers(), opened + 1);
        // After the redo the selection has to be on the restored layer, which is the last one in
        // the stack.
        EXPECT_EQ(manager.getSelectedLayer(), manager.getLayers().getLast());
    }
    app_test::RecordingComponent::opensForReal = false;
}

TEST(Undo, UndoingASettingRedrawsFromTheChangedLayerUpAndKeepsTheDrawingShown)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& manager = *component.getLayerManager();
    Layer* changed = manager.getSelectedLayer();
    ASSERT_NE(changed, nullptr);
    const int changedIndex = manager.findLayer(changed);
    // The loops below run from 1 to changedIndex - 1. With an index of 1 they would be empty and
    // the test would pass without having looked at a kept layer.
    ASSERT_GT(changedIndex, 1) << "a layer below the changed one shows what is kept";

    const float opacity = changed->opacity;
    changed->opacity = opacity * 0.5f;
    // The opacity is written straight into the field, so the manager has to be told by hand that
    // this layer and those above it need drawing again.
    manager.invalidateFrom(changed, true);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    component.recordUndoSnapshot();
    auto* drawing = component.getDocumentView()->getDocumentImage();
    // Makes sure that a drawing is on view before the steps begin. Otherwise the later checks
    // against the bare photo would prove nothing.
    ASSERT_NE(drawing, component.getWorkingImage());
    // Remembers the output image of each layer below the changed one. Layer i is stored at i - 1,
    // because the loop starts at layer 1.
    juce::Array<SxImageRgbaBytes*> outputsBelow;
    for (int i = 1; i < changedIndex; ++i)
        outputsBelow.add(manager.getLayer(i)->outputImage);

    // Undo runs first and redo second, each starting from a finished preview.
    for (const bool forward : {false, true})
    {
        if (forward)
            component.redo();
        else
            component.undo();
        // The same pointer as before the step: the old value was put into the existing layer and
        // the stack was not rebuilt. The test's own pointers to the layers depend on this.
        EXPECT_EQ(manager.getLayer(changedIndex), changed) << "the layers stay";
        EXPECT_FLOAT_EQ(changed->opacity, forward ? opacity * 0.5f : opacity);
        // A layer left clean is not drawn again (the preview may have drawn the changed one already).
        for (int i = 1; i < changedIndex; ++i)
        {
            EXPECT_FALSE(manager.getLayer(i)->isDirty()) << "layer " << i << " is not drawn again";
            // An unchanged pointer shows that the layer still holds the picture it had drawn
            // before, so the preview can start from it.
            EXPECT_EQ(manager.getLayer(i)->outputImage, outputsBelow[i - 1]) << i;
        }
        // Checked before the wait for the preview, as the moment in question is the one between
        // the step and the new drawing.
        EXPECT_NE(component.getDocumentView()->getDocumentImage(), component.getWorkingImage())
            << "the drawing stays on the screen while the preview renders, not the bare photo";
        EXPECT_NE(component.getDocumentView()->getDocumentImage(), nullptr);
        EXPECT_EQ(manager.getSelectedLayer(), changed);
        EXPECT_FALSE(changed->getControlComponents().isEmpty()) << "its controls show the restored values";
        ASSERT_TRUE(shell_test::waitForPreview(component));
        EXPECT_NE(component.getDocumentView()->getDocumentImage(), component.getWorkingImage());
    }
}

TEST(Undo, UndoingAnAddedLayerKeepsTheLastDrawingShownWhileTheRestoredStackRenders)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& manager = *component.getLayerManager();
    auto& view = *component.getDocumentView();
    const int opened = manager.getNumLayers();
    component.selectEffect(0, false);
    component.recordUndoSnapshot();
    ASSERT_TRUE(shell_test::waitForPreview(component));
    ASSERT_EQ(manager.getNumLayers(), opened + 1);

    for (const bool forward : {false, true})
    {
        ASSERT_NE(view.getDocumentImage(), nullptr);
        // A copy of the pixels, since the step may replace the image and the layers behind it.
        // Comparing pointers afterwards would not show whether the same picture is still on the
        // screen.
        const ImageRef drawing(view.getDocumentImage()->clone());
        if (forward)
            component.redo();
        else
            component.undo();
        // The layers that drew it are gone, the restored stack has not drawn yet.
        EXPECT_EQ(manager.getNumLayers(), forward ? opened + 1 : opened);
        // The checks that follow are about the time while the render runs, so it must not be over
        // yet. The message loop is not pumped between the step and these lines.
        ASSERT_NE(component.getPreviewRenderThread(), nullptr) << "the restored stack renders";
        auto* shown = view.getDocumentImage();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, component.getWorkingImage()) << "not the bare photo";
        // Compares pixels with the copy, because the view may by now hold the same drawing in
        // another image object.
        EXPECT_TRUE(shown->equals(*drawing)) << "the drawing from before the step";
        ASSERT_TRUE(shell_test::waitForPreview(component));
        // Once the render is over the view must have switched to the new composite and no longer
        // show the one kept for the wait.
        EXPECT_EQ(view.getDocumentImage(), component.getLastComposite()) << "the restored stack's drawing";
    }
}

// Dragging in the colour field changes the paper many times, yet the undo store may grow by one
// snapshot only. The test drives the real pop-over with the mouse, counts the colours that were
// drawn on the way, and then steps back and forth once.
TEST(Undo, ADragInThePaperColourFieldIsOneStep)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& manager = *component.getLayerManager();
    auto* paper = dynamic_cast<CanvasEffectV2*>(manager.getLayer(1));
    ASSERT_NE(paper, nullptr);
    manager.selectLayer(paper, true);
    // The manager's selection is followed by the component's own handler. The colour picker is
    // looked for only after both, as it belongs to the controls of the selected layer.
    component.layerSelected(paper);
    ASSERT_NE(paper->canvasColorPicker.getComponent(), nullptr);
    auto& picker = paper->canvasColorPicker->getColourPicker();
    auto* page = picker.findParentComponentOfClass<SxMainTabComponent>();
    ASSERT_NE(page, nullptr);
    // The picker may lie on a tab page that is not in front. Its page is brought forward, or the
    // wait for the picker to show would run into its limit.
    if (auto* tabs = dynamic_cast<SxMainTabController*>(page->getParentComponent()))
        tabs->selectPageComponent(page);
    ASSERT_TRUE(
        widgets_test::pumpUntil([&] { return picker.isShowing() && widgets_test::layoutSettled(*page); }, 60000));
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const std::uint32_t before = paper->canvasColor;
    const int stepBefore = component.getUndoStore().getCurrent();
    // In a five-deep store the position stops at 4. From 3, one step and two steps would both end
    // at 4 and the count below could not tell them apart. From 2 they end at 3 and 4, so the start
    // may be 2 at most.
    ASSERT_LT(stepBefore + 1, SxUndo::capacity - 1) << "room to see more steps than one";

    app_test::WindowMouse mouse(program.running.window());
    // The selector's colour packed in the form the layer stores, so the two can be compared as
    // plain numbers.
    const auto chosen = [&] { return SxColorPicker::packColour(picker.getColourSelector().getCurrentColour()); };
    std::vector<std::uint32_t> liveColours;
    // Inside the pop-over's modal loop: a drag across the colour field, each move's colour drawn
    // before the next but the last (a move while the busy box is up goes nowhere), then the
    // pop-over closed.
    const auto drag = [&]
    {
        // When something is missing the drag just returns. The test does not pass by that, since
        // the paper then keeps its old colour and the expectations after the pop-over fail.
        if (picker.getCallOutBox() == nullptr)
            return;
        auto& selector = picker.getColourSelector();
        juce::Component* field = nullptr;
        // The selector's children carry no name to go by, so the field is found by shape: not a
        // slider, more than 100 pixels high, and the widest of those. The width sets it apart from
        // the narrow hue bar beside it.
        for (auto* child : selector.getChildren())
            if (dynamic_cast<juce::Slider*>(child) == nullptr && child->getHeight() > 100 &&
                (field == nullptr || child->getWidth() > field->getWidth()))
                field = child;
        if (field == nullptr || !shell_test::waitForPreview(component))
            return;
        // Five points as fractions of the field's size, so the path fits whatever size the
        // pop-over gets. The first is the press, the other four are moves.
        const float path[][2] = {{0.2f, 0.2f}, {0.35f, 0.3f}, {0.5f, 0.45f}, {0.65f, 0.6f}, {0.8f, 0.7f}};
        const auto point = [&](const float* p) { return field->getLocalBounds().getRelativePoint(p[0], p[1]); };
        mouse.press(*field, point(path[0]));
        for (size_t i = 1; i < std::size(path); ++i)
        {
            if (!widgets_test::pumpUntil([&] { return paper->canvasColor == chosen(); }, shell_test::previewMaxMs) ||
                !shell_test::waitForPreview(component))
                break;
            // Noted before the next move, so the list gets the colours of the first four points.
            // The colour of the fifth is read after the pop-over has closed.
            liveColours.push_back(paper->canvasColor);
            mouse.dragTo(*field, point(path[i]));
        }
        // Also reached when the loop breaks off early, so the button is not left pressed.
        mouse.release(*field, point(path[std::size(path) - 1]));
        widgets_test::pumpUntil([&] { return paper->canvasColor == chosen(); }, shell_test::previewMaxMs);
        shell_test::waitForPreview(component);
    };
    // Has to be queued before the click below, because that click does not return while the
    // pop-over is open. The pop-over's own loop then delivers this call.
    juce::MessageManager::callAsync(
        [&]
        {
            drag();
            // Closes the box even when the drag gave up early. Without this the click that opened
            // it would not return.
            if (auto* box = picker.getCallOutBox())
                box->dismiss();
        });
    mouse.click(picker);
    ASSERT_EQ(picker.getCallOutBox(), nullptr);
    ASSERT_TRUE(shell_test::waitForPreview(component));

    const std::uint32_t after = paper->canvasColor;
    EXPECT_EQ(after, chosen());
    EXPECT_NE(after, before);
    // std::unique drops equal neighbours only, so the colours are sorted first. At most four were
    // noted, and three different ones are asked for, which leaves room for two points that give
    // the same colour.
    std::sort(liveColours.begin(), liveColours.end());
    EXPECT_GE(std::unique(liveColours.begin(), liveColours.end()) - liveColours.begin(), 3)
        << "the paper follows the drag";
    EXPECT_EQ(component.getUndoStore().getCurrent(), stepBefore + 1) << "the drag is one step";

    for (const bool forward : {false, true})
    {
        if (forward)
            component.redo();
        else
            component.undo();
        ASSERT_TRUE(shell_test::waitForPreview(component));
        // Looked up again in the stack, not taken from the old pointer, which would dangle if a
        // step had rebuilt the layers.
        auto* shown = dynamic_cast<CanvasEffectV2*>(manager.getLayer(1));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->canvasColor, forward ? after : before) << (forward ? "redo" : "undo");
        EXPECT_EQ(component.getUndoStore().getCurrent(), forward ? stepBefore + 1 : stepBefore);
    }
}

// Builds a history of a signature added, its text applied, its placement moved and another layer
// thrown away, then walks it with undo and redo. At each stop the signature must have the
// placement, text and random values it was shown with.
TEST(Undo, EveryStepBringsBackTheSignatureWhereAndAsItWasShown)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& component = program.running.component();
    auto& manager = *component.getLayerManager();
    LayerController* panel = component.getLayerPanel();
    ASSERT_NE(panel, nullptr);
    Layer* other = manager.getSelectedLayer();
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(other->isPaperLayer()) << "the medium the photo opened with";
    const int opened = manager.getNumLayers();

    // The position is looked up by name in the list the user would see, so a new entry in it does
    // not make the test add another kind of layer.
    component.addLayerChosen(component.getAddLayerNames().indexOf("Signature"));
    auto* added = dynamic_cast<SignatureLayer*>(manager.getSelectedLayer());
    ASSERT_NE(added, nullptr);
    ASSERT_NE(added->textEditor, nullptr);
    ASSERT_NE(added->placementTool, nullptr);
    added->textEditor->setText("Newcomer", true);
    // The typed text reaches the layer later, through the message loop. Apply Text is pressed only
    // when it has arrived, or the old text would be applied.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return added->text == "Newcomer"; }, 60000));
    added->controlChanged(added->applyTextButton.getComponent()); // Apply Text
    ASSERT_TRUE(shell_test::waitForPreview(component));
    // A copy, since the drag below changes the layer's own placement in place. It serves as the
    // old placement for the layer and as the expected one for the last undo.
    const SxPlacement applied = added->placement;

    // The end of a drag: the tool has moved the placement and tells the layer.
    added->placement.centreX -= 17.0f;
    added->placement.centreY += 9.0f;
    // The centre was changed directly, so the corners have to be brought into line with it before
    // the layer is told.
    added->placement.updateCorners();
    added->placementChanged(added->placementTool, &added->placement, applied, true);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const SxPlacement moved = added->placement;
    // Copied out now, because undo and redo may put another layer object in the place of this one.
    const float seed = added->seed, jitter = added->sizeJitter;

    // The bin takes the selected layer, so the other one is selected first. The signature stays in
    // the stack.
    panel->selectLayer(other, false);
    panel->controlChanged(panel->getRemoveLayerButton()); // the bin
    ASSERT_TRUE(shell_test::waitForPreview(component));
    // One layer was added and a different one removed, so the number is back at the start although
    // the signature is still there.
    ASSERT_EQ(manager.getNumLayers(), opened);

    // Finds the signature in the stack as it is now, and gives nullptr if there is none. It is
    // called after each step because the object may have changed.
    const auto signature = [&]() -> SignatureLayer*
    {
        for (auto* layer : manager.getLayers())
            if (auto* found = dynamic_cast<SignatureLayer*>(layer))
                return found;
        return nullptr;
    };
    // The undo takes back the bin, the redo bins the layer again, the next undo brings it back,
    // and the last one takes back the drag. The signature is present at all four stops, also at
    // the one with the smaller number of layers.
    const struct
    {
        bool forward;
        int layers;
        const SxPlacement& placement;
    } steps[] = {
        {false, opened + 1, moved}, {true, opened, moved}, {false, opened + 1, moved}, {false, opened + 1, applied}};
    for (const auto& step : steps)
    {
        const char* what = step.forward ? "redo" : "undo";
        if (step.forward)
            component.redo();
        else
            component.undo();
        ASSERT_TRUE(shell_test::waitForPreview(component));
        EXPECT_EQ(manager.getNumLayers(), step.layers) << what;
        auto* shown = signature();
        ASSERT_NE(shown, nullptr) << what;
        EXPECT_FLOAT_EQ(shown->placement.centreX, step.placement.centreX) << what;
        EXPECT_FLOAT_EQ(shown->placement.centreY, step.placement.centreY) << what;
        EXPECT_FLOAT_EQ(shown->placement.width, step.placement.width) << what;
        EXPECT_FLOAT_EQ(shown->placement.height, step.placement.height) << what;
        EXPECT_EQ(shown->text, "Newcomer") << what;
        // The seed and the jitter are compared exactly, unlike the placement. They decide how the
        // strokes fall, so even a nearly equal value would not be the signature that was shown.
        EXPECT_EQ(shown->seed, seed) << what << ": the strokes that were shown";
        EXPECT_EQ(shown->sizeJitter, jitter) << what;
        // The text editor is one of the layer's controls and may be absent after a step. It is
        // checked only when it exists, and must then show the restored text.
        if (shown->textEditor != nullptr)
        {
            EXPECT_EQ(shown->textEditor->getText(), "Newcomer") << what;
        }
    }
}

TEST(FileDialogs, TypeListsPreselectionAndDefaultExtension)
{
    // The index counts from 1, while the list of types is read from 0. A ".TIF" gives 3 with JPG
    // in first place, and the single project type gives 1. Upper and lower case make no
    // difference, and ".gif" or no ending at all falls back to 2, the PNG entry.
    struct Case
    {
        bool save;
        const char* current;
        const char* pattern;
        const char* firstType;
        int index;
        const char* extension;
    };
    const Case cases[] = {
        {true, "/a/photo.TIF", "*.jpg;*.jpeg;*.png;*.tif", "JPG", 3, "png"},
        {true, "/a/photo.tiff", "*.jpg;*.png", "JPG", 3, "png"},
        {true, "/a/photo.JPEG", "*.jpg", "JPG", 1, "jpg"},
        {true, "/a/photo", "*.jpg;*.png", "JPG", 2, "png"},
        {true, "/a/photo.gif", "", "JPG", 2, "png"},
        {true, "/a/work.hhp", "*.hhp;", "Project", 1, "hhp"},
        {false, "/a/photo.png", "*.jpg;*.png", "All", 1, "png"},
        {false, "/a/x", "*.*", "Anything", 1, "png"},
    };
    for (const auto& c : cases)
    {
        const auto types = chooseFileDialogTypes(c.save, juce::File(c.current), c.pattern);
        EXPECT_EQ(types.types[0].description, c.firstType) << c.current << " " << c.pattern;
        EXPECT_EQ(types.typeIndex, c.index) << c.current << " " << c.pattern;
        EXPECT_EQ(types.defaultExtension, c.extension) << c.current << " " << c.pattern;
    }
    // An empty file with the project pattern still leaves the project type as the only choice.
    EXPECT_EQ(chooseFileDialogTypes(true, {}, "*.hhp;").types.size(), 1);
    EXPECT_EQ(imageOpenFileTypes().size(), 4);

    // The slash at the end does not count as a part of its own, so "a/b/c/" loses "c" and becomes
    // "a/b". A path with nothing above its one part comes back unchanged.
    EXPECT_EQ(removeLastPathComponent("a/b/c/"), "a/b");
    EXPECT_EQ(removeLastPathComponent("/a"), "/a");
    // Backslashes count as separators too. The ".." takes "dir" off "/base/dir", and "x/y.png" is
    // then added to "/base". The folder may end in a slash or not.
    EXPECT_EQ(joinRelativePath("..\\x\\y.png", "/base/dir"), "/base/x/y.png");
    EXPECT_EQ(joinRelativePath("./y.png", "/base/"), "/base/y.png");
    EXPECT_EQ(joinRelativePath("y.png", "/base"), "/base/y.png");
}

TEST(FileDialogs, ANameSavedWithoutAPictureEndingGetsTheDialogsDefault)
{
    // A bare typed name would otherwise reach the writer, which refuses files of no known type.
    const juce::File folder("/tmp/dialogs");
    // The ending is added only when saving, only when there is a default, and only to a name
    // without an ending: "my.drawing" already has one and stays. The empty name stands for a
    // dialog that was cancelled, and nothing may be added to it.
    struct Case
    {
        const char* typed;
        bool saving;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"drawing", true, "png", "drawing.png"},   {"drawing.JPG", true, "png", "drawing.JPG"},
        {"my.drawing", true, "png", "my.drawing"}, {"drawing", true, "", "drawing"},
        {"photo", false, "png", "photo"},          {"", true, "png", ""},
    };
    for (const auto& c : cases)
    {
        // An empty name has to become an empty File. Asking the folder for a child without a name
        // would give a path, not a cancelled dialog.
        const juce::File typed = *c.typed != 0 ? folder.getChildFile(c.typed) : juce::File();
        setFileDialogTestAnswer([&typed](const SxFileDialogRequest&) { return typed; });
        const juce::File chosen = browseForFile("Save", folder, "*.png", c.saving, false, c.extension);
        EXPECT_EQ(chosen.getFileName(), c.expected) << c.typed;
        // A cancelled dialog has no folder to compare. For the others, adding the ending must not
        // move the file elsewhere.
        if (*c.expected != 0)
        {
            EXPECT_EQ(chosen.getParentDirectory(), folder) << c.typed;
        }
    }

    // The picture and project save dialogs pass their own default: the picture's is the preselected
    // type, which follows the file's own type until the user chooses another.
    setFileDialogTestAnswer([&folder](const SxFileDialogRequest&) { return folder.getChildFile("drawing"); });
    // The present file is a ".jpg", so JPG is the preselected type and the bare name gets ".jpg".
    EXPECT_EQ(browseForImageSaveFile(folder.getChildFile("photo.jpg")).getFileName(), "drawing.jpg");
    // The picture dialog gives it to every name that ends in no picture type (only a real ".png"
    // names PNG); a name that asks for a type the program cannot write stays as typed, for the
    // save to refuse.
    const struct
    {
        const char* typed;
        const char* expected;
    } pictureNames[] = {
        {"Mr. Smith portrait", "Mr. Smith portrait.png"},
        {"out.v2", "out.v2.png"},
        {"mypng", "mypng.png"},
        {"drawing.", "drawing.png"},
        {"drawing.TIF", "drawing.TIF"},
        {"weird.bmp", "weird.bmp"},
        {"final.webp", "final.webp"},
    };
    // The present file is a ".png", so ".png" is what gets added. "out.v2" shows the difference
    // from the plain dialog above, which left "my.drawing" alone, and "drawing." must not end up
    // with two dots.
    for (const auto& name : pictureNames)
    {
        setFileDialogTestAnswer([&folder, &name](const SxFileDialogRequest&)
                                { return folder.getChildFile(name.typed); });
        EXPECT_EQ(browseForImageSaveFile(folder.getChildFile("photo.png")).getFileName(), juce::String(name.expected));
    }
    setFileDialogTestAnswer([&folder](const SxFileDialogRequest&) { return folder.getChildFile("drawing"); });
    app_test::RecordingComponent component;
    EXPECT_EQ(component.chooseProjectSaveTarget(folder.getChildFile("project.hhp")).getFileName(), "drawing.hhp");
    // The answer refers to the local folder, so it is removed before the test returns.
    setFileDialogTestAnswer(nullptr);
}

TEST(AutomatedRun, TheProgramDrawsThePhotoSavesItAndExits)
{
    app_test::ScratchUserFolders folders;
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("in photo.jpg"), 900, 600);
    const auto drawing = folders.scratch.file("drawing out.png");
    // A second launch of an interactive program asks whether to look for updates; an automated run
    // has nobody to answer and must not ask.
    const auto updaterSettings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    ASSERT_TRUE(updaterSettings.getParentDirectory().createDirectory());
    // Written without a byte order mark and with plain line feeds, so that the comparison at the
    // end can be exact.
    ASSERT_TRUE(updaterSettings.replaceWithText("DidRunOnce=1\n", false, false, "\n"));

    juce::ChildProcess program;
    // The quotation marks are part of the argument, since no shell is there to take them off. The
    // program has to strip them itself. Tests further down pass the pair without them.
    ASSERT_TRUE(program.start(
        juce::StringArray{TAMSOR_EXE, "-r", "\"" + photo.getFullPathName() + "," + drawing.getFullPathName() + "\""}));
    ASSERT_TRUE(program.waitForProcessToFinish(300000));
    EXPECT_EQ(program.getExitCode(), 0u) << program.readAllProcessOutput();
    ASSERT_TRUE(drawing.existsAsFile());
    ImageRef saved(loadImageFile(drawing));
    ASSERT_NE(saved, nullptr);
    // The saved drawing has the photo's own size, not that of a smaller working image.
    EXPECT_EQ(saved->width, 900);
    EXPECT_EQ(saved->height, 600);
    // The updater's settings are still exactly as written, so the run has left no answer or new
    // state in them.
    EXPECT_EQ(updaterSettings.loadFileAsString().toStdString(), "DidRunOnce=1\n");

    // A photo that cannot be read, or a drawing that cannot be written: the status and the standard
    // error say so, since nobody sees the window.
    const auto broken = folders.scratch.file("broken.jpg");
    broken.replaceWithText("not a photo");
    // A plain file in the place of a folder. Creating anything beneath it fails with ENOTDIR,
    // whatever rights the user running the test has.
    const auto notAFolder = folders.scratch.file("not a folder");
    notAFolder.replaceWithText("a file where the drawing's folder should be");
    const auto none = folders.scratch.file("none.png");
    const auto pair = [](const juce::File& from, const juce::File& to)
    { return (from.getFullPathName() + "," + to.getFullPathName()).toStdString(); };
    const juce::String form =
        "Tamsor: -r takes the photo and the drawing's path joined by a comma, as in: Tamsor -r photo.jpg,drawing.png\n";
    // The expected message may be just a beginning. For the broken photo it ends at the opening
    // bracket, as the reason after it depends on what the decoder says.
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        juce::File drawing; ///< not written
        juce::String told;
        juce::String startupLayers = {}; ///< the default stack the settings give the run
    };
    // A default stack with a paper layer and nothing else. It loads properly, but there is no
    // effect layer, and the run has to refuse to save.
    SxPropertySet paperOnly;
    paperOnly.setInt("LayerCount", 1);
    paperOnly.setInt("SelectedLayer", 1);
    paperOnly.setString("ClassName1", "CanvasEffectV2");
    const Case cases[] = {
        {"unreadable photo",
         {"-r", pair(broken, none)},
         none,
         "Tamsor: \"broken.jpg\" could not be read as a picture ("},
        {"missing photo",
         {"-r", pair(folders.scratch.file("gone.jpg"), none)},
         none,
         "Tamsor: \"gone.jpg\" could not be read as a picture (the file does not exist)."},
        {"unwritable drawing",
         {"-r", pair(photo, notAFolder.getChildFile("none.png"))},
         notAFolder.getChildFile("none.png"),
         "Tamsor: The picture could not be saved as \"" + notAFolder.getChildFile("none.png").getFullPathName() +
             "\": it could not be created there (" + juce::String(std::strerror(ENOTDIR)) + ")."},
        // Runs that can draw nothing say so before they draw.
        {"no photo", {"-r"}, none, form},
        {"a blank for the comma",
         {"-r", photo.getFullPathName().toStdString(), none.getFullPathName().toStdString()},
         none,
         form},
        {"a type it cannot write",
         {"-r", pair(photo, folders.scratch.file("none.bmp"))},
         folders.scratch.file("none.bmp"),
         "Tamsor: The picture could not be saved as \"" + folders.scratch.file("none.bmp").getFullPathName() +
             "\": .bmp is not a type it can be saved as. Pictures are saved as JPEG (.jpg, .jpeg), PNG (.png) or "
             "TIFF (.tif, .tiff).\n"},
        // Last: the settings keep it.
        {"a default stack without an effect layer",
         {"-r", pair(photo, none)},
         none,
         "Tamsor: You must have an effect layer in order to save.\n",
         startupLayerSettingsText(paperOnly)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.startupLayers.isNotEmpty())
        {
            // The settings object lives only in this block and is written out before the program
            // starts, since the program reads the file from the disk.
            const auto settings = openAppSettings(appSettingsOptions("Tamsor"));
            settings->getUserSettings()->setValue("startupLayerSettings", c.startupLayers);
            ASSERT_TRUE(settings->saveIfNeeded());
        }
        // A run that waits (a window nobody sees) is ended at the deadline and fails.
        auto arguments = c.arguments;
        arguments.insert(arguments.begin(), TAMSOR_EXE);
        test_support::SpawnedProcess failing(arguments, {}, folders.scratch.file("failing.txt"), true);
        ASSERT_TRUE(failing.started());
        const auto end = failing.waitForEnd(120000);
        EXPECT_TRUE(end.finished) << end.output.getLastCharacters(2000);
        // A run ended at the deadline has no exit status of its own, so the remaining checks are
        // skipped and the next case goes on.
        if (!end.finished)
            continue;
        EXPECT_EQ(end.exitCode, GenericAppComponent::automationFailedExitCode);
        EXPECT_TRUE(end.output.contains(c.told)) << end.output.getLastCharacters(2000);
        // No drawing may appear at the path that was asked for, not even an empty or partial one.
        EXPECT_FALSE(c.drawing.exists());
    }
}

// Catches what the program logs while renderComplete() is called with the variable unset, empty
// and set to "1". Only the last may write a line.
TEST(AutomatedRun, TheRenderTimeIsWrittenOnlyWhenADeveloperAsksForIt)
{
    struct CapturingLogger : juce::Logger
    {
        // Takes over as the current logger for as long as it lives, and clears the entry when it
        // goes, since JUCE does not own the logger and would keep a dangling pointer.
        CapturingLogger() { juce::Logger::setCurrentLogger(this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String& message) override { lines.add(message); }
        juce::StringArray lines;
    } log;
    app_test::RecordingComponent component;
    for (const char* asked : {static_cast<const char*>(nullptr), ""})
    {
        // Lives for one turn of the loop, so each value is gone before the next is tried.
        const test_support::ScopedEnvironment environment("TAMSOR_RENDER_TIMES", asked);
        component.renderComplete();
    }
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.joinIntoString("\n");

    const test_support::ScopedEnvironment environment("TAMSOR_RENDER_TIMES", "1");
    component.renderComplete();
    ASSERT_EQ(log.lines.size(), 1);
    // Only the start of the line is fixed. The time after it differs from run to run.
    EXPECT_TRUE(log.lines[0].startsWith("Render CompleteTotal : ")) << log.lines[0];
}

TEST(AutomatedRun, APhotoWhoseNameIsNotUtf8DrawsAndSavesBesideItself)
{
    // Old cards and archives name files in Latin-1; the program gets the bytes as they are.
    app_test::ScratchUserFolders folders;
    const auto updaterSettings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    ASSERT_TRUE(updaterSettings.getParentDirectory().createDirectory());
    ASSERT_TRUE(updaterSettings.replaceWithText("DidRunOnce=1\n", false, false, "\n"));
    const std::string base = folders.scratch.folder.getFullPathName().toStdString();
    struct Case
    {
        const char* name;
        std::string folder, stem;
    };
    // Byte strings that are not valid UTF-8. E0 and C3 each open a longer sequence, but a plain
    // character follows, and FF and FE never occur in UTF-8. The second case has such bytes in the
    // folder's name too.
    const Case cases[] = {
        {"Latin-1 name", base, "voil\xe0-photo"},
        {"invalid UTF-8 name in a folder of such a name", base + "/d\xff\xfessins", "x\xc3(-photo"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::mkdir(c.folder.c_str(), 0700);
        // The paths are kept as std::string and go to the system calls as they are. A conversion
        // to text on the way could change the bytes and with them the file that is meant.
        const std::string photo = c.folder + "/" + c.stem + ".jpg";
        const std::string drawing = c.folder + "/" + c.stem + ".png";
        // The photo is first written under a plain name and then renamed by the system call, so
        // the odd bytes need not pass through the image writer.
        const auto written = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 120, 80);
        ASSERT_EQ(::rename(written.getFullPathName().toRawUTF8(), photo.c_str()), 0);

        test_support::SpawnedProcess program({TAMSOR_EXE, "-r", "\"" + photo + "," + drawing + "\""}, {},
                                             folders.scratch.file("output.txt"), true);
        ASSERT_TRUE(program.started());
        const auto end = program.waitForEnd(300000);
        EXPECT_TRUE(end.finished);
        EXPECT_EQ(end.signal, 0) << end.output;
        EXPECT_EQ(end.exitCode, 0) << end.output;
        // Reading back takes the path as raw bytes as well, so a drawing saved under a repaired or
        // replaced name is not found and fails the test.
        ImageRef saved(loadImageFile(platform::fileFromOutside(drawing)));
        ASSERT_NE(saved, nullptr) << "no drawing at the photo's bytes with .png";
        EXPECT_EQ(saved->width, 120);
        EXPECT_EQ(saved->height, 80);
        ::unlink(photo.c_str());
        ::unlink(drawing.c_str());
    }
    ::rmdir(cases[1].folder.c_str());
}

TEST(AutomatedRun, AnOpenInstanceDoesNotTakeTheRunWhereverTheFlagStands)
{
    // The caller waits for the drawing and the status: handed to the open window, the run would end
    // at once with success and nothing written.
    app_test::ScratchUserFolders folders;
    const auto updaterSettings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    ASSERT_TRUE(updaterSettings.getParentDirectory().createDirectory());
    ASSERT_TRUE(updaterSettings.replaceWithText("DidRunOnce=1\n", false, false, "\n"));
    // This instance stays open through both runs, so each new process finds it and has the chance
    // to hand over its arguments.
    app_test::RunningApp open;
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 120, 80);
    const auto drawing = folders.scratch.file("drawing.png");
    const auto pair = (photo.getFullPathName() + "," + drawing.getFullPathName()).toStdString();
    for (const bool flagFirst : {true, false})
    {
        SCOPED_TRACE(flagFirst ? "-r PHOTO,OUT" : "PHOTO,OUT -r");
        // Removes the drawing of the first turn. Otherwise the second could pass on a file it had
        // not written.
        drawing.deleteFile();
        const std::vector<std::string> arguments = flagFirst ? std::vector<std::string>{TAMSOR_EXE, "-r", pair}
                                                             : std::vector<std::string>{TAMSOR_EXE, pair, "-r"};
        test_support::SpawnedProcess program(arguments, {}, folders.scratch.file("output.txt"), true);
        ASSERT_TRUE(program.started());
        const auto end = program.waitForEnd(300000);
        EXPECT_TRUE(end.finished);
        EXPECT_EQ(end.exitCode, 0) << end.output;
        ImageRef saved(loadImageFile(drawing));
        // The exit status alone is not enough, since a run handed to the open window would end
        // with 0 as well. Only the written file tells the two apart.
        ASSERT_NE(saved, nullptr) << "no drawing written; " << end.output;
        EXPECT_EQ(saved->width, 120);
    }
}

TEST(AutomatedRun, AFileSizeLimitFailsTheSaveWithItsReasonAndLeavesNoPartialFile)
{
    // The system stops a write beyond the limit with SIGXFSZ, which ends a program that leaves it
    // at its default, with a partial file left behind and nothing said.
    struct sigaction current
    {
    };
    // With no new action given, this call only reads the present one.
    ASSERT_EQ(sigaction(SIGXFSZ, nullptr, &current), 0);
    // An ignored signal stays ignored across exec. If the test had been started that way, the
    // program would inherit it and survive the limit without doing anything for it.
    ASSERT_EQ(current.sa_handler, SIG_DFL) << "the program must be started as a shell starts it";
    app_test::ScratchUserFolders folders;
    const auto updaterSettings = folders.config.getChildFile("Halvane/Tamsor/Updater.conf");
    ASSERT_TRUE(updaterSettings.getParentDirectory().createDirectory());
    ASSERT_TRUE(updaterSettings.replaceWithText("DidRunOnce=1\n", false, false, "\n"));
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 400, 300);
    // A folder for the drawing alone, so that anything found in it afterwards, under whatever
    // name, was left by the failed save.
    const auto out = folders.scratch.folder.getChildFile("out");
    ASSERT_TRUE(out.createDirectory());
    const auto drawing = out.getChildFile("drawing.png");
    // Settings the user edited by hand, too large to be written again under the limit.
    const auto settingsFile = folders.config.getChildFile("Tamsor/Tamsor.plist");
    // The notes alone are 20000 characters, more than the 16384 bytes allowed. The uneven blanks
    // before "val" are part of what is compared later, so a rewrite that kept the values but
    // changed the layout would show.
    const std::string editedSettings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"presetFavString\"   val=\"Chalk 01.pre\"/>\n"
                                       "  <VALUE name=\"notes\" val=\"" +
                                       std::string(20000, 'n') + "\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE(settingsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(settingsFile.replaceWithData(editedSettings.data(), editedSettings.size()));

    // Files of at most 16 KB: the drawing is larger.
    test_support::SpawnedProcess program({"/bin/bash", "-c", "ulimit -f 16 && exec \"$0\" \"$@\"", TAMSOR_EXE, "-r",
                                          (photo.getFullPathName() + "," + drawing.getFullPathName()).toStdString()},
                                         {}, folders.scratch.file("output.txt"), true);
    // The exec puts the program in the place of the shell, with the limit still in force. The
    // status and the signal checked below are therefore the program's own and not those of bash.
    ASSERT_TRUE(program.started());
    const auto end = program.waitForEnd(300000);
    EXPECT_TRUE(end.finished);
    // No signal ended the program, so the write came back with an error instead. That error is
    // EFBIG, whose text must appear in brackets in the message.
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_NE(end.exitCode, 0) << end.output;
    EXPECT_TRUE(end.output.contains("(" + juce::String(std::strerror(EFBIG)) + ")")) << end.output;
    EXPECT_FALSE(drawing.exists());
    EXPECT_EQ(out.findChildFiles(juce::File::findFiles, false, "*").size(), 0) << "a partial file was left";

    // The settings stay as the user left them, and that changes are not saved is told once.
    EXPECT_EQ(settingsFile.loadFileAsString().toStdString(), editedSettings);
    const juce::String notRewritten = "the settings file could not be rewritten";
    EXPECT_TRUE(end.output.contains(notRewritten + ", \"" + settingsFile.getFullPathName() + "\"")) << end.output;
    EXPECT_TRUE(end.output.contains("changes to them are not saved")) << end.output;
    // The first and the last place where the text occurs are the same, so it was told once. The
    // check above has already made sure that it occurs at all.
    EXPECT_EQ(end.output.indexOf(notRewritten), end.output.lastIndexOf(notRewritten)) << end.output;
    EXPECT_FALSE(end.output.contains("the settings could not be saved")) << end.output;

    // The first start's copy of the factory presets met the limit too: it says so, and leaves each
    // file whole or absent. The next start without the limit makes them all whole.
    const auto presets = folders.config.getChildFile("Tamsor/EffectPresets");
    // Compares the preset files on the disk with the built-in data, byte for byte, and returns how
    // many it looked at. With mustBeThere false an absent file is passed over. With true it is
    // compared like the others and fails by name.
    const auto countFactoryFiles = [&](bool mustBeThere)
    {
        int whole = 0;
        for (const auto& category : getFactoryPresetCategories())
            for (int i = 0; i < category.files->size(); ++i)
            {
                const auto file = presets.getChildFile(category.folderName).getChildFile(category.files->getName(i));
                juce::MemoryBlock onDisk;
                if (!file.existsAsFile() && !mustBeThere)
                    continue;
                EXPECT_TRUE(file.loadFileAsData(onDisk) &&
                            onDisk == juce::MemoryBlock(category.files->getData(i), (size_t)category.files->getSize(i)))
                    << file.getFullPathName() << " holds " << file.getSize() << " bytes";
                ++whole;
            }
        return whole;
    };
    const int writtenUnderTheLimit = countFactoryFiles(false);
    // At least one preset must have met the limit, or the message checked next would have nothing
    // to report.
    EXPECT_LT(writtenUnderTheLimit, factoryFileCount());
    // The number in the message has to match the disk. With 40 presets built in and 37 found
    // whole, it must speak of 3.
    EXPECT_TRUE(end.output.contains(juce::String(factoryFileCount() - writtenUnderTheLimit) +
                                    " factory preset files could not be written: "))
        << end.output;
    // The same folders, but started directly and so without the limit. The second start has to
    // fill in the missing presets and save the drawing.
    test_support::SpawnedProcess again(
        {TAMSOR_EXE, "-r", (photo.getFullPathName() + "," + drawing.getFullPathName()).toStdString()}, {},
        folders.scratch.file("again.txt"), true);
    ASSERT_TRUE(again.started());
    const auto second = again.waitForEnd(300000);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_FALSE(second.output.contains("factory preset")) << second.output;
    EXPECT_EQ(countFactoryFiles(true), factoryFileCount());
    // Without the limit the program may rewrite the settings, so the file need not be the same to
    // the byte. What the user had set must still be in it.
    EXPECT_TRUE(settingsFile.loadFileAsString().contains("Chalk 01.pre"));
}
