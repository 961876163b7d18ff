#pragma once
// The share panel: a scrolling list of sections and actions shown in a call-out box, and what a
// chosen action does. Message thread only.
#include "services/online/OnlineShell.h"
#include "services/online/SxRecommendedApps.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxScroller.h"

#include <memory>
#include <vector>

namespace services
{
class SxProShareSendToAppController;

/** The maker's support address and social page. */
inline constexpr const char* makerSupportEmail = "support@halvane.com";
inline constexpr const char* makerSocialPage = "https://www.halvane.com/social";

/** One panel entry. */
struct shareObject
{
    virtual ~shareObject() = default;
    juce::String title = "Blank";
    juce::Image icon;
    int itemId = 0;
};

class SxProShareDialogCallback
{
public:
    virtual ~SxProShareDialogCallback() = default;
    virtual void unusedShareOperation() {}
    virtual void shareItemChosen(int itemId) = 0;
    virtual void closeSharePanel() = 0;
};

class SxProShareController : public SxComponent, public juce::Button::Listener, public juce::AsyncUpdater
{
public:
    static constexpr int firstRecommendedAppId = 15050;

    explicit SxProShareController(SxProShareDialogCallback& callback);
    ~SxProShareController() override;

    virtual void addSection(const juce::String& title);
    virtual void addItem(const juce::String& title, const juce::Image& icon, int itemId);
    virtual void doNothing() {}
    /** Removes every entry, the content and the scroller; the cursor starts again at the top. */
    virtual void clear();
    virtual void buildScroller();
    virtual void doNothingElse() {}
    /** A "Recommended Apps" section with up to three of the given applications. */
    virtual void addRecommendedApps(const RecommendedApps& apps, juce::Random& random);

    bool isBuilt() const { return mBuilt; }
    int getCursorY() const { return mCursorY; }
    const std::vector<std::unique_ptr<shareObject>>& getEntries() const { return mEntries; }
    SxScroller* getScroller() const { return mScroller.get(); }
    juce::Component* getContent() const { return mContent.get(); }
    /** The button of an item id, or null. */
    juce::Button* findItemButton(int itemId) const;

    void buttonClicked(juce::Button* button) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void handleAsyncUpdate() override {}

private:
    SxProShareDialogCallback& mCallback;
    std::vector<std::unique_ptr<shareObject>> mEntries;
    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<SxColorComponent> mContent;
    std::vector<std::unique_ptr<juce::Component>> mParts;
    int mItemHeight = 32, mGap = 8, mMargin = 20, mCursorY = 8;
    bool mBuilt = false;
};

/** The support e-mail address opened for id 10: "mailto:" + support + "?Subject=Request For Service
    : " + app name + "  Platform : " + operating system + " &Body= ". */
juce::String supportMailAddress(const juce::String& appName);

/** What a chosen share item does (after the panel was closed): ids 100 to 199 send to the
    application of that index (when the controller lists it), others run their action. */
void runShareItem(int itemId, SxOnlineShell& shell, SxProShareSendToAppController* sendTo);
} // namespace services
