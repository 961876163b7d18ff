/*
 * Shows an enlarged picture and the name of a preset in a call-out box while the mouse is over its
 * thumbnail. Entering a thumbnail closes the box of whichever button owns one, builds new content,
 * puts it in a box on the application component and starts a timer. The timer, the mouse leaving,
 * an ordinary release and the button's destruction all end in closePreview. The button owns the
 * content and the box only refers to it, so the box has to go first.
 */
#include "app/presets/PresetImageListButton.h"

#include "app/presets/PresetImageList.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxComponent.h"
#include "widgets/SxImageComponents.h"

namespace
{
// The box is shared by every thumbnail: entering another closes the first. It is a child of the
// application component, which may delete it first at shut-down.
juce::Component::SafePointer<SxCallOutBox> openPreviewBox;
// A raw pointer, unlike the box: a dying owner has to clear it, which its destructor does through
// closePreview.
PresetImageListButton* openPreviewOwner = nullptr;
} // namespace

PresetImageButtonHoverOverComponent::PresetImageButtonHoverOverComponent(const juce::String& name,
                                                                         PresetImageListButton& button)
{
    setName(name);
    setSize(300, 300);
    setColour(packOpaque(52, 52, 52));
    auto* fill = new ColorComponent();
    fill->mColour = juce::Colour(52, 52, 52);
    fill->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(fill);
    sx::setBounds(*fill, "0, 0, left + parent.width, top + parent.height");

    mPicture = new SxImageComponent("presetHoverOverImage");
    mPicture->setImage(button.getNormalImage(), juce::RectanglePlacement::stretchToFit);
    mPicture->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mPicture);
    // The edges are left, top, right and bottom: at 300 by 300 the picture is stretched to 300 by
    // 278, below a 22 pixel strip.
    sx::setBounds(*mPicture, "0, 22, parent.width, parent.height");

    mTitle = new juce::Label("presetHoverOverLabel",
                             button.mNameLabel != nullptr ? button.mNameLabel->getText() : juce::String());
    mTitle->setFont(juce::Font(17.0f));
    mTitle->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    mTitle->setJustificationType(juce::Justification::centredTop);
    // A scale of 1 keeps long names from being squeezed horizontally.
    mTitle->setMinimumHorizontalScale(1.0f);
    mTitle->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mTitle);
    // At width 300 the left edge is 150 - 125 = 25, so the title spans 25 to 275. It reaches down
    // to 48, over the picture's top, and is added last to be drawn in front.
    sx::setBounds(*mTitle, "(parent.width / 2) - (250 / 2), 3, left + 250, top + 45");
}

PresetImageButtonHoverOverComponent::~PresetImageButtonHoverOverComponent() = default;

//==================================================================================================
PresetImageListButton::PresetImageListButton(int index) : SxScaleToFillImageButton(juce::String(index))
{
    openPreviewOwner = nullptr;
}

PresetImageListButton::~PresetImageListButton()
{
    stopTimer(closePreviewTimer);
    closePreview();
}

SxCallOutBox* PresetImageListButton::getOpenPreview()
{
    return openPreviewBox.getComponent();
}

void PresetImageListButton::closePreview()
{
    // Only the owner may close the shared box; other buttons just drop their own content.
    if (openPreviewOwner == this)
    {
        openPreviewOwner = nullptr;
        if (auto* box = openPreviewBox.getComponent())
        {
            openPreviewBox = nullptr;
            // Told nothing: this button is the one closing it. Dismissing does nothing while the
            // application quits; the box then only goes.
            box->setOwner(nullptr);
            box->dismiss();
            delete box;
        }
    }
    mPreview.reset();
}

void PresetImageListButton::mouseEnter(const juce::MouseEvent& e)
{
    SxScaleToFillImageButton::mouseEnter(e);
    if (mOwner == nullptr || !mOwner->mHoverPreviews)
        return;
    if (openPreviewOwner != nullptr)
        openPreviewOwner->closePreview();
    mPreview.reset();
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto& app = host->getAppComponent();
    mPreview = std::make_unique<PresetImageButtonHoverOverComponent>("hoverOverComponent", *this);
    // getBounds is relative to the parent, so the conversion starts from the parent, not from this
    // button.
    const auto target = app.getLocalArea(getParentComponent(), getBounds());
    auto* box = new SxCallOutBox(*mPreview, target, &app, false);
    box->setOwner(this);
    // The preview only shows: it takes no clicks, so the thumbnail stays clickable under it.
    box->setInterceptsMouseClicks(false, false);
    openPreviewBox = box;
    openPreviewOwner = this;
    startTimer(closePreviewTimer, previewMilliseconds);
}

void PresetImageListButton::mouseExit(const juce::MouseEvent& e)
{
    SxScaleToFillImageButton::mouseExit(e);
    if (openPreviewOwner == this)
    {
        stopTimer(closePreviewTimer);
        closePreview();
    }
}

void PresetImageListButton::mouseUp(const juce::MouseEvent& e)
{
    // After a drag, long press or mode change the base class never sees this release.
    if (mOwner != nullptr && mOwner->isGestureUsedUp())
        return;
    stopTimer(closePreviewTimer);
    closePreview();
    SxScaleToFillImageButton::mouseUp(e);
}

void PresetImageListButton::timerCallback(int timerId)
{
    // MultiTimer repeats until stopped, so this makes the timer fire once.
    stopTimer(timerId);
    if (timerId == closePreviewTimer)
        closePreview();
}

// Closing deletes the box, which must not happen inside its own call. The safe pointer covers a
// button deleted before the message arrives.
void PresetImageListButton::controlChanged(juce::Component*)
{
    // The box went by itself (Escape, a click elsewhere): forget it after this call returns.
    juce::MessageManager::callAsync(
        [safe = juce::Component::SafePointer<PresetImageListButton>(this)]
        {
            if (safe != nullptr)
                safe->closePreview();
        });
}
