/*
 * Fetches a notification from a feed, or takes one from reminder files, and shows its picture as a
 * clickable button in a call-out box. checkForNotifications picks the current notification; for
 * the feed a worker thread loads the text and then the picture, while a reminder is completed on
 * the calling thread. Both ways end in triggerAsyncUpdate, so handleAsyncUpdate builds the button
 * and opens the box on the message thread. A click or a dismissal leads to buttonClicked, which
 * records the id as shown and takes the box down. The worker holds references to the current
 * notification and to the owner, so it must be stopped before either goes.
 */
#include "services/online/SxAdvertisement.h"

#include "foundation/SxImageFormats.h"
#include "services/WebRequest.h"
#include "services/online/OnlineFiles.h"
#include "widgets/SxAppHost.h"
#include "widgets/SxCallOutBox.h"
#include "widgets/SxImageComponents.h"

namespace services
{
namespace
{
constexpr int maxPictureSide = 512;

/** The application's controls carry their names; tests may give an ID instead. */
juce::Component* findDescendantCalled(juce::Component& parent, const juce::String& name)
{
    // Depth first: a child is tested before its own descendants, the first match wins, and the
    // parent itself is not tested.
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == name || child->getName() == name)
            return child;
        if (auto* found = findDescendantCalled(*child, name))
            return found;
    }
    return nullptr;
}
} // namespace

//==================================================================================================
SxHalvNotification::SxHalvNotification(const juce::String& address) : feedAddress(address)
{
}

SxHalvNotification::~SxHalvNotification() = default;

void SxHalvNotification::setId(const juce::String& id)
{
    // The id names reminder files: one that could leave their folder is no notification at all.
    notificationId = isSafeFeedName(id) ? id : juce::String();
}

void SxHalvNotification::loadFeed(const std::atomic<bool>* abort)
{
    // When the fetch fails the members keep their values, so the id and picture address of a new
    // notification stay empty and nothing is shown later.
    SxPropertySet set;
    if (!fetchPropertySet(feedAddress, set, abort))
        return;
    setId(set.getValue("notificationID"));
    pictureAddress = set.getValue("imageURL");
    targetAddress = set.getValue("navigateToURL");
    productListText = set.getValue("blacklist");
    productList.addArray(splitProductList(productListText));
}

bool SxHalvNotification::isBlacklisted() const
{
    // Without a callback there is no bundle identifier to compare, and the notification counts as
    // not listed.
    return callback != nullptr && bundleIdMatchesAny(callback->getBundleId(), productList);
}

void SxHalvNotification::fetchPicture(const std::atomic<bool>* abort)
{
    // Both tests depend on what loadFeed or loadFromPropertySet stored, the product list and the
    // id, so one of them has to run first.
    if (isBlacklisted() || (owner != nullptr && owner->hasBeenShown(*this)))
        return;
    // The services:: prefix is needed because the member of the same name hides the free function.
    // A picture already decoded from a reminder is kept and saves the request.
    if (!picture.isValid() && pictureAddress.isNotEmpty())
        picture = services::fetchPicture(pictureAddress, abort);
}

void SxHalvNotification::makePictureButton()
{
    // The test for an existing button also keeps the listener from being added to a second one
    // when this is called again.
    if (!picture.isValid() || pictureButton != nullptr || isBlacklisted())
        return;
    pictureButton = services::makePictureButton(picture);
    pictureButton->addListener(this);
}

void SxHalvNotification::loadFromPropertySet(const SxPropertySet& set)
{
    // The id is set before the image is looked at, so a reminder whose id was refused does not
    // have its picture decoded.
    setId(set.getValue("notificationID"));
    if (set.containsKey("image") && notificationId.isNotEmpty())
        picture = decodeBase64Picture(set.getValue("image"));
    // Reminder files keep the product list under "blacklistString", whereas the feed calls it
    // "blacklist"; saveToPropertySet must use the same keys as this method.
    productListText = set.getValue("blacklistString");
    productList.addArray(splitProductList(productListText));
    feedAddress = set.getValue("notificationURL");
    setId(set.getValue("notificationID"));
    pictureAddress = set.getValue("imageURL");
    targetAddress = set.getValue("navigateToURL");
}

void SxHalvNotification::saveToPropertySet(SxPropertySet& set) const
{
    set.setString("notificationID", notificationId);
    // The picture is stored as lossy JPEG text. Without one the key is left out, and the saved
    // imageURL still lets fetchPicture get it after loading.
    if (picture.isValid())
        set.setString("image", encodeBase64Picture(picture));
    set.setString("blacklistString", productListText);
    set.setString("notificationURL", feedAddress);
    set.setString("imageURL", pictureAddress);
    set.setString("navigateToURL", targetAddress);
}

void SxHalvNotification::buttonClicked(juce::Button*)
{
    // The page is opened first, then the owner takes the box down. The button being clicked
    // survives that, since it belongs to the notification and is only detached from the box's
    // content.
    if (callback != nullptr)
        callback->openWebPage(targetAddress);
    if (owner != nullptr)
        owner->notificationClicked();
}

//==================================================================================================
SxSetupHalvNotifications::SxSetupHalvNotifications(SxHalvNotification& notification, SxAdvertisementClass& owner)
    : juce::Thread({}), mNotification(notification), mOwner(owner)
{
}

SxSetupHalvNotifications::~SxSetupHalvNotifications()
{
    // The flag is raised before the wait because the web requests watch it; stopThread(-1) waits
    // without limit, so a running request would otherwise hold up the destructor until it ended.
    mAbort = true;
    stopThread(-1);
}

void SxSetupHalvNotifications::run()
{
    mNotification.loadFeed(&mAbort);
    if (!threadShouldExit())
        mNotification.fetchPicture(&mAbort);
    // The update is triggered even when the feed or the picture failed; handleAsyncUpdate drops a
    // notification without a picture.
    if (!threadShouldExit())
        mOwner.triggerAsyncUpdate();
}

//==================================================================================================
SxAdvertisementClass::SxAdvertisementClass() = default;

SxAdvertisementClass::~SxAdvertisementClass()
{
    // The thread goes first because it can still trigger an update; only after that does
    // cancelling the pending update hold for good.
    mFeedThread.reset();
    cancelPendingUpdate();
    if (mBox != nullptr)
    {
        // With the owner cleared, taking the box down cannot call back into this half-destroyed
        // object and mark the notification as shown.
        mBox->setOwner(nullptr);
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mBox.get());
    }
    mBox.reset();
    closeNotification();
}

juce::File SxAdvertisementClass::getNotificationFolder() const
{
    if (callback == nullptr)
        return {};
    return callback->getRoamingFolder().getChildFile("Application Support").getChildFile(callback->getAppName());
}

juce::String SxAdvertisementClass::getFeedURL() const
{
    return makerServerAddress("/notify/WinOS.halvNotification");
}

bool SxAdvertisementClass::hasBeenShown(const SxHalvNotification& notification) const
{
    SxPropertySet shown;
    // The record maps ids to true. A missing or unreadable file means that nothing has been shown
    // yet.
    if (!readPropertySetFile(getNotificationFolder().getChildFile("Notifications/notification.plist"), shown))
        return false;
    return shown.getBoolValue(notification.notificationId);
}

juce::Array<juce::File> SxAdvertisementClass::findReminderFiles() const
{
    const auto folder = getNotificationFolder().getChildFile("RemindNotifications");
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, true, "*.halvNotification");
}

void SxAdvertisementClass::loadReminders()
{
    for (const auto& file : findReminderFiles())
    {
        SxPropertySet set;
        if (!readPropertySetFile(file, set))
            continue;
        auto reminder = std::make_unique<SxHalvNotification>(juce::String());
        // The callback and owner are needed later: without them the product list and the shown
        // record are not consulted, and a click does nothing.
        reminder->callback = callback;
        reminder->owner = this;
        reminder->loadFromPropertySet(set);
        mReminders.push_back(std::move(reminder));
    }
}

void SxAdvertisementClass::checkForNotifications()
{
    if (mLoadReminders)
    {
        loadReminders();
        // Cleared after one load, so later calls work through the reminders already in memory, one
        // for each call.
        mLoadReminders = false;
    }
    const auto address = getFeedURL();
    // Without a feed address the reminders are not shown either, as this return comes before both
    // branches.
    if (address.isEmpty())
        return;
    // A thread still fetching for the previous notification is stopped before that one goes.
    mFeedThread.reset();
    // An update the old thread had already posted would otherwise be handled against the new
    // current notification.
    cancelPendingUpdate();

    if (mReminders.empty())
    {
        mCurrent = std::make_unique<SxHalvNotification>(address);
        mCurrent->callback = callback;
        mCurrent->owner = this;
        if (!hasBeenShown(*mCurrent))
        {
            mFeedThread = std::make_unique<SxSetupHalvNotifications>(*mCurrent, *this);
            mFeedThread->startThread();
        }
        return;
    }

    mCurrent = std::move(mReminders.back());
    mReminders.pop_back();
    const auto folder = getNotificationFolder().getChildFile("RemindNotifications");
    const auto pictureFile = feedFileIn(folder, mCurrent->notificationId, ".halvPicture");
    if (pictureFile != juce::File())
    {
        if (pictureFile.existsAsFile() && !mCurrent->picture.isValid())
            mCurrent->picture = SxImageFormatList::loadFrom(pictureFile);
        // The picture is read into memory before its file is deleted. Both reminder files go
        // before anything is shown, so this reminder is not loaded again from them at the next
        // start.
        pictureFile.deleteFile();
        feedFileIn(folder, mCurrent->notificationId, ".halvNotification").deleteFile();
    }
    // Passing null means that nothing can cut this request short; it runs on the calling thread
    // and returns at once when the picture is already there.
    mCurrent->fetchPicture(nullptr);
    if (mCurrent->picture.isValid())
        triggerAsyncUpdate();
}

void SxAdvertisementClass::handleAsyncUpdate()
{
    // Resetting the thread waits for it to end, so the notification is no longer being written
    // when it is read below.
    mFeedThread.reset();
    if (mCurrent == nullptr || hasBeenShown(*mCurrent) || !mCurrent->picture.isValid())
        return;
    mCurrent->makePictureButton();
    if (mCurrent->notificationId.isNotEmpty() && mCurrent->pictureButton != nullptr)
        showNotification(*mCurrent);
}

juce::Point<int> SxAdvertisementClass::contentSizeFor(int width, int height)
{
    int fittedWidth = width, fittedHeight = height;
    if (width > 0 && height > 0)
    {
        // Compares the height the picture would have at full width with the limit. 800 x 400 gives
        // 256, so it becomes 512 x 256; 300 x 600 gives 1024, so the height is fixed instead and
        // it becomes 256 x 512. Smaller pictures are scaled up the same way.
        if (maxPictureSide * height / width > maxPictureSide)
        {
            fittedWidth = width * maxPictureSide / height;
            fittedHeight = maxPictureSide;
        }
        else
        {
            fittedWidth = maxPictureSide;
            fittedHeight = maxPictureSide * height / width;
        }
    }
    // One pixel is added each way, so 800 x 400 ends as 513 x 257, and an empty picture as 1 x 1.
    return {fittedWidth + 1, fittedHeight + 1};
}

void SxAdvertisementClass::showNotification(SxHalvNotification& notification)
{
    auto* host = SxAppHost::getInstance();
    // Only one box is open at a time; a notification arriving while one is up is not shown.
    if (host == nullptr || notification.pictureButton == nullptr || mBox != nullptr)
        return;
    const auto size = contentSizeFor(notification.picture.getWidth(), notification.picture.getHeight());
    mContent = std::make_unique<SxComponent>(juce::String());
    mContent->setSize(size.x, size.y);
    // Added by reference, so the content shows the button without owning it.
    mContent->addAndMakeVisible(*notification.pictureButton);
    notification.pictureButton->setBounds(mContent->getLocalBounds());

    auto& app = host->getAppComponent();
    // With no products button the box points at the middle of the application's top edge.
    // Otherwise the button's bounds, which are relative to its parent, are converted to the
    // application's coordinates.
    juce::Rectangle<int> target(app.getWidth() / 2, 0, 0, 0);
    if (auto* products = findDescendantCalled(app, "productsButton"))
        target = app.getLocalArea(products->getParentComponent(), products->getBounds());
    mBox = std::make_unique<SxCallOutBox>(*mContent, target, &app, false);
    mBox->setOwner(this);
    host->showModalChild(*mBox, 0);
}

void SxAdvertisementClass::notificationClicked()
{
    buttonClicked(nullptr);
}

void SxAdvertisementClass::buttonClicked(juce::Button*)
{
    // Done while the current notification still holds its id, which names both the record entry
    // and the reminder files.
    markAsShown();
    // The box refers to the content, so it goes first. It allows its owner to delete it while it
    // tells of its dismissal.
    if (mBox != nullptr)
    {
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mBox.get());
        mBox.reset();
    }
    closeNotification();
}

void SxAdvertisementClass::controlChanged(juce::Component* source)
{
    // The null test matters: with no box open, a null source would equal mBox.get(). Dismissing
    // the box without clicking the picture also counts as shown.
    if (source != nullptr && source == mBox.get())
        buttonClicked(nullptr);
}

void SxAdvertisementClass::closeNotification()
{
    if (mContent == nullptr)
        return;
    // Detaches the picture button without deleting it, as the notification owns it.
    mContent->removeAllChildren();
    mContent.reset();
}

void SxAdvertisementClass::markAsShown()
{
    if (mCurrent == nullptr || mCurrent->notificationId.isEmpty())
        return;
    const auto folder = getNotificationFolder();
    const auto reminders = folder.getChildFile("RemindNotifications");
    feedFileIn(reminders, mCurrent->notificationId, ".halvPicture").deleteFile();
    feedFileIn(reminders, mCurrent->notificationId, ".halvNotification").deleteFile();
    const auto file = folder.getChildFile("Notifications/notification.plist");
    SxPropertySet shown;
    // The existing record is read first so that the ids already in it survive the rewrite; with no
    // file yet the set is empty and this id starts the record.
    readPropertySetFile(file, shown);
    shown.setBool(mCurrent->notificationId, true);
    writePropertySetFile(file, shown);
}
} // namespace services
