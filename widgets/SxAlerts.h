#pragma once
// The application's own alerts: a panel that drops down from the top edge with an icon, a title, a
// message and "OK"; the plug-in's Apply / Quit / Cancel question; a transient message that fades in
// and out. Each alert owns itself: the creator keeps no pointer and hears of the end through its
// callback. Message thread only.
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxPanelComponent.h"

/** Paints a text from the top left, wrapped over at most 8 lines with a line advance of 0.85 x the
    font height; the font (17 at most) shrinks until the lines fit the height, but not below 8. */
class SxAlertPaintComponent : public SxComponent
{
public:
    SxAlertPaintComponent() = default;
    juce::String mText;

    /** The font height and lines the text is drawn with in the current size. */
    struct Layout
    {
        float fontHeight = 17.0f;
        juce::StringArray lines;
    };
    Layout layoutText() const;

    void paint(juce::Graphics& g) override;
};

/** The 600 x 200 drop-down alert with one "OK" button. */
class SxAlertComponent : public SxComponent,
                         public juce::Button::Listener,
                         public juce::MultiTimer,
                         public SxControlChangedCallback
{
public:
    enum TimerIds
    {
        settledTimer = 1,
        tellOwnerTimer = 2,
        deleteTimer = 3
    };

    /** Adds itself to the application component, drops in and becomes its modal child. `owner`
        (not owned, may be null) is told with the alert once it has left the modal slot. */
    SxAlertComponent(const juce::String& identifier, const juce::String& title, const juce::String& message,
                     SxControlChangedCallback* owner);
    ~SxAlertComponent() override;

    /** A new alert, dropped in. It owns itself: it goes after its button, or with the application
        component when that goes first. Returned for tests; not owned by the caller. */
    static SxAlertComponent* show(const juce::String& identifier, const juce::String& title,
                                  const juce::String& message, SxControlChangedCallback* owner);

    juce::ImageButton& getDoneButton() { return *mDoneButton; }
    SxAlertPaintComponent& getMessage() { return *mMessage; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;
    void controlChanged(juce::Component*) override {}

private:
    EaseComponentAnimator mAnimator;
    SxControlChangedCallback* mCallback;
    std::unique_ptr<SxDialogPanelComponent> mFrame;
    std::unique_ptr<SxImageComponent> mIcon;
    std::unique_ptr<juce::Label> mTitle;
    std::unique_ptr<SxAlertPaintComponent> mMessage;
    std::unique_ptr<juce::ImageButton> mDoneButton;
    std::unique_ptr<juce::Label> mDoneLabel;
};

/** The plug-in's question: "Apply", "Quit" or "Cancel". The owner is told with the Apply button at
    once, with the Quit button 300 ms later, or with the alert itself after Cancel. After Apply or
    Quit the alert stays, hidden above the window, for the application to end. */
class SxPluginAlertComponent : public SxComponent,
                               public juce::Button::Listener,
                               public juce::MultiTimer,
                               public SxControlChangedCallback
{
public:
    enum TimerIds
    {
        settledTimer = 1,
        tellOwnerTimer = 2,
        deleteTimer = 3,
        quitTimer = 20
    };

    SxPluginAlertComponent(const juce::String& identifier, const juce::String& title, const juce::String& message,
                           SxControlChangedCallback* owner);
    ~SxPluginAlertComponent() override;

    juce::ImageButton& getApplyButton() { return *mApplyButton; }
    juce::ImageButton& getQuitButton() { return *mQuitButton; }
    juce::ImageButton& getCancelButton() { return *mCancelButton; }
    EaseComponentAnimator& getAnimator() { return mAnimator; }

    void buttonClicked(juce::Button* button) override;
    void timerCallback(int timerId) override;
    void controlChanged(juce::Component*) override {}

private:
    EaseComponentAnimator mAnimator;
    SxControlChangedCallback* mCallback;
    std::vector<std::unique_ptr<juce::Component>> mParts;
    std::unique_ptr<juce::ImageButton> mApplyButton;
    std::unique_ptr<juce::ImageButton> mQuitButton;
    std::unique_ptr<juce::ImageButton> mCancelButton;
    std::vector<std::unique_ptr<juce::Label>> mButtonLabels;
};

/** A message box over its whole parent that fades in, stays 1.5 seconds, fades out and deletes
    itself; a press on it outside its box deletes it at once. */
class SxAlertFadeMessage : public SxComponent, public juce::MultiTimer, public SxControlChangedCallback
{
public:
    /** `parent` null means the application component. `reserved` is kept only. */
    SxAlertFadeMessage(const juce::String& identifier, const juce::String& message, int reserved, int fadeMilliseconds,
                       juce::Component* parent);
    ~SxAlertFadeMessage() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void timerCallback(int timerId) override;
    void controlChanged(juce::Component*) override {}

private:
    EaseComponentAnimator mAnimator;
    int mFadeMilliseconds;
    int mReserved;
    std::unique_ptr<SxImageComponent> mBox;
    std::unique_ptr<juce::Label> mLabel;
};
