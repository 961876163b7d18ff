#pragma once
// The Preferences page's coming and going: it slides down from the window's top edge as a modal
// child and, once closed, slides up out of sight and goes. The application component keeps one and
// forwards its Preferences command and the page's Done to it. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

class EaseComponentAnimator;
class SxAppHost;

class PreferencesPage : private juce::Timer
{
public:
    /** The page is shown in `window` and takes `host`'s modal state; `animator` moves it. All three
        outlive this. */
    PreferencesPage(juce::Component& window, SxAppHost& host, EaseComponentAnimator& animator);
    ~PreferencesPage() override;

    /** Makes the page (450 x 235, centred) and slides it down until 25 pixels of it hide above
        the top edge. */
    void show();
    /** Slides the page up out of sight in 300 ms, then removes it. Ignored while it slides. */
    void close();
    /** Takes the page out of the modal state at once and deletes it once the current call returned. */
    void remove();
    /** The open page, or null. */
    juce::Component* get() const { return mPage.getComponent(); }

private:
    void timerCallback() override;

    juce::Component& mWindow;
    SxAppHost& mHost;
    EaseComponentAnimator& mAnimator;
    juce::Component::SafePointer<juce::Component> mPage;
};
