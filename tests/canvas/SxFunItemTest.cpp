// Placed pictures and speech bubbles: copies and who owns their pictures, the save format carried
// across picture sizes with missing and hostile values, the editor shown in a call-out box, and
// the bubble's fitted text, editor notifications and date.
#include "canvas/SxBubbleItem.h"
#include "foundation/SxPropertySet.h"
#include "tests/canvas/FunItemTestSupport.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SegmentController.h"
#include "widgets/SxButtons.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxColorPicker.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxFittedText.h"
#include "widgets/SxPanelComponent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace funitem_test;

namespace
{
/** A view fixture whose host also answers the picture being edited. */
struct ItemFixture
{
    // The view must exist and be registered with the host before setPicture runs, because
    // setPicture writes to both of them.
    explicit ItemFixture(int pictureW = 300, int pictureH = 200) : window(500, 400), host(window.root)
    {
        view = std::make_unique<GenericAppDocument>();
        host.view = view.get();
        host.documentView = view.get();
        window.root.addAndMakeVisible(view.get());
        view->setBounds(0, 0, 500, 400);
        setPicture(pictureW, pictureH);
    }
    // Members are destroyed in reverse order, so picture would go before view. Resetting view here
    // takes it down while the picture it was given, the host and the window still exist.
    ~ItemFixture() { view.reset(); }

    // Can be called again in the middle of a test to change the picture size under items that are
    // already saved. The host and the view get the bare pointer, while the fixture's ImageRef
    // keeps the picture alive.
    void setPicture(int w, int h)
    {
        picture = makePicture(w, h);
        host.source = picture.get();
        view->setDisplayImage(picture.get());
        // Set after setDisplayImage so that these values stand whatever the view chose for the new
        // picture. At zoom 1 and offset 0, a point on the view has the same coordinates in the
        // picture.
        view->zoom = 1.0f;
        view->offsetX = view->offsetY = 0.0f;
    }

    // Declared first because host is constructed from window.root; the window then also outlives
    // the host and the view.
    widgets_test::TestWindow window;
    FunHost host;
    std::unique_ptr<GenericAppDocument> view;
    ImageRef picture;
};

// The caller takes over the new picture: either an item that owns its image or an ImageRef has to
// free it.
SxImageRgbaBytes* solidPicture(int w, int h, uint32_t colour)
{
    auto* image = new SxImageRgbaBytes(w, h);
    image->fill(colour);
    return image;
}

// Counts pixels whose packed colour differs in at least one channel. Pictures of different sizes
// give -1, so a size mismatch is not mistaken for 0, which means equal.
int differingPixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.getPixel(x, y).toPacked() != b.getPixel(x, y).toPacked();
    return n;
}

/** A bubble over the speech-bubble picture with a fixed font and text. */
std::unique_ptr<SxBubbleItem> makeBubble(const juce::String& text)
{
    auto bubble = std::make_unique<SxBubbleItem>();
    bubble->mImage = speechBubblePicture();
    bubble->mTextArea = speechBubbleTextArea();
    // A new bubble starts with a font index and a start phrase of its own. Both are replaced so
    // that the text drawn does not depend on them.
    bubble->mFontIndex = 0;
    bubble->mText = text;
    return bubble;
}
} // namespace

TEST(FunItem, NewItemAndLock)
{
    SxFunItem item;
    EXPECT_EQ(item.getTypeName(), "FunItem");
    EXPECT_EQ(item.width, 1.0f);
    EXPECT_EQ(item.height, 1.0f);
    EXPECT_FALSE(item.isSelected);
    EXPECT_TRUE(item.mShowCloseButton);
    EXPECT_FALSE(item.mShowEditButton || item.mShowLockButton || item.mShowCloneButton || item.mShowResetButton);
    // toggleLock returns the state after the change: a new item is unlocked, so the first call
    // gives true and the second false.
    EXPECT_TRUE(item.toggleLock());
    EXPECT_FALSE(item.toggleLock());
    // The temporary pointer from createInstance lives to the end of this statement, so the cast
    // result may be compared here but must not be kept.
    EXPECT_NE(dynamic_cast<SxFunItem*>(item.createInstance().get()), nullptr);
}

TEST(FunItem, CopiesCloneOwnedPicturesAndShareBorrowedOnes)
{
    ItemFixture f;
    SxFunItem owner;
    owner.mImage = solidPicture(40, 20, 0xff0000ffu);
    owner.mImageFileName = "sticker";
    owner.centreX = 50, owner.centreY = 60, owner.width = 80, owner.height = 40, owner.orientation = 0.5;
    owner.mShowLockButton = owner.mIsCurrentlyLocked = owner.mIsFreeFormAspect = true;
    owner.isSelected = true;

    // Copying takes two steps: createInstance makes an empty item of the same class, then copyFrom
    // fills it. The picture is cloned or shared depending on the source's mOwnsImage.
    auto copy = owner.createInstance();
    copy->copyFrom(owner);
    ASSERT_NE(copy->mImage, nullptr);
    EXPECT_NE(copy->mImage, owner.mImage) << "an owned picture is cloned";
    EXPECT_TRUE(copy->mOwnsImage);
    EXPECT_EQ(differingPixels(*copy->mImage, *owner.mImage), 0);
    EXPECT_EQ(copy->mImageFileName, "sticker");
    EXPECT_EQ(copy->centreX, 50.0f);
    EXPECT_EQ(copy->width, 80.0f);
    EXPECT_EQ(copy->orientation, 0.5);
    EXPECT_TRUE(copy->isSelected && copy->mShowLockButton && copy->mIsCurrentlyLocked && copy->mIsFreeFormAspect);
    EXPECT_TRUE(copy->mEditorBuilt);
    ASSERT_NE(copy->mEditorPanel, nullptr) << "the copy gets its own editor";
    EXPECT_EQ(copy->mEditorPanel->getWidth(), 320);

    // A borrowed picture is shared and left alone by both items (the leak checker sees the rest).
    ImageRef shared(solidPicture(10, 10, 0xff00ff00u));
    SxFunItem borrower;
    borrower.mImage = shared.get();
    // Items own their picture unless told otherwise, as owner above shows without setting the
    // flag. If it stayed set here, both the item and the ImageRef would free the same picture.
    borrower.mOwnsImage = false;
    {
        // Lives in its own block so that it is destroyed before the last check. Reading the shared
        // pixel afterwards shows that neither replacing the borrowed picture nor destroying the
        // item touched it.
        SxFunItem second;
        second.copyFrom(borrower);
        EXPECT_EQ(second.mImage, shared.get());
        EXPECT_FALSE(second.mOwnsImage);
        // Copying again over a copy that owns its own clone frees that clone.
        second.copyFrom(owner);
        EXPECT_TRUE(second.mOwnsImage);
        // Copying an item onto itself must not free the picture before it has been cloned, since
        // source and target are the same object.
        second.copyFrom(second);
        EXPECT_NE(second.mImage, nullptr);
    }
    EXPECT_EQ(shared->getPixel(0, 0).toPacked(), 0xff00ff00u);
}

TEST(FunItem, SaveFormatRoundTripAcrossPictureSizes)
{
    ItemFixture f(2000, 1000);
    SxFunItem item;
    item.mImageFileName = "star";
    item.centreX = 600, item.centreY = 300, item.width = 400, item.height = 200, item.orientation = 0.25;
    item.mIsCurrentlyLocked = true;
    item.mIsFreeFormAspect = false;
    SxPropertySet set;
    // The size written as imageSize is that of the picture being edited, 2000 x 1000, not of the
    // item's own picture: this item has none.
    item.saveItem(set, {});
    EXPECT_EQ(set.getValue("placementImageFileName", {}), "star");
    EXPECT_EQ(set.getFloatValue("imageSize.x", 0), 2000.0f);
    EXPECT_EQ(set.getFloatValue("imageSize.y", 0), 1000.0f);
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(set.getIntValue("isFreeFormAspect", -1), 0);

    // The same picture size: everything comes back.
    SxFunItem same;
    same.restoreItem(set);
    EXPECT_EQ(same.mImageFileName, "star");
    EXPECT_FLOAT_EQ(same.centreX, 600);
    EXPECT_FLOAT_EQ(same.centreY, 300);
    EXPECT_FLOAT_EQ(same.width, 400);
    EXPECT_FLOAT_EQ(same.height, 200);
    EXPECT_NEAR(same.orientation, 0.25, 1e-6);
    EXPECT_TRUE(same.mIsCurrentlyLocked);
    EXPECT_FALSE(same.mIsFreeFormAspect);
    EXPECT_EQ(same.mImage, nullptr) << "the owner loads the picture";

    // Over a 1000 x 1000 picture: half the size, the centre in the centred fit.
    f.setPicture(1000, 1000);
    // restoreItem compares the saved picture size with the picture shown now, so the same set
    // gives other numbers after setPicture.
    SxFunItem smaller;
    smaller.restoreItem(set);
    EXPECT_FLOAT_EQ(smaller.width, 200);
    EXPECT_FLOAT_EQ(smaller.height, 100);
    EXPECT_FLOAT_EQ(smaller.centreX, 300);
    // The scale is the smaller of 1000 / 2000 and 1000 / 1000, so 0.5. The old picture then covers
    // 1000 x 500, which leaves 250 above and below: y = 300 * 0.5 + 250 = 400, while x = 600 * 0.5
    // has no margin to add.
    EXPECT_FLOAT_EQ(smaller.centreY, 150 + 250);

    // No picture name: no key.
    SxFunItem unnamed;
    SxPropertySet unnamedSet;
    unnamed.saveItem(unnamedSet, {});
    EXPECT_FALSE(unnamedSet.containsKey("placementImageFileName"));
}

TEST(FunItem, MissingAndHostileValuesLoadSanely)
{
    ItemFixture f(1000, 1000);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Expected results for one property set per row. Missing positions and sizes load as 0, not as
    // the 1 x 1 of a new item. A negative size loses its sign, so -30 becomes 30. The value 1e30
    // would still fit in a float, so its becoming 0 shows a limit on magnitude and not just a test
    // for infinity.
    const struct
    {
        const char* what;
        // Only the keys listed are stored, so each row also tests that the others may be absent.
        std::vector<std::pair<const char*, double>> values;
        float centreX, centreY, width, height;
    } cases[] = {
        {"empty set", {}, 0, 0, 0, 0},
        {"no canvas size: kept as stored",
         {{"centerX", 40}, {"centerY", 50}, {"scaleX", 60}, {"scaleY", 70}},
         40,
         50,
         60,
         70},
        {"zero canvas size: kept as stored",
         {{"imageSize.x", 0}, {"imageSize.y", 500}, {"centerX", 40}, {"scaleX", 60}, {"scaleY", 70}},
         40,
         0,
         60,
         70},
        {"not finite", {{"imageSize.x", nan}, {"imageSize.y", inf}, {"centerX", nan}, {"scaleX", inf}}, 0, 0, 0, 0},
        {"negative size",
         {{"imageSize.x", 1000}, {"imageSize.y", 1000}, {"scaleX", -30}, {"scaleY", -40}},
         0,
         0,
         30,
         40},
        {"absurd size", {{"scaleX", 1e30}, {"centerY", -1e30}, {"orientation", 1e300}}, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh set and a fresh item for every row, so that no value carries over from the row
        // before.
        SxPropertySet set;
        for (const auto& [key, value] : c.values)
            set.setValue(key, value);
        SxFunItem item;
        item.restoreItem(set);
        EXPECT_FLOAT_EQ(item.centreX, c.centreX) << c.what;
        EXPECT_FLOAT_EQ(item.centreY, c.centreY) << c.what;
        EXPECT_FLOAT_EQ(item.width, c.width) << c.what;
        EXPECT_FLOAT_EQ(item.height, c.height) << c.what;
        EXPECT_TRUE(std::isfinite(item.orientation)) << c.what;
        EXPECT_TRUE(item.mIsFreeFormAspect) << c.what << ": a missing key means free form";
        EXPECT_FALSE(item.mIsCurrentlyLocked) << c.what;
    }
    // Here the values are text instead of numbers. "0" has to read as not free form; for the lock
    // text the test only asks that loading copes with it.
    SxPropertySet text;
    text.setValue("isFreeFormAspect", "0");
    text.setValue("isCurrentlyLocked", "yes please");
    SxFunItem item;
    item.restoreItem(text);
    EXPECT_FALSE(item.mIsFreeFormAspect);
}

TEST(FunItem, DefaultSizeAndEditorRoom)
{
    ItemFixture f(2048, 1024); // brush scale 2
    SxFunItem item;
    // refresh links the item to the view being edited, which the next line checks.
    item.refresh();
    EXPECT_EQ(item.mDocument.getComponent(), f.view.get());
    item.mImage = solidPicture(300, 100, 0xffffffffu);
    const SxPoint size = item.getDefaultSize();
    EXPECT_FLOAT_EQ(size.y, 300);
    // The width follows from the height and the 300 x 100 picture's aspect ratio: 300 * 300 / 100
    // = 900.
    EXPECT_FLOAT_EQ(size.x, 900);

    // The window height decides here, and the limit is inclusive: 469 is one pixel too low and 470
    // is enough. The width stays at 500 for both.
    f.window.root.setSize(500, 469);
    EXPECT_FALSE(item.editorFitsInWindow());
    f.window.root.setSize(500, 470);
    EXPECT_TRUE(item.editorFitsInWindow());
}

TEST(FunItem, EditorOpensInACallOutBoxAndClosesAgain)
{
    ItemFixture f;
    // Records the two hooks of the base class: fillEditor, called while the editor is built, and
    // editorDidClose, called once the box has gone.
    struct Watched : SxFunItem
    {
        void editorDidClose() override { ++closed; }
        void fillEditor(SxComponent* content) override { filled = content != nullptr; }
        int closed = 0;
        bool filled = false;
    } item;
    item.centreX = 100, item.centreY = 80, item.width = 60, item.height = 40;

    // Without a built editor, showEditor returns at once, opens no box and so reports no closing
    // either.
    item.showEditor();
    EXPECT_EQ(item.closed, 0) << "nothing before the editor is built";
    EXPECT_EQ(item.mCallOutBox, nullptr);

    item.buildEditor();
    EXPECT_TRUE(item.filled);
    EXPECT_TRUE(item.mEditorBuilt);
    EXPECT_EQ(item.mEditorContent, nullptr) << "the panel holds the content now";
    ASSERT_NE(item.mEditorPanel, nullptr);
    EXPECT_EQ(item.mEditorPanel->getNumChildComponents() > 0, true);

    bool wasShown = false;
    juce::Rectangle<int> boxBounds;
    // Started before showEditor because that call does not return until the box is closed. The
    // callback runs from the message loop inside it and dismisses the box; without it the test
    // would wait there. The locals captured by reference are still alive, since showEditor is
    // called from this same function.
    juce::Timer::callAfterDelay(200,
                                [&]
                                {
                                    // If no box opened, wasShown stays false and the test fails on
                                    // its expectation instead of on a null pointer.
                                    if (item.mCallOutBox == nullptr)
                                        return;
                                    wasShown = item.mCallOutBox->isVisible() &&
                                               item.mEditorPanel->getParentComponent() == item.mCallOutBox.get();
                                    // Read before dismiss, because the item's box pointer is null
                                    // again once showEditor has returned.
                                    boxBounds = item.mCallOutBox->getBounds();
                                    item.mCallOutBox->dismiss();
                                });
    item.showEditor();
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(f.host.lastFlag, 0);
    EXPECT_EQ(item.closed, 1);
    EXPECT_EQ(item.mCallOutBox, nullptr);
    EXPECT_EQ(item.mEditorPanel->getParentComponent(), nullptr) << "the panel stays with the item";
    EXPECT_FALSE(boxBounds.isEmpty());
}

//==================================================================================================
// Speech bubbles

TEST(BubbleItem, NewBubble)
{
    ItemFixture f;
    SxBubbleItem bubble;
    // Any of the start phrases will do; the test does not depend on which one the bubble picked.
    EXPECT_TRUE(SxBubbleItem::startPhrases().contains(bubble.mText)) << bubble.mText;
    EXPECT_EQ(bubble.mAlignmentMode, 1);
    EXPECT_EQ(bubble.mTextColor.a, 255);
    EXPECT_EQ(bubble.mTextColor.r + bubble.mTextColor.g + bubble.mTextColor.b, 0);
    EXPECT_EQ(bubble.getTypeName(), "BubbleItem");
    EXPECT_EQ(bubble.mImage, nullptr);
    ASSERT_FALSE(bubble.mFonts.isEmpty()) << "the machine has fonts";
    EXPECT_TRUE(juce::isPositiveAndBelow(bubble.mFontIndex, bubble.mFonts.size()));
    EXPECT_EQ(bubble.mFontComboBox->getName(), "textFontComboBox");
    EXPECT_EQ(bubble.mFontComboBox->getNumItems(), bubble.mFonts.size());
    // Combo box ids are the font index plus one, because JUCE reserves id 0 for "nothing
    // selected".
    EXPECT_EQ(bubble.mFontComboBox->getSelectedId(), bubble.mFontIndex + 1);
    EXPECT_EQ(bubble.mFontComboBox->getItemText(0), bubble.mFonts[0].getTypefaceName());

    // Without a picture the default size is square.
    const SxPoint size = bubble.getDefaultSize();
    EXPECT_FLOAT_EQ(size.x, size.y);
}

TEST(BubbleItem, FittedTextLayout)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::plain);
    const juce::Rectangle<float> box(0, 0, 200, 60);
    // Each row says whether the whole text fits. The box is 60 high and the font 20, so the box
    // runs out of room for the twenty number words long before the limit of 8 lines. The long
    // single word offers no place to break and is wider than 200.
    const struct
    {
        const char* text;
        int maxLines;
        bool fits;
    } cases[] = {
        {"Hi", 8, true},
        {"", 8, true},
        {"two short words", 8, true},
        {"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         "seventeen eighteen nineteen twenty",
         8, false},
        {"Pneumonoultramicroscopicsilicovolcanoconiosis", 8, false},
        {"a b", 1, true},
    };
    for (const auto& c : cases)
    {
        juce::GlyphArrangement glyphs;
        // The return value is the number of glyphs that found no place, so 0 means that everything
        // fits, as it does for an empty text.
        const int dropped =
            layOutFittedText(glyphs, c.text, font, box, juce::Justification::centredTop, c.maxLines, 1.0f, 17.0f);
        EXPECT_EQ(dropped == 0, c.fits) << c.text << " dropped " << dropped;
        // A count of -1 takes in all glyphs from index 0, and true includes white space. One pixel
        // of slack on either side allows for glyph boxes that reach slightly past the edge.
        const auto bounds = glyphs.getBoundingBox(0, -1, true);
        if (glyphs.getNumGlyphs() > 0)
        {
            EXPECT_GE(bounds.getX(), box.getX() - 1) << c.text;
            EXPECT_LE(bounds.getRight(), box.getRight() + 1) << c.text;
        }
    }
    // What is left out is counted in glyphs, not spaces.
    juce::GlyphArrangement glyphs;
    // "abc" and "defgh" have 3 + 5 = 8 glyphs, and the space between them is not counted. The box
    // is 10 high against a font of 20.
    EXPECT_EQ(layOutFittedText(glyphs, "abc defgh", font, {0, 0, 200, 10}, juce::Justification::topLeft, 8, 1.0f, 17),
              8)
        << "a box lower than the font holds nothing";
}

TEST(BubbleItem, TextIsDrawnAtTheLargestHeightThatFits)
{
    ItemFixture f;
    ImageRef bubbleArt(speechBubblePicture());
    ASSERT_NE(bubbleArt, nullptr);
    // The text picture goes through a framework image: compare with the same round trip.
    ImageRef bubblePicture(new SxImageRgbaBytes(bubbleArt->createJuceImage()));
    // The last two rows cannot be made to fit: 4000 characters in one, and 120 wide letters
    // without a break in the other. Such text is left out altogether instead of being cut off.
    const struct
    {
        const char* what;
        juce::String text;
        bool drawn;
    } cases[] = {
        {"short", "Hey", true},
        {"empty", "", false},
        {"one huge word", "Supercalifragilisticexpialidocious", true},
        {"too long at height 8", juce::String::repeatedString("words and ", 400), false},
        {"one word too wide at any height", juce::String::repeatedString("W", 120), false},
    };
    // Set by the "short" row and read by the "one huge word" row, so those rows must stay in this
    // order. Left at 0, it would make the comparison fail.
    int shortInk = 0;
    for (const auto& c : cases)
    {
        auto bubble = makeBubble(c.text);
        const size_t rendersBefore = f.host.renders.size();
        bubble->renderText();
        // A text picture is made even when no text can be drawn; it then equals the plain bubble.
        ASSERT_NE(bubble->mTextImage, nullptr) << c.what;
        EXPECT_EQ(bubble->getImage(), bubble->mTextImage);
        EXPECT_EQ(f.host.renders.size(), rendersBefore + 1) << c.what << ": the item's region is rendered";
        const int ink = differingPixels(*bubble->mTextImage, *bubblePicture);
        EXPECT_EQ(ink > 0, c.drawn) << c.what << ": " << ink;
        if (std::string(c.what) == "short")
            shortInk = ink;
        if (std::string(c.what) == "one huge word")
        {
            EXPECT_LT(ink, shortInk) << "a long word is drawn smaller than a short one";
        }
        // The text stays inside its area.
        const SxRect area = speechBubbleTextArea();
        // Looks at every second pixel in both directions, a quarter of the picture, to keep the
        // loop short. The assertion stops the test at the first pixel outside the area that has
        // changed.
        for (int y = 0; y < bubblePicture->height; y += 2)
            for (int x = 0; x < bubblePicture->width; x += 2)
            {
                if (x < area.left || x > area.right || y < area.top || y > area.bottom)
                {
                    ASSERT_EQ(bubble->mTextImage->getPixel(x, y).toPacked(), bubblePicture->getPixel(x, y).toPacked())
                        << c.what << " at " << x << ", " << y;
                }
            }
    }

    // No text area leaves no room; a font index outside the list uses the default font.
    auto unset = makeBubble("Hey");
    // An empty rectangle stands for a bubble whose text area was never set. The text picture is
    // still made, but shows only the bubble.
    unset->mTextArea = SxRect();
    unset->renderText();
    EXPECT_EQ(differingPixels(*unset->mTextImage, *bubblePicture), 0);
    auto strange = makeBubble("Hey");
    strange->mFontIndex = 100000;
    strange->renderText();
    EXPECT_GT(differingPixels(*strange->mTextImage, *bubblePicture), 0);
    // Without a bubble picture there is nothing to draw into.
    SxBubbleItem bare;
    bare.renderText();
    EXPECT_EQ(bare.mTextImage, nullptr);
}

TEST(BubbleItem, TextColourAndAlignment)
{
    ItemFixture f;
    ImageRef bubbleArt(speechBubblePicture());
    ImageRef bubblePicture(new SxImageRgbaBytes(bubbleArt->createJuceImage()));
    const SxRect area = speechBubbleTextArea();
    // Gives the leftmost and rightmost columns inside the text area that differ from the plain
    // bubble. Without any ink it returns 100000 and -1 for every mode, and the strict comparisons
    // below then fail.
    const auto inkColumns = [&](const SxBubbleItem& bubble)
    {
        int first = 100000, last = -1;
        for (int y = (int)area.top; y <= (int)area.bottom; ++y)
            for (int x = (int)area.left; x <= (int)area.right; ++x)
                if (bubble.mTextImage->getPixel(x, y).toPacked() != bubblePicture->getPixel(x, y).toPacked())
                    first = std::min(first, x), last = std::max(last, x);
        return std::make_pair(first, last);
    };
    int lefts[3] = {}, rights[3] = {};
    for (int mode = 0; mode < 3; ++mode)
    {
        auto bubble = makeBubble("Hi there everyone, a longer line and a short one");
        bubble->mAlignmentMode = mode;
        // Only this short text is rendered. It leaves room on both sides, so each mode moves both
        // of its edges; a line as wide as the area would look the same in all three modes.
        bubble->mText = "Hi";
        bubble->renderText();
        std::tie(lefts[mode], rights[mode]) = inkColumns(*bubble);
    }
    // Modes 0, 1 and 2 are left, centred and right, so both edges of the ink must move to the
    // right from one mode to the next.
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
    EXPECT_LT(rights[0], rights[1]);
    EXPECT_LT(rights[1], rights[2]);

    // The colour's alpha is not drawn: alpha 0 text is opaque.
    auto red = makeBubble("Hi");
    // Only the second value, the red byte, is set, so the alpha is 0 as well. The pixels counted
    // below must nevertheless be fully opaque.
    red->mTextColor = {0, 255, 0, 0};
    red->renderText();
    int reddest = 0;
    for (int y = (int)area.top; y <= (int)area.bottom; ++y)
        for (int x = (int)area.left; x <= (int)area.right; ++x)
        {
            const SxPixel p = red->mTextImage->getPixel(x, y);
            // Matches only pixels the letters cover completely. Smoothed edges mix with the
            // bubble's colour and are not counted, hence a modest minimum instead of an exact
            // number.
            if (p.r == 255 && p.g == 0 && p.b == 0 && p.a == 255)
                ++reddest;
        }
    EXPECT_GT(reddest, 50);
}

TEST(BubbleItem, EditorNotifications)
{
    ItemFixture f;
    auto bubble = makeBubble("Hey");
    bubble->centreX = 150, bubble->centreY = 100, bubble->width = 120, bubble->height = 92;
    bubble->buildEditor();
    ASSERT_NE(bubble->mTextEditor, nullptr);
    ASSERT_NE(bubble->mColorPicker, nullptr);
    ASSERT_NE(bubble->mDateButton, nullptr);
    ASSERT_NE(bubble->mAlignmentControl, nullptr);
    EXPECT_EQ(bubble->mEditorPanel->getWidth(), 340);
    EXPECT_EQ(bubble->mEditorPanel->getHeight(), 330);
    EXPECT_EQ(bubble->mFontComboBox->getParentComponent()->getWidth(), 320) << "the content is 320 wide";
    // The text editor leaves 8 pixels on each side of the 320 wide content: 8 + 304 + 8.
    EXPECT_EQ(bubble->mTextEditor->getBounds(), juce::Rectangle<int>(8, 10, 304, 176));
    EXPECT_EQ(bubble->mFontComboBox->getBounds(), juce::Rectangle<int>(74, 240, 240, 26));
    EXPECT_EQ(bubble->mAlignmentControl->getBounds(), juce::Rectangle<int>(223, 200, 95, 27));
    EXPECT_EQ(bubble->mTextEditor->getText(), "Hey");
    EXPECT_EQ(bubble->mAlignmentControl->getSelectedIndex(), 1) << "the switch shows the centred text";
    test_support::writeSnapshot(bubble->mEditorPanel->createComponentSnapshot({0, 0, 340, 330}, true, 1.0f),
                                "bubble_item_editor.png");

    // A typed line break is taken out of the stored text at once.
    bubble->mTextEditor->setText("Hello\nthere\r\n", true);
    // The editor reports its changes through the message loop, so the test has to run that loop
    // until the stored text catches up, for at most ten seconds. The editor's own text is waited
    // for separately below.
    ASSERT_TRUE(pumpUntil([&] { return bubble->mText == "Hellothere"; }, 10000)) << bubble->mText;
    ASSERT_NE(bubble->mTextImage, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return bubble->mTextEditor->getText() == "Hellothere"; }, 10000));

    // The same colour changes nothing; another colour is stored and drawn.
    SxImageRgbaBytes* before = bubble->mTextImage;
    const size_t renders = f.host.renders.size();
    bubble->colourPicked(bubble->mColorPicker, bubble->mTextColor.toPacked());
    EXPECT_EQ(bubble->mTextImage, before);
    EXPECT_EQ(f.host.renders.size(), renders);
    const SxPixel blue{255, 0, 0, 255};
    bubble->colourPicked(bubble->mColorPicker, blue.toPacked());
    EXPECT_EQ(bubble->mTextColor.b, 255);
    EXPECT_EQ(f.host.renders.size(), renders + 1);

    // The alignment switch and the font list.
    bubble->segmentChanged(2, bubble->mAlignmentControl);
    EXPECT_EQ(bubble->mAlignmentMode, 2);
    bubble->segmentChanged(0, nullptr);
    EXPECT_EQ(bubble->mAlignmentMode, 2) << "another controller only re-renders";
    bubble->mAlignmentMode = 1;
    // Works from the item to the switch: mAlignmentMode was set directly above, and the control
    // follows only when this is called.
    bubble->updateAlignmentControl();
    EXPECT_EQ(bubble->mAlignmentControl->getSelectedIndex(), 1);
    // The second font can only be chosen on a machine that has one. Id 2 stands for index 1, and
    // the synchronous notification makes the handler run before the next line checks the result.
    if (bubble->mFonts.size() > 1)
    {
        bubble->mFontComboBox->setSelectedId(2, juce::sendNotificationSync);
        EXPECT_EQ(bubble->mFontIndex, 1);
        EXPECT_EQ(bubble->mTextEditor->getFont().getTypefaceName(), bubble->mFonts[1].getTypefaceName());
        EXPECT_FLOAT_EQ(bubble->mTextEditor->getFont().getHeight(), 40.0f);
    }

    // The date button types today's date at the caret.
    // The editor settles a text set by code asynchronously: let it, as between two user actions.
    bubble->mTextEditor->setText("Today ", true);
    ASSERT_TRUE(pumpUntil([&] { return bubble->mText == "Today "; }, 10000));
    bubble->mTextEditor->moveCaretToEnd();
    bubble->editorButtonClicked(bubble->mDateButton);
    // The editor shows the date at once, while mText follows only after the message loop has run,
    // so the stored text is waited for below.
    EXPECT_EQ(bubble->mTextEditor->getText(), "Today " + bubbleDateText(juce::Time::getCurrentTime()));
    const juce::String today = bubbleDateText(juce::Time::getCurrentTime());
    EXPECT_TRUE(pumpUntil([&] { return bubble->mText == "Today " + today; }, 10000)) << bubble->mText;

    // The close button closes an editor that is not shown without harm.
    ASSERT_NE(bubble->mCloseButton, nullptr);
    EXPECT_EQ(bubble->mCloseButton->getComponentID(), SxBubbleItem::closeButtonId);
    bubble->editorButtonClicked(bubble->mCloseButton);
}

TEST(BubbleItem, ClickOpensTheEditorAndItsCloseButtonClosesIt)
{
    ItemFixture f;
    auto bubble = makeBubble("Hey");
    bubble->centreX = 150, bubble->centreY = 100, bubble->width = 120, bubble->height = 92;
    bubble->buildEditor();
    bool drawnBeforeShown = false;
    // Scheduled first because itemClicked returns only after the editor has closed; this callback
    // runs while the box is open and presses its close button.
    juce::Timer::callAfterDelay(200,
                                [&]
                                {
                                    // makeBubble does not render, so a text picture at this point
                                    // shows that the click drew the text before the box appeared.
                                    drawnBeforeShown = bubble->mTextImage != nullptr && bubble->mCallOutBox != nullptr;
                                    if (bubble->mCloseButton != nullptr)
                                        bubble->mCloseButton->triggerClick();
                                });
    Mouse mouse(*f.view);
    bubble->itemClicked(mouse.event({150, 100}, false));
    EXPECT_TRUE(drawnBeforeShown);
    EXPECT_EQ(bubble->mCallOutBox, nullptr);
}

TEST(BubbleItem, DateText)
{
    // JUCE counts months from 0, so 2 is March and 11 is December. Day and month are written
    // without leading zeros.
    EXPECT_EQ(bubbleDateText(juce::Time(2016, 2, 5, 12, 0)), "3-5-2016");
    EXPECT_EQ(bubbleDateText(juce::Time(2026, 11, 31, 23, 59)), "12-31-2026");
}

TEST(BubbleItem, SaveFormatRoundTripAndHostileValues)
{
    ItemFixture f;
    auto bubble = makeBubble("Cool Beans");
    bubble->mFontIndex = 0;
    bubble->mAlignmentMode = 2;
    // Four different values, so that a swapped or lost channel shows up when the packed colours
    // are compared.
    bubble->mTextColor = {200, 10, 20, 30};
    bubble->centreX = 100, bubble->centreY = 90, bubble->width = 50, bubble->height = 40;
    SxPropertySet set;
    bubble->saveItem(set, {});
    EXPECT_EQ(set.getIntValue("alignmentMode", -1), 2);
    EXPECT_EQ(set.getValue("text", {}), "Cool Beans");

    SxBubbleItem loaded;
    loaded.restoreItem(set);
    EXPECT_EQ(loaded.mText, "Cool Beans");
    EXPECT_EQ(loaded.mAlignmentMode, 2);
    EXPECT_EQ(loaded.mFontIndex, 0);
    EXPECT_EQ(loaded.mTextColor.toPacked(), bubble->mTextColor.toPacked());
    EXPECT_FLOAT_EQ(loaded.centreX, 100);
    EXPECT_FLOAT_EQ(loaded.width, 50);

    // Missing colour keys give zero bytes (drawn as opaque black); missing text keeps the text.
    SxPropertySet bare;
    SxBubbleItem plain;
    const juce::String phrase = plain.mText;
    plain.restoreItem(bare);
    EXPECT_EQ(plain.mTextColor.toPacked(), 0u);
    EXPECT_EQ(plain.mText, phrase);
    // A missing alignment loads as 0, not as the 1 of a new bubble. A stored value outside the
    // range is treated differently: the 7 below becomes 1.
    EXPECT_EQ(plain.mAlignmentMode, 0);

    // Colour bytes are limited to 0 to 255, so 999 loads as 255 and -5 as 0. The font index and
    // the 5000 character text are put to the test when the bubble is rendered.
    SxPropertySet hostile;
    hostile.setValue("alignmentMode", 7);
    hostile.setValue("textColorRed", 999);
    hostile.setValue("textColorGreen", -5);
    hostile.setValue("currentSelectedFont", -40);
    hostile.setValue("text", juce::String::repeatedString("x", 5000));
    SxBubbleItem odd;
    odd.restoreItem(hostile);
    EXPECT_EQ(odd.mAlignmentMode, 1);
    EXPECT_EQ(odd.mTextColor.r, 255);
    EXPECT_EQ(odd.mTextColor.g, 0);
    odd.mImage = speechBubblePicture();
    odd.mTextArea = speechBubbleTextArea();
    odd.renderText(); // a font index outside the list and an overlong text draw nothing harmful
    EXPECT_NE(odd.mTextImage, nullptr);
}

TEST(BubbleItem, CopyShowsTheSourcesTextPictureUntilRenderedAgain)
{
    ItemFixture f;
    auto source = makeBubble("Aha!");
    // Differs from the 1 of a new bubble, so finding 0 in the copy proves that the mode was
    // copied.
    source->mAlignmentMode = 0;
    // Rendered before copying, since the copy takes over a clone of the finished text picture and
    // does not draw the text itself.
    source->renderText();
    auto copy = source->createInstance();
    copy->copyFrom(*source);
    auto* bubbleCopy = dynamic_cast<SxBubbleItem*>(copy.get());
    ASSERT_NE(bubbleCopy, nullptr);
    ASSERT_NE(bubbleCopy->mTextImage, nullptr);
    EXPECT_NE(bubbleCopy->mTextImage, source->mTextImage);
    EXPECT_EQ(differingPixels(*bubbleCopy->mTextImage, *source->mTextImage), 0);
    EXPECT_EQ(bubbleCopy->mAlignmentMode, 0);
    EXPECT_EQ(bubbleCopy->mTextArea.right, source->mTextArea.right);
    EXPECT_NE(bubbleCopy->mImage, source->mImage) << "the owned bubble picture is cloned";
    EXPECT_TRUE(bubbleCopy->mEditorBuilt);
}

TEST(BubbleItem, LookAndFeelFindsFontsByNameIgnoringCase)
{
    juce::Array<juce::Font> fonts;
    juce::Font::findFonts(fonts);
    ASSERT_FALSE(fonts.isEmpty());
    const juce::String name = fonts[0].getTypefaceName();
    // The search ignores case, but the font returned carries the installed spelling of its name.
    // An unknown name falls back to JUCE's default font.
    EXPECT_EQ(SxBubbleLookAndFeel::fontNamed(name.toUpperCase()).getTypefaceName(), name);
    EXPECT_EQ(SxBubbleLookAndFeel::fontNamed("no such typeface").getTypefaceName(), juce::Font().getTypefaceName());

    SxBubbleLookAndFeel look;
    juce::Image canvas(juce::Image::ARGB, 200, 24, true);
    juce::Graphics g(canvas);
    // Draws an active, highlighted and ticked entry whose text is a font name. The check that
    // follows must come after this call: it shows that drawing leaves the menu font as JUCE's V2
    // look defines it.
    look.drawPopupMenuItem(g, {0, 0, 200, 24}, false, true, true, true, false, name, {}, nullptr, nullptr);
    EXPECT_EQ(look.getPopupMenuFont().getTypefaceName(), juce::LookAndFeel_V2().getPopupMenuFont().getTypefaceName())
        << "the item font is only used while an item is drawn";
}
