#pragma once
// Two overlays of the kit's catalogue: a titled panel that slides in from the right over the effect
// column and out again, and a one-time full-window picture hint. Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxButtons.h"
#include "widgets/SxPanelComponent.h"

class SxSlideInComponent;

/** The owner of a slide-in panel; told once when the panel starts closing. The panel is still on
    screen then and deletes itself afterwards: the owner must not delete it. */
class SxSlideInComponentCallback
{
public:
    virtual ~SxSlideInComponentCallback() = default;
    /** Closed by its close button (or by close()). */
    virtual void slideInClosed(SxSlideInComponent* panel) {}
    /** Closed by a click outside it. */
    virtual void slideInDismissed(SxSlideInComponent* panel) {}
};

/** A titled panel with a content component and a close button. Before show the creator owns it;
    from show on it owns itself: it slides in over the effect column after 100 ms (300 ms), stays
    modal and fitted to the column until it is closed, then slides out (500 ms) and deletes itself
    1000 ms after closing. */
class SxSlideInComponent : public SxComponent, public juce::Button::Listener, public juce::MultiTimer
{
public:
    enum TimerIds
    {
        slideInTimer = 50,
        anchorTimer = 51,
        deleteTimer = 200
    };

    /** `callback` is not owned; null tells nobody. */
    SxSlideInComponent(const juce::String& name, SxSlideInComponentCallback* callback);
    ~SxSlideInComponent() override;

    /** Adds the panel just off the right edge of the effect column, builds its frame titled
        `title` holding `content` (taken over; may be null) and a close button captioned
        `closeCaption`, makes it modal and starts the slide in. Without an effect column nothing
        happens and the creator keeps the panel. */
    virtual void show(const juce::String& title, std::unique_ptr<juce::Component> content,
                      const juce::String& closeCaption);
    /** Tells the owner slideInClosed, slides out, leaves the modal state and deletes itself later.
        Acts once: later calls and clicks outside do nothing. */
    virtual void close();

    bool isClosing() const { return mClosing; }
    SxPanelComponent* getPanel() const { return mPanel.get(); }
    juce::Component* getInsideComponent() const { return mInsideComponent.get(); }
    SxThreeImageButton* getCloseButton() const { return mCloseButton.get(); }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void inputAttemptOutsideModal() override;
    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;

private:
    void closeTelling(bool dismissed);

    SxSlideInComponentCallback* mSlideInCallback;
    EaseComponentAnimator mAnimator;
    bool mClosing = false;
    std::unique_ptr<SxPanelComponent> mPanel;
    std::unique_ptr<SxComponent> mInsideComponent;
    std::unique_ptr<juce::Component> mContent;
    std::unique_ptr<SxThreeImageButton> mCloseButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxSlideInComponent)
};

/** The same panel, with the document view (the picture) still taking the mouse while it is
    modal. */
class SxSlideInComponentDocumentActive : public SxSlideInComponent
{
public:
    SxSlideInComponentDocumentActive(const juce::String& name, SxSlideInComponentCallback* callback)
        : SxSlideInComponent(name, callback)
    {
    }

    /** True exactly for the application's document view. */
    bool canModalEventBeSentToComponent(const juce::Component* target) override;
};

/** A one-time hint: the window darkened, a framed picture in its middle, gone at the first mouse
    press. Shown once per name: the setting "SxWizardControllerShouldOpen_<name>" turns false (and
    is saved) when it shows. */
class SxWizardController : public SxComponent
{
public:
    /** Shows the overlay unless its setting is false and `force` is not set, and blocks in a modal
        loop until the first press ends it; the overlay is gone when this returns. Returns whether
        it was shown. */
    static bool showIfWanted(const juce::Image& picture, const juce::String& name, bool force);

    /** The settings key of a wizard name. */
    static juce::String settingKey(const juce::String& name);

    explicit SxWizardController(const juce::Image& picture);

    const juce::Image& getPicture() const { return mPicture; }
    /** Where the picture is drawn: half its pixel size, centred. */
    juce::Rectangle<int> pictureArea() const;

    void paint(juce::Graphics& g) override;
    /** Leaves the modal state, which ends the loop of showIfWanted. */
    void mouseDown(const juce::MouseEvent& event) override;

private:
    juce::Image mPicture;
};
