// The document view: zoom tables, fitting, panning limits, image setters and the touch list.
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

using namespace canvas_test;

namespace
{
/** Counts the canvas events a tool receives. */
class RecordingTool : public SxTool
{
public:
    RecordingTool() : SxTool("recordingTool", {}, {}, {}) {}
    // Events are logged as text with the position the view passed on, so a test can compare a
    // whole gesture, order included, as one joined string such as "down 10, 12, drag 30, 12, up
    // 30, 12".
    void canvasMouseDown(const juce::MouseEvent& e) override { events.add("down " + e.position.toString()); }
    void canvasMouseDrag(const juce::MouseEvent& e) override { events.add("drag " + e.position.toString()); }
    void canvasMouseUp(const juce::MouseEvent& e) override { events.add("up " + e.position.toString()); }
    void canvasMouseMove(const juce::MouseEvent&) override { events.add("move"); }
    void canvasMouseEnter(const juce::MouseEvent&) override { events.add("enter"); }
    void canvasMouseExit(const juce::MouseEvent&) override { events.add("exit"); }
    void updateCursor() override { ++cursorUpdates; }
    void paintOverlay(juce::Graphics&, float l, float t, float r, float b) override
    {
        // Edges are kept as given, and the last paint wins. Right and bottom are inclusive: a
        // picture 100 wide at x = 20 arrives as left 20, right 119.
        overlayRect = {l, t, r, b};
        ++overlays;
    }
    void paintUnderlay(juce::Graphics&) override { ++underlays; }
    juce::StringArray events;
    int cursorUpdates = 0, overlays = 0, underlays = 0;
    SxRect overlayRect;
};
} // namespace

// Runs zoomOut and zoomIn from values on, between and beyond the fixed zoom stops. A value between
// stops moves to its neighbour: 0.3 goes out to 0.25 and in to 0.5.
TEST(DocumentView, ZoomStepTables)
{
    ViewFixture f;
    ImageRef picture = makePicture(200, 100);
    f.show(picture.get());
    const struct
    {
        // The ends of the table do not follow the direction asked for. Out from 0.1 rises to
        // 0.125, the lowest stop, and in from 12 or 20 falls back to 8, the highest stop zoomIn
        // gives, although zoomOut can still land on 16.
        float from, out, in;
    } cases[] = {
        {0.1f, 0.125f, 0.125f}, {0.125f, 0.125f, 0.25f}, {0.25f, 0.125f, 0.5f}, {0.3f, 0.25f, 0.5f},
        {0.5f, 0.25f, 0.75f},   {0.75f, 0.5f, 1.0f},     {0.8f, 0.75f, 1.0f},   {1.0f, 0.75f, 2.0f},
        {1.5f, 1.0f, 2.0f},     {2.0f, 1.0f, 4.0f},      {3.0f, 2.0f, 4.0f},    {4.0f, 2.0f, 8.0f},
        {8.0f, 4.0f, 8.0f},     {12.0f, 8.0f, 8.0f},     {16.0f, 8.0f, 8.0f},   {20.0f, 16.0f, 8.0f},
    };
    for (const auto& c : cases)
    {
        f.view->zoom = c.from;
        f.view->offsetX = 10;
        f.view->offsetY = 20;
        f.view->zoomOut();
        EXPECT_FLOAT_EQ(f.view->zoom, c.out) << "out from " << c.from;
        // The view's centre (200, 150) stays on the same picture point.
        EXPECT_NEAR(f.view->offsetX, 200 + (10 - 200) / c.from * c.out, 1e-3);
        // The offset's distance from the view's centre scales with the zoom. From 2 out to 1, x
        // becomes 200 + (10 - 200) / 2 = 105 and y becomes 150 + (20 - 150) / 2 = 85, so picture
        // point (95, 65) stays at the centre.
        EXPECT_NEAR(f.view->offsetY, 150 + (20 - 150) / c.from * c.out, 1e-3);

        // zoomOut has changed the zoom, so it is put back before stepping the other way. The
        // offsets may stay as they are because only the zoom is checked here.
        f.view->zoom = c.from;
        f.view->zoomIn();
        EXPECT_FLOAT_EQ(f.view->zoom, c.in) << "in from " << c.from;
    }
}

TEST(DocumentView, SetZoomMapsUpAndKeepsPictureInView)
{
    ViewFixture f;
    ImageRef picture = makePicture(200, 100);
    f.show(picture.get());
    f.view->setZoom(1.0f, false);
    EXPECT_FLOAT_EQ(f.view->zoom, 2.0f) << "1.0 maps up the zoom-in table";
    // A value between stops also goes to the next one up, 0.3 to 0.5, so the zoom in force
    // afterwards is not the number passed in.
    f.view->setZoom(0.3f, false);
    EXPECT_FLOAT_EQ(f.view->zoom, 0.5f);

    // Far out of view, a zoom step brings the picture back to 45 pixels inside.
    f.view->offsetX = 5000;
    // Both offsets are pushed out on opposite sides, so one call exercises the right-hand limit
    // and the top limit together.
    f.view->offsetY = -5000;
    f.view->setZoom(0.5f, false);
    EXPECT_FLOAT_EQ(f.view->offsetX, 400 - 45);
    // The request for 0.5 steps up to 0.75, and the limit uses that new zoom: the picture is 75
    // pixels high, so its top may go no higher than 45 - 75 = -30.
    EXPECT_FLOAT_EQ(f.view->offsetY, 45 - 100 * 0.75f);

    // Actual size takes exactly 1.0 rather than stepping to 2.0 as setZoom(1.0f) does, and centres
    // the picture: (400 - 200) / 2 and (300 - 100) / 2 are both 100.
    f.view->zoomToActualSize();
    EXPECT_FLOAT_EQ(f.view->zoom, 1.0f);
    EXPECT_FLOAT_EQ(f.view->offsetX, 100);
    EXPECT_FLOAT_EQ(f.view->offsetY, 100);
}

TEST(DocumentView, ZoomToFitAndOffsetForZoom)
{
    ViewFixture f(1000, 700);
    ImageRef picture = makePicture(2000, 1000);
    f.show(picture.get());
    f.view->zoomToFit(false);
    // The tighter side decides: 1000 * 0.95 / 2000 = 0.475 against 700 * 0.95 / 1000 = 0.665. The
    // picture then measures 950 x 475, which leaves margins of 25 and 112.5.
    EXPECT_FLOAT_EQ(f.view->zoom, 0.475f);
    EXPECT_FLOAT_EQ(f.view->offsetX, 25.0f);
    EXPECT_FLOAT_EQ(f.view->offsetY, 112.5f);

    // This only computes the offsets that would keep the view's centre fixed, here -450 and -125.
    // The view itself does not move, which the checks below rely on when they still expect the
    // fitted position.
    const auto [x, y] = f.view->getOffsetForZoom(0.95f);
    EXPECT_FLOAT_EQ(x, (25.0f - 500) / 0.475f * 0.95f + 500);
    EXPECT_FLOAT_EQ(y, (112.5f - 350) / 0.475f * 0.95f + 350);

    // The picture's rectangle on the view and the two mappings.
    const SxRect screen = f.view->getImageBoundsOnScreen();
    EXPECT_FLOAT_EQ(screen.left, 25);
    EXPECT_FLOAT_EQ(screen.top, 112.5f);
    // The right and bottom edges name the last pixel covered, so a picture 950 pixels wide
    // starting at 25 ends at 25 + 949. Code that needs a width from this rectangle has to add 1.
    EXPECT_FLOAT_EQ(screen.right, 25 + 949);
    EXPECT_FLOAT_EQ(screen.bottom, 112.5f + 474);
    const auto onView = f.view->imageToComponent(1000, 500);
    EXPECT_FLOAT_EQ(onView.x, 500);
    EXPECT_FLOAT_EQ(onView.y, 350);
    const auto back = f.view->componentToImage(onView.x, onView.y);
    EXPECT_NEAR(back.x, 1000, 1e-3);
    EXPECT_NEAR(back.y, 500, 1e-3);
    // Mapping a rectangle to the view and back must return the same picture coordinates, within
    // float rounding.
    const SxRect r = f.view->componentRectToImage(f.view->imageRectToComponent({10, 20, 30, 40}));
    EXPECT_NEAR(r.left, 10, 1e-3);
    EXPECT_NEAR(r.bottom, 40, 1e-3);

    // Without a picture nothing moves, and the picture queries give zeros.
    f.view->setDisplayImage(nullptr);
    // Zoom 3 is a marker that no fit would produce by chance, so finding it unchanged shows that
    // zoomToFit did nothing.
    f.view->zoom = 3;
    f.view->zoomToFit(false);
    EXPECT_FLOAT_EQ(f.view->zoom, 3);
    EXPECT_EQ(f.view->getImageBounds(), SxRect(0, 0, 0, 0));
    EXPECT_EQ(f.view->getImageBoundsOnScreen(), SxRect(0, 0, 0, 0));
    EXPECT_FLOAT_EQ(f.view->getBrushScale(), 1.0f);
}

TEST(DocumentView, PanKeeps45PixelsInView)
{
    ViewFixture f;
    ImageRef picture = makePicture(200, 100);
    f.show(picture.get());
    // The scale is the picture's 200 pixels, its longer side here, over 1024, about 0.195.
    EXPECT_FLOAT_EQ(f.view->getBrushScale(), 200.0f / 1024.0f);

    f.view->panBy(30, 40);
    EXPECT_FLOAT_EQ(f.view->offsetX, 30);
    EXPECT_FLOAT_EQ(f.view->offsetY, 40);
    // The offset may run from 45 - picture size * zoom up to view size - 45 on each axis. Here
    // that is -155 to 355 across and -55 to 255 down, and both ends are reached in turn.
    f.view->panBy(1000, 1000);
    EXPECT_FLOAT_EQ(f.view->offsetX, 400 - 45);
    EXPECT_FLOAT_EQ(f.view->offsetY, 300 - 45);
    f.view->panBy(-5000, -5000);
    EXPECT_FLOAT_EQ(f.view->offsetX, 45 - 200);
    EXPECT_FLOAT_EQ(f.view->offsetY, 45 - 100);
    // Writing the zoom directly leaves the offset at -155, which was the limit at zoom 1. At zoom
    // 2 the limit becomes 45 - 400 = -355, so one more pixel to the left is allowed.
    f.view->zoom = 2;
    f.view->panBy(-1, 0);
    EXPECT_FLOAT_EQ(f.view->offsetX, 45 - 200 - 1) << "twice as wide, the picture can move further";
    f.view->panBy(-1000, 0);
    EXPECT_FLOAT_EQ(f.view->offsetX, 45 - 400);
}

TEST(DocumentView, ResizeKeepsThePictureAboutTheCentre)
{
    ViewFixture f;
    ImageRef picture = makePicture(200, 100);
    f.show(picture.get());
    f.view->offsetX = 50;
    f.view->offsetY = 60;
    f.view->setSize(500, 250);
    // Half of each size change is added to the offset: the width grows by 100, so 50 + 50 = 100,
    // and the height shrinks by 50, so 60 - 25 = 35.
    EXPECT_FLOAT_EQ(f.view->offsetX, 100);
    EXPECT_FLOAT_EQ(f.view->offsetY, 35);
}

TEST(DocumentView, ZoomAnimationRunsItsDurationAndEndsOnTarget)
{
    ViewFixture f(1000, 700);
    ImageRef picture = makePicture(2000, 1000);
    f.show(picture.get());
    // The test steps the animation's clock: it starts at its first tick and ends on its duration.
    const auto realClock = f.view->animationClock;
    juce::uint32 now = 5000;
    // The lambda refers to the local variable now, so the saved clock has to be put back before
    // the animation further down, which is left to run by itself.
    f.view->animationClock = [&] { return now; };
    f.view->zoomToFit(true);
    EXPECT_TRUE(f.view->isZoomAnimating());
    // The first tick sets the start time, so time spent between the request and this tick does not
    // count towards the duration. Calling timerCallback directly keeps the test independent of
    // real timers.
    f.view->timerCallback(GenericAppDocument::zoomTimerId);
    now += GenericAppDocument::animationMs - 1;
    f.view->timerCallback(GenericAppDocument::zoomTimerId);
    EXPECT_TRUE(f.view->isZoomAnimating()) << "1 ms before the end";
    now += 1;
    f.view->timerCallback(GenericAppDocument::zoomTimerId);
    EXPECT_FALSE(f.view->isZoomAnimating());
    f.view->animationClock = realClock;
    EXPECT_NEAR(f.view->zoom, 0.475f, 1e-4);
    EXPECT_FLOAT_EQ(f.view->offsetX, 25);
    // The same fit without animation gives 112.5, as the test of zoomToFit shows, so the two paths
    // can differ by half a pixel.
    EXPECT_FLOAT_EQ(f.view->offsetY, 112) << "animated offsets land on whole pixels";

    // Animated zoom about a point pulls that point towards the centre.
    f.view->animateZoomTo(0.95f, 900, 350, true);
    // Pumping messages lets the view's own timer drive this animation on the real clock. The
    // assertion stops the test if it never finishes, as the checks below need the final position.
    ASSERT_TRUE(pumpUntil([&] { return !f.view->isZoomAnimating(); }, 30000));
    // The picture column under x = 900 is (900 - 25) / 0.475, about 1842. To stay there at zoom
    // 0.95 the left edge must end near -850; the check below allows 2 pixels because offsets land
    // on whole pixels.
    EXPECT_NEAR(f.view->zoom, 0.95f, 1e-4);
    // Zooming about a point keeps that picture point under it.
    EXPECT_NEAR(f.view->imageToComponent((900 - 25) / 0.475f, 500).x, 900, 2);
}

TEST(DocumentView, OverlaySettersRetainAndReleaseTheirImages)
{
    ViewFixture f;
    ImageRef picture = makePicture(20, 10);
    f.show(picture.get());
    ImageRef first = makePicture(20, 10);
    ImageRef second = makePicture(20, 10);

    f.view->setOverlayImage(first.get());
    // One reference belongs to the test's ImageRef and one to the view.
    const int held = 2;
    EXPECT_EQ(first->getReferenceCount(), held);
    {
        // A juce::Image is a handle to shared pixel data. Holding one keeps the old buffer alive,
        // so the equal pointers below prove it was reused and not freed and allocated again at the
        // same address.
        const juce::Image copy = f.view->getDisplayedOverlay();
        // The same image again only refreshes the displayed copy.
        first->data[0] = 255;
        // Byte 0 of a pixel is alpha and byte 1 is red. Alpha is set to opaque first so that the
        // red value shows at full strength.
        first->data[1] = 7;
        f.view->setOverlayImage(first.get());
        EXPECT_EQ(first->getReferenceCount(), held);
        EXPECT_EQ(f.view->getDisplayedOverlay().getPixelData(), copy.getPixelData());
        EXPECT_NEAR(f.view->getDisplayedOverlay().getPixelAt(0, 0).getRed(), 7, 1);
    }

    // A different overlay releases the one it replaces.
    f.view->setOverlayImage(second.get());
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), held);
    // Showing a picture drops the overlay.
    f.view->setDisplayImage(picture.get());
    EXPECT_EQ(second->getReferenceCount(), 1);
    EXPECT_EQ(f.view->getOverlayImage(), nullptr);
    EXPECT_FALSE(f.view->getDisplayedOverlay().isValid());

    // The second overlay: a region refresh writes only that region.
    f.view->setSecondOverlayImage(first.get(), nullptr);
    EXPECT_EQ(first->getReferenceCount(), held);
    first->data[4 * 15] = 255;
    first->data[4 * 15 + 1] = 99; // pixel (15, 0)
    first->data[4 * 2] = 255;
    first->data[4 * 2 + 1] = 98; // pixel (2, 0), outside the region
    // Edges are inclusive, so this is the right half of the 20 x 10 picture, columns 10 to 19.
    // Pixel (15, 0) lies inside it and (2, 0) outside.
    const SxRect region(10, 0, 19, 9);
    f.view->setSecondOverlayImage(first.get(), &region);
    EXPECT_NEAR(f.view->getDisplayedSecondOverlay().getPixelAt(15, 0).getRed(), 99, 1);
    EXPECT_NE(f.view->getDisplayedSecondOverlay().getPixelAt(2, 0).getRed(), 98);
    f.view->setSecondOverlayImage(second.get(), nullptr);
    EXPECT_EQ(first->getReferenceCount(), 1);
    f.view.reset();
    EXPECT_EQ(second->getReferenceCount(), 1) << "the view lets its overlays go when it is deleted";
    EXPECT_EQ(GenericAppDocument::getInstance(), nullptr);
    // The fixture is given a new view, and its host is pointed at it, so that neither is left with
    // the deleted one when the fixture is torn down.
    f.view = std::make_unique<GenericAppDocument>();
    f.host.view = f.view.get();
}

TEST(DocumentView, MaskShowsAsRedTint)
{
    ViewFixture f;
    ImageRef picture = makePicture(16, 8);
    f.show(picture.get());
    MaskRef mask(new SxImageAlphaByte(16, 8));
    mask->fill(255);
    f.view->setMaskImage(mask.get(), nullptr);
    // As the view takes no reference, the test's own MaskRef is what keeps the mask alive for the
    // second call below.
    EXPECT_EQ(mask->getReferenceCount(), 1) << "the mask is not retained";
    const juce::Colour tint = f.view->getDisplayedMask().getPixelAt(3, 3);
    // A full mask value of 255 shows as 0x59, 89 of 255 or about 35 percent opacity. Red still
    // reads 0xFF because getPixelAt gives the colour with premultiplication undone.
    EXPECT_EQ(tint.getAlpha(), 0x59);
    EXPECT_EQ(tint.getRed(), 0xFF);
    EXPECT_EQ(tint.getGreen(), 0);

    // The same mask again refreshes only the region.
    mask->fill(0);
    const SxRect region(0, 0, 3, 7);
    f.view->setMaskImage(mask.get(), &region);
    EXPECT_EQ(f.view->getDisplayedMask().getPixelAt(1, 1).getAlpha(), 0);
    // The mask is now 0 here too, but column 10 is outside the region 0 to 3, so the display keeps
    // the old tint. Callers must pass a region that covers all they changed.
    EXPECT_EQ(f.view->getDisplayedMask().getPixelAt(10, 1).getAlpha(), 0x59);

    f.view->setMaskImage(nullptr, nullptr);
    EXPECT_FALSE(f.view->getDisplayedMask().isValid());
}

TEST(DocumentView, UpdateRegionCopiesThePaintedPixels)
{
    ViewFixture f;
    ImageRef picture = makePicture(20, 10);
    f.show(picture.get());
    ImageRef overlay = makePicture(20, 10);
    f.view->setOverlayImage(overlay.get());
    // The index is (row * width + column) * 4, and byte 2 is green. Both pixels change in the
    // source, but only (5, 5) is inside the region passed to updateRegion.
    picture->data[(5 * 20 + 5) * 4 + 2] = 201;
    picture->data[(0 * 20 + 0) * 4 + 2] = 202;
    f.view->updateRegion({4, 4, 6, 6});
    EXPECT_NEAR(f.view->getDisplayedPicture().getPixelAt(5, 5).getGreen(), 201, 1);
    // The view draws from its own copy, so a change outside the region stays unseen until that
    // part is refreshed.
    EXPECT_NE(f.view->getDisplayedPicture().getPixelAt(0, 0).getGreen(), 202);
    EXPECT_EQ(f.view->getOverlayImage(), nullptr) << "painting removes the overlay";
}

TEST(DocumentView, PlaceholderUntilTheFirstPicture)
{
    ViewFixture f;
    ASSERT_NE(f.view->getPlaceholder(), nullptr);
    EXPECT_TRUE(f.view->getPlaceholder()->getImage().isValid());
    // The 273-pixel square is centred with fractions dropped: (400 - 273) / 2 = 63.5 gives 63 and
    // (300 - 273) / 2 = 13.5 gives 13.
    EXPECT_EQ(f.view->getPlaceholder()->getBounds(), juce::Rectangle<int>(63, 13, 273, 273));
    EXPECT_FALSE(takesClicks(*f.view->getPlaceholder()));
    ImageRef picture = makePicture(20, 10);
    f.view->setDisplayImage(picture.get());
    EXPECT_EQ(f.view->getPlaceholder(), nullptr);
}

TEST(DocumentView, TouchesAndEventsReachOnlyAnActiveToolOverAPicture)
{
    ViewFixture f;
    RecordingTool tool;
    Mouse mouse(*f.view);

    // No picture: the press is recorded, the tool hears nothing, and the release clears it.
    f.view->activateTool(&tool);
    mouse.down({10, 10});
    // The touch list is kept by the view whether or not a tool is listening, so it must be cleared
    // on release in this case as well.
    EXPECT_EQ(f.view->getTouches().size(), 1u);
    mouse.up({10, 10});
    EXPECT_TRUE(f.view->getTouches().empty());
    EXPECT_TRUE(tool.events.isEmpty());

    ImageRef picture = makePicture(100, 50);
    // The tool was activated before there was a picture and is not activated again; showing one is
    // enough for events to start reaching it.
    f.show(picture.get());
    mouse.down({10, 12});
    mouse.drag({30, 12});
    ASSERT_EQ(f.view->getTouches().size(), 1u);
    EXPECT_EQ(f.view->getTouches()[0].position, juce::Point<float>(30, 12)) << "a drag replaces its source's touch";
    mouse.up({30, 12});
    EXPECT_TRUE(f.view->getTouches().empty());
    EXPECT_EQ(tool.events.joinIntoString(", "), "down 10, 12, drag 30, 12, up 30, 12");
    EXPECT_EQ(tool.document, f.view.get());

    // Deactivated, the tool hears nothing and the view forgets it.
    tool.events.clear();
    f.view->activateTool(nullptr);
    EXPECT_EQ(f.view->activeTool, nullptr);
    EXPECT_FALSE(tool.isActive());
    mouse.down({5, 5});
    mouse.up({5, 5});
    EXPECT_TRUE(tool.events.isEmpty());
}

TEST(DocumentView, PaintCallsTheToolAndTheSelectedLayerHooks)
{
    ViewFixture f;
    RecordingTool tool;
    ImageRef picture = makePicture(100, 50);
    f.show(picture.get());
    // A fraction of .6 tells truncation from rounding: 20.6 must give 20, where rounding would
    // give 21.
    f.view->offsetX = 20.6f;
    f.view->offsetY = 10.2f;
    f.view->activateTool(&tool);
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(canvas);
        f.view->paintEntireComponent(g, false);
    }
    EXPECT_EQ(tool.underlays, 1);
    EXPECT_EQ(tool.overlays, 1);
    EXPECT_EQ(tool.overlayRect, SxRect(20, 10, 119, 59)) << "offsets truncated to whole pixels";
    EXPECT_EQ(f.host.layerPaints, 1);
    EXPECT_EQ(f.host.lastViewBounds, SxRect(0, 0, 399, 299));
    // The picture is drawn at its place; outside it the view is untouched.
    EXPECT_NEAR(canvas.getPixelAt(20 + 99, 10 + 49).getRed(), picture->data[(49 * 100 + 99) * 4 + 1], 1);
    // The canvas started fully transparent, so alpha 0 shows that the view paints no background of
    // its own this far from the picture.
    EXPECT_EQ(canvas.getPixelAt(300, 200).getAlpha(), 0);

    f.view->suppressToolPainting = true;
    {
        juce::Graphics g(canvas);
        f.view->paintEntireComponent(g, false);
    }
    EXPECT_EQ(tool.overlays, 1) << "no tool painting during a full-resolution render";
    // The counters still hold 1 from the first paint, so an unchanged 1 means that the second
    // paint called neither hook.
    EXPECT_EQ(tool.underlays, 1);
}

TEST(DocumentView, PaintsTheCheckerboardOverTheViewOfAnEightKScreen)
{
    // An eight-K screen's view, the picture fitted and painted whole, then zoomed far in and a part
    // repainted, at an odd place. A transparent picture leaves the board under it in sight.
    constexpr int viewW = 7680, viewH = 4320, check = 8;
    GenericAppDocument view;
    view.setBounds(0, 0, viewW, viewH);
    ImageRef picture(new SxImageRgbaBytes(875, 500));
    view.setDisplayImage(picture.get());

    // The two squares' colours, laid by hand over the board's grey.
    juce::Image swatch(juce::Image::ARGB, 2, 1, true);
    {
        // Blending the swatch through juce::Graphics gives the colours the same rounding as real
        // drawing, roughly grey 123 and 164, so the board can be compared exactly instead of
        // within a tolerance.
        juce::Graphics g(swatch);
        g.setColour(juce::Colour(120, 120, 120));
        g.fillAll();
        g.setColour(juce::Colour::fromFloatRGBA(0.5f, 0.5f, 0.5f, 0.4f));
        g.fillRect(0, 0, 1, 1);
        g.setColour(juce::Colour::fromFloatRGBA(0.9f, 0.9f, 0.9f, 0.4f));
        g.fillRect(1, 0, 1, 1);
    }
    const juce::Colour first = swatch.getPixelAt(0, 0), second = swatch.getPixelAt(1, 0);
    // If the two colours were equal, a board with its squares swapped or shifted would pass
    // unnoticed.
    ASSERT_NE(first, second);

    const struct
    {
        const char* name;
        float zoom, offsetX, offsetY;
        juce::Rectangle<int> clip;
    } cases[] = {
        {"fitted", 8.0f, 333.0f, 157.0f, {0, 0, viewW, viewH}},
        {"zoomed in, a part repainted", 16.0f, -3001.0f, -2005.0f, {999, 3, 6600, 4300}},
    };
    juce::Image canvas(juce::Image::ARGB, viewW, viewH, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.zoom = c.zoom;
        view.offsetX = c.offsetX;
        view.offsetY = c.offsetY;
        // The canvas is shared by the cases, and the alpha check outside the clip would otherwise
        // find pixels left by the case before.
        canvas.clear(canvas.getBounds());
        {
            juce::Graphics g(canvas);
            g.reduceClipRegion(c.clip);
            view.paintEntireComponent(g, false);
        }
        const SxRect shown = view.getImageBoundsOnScreen();
        // The on-screen edges are inclusive, hence the 1 added to each size. Fitted at zoom 8 the
        // area is 7000 x 4000 at (333, 157); at zoom 16 it is 14000 x 8000 and reaches past the
        // view on all sides.
        const juce::Rectangle<int> area((int)shown.left, (int)shown.top, (int)shown.right - (int)shown.left + 1,
                                        (int)shown.bottom - (int)shown.top + 1);
        // Only board that is both under the picture and inside the clip can be checked. The loop
        // also leaves out a one-pixel rim, and ignores what is drawn inside the clip but beyond
        // the picture.
        const auto board = area.getIntersection(c.clip);
        int wrong = 0;
        // Steps prime to the square and to any power-of-two piece meet every phase of the pattern.
        for (int y = 0; y < viewH; y += 41)
            for (int x = 0; x < viewW; x += 37)
            {
                const auto pixel = canvas.getPixelAt(x, y);
                if (!c.clip.contains(x, y))
                    wrong += pixel.getAlpha() != 0;
                else if (board.reduced(1).contains(x, y))
                {
                    // Squares count from the picture's corner, not the clip's, so a partial
                    // repaint joins up with what is already there. In the second case pixel (1036,
                    // 41) is in column 4037 / 8 = 504 and row 2046 / 8 = 255; the sum 759 is odd,
                    // so it takes the second colour.
                    const bool even = ((x - area.getX()) / check + (y - area.getY()) / check) % 2 == 0;
                    // The count goes up for each mismatch, but only while it is at most 5 is a
                    // pixel reported, so a wholly wrong board does not flood the log.
                    if (pixel != (even ? first : second) && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << pixel.toString();
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}
