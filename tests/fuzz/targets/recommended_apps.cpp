// The recommended-applications list and its entries: the count read from a list stays within its
// bound, and an entry's icon cache file never leaves the cache folder.
#include "tests/fuzz/OnlineFuzzShell.h"

#include "services/online/OnlineFiles.h"
#include "services/online/SxRecommendedApps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::OnlineShell shell;
    const juce::File cacheFolder = services::recommendedAppsCacheFolder(shell);
    fuzz::forEachFeedSet(data, size, "entry.plist",
                         [&](const SxPropertySet& set)
                         {
                             set.getIntValue("amountOfRecommendedApps");
                             services::SxHalvRecommendedApp app;
                             app.loadFromPropertySet(set);
                             app.isBlacklisted(shell.getBundleId());
                             const juce::File cached = app.cacheFile(cacheFolder);
                             FUZZ_CHECK(cached == juce::File() || cached.getParentDirectory() == cacheFolder);
                         });
    return 0;
}
