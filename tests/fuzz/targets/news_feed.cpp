// The news list (one address per line), its item files and the item files kept in the cache: every
// address taken from a list is http or https and the list holds at most its bound; the cache file
// a name gives lies in the cache folder; an item saves and loads back the same.
#include "tests/fuzz/OnlineFuzzShell.h"

#include "services/online/OnlineFiles.h"
#include "services/online/SxNews.h"

namespace
{
const juce::File newsFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("News");

void checkCacheFile(const juce::String& name)
{
    const auto file = services::feedFileIn(newsFolder, name, ".newsObject");
    FUZZ_CHECK(file == juce::File() || file.getParentDirectory() == newsFolder);
    FUZZ_CHECK((file != juce::File()) == services::isSafeFeedName(name));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::OnlineShell shell;
    juce::String text;
    if (fuzz::textFromBytes(data, size, text))
    {
        const auto addresses = services::SxSetupNewsObjects::readNewsList(text);
        FUZZ_CHECK(addresses.size() <= services::SxSetupNewsObjects::maxListItems);
        for (const auto& address : addresses)
        {
            FUZZ_CHECK(address.startsWithIgnoreCase("http://") || address.startsWithIgnoreCase("https://"));
            checkCacheFile(services::addressFileName(address));
        }
    }
    fuzz::forEachFeedSet(data, size, "item.newsObject",
                         [](const SxPropertySet& set)
                         {
                             services::SxNewsObject item({});
                             item.callback = &shell;
                             item.loadFromPropertySet(set);
                             item.isEligible();
                             checkCacheFile(item.getName());

                             item.picture = {};
                             SxPropertySet saved;
                             item.saveToPropertySet(saved);
                             services::SxNewsObject reloaded({});
                             reloaded.callback = &shell;
                             reloaded.loadFromPropertySet(saved);
                             FUZZ_CHECK(reloaded.newsNumber == item.newsNumber);
                             FUZZ_CHECK(reloaded.itemAddress == item.itemAddress);
                             FUZZ_CHECK(reloaded.exclusionText == item.exclusionText);
                             FUZZ_CHECK(reloaded.inclusionText == item.inclusionText);
                             FUZZ_CHECK(reloaded.isEligible() == item.isEligible());
                         });
    return 0;
}
