#pragma once
// Recommended applications: up to three of the maker's other products, each with its icon and
// store addresses, chosen from a list on the maker's server. Entries are read and their icons
// cached here; nothing in the application starts the loader yet.
#include "foundation/SxPropertySet.h"
#include "services/online/OnlineShell.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace services
{
class SxHalvRecommendedApp : public juce::Button::Listener
{
public:
    SxHalvRecommendedApp() = default;

    juce::String bundleId;
    juce::String productName;
    juce::Image icon;
    juce::String iconAddress;
    juce::String iosStoreAddress;
    juce::String androidStoreAddress;
    juce::String productListText;
    bool iconFromCache = false;
    juce::StringArray productList;

    void loadFromPropertySet(const SxPropertySet& set);
    /** The cached icon when it decodes, else a POST for the icon address. Any thread; blocks. */
    void loadIcon(const juce::File& cacheFolder, const std::atomic<bool>* abort = nullptr);
    /** Writes a valid icon as PNG to its cache file (under a temporary name, then renamed).
        Nothing is written for a bundle identifier that cannot be a file name. */
    bool saveIcon(const juce::File& cacheFolder) const;
    /** True when an entry of the product list contains the product's bundle identifier, trimmed,
        ignoring case. */
    bool isBlacklisted(const juce::String& productBundleId) const;
    /** The cache file: bundle identifier + ".png"; invalid for an unsafe identifier. */
    juce::File cacheFile(const juce::File& cacheFolder) const;

    void buttonClicked(juce::Button*) override {}
};

using RecommendedApps = std::vector<std::unique_ptr<SxHalvRecommendedApp>>;

/** "<roaming>/Application Support/<app name>/RecommendedApps". */
juce::File recommendedAppsCacheFolder(const SxOnlineShell& shell);

/** The entries a share panel shows: all of one to three, else three drawn without repetition
    (each draw: random float in [0, 1) times the entries left, truncated). */
std::vector<const SxHalvRecommendedApp*> chooseRecommendedApps(const RecommendedApps& apps, juce::Random& random);

/** The loader: reads the list (its "amountOfRecommendedApps", at most maxEntries), fetches entry i
    from the list's folder + "/" + i + ".plist", loads icons, leaves out excluded entries and caches
    every icon that did not come from the cache. `onLoaded` gets the entries on the message thread
    once the thread has ended. Destroying the loader aborts a request and joins the thread. */
class SxRecommendedAppsLoader : public juce::Thread, private juce::AsyncUpdater
{
public:
    static constexpr int maxEntries = 50;

    SxRecommendedAppsLoader(const juce::String& listAddress, const SxOnlineShell& shell,
                            std::function<void(RecommendedApps)> onLoaded);
    ~SxRecommendedAppsLoader() override;
    void run() override;

private:
    void handleAsyncUpdate() override;

    juce::String mListAddress;
    juce::String mBundleId;
    juce::File mCacheFolder;
    std::function<void(RecommendedApps)> mOnLoaded;
    RecommendedApps mApps;
    std::atomic<bool> mAbort{false};
};
} // namespace services
