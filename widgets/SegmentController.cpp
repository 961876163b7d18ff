/*
 * Draws and runs rows of mutually exclusive segment buttons: one controller divides its own width
 * among the buttons, the other lays fixed-width buttons on a strip that scrolls between two
 * arrows. Titles are collected first; buildSegments() then makes the buttons anew and selects the
 * first one. A button's name holds its index, which buttonClicked() reads back to move the
 * selection before it tells the segment callback. The selection is held twice, as a flag on the
 * button for painting and as a pointer in the controller, and moveSelection() changes both
 * together.
 */
#include "widgets/SegmentController.h"

#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLookAndFeels.h"

namespace
{
// The prefix chooses between two sets of art: "L_left" becomes "seg_L_left" for a large button and
// "seg_small_L_left" for a small one.
juce::String sliceName(bool large, const juce::String& name)
{
    return (large ? "seg_" : "seg_small_") + name;
}

// The name must stay the plain decimal index, because the controllers' buttonClicked() parses it
// to learn which segment was hit.
std::unique_ptr<SxSegmentButton> makeSegmentButton(int index, int count)
{
    const juce::String name(index);
    // Tested before the last position, so a row with a single segment gets the left-end button.
    if (index == 0)
        return std::make_unique<SxSegmentLeftButton>(name);
    if (index == count - 1)
        return std::make_unique<SxSegmentRightButton>(name);
    return std::make_unique<SxSegmentCenterButton>(name);
}

// Moves the selection mark; false when the target already is the selection.
bool moveSelection(SxSegmentButton*& selected, SxSegmentButton* target)
{
    if (target == nullptr || target->mSelected)
        return false;
    // Null right after the buttons were deleted or rebuilt, when there is no earlier mark to
    // remove.
    if (selected != nullptr)
    {
        selected->mSelected = false;
        selected->repaint();
    }
    target->mSelected = true;
    target->repaint();
    selected = target;
    return true;
}

// The parent only shows the picture; the returned pointer owns it, so the caller has to keep it
// for as long as the picture should be seen.
std::unique_ptr<juce::ImageComponent> addDecoration(juce::Component& parent, const juce::String& art,
                                                    const juce::String& expression)
{
    auto decoration = std::make_unique<juce::ImageComponent>();
    decoration->setImage(getInterfaceArt(art), juce::RectanglePlacement::stretchToFit);
    // Clicks on the picture pass through to what lies beneath it.
    decoration->setInterceptsMouseClicks(false, false);
    parent.addAndMakeVisible(decoration.get());
    sx::setBounds(*decoration, expression);
    return decoration;
}

std::unique_ptr<juce::ImageButton> addArrow(juce::Component& parent, juce::Button::Listener& listener,
                                            const juce::String& name, const juce::String& art,
                                            const juce::String& expression)
{
    auto arrow = std::make_unique<juce::ImageButton>(name);
    const juce::Colour none(0x00000000);
    const auto normal = getInterfaceArt(art);
    const auto down = getInterfaceArt(art + "_down");
    // The "_down" picture serves for both mouse-over and pressed; the button scales its pictures
    // to its bounds and keeps their proportions.
    arrow->setImages(false, true, true, normal, 1.0f, none, down, 1.0f, none, down, 1.0f, none);
    // Added without being made visible: the arrow stays hidden until updateArrowButtons() finds
    // something to scroll to on its side.
    parent.addChildComponent(arrow.get());
    sx::setBounds(*arrow, expression);
    arrow->addListener(&listener);
    return arrow;
}
} // namespace

//==============================================================================
SxSegmentButton::SxSegmentButton(const juce::String& name) : juce::Button(name)
{
}

SxSegmentButton::~SxSegmentButton() = default;

// A second call replaces the label. The font is set after the shared caption style so that the
// row's height is the one that stays.
void SxSegmentButton::setCaption(const juce::String& title, int fontHeight)
{
    mCaptionLabel = std::make_unique<juce::Label>("SxSegmentButtonsLabel", title);
    sxStyleCaption(*mCaptionLabel);
    mCaptionLabel->setFont(juce::Font((float)fontHeight, juce::Font::plain)); // the row's own height
    addAndMakeVisible(mCaptionLabel.get(), -1);
    mCaptionLabel->setJustificationType(juce::Justification::centred);
    // Without this the label would take the clicks meant for the button under it.
    mCaptionLabel->setInterceptsMouseClicks(false, false);
    placeCaption();
}

// Has to run again after each change of the button's size, since the label's width and centre are
// computed from it. The width is held at zero or more because a button may still have no size when
// its caption is set.
void SxSegmentButton::placeCaption()
{
    if (mCaptionLabel == nullptr)
        return;
    mCaptionLabel->setSize(juce::jmax(0, getWidth() - 5), 23);
    mCaptionLabel->setCentreRelative(0.5f, 0.5f);
}

void SxSegmentButton::paintButton(juce::Graphics& g, bool, bool buttonDown)
{
    const int w = getWidth(), h = getHeight();
    // The height alone selects the art: 27 pixels and up use the large set, 26 and below the small
    // one.
    const bool large = h >= 27;
    // A button being pressed is drawn as selected before the click has moved the selection.
    const bool selected = buttonDown || mSelected;

    float opacity = 1.0f;
    // A disabled owner dims its buttons to 0.4, except a selected one whose class asks to keep
    // full opacity.
    if (mOwner != nullptr && !mOwner->isEnabled() && !(selected && keepsFullOpacityWhenSelected()))
        opacity = 0.4f;
    g.setOpacity(opacity);

    const auto names = getSlices(selected, large);
    const auto middle = getInterfaceArt(names.middle);
    const auto left = getInterfaceArt(names.left);
    const auto right = getInterfaceArt(names.right);
    // The end slices are always 6 pixels wide and only the middle stretches: at width 66 the
    // middle covers x 6 to 60 and the right slice starts at 60.
    g.drawImage(middle, 6, 0, w - 12, h, 0, 0, middle.getWidth(), middle.getHeight());
    g.drawImage(left, 0, 0, 6, h, 0, 0, left.getWidth(), left.getHeight());
    g.drawImage(right, w - 6, 0, 6, h, 0, 0, right.getWidth(), right.getHeight());
}

SxSegmentButton::Slices SxSegmentLeftButton::getSlices(bool selected, bool large) const
{
    // The active end pieces are spelled with a hyphen here and with an underscore in the other two
    // classes. These strings are the lookup names of the art, so they must match it exactly.
    if (selected)
        return {sliceName(large, "L_left-active"), sliceName(large, "center_active"),
                sliceName(large, "L_right-active")};
    return {sliceName(large, "L_left"), sliceName(large, "center"), sliceName(large, "L_right")};
}

SxSegmentButton::Slices SxSegmentCenterButton::getSlices(bool selected, bool large) const
{
    if (selected)
        return {sliceName(large, "C_left_active"), sliceName(large, "center_active"),
                sliceName(large, "C_right_active")};
    return {sliceName(large, "C_left"), sliceName(large, "center"), sliceName(large, "C_right")};
}

SxSegmentButton::Slices SxSegmentRightButton::getSlices(bool selected, bool large) const
{
    if (selected)
        return {sliceName(large, "R_left_active"), sliceName(large, "center_active"),
                sliceName(large, "R_right_active")};
    return {sliceName(large, "R_left"), sliceName(large, "center"), sliceName(large, "R_right")};
}

//==============================================================================
SegmentController::SegmentController(bool fillsWidth) : mFillsWidth(fillsWidth)
{
}

SegmentController::~SegmentController()
{
    deleteButtons();
}

// Only collects titles; nothing is shown until buildSegments(). An empty title is replaced by the
// segment's position counted from 1: with two titles present, three empty ones become "3", "4" and
// "5".
void SegmentController::addSegments(const juce::String& title, int count)
{
    for (int i = 0; i < count; ++i)
        mTitles.add(title.isEmpty() ? juce::String(mTitles.size() + 1) : title);
}

// Tooltips match segments by the order in which they are added, and buildSegments() reads them.
void SegmentController::addSegmentTooltip(const juce::String& tooltip)
{
    mTooltips.add(tooltip);
}

// The plain pointers are dropped before the objects they point to, so neither the list nor the
// selection refers to a deleted button.
void SegmentController::deleteButtons()
{
    mButtons.clear();
    mSelectedButton = nullptr;
    mOwnedButtons.clear();
}

// Replaces the whole row, so button pointers taken earlier become invalid and the selection
// returns to the first segment without a callback. The container is made once and reused by later
// builds.
void SegmentController::buildSegments()
{
    deleteButtons();
    const int n = mTitles.size();
    if (n == 0)
        return;

    if (mContainer == nullptr)
    {
        mContainer = std::make_unique<SxComponent>();
        addAndMakeVisible(mContainer.get());
        sx::setBounds(*mContainer, "0, 0, parent.width, parent.height");
    }

    for (int i = 0; i < n; ++i)
    {
        mOwnedButtons.push_back(makeSegmentButton(i, n));
        auto* button = mOwnedButtons.back().get();
        button->setOwner(this);
        // The shared tooltip applies only if no individual one was added. Once there is at least
        // one, segments beyond the end of that list get an empty tooltip.
        button->setTooltip(mTooltips.isEmpty() ? mSharedTooltip : mTooltips[i]);
        mContainer->addAndMakeVisible(button);
        button->addListener(this);
        button->toFront(false);
        mButtons.add(button);
        button->setCaption(mTitles[i], mCaptionFontHeight);
    }
    placeButtons();
    setSelectedIndex(0);
}

void SegmentController::placeButtons()
{
    const int n = mButtons.size();
    if (n == 0)
        return;
    const int width = getWidth(), height = getHeight();
    // Integer division leaves a remainder, which the last button takes up. At width 200 with three
    // segments, filling gives 66, 66 and 68; otherwise the 10 pixels held back also go to the last
    // one, giving 63, 63 and 74.
    int w = mFillsWidth ? width / n : (width - 10) / n;
    for (int i = 0; i < n; ++i)
    {
        const int x = i * w;
        if (i == n - 1 && x + w < width)
            w = width - x; // the row always ends at the right edge
        mButtons[i]->setBounds(x, 0, w, height);
        mButtons[i]->placeCaption();
    }
}

void SegmentController::resized()
{
    // A row built before its panel had its final width follows the panel.
    placeButtons();
}

// An index past the end selects the last segment; a negative number converted to unsigned is huge
// and ends up there too. The callback is not told, so owners can call this to set the state.
void SegmentController::setSelectedIndex(unsigned int index)
{
    if (mButtons.isEmpty())
        return;
    const int last = mButtons.size() - 1;
    const int target = index > (unsigned int)last ? last : (int)index;
    moveSelection(mSelectedButton, mButtons[target]);
}

void SegmentController::clearSegments()
{
    deleteButtons();
    mTitles.clear();
}

void SegmentController::setEnabled(bool enabled)
{
    mClicksEnabled = enabled;
}

// Rebuilds the row to show the new title, which also moves the selection back to the first
// segment. An index outside the titles is ignored.
void SegmentController::setSegmentTitle(int index, const juce::String& title)
{
    if (index < 0 || index >= mTitles.size())
        return;
    mTitles.set(index, title);
    buildSegments();
}

// Returns -1 when no button is marked, as before the first build or after clearSegments().
int SegmentController::getSelectedIndex() const
{
    for (int i = 0; i < mButtons.size(); ++i)
        if (mButtons[i]->mSelected)
            return i;
    return -1;
}

// A click on the segment already selected is dropped, so the callback hears only of changes. The
// selection moves first, so getSelectedIndex() already gives the new index inside the callback.
void SegmentController::buttonClicked(juce::Button* button)
{
    if (!mClicksEnabled || button == mSelectedButton)
        return;
    const int index = button->getName().getIntValue();
    setSelectedIndex((unsigned int)index);
    if (mSegmentCallback != nullptr)
        mSegmentCallback->segmentChanged(index, this);
}

//==============================================================================
SxScrollingSegmentController::SxScrollingSegmentController(bool centred) : mCentred(centred)
{
}

SxScrollingSegmentController::~SxScrollingSegmentController()
{
    deleteStrip();
}

void SxScrollingSegmentController::deleteStrip()
{
    mButtons.clear();
    mSelectedButton = nullptr;
    // Detached first, so that taking the strip apart does not report scrolling to a half-deleted
    // controller.
    if (mScroller != nullptr)
        mScroller->setScrollerCallback(nullptr);
    // Inside out: each part leaves its parent before the parent goes.
    mOwnedButtons.clear();
    mLeftArrow.reset();
    mRightArrow.reset();
    mDecorations.clear();
    mScroller.reset(); // lets go of the content it shows
    mContent.reset();
    mContainer.reset();
}

void SxScrollingSegmentController::addSegment(const juce::String& title)
{
    mTitles.add(title);
}

// Takes the strip down and builds it from the collected titles. The current height is written into
// the arrows, buttons and background, so the controller needs its final height before this call.
void SxScrollingSegmentController::buildSegments()
{
    deleteStrip();

    const int h = getHeight();
    const juce::String height(h);
    mContainer = std::make_unique<SxComponent>();
    addAndMakeVisible(mContainer.get());
    sx::setBounds(*mContainer, "0, 0, left + parent.width, top + parent.height");

    mScroller = std::make_unique<SxScroller>("SxScrollingSegementControllerScroller");
    mScroller->setComponentID("PresetScrollerComponent");
    mContainer->addAndMakeVisible(mScroller.get());
    mScroller->setInterceptsMouseClicks(true, true);
    sx::setBounds(*mScroller, "40, 0, left + parent.width-80, top + parent.height");
    mScroller->setScrollBarsShown(false, true);
    // The horizontal bar stays enabled for scrolling but, at thickness 0, takes no height from the
    // segments.
    mScroller->setScrollBarThickness(0);
    mScroller->mHorizontalDrag = true;
    mScroller->setScrollerCallback(this);
    mScroller->setAlwaysOnTop(true);

    const int count = mTitles.size();
    mContent = std::make_unique<SxComponent>();
    // False leaves ownership with mContent, so the scroller does not delete the component.
    mScroller->setViewedComponent(mContent.get(), false);
    sx::setBounds(*mContent, "0, 0, left + " + juce::String(mSegmentWidth * count) + ", top + parent.height");
    // Placed once: a positioner that stays would pull the content back to x 0 whenever the
    // viewport's holder changes, and the strip could not scroll.
    sx::setPositioner(*mContent, nullptr);
    // True includes the nested children, so a drag that starts on a segment button also reaches
    // the scroller.
    mContent->addMouseListener(mScroller.get(), true);
    mContent->setVisible(true);

    mDecorations.push_back(addDecoration(*mContainer, "segmentStripTopLine", "1, 0, left + parent.width - 2, top + 2"));
    mDecorations.push_back(addDecoration(*mContainer, "segmentStripBottomLine",
                                         "1, 0 + " + height + ", left + parent.width - 2, top + 2"));
    mDecorations.push_back(
        addDecoration(*mContainer, "segmentStripBackground", "1, 0, left + parent.width - 2, top + " + height));

    mLeftArrow =
        addArrow(*mContainer, *this, "leftArrowButton", "butn_arrow_scroll_left", "0, 0, left + 30, top + " + height);
    mRightArrow = addArrow(*mContainer, *this, "rightArrowButton", "butn_arrow_scroll_right",
                           "parent.width-30, 0, left + 30, top + " + height);

    for (int i = 0; i < count; ++i)
    {
        mOwnedButtons.push_back(makeSegmentButton(i, count));
        auto* button = mOwnedButtons.back().get();
        button->setOwner(this);
        mContent->addAndMakeVisible(button);
        button->setBounds(i * mSegmentWidth, 0, mSegmentWidth, h);
        button->addListener(this);
        button->toFront(false);
        mButtons.add(button);
        button->setCaption(mTitles[i], 12);
    }

    // Replaces the bounds set above by the exact width of all segments around the middle: 300
    // pixels of segments in a parent of 500 start at x 100.
    if (mCentred)
    {
        const double total = (double)(mSegmentWidth * mButtons.size());
        sx::setBounds(*mScroller, juce::String::formatted("(parent.width / 2) - %f, 0, left + %f, top + parent.height",
                                                          total / 2.0, total));
    }
    setSelectedIndex(0);
}

// An index out of range is ignored here, whereas SegmentController falls back to the last segment.
// This also covers the call from buildSegments() when there are no titles.
void SxScrollingSegmentController::setSelectedIndex(unsigned int index)
{
    if (index >= (unsigned int)mButtons.size())
        return;
    moveSelection(mSelectedButton, mButtons[(int)index]);
}

void SxScrollingSegmentController::setEnabled(bool enabled)
{
    mClicksEnabled = enabled;
}

// Removes buttons and titles but leaves the scroller, its content and the arrows standing until
// the next buildSegments().
void SxScrollingSegmentController::clearSegments()
{
    mButtons.clear();
    mSelectedButton = nullptr;
    mOwnedButtons.clear();
    mTitles.clear();
}

void SxScrollingSegmentController::updateArrowButtons(juce::Rectangle<int> visibleArea)
{
    // The scroller's callback is registered before the content and arrows exist, so a report
    // during the build must be able to return here.
    if (mLeftArrow == nullptr || mRightArrow == nullptr || mContent == nullptr)
        return;
    mRightArrow->setVisible(visibleArea.getRight() < mContent->getRight());
    mLeftArrow->setVisible(visibleArea.getX() != 0);
}

void SxScrollingSegmentController::resized()
{
    if (mContent == nullptr || mScroller == nullptr)
        return;
    // The 60 pixels are the two 30-pixel arrows. In a width of 400, content of up to 339 pixels is
    // centred without arrows; from 340 on the scroller fills the space between them.
    if (mContent->getWidth() < getWidth() - 60)
    {
        mLeftArrow->setVisible(false);
        mRightArrow->setVisible(false);
        sx::setBounds(*mScroller, "(parent.width / 2) - (width / 2), 0, left + " + juce::String(mContent->getWidth()) +
                                      ", top + " + juce::String(mScroller->getHeight()));
    }
    else
    {
        sx::setBounds(*mScroller, "30, 0, left + parent.width-60, top + " + juce::String(mScroller->getHeight()));
        updateArrowButtons(mScroller->getViewArea());
    }
}

// Brings the arrows up to date whenever the scroller reports a new visible area.
void SxScrollingSegmentController::scrolled(SxScroller*, juce::Rectangle<int> visibleArea)
{
    updateArrowButtons(visibleArea);
}

void SxScrollingSegmentController::buttonClicked(juce::Button* button)
{
    if (!mClicksEnabled)
        return;
    // Must come before the name is parsed: an arrow's name contains no number, would read as 0 and
    // select the first segment.
    if (button == mLeftArrow.get() || button == mRightArrow.get())
    {
        // An arrow is no segment: it scrolls the strip by one visible width.
        const int step = button == mLeftArrow.get() ? -mScroller->getViewWidth() : mScroller->getViewWidth();
        mScroller->scrollToAnimated(mScroller->getViewPositionX() + step, 0, false, true);
        return;
    }
    // Unlike in SegmentController, a click on the segment already selected still reaches the
    // callback.
    const int index = button->getName().getIntValue();
    setSelectedIndex((unsigned int)index);
    if (mSegmentCallback != nullptr)
        mSegmentCallback->segmentChanged(index, this);
}
