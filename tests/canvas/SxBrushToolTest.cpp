// The brush tool and the colour brush tool: settings, cursor sizes, dab spacing along a drag, the
// click dab, region renders, and painting without an owner.
#include "canvas/SxBrushTool.h"
#include "tests/canvas/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace canvas_test;

namespace
{
/** An owner with a mask to paint into; counts its calls. */
struct MaskOwner : SxBrushToolCallback
{
    explicit MaskOwner(int w, int h) : mask(new SxImageAlphaByte(w, h)) {}
    SxImageAlphaByte* getTargetMask() override { return mask.get(); }
    // A positive spacing overrides the rule so that a test can pick round dab positions. At 0 the
    // spacing is an eighth of the dab width, so a 20-pixel dab is stamped every 2.5 pixels.
    float dabSpacing(float dabWidth) override { return spacing > 0 ? spacing : dabWidth * 0.125f; }
    void strokeEnded(SxTool*) override { ++strokes; }
    MaskRef mask;
    float spacing = 0;
    int strokes = 0;
};

// Shows a picture, connects the mask owner and activates the tool, so a test can send mouse events
// at once. The owner is set before activation, and tests that need another owner or none replace
// the callback afterwards.
struct BrushFixture : ViewFixture
{
    BrushFixture() : tool("brushTool", {}, {}, {}, 0), mouse(*view)
    {
        show(picture.get());
        tool.callback = &owner;
        view->activateTool(&tool);
    }
    // Deactivates while the tool member still exists: members are destroyed after this body, and
    // the view must not be left with a tool that is gone.
    ~BrushFixture() { view->activateTool(nullptr); }

    // Counts the non-zero bytes of the fixture's own mask, whichever owner the tool currently has,
    // so 0 also shows that a disconnected owner was left alone.
    int painted() const
    {
        int count = 0;
        for (int i = 0; i < owner.mask->width * owner.mask->height; ++i)
            count += owner.mask->data[i] != 0;
        return count;
    }

    ImageRef picture = makePicture(300, 200);
    // Declared before the tool, which keeps its address in callback, so the owner is destroyed
    // after the tool.
    MaskOwner owner{300, 200};
    SxBrushTool tool;
    Mouse mouse;
};
} // namespace

TEST(BrushTool, SettingsRebuildTheBrush)
{
    SxBrushTool tool("brushTool", {}, {}, {}, 0);
    EXPECT_FLOAT_EQ(tool.getBrushSize(), 40.0f);
    EXPECT_FLOAT_EQ(tool.getBrushOpacity(), 0.5f);
    EXPECT_FLOAT_EQ(tool.getBrushSoftness(), 1.0f);
    tool.setBrushSize(60.7f);
    EXPECT_FLOAT_EQ(tool.getBrushSize(), 60.7f);
    // The tool keeps the fractional size it was given while the brush is built from the truncated
    // one: 60.7 reads back as 60.7, yet the dab is 60 pixels wide.
    EXPECT_FLOAT_EQ(tool.getBrush().size, 60.0f) << "the brush takes the whole-number size";
    EXPECT_EQ(tool.getBrush().getScaledDab(1.0f)->width, 60);
    tool.setBrushSoftness(0.0f);
    // The centre of a 60-pixel dab is column 30 of row 30. A hard dab holds the full opacity
    // there: 0.5 * 255 = 127.5, cut to 127.
    EXPECT_EQ(tool.getBrush().getScaledDab(1.0f)->data[30 * 60 + 30], 127) << "hard dab at opacity 0.5";

    const struct
    {
        float opacity;
        int byte;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {0.002f, 130}, {0.0f, 0}};
    for (const auto& c : cases)
    {
        tool.setBrushOpacity(c.opacity);
        EXPECT_EQ(tool.opacityByte(), c.byte) << c.opacity;
    }
}

TEST(BrushTool, CursorSizeFollowsZoomAndSoftness)
{
    BrushFixture f;
    f.view->zoom = 2.0f;
    // Zoom is a plain field of the view, so changing it does not redraw the cursor; updateCursor
    // has to follow.
    f.tool.updateCursor();
    ASSERT_NE(f.tool.getCursorImage(), nullptr);
    EXPECT_EQ(f.tool.getCursorImage()->width, 136) << "2 * int(40 * 0.85) at zoom 2";
    EXPECT_EQ(f.view->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));

    // The ring: opaque white on its 2-pixel line, transparent inside.
    const auto* ring = f.tool.getCursorImage();
    // Pixels are four bytes with alpha first, so index 0 is alpha and index 1 is red. The middle
    // of the 136-pixel picture is row 68, column 68.
    const uint8_t* centre = ring->data + ((size_t)68 * 136 + 68) * 4;
    EXPECT_EQ(centre[0], 0);
    const uint8_t* onLine = ring->data + ((size_t)68 * 136 + 3) * 4;
    EXPECT_EQ(onLine[0], 255);
    EXPECT_EQ(onLine[1], 255);

    // Drawn at half size centred on the pointer: 68 pixels wide.
    f.mouse.move({150, 100});
    EXPECT_EQ(f.tool.getLastMousePosition(), juce::Point<float>(150, 100));
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        // The inner scope destroys the Graphics before the canvas pixels are read.
        juce::Graphics g(canvas);
        f.tool.paintOverlay(g, 0, 0, 0, 0);
    }
    int ringAlpha = 0;
    // Shown 68 wide around x = 150, the cursor starts at 116. Column 3 of the picture, which lies
    // on the ring, lands about 1.5 pixels further in, so four columns are scanned and the
    // strongest alpha is taken.
    for (int x = 116; x <= 119; ++x)
        ringAlpha = std::max(ringAlpha, (int)canvas.getPixelAt(x, 100).getAlpha());
    EXPECT_GT(ringAlpha, 200) << "the ring's left edge";
    EXPECT_EQ(canvas.getPixelAt(150 - 34 - 3, 100).getAlpha(), 0);
    EXPECT_EQ(canvas.getPixelAt(150, 100).getAlpha(), 0);

    // A hard brush shows a wider ring; the filled cursor is the dab at twice the zoomed size.
    f.tool.setBrushSoftness(0.0f);
    // At softness 0 the 0.85 factor is gone: 2 * 40 at zoom 2 is 160. No updateCursor call comes
    // first, so the setter itself must have redrawn the cursor.
    EXPECT_EQ(f.tool.getCursorImage()->width, 160);
    f.tool.outlineCursor = false;
    f.tool.updateCursor();
    EXPECT_EQ(f.tool.getCursorImage()->width, 160);

    // A huge brush at a high zoom: the picture stays bounded, the cursor keeps its shown size.
    f.tool.outlineCursor = true;
    f.tool.setBrushSize(1250.0f);
    f.view->zoom = 8.0f;
    f.tool.updateCursor();
    EXPECT_EQ(f.tool.getCursorImage()->width, SxBrushTool::maxCursorSide);
    // The uncapped side would be 8 * 2 * 1250 = 20000 pixels, shown at half that, 10000. The shown
    // size therefore cannot be worked out from the width of the capped picture.
    EXPECT_FLOAT_EQ(f.tool.getCursorShownSize(), 8.0f * 2 * 1250 * 0.5f);
    f.tool.outlineCursor = false;
    f.tool.updateCursor();
    EXPECT_EQ(f.tool.getCursorImage()->width, SxBrushTool::maxCursorSide);

    f.mouse.move({-5, 5});
    f.tool.canvasMouseExit(f.mouse.event({-5, 5}, false));
    // Leaving the view replaces the pointer position with the noPosition marker; the real position
    // just before, (-5, 5), shows that a negative coordinate alone does not mean the pointer is
    // absent.
    EXPECT_EQ(f.tool.getLastMousePosition(), juce::Point<float>(SxBrushTool::noPosition, SxBrushTool::noPosition));
    EXPECT_EQ(f.view->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST(BrushTool, TheSameCursorAskedForAgainIsKeptAndEachChangeDrawsItAnew)
{
    BrushFixture f;
    f.view->zoom = 2.0f;
    f.tool.updateCursor();
    ASSERT_NE(f.tool.getCursorImage(), nullptr);
    // The id serves as the picture's identity: an unchanged id means the cursor was kept, a new
    // one that it was drawn again.
    const juce::String first = f.tool.getCursorImage()->id;
    f.tool.setActive(true);
    f.tool.updateCursor();
    EXPECT_EQ(f.tool.getCursorImage()->id, first) << "nothing changed: the same picture";
    EXPECT_EQ(f.view->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NoCursor));

    // Each change draws a new picture, the one a fresh tool with the same settings draws.
    struct Change
    {
        const char* what;
        // The changes add up, so their order matters: opacity and the second softness come after
        // the switch to the filled cursor and are checked on that picture, not on the ring.
        std::function<void(SxBrushTool&, GenericAppDocument&)> apply;
    } changes[] = {
        {"zoom", [](SxBrushTool&, GenericAppDocument& view) { view.zoom = 3.0f; }},
        {"size", [](SxBrushTool& tool, GenericAppDocument&) { tool.setBrushSize(52.0f); }},
        {"softness", [](SxBrushTool& tool, GenericAppDocument&) { tool.setBrushSoftness(0.0f); }},
        {"filled", [](SxBrushTool& tool, GenericAppDocument&) { tool.outlineCursor = false; }},
        {"opacity", [](SxBrushTool& tool, GenericAppDocument&) { tool.setBrushOpacity(0.9f); }},
        {"softness of the filled", [](SxBrushTool& tool, GenericAppDocument&) { tool.setBrushSoftness(0.6f); }},
    };
    juce::String last = first;
    for (const Change& c : changes)
    {
        c.apply(f.tool, *f.view);
        f.tool.updateCursor();
        const SxImageRgbaBytes* picture = f.tool.getCursorImage();
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_NE(picture->id, last) << c.what;
        last = picture->id;

        // A new id alone would not prove the picture right. A second fixture, which has no earlier
        // cursor to reuse, gets the same settings, and the two pictures are compared by content.
        BrushFixture fresh;
        fresh.view->zoom = f.view->zoom;
        fresh.tool.outlineCursor = f.tool.outlineCursor;
        fresh.tool.setBrushSize(f.tool.getBrushSize());
        fresh.tool.setBrushSoftness(f.tool.getBrushSoftness());
        fresh.tool.setBrushOpacity(f.tool.getBrushOpacity());
        fresh.tool.updateCursor();
        ASSERT_NE(fresh.tool.getCursorImage(), nullptr) << c.what;
        EXPECT_TRUE(picture->equals(*fresh.tool.getCursorImage())) << c.what;
        EXPECT_FLOAT_EQ(f.tool.getCursorShownSize(), fresh.tool.getCursorShownSize()) << c.what;
    }
}

TEST(BrushTool, DragStampsEvenlySpacedDabsAndCarriesTheRemainder)
{
    BrushFixture f;
    f.tool.setBrushSize(8.0f);
    f.tool.setBrushSoftness(0.0f);
    f.tool.setBrushOpacity(1.0f);
    // Without this the owner's rule would give 8 * 0.125 = 1 pixel between dabs.
    f.owner.spacing = 10.0f;

    f.mouse.down({50, 100});
    ASSERT_EQ(f.host.renders.size(), 1u);
    EXPECT_EQ(f.host.renders[0], SxRect(45, 95, 55, 105)) << "dab box: radius 8 / 2 + 1";
    EXPECT_FALSE(f.host.flags[0]);

    f.mouse.drag({55, 100}); // shorter than the spacing: nothing yet
    EXPECT_EQ(f.host.renders.size(), 1u);
    // The last position is that of the last dab, not of the pointer, so distance from short moves
    // is not lost: the next drag to 75 measures 25 from 50.
    EXPECT_EQ(f.tool.getLastImagePosition().x, 50);
    f.mouse.drag({75, 100}); // 25 from the last dab: two dabs, at 60 and 70
    ASSERT_EQ(f.host.renders.size(), 2u);
    // The region runs from the first new dab to the last, 60 - 5 to 70 + 5. The pointer at 75 does
    // not widen it.
    EXPECT_EQ(f.host.renders[1], SxRect(55, 95, 75, 105));
    EXPECT_FLOAT_EQ(f.tool.getLastImagePosition().x, 70) << "the 5-pixel remainder carries to the next step";
    f.mouse.drag({80, 100}); // 10 from the dab at 70: one more
    EXPECT_FLOAT_EQ(f.tool.getLastImagePosition().x, 80);
    f.mouse.up({80, 100});
    EXPECT_EQ(f.owner.strokes, 1);
    EXPECT_EQ(f.tool.getStrokeBounds(), SxRect(45, 95, 85, 105));
    EXPECT_EQ(f.host.renders.size(), 3u) << "a drag's release stamps nothing more";

    // Dabs at 50, 60, 70, 80 along row 100: painted where a dab landed, untouched between rows.
    for (int x : {50, 60, 70, 80})
        EXPECT_EQ(f.owner.mask->data[100 * 300 + x], 255) << x;
    EXPECT_EQ(f.owner.mask->data[100 * 300 + 90], 0);
    EXPECT_EQ(f.owner.mask->data[90 * 300 + 60], 0);
}

TEST(BrushTool, ClickStampsTwiceAndEraseRemoves)
{
    BrushFixture f;
    f.tool.setBrushSize(10.0f);
    f.tool.setBrushSoftness(0.0f);
    f.tool.setBrushOpacity(0.5f);
    // Dab centre 127 at opacity byte 127: each stamp adds int(127 / 255 * 127) of what is left.
    const int once = (int)(127 / 255.0f * 127);
    f.mouse.down({100, 100});
    EXPECT_EQ(f.owner.mask->data[100 * 300 + 100], once);
    f.mouse.up({100, 100});
    // With once = 63, the second stamp adds 63 * 192 / 255 = 47 in whole numbers, giving 110. The
    // release stamps because the pointer was not dragged.
    EXPECT_EQ(f.owner.mask->data[100 * 300 + 100], once + once * (255 - once) / 255) << "press and release each stamp";
    EXPECT_EQ(f.host.renders.size(), 2u);
    EXPECT_EQ(f.owner.strokes, 1);

    // Erasing lowers by dab * opacity * 0.35.
    f.tool.setMode(1);
    f.tool.setBrushOpacity(1.0f);
    const int before = f.owner.mask->data[100 * 300 + 100];
    f.mouse.down({100, 100});
    // Checked before the release, which would stamp again. From 110 the full dab takes 89.25,
    // leaving 20.75, cut to 20.
    EXPECT_EQ(f.owner.mask->data[100 * 300 + 100], (int)(before - 255 * 0.35f));
    f.mouse.up({100, 100});

    // The owner's picture position mapping is used for every dab.
    struct Shifted : MaskOwner
    {
        Shifted() : MaskOwner(300, 200) {}
        // Shifts each dab 100 pixels right, so a press at x = 20 must paint around x = 120 and
        // leave the pressed spot empty.
        SxPoint mapPoint(SxPoint p) override { return {p.x + 100, p.y}; }
    } shifted;
    f.tool.callback = &shifted;
    f.tool.setMode(0);
    f.mouse.down({20, 20});
    f.mouse.up({20, 20});
    EXPECT_GT(shifted.mask->data[20 * 300 + 120], 0);
    EXPECT_EQ(shifted.mask->data[20 * 300 + 20], 0);
}

TEST(BrushTool, WithoutAnOwnerNothingIsCalledOrPainted)
{
    BrushFixture f;
    // The callback is removed after activation, so the press, drag, overlay and release below all
    // run with a null owner.
    f.tool.callback = nullptr;
    f.tool.setBrushSize(40.0f);
    f.mouse.down({100, 100});
    f.mouse.drag({160, 100});
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(canvas);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    f.mouse.up({160, 100});
    // Spacing without an owner: dab width / 5 = 8; 60 pixels give 7 dabs, ending at 156.
    EXPECT_FLOAT_EQ(f.tool.getLastImagePosition().x, 156);
    EXPECT_EQ(f.painted(), 0);
    EXPECT_EQ(f.owner.strokes, 0);
    EXPECT_EQ(f.host.renders.size(), 2u) << "renders still follow the stroke";
}

TEST(BrushTool, MaskPreviewWhilePainting)
{
    BrushFixture f;
    f.tool.setBrushSize(20.0f);
    f.tool.setBrushSoftness(0.0f);
    f.tool.setBrushOpacity(1.0f);
    juce::Image canvas(juce::Image::ARGB, 400, 300, true);
    f.mouse.down({100, 100});
    {
        juce::Graphics g(canvas);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    EXPECT_EQ(canvas.getPixelAt(100, 100).getAlpha(), 255);
    EXPECT_GE(canvas.getPixelAt(100, 100).getRed(), 254) << "region writes premultiply by 256";
    EXPECT_EQ(canvas.getPixelAt(100, 100).getGreen(), 0);
    f.mouse.drag({200, 100});
    {
        juce::Graphics g(canvas);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    EXPECT_EQ(canvas.getPixelAt(180, 100).getAlpha(), 255) << "the preview follows the new dabs";
    EXPECT_GE(canvas.getPixelAt(180, 100).getRed(), 254);
    EXPECT_EQ(canvas.getPixelAt(100, 150).getAlpha(), 0);
    f.mouse.up({200, 100});

    // No preview once the press is over, or when hidden.
    juce::Image after(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(after);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    EXPECT_EQ(after.getPixelAt(100, 100).getAlpha(), 0);

    // The owner clears its mask between strokes: the next stroke's preview shows only the new dab.
    f.owner.mask->fill(0);
    f.mouse.down({250, 150});
    juce::Image next(juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g(next);
        f.tool.paintOverlay(g, 0, 0, 299, 199);
    }
    // A preview carried over from the first stroke would still be opaque here.
    EXPECT_EQ(next.getPixelAt(100, 100).getAlpha(), 0);
    EXPECT_EQ(next.getPixelAt(250, 150).getAlpha(), 255);
    f.mouse.up({250, 150});
}

TEST(ColorBrushTool, PaintsAndErasesColour)
{
    struct ImageOwner : SxColorBrushToolCallback
    {
        ImageOwner() : image(new SxImageRgbaBytes(300, 200)) {}
        SxImageRgbaBytes* getTargetImage() override { return image.get(); }
        ImageRef image;
    } owner;
    ViewFixture f;
    ImageRef picture = makePicture(300, 200);
    f.show(picture.get());
    SxColorBrushTool tool("colorBrush", {}, {}, {}, 0);
    tool.callback = &owner;
    EXPECT_EQ(tool.getColor().toPacked(), sxPackColour(255, 255, 0, 0));
    tool.setColor(SxPixel::fromPacked(sxPackColour(255, 0, 0, 255)));
    tool.setBrushSize(10.0f);
    tool.setBrushSoftness(0.0f);
    tool.setBrushOpacity(1.0f);
    f.view->activateTool(&tool);
    EXPECT_NE(f.view->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor)) << "the dab is the cursor";

    Mouse mouse(*f.view);
    mouse.down({50, 50});
    EXPECT_EQ(f.host.renders.back(), SxRect(42, 42, 58, 58)) << "dab box: radius 10 / 2 + 3";
    mouse.drag({100, 50}); // spacing 10 / 5 = 2
    mouse.up({100, 50});
    // Column 75 falls between the dabs at 74 and 76, and the 5-pixel radius of either covers it.
    // The pointer is kept to read the same pixel again after erasing.
    const uint8_t* painted = owner.image->data + ((size_t)50 * 300 + 75) * 4;
    EXPECT_EQ(painted[0], 255);
    EXPECT_EQ(painted[3], 255) << "blue";
    // The press box starts at 50 - 8 = 42. The drag's 25 dabs end exactly at 100, so the right
    // edge is 108.
    EXPECT_EQ(tool.getStrokeBounds(), SxRect(42, 42, 108, 58));

    tool.setMode(1);
    mouse.down({75, 50});
    mouse.up({75, 50});
    EXPECT_EQ(painted[0], 0) << "erasing clears the alpha under the dab";
    // The tool is declared after the fixture and so is destroyed first; the view has to let go of
    // it before that.
    f.view->activateTool(nullptr);
}
