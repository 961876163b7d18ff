/*
 * Attaches a recording add-on to the selected layer of a started program and drives that layer
 * through a project write, a preview render and a control update. Callbacks append their names to
 * a string list owned by the test, so an exact comparison shows both a missing and a repeated
 * notification. Renders are counted apart, under a lock, because they arrive on another thread.
 */
#include "ShellTestSupport.h"

#include "layers/AddonCallback.h"
#include "layers/Layer.h"

using app_test::RunningApp;
using app_test::ScratchUserFolders;

namespace
{
/** Notes each notification's name. */
class NotingAddon : public AddonCallback
{
public:
    // The log is held by reference, so it must outlive the add-on.
    NotingAddon(Layer* layer, juce::StringArray& log) : AddonCallback(layer), notes(log) {}
    void controlsUpdated() override { notes.add("controlsUpdated"); }
    void controlChanged(juce::Component*) override { notes.add("controlChanged"); }
    void buildToolPanel(Layer*) override { notes.add("buildToolPanel"); }
    void loadFromPropertySet(SxPropertySet&, const LayerPersistOptions&) override { notes.add("load"); }
    void saveToPropertySet(SxPropertySet&, const LayerPersistOptions&) override { notes.add("save"); }
    void sourceImageChanged(SxImageRgbaBytes*, int) override { notes.add("sourceImageChanged"); }
    void clearControls() override { notes.add("clearControls"); }
    void imagesBroadcast(SxImageRgbaBytes*, SxImageRgbaBytes*) override { notes.add("imagesBroadcast"); }
    void imagesRestoredBroadcast(SxImageRgbaBytes*, SxImageRgbaBytes*) override { notes.add("imagesRestored"); }
    void render(RenderContext*) override
    {
        // Leaves the unlocked notes alone: the test thread reads and clears that list, while this
        // runs on the render thread.
        const juce::ScopedLock lock(renderLock);
        ++renders;
    }
    juce::StringArray& notes;
    juce::CriticalSection renderLock;
    int renders = 0;
};
} // namespace

TEST(Addons, AnAddOnOnALayerOfTheRunningProgramHearsItsLayer)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();
    auto* layer = component.getLayerManager()->getSelectedLayer();
    ASSERT_NE(layer, nullptr);

    juce::StringArray notes;
    // The test owns this pointer and deletes it below, while the log and the layer are both still
    // alive.
    auto* addon = new NotingAddon(layer, notes);
    EXPECT_EQ(addon->getLayer(), layer);

    // A project write saves the layer once; a render reaches the add-on on the render thread.
    component.writeProjectFile(folders.scratch.file("addon.hhp"));
    EXPECT_EQ(notes, juce::StringArray{"save"});
    layer->setDirty(true);
    component.invalidatePreview();
    ASSERT_TRUE(shell_test::waitForPreview(component));
    {
        const juce::ScopedLock lock(addon->renderLock);
        EXPECT_EQ(addon->renders, 1);
    }
    // Drops "save" and whatever the render step added, so the next comparison sees only what
    // updateControls() causes.
    notes.clear();
    layer->updateControls();
    EXPECT_EQ(notes, juce::StringArray{"controlsUpdated"});

    delete addon;
    EXPECT_TRUE(layer->addons.isEmpty()) << "detached when deleted";
}
