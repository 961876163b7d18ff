/*
 * Drops alert panels in from above the application component, fades a short message in and out,
 * and ends them through timers. An alert's constructor joins the parent first, because its
 * position expressions refer to the parent, then builds its parts and starts the drop as its last
 * step. A click slides the panel up and, depending on the button, timers then tell the owner and
 * delete the alert. The timers know nothing of the animator: their intervals match its 300 ms by
 * number, so both must change together.
 */
#include "widgets/SxAlerts.h"

#include "foundation/SxCatalogues.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::captionWhite;
using SxKitColours::none;

// Gives a null image when the resource is absent or empty; otherwise the decoded picture comes
// from JUCE's image cache, so repeated alerts needn't decode it again.
juce::Image applicationIcon()
{
    int size = 0;
    if (const void* data = getNamedResource("icon_png", size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory(data, size);
    return {};
}

std::unique_ptr<juce::ImageButton> dialogButton(const juce::String& name, const juce::String& normalArt)
{
    const auto normal = getInterfaceArt(normalArt);
    const auto down = getInterfaceArt("butn_blu-dialog-r-down");
    auto button = std::make_unique<juce::ImageButton>(name);
    // The art is drawn at twice its display size, hence the halves.
    button->setSize(normal.getWidth() / 2, normal.getHeight() / 2);
    // The first argument, false, keeps the half size set above instead of growing the button to
    // the picture. The last, a zero alpha threshold, makes transparent parts of the picture
    // clickable too.
    button->setImages(false, true, true, normal, 0.9f, none, normal, 1.0f, none, down, 1.0f, none, 0.0f);
    return button;
}

// The caption becomes a child of the button but is owned by the caller, who has to keep it as long
// as it should show.
std::unique_ptr<juce::Label> buttonCaption(juce::Button& button, const juce::String& name, const juce::String& text)
{
    auto label = std::make_unique<juce::Label>(name, text);
    label->setFont(juce::Font(12.0f, juce::Font::plain));
    label->setColour(juce::Label::textColourId, captionWhite);
    button.addAndMakeVisible(label.get());
    label->setSize(190, 23);
    // Works from the current sizes of label and button and isn't repeated later, so the label must
    // already have its parent and size here.
    label->setCentreRelative(0.5f, 0.45f);
    label->setJustificationType(juce::Justification::centred);
    // Without this the label would take the presses meant for the button beneath it.
    label->setInterceptsMouseClicks(false, false);
    return label;
}

std::unique_ptr<juce::Label> alertLabel(const juce::String& text, juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>("SxAlertLabel", text);
    label->setColour(juce::Label::textColourId, captionWhite);
    label->setJustificationType(justification);
    return label;
}

// Adds the alert above the application component's top edge and lets it drop in.
void dropIn(SxComponent& alert)
{
    if (auto* host = SxAppHost::getInstance())
        host->getAppComponent().addAndMakeVisible(&alert, -1);
    // Top -201 plus height 200 puts the lower edge at -1, just out of sight. Must follow the
    // adding, since the expression reads parent.width.
    alert.setBounds("(parent.width / 2) - (width / 2), -201, left + 600, top + 200");
}

// Needs the bounds from dropIn: y goes from -201 to -201 + 200 - 24 = -25, the resting place that
// keepCentred writes as an expression. Timer 1 is settledTimer in both alert classes and fires as
// the animation's time is up.
void startDrop(SxComponent& alert, EaseComponentAnimator& animator, juce::MultiTimer& timers)
{
    // A positioner left in place could move the alert back to its expression's position when the
    // parent changes during the animation.
    alert.setPositioner(nullptr);
    const auto b = alert.getBounds();
    animator.animateComponent(&alert, b.withY(b.getY() + b.getHeight() - 24), 1.0f, 300, false, 0.5, 0.5,
                              (EasingType)10);
    timers.startTimer(1, 300);
    if (auto* host = SxAppHost::getInstance())
        host->showModalChild(alert, 1);
}

// From rest at -25 the top goes to -25 - 200 - 47 = -272, which leaves the lower edge at -72, well
// above the window.
void slideUp(SxComponent& alert, EaseComponentAnimator& animator)
{
    alert.setPositioner(nullptr);
    const auto b = alert.getBounds();
    animator.animateComponent(&alert, b.withY(b.getY() - b.getHeight() - 47), 1.0f, 300, false, 0.5, 0.5,
                              (EasingType)9);
}

// Replaces the animated, fixed position with an expression again, so that the alert stays in the
// middle when the parent's width changes.
void keepCentred(SxComponent& alert)
{
    alert.setBounds("(parent.width / 2) - (width / 2), -25, left + 600, top + 200");
}

void leaveModalSlot(juce::Component& alert)
{
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(&alert);
}
} // namespace

//==============================================================================
SxAlertPaintComponent::Layout SxAlertPaintComponent::layoutText() const
{
    const float width = (float)getWidth(), height = (float)getHeight();
    Layout layout;
    // Shrink in half-point steps until the wrapped lines fit the height (never below 8).
    for (float size = 17.0f;; size -= 0.5f)
    {
        size = juce::jmax(size, 8.0f);
        const juce::Font font(size);
        juce::StringArray lines;
        juce::String line;
        // Newlines separate words just as spaces do, so a line break in the text isn't kept as
        // one.
        for (auto& word : juce::StringArray::fromTokens(mText, " \n", {}))
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;
            // The test for a non-empty line lets a word wider than the component stand on a line
            // of its own, rather than adding an empty line before it.
            if (line.isNotEmpty() && font.getStringWidthFloat(candidate) > width)
            {
                lines.add(line);
                line = word;
            }
            else
                line = candidate;
        }
        if (line.isNotEmpty())
            lines.add(line);
        layout.fontHeight = size;
        layout.lines = lines;
        // At a height of 90, six lines fit at 17 (6 x 14.45 = 86.7). Seven need 101.15 there and
        // shrink to 15 (7 x 12.75 = 89.25), provided the smaller font still wraps to seven.
        const bool fits = lines.size() <= 8 && (float)lines.size() * size * 0.85f <= height;
        if (fits || size <= 8.0f)
            break;
    }
    // Reached with more than 8 lines only when even size 8 was too large; the rest of the text is
    // dropped.
    while (layout.lines.size() > 8)
        layout.lines.remove(8);
    return layout;
}

void SxAlertPaintComponent::paint(juce::Graphics& g)
{
    const auto layout = layoutText();
    g.setFont(juce::Font(layout.fontHeight, juce::Font::plain));
    g.setColour(captionWhite);
    const float advance = layout.fontHeight * 0.85f;
    // The advance is smaller than the font height, so each box gets 4 more pixels to keep the
    // lower parts of letters from being cut off.
    for (int i = 0; i < layout.lines.size(); ++i)
        g.drawText(layout.lines[i], juce::Rectangle<float>(0.0f, (float)i * advance, (float)getWidth(), advance + 4),
                   juce::Justification::topLeft, false);
}

//==============================================================================
SxAlertComponent* SxAlertComponent::show(const juce::String& identifier, const juce::String& title,
                                         const juce::String& message, SxControlChangedCallback* owner)
{
    return new SxAlertComponent(identifier, title, message, owner);
}

SxAlertComponent::SxAlertComponent(const juce::String& identifier, const juce::String& title,
                                   const juce::String& message, SxControlChangedCallback* owner)
    : mCallback(owner)
{
    setName(identifier);
    dropIn(*this);

    // Added before the other parts so that it lies behind them.
    mFrame = std::make_unique<SxDialogPanelComponent>();
    addAndMakeVisible(mFrame.get());
    mFrame->setBounds("0, 0, left + parent.width, top + parent.height");
    mFrame->buildPanel();

    mIcon = std::make_unique<SxImageComponent>(juce::String());
    addAndMakeVisible(mIcon.get());
    mIcon->setImage(applicationIcon(), juce::RectanglePlacement::stretchToFit);
    sx::setBounds(*mIcon, "20, 55, left + 120, top + 120");

    mTitle = alertLabel(title, juce::Justification::centred);
    addAndMakeVisible(mTitle.get());
    sx::setBounds(*mTitle, "(parent.width / 2) - (190 / 2), 35, left + 190, top + 23");

    mMessage = std::make_unique<SxAlertPaintComponent>();
    mMessage->mText = message;
    addAndMakeVisible(mMessage.get());
    // In the 600 x 200 panel this is 435 wide and spans 55 to 145, ending 4 pixels above the
    // button at 149.
    sx::setBounds(*mMessage, "150, 55, left + parent.width - 150 - 15, top + 90");

    mDoneButton = dialogButton("sxAlertDoneButton", "butn_blu-dialog-r");
    addAndMakeVisible(mDoneButton.get());
    mDoneButton->addListener(this);
    sx::setBounds(*mDoneButton, "(parent.width / 2) - (97 / 2), parent.height - 31 - 20, left + 97, top + 31");
    mDoneLabel = buttonCaption(*mDoneButton, "doneLabel", "OK");

    startDrop(*this, mAnimator, *this);
}

SxAlertComponent::~SxAlertComponent()
{
    for (int id : {1, 2, 3})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
}

void SxAlertComponent::buttonClicked(juce::Button*)
{
    // Ignores clicks during the drop and the slide, so a second click can't start the timers
    // afresh.
    if (mAnimator.isAnimating(this))
        return;
    slideUp(*this, mAnimator);
    // The owner is told when the slide's time is up and the alert is deleted 300 ms later. The
    // owner must therefore still exist at the first timer and must not keep the pointer it
    // receives.
    startTimer(tellOwnerTimer, 300);
    startTimer(deleteTimer, 600);
}

void SxAlertComponent::timerCallback(int timerId)
{
    // MultiTimer timers repeat, so this makes each a single shot. It has to come before the
    // switch, as deleteTimer leaves no object to call.
    stopTimer(timerId);
    switch (timerId)
    {
    case settledTimer:
        keepCentred(*this);
        break;
    case tellOwnerTimer:
        // Frees the modal slot before the owner is called, so the callback runs with this alert
        // out of it.
        leaveModalSlot(*this);
        if (mCallback != nullptr)
            mCallback->controlChanged(this);
        break;
    case deleteTimer:
        // The alert owns itself; this timer always runs once the button started it.
        delete this;
        break;
    default:
        break;
    }
}

//==============================================================================
SxPluginAlertComponent::SxPluginAlertComponent(const juce::String& identifier, const juce::String& title,
                                               const juce::String& message, SxControlChangedCallback* owner)
    : mCallback(owner)
{
    setName(identifier);
    dropIn(*this);

    auto frame = std::make_unique<SxDialogPanelComponent>();
    addAndMakeVisible(frame.get());
    frame->setBounds("0, 0, left + parent.width, top + parent.height");
    frame->buildPanel();
    // The frame, icon and texts aren't needed by name again; this list just keeps them alive.
    mParts.push_back(std::move(frame));

    auto icon = std::make_unique<SxImageComponent>(juce::String());
    addAndMakeVisible(icon.get());
    icon->setImage(applicationIcon(), juce::RectanglePlacement::stretchToFit);
    // The last two values are right and bottom edges, not a size: the icon is 130 x 130. Likewise
    // the message below ends at x = 600 and is 380 wide.
    sx::setBounds(*icon, "40, 40, 170, 170");
    mParts.push_back(std::move(icon));

    auto titleLabel = alertLabel(title, juce::Justification::left);
    addAndMakeVisible(titleLabel.get());
    sx::setBounds(*titleLabel, "220, 35, left + 190, top + 23");
    mParts.push_back(std::move(titleLabel));

    auto messageLabel = alertLabel(message, juce::Justification::left);
    addAndMakeVisible(messageLabel.get());
    sx::setBounds(*messageLabel, "220, 55, 600, top + 70");
    const int below = 55 + 70 + 10;
    mParts.push_back(std::move(messageLabel));

    const auto blue = getInterfaceArt("butn_blu-dialog-r");
    const auto dark = getInterfaceArt("butn_blk-dialog-r");
    // W and H are the blue art's display size, while F is the dark art's full width, two display
    // widths. If both arts are equally wide, Quit ends 10 pixels left of Apply.
    const juce::String W(blue.getWidth() / 2), H(blue.getHeight() / 2), F(dark.getWidth()), B(below);
    auto place = [this](juce::ImageButton& button, const juce::String& expression)
    {
        addAndMakeVisible(&button);
        button.addListener(this);
        sx::setBounds(button, expression);
    };
    mApplyButton = dialogButton("pluginQuitAlertApplyButton", "butn_blu-dialog-r");
    place(*mApplyButton, "parent.width - " + W + " - 30, " + B + ", left + " + W + ", top + " + H);
    mQuitButton = dialogButton("pluginQuitAlertQuitButton", "butn_blk-dialog-r");
    place(*mQuitButton, "parent.width - " + F + " - 40, " + B + ", left + " + W + ", top + " + H);
    mCancelButton = dialogButton("pluginQuitAlertCancelButton", "butn_blk-dialog-r");
    place(*mCancelButton, "0 + " + F + ", " + B + ", left + " + W + ", top + " + H);
    // Captions come after the placing because they are centred once, in the size the button has
    // now.
    mButtonLabels.push_back(buttonCaption(*mApplyButton, "doneLabel", "Apply"));
    mButtonLabels.push_back(buttonCaption(*mQuitButton, "quitLabel", "Quit"));
    mButtonLabels.push_back(buttonCaption(*mCancelButton, "cancelLabel", "Cancel"));

    startDrop(*this, mAnimator, *this);
}

SxPluginAlertComponent::~SxPluginAlertComponent()
{
    for (int id : {1, 2, 3, 20})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    // The captions are children of the buttons, so they go first.
    mButtonLabels.clear();
}

// The owner tells the answers apart by the component it receives: the Apply or Quit button, or the
// alert itself for Cancel. Unlike the OK alert, this one leaves the modal slot at the click. Only
// Cancel starts deleteTimer.
void SxPluginAlertComponent::buttonClicked(juce::Button* button)
{
    if (mAnimator.isAnimating(this))
        return;
    slideUp(*this, mAnimator);
    leaveModalSlot(*this);
    if (button == mApplyButton.get())
    {
        if (mCallback != nullptr)
            mCallback->controlChanged(button);
    }
    else if (button == mCancelButton.get())
    {
        startTimer(tellOwnerTimer, 300);
        startTimer(deleteTimer, 600);
    }
    else if (button == mQuitButton.get())
        startTimer(quitTimer, 300);
}

void SxPluginAlertComponent::timerCallback(int timerId)
{
    stopTimer(timerId);
    switch (timerId)
    {
    case settledTimer:
        keepCentred(*this);
        break;
    case tellOwnerTimer:
        if (mCallback != nullptr)
            mCallback->controlChanged(this);
        break;
    case deleteTimer:
        // Cancelled: the alert owns itself and goes now.
        delete this;
        break;
    case quitTimer:
        if (mCallback != nullptr)
            mCallback->controlChanged(mQuitButton.get());
        break;
    default:
        break;
    }
}

//==============================================================================
SxAlertFadeMessage::SxAlertFadeMessage(const juce::String& identifier, const juce::String& message, int reserved,
                                       int fadeMilliseconds, juce::Component* parent)
    : mFadeMilliseconds(fadeMilliseconds), mReserved(reserved)
{
    setName(identifier);
    if (parent == nullptr)
        if (auto* host = SxAppHost::getInstance())
            parent = &host->getAppComponent();
    if (parent != nullptr)
        sx::addAndMakeVisible(*parent, this, -1);
    setBounds("0, 0, left + parent.width, top + parent.height");
    // Starts invisible; timer 1 begins the fade a millisecond later, once construction is over.
    setAlpha(0.0f);

    const auto boxImage = getInterfaceArt("activity-window2");
    mBox = std::make_unique<SxImageComponent>(juce::String());
    addAndMakeVisible(mBox.get());
    mBox->setImage(boxImage, juce::RectanglePlacement::stretchToFit);
    mBox->setSize(boxImage.getWidth() / 2, boxImage.getHeight() / 2);
    mBox->setCentreRelative(0.5f, 0.45f);

    mLabel = std::make_unique<juce::Label>("SxAlertFadeMessageLabel", message);
    mLabel->setFont(juce::Font(26.0f, juce::Font::plain));
    mLabel->setColour(juce::Label::textColourId, captionWhite);
    mBox->addAndMakeVisible(mLabel.get());
    mLabel->setSize(190, 40);
    mLabel->setCentreRelative(0.5f, 0.5f);
    mLabel->setJustificationType(juce::Justification::centred);

    startTimer(1, 1);
}

// Stopping the timers matters after a press has deleted the message early: timer 3 must not delete
// it a second time.
SxAlertFadeMessage::~SxAlertFadeMessage()
{
    for (int id : {1, 2, 3})
        stopTimer(id);
    mAnimator.cancelAllAnimations(false);
    mLabel.reset();
}

void SxAlertFadeMessage::mouseDown(const juce::MouseEvent& event)
{
    // The box and its label are components of their own, so a press on them carries another
    // eventComponent and leaves the message up.
    if (event.eventComponent != this)
        return;
    delete this;
}

void SxAlertFadeMessage::timerCallback(int timerId)
{
    stopTimer(timerId);
    switch (timerId)
    {
    case 1:
        mAnimator.fadeIn(this, mFadeMilliseconds);
        // The wait includes the fade itself: with 500 ms, fading out begins 2000 ms after fading
        // in, leaving 1500 ms at full strength, and deletion follows 500 ms later.
        startTimer(2, mFadeMilliseconds + 1500);
        break;
    case 2:
        mAnimator.fadeOut(this, mFadeMilliseconds);
        // Keeps the interval positive when the fade time is zero or negative.
        startTimer(3, juce::jmax(1, mFadeMilliseconds));
        break;
    case 3:
        // The message owns itself and has finished.
        delete this;
        break;
    default:
        break;
    }
}
