// The signature drawing pad and the paint editor: strokes recorded from real mouse events, the
// dabs they stamp into the shared image, the pen sizes, and the editor's Apply, Cancel and Clear.
#include "canvas/SxDrawOnCanvasComponent.h"
#include "canvas/SxBrush.h"
#include "canvas/SxDrawCanvasDialogComponent.h"
#include "foundation/SxImageAlphaByte.h"
#include "tests/canvas/CanvasTestSupport.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxButtons.h"
#include "widgets/SxInputCloseComponent.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace canvas_test;

namespace
{
// Drives a drawing pad, and the editor dialog built around it, with real mouse events and direct
// calls, then checks the recorded points, the pixels stamped into the shared alpha image and the
// reports reaching the recorder. Points are in pad coordinates while ink is looked up in image
// pixels, a factor of two apart as the fixtures set them up. Each fixture owns the image and hands
// out only its raw pointer, so the image has to outlive the pad or dialog. A closing editor is
// waited for before the next one is opened.
bool samePoint(const SxPoint& a, const SxPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// The four-iterator form of std::equal compares the lengths too, so a list that is only the
// beginning of the other counts as different.
bool samePoints(const SxPointVector& a, const SxPointVector& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), samePoint);
}

// Takes the callbacks of both the pad and the dialog. Sender and strokes are pushed together, so
// the same index in the paired vectors belongs to one call, and the vector sizes serve as call
// counts.
struct StrokeRecorder : SxDrawOnCanvasComponentCallback, SxDrawCanvasDialogCallback
{
    void strokesChanged(SxDrawOnCanvasComponent* pad, PointListVector strokes) override
    {
        reportedPads.push_back(pad);
        reported.push_back(std::move(strokes));
    }
    void drawingApplied(SxDrawCanvasDialogComponent* dialog, PointListVector strokes) override
    {
        appliedDialogs.push_back(dialog);
        applied.push_back(std::move(strokes));
    }
    std::vector<SxDrawOnCanvasComponent*> reportedPads;
    std::vector<PointListVector> reported;
    std::vector<SxDrawCanvasDialogComponent*> appliedDialogs;
    std::vector<PointListVector> applied;
};

/** A 700 x 250 pad over a 1400 x 500 paper image at the top left of a real window. */
struct PadFixture
{
    // The paper starts at 255 throughout, because darkPixels counts everything below that value as
    // ink. The pad gets its 700 x 250 size here, which makes one pad pixel two image pixels in
    // both directions.
    PadFixture() : window(720, 270), pad("signatureDrawnComponent", &recorder)
    {
        image->fill(255);
        window.root.addAndMakeVisible(pad);
        pad.setBounds(0, 0, 700, 250);
        pad.setImage(image.get());
    }

    // Takes image pixels, not pad pixels: a pad point (10, 20) is looked up as (20, 40). Rows
    // follow each other without padding, and nothing checks the range, so x and y must lie inside
    // the image.
    int inkAt(int x, int y) const { return image->data[size_t(y) * size_t(image->width) + size_t(x)]; }

    widgets_test::TestWindow window;
    StrokeRecorder recorder;
    SxOwned<SxImageAlphaByte> image{new SxImageAlphaByte(1400, 500)};
    // Declared last so that it is destroyed first, while the image and the recorder it points to
    // still exist.
    SxDrawOnCanvasComponent pad;
};

// Any value below 255 counts, so the faint edge of a dab is included and 0 means that the paper is
// completely untouched.
int darkPixels(const SxImageAlphaByte& image)
{
    int n = 0;
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i)
        n += image.data[i] < 255 ? 1 : 0;
    return n;
}
} // namespace

TEST(SxDrawOnCanvasComponent, RecordsAStrokeFromRealMouseEventsAndStampsItAtImageScale)
{
    PadFixture f;
    // The default pen has a dab 15 pixels wide and a step is a seventh of that, about 2.14 pad
    // pixels.
    const float step = f.pad.getStampStep();
    ASSERT_FLOAT_EQ(step, 15.0f / 7.0f);

    f.window.press({10, 20});
    ASSERT_EQ(f.pad.strokes.size(), 1u);
    EXPECT_EQ(f.pad.strokes[0].refWidth, 700.0f);
    EXPECT_EQ(f.pad.strokes[0].refHeight, 250.0f);
    EXPECT_TRUE(samePoint(f.pad.strokes[0][0], {10, 20})) << "pad coordinates";
    EXPECT_LT(f.inkAt(20, 40), 10) << "stamped at twice the position on the 1400 x 500 image";
    EXPECT_EQ(f.inkAt(10, 20), 255) << "not at the pad position";

    // A move shorter than one step adds nothing; 7 pixels hold three whole steps (3 * 15 / 7 is
    // 6.43) and a remainder.
    f.window.drag({11, 20});
    EXPECT_EQ(f.pad.strokes[0].size(), 1u);
    // The distance counts from the last recorded point at x = 10, not from the last mouse
    // position. Measured from 11, the 6 pixels would hold only two steps; measured from 10, the 7
    // pixels give points at about 12.14, 14.29 and 16.43.
    f.window.drag({17, 20});
    ASSERT_EQ(f.pad.strokes[0].size(), 4u);
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_NEAR(f.pad.strokes[0][i].x, 10.0f + step * float(i), 1e-4f);
        EXPECT_FLOAT_EQ(f.pad.strokes[0][i].y, 20.0f);
    }
    f.window.drag({60, 20});
    // From x = 10, 23 whole steps end at about 59.29; a 24th would pass the pointer at 60.
    const SxPoint last = f.pad.strokes[0].points.back();
    EXPECT_LE(last.x, 60.0f);
    EXPECT_GT(last.x, 60.0f - step) << "the remainder shorter than a step waits";
    EXPECT_LT(f.inkAt(100, 40), 10) << "the line is inked along its length";
    EXPECT_TRUE(f.recorder.reported.empty()) << "told only at the release";

    f.window.release({60, 20});
    widgets_test::pump(50);
    ASSERT_EQ(f.recorder.reported.size(), 1u);
    EXPECT_EQ(f.recorder.reportedPads[0], &f.pad);
    ASSERT_EQ(f.recorder.reported[0].size(), 1u);
    EXPECT_EQ(f.recorder.reported[0][0].size(), f.pad.strokes[0].size());

    // The shown image follows the drawing.
    const juce::Image shown = f.pad.getDisplayImage();
    // The display image is addressed in image pixels as well, so this is the same spot as the
    // inkAt check above, pad position (50, 20).
    EXPECT_LT(shown.getPixelAt(100, 40).getRed(), 20);
    EXPECT_EQ(shown.getPixelAt(100, 200), juce::Colour(255, 255, 255));

    // A second stroke is a second list.
    f.window.press({30, 100});
    f.window.drag({30, 150});
    f.window.release({30, 150});
    EXPECT_EQ(f.pad.strokes.size(), 2u);
}

// The dab width is the pen size cut to a whole number, and the other values follow from that
// width, not from the size passed in: 20.9 gives a width of 20 and a step of 20 / 7. The expected
// radii equal half the width rounded down plus one, so 15 gives 7 + 1 = 8 and 20 gives 10 + 1 =
// 11.
TEST(SxDrawOnCanvasComponent, PenSizesRadiiAndSteps)
{
    struct Case
    {
        float size;
        int dabWidth;
        float radius;
    };
    const Case cases[] = {{15.0f, 15, 8.0f}, {20.0f, 20, 11.0f}, {20.9f, 20, 11.0f}, {5.5f, 5, 3.0f}};
    for (const Case& c : cases)
    {
        SxDrawOnCanvasComponent pad("pad", nullptr);
        // The 15 row leaves the pen alone, so it checks the default size instead of the setter.
        if (c.size != 15.0f)
            pad.setBrushSize(c.size);
        EXPECT_EQ(pad.getBrush().getScaledDab(1.0f)->width, c.dabWidth) << c.size;
        EXPECT_FLOAT_EQ(pad.getDabRadius(), c.radius) << c.size;
        EXPECT_FLOAT_EQ(pad.getStampStep(), float(c.dabWidth) / 7.0f) << c.size;
    }
}

TEST(SxDrawOnCanvasComponent, DisabledPadIgnoresTheMouse)
{
    PadFixture f;
    f.pad.drawingEnabled = false;
    f.window.press({10, 20});
    f.window.drag({80, 20});
    f.window.release({80, 20});
    widgets_test::pump(30);
    EXPECT_TRUE(f.pad.strokes.empty());
    EXPECT_TRUE(f.recorder.reported.empty());
    EXPECT_EQ(darkPixels(*f.image), 0);
}

TEST(SxDrawOnCanvasComponent, SetStrokesRedrawAndClear)
{
    PadFixture f;
    // Strokes of the 700 x 250 editor shown on a 350 x 125 preview.
    PointList stroke(700.0f, 250.0f);
    for (int i = 0; i <= 20; ++i)
        stroke.add(SxPoint(100.0f + 20.0f * float(i), i % 2 == 0 ? 100.0f : 140.0f));
    // The size is set before the strokes arrive because setStrokes stretches them to the pad. Half
    // the reference size halves every point, so (120, 140) becomes (60, 70).
    f.pad.setSize(350, 125);
    f.pad.setStrokes({stroke});
    ASSERT_EQ(f.pad.strokes.size(), 1u);
    EXPECT_TRUE(samePoint(f.pad.strokes[0][1], {60.0f, 70.0f})) << "stretched to the pad";
    EXPECT_EQ(darkPixels(*f.image), 0) << "setStrokes stamps nothing";

    // Unlike setStrokes, this rewrites the stored points as well as stamping them. From the 350
    // wide pad to the 1400 wide image the factor is 4: the first point goes from (50, 50) to (200,
    // 200), and the second would be at y = 280 without the smoothing.
    f.pad.redrawStrokes();
    EXPECT_EQ(f.pad.strokes[0].refWidth, 1400.0f);
    EXPECT_TRUE(samePoint(f.pad.strokes[0][0], {200.0f, 200.0f})) << "the ends stay where they were, at image scale";
    EXPECT_FLOAT_EQ(f.pad.strokes[0][1].y, 200.0f) << "smoothed to the midpoint of its neighbours (280 before)";
    EXPECT_LT(f.inkAt(200, 200), 10);
    const SxPoint once = f.pad.strokes[0][1];
    // The call works on its own earlier result, so it can't be repeated as a harmless repaint.
    f.pad.redrawStrokes();
    EXPECT_FALSE(samePoint(f.pad.strokes[0][1], once)) << "a second call smooths again";

    f.pad.clearDrawing();
    EXPECT_TRUE(f.pad.strokes.empty());
    EXPECT_EQ(darkPixels(*f.image), 0);

    // Without an image only the strokes go.
    SxDrawOnCanvasComponent bare("bare", nullptr);
    // This pad has neither a size nor an image, so the stroke goes straight into the list, without
    // the stretching of setStrokes.
    bare.strokes.push_back(stroke);
    bare.clearDrawing();
    EXPECT_TRUE(bare.strokes.empty());
}

TEST(SxImageAlphaByteDisplay, CopyRegionToDisplayImageClipsAndWritesOpaqueGrey)
{
    // Each of the 48 pixels gets its own value, up to 47 * 5 = 235, so a pixel copied from the
    // wrong place would be noticed.
    SxImageAlphaByte mask(8, 6);
    for (int i = 0; i < 48; ++i)
        mask.data[i] = uint8_t(i * 5);
    // Cleared to transparent, so alpha 0 later marks a pixel the copy did not touch.
    juce::Image shown(juce::Image::ARGB, 8, 6, true);
    // The numbers are the left, top, right and bottom edges, the last two inclusive. Fractions are
    // cut off and the result is clipped to the image: 5.9 becomes 5, -3 becomes 0, 20 becomes 7
    // and 2.7 becomes 2.
    mask.copyRegionToDisplayImage(shown, 5.9f, -3.0f, 20.0f, 2.7f);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const juce::Colour c = shown.getPixelAt(x, y);
            if (x >= 5 && y <= 2)
                EXPECT_EQ(c, juce::Colour(uint8_t(mask.data[y * 8 + x]), uint8_t(mask.data[y * 8 + x]),
                                          uint8_t(mask.data[y * 8 + x])))
                    << x << "," << y;
            else
                EXPECT_EQ(c.getAlpha(), 0) << x << "," << y;
        }
    // Starts black, while the mask holds 235 at (7, 5), so any write would show.
    juce::Image rgb(juce::Image::RGB, 8, 6, true);
    mask.copyRegionToDisplayImage(rgb, 0, 0, 7, 5);
    EXPECT_EQ(rgb.getPixelAt(7, 5), juce::Colour(0, 0, 0)) << "only ARGB targets are written";
}

namespace
{
/** The application component with the two panels the editor's position refers to. */
struct DialogFixture
{
    DialogFixture() : window(1000, 600), host(window.root), dialog("drawDialog", &recorder)
    {
        effects.setName("effectControlComponent");
        presets.setName("presetControlComponent");
        effects.setComponentID("effectControlComponent");
        presets.setComponentID("presetControlComponent");
        // addChildComponent leaves the panels invisible: they supply their positions without
        // showing up in the snapshot or catching clicks.
        window.root.addChildComponent(effects);
        window.root.addChildComponent(presets);
        effects.setBounds(1000, 0, 1, 1);
        presets.setBounds(0, 600, 1, 1);
        image->fill(255);
    }
    // A failed ASSERT leaves a test at once, possibly with the modal overlay still open. This body
    // runs before any member is destroyed, so the overlay is dealt with while window and dialog
    // exist.
    ~DialogFixture()
    {
        if (auto* overlay = dialog.getOverlay())
            overlay->inputAttemptOutsideModal();
    }

    void open(PointListVector strokes = {})
    {
        // The image is passed as a raw pointer and remains the fixture's. The pen size follows
        // after the build, so it has to reach the pad that is already there.
        dialog.buildDialog(nullptr, std::move(strokes), image.get(), "Signature Editor");
        dialog.setBrushSize(20.0f);
    }
    /** Window position of a pad point. */
    juce::Point<float> onPad(float x, float y) const
    {
        // Looked up on each call because every open builds the editor anew; it needs an open
        // editor to have a pad.
        const auto origin = window.root.getLocalPoint(dialog.getPad(), juce::Point<int>());
        return {float(origin.x) + x, float(origin.y) + y};
    }
    // Asks the window's own children instead of the dialog, so it turns true only when the overlay
    // has really left the window.
    bool closed() const { return window.root.findChildWithID("sxDrawCanvasDialogComponent") == nullptr; }

    widgets_test::TestWindow window;
    widgets_test::TestAppHost host;
    juce::Component effects, presets;
    StrokeRecorder recorder;
    SxOwned<SxImageAlphaByte> image{new SxImageAlphaByte(1400, 500)};
    SxDrawCanvasDialogComponent dialog;
};
} // namespace

TEST(SxDrawCanvasDialogComponent, BuildsTheEditorAndAppliesWhatWasDrawn)
{
    DialogFixture f;
    f.open();
    SxInputCloseComponent* overlay = f.dialog.getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getParentComponent(), &f.window.root);
    // The overlay is centred in the area left of one panel and above the other: (1000 - 800) / 2 =
    // 100 and (600 - 396) / 2 = 102.
    EXPECT_EQ(overlay->getBounds(), juce::Rectangle<int>(100, 102, 800, 396));
    EXPECT_TRUE(overlay->isCurrentlyModal());
    SxDrawOnCanvasComponent* pad = f.dialog.getPad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getBounds(), juce::Rectangle<int>(50, 70, 700, 250));
    EXPECT_EQ(pad->getBrush().getScaledDab(1.0f)->width, 20) << "the owner's pen";
    EXPECT_EQ(f.dialog.getApplyButton()->getBounds(), juce::Rectangle<int>(550, 330, 72, 26));
    EXPECT_EQ(f.dialog.getCancelButton()->getBounds(), juce::Rectangle<int>(458, 330, 72, 26));
    EXPECT_EQ(f.dialog.getClearButton()->getBounds(), juce::Rectangle<int>(258, 330, 72, 26));

    // Sign with the real mouse: a zig-zag.
    f.window.press(f.onPad(100, 60));
    for (int i = 1; i <= 12; ++i)
        f.window.drag(f.onPad(100.0f + 40.0f * float(i), i % 2 == 0 ? 60.0f : 190.0f));
    f.window.release(f.onPad(580, 60));
    f.window.press(f.onPad(120, 215));
    f.window.drag(f.onPad(600, 205));
    f.window.release(f.onPad(600, 205));
    widgets_test::pump(50);
    ASSERT_EQ(pad->strokes.size(), 2u);
    EXPECT_GT(darkPixels(*f.image), 20000) << "drawn straight into the owner's image";

    const juce::Image shot = f.window.root.createComponentSnapshot(overlay->getBounds(), true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(shot, "canvas_signature_editor.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "canvas/signature_editor", test_support::golden::textRendering));

    // A copy, taken before Apply because the pad goes away with the editor.
    const PointListVector drawn = pad->strokes;
    f.window.click(f.window.root.getLocalPoint(f.dialog.getApplyButton(), juce::Point<int>(30, 13)).toFloat());
    ASSERT_EQ(f.recorder.applied.size(), 1u);
    EXPECT_EQ(f.recorder.appliedDialogs[0], &f.dialog);
    ASSERT_EQ(f.recorder.applied[0].size(), 2u);
    EXPECT_TRUE(samePoints(f.recorder.applied[0][0].points, drawn[0].points))
        << "as recorded, pad coordinates, not smoothed";
    // A list that had gone through redrawStrokes would carry the image width of 1400 here.
    EXPECT_EQ(f.recorder.applied[0][0].refWidth, 700.0f);
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return f.closed(); }));
    EXPECT_EQ(f.dialog.getOverlay(), nullptr);
}

TEST(SxDrawCanvasDialogComponent, ClearCancelAndEmptyApply)
{
    DialogFixture f;
    PointList stroke(700.0f, 250.0f);
    stroke.add({10, 10});
    stroke.add({300, 100});
    f.open({stroke});
    ASSERT_EQ(f.dialog.getPad()->strokes.size(), 1u) << "the owner's strokes are shown";

    f.window.press(f.onPad(200, 200));
    f.window.release(f.onPad(200, 200));
    // A press without any movement is enough to leave a dab.
    ASSERT_GT(darkPixels(*f.image), 0);
    f.window.click(f.window.root.getLocalPoint(f.dialog.getClearButton(), juce::Point<int>(30, 13)).toFloat());
    EXPECT_TRUE(f.dialog.getPad()->strokes.empty());
    EXPECT_EQ(darkPixels(*f.image), 0) << "Clear whitens the image";
    EXPECT_FALSE(f.closed());

    // Cancel keeps what was drawn in the image (the owner redraws it) and tells nobody.
    f.window.press(f.onPad(200, 200));
    f.window.release(f.onPad(200, 200));
    // Counted before the click, so the comparison below shows that closing by Cancel neither wipes
    // nor adds ink.
    const int inked = darkPixels(*f.image);
    f.window.click(f.window.root.getLocalPoint(f.dialog.getCancelButton(), juce::Point<int>(30, 13)).toFloat());
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return f.closed(); }));
    EXPECT_TRUE(f.recorder.applied.empty());
    EXPECT_EQ(darkPixels(*f.image), inked);

    // Apply with nothing drawn still reports, with an empty list.
    f.open();
    f.window.click(f.window.root.getLocalPoint(f.dialog.getApplyButton(), juce::Point<int>(30, 13)).toFloat());
    ASSERT_EQ(f.recorder.applied.size(), 1u);
    EXPECT_TRUE(f.recorder.applied[0].empty());
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return f.closed(); }));

    // A click outside closes it too.
    f.open();
    // The point lies outside the overlay, which starts at (100, 102). The count of one below is
    // still the report from Apply, so this way of closing reports nothing.
    f.window.click({20, 20});
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return f.closed(); }));
    EXPECT_EQ(f.recorder.applied.size(), 1u);
}
