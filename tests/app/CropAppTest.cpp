// The crop button: the panel over the photo as opened, the "Crop Image?" question, the document set
// up again on the cut-out, and a second crop starting from the photo as opened.
#include "ShellTestSupport.h"

#include "canvas/CropController.h"
#include "foundation/SxImageRgbaBytes.h"
#include "layers/StaticImageLayer.h"
#include "platform/KeptFile.h"
#include "platform/ProcessFolder.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SegmentController.h"
#include "widgets/SxCallOutBox.h"

using app_test::RealOpens;
using app_test::RunningApp;
using app_test::ScratchUserFolders;
using app_test::WindowMouse;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
// The tests pick crop fractions that land on whole pixels of this size: 0.25 of 400 is column 100
// and 0.1 of 300 is row 30, so they can compare pixels without rounding in the way.
constexpr int photoWidth = 400, photoHeight = 300;

/** The program with a photo open (400 x 300 unless given); preview renders off (the tests look at
    the document). */
struct CropScene
{
    // A constructor cannot use the ASSERT macros, because they return a value-less return from the
    // function, so failures here are recorded with EXPECT and the test goes on. The order matters:
    // the component has to exist before renders are suppressed, and they are suppressed before the
    // open so that the open leaves no preview running.
    explicit CropScene(int width = photoWidth, int height = photoHeight)
    {
        EXPECT_TRUE(running.waitForStartUp());
        component().suppressRenders();
        EXPECT_TRUE(
            component().openImage(app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), width, height), false));
        pump(50);
    }

    app_test::RecordingComponent& component() { return running.component(); }
    // Looks at the component's direct children only, not deeper. A name that is not found records
    // a failure and returns the component itself, because a reference has to refer to something;
    // the test then runs on and may report further failures that follow from this one.
    juce::Component& named(const char* name)
    {
        for (auto* child : component().getChildren())
            if (child->getName() == name)
                return *child;
        ADD_FAILURE() << name;
        return component();
    }

    /** Clicks the crop button and waits for the panel. */
    CropController* openPanel()
    {
        // The result of the wait is not checked here. If the panel does not come in time the
        // function returns nullptr, so a caller has to assert the pointer before using it.
        mouse.click(named("cropButton"));
        pumpUntil([&] { return component().getCropPanel() != nullptr; });
        return component().getCropPanel();
    }

    /** Clicks Apply and answers the question. */
    void apply(const juce::String& answer)
    {
        // The ASSERT macros leave only this helper, not the test that called it, so after a
        // failure here the test still runs its next lines.
        auto* panel = component().getCropPanel();
        ASSERT_NE(panel, nullptr);
        mouse.click(*panel->getApplyButton());
        ASSERT_TRUE(pumpUntil([] { return widgets_test::currentAlert() != nullptr; }));
        auto* question = widgets_test::currentAlert();
        EXPECT_EQ(question->getName(), "Crop Image?");
        EXPECT_TRUE(widgets_test::answerAlert(*question, answer));
        // Both answers close the panel: "OK" crops and "Cancel" does not. A panel pointer taken
        // before this call must therefore not be used after it, and callers read getCrop
        // beforehand.
        ASSERT_TRUE(pumpUntil([&] { return component().getCropPanel() == nullptr; }));
    }

    // Members are built in this order and destroyed in reverse. The scratch folders have to exist
    // before the program starts and outlive it, and the mouse needs the window of a running
    // program, so it comes last.
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    WindowMouse mouse{running.window()};
};
} // namespace

TEST(CropApp, TheButtonOpensThePanelOverTheWholePhoto)
{
    CropScene scene;
    auto& component = scene.component();
    EXPECT_TRUE(scene.named("cropButton").isEnabled()) << "a picture is open";
    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    auto* box = component.getCropBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isCurrentlyModal(false));
    EXPECT_EQ(&box->getContent(), panel);
    EXPECT_FALSE(scene.named("cropButton").isEnabled()) << "the top bar waits for the panel";

    auto& window = scene.running.window();
    // The panel is a square whose side is the smaller window side divided by 1.5 and truncated. A
    // window of 1200 x 900 would give min(800, 600) = 600.
    const int side = std::min((int)(window.getWidth() / 1.5f), (int)(window.getHeight() / 1.5f));
    EXPECT_EQ(panel->getBounds().getWidth(), side);
    EXPECT_EQ(panel->getBounds().getHeight(), side);
    ASSERT_NE(panel->getPicture(), nullptr);
    EXPECT_EQ(panel->getPicture()->width, photoWidth);
    EXPECT_EQ(panel->getPicture()->height, photoHeight);
    SxRect crop;
    // Starts at -1, which is not a mode the tests expect, so the check below passes only if
    // getCrop really wrote the mode.
    int mode = -1;
    panel->getCrop(crop, mode);
    // The rectangle is in fractions of the photo, left, top, right and bottom, not in pixels. The
    // same crop therefore means the same part whatever size the panel draws the photo at.
    EXPECT_EQ(crop, SxRect(0.0f, 0.0f, 1.0f, 1.0f)) << "nothing cropped yet: the whole photo";
    EXPECT_EQ(mode, 0);

    panel->setCrop(0.15f, 0.2f, 0.7f, 0.85f, 0);
    pump(100);
    EXPECT_TRUE(test_support::writeSnapshot(window.createComponentSnapshot(window.getLocalBounds()),
                                            "app_crop_panel_window.png"));
    // The golden picture takes the box alone; the window snapshot above is just written out. What
    // the rest of the window shows thus cannot upset the comparison.
    const auto shot = box->createComponentSnapshot(box->getLocalBounds());
    EXPECT_TRUE(test_support::matchesGolden(shot, "app/crop_panel", test_support::golden::textRendering));

    // A click outside closes it without cropping.
    auto* topBar = component.findChildById("topBar");
    ASSERT_NE(topBar, nullptr);
    scene.mouse.click(*topBar);
    ASSERT_TRUE(pumpUntil([&] { return component.getCropPanel() == nullptr; }));
    EXPECT_EQ(component.getCropBox(), nullptr);
    // The source image is what a crop would replace, so its unchanged width shows that closing the
    // panel this way applied nothing, although a smaller rectangle had been set.
    EXPECT_EQ(component.getSourceImage()->width, photoWidth);
    EXPECT_TRUE(scene.named("cropButton").isEnabled());
}

TEST(CropApp, ApplyCutsThePhotoAndASecondCropStartsFromThePhotoAsOpened)
{
    CropScene scene;
    auto& component = scene.component();
    // Taken after the open, to compare with the count after the crop: the new stack must have as
    // many layers as an open gives, not the old ones plus new ones.
    const int layersBefore = component.getLayerManager()->getNumLayers();
    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setCrop(0.25f, 0.1f, 0.75f, 0.6f, 0);
    SxRect chosen;
    int mode = -1;
    // Read back from the panel instead of reusing the literals, so that the later comparisons use
    // the very floats the panel hands on. It has to happen before apply, which closes the panel.
    panel->getCrop(chosen, mode);
    scene.apply("OK");

    // trunc(400 x 0.5) x trunc(300 x 0.5), from (100, 30) of the photo.
    auto* source = component.getSourceImage();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width, (int)(photoWidth * (chosen.right - chosen.left)));
    EXPECT_EQ(source->height, (int)(photoHeight * (chosen.bottom - chosen.top)));
    EXPECT_EQ(source->width, 200);
    EXPECT_EQ(source->height, 150);
    SxImageRgbaBytes opened;
    // The raw copy is what the next crop reads. If the crop had written its result there, the
    // width would be 200 and a second crop could no longer reach the parts cut away.
    ASSERT_TRUE(opened.loadRawFile(component.getRawCopyFile().getFileName(), false));
    EXPECT_EQ(opened.width, photoWidth) << "a crop never rewrites the photo as opened";
    // The two extreme corners and one point inside. Corner (199, 149) of the cut-out must be (299,
    // 179) of the photo, so an offset wrong by one pixel or a scaled copy shows up.
    for (const auto p : {juce::Point<int>(0, 0), juce::Point<int>(199, 149), juce::Point<int>(57, 93)})
        EXPECT_EQ(source->getPixel(p.x, p.y).toPacked(), opened.getPixel(100 + p.x, 30 + p.y).toPacked()) << p.x;

    // The layers start afresh on the cut-out.
    auto* manager = component.getLayerManager();
    auto* imageLayer = dynamic_cast<StaticImageLayer*>(manager->getLayer(0));
    ASSERT_NE(imageLayer, nullptr);
    EXPECT_EQ(imageLayer->picture, component.getWorkingImage());
    // (0, 0, 199, 149) fitted into 1350 x 1350 like any photo.
    EXPECT_EQ(component.getWorkingImage()->width, 1351);
    // The longer inclusive side decides the scale: 1350 / 199 is about 6.784. The width becomes
    // 1350 plus one, and the height 149 x 6.784 = 1010.8, truncated to 1010, plus one.
    EXPECT_EQ(component.getWorkingImage()->height, 1011);
    EXPECT_EQ(manager->getNumLayers(), layersBefore);
    EXPECT_EQ(component.getUndoStore().getTop(), 0) << "one snapshot, as after an open";
    // The component remembers the rectangle exactly. It is what the next panel starts from, as the
    // second half of this test checks.
    EXPECT_EQ(component.getCropRect(), chosen);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE(component.areControlsEnabled());

    // The second crop shows the whole photo as opened with the last rectangle on it.
    panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPicture()->width, photoWidth);
    EXPECT_EQ(panel->getPicture()->height, photoHeight);
    SxRect shown;
    panel->getCrop(shown, mode);
    // The rectangle is compared with a small tolerance, not exactly. On a side of 400 pixels 1e-5
    // is 0.004 of a pixel, far too little to move a cut.
    EXPECT_NEAR(shown.left, chosen.left, 1e-5f);
    EXPECT_NEAR(shown.top, chosen.top, 1e-5f);
    EXPECT_NEAR(shown.right, chosen.right, 1e-5f);
    EXPECT_NEAR(shown.bottom, chosen.bottom, 1e-5f);

    // Cropping to everything gives the photo as opened back.
    panel->setCrop(0.0f, 0.0f, 1.0f, 1.0f, 0);
    scene.apply("OK");
    // Had the second crop been taken from the cut-out, the full rectangle would give 200 x 150
    // again. 400 x 300 shows that it was cut from the raw copy.
    EXPECT_EQ(component.getSourceImage()->width, photoWidth);
    EXPECT_EQ(component.getSourceImage()->height, photoHeight);
}

TEST(CropApp, SquareChosenAndDraggedCutsASquareOfThePhoto)
{
    // The panel's picture scales this photo's two axes differently enough that a square on the
    // screen is a few pixels off square in the photo.
    constexpr int width = 1350, height = 890;
    CropScene scene(width, height);
    auto& component = scene.component();
    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    // The button at index 1 sets ratio mode 1, the square. That mode is the number passed on to
    // cropPixelArea and kept as the component's crop mode.
    auto* square = panel->getRatioStrip()->mButtons[1];
    scene.mouse.click(*square);
    ASSERT_TRUE(pumpUntil([&] { return panel->getInsideComponent()->getRatioMode() == 1; }));

    auto& inside = *panel->getInsideComponent();
    // This rectangle is in the inside component's own pixels, which is why its corner can serve as
    // a mouse position. The one getCrop gives further down is in fractions of the photo.
    const SxRect placed = inside.getCropRect();
    const juce::Point<int> corner((int)placed.right, (int)placed.bottom);
    scene.mouse.press(inside, corner);
    // The drag moves by unequal amounts, 20 across and 12 down, then 43 and 31. Without the ratio
    // being held, the rectangle would end 12 pixels off square.
    scene.mouse.dragTo(inside, corner - juce::Point<int>(20, 12));
    scene.mouse.dragTo(inside, corner - juce::Point<int>(43, 31));
    scene.mouse.release(inside, corner - juce::Point<int>(43, 31));
    ASSERT_TRUE(pumpUntil([&] { return inside.getCropRect() != placed; }));
    SxRect chosen;
    int mode = -1;
    panel->getCrop(chosen, mode);
    scene.apply("OK");

    auto* source = component.getSourceImage();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width, source->height);
    // Only the size is compared, so the origin is dropped. The expected area comes from
    // cropPixelArea with the same fractions and mode, which ties the picture that was cut to the
    // rule that function applies for a square.
    EXPECT_EQ(juce::Rectangle<int>(source->width, source->height),
              cropPixelArea(chosen, 1, width, height).withZeroOrigin());
    EXPECT_EQ(component.getCropMode(), 1);
    EXPECT_EQ(component.getCropRect(), chosen);
}

TEST(CropApp, CancelAndEscapeLeaveThePhotoAlone)
{
    CropScene scene;
    auto& component = scene.component();
    // Kept to compare pointers afterwards: the same object means the source image was not even
    // replaced by an equal one.
    auto* source = component.getSourceImage();

    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setCrop(0.25f, 0.1f, 0.75f, 0.6f, 0);
    scene.apply("Cancel");
    EXPECT_EQ(component.getCropBox(), nullptr);
    EXPECT_EQ(component.getSourceImage(), source);
    // The crop rectangle is set by an applied crop. It stays empty here, so a cancelled rectangle
    // is not offered as the last crop.
    EXPECT_TRUE(component.getCropRect().isEmpty());

    // Escape reports the renamed Apply button: the panel closes and nothing is cropped.
    panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setCrop(0.25f, 0.1f, 0.75f, 0.6f, 0);
    // The open panel holds the keyboard focus, so Escape reaches it; while a window of a test
    // beside this one has the display's focus, the key is handed to the panel directly.
    const bool focused = pumpUntil(
        [&]
        {
            // The focus is asked for again on each turn of the wait, because another window may
            // take it in between.
            panel->grabKeyboardFocus();
            return juce::Component::getCurrentlyFocusedComponent() == panel;
        },
        10000);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    if (focused)
        scene.running.window().getPeer()->handleKeyPress(escape);
    else
        panel->keyPressed(escape);
    ASSERT_TRUE(pumpUntil([&] { return component.getCropPanel() == nullptr; }));
    EXPECT_EQ(component.getCropBox(), nullptr);
    EXPECT_EQ(component.getSourceImage(), source);
    // A modal component left behind would keep the rest of the window from taking input, so the
    // count has to be back at zero.
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE(component.areControlsEnabled());
}

TEST(CropApp, AMissingCopyOfThePhotoSaysSoInsteadOfOpeningThePanel)
{
    CropScene scene;
    auto& component = scene.component();
    // The panel is built from this copy and not from the image in memory, so deleting it after the
    // open is enough to make the crop fail.
    ASSERT_TRUE(component.getRawCopyFile().deleteFile());
    scene.mouse.click(scene.named("cropButton"));
    // Checked without pumping messages: the failure has to be told within the click itself.
    EXPECT_EQ(component.getCropPanel(), nullptr);
    EXPECT_NE(shell_test::findAlert(component, "cropFailedAlert"), nullptr);
    EXPECT_NE(component.getSourceImage(), nullptr) << "the document stays as it was";
}

TEST(CropApp, ACopyAnotherProgramHoldsIsToldAtOnceAndCropsOnceLetGo)
{
    CropScene scene;
    auto& component = scene.component();
    const auto copy = component.getRawCopyFile();
    // With a write lease held on a file, Linux makes another program's ordinary open wait until
    // the holder lets go or the kernel's time limit runs out. This holder keeps the lease until
    // told, so a crop that opened the copy the ordinary way would freeze the window.
    test_support::LeaseHolder holder(copy, F_WRLCK, test_support::LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    {
        // Makes the holder let go after ten seconds, so that a click that does wait comes back and
        // fails the check instead of hanging the test. The block ends the watchdog before the test
        // goes on with the lease still held.
        const test_support::LetGoAfter watchdog(holder, std::chrono::seconds(10));
        scene.mouse.click(scene.named("cropButton"));
        EXPECT_FALSE(watchdog.fired()) << "the window waited for the holder";
    }
    EXPECT_EQ(component.getCropPanel(), nullptr);
    auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, "cropFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->getMessage().mText.startsWith("Another program holds the copy of the photo as opened"))
        << alert->getMessage().mText;
    // The alert is deleted once it is dismissed. The safe pointer turns null then, where the raw
    // one would dangle.
    juce::Component::SafePointer<SxAlertComponent> told(alert);
    ASSERT_TRUE(pumpUntil([&] { return !alert->getAnimator().isAnimating(); }));
    alert->getDoneButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return told == nullptr; }));

    holder.letGo();
    // A status of 0 means the holder had been asked to let go, so the click did try the file and
    // did not merely skip it.
    EXPECT_EQ(holder.end(), 0);
    EXPECT_NE(scene.openPanel(), nullptr) << "a click once let go opens the panel";
}

TEST(CropApp, WithoutAFolderOfItsOwnCropSaysWhyNoneCouldBeMade)
{
    CropScene scene;
    auto& component = scene.component();
    // The process folder deleted, and a file where the folder of all of them belongs.
    const auto processes = getSxAppDataFolder().getChildFile("Processes");
    // This takes away the folder with the raw copy as well. The file put in its place keeps a new
    // folder from being made, and the system's reason for that is EEXIST, which the message must
    // quote.
    ASSERT_TRUE(processes.deleteRecursively());
    ASSERT_TRUE(processes.replaceWithText("not a folder"));
    scene.mouse.click(scene.named("cropButton"));
    EXPECT_EQ(component.getCropPanel(), nullptr);
    auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, "cropFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage().mText,
              "The copy of the photo as opened could not be read back, so it cannot be cropped: no folder of its own "
              "could be made in \"" +
                  processes.getFullPathName() + "\" (" + platform::systemErrorText(EEXIST) + ").");
}

TEST(CropApp, AnotherProcesssCopiesOfItsPhotoNeverReachThisWindowsCrop)
{
    CropScene scene;
    auto& component = scene.component();
    // Another window's process on the same data folder has opened a grey photo of another size: its
    // copy lies at the name all processes once shared, and in a folder of its own.
    const auto writeGreyCopy = [](const juce::File& file)
    {
        // Writes a raw copy of 120 x 80: the two sides as shorts, then four bytes a pixel, 4 + 120
        // x 80 x 4 = 38404 bytes in all. Size and colour both differ from this window's photo, so
        // a mix-up cannot pass the comparison.
        juce::MemoryOutputStream bytes;
        bytes.writeShort(120);
        bytes.writeShort(80);
        bytes.writeRepeatedByte(0x80, 120 * 80 * 4);
        return file.replaceWithData(bytes.getData(), bytes.getDataSize());
    };
    const auto data = getSxAppDataFolder();
    // Claims a folder the way a second process does. The pointer holds the claim until it is reset
    // further down, so the first check runs with both folders in use.
    auto other = platform::ProcessFolder::claim(data.getChildFile("Processes"), isSxProcessFolderFileName);
    ASSERT_NE(other, nullptr);
    const juce::File otherCopies[] = {data.getChildFile("origBeforeEdit.tmp"),
                                      other->folder().getChildFile("origBeforeEdit.tmp")};
    for (const auto& copy : otherCopies)
        ASSERT_TRUE(writeGreyCopy(copy));

    // Opens the panel, compares its picture with the source image and closes the panel again by a
    // click outside, so that it can be called twice. The comparison holds because nothing has been
    // cropped: the source image is still the whole photo.
    const auto cropShowsOwnPhoto = [&](const char* when)
    {
        auto* panel = scene.openPanel();
        ASSERT_NE(panel, nullptr) << when;
        ASSERT_NE(panel->getPicture(), nullptr) << when;
        EXPECT_TRUE(panel->getPicture()->equals(*component.getSourceImage())) << when;
        scene.mouse.click(*component.findChildById("topBar"));
        ASSERT_TRUE(pumpUntil([&] { return component.getCropPanel() == nullptr; })) << when;
    };
    cropShowsOwnPhoto("while the other process runs");

    // The other process quits: its copies go, and with them its folder.
    for (const auto& copy : otherCopies)
        ASSERT_TRUE(copy.deleteFile());
    other.reset();
    cropShowsOwnPhoto("after the other process quit");
}

TEST(CropApp, APhotoWithASideBeyond32767PixelsCrops)
{
    // Held in a signed 16-bit number, a side of 40000 would come back as 40000 - 65536 = -25536.
    CropScene scene(40000, 20);
    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->getPicture(), nullptr);
    EXPECT_EQ(panel->getPicture()->width, 40000);
    EXPECT_EQ(panel->getPicture()->height, 20);
}

TEST(CropApp, APhotoHandedOverWhileCropImageIsAskedOpensOnceItIsAnswered)
{
    CropScene scene;
    auto& component = scene.component();
    auto* panel = scene.openPanel();
    ASSERT_NE(panel, nullptr);
    panel->setCrop(0.25f, 0.1f, 0.75f, 0.6f, 0);
    scene.mouse.click(*panel->getApplyButton());
    ASSERT_TRUE(pumpUntil([] { return widgets_test::currentAlert() != nullptr; }));
    auto* question = widgets_test::currentAlert();
    ASSERT_EQ(question->getName(), "Crop Image?");

    const auto second = app_test::writeTestPhoto(scene.folders.scratch.file("second.jpg"), 40, 30);
    // Forgets the opens recorded so far, so that the list tells of the handed-over photo alone.
    component.opened.clear();
    // JUCE calls this in the running program when a second one is started, with that one's command
    // line, here the path.
    GenericApplication::getInstance()->anotherInstanceStarted(second.getFullPathName());
    pump(100);
    EXPECT_TRUE(component.opened.isEmpty()) << "the question is about the photo it shows";

    EXPECT_TRUE(widgets_test::answerAlert(*question, "OK"));
    // The crop that was agreed to is carried out before the new photo opens. The final 40 x 30
    // shows the order: had the crop come last, it would have cut the new photo.
    ASSERT_TRUE(pumpUntil([&] { return component.getCurrentImageFile() == second; }));
    EXPECT_EQ(component.opened, juce::StringArray(second.getFullPathName()));
    EXPECT_EQ(component.getSourceImage()->width, 40);
    EXPECT_EQ(component.getSourceImage()->height, 30);
}
