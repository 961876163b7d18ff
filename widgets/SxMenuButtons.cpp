/*
 * Builds the small kit controls out of pictures fetched by name with getInterfaceArt(), laid out
 * partly with fixed numbers and partly with expressions relative to the parent. The menu buttons
 * pass mouse events to their base first and then, when press reporting is on, hand themselves to
 * SxAppHost. The checkbox keeps no flag: its state is which picture the inner button holds as its
 * normal one, and a click swaps the pictures before the callback is told. The busy box mostly
 * forwards to its indicator and label. The page dots exist only after buildTabs() has run with a
 * non-zero width, so a new dot row needs its size first.
 */
#include "widgets/SxMenuButtons.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
const juce::Colour noOverlay(0x00000000);
using SxKitColours::captionWhite;
} // namespace

//==============================================================================
SxMainMenuButton::SxMainMenuButton(const juce::String& name, const juce::Image& icon, const juce::String& tooltip)
    : SxImageButton(juce::String())
{
    // The size has to be set before the icon is placed, because the icon is centred in the local
    // bounds. An icon of 40 x 40 pixels becomes 20 x 20 here.
    setSize(51, 30);
    setName(name);
    setButtonImages();
    setTooltip(tooltip);

    mIcon = std::make_unique<SxImageComponent>(juce::String());
    mIcon->setImage(icon);
    mIcon->setSize(icon.getWidth() / 2, icon.getHeight() / 2);
    mIcon->setCentrePosition(getLocalBounds().getCentre());
    // The icon is a child lying over the button and would otherwise take the clicks meant for it.
    mIcon->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mIcon.get());
}

SxMainMenuButton::~SxMainMenuButton() = default;

void SxMainMenuButton::setButtonImages()
{
    const auto clear = getInterfaceArt("menu_button_clear");
    const auto plate = getInterfaceArt("menu_button_plate");
    // The first argument keeps the button at its own size instead of taking that of the picture.
    // Only the opacity of the normal picture depends on mHighlighted, so this has to run again
    // whenever the flag changes.
    setImages(false, true, true, clear, mHighlighted ? 1.0f : 0.0f, noOverlay, clear, 1.0f, noOverlay, plate, 1.0f,
              noOverlay);
}

void SxMainMenuButton::setHighlighted(bool highlighted)
{
    mHighlighted = highlighted;
    setButtonImages();
}

void SxMainMenuButton::tellApplication()
{
    SxAppHost::tellControlChanged(this);
}

void SxMainMenuButton::mouseEnter(const juce::MouseEvent& event)
{
    SxImageButton::mouseEnter(event);
}

void SxMainMenuButton::mouseDrag(const juce::MouseEvent& event)
{
    SxImageButton::mouseDrag(event);
}

void SxMainMenuButton::mouseDown(const juce::MouseEvent& event)
{
    SxImageButton::mouseDown(event);
    if (mReportsPress && isEnabled())
    {
        // Set before the call, so isPressActive() already answers true while the application
        // handles the press.
        mPressActive = true;
        tellApplication();
    }
}

void SxMainMenuButton::mouseUp(const juce::MouseEvent& event)
{
    SxImageButton::mouseUp(event);
    if (mReportsPress && isEnabled())
        tellApplication();
}

void SxMainMenuButton::mouseExit(const juce::MouseEvent& event)
{
    SxImageButton::mouseExit(event);
    // Leaving is reported only if a press was recorded before. The flag is cleared first, so
    // passing over the button again without a new press reports nothing.
    if (mReportsPress && isEnabled() && mPressActive)
    {
        mPressActive = false;
        tellApplication();
    }
}

//==============================================================================
SxNotifyButton::SxNotifyButton(const juce::String& name, const juce::Image& icon, const juce::String& tooltip)
    : SxMainMenuButton(name, icon, tooltip)
{
    mBadge = std::make_unique<SxImageComponent>(juce::String());
    mBadge->setImage(getInterfaceArt("notify_badge"), juce::RectanglePlacement::stretchToFit);
    mBadge->setInterceptsMouseClicks(false, false);
    // Added hidden, which matches the starting count of 0; setCount() shows it.
    addChildComponent(mBadge.get());
    // The third and fourth terms are the right and bottom edges, not a size. In a button 30 high
    // the badge runs from 15 - 4 = 11 down to 27.
    sx::setBounds(*mBadge, "parent.width/2 + 3, parent.height/2 - 4, left + 16, top + 16");

    mCountLabel = std::make_unique<juce::Label>("numberLabel", "0");
    mCountLabel->setFont(juce::Font(13.0f));
    mCountLabel->setColour(juce::Label::textColourId, captionWhite);
    mCountLabel->setMinimumHorizontalScale(0.65f);
    mCountLabel->setJustificationType(juce::Justification::centred);
    mCountLabel->setBorderSize({});
    mCountLabel->setInterceptsMouseClicks(false, false);
    // The label is a child of the badge, so it moves and disappears with it. It also starts hidden
    // itself, which is why setCount() has to switch both.
    mBadge->addChildComponent(mCountLabel.get());
    sx::setBounds(*mCountLabel, "0,0,left+parent.width, top+parent.height");
}

SxNotifyButton::~SxNotifyButton() = default;

void SxNotifyButton::setCount(int count)
{
    // The limited value is what gets stored, so getCount() answers 9 after setCount(12) and 0
    // after setCount(-3).
    mCount = juce::jlimit(0, 9, count);
    mCountLabel->setText(juce::String(mCount), juce::dontSendNotification);
    mBadge->setVisible(mCount != 0);
    mCountLabel->setVisible(mCount != 0);
    repaint();
}

//==============================================================================
void SxCheckboxImageButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    // A disabled box shows no reaction to the mouse, but a set toggle state still selects the down
    // picture below.
    if (!isEnabled())
        mouseOver = buttonDown = false;
    auto image = (buttonDown || getToggleState()) ? getDownImage() : mouseOver ? getOverImage() : getNormalImage();
    // A null image has width and height 0, which the scale below would divide by.
    if (!image.isValid())
        return;

    // The checkbox sets every picture at opacity 1 with no overlay.
    const int iw = image.getWidth(), ih = image.getHeight();
    const int bw = getWidth(), bh = getHeight();
    juce::Rectangle<int> area;
    if (bw == iw && bh == ih)
        area = {0, 0, iw, ih};
    else
    {
        // Fitted to the button with its proportions kept, at the left edge, centred vertically.
        const double scale = juce::jmin((double)bw / iw, (double)bh / ih);
        const int w = juce::roundToInt(iw * scale), h = juce::roundToInt(ih * scale);
        area = {0, (bh - h) / 2, w, h};
    }
    getLookAndFeel().drawImageButton(g, &image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), noOverlay,
                                     1.0f, *this);
}

//==============================================================================
SxCheckbox::SxCheckbox(const juce::String& name, const juce::String& caption, SxControlChangedCallback* callback)
    : mUncheckedImage(getInterfaceArt("checkbox_unchecked")), mCheckedImage(getInterfaceArt("checkbox_checked")),
      mCheckboxCallback(callback)
{
    setName(name);
    setSize(190, 31);

    mBoxButton = std::make_unique<SxCheckboxImageButton>(name);
    addAndMakeVisible(mBoxButton.get());
    // The box button covers the whole checkbox, so a click on the caption toggles it too.
    sx::setBounds(*mBoxButton, "0,0, parent.width, parent.height");
    setChecked(false);
    mBoxButton->addListener(this);

    const float fontHeight = 11.0f;
    mCaptionLabel = std::make_unique<juce::Label>("SxPanelComponentTitleLabel", caption);
    mCaptionLabel->setColour(juce::Label::textColourId, juce::Colour(240, 240, 240));
    mCaptionLabel->setFont(juce::Font(fontHeight));
    mCaptionLabel->setJustificationType(juce::Justification::centredLeft);
    mCaptionLabel->setInterceptsMouseClicks(false, false);
    mCaptionLabel->setSize(getWidth(), 23);
    addAndMakeVisible(mCaptionLabel.get());
    // The caption starts one pixel right of a square as high as the checkbox. In the top edge the
    // height cancels out: with (int)5.5 = 5 it is (h/2 - 1) - (h - 5)/2 = 1.5 for every height h.
    sx::setBounds(*mCaptionLabel, "parent.height +1, (parent.height/2-1) - (parent.height - " +
                                      juce::String((int)(fontHeight / 2)) + ")/2 , parent.width - " +
                                      juce::String(mUncheckedImage.getWidth()) + ", parent.height");

    // The caption was added later and would lie above the button, so the button is raised again.
    mBoxButton->toFront(true);
    setInterceptsMouseClicks(true, true);
}

SxCheckbox::~SxCheckbox()
{
    // Runs while the button still exists; the members are destroyed after this body.
    mBoxButton->removeListener(this);
}

// Swaps the roles of the two pictures: the down picture is the opposite state, so holding the
// mouse previews what the click will give. The callback is not told from here, only from
// buttonClicked().
void SxCheckbox::setChecked(bool checked)
{
    const auto& normal = checked ? mCheckedImage : mUncheckedImage;
    const auto& down = checked ? mUncheckedImage : mCheckedImage;
    mBoxButton->setImages(false, true, true, normal, 1.0f, noOverlay, normal, 1.0f, noOverlay, down, 1.0f, noOverlay);
}

bool SxCheckbox::isChecked() const
{
    // juce::Image compares whether both share the same pixel data, not what the pixels look like.
    // This works because setChecked() passes the very images kept in the members.
    return mBoxButton->getNormalImage() == mCheckedImage;
}

void SxCheckbox::fitWidthToCaption()
{
    const int height = getHeight();
    // Measures with a font derived from the height, not with the label's own. Height 31 gives
    // min(18.6, 15) = 15 and 32 extra pixels; height 20 gives 12 and 28.
    const juce::Font font(juce::jmin((float)height * 0.6f, 15.0f));
    const int extra = height < 24 ? height + 8 : 32;
    setSize(font.getStringWidth(mCaptionLabel->getText()) + extra, height);
}

void SxCheckbox::buttonClicked(juce::Button*)
{
    // The state changes first, so the callback reads the new one from isChecked(). It receives the
    // checkbox, not the inner button.
    setChecked(!isChecked());
    if (mCheckboxCallback != nullptr)
        mCheckboxCallback->controlChanged(this);
}

//==============================================================================
SxActivityContainer::SxActivityContainer()
{
    const auto background = getInterfaceArt("activity_box");
    setSize(background.getWidth() / 2, background.getHeight() / 2);

    mBackground = std::make_unique<SxImageComponent>(juce::String());
    mBackground->setImage(background, juce::RectanglePlacement::stretchToFit);
    // Added first, so the title and the indicator are drawn above it.
    addAndMakeVisible(mBackground.get());
    sx::setBounds(*mBackground, "0, 0, left + parent.width, top + parent.height");

    mTitleLabel = std::make_unique<juce::Label>("SxActivityContainerTitleLabel", juce::String());
    mTitleLabel->setColour(juce::Label::textColourId, captionWhite);
    mTitleLabel->setSize(300, 23);
    mTitleLabel->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(mTitleLabel.get());
    // Needs the label's size and its parent, both set above. The centre goes to 80 percent of the
    // box height, below the indicator.
    mTitleLabel->setCentreRelative(0.5f, 0.8f);

    mIndicator = std::make_unique<ActivityIndicator>();
    addAndMakeVisible(mIndicator.get());
    mIndicator->setBounds(65, 15, 100, 100);
}

SxActivityContainer::~SxActivityContainer() = default;

bool SxActivityContainer::canModalEventBeSentToComponent(const juce::Component* target)
{
    // Calling an empty std::function throws, so it is tested first; without a function or a target
    // the answer is no.
    return target != nullptr && mPassThrough && mPassThrough(*target);
}

void SxActivityContainer::setTitle(const juce::String& title)
{
    mTitleLabel->setText(title, juce::sendNotification);
}

void SxActivityContainer::startIndicator()
{
    mIndicator->start();
}

void SxActivityContainer::stopIndicator()
{
    mIndicator->stop();
}

void SxActivityContainer::setIndicatorFinished(bool finished)
{
    mIndicator->setFinished(finished);
}

// Changes the visibility only, without calling start() or stop().
void SxActivityContainer::showIndicator()
{
    mIndicator->setVisible(true);
}

void SxActivityContainer::hideIndicator()
{
    mIndicator->setVisible(false);
}

//==============================================================================
SxCircleTabsComponent::SxCircleTabsComponent(int tabCount)
    : mTabCount(tabCount), mOnDot(getInterfaceArt("circle_tab_dot_on")), mOffDot(getInterfaceArt("circle_tab_dot_off"))
{
}

SxCircleTabsComponent::~SxCircleTabsComponent() = default;

void SxCircleTabsComponent::buildTabs()
{
    // Returns before anything is cleared, so dots already built stay as they are.
    if (getWidth() == 0)
        return;
    // The holder does not own the dots, mDots does, so both have to be emptied.
    mDots.clear();
    mDotHolder.reset();
    const int dotWidth = mOnDot.getWidth() / 2, dotHeight = mOnDot.getHeight() / 2;
    const int h = mOffDot.getHeight() / 2 + 3;
    // Every dot counts with a gap of 5 after it, the last one too: three dots 8 wide give 3 * 13 =
    // 39. A negative count gives width 0, and the loop below then makes no dots.
    const int w = juce::jmax(0, mTabCount) * (dotWidth + 5);
    mDotHolder = std::make_unique<SxComponent>("circleTabHolderComponent");
    addAndMakeVisible(mDotHolder.get());
    sx::setBounds(*mDotHolder, juce::String::formatted("(parent.width / 2) - %d, (parent.height / 2) - %d, left + %d, "
                                                       "top + %d",
                                                       w / 2, h / 2, w, h));
    int x = 0;
    for (int i = 0; i < mTabCount; ++i)
    {
        auto dot = std::make_unique<SxImageComponent>(juce::String());
        // A rebuild lights the first dot again, so an earlier setCurrentTab() has to be repeated
        // afterwards.
        dot->setImage(i == 0 ? mOnDot : mOffDot, juce::RectanglePlacement::stretchToFit);
        dot->setBounds(x, 0, dotWidth, dotHeight);
        mDotHolder->addAndMakeVisible(dot.get());
        x += dotWidth + 5;
        mDots.push_back(std::move(dot));
    }
}

void SxCircleTabsComponent::setCurrentTab(int index)
{
    for (auto& dot : mDots)
        dot->setImage(mOffDot, juce::RectanglePlacement::stretchToFit);
    if (juce::isPositiveAndBelow(index, (int)mDots.size()))
        mDots[(size_t)index]->setImage(mOnDot, juce::RectanglePlacement::stretchToFit);
}

void SxCircleTabsComponent::setTabCount(int count)
{
    // Cleared here as well because buildTabs() returns early at width 0. The old dots then still
    // go, and the new count waits for the next buildTabs().
    mDots.clear();
    mDotHolder.reset();
    mTabCount = count;
    buildTabs();
}
