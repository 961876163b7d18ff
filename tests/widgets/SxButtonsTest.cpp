// The kit's picture components, drawn buttons and border frames, checked on their pixels.
#include "widgets/SxButtons.h"
#include "widgets/SxBorderComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"

#include "foundation/SxImageLoading.h"
#include "tests/support/PictureComparison.h"

#include <gtest/gtest.h>

namespace
{
// Paints the component alone over opaque black.
juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g(image);
    // The black ground gives translucent drawing a known result and makes unpainted pixels
    // recognisable.
    g.fillAll(juce::Colours::black);
    // Unlike a plain paint call this draws the children too; the true flag ignores the component's
    // own alpha.
    component.paintEntireComponent(g, true);
    return image;
}

// The button's look in one state, over opaque black.
template <typename DrawnButton> juce::Image renderButton(DrawnButton& button, bool over, bool down)
{
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::black);
    // Calling paintButton directly sets the hover and press state without a mouse, and leaves out
    // child components, so a caption label cannot cover the pixels under test.
    button.paintButton(g, over, down);
    return image;
}

juce::Image solid(juce::Colour colour, int width = 12, int height = 54)
{
    // The image need not be cleared on creation because the next line fills every pixel.
    juce::Image image(juce::Image::ARGB, width, height, false);
    image.clear(image.getBounds(), colour);
    return image;
}

const juce::Colour white(255, 255, 255), turquoise(78, 191, 208);

// A PNG of one colour that stays alive as long as the registry (the whole process).
const juce::MemoryBlock& registeredPng(const juce::String& name, juce::Colour colour)
{
    // Static, so the encoded bytes outlive the test that registered them; the registry is handed a
    // bare pointer and a size.
    static juce::OwnedArray<juce::MemoryBlock> kept;
    auto* block = kept.add(new juce::MemoryBlock());
    juce::MemoryOutputStream out(*block, false);
    juce::PNGImageFormat().writeImageToStream(solid(colour, 8, 6), out);
    // Flushing trims the block to the bytes written. Before that it may be larger, and getSize
    // below would report too much.
    out.flush();
    getEmbeddedImageRegistry().add(name, block->getData(), (int)block->getSize());
    return *block;
}
} // namespace

TEST(BorderComponents, DrawWhiteOutsideTurquoiseInsideAndLeaveTheRest)
{
    // Each frame has two rings of equal width: a ring of 2 puts white at depths 0 and 1 and
    // turquoise at depths 2 and 3.
    struct Case
    {
        bool thick;
        int ring; // pixels per colour
    } cases[] = {{false, 1}, {true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.thick ? "thick" : "thin");
        std::unique_ptr<SxComponent> border;
        if (c.thick)
            border = std::make_unique<WhiteTurquoiseThickBorderComponent>("frame");
        else
            border = std::make_unique<WhiteTurquoiseBorderComponent>("frame");
        EXPECT_EQ(border->getName(), "frame");
        border->setSize(50, 50);
        const auto image = render(*border);
        // The white ring is checked along the full length of all four sides, corners included.
        for (int i = 0; i < 50; ++i)
        {
            for (int d = 0; d < c.ring; ++d)
            {
                EXPECT_EQ(image.getPixelAt(i, d), white);
                EXPECT_EQ(image.getPixelAt(d, i), white);
                EXPECT_EQ(image.getPixelAt(i, 49 - d), white);
                EXPECT_EQ(image.getPixelAt(49 - d, i), white);
            }
        }
        // Starts past both rings, at 2 for the thin frame and 4 for the thick one, because nearer
        // the corner the same depth crosses the white of the adjoining side. The turquoise corners
        // themselves stay unchecked.
        for (int i = 2 * c.ring; i < 50 - 2 * c.ring; ++i)
        {
            for (int d = c.ring; d < 2 * c.ring; ++d)
            {
                EXPECT_EQ(image.getPixelAt(i, d), turquoise);
                EXPECT_EQ(image.getPixelAt(d, i), turquoise);
                EXPECT_EQ(image.getPixelAt(49 - d, i), turquoise);
                EXPECT_EQ(image.getPixelAt(i, 49 - d), turquoise);
            }
        }
        // The first pixel beyond both rings, where a frame one pixel too wide would show.
        EXPECT_EQ(image.getPixelAt(2 * c.ring, 25), juce::Colours::black) << "the inside is not filled";
        EXPECT_EQ(image.getPixelAt(25, 25), juce::Colours::black);
    }
}

TEST(BorderComponents, TooSmallForTheInnerRingDrawOnlyTheOuter)
{
    // A 2 x 2 component is used up by one white pixel from each side, and a 4 x 4 one by two, so
    // no pixel is left for turquoise.
    WhiteTurquoiseBorderComponent thin("thin");
    thin.setSize(2, 2);
    WhiteTurquoiseThickBorderComponent thick("thick");
    thick.setSize(4, 4);
    for (juce::Component* border : {(juce::Component*)&thin, (juce::Component*)&thick})
    {
        const auto image = render(*border);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                EXPECT_EQ(image.getPixelAt(x, y), white) << border->getName() << " " << x << "," << y;
    }
}

TEST(SxRoundRectangleButton, FillsAndOutlinesInItsFourColoursWithTheCaptionOnTop)
{
    const auto pixel = [](int r, int g, int b) { return SxPixel{255, (uint8_t)r, (uint8_t)g, (uint8_t)b}; };
    // Of the four colours, the first is the outline, the third the normal fill and the fourth the
    // pressed fill, as the pixel checks below show.
    SxRoundRectangleButton button("applyButton", "Apply to Photo", "Applies the effect", 0, pixel(79, 195, 212),
                                  pixel(129, 129, 129), pixel(39, 39, 39), pixel(49, 49, 49));
    button.setSize(120, 30);
    EXPECT_EQ(button.getComponentID(), "applyButton");
    EXPECT_EQ(button.getName(), "applyButton");
    EXPECT_EQ(button.getTooltip(), "Applies the effect");
    ASSERT_NE(button.getCaptionLabel(), nullptr);
    EXPECT_EQ(button.getCaptionLabel()->getName(), "label");
    EXPECT_EQ(button.getCaptionLabel()->getText(), "Apply to Photo");
    EXPECT_EQ(button.getCaptionLabel()->getBounds(), button.getLocalBounds());
    // Both start as true so that a false afterwards can only come from the label. Clicks then fall
    // through the caption to the button.
    bool clicks = true, childClicks = true;
    button.getCaptionLabel()->getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks);

    // Painted as hovered, yet the normal fill is expected: hovering does not change the fill.
    const auto normal = renderButton(button, true, false);
    EXPECT_EQ(normal.getPixelAt(60, 15), juce::Colour(39, 39, 39));
    // The 1-pixel outline straddles the edge: half of it covers the fill.
    EXPECT_NEAR(normal.getPixelAt(60, 0).getRed(), (39 + 79) / 2, 2);
    // Half outline and half fill: blue is (39 + 212) / 2 = 125 and red above is 59, each with a
    // tolerance of 2 for rounding in the blend.
    EXPECT_NEAR(normal.getPixelAt(60, 0).getBlue(), (39 + 212) / 2, 2);
    const auto down = renderButton(button, false, true);
    EXPECT_EQ(down.getPixelAt(60, 15), juce::Colour(49, 49, 49));

    // An empty caption creates no label at all, so code that uses getCaptionLabel must allow for
    // null.
    SxRoundRectangleButton bare("bare", "", "", 4, pixel(1, 1, 1), pixel(1, 1, 1), pixel(1, 1, 1), pixel(1, 1, 1));
    EXPECT_EQ(bare.getCaptionLabel(), nullptr);
    EXPECT_EQ(bare.getNumChildComponents(), 0);
}

TEST(SxThreeImageButton, DrawsSixPixelCapsAndTheCentreBetween)
{
    SxThreeImageButton button("editButton", "Edit", false);
    button.setSize(100, 27);
    // The constructor loads the kit's art, so the plain colours have to be put in afterwards to
    // make the three parts distinguishable.
    button.mLeftImage = solid(juce::Colours::red);
    button.mCentreImage = solid(juce::Colours::lime);
    button.mRightImage = solid(juce::Colours::blue);

    const auto image = renderButton(button, true, false); // hovered, not selected: first set, opaque
    for (int x = 0; x < 100; ++x)
    {
        // At a width of 100 the left cap covers columns 0 to 5, the centre 6 to 93 and the right
        // cap 94 to 99.
        const auto expected = x < 6 ? juce::Colours::red : x < 94 ? juce::Colours::lime : juce::Colours::blue;
        // Resampling the stretched pictures may soften the outermost column by a step or two.
        const auto p = image.getPixelAt(x, 13);
        EXPECT_NEAR(p.getRed(), expected.getRed(), 3) << x;
        EXPECT_NEAR(p.getGreen(), expected.getGreen(), 3) << x;
        EXPECT_NEAR(p.getBlue(), expected.getBlue(), 3) << x;
    }
    const auto normal = renderButton(button, false, false);
    // Over black, 0.9 opacity turns a green of 255 into 229.5, so both 229 and 230 pass.
    EXPECT_NEAR(normal.getPixelAt(50, 13).getGreen(), 255 * 0.9, 1.5) << "normal and unselected at 0.9 opacity";
}

TEST(SxThreeImageButton, ChoosesTheActiveArtByStateAndEnablement)
{
    const auto plainLeft = getInterfaceArt("Button_Cyan_Left");
    const auto activeLeft = getInterfaceArt("Button_Cyan_Left_Active");
    ASSERT_TRUE(plainLeft.isValid());
    // If the two pictures were equal, the comparisons below could not tell which one was chosen.
    ASSERT_FALSE(samePixels(plainLeft, activeLeft));

    SxThreeImageButton plain("plain", "", false);
    EXPECT_EQ(plain.getCaptionLabel(), nullptr);
    EXPECT_TRUE(samePixels(plain.mLeftImage, plainLeft));
    EXPECT_TRUE(samePixels(plain.mLeftImageAlt, activeLeft));

    SxThreeImageButton active("active", "Edit", true);
    ASSERT_NE(active.getCaptionLabel(), nullptr);
    EXPECT_TRUE(samePixels(active.mLeftImage, activeLeft)) << "enabled: the active art in every state";
    // Disabling swaps only the first set back to the plain art; the second keeps the active art,
    // and enabling again restores the first.
    active.setEnabled(false);
    EXPECT_TRUE(samePixels(active.mLeftImage, plainLeft));
    EXPECT_TRUE(samePixels(active.mLeftImageAlt, activeLeft));
    active.setEnabled(true);
    EXPECT_TRUE(samePixels(active.mLeftImage, activeLeft));

    // Selected, the second (active) set shows even in the normal state.
    plain.setSize(60, 27);
    // One colour per set shows which set was painted: red for the first, lime for the second.
    plain.mLeftImage = solid(juce::Colours::red);
    plain.mLeftImageAlt = solid(juce::Colours::lime);
    // Hovering paints at full opacity, so the colour can be compared exactly; selecting has the
    // same effect below.
    EXPECT_EQ(renderButton(plain, true, false).getPixelAt(2, 13), juce::Colours::red);
    plain.mSelected = true;
    EXPECT_EQ(renderButton(plain, false, false).getPixelAt(2, 13), juce::Colours::lime);
    plain.mSelected = false;
    EXPECT_NEAR(renderButton(plain, false, true).getPixelAt(2, 13).getGreen(), 255 * 0.9, 1.5)
        << "pressed: the second set at 0.9";
}

TEST(SxColorButton, LightensWhenHoveredOrPressed)
{
    // In these cases a low red or green rises by 90, while a high one falls by 40 when hovered and
    // by 90 when pressed. Blue gains 50 when hovered and stays as it is when pressed. So 200, 30,
    // 100 becomes 160, 120, 150 and then 110, 120, 100.
    struct Case
    {
        juce::Colour colour;
        juce::Colour hovered, pressed;
    } cases[] = {
        {juce::Colour(200, 30, 100), juce::Colour(160, 120, 150), juce::Colour(110, 120, 100)},
        {juce::Colour((juce::uint8)200, 30, 100, (juce::uint8)0),
         juce::Colour((juce::uint8)160, 120, 150, (juce::uint8)40),
         juce::Colour((juce::uint8)110, 120, 100, (juce::uint8)40)}, // transparent gets alpha 40
        {juce::Colour(0, 255, 91), juce::Colour(90, 215, 141), juce::Colour(90, 165, 91)},
    };
    for (const auto& c : cases)
    {
        SxColorButton button("shade", c.colour, juce::Colours::white, true);
        // The argument selects the pressed colour; false asks for the hovered one.
        EXPECT_EQ(button.highlightColour(false), c.hovered) << c.colour.toString();
        EXPECT_EQ(button.highlightColour(true), c.pressed) << c.colour.toString();
    }
}

TEST(SxColorButton, FramesByFrameColourAndDrawsNothingHoveredWithoutOne)
{
    const auto grey = juce::Colour(100, 100, 100);
    // A transparent frame colour affects more than the frame: the button is painted only in its
    // normal state, and the black seen when hovered or pressed is the ground from renderButton.
    SxColorButton unframed("a", grey, juce::Colours::transparentBlack, true);
    unframed.setSize(20, 20);
    auto image = renderButton(unframed, false, false);
    EXPECT_EQ(image.getPixelAt(0, 0), grey) << "no frame with a transparent frame colour";
    EXPECT_EQ(image.getPixelAt(10, 10), grey);
    image = renderButton(unframed, true, false);
    EXPECT_EQ(image.getPixelAt(10, 10), juce::Colours::black) << "nothing at all while hovered";
    image = renderButton(unframed, false, true);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);

    // A black frame colour gives a single one-pixel line, so the fill already begins at pixel 1.
    SxColorButton black("b", grey, juce::Colours::black, true);
    black.setSize(20, 20);
    image = renderButton(black, false, false);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(1, 1), grey);

    // With another visible colour the frame is two pixels wide, white outside and black inside,
    // and the fill begins at pixel 2. The red itself is not what appears there.
    SxColorButton framed("c", grey, juce::Colours::red, true);
    framed.setSize(20, 20);
    image = renderButton(framed, false, false);
    EXPECT_EQ(image.getPixelAt(0, 10), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(1, 10), juce::Colours::black);
    EXPECT_EQ(image.getPixelAt(2, 10), grey);
    image = renderButton(framed, true, false);
    // With a visible frame colour, hovering fills with the highlight colour and keeps the frame.
    EXPECT_EQ(image.getPixelAt(10, 10), framed.highlightColour(false));
    EXPECT_EQ(image.getPixelAt(0, 10), juce::Colours::white);

    // The last argument turns the frame off even when the frame colour is visible, so the fill
    // reaches the corner.
    SxColorButton frameless("d", grey, juce::Colours::red, false);
    frameless.setSize(20, 20);
    EXPECT_EQ(renderButton(frameless, false, false).getPixelAt(0, 0), grey);
}

TEST(SxImageButton, LoadsNamedPicturesOnlyWhenBothAreFound)
{
    // The registry lasts for the whole process, so these names must not clash with those other
    // tests register or expect to be missing.
    registeredPng("testNamedNormal", juce::Colours::red);
    registeredPng("testNamedDown", juce::Colours::blue);

    SxImageButton button("named");
    // Either setter can trigger the loading, but both names must be found first; setting one alone
    // leaves the button without pictures.
    button.setNormalImageName("testNamedNormal");
    EXPECT_FALSE(button.getNormalImage().isValid()) << "the down name is still empty";
    button.setDownImageName("noSuchPicture");
    EXPECT_FALSE(button.getNormalImage().isValid()) << "one name is not in the registry";
    button.setDownImageName("testNamedDown");
    ASSERT_TRUE(button.getNormalImage().isValid());
    EXPECT_EQ(button.getNormalImage().getPixelAt(1, 1), juce::Colours::red);
    // There is no separate name for the hovered picture: it shares the down picture.
    EXPECT_EQ(button.getOverImage().getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_EQ(button.getDownImage().getPixelAt(1, 1), juce::Colours::blue);

    // A later failed lookup keeps the pictures.
    button.setNormalImageName("noSuchPicture");
    EXPECT_EQ(button.getNormalImage().getPixelAt(1, 1), juce::Colours::red);
}

TEST(SxImageComponent, ShowsARegisteredPictureAndIgnoresUnknownNames)
{
    registeredPng("testNamedPicture", juce::Colours::lime);
    SxImageComponent picture("picture");
    EXPECT_EQ(picture.getName(), "picture");
    picture.setImageName("noSuchPicture");
    EXPECT_FALSE(picture.getImage().isValid());
    // The name is stored even though the lookup failed, so mImageName alone does not tell whether
    // a picture is shown.
    EXPECT_EQ(picture.mImageName, "noSuchPicture");
    picture.setImageName("testNamedPicture");
    ASSERT_TRUE(picture.getImage().isValid());
    EXPECT_EQ(picture.getImage().getPixelAt(0, 0), juce::Colours::lime);
}

TEST(InterfaceArt, DrawsTheKitsOwnPicturesAndTakesOthersFromTheCompiledInPictures)
{
    struct Case
    {
        const char* name;
        int width, height;
    } drawn[] = {{"seg_L_left", 12, 54},
                 {"seg_small_center_active", 12, 44},
                 {"butn_arrow_scroll_left", 60, 60},
                 {"Button_Cyan_Right_Active", 12, 54},
                 {"icon_tab_home", 48, 48},
                 {"activity-window_small", 190, 104},
                 {"icon_vert_divider", 4, 46},
                 {"segmentStripBackground", 216, 48}};
    for (const auto& c : drawn)
    {
        const auto image = getInterfaceArt(c.name);
        // Stops the test here, since the size of an invalid image would say nothing about the art.
        ASSERT_TRUE(image.isValid()) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
    }

    // A segment slice: one teal, the bottom row empty.
    const auto slice = getInterfaceArt("seg_C_right_active");
    EXPECT_EQ(slice.getPixelAt(5, 20), juce::Colour(81, 196, 212));
    EXPECT_EQ(slice.getPixelAt(5, 53).getAlpha(), 0);
    // The inactive slice is only an outline: teal near the top edge, empty inside, and a divider
    // in column 11, the last of its 12.
    const auto outline = getInterfaceArt("seg_C_right");
    EXPECT_EQ(outline.getPixelAt(5, 1), juce::Colour(81, 196, 212));
    EXPECT_EQ(outline.getPixelAt(5, 20).getAlpha(), 0);
    EXPECT_EQ(outline.getPixelAt(11, 20), juce::Colour(81, 196, 212)) << "the divider";

    // The kit does not draw this name itself, so the lookup has to fall back to the registry; a
    // name unknown to both gives an invalid image.
    registeredPng("testCompiledInPicture", juce::Colours::orange);
    const auto compiledIn = getInterfaceArt("testCompiledInPicture");
    ASSERT_TRUE(compiledIn.isValid());
    EXPECT_EQ(compiledIn.getPixelAt(2, 2), juce::Colours::orange);
    EXPECT_FALSE(getInterfaceArt("noSuchPictureAnywhere").isValid());
}
