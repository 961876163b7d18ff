/*
 * Fetches the list of recommended products and their icons on a worker thread, then hands the
 * usable ones to the message thread. run() reads the list, then takes each entry through loading,
 * icon lookup, icon caching and the exclusion test before adding it to mApps. That vector has no
 * lock: the worker fills it, and handleAsyncUpdate() takes it over after being triggered as the
 * worker's last step. Picking the few entries to show is a separate step that works on the
 * finished list.
 */
#include "services/online/SxRecommendedApps.h"

#include "foundation/SxImageFormats.h"
#include "platform/KeptFile.h"
#include "services/WebRequest.h"
#include "services/online/OnlineFiles.h"

namespace services
{
void SxHalvRecommendedApp::loadFromPropertySet(const SxPropertySet& set)
{
    bundleId = set.getValue("bundleID");
    productName = set.getValue("productName");
    iconAddress = set.getValue("IconURL");
    iosStoreAddress = set.getValue("itunesURL");
    androidStoreAddress = set.getValue("DROIDURL");
    productListText = set.getValue("blacklistString");
    productList.addArray(splitProductList(productListText));
}

juce::File SxHalvRecommendedApp::cacheFile(const juce::File& cacheFolder) const
{
    return feedFileIn(cacheFolder, bundleId, ".png");
}

void SxHalvRecommendedApp::loadIcon(const juce::File& cacheFolder, const std::atomic<bool>* abort)
{
    const auto cached = cacheFile(cacheFolder);
    // A cached file that does not decode falls through to the download. iconFromCache then stays
    // false, so run() writes the new picture over the bad file.
    if (cached != juce::File() && cached.existsAsFile())
    {
        icon = SxImageFormatList::loadFrom(cached);
        if (icon.isValid())
        {
            iconFromCache = true;
            return;
        }
    }
    if (iconAddress.isEmpty())
        return;
    WebRequestLimits limits{maxWebPictureBytes};
    limits.abort = abort;
    const auto answer = sendWebRequest(WebRequest(iconAddress), true, {}, limits);
    if (answer.ok)
        icon = SxImageFormatList::loadFrom(answer.body.getData(), answer.body.getSize());
}

bool SxHalvRecommendedApp::saveIcon(const juce::File& cacheFolder) const
{
    const auto file = cacheFile(cacheFolder);
    if (!icon.isValid() || file == juce::File() || !platform::makeFolders(cacheFolder).wasOk())
        return false;
    return writePngFile(icon, file);
}

bool SxHalvRecommendedApp::isBlacklisted(const juce::String& productBundleId) const
{
    const auto identifier = productBundleId.trim();
    // The entry has to contain the identifier, not the other way round: an entry "com.a.photo2"
    // excludes the product "com.a.photo", but an entry "com.a" does not.
    for (const auto& entry : productList)
        if (entry.containsIgnoreCase(identifier))
            return true;
    return false;
}

juce::File recommendedAppsCacheFolder(const SxOnlineShell& shell)
{
    return shell.getRoamingFolder()
        .getChildFile("Application Support")
        .getChildFile(shell.getAppName())
        .getChildFile("RecommendedApps");
}

// The returned pointers are borrowed from `apps`, so they are valid only while that list keeps its
// entries.
std::vector<const SxHalvRecommendedApp*> chooseRecommendedApps(const RecommendedApps& apps, juce::Random& random)
{
    std::vector<const SxHalvRecommendedApp*> left;
    for (const auto& app : apps)
        left.push_back(app.get());
    if (left.size() <= 3)
        return left;
    std::vector<const SxHalvRecommendedApp*> chosen;
    while (chosen.size() < 3)
    {
        // With 5 entries left, a draw of 0.5 gives 2.5 and so index 2. The clamp to the last index
        // covers a product that float rounding lifts to the full size.
        const auto index = std::min(left.size() - 1, (size_t)(random.nextFloat() * (float)left.size()));
        chosen.push_back(left[index]);
        left.erase(left.begin() + (long)index);
    }
    return chosen;
}

//==================================================================================================
SxRecommendedAppsLoader::SxRecommendedAppsLoader(const juce::String& listAddress, const SxOnlineShell& shell,
                                                 std::function<void(RecommendedApps)> onLoaded)
    : juce::Thread("SxRecommendedAppsLoader"), mListAddress(listAddress), mBundleId(shell.getBundleId()),
      mCacheFolder(recommendedAppsCacheFolder(shell)), mOnLoaded(std::move(onLoaded))
{
}

SxRecommendedAppsLoader::~SxRecommendedAppsLoader()
{
    // The flag comes first because running requests watch mAbort, not the thread's own exit
    // signal. The update is cancelled after the join, when the worker can no longer post another.
    mAbort = true;
    stopThread(-1);
    cancelPendingUpdate();
}

void SxRecommendedAppsLoader::run()
{
    SxPropertySet list;
    // A failed list fetch counts as zero entries, so onLoaded still runs, with an empty list. The
    // clamp turns 80 into 50 and -3 into 0.
    const int count = fetchPropertySet(mListAddress, list, &mAbort)
                          ? juce::jlimit(0, maxEntries, list.getIntValue("amountOfRecommendedApps"))
                          : 0;
    // For a list at "a/b/list.plist" the entries are "a/b/0.plist", "a/b/1.plist" and so on. One
    // that cannot be fetched is skipped without ending the loop.
    const auto folder = mListAddress.upToLastOccurrenceOf("/", false, false);
    for (int i = 0; i < count && !threadShouldExit(); ++i)
    {
        SxPropertySet entry;
        if (!fetchPropertySet(folder + "/" + juce::String(i) + ".plist", entry, &mAbort))
            continue;
        auto app = std::make_unique<SxHalvRecommendedApp>();
        app->loadFromPropertySet(entry);
        app->loadIcon(mCacheFolder, &mAbort);
        if (!app->iconFromCache)
            app->saveIcon(mCacheFolder);
        if (!app->isBlacklisted(mBundleId))
            mApps.push_back(std::move(app));
    }
    if (!threadShouldExit())
        triggerAsyncUpdate();
}

void SxRecommendedAppsLoader::handleAsyncUpdate()
{
    waitForThreadToExit(1000);
    if (mOnLoaded)
        mOnLoaded(std::move(mApps));
    mApps.clear();
}
} // namespace services
