#pragma once
// The notification pop-up: the maker's notification feed names an id, a picture and a web page;
// a new notification not meant to be hidden from this product shows its picture in a call-out box
// pointing at the products button. A click opens the page; any way of closing records the id as
// shown so that it never shows again. Stored reminders are shown instead of consulting the feed.
//
// The feed and the picture are fetched and decoded on a worker thread; the picture button and
// the box are made on the message thread. Every failure is silent.
#include "foundation/SxPropertySet.h"
#include "services/online/OnlineShell.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

#include <atomic>
#include <memory>
#include <vector>

class SxImageButton;
class SxCallOutBox;

namespace services
{
class SxAdvertisementClass;

/** One notification. Its fields are written by the feed thread until that thread has ended and
    read on the message thread afterwards. */
class SxHalvNotification : public juce::Button::Listener
{
public:
    explicit SxHalvNotification(const juce::String& feedAddress);
    ~SxHalvNotification() override;

    SxOnlineShell* callback = nullptr;
    SxAdvertisementClass* owner = nullptr;
    juce::String feedAddress;
    /** Empty: no notification. Only ids that may become file names are kept. */
    juce::String notificationId;
    juce::Image picture;
    juce::String pictureAddress;
    juce::String targetAddress;
    juce::StringArray productList;
    std::unique_ptr<SxImageButton> pictureButton;
    juce::String productListText;

    /** GET the feed and read its keys; a failed request or an unparsable answer leaves it empty.
        Worker thread. */
    void loadFeed(const std::atomic<bool>* abort = nullptr);
    /** Fetches and decodes the picture unless the product is on the list or the id was shown.
        Worker thread. */
    void fetchPicture(const std::atomic<bool>* abort = nullptr);
    /** Makes the picture button when the picture is valid (message thread). */
    void makePictureButton();
    bool isBlacklisted() const;
    void loadFromPropertySet(const SxPropertySet& set);
    void saveToPropertySet(SxPropertySet& set) const;

    void buttonClicked(juce::Button* button) override;

private:
    void setId(const juce::String& id);
};

/** The feed thread: loads the feed and the picture, then hands over to the pop-up. */
class SxSetupHalvNotifications : public juce::Thread
{
public:
    SxSetupHalvNotifications(SxHalvNotification& notification, SxAdvertisementClass& owner);
    /** Aborts a running request and joins the thread. */
    ~SxSetupHalvNotifications() override;
    void run() override;

private:
    SxHalvNotification& mNotification;
    SxAdvertisementClass& mOwner;
    std::atomic<bool> mAbort{false};
};

class SxAdvertisementClass : public juce::Component,
                             public juce::Button::Listener,
                             public juce::AsyncUpdater,
                             public SxControlChangedCallback
{
public:
    SxAdvertisementClass();
    /** Stops and joins the feed thread and closes an open box. */
    ~SxAdvertisementClass() override;

    SxOnlineShell* callback = nullptr;

    virtual juce::Array<juce::File> findReminderFiles() const;
    virtual void loadReminders();
    virtual void showNotification(SxHalvNotification& notification);
    virtual juce::String getHookText() const { return {}; }
    virtual void setHookText(const juce::String&) {}
    virtual void setSecondHookText(const juce::String&) {}
    virtual bool getHookFlag() const { return true; }
    /** The entry point (message thread). */
    virtual void checkForNotifications();
    virtual void closeNotification();
    virtual void notificationClicked();
    /** Whether "notification.plist" records the id as shown. Any thread. */
    virtual bool hasBeenShown(const SxHalvNotification& notification) const;
    virtual void markAsShown();
    virtual juce::String getFeedURL() const;

    /** "<roaming>/Application Support/<app name>". */
    juce::File getNotificationFolder() const;

    void buttonClicked(juce::Button* button) override;
    void controlChanged(juce::Component* source) override;
    void handleAsyncUpdate() override;

    SxHalvNotification* getCurrentNotification() const { return mCurrent.get(); }
    SxCallOutBox* getCallOutBox() const { return mBox.get(); }
    juce::Component* getContent() const { return mContent.get(); }
    bool isFeedThreadRunning() const { return mFeedThread != nullptr; }
    int getNumReminders() const { return (int)mReminders.size(); }

    /** The content's size for a picture: fitted into 512 by 512 in integer steps, plus 1. */
    static juce::Point<int> contentSizeFor(int width, int height);

private:
    std::unique_ptr<juce::Component> mContent;
    std::unique_ptr<SxCallOutBox> mBox;
    std::unique_ptr<SxSetupHalvNotifications> mFeedThread;
    bool mLoadReminders = true;
    std::unique_ptr<SxHalvNotification> mCurrent;
    std::vector<std::unique_ptr<SxHalvNotification>> mReminders;
};
} // namespace services
