#include "CanvasTestSupport.h"

#include "canvas/CropController.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SegmentController.h"
#include "widgets/SxCallOutBox.h"

#include <gtest/gtest.h>

using canvas_test::makePicture;
using widgets_test::pump;
using widgets_test::pumpUntil;

namespace
{
/** The host as a layered application (asks before cropping) or a plain one. */
class CropHost : public widgets_test::TestAppHost
{
public:
    explicit CropHost(juce::Component& app) : TestAppHost(app) {}
    bool isLayerBased() const override { return layered; }
    bool layered = true;
};

/** Notes what the panel reports, with the control's name at that moment. */
struct ReportLog : SxControlChangedCallback
{
    void controlChanged(juce::Component* control) override
    {
        controls.add(control);
        names.add(control != nullptr ? control->getName() : juce::String());
    }
    juce::Array<juce::Component*> controls;
    juce::StringArray names;
};

/** A 500 x 500 panel over a 400 x 300 picture in a window: the picture lies at (20, 27.5) to
    (471, 365.5) inside the crop picture, which sits at (4, 27) in the panel. */
struct PanelScene
{
    explicit PanelScene(int pictureWidth = 400, int pictureHeight = 300)
        : picture(makePicture(pictureWidth, pictureHeight))
    {
        panel.setListener(&log);
        panel.setPicture(picture.get());
        window.root.addAndMakeVisible(panel);
        panel.setBounds(0, 0, 500, 500);
        panel.createControls();
    }

    CropInsideComponent& inside() { return *panel.getInsideComponent(); }
    /** A point of the crop picture in window coordinates. */
    juce::Point<float> at(float x, float y) const { return {x + 4.0f, y + 27.0f}; }
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        window.press(at(from.x, from.y));
        // Two steps, as a hand moves: the second starts from where the first left the pointer.
        const auto middle = (from + to) * 0.5f;
        window.drag(at(middle.x, middle.y));
        window.drag(at(to.x, to.y));
        window.release(at(to.x, to.y));
        pump(20);
    }

    widgets_test::TestWindow window{520, 520};
    CropHost host{window.root};
    ImageRef picture;
    ReportLog log;
    CropController panel;
};

void expectRect(const SxRect& actual, const SxRect& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.left, expected.left, tolerance) << what;
    EXPECT_NEAR(actual.top, expected.top, tolerance) << what;
    EXPECT_NEAR(actual.right, expected.right, tolerance) << what;
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance) << what;
}

float heightOf(const SxRect& r)
{
    return (float)(int)(r.bottom - r.top + 1.0f);
}
} // namespace

TEST(CropPanel, AFreshPanelShowsTheWholePictureInItsLayout)
{
    PanelScene scene;
    auto& inside = scene.inside();
    EXPECT_EQ(inside.getBounds(), juce::Rectangle<int>(4, 27, 492, 394));
    // Fitted 492 x 369, margins 10 and 7.5, centred with integer halves: 452 x 339 pixels.
    expectRect(inside.getPictureRect(), SxRect(20.0f, 27.5f, 471.0f, 365.5f), 0.0f, "picture");
    EXPECT_EQ(inside.getCropRect(), inside.getPictureRect());
    EXPECT_EQ(inside.getDisplayImage().getWidth(), 678);  // 452 x 1.5
    EXPECT_EQ(inside.getDisplayImage().getHeight(), 508); // 339 x 1.5

    SxRect crop;
    int ratio = -1;
    scene.panel.getCrop(crop, ratio);
    expectRect(crop, SxRect(0.0f, 0.0f, 1.0f, 1.0f), 1e-6f, "fractions");
    EXPECT_EQ(ratio, 0);

    auto* apply = scene.panel.getApplyButton();
    EXPECT_EQ(apply->getName(), "applyButton");
    EXPECT_EQ(apply->getBounds(), juce::Rectangle<int>(204, 460, 92, 31));
    auto* caption = dynamic_cast<juce::Label*>(apply->getChildComponent(0));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getText(), "Apply");
    EXPECT_EQ(scene.panel.getRatioStrip()->getBounds(), juce::Rectangle<int>(0, 424, 500, 27));
    EXPECT_EQ(scene.panel.getRatioStrip()->mTitles, juce::StringArray({"Custom", "Square"}));
    EXPECT_TRUE(scene.panel.hasKeyboardFocus(false));
}

TEST(CropPanel, ASmallPictureIsShownToItsLastColumnAndRow)
{
    PanelScene scene(3, 2);
    const juce::Image& shown = scene.inside().getDisplayImage();
    ASSERT_TRUE(shown.isValid());
    int seeThrough = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        seeThrough += shown.getPixelAt(shown.getWidth() - 1, y).getAlpha() != 255 ? 1 : 0;
    for (int x = 0; x < shown.getWidth(); ++x)
        seeThrough += shown.getPixelAt(x, shown.getHeight() - 1).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0) << shown.getWidth() << " x " << shown.getHeight();
    // The picture's right column (red 255) ends the shown one.
    EXPECT_EQ(shown.getPixelAt(shown.getWidth() - 1, 0).getRed(), 255);
}

TEST(CropPanel, FractionsRoundTripThroughThePanel)
{
    PanelScene scene;
    const SxRect cases[] = {
        {0.1f, 0.2f, 0.9f, 0.8f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.25f, 0.5f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.05f, 0.05f}};
    for (const auto& c : cases)
    {
        scene.panel.setCrop(c.left, c.top, c.right, c.bottom, 0);
        SxRect back;
        int ratio = -1;
        scene.panel.getCrop(back, ratio);
        expectRect(back, c, 1e-5f, "round trip");
        EXPECT_EQ(ratio, 0);
    }
    // A 452 x 339 picture: 451 and 338 pixels between its first and last pixels.
    scene.panel.setCrop(0.1f, 0.2f, 0.9f, 0.8f, 0);
    expectRect(scene.inside().getCropRect(), SxRect(20.0f + 45.1f, 27.5f + 67.6f, 20.0f + 405.9f, 27.5f + 270.4f),
               1e-3f, "pixels");

    // A stored square mode shows in the strip and survives the round trip.
    scene.panel.setCrop(0.2f, 0.2f, 0.6f, 0.7f, 1);
    SxRect back;
    int ratio = -1;
    scene.panel.getCrop(back, ratio);
    EXPECT_EQ(ratio, 1);
    expectRect(back, SxRect(0.2f, 0.2f, 0.6f, 0.7f), 1e-5f, "square mode");
    EXPECT_EQ(scene.panel.getRatioStrip()->getSelectedButton(), scene.panel.getRatioStrip()->mButtons[1]);
}

TEST(CropPanel, SquareCentresASquareOverEightyPercentOfTheShortSide)
{
    PanelScene scene;
    auto* strip = scene.panel.getRatioStrip();
    const auto square = scene.window.root.getLocalArea(strip->mButtons[1], strip->mButtons[1]->getLocalBounds());
    scene.window.click(square.getCentre().toFloat());
    EXPECT_EQ(scene.inside().getRatioMode(), 1);

    const auto& picture = scene.inside().getPictureRect();
    const auto& crop = scene.inside().getCropRect();
    const float side = 0.79999995f * (heightOf(picture) - 1.0f);
    EXPECT_NEAR(crop.bottom - crop.top, side, 1e-3f);
    EXPECT_NEAR(crop.right - crop.left, side, 0.5f) << "square on the screen";
    EXPECT_NEAR((crop.left + crop.right) * 0.5f, (picture.left + picture.right) * 0.5f, 1e-3f);
    EXPECT_NEAR((crop.top + crop.bottom) * 0.5f, (picture.top + picture.bottom) * 0.5f, 1e-3f);

    // Back to "Custom": the square stays until the user drags it.
    const auto custom = scene.window.root.getLocalArea(strip->mButtons[0], strip->mButtons[0]->getLocalBounds());
    const SxRect before = crop;
    scene.window.click(custom.getCentre().toFloat());
    EXPECT_EQ(scene.inside().getRatioMode(), 0);
    EXPECT_EQ(scene.inside().getCropRect(), before);
}

TEST(CropPanel, CornersDragInsideThePictureAndStayApart)
{
    struct Case
    {
        const char* what;
        juce::Point<float> from, to;
        SxRect expected;
        int handle;
    };
    // The picture (and first crop) spans (20, 27.5) to (471, 365.5).
    const Case cases[] = {
        {"top-left freely", {20.0f, 27.5f}, {60.0f, 80.0f}, {60.0f, 80.0f, 471.0f, 365.5f}, 1},
        {"top-right freely", {471.0f, 27.5f}, {400.0f, 40.0f}, {20.0f, 40.0f, 400.0f, 365.5f}, 2},
        {"bottom-left freely", {20.0f, 365.5f}, {35.0f, 300.0f}, {35.0f, 27.5f, 471.0f, 300.0f}, 3},
        {"top-left past the opposite corner", {20.0f, 27.5f}, {490.0f, 390.0f}, {451.0f, 345.5f, 471.0f, 365.5f}, 1},
        {"bottom-right out of the picture", {460.0f, 355.0f}, {491.0f, 393.0f}, {20.0f, 27.5f, 471.0f, 365.5f}, 4},
        {"a grab within reach of the corner", {457.0f, 352.0f}, {300.0f, 200.0f}, {20.0f, 27.5f, 300.0f, 200.0f}, 4},
    };
    for (const auto& c : cases)
    {
        PanelScene scene;
        scene.drag(c.from, c.to);
        EXPECT_EQ(scene.inside().getDragHandle(), c.handle) << c.what;
        expectRect(scene.inside().getCropRect(), c.expected, 1e-3f, c.what);
        EXPECT_TRUE(scene.log.controls.isEmpty());
    }
}

TEST(CropPanel, SquareAndRatioCornersKeepTheirShape)
{
    PanelScene scene;
    scene.panel.setCrop(0.0f, 0.0f, 0.5f, 0.5f, 1);
    const SxRect start = scene.inside().getCropRect();
    // Wider than high, then higher than wide: the smaller side wins, the top-left stays.
    for (const auto to : {juce::Point<float>(400.0f, 250.0f), juce::Point<float>(150.0f, 340.0f)})
    {
        scene.drag({start.right, start.bottom}, to);
        const auto& crop = scene.inside().getCropRect();
        EXPECT_FLOAT_EQ(crop.left, start.left);
        EXPECT_FLOAT_EQ(crop.top, start.top);
        EXPECT_FLOAT_EQ(crop.right - crop.left, crop.bottom - crop.top);
        EXPECT_FLOAT_EQ(crop.right - crop.left, std::min(to.x - start.left, to.y - start.top));
        scene.panel.setCrop(0.0f, 0.0f, 0.5f, 0.5f, 1);
    }

    // 3:2 dragged higher than wide keeps 3:2 (not 2:3).
    scene.panel.setCrop(0.0f, 0.0f, 0.5f, 0.5f, 3);
    const SxRect ratioStart = scene.inside().getCropRect();
    scene.drag({ratioStart.right, ratioStart.bottom}, {120.0f, 330.0f});
    const auto& crop = scene.inside().getCropRect();
    EXPECT_NEAR((crop.right - crop.left) / (crop.bottom - crop.top), 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(crop.right, 120.0f) << "the narrow side limits it";
}

TEST(CropPanel, FixedRatiosCutExactlyTheirRatioInsideThePicture)
{
    // The panel fits the photo with whole-pixel sizes and margins, so its two axes scale the photo
    // a little differently: a rectangle of the ratio on the screen is not quite of it in the photo.
    const juce::Point<int> photos[] = {{1620, 1280}, {1350, 890}, {890, 1350}, {517, 389}};
    struct Ratio
    {
        int mode, across, down;
    };
    const Ratio ratios[] = {{1, 1, 1}, {2, 2, 3}, {3, 3, 2}, {4, 3, 4}, {5, 5, 4}, {6, 16, 9}};
    for (const auto photo : photos)
    {
        PanelScene scene(photo.x, photo.y);
        for (const auto& ratio : ratios)
        {
            // Square from the strip, as a user picks it; the other ratios come back from a stored crop.
            if (ratio.mode == 1)
            {
                auto* strip = scene.panel.getRatioStrip();
                auto* square = strip->mButtons[1];
                scene.window.click(
                    scene.window.root.getLocalArea(square, square->getLocalBounds()).getCentre().toFloat());
            }
            else
                scene.inside().setRatioMode(ratio.mode);
            ASSERT_EQ(scene.inside().getRatioMode(), ratio.mode);

            // As placed, then with its bottom-right corner dragged in.
            for (const bool dragged : {false, true})
            {
                const auto what = juce::String(photo.x) + " x " + juce::String(photo.y) + ", mode " +
                                  juce::String(ratio.mode) + (dragged ? ", dragged" : ", as placed");
                if (dragged)
                {
                    const SxRect crop = scene.inside().getCropRect();
                    scene.drag({crop.right, crop.bottom}, {crop.right - 41.0f, crop.bottom - 29.0f});
                    ASSERT_EQ(scene.inside().getDragHandle(), CropInsideComponent::bottomRightHandle) << what;
                }
                SxRect fractions;
                int mode = -1;
                scene.panel.getCrop(fractions, mode);
                ASSERT_EQ(mode, ratio.mode) << what;

                ImageRef cut(cutOutCrop(*scene.picture, fractions, mode));
                const auto area = cropPixelArea(fractions, mode, photo.x, photo.y);
                ASSERT_EQ(cut->width, area.getWidth()) << what;
                ASSERT_EQ(cut->height, area.getHeight()) << what;
                EXPECT_EQ(cut->width * ratio.down, cut->height * ratio.across)
                    << what << ": " << cut->width << " x " << cut->height;
                EXPECT_TRUE(juce::Rectangle<int>(photo.x, photo.y).contains(area)) << what;

                // Where the user put it: its size within a step of the ratio and the hundredth by which
                // the panel's axes may differ, its centre within a pixel.
                const float chosenW = (float)photo.x * (fractions.right - fractions.left);
                const float chosenH = (float)photo.y * (fractions.bottom - fractions.top);
                EXPECT_LE(std::abs((float)cut->width - chosenW), (float)ratio.across + chosenW * 0.01f) << what;
                EXPECT_LE(std::abs((float)cut->height - chosenH), (float)ratio.down + chosenH * 0.01f) << what;
                EXPECT_NEAR(area.toFloat().getCentreX(), (float)photo.x * (fractions.left + fractions.right) * 0.5f,
                            1.0f)
                    << what;
                EXPECT_NEAR(area.toFloat().getCentreY(), (float)photo.y * (fractions.top + fractions.bottom) * 0.5f,
                            1.0f)
                    << what;
                for (const auto p : {juce::Point<int>(0, 0), juce::Point<int>(cut->width - 1, cut->height - 1)})
                    EXPECT_EQ(cut->getPixel(p.x, p.y).toPacked(),
                              scene.picture->getPixel(area.getX() + p.x, area.getY() + p.y).toPacked())
                        << what;
            }
        }
    }
}

TEST(CropPanel, FreeCropsCutWhatTheFractionsCoverAndAtLeastAPixel)
{
    struct Case
    {
        const char* what;
        int width, height, mode;
        SxRect fractions;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        // Each side truncated on its own, as the free crop always did.
        {"free", 1620, 1280, 0, {0.125f, 0.25f, 0.625f, 0.875f}, {202, 320, 810, 800}},
        {"free, the whole picture", 45, 31, 0, {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 45, 31}},
        {"free, past the edges", 45, 31, 0, {-0.5f, -0.2f, 1.5f, 1.2f}, {0, 0, 45, 31}},
        {"free, no width or height", 45, 31, 0, {0.5f, 0.5f, 0.5f, 0.5f}, {22, 15, 1, 1}},
        {"free, at the far corner", 45, 31, 0, {1.0f, 1.0f, 1.0f, 1.0f}, {44, 30, 1, 1}},
        // A fixed ratio with no room for one whole step of it: the nearest sides in the picture.
        {"16:9 in 7 x 5", 7, 5, 6, {0.0f, 0.0f, 1.0f, 1.0f}, {0, 1, 7, 4}},
        {"2:3 in 1 x 1", 1, 1, 2, {0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 1, 1}},
        // A fixed ratio past the picture's edge stays inside it.
        {"square past the right edge", 45, 31, 1, {0.5f, 0.0f, 1.2f, 1.0f}, {18, 2, 27, 27}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cropPixelArea(c.fractions, c.mode, c.width, c.height).toString(), c.expected.toString()) << c.what;
}

TEST(CropPanel, TheRectangleMovesAndStopsAtThePictureEdgePerAxis)
{
    PanelScene scene;
    scene.panel.setCrop(0.25f, 0.25f, 0.75f, 0.75f, 0);
    const SxRect start = scene.inside().getCropRect();
    const float cx = (start.left + start.right) * 0.5f, cy = (start.top + start.bottom) * 0.5f;

    scene.drag({cx, cy}, {cx + 30.0f, cy + 20.0f});
    EXPECT_EQ(scene.inside().getDragHandle(), CropInsideComponent::moveHandle);
    expectRect(scene.inside().getCropRect(),
               SxRect(start.left + 30.0f, start.top + 20.0f, start.right + 30.0f, start.bottom + 20.0f), 1e-3f,
               "moved");

    // Far to the left: x stops at the picture's left edge while y still follows the pointer.
    const SxRect moved = scene.inside().getCropRect();
    scene.drag({cx + 30.0f, cy + 20.0f}, {cx - 300.0f, cy - 10.0f});
    const auto& crop = scene.inside().getCropRect();
    const auto& picture = scene.inside().getPictureRect();
    EXPECT_FLOAT_EQ(crop.left, picture.left);
    EXPECT_FLOAT_EQ(crop.right - crop.left, moved.right - moved.left) << "moving keeps the size";
    EXPECT_NEAR(crop.top, moved.top - 30.0f, 1e-3f);

    // A press outside the rectangle grabs nothing.
    const SxRect before = crop;
    scene.drag({480.0f, 380.0f}, {200.0f, 200.0f});
    EXPECT_EQ(scene.inside().getDragHandle(), CropInsideComponent::noHandle);
    EXPECT_EQ(scene.inside().getCropRect(), before);
}

TEST(CropPanel, ApplyAsksFirstInALayeredApplication)
{
    // OK passes the Apply button on; Cancel closes the panel's box without telling the listener.
    for (const bool ok : {true, false})
    {
        PanelScene scene;
        scene.window.root.removeChildComponent(&scene.panel);
        ReportLog boxOwner;
        SxCallOutBox box(scene.panel, {10, 10, 20, 20}, &scene.window.root, false);
        box.setOwner(&boxOwner);
        scene.host.showModalChild(box, 0);

        auto* apply = scene.panel.getApplyButton();
        scene.window.click(scene.window.root.getLocalArea(apply, apply->getLocalBounds()).getCentre().toFloat());
        ASSERT_TRUE(pumpUntil([] { return widgets_test::currentAlert() != nullptr; }));
        auto* question = widgets_test::currentAlert();
        EXPECT_EQ(question->getName(), "Crop Image?");
        EXPECT_TRUE(scene.log.controls.isEmpty()) << "nothing before the answer";
        EXPECT_TRUE(widgets_test::answerAlert(*question, ok ? "OK" : "Cancel"));
        ASSERT_TRUE(pumpUntil([&] { return !scene.log.controls.isEmpty() || !boxOwner.controls.isEmpty(); }));
        if (ok)
        {
            EXPECT_EQ(scene.log.controls, juce::Array<juce::Component*>({apply}));
            EXPECT_EQ(scene.log.names, juce::StringArray({"applyButton"}));
            EXPECT_FALSE(box.isDismissed());
        }
        else
        {
            EXPECT_TRUE(scene.log.controls.isEmpty());
            EXPECT_TRUE(box.isDismissed());
            EXPECT_EQ(boxOwner.controls, juce::Array<juce::Component*>({&box}));
        }
        scene.host.removeModalChild(&box);
    }

    // Without layers to lose there is nothing to ask.
    PanelScene plain;
    plain.host.layered = false;
    auto* apply = plain.panel.getApplyButton();
    plain.window.click(plain.window.root.getLocalArea(apply, apply->getLocalBounds()).getCentre().toFloat());
    EXPECT_EQ(widgets_test::currentAlert(), nullptr);
    EXPECT_EQ(plain.log.controls, juce::Array<juce::Component*>({apply}));
}

TEST(CropPanel, EscapeLeavesTheParentAndReportsCropCancel)
{
    PanelScene scene;
    EXPECT_FALSE(scene.panel.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(scene.panel.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(scene.panel.getParentComponent(), nullptr);
    EXPECT_TRUE(scene.log.controls.isEmpty()) << "the report is posted";
    ASSERT_TRUE(pumpUntil([&] { return !scene.log.controls.isEmpty(); }));
    EXPECT_EQ(scene.log.controls, juce::Array<juce::Component*>({scene.panel.getApplyButton()}));
    EXPECT_EQ(scene.log.names, juce::StringArray({"cropCancel"}));

    // A panel deleted before the message arrives is not reported (nor touched).
    ReportLog log;
    auto panel = std::make_unique<CropController>();
    panel->setListener(&log);
    panel->setSize(300, 300);
    panel->createControls();
    panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    panel.reset();
    pump(100);
    EXPECT_TRUE(log.controls.isEmpty());
}

TEST(CropPanel, PicturesTooSmallForTheMarginsFallBack)
{
    // A 45 x 200 panel fits the 400 x 300 picture into 37 x 27 pixels: no room between the
    // 10-pixel margins, so it takes 85 % of that, centred in the 37 x 94 crop picture.
    ImageRef picture = makePicture(400, 300);
    CropController panel;
    panel.setPicture(picture.get());
    panel.setSize(45, 200);
    panel.createControls();
    expectRect(panel.getInsideComponent()->getPictureRect(), SxRect(3.0f, 35.0f, 33.0f, 57.0f), 0.0f, "fallback");
    SxRect crop;
    int ratio = -1;
    panel.getCrop(crop, ratio);
    expectRect(crop, SxRect(0.0f, 0.0f, 1.0f, 1.0f), 1e-6f, "whole strip");
}

TEST(CropPanel, LooksFinished)
{
    PanelScene scene;
    scene.panel.setCrop(0.15f, 0.2f, 0.7f, 0.85f, 0);
    pump(50);
    const auto shot = scene.panel.createComponentSnapshot(scene.panel.getLocalBounds());
    EXPECT_TRUE(test_support::writeSnapshot(shot, "crop_panel.png"));
    EXPECT_TRUE(test_support::matchesGolden(shot, "canvas/crop_panel", test_support::golden::textRendering));
}
