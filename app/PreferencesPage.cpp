#include "app/PreferencesPage.h"

#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxPreferenceComponent.h"

namespace
{
constexpr int slideMilliseconds = 300;
} // namespace

PreferencesPage::PreferencesPage(juce::Component& window, SxAppHost& host, EaseComponentAnimator& animator)
    : mWindow(window), mHost(host), mAnimator(animator)
{
}

PreferencesPage::~PreferencesPage()
{
    stopTimer();
}

void PreferencesPage::show()
{
    auto page = std::make_unique<SxPreferenceComponent>();
    page->setComponentID("preferenceDialog");
    auto* shown = page.release(); // a child from here on: deleted by remove or with the window
    mWindow.addAndMakeVisible(shown);
    shown->toFront(false);
    sx::setBounds(*shown, "(parent.width / 2) - (width / 2), -236, left+450, top+235");
    sx::setPositioner(*shown, nullptr); // so that it can move
    mPage = shown;
    const auto bounds = shown->getBounds();
    mAnimator.animateComponent(shown, bounds.translated(0, bounds.getHeight() - 25), 1.0f, slideMilliseconds, false,
                               0.5, 0.5, (EasingType)10);
    mHost.showModalChild(*shown, 1);
}

void PreferencesPage::close()
{
    // A click while the page still slides in or out is ignored.
    auto* page = mPage.getComponent();
    if (page == nullptr || mAnimator.isAnimating(page) || isTimerRunning())
        return;
    // It slides up out of sight, and goes once there.
    const auto bounds = page->getBounds();
    mAnimator.animateComponent(page, bounds.translated(0, -(bounds.getHeight() + 47)), 1.0f, slideMilliseconds, false,
                               0.5, 0.5, (EasingType)9);
    startTimer(slideMilliseconds);
}

void PreferencesPage::timerCallback()
{
    stopTimer();
    remove();
}

void PreferencesPage::remove()
{
    auto* page = mPage.getComponent();
    if (page == nullptr)
        return;
    // A busy machine may not have ticked the slide to its end yet.
    mAnimator.cancelAnimation(page, true);
    mHost.removeModalChild(page);
    page->setVisible(false);
    mPage = nullptr;
    // Its own button called us: it goes once that call has returned.
    juce::Component::SafePointer<juce::Component> doomed(page);
    juce::MessageManager::callAsync(
        [doomed]
        {
            if (auto* gone = doomed.getComponent())
                delete gone;
        });
}
