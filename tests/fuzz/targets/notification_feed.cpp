// The notification feed and the reminder files kept of it: a notification keeps only an id that
// may name a file, whose reminder files lie in their folder, and what it saves loads back the same.
#include "tests/fuzz/OnlineFuzzShell.h"

#include "services/online/OnlineFiles.h"
#include "services/online/SxAdvertisement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::OnlineShell shell;
    static const juce::File reminderFolder =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("RemindNotifications");
    fuzz::forEachFeedSet(
        data, size, "reminder.plist",
        [&](const SxPropertySet& set)
        {
            services::SxHalvNotification notification({});
            notification.callback = &shell;
            notification.loadFromPropertySet(set);
            FUZZ_CHECK(notification.notificationId.isEmpty() || services::isSafeFeedName(notification.notificationId));
            const auto reminder = services::feedFileIn(reminderFolder, notification.notificationId, ".halvPicture");
            FUZZ_CHECK(reminder == juce::File() || reminder.getParentDirectory() == reminderFolder);
            notification.isBlacklisted();

            notification.picture = {};
            SxPropertySet saved;
            notification.saveToPropertySet(saved);
            services::SxHalvNotification reloaded({});
            reloaded.loadFromPropertySet(saved);
            FUZZ_CHECK(reloaded.notificationId == notification.notificationId);
            FUZZ_CHECK(reloaded.productList == notification.productList);
            FUZZ_CHECK(reloaded.targetAddress == notification.targetAddress);
        });
    return 0;
}
