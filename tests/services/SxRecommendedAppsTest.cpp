// Recommended applications: the loader against a local server (entries, exclusion, icon cache,
// bounds on hostile lists) and the choice of at most three.
#include "services/online/SxRecommendedApps.h"
#include "tests/services/OnlineTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WidgetTestWindow.h"

#include <gtest/gtest.h>

#include <set>

using online_test::plistText;
using online_test::pngBytes;
using services::RecommendedApps;
using services::SxHalvRecommendedApp;
using services::SxRecommendedAppsLoader;
using test_support::HttpRoute;

namespace
{
// Runs one complete load and hands back what the loader delivered. The callback writes to the two
// locals by reference, so they are declared before the loader and outlive it. After a timeout the
// result is empty, which the callers' size checks then report.
RecommendedApps load(test_support::LocalHttpServer& server, const online_test::RecordingShell& shell)
{
    RecommendedApps result;
    bool done = false;
    SxRecommendedAppsLoader loader(server.url("/apps/list.plist"), shell,
                                   [&](RecommendedApps apps)
                                   {
                                       result = std::move(apps);
                                       done = true;
                                   });
    loader.startThread();
    EXPECT_TRUE(widgets_test::pumpUntil([&] { return done; }, 10000));
    return result;
}

// Counts over the server's whole log, so a test that loads twice has to compare with the number it
// noted before the second load.
size_t countRequests(const test_support::LocalHttpServer& server, const std::string& prefix)
{
    size_t count = 0;
    for (const auto& request : server.requests())
        count += request.target.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}
} // namespace

TEST(RecommendedApps, LoaderReadsEntriesLeavesOutExcludedOnesAndCachesIcons)
{
    test_support::LocalHttpServer server;
    online_test::RecordingShell shell;
    // Claims far more entries than the loader may ask for; only the first four get a route, and
    // the others must not spoil the result.
    server.setRoute("/apps/list.plist", HttpRoute::answer(200, plistText({{"amountOfRecommendedApps", "1000"}})));
    // The second entry excludes this product through a list with a space and capitals. The third
    // has an identifier that would lead out of the cache folder as a file name; the entry is still
    // offered, only its icon is not stored.
    const struct
    {
        const char* bundleId;
        const char* exclusion;
    } entries[] = {{"com.halvane.one", ""},
                   {"com.halvane.two", "com.x, COM.HALVANE.TAMSOR.FULL"},
                   {"../evil", ""},
                   {"com.halvane.four", "com.other"}};
    for (int i = 0; i < 4; ++i)
    {
        const auto n = std::to_string(i);
        server.setRoute("/apps/" + n + ".plist",
                        HttpRoute::answer(200, plistText({{"bundleID", entries[i].bundleId},
                                                          {"productName", "App " + n},
                                                          {"IconURL", server.url("/icons/" + n + ".png")},
                                                          {"itunesURL", "https://store/" + n},
                                                          {"DROIDURL", "https://droid/" + n},
                                                          {"blacklistString", entries[i].exclusion}})));
        server.setRoute("/icons/" + n + ".png", HttpRoute::answer(200, pngBytes(32, 32)));
    }

    auto apps = load(server, shell);
    // Entry 1 is left out, so positions 0, 1 and 2 hold the served entries 0, 2 and 3.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0]->productName, "App 0");
    EXPECT_EQ(apps[1]->bundleId, "../evil");
    EXPECT_EQ(apps[2]->androidStoreAddress, "https://droid/3");
    for (const auto& app : apps)
        EXPECT_TRUE(app->icon.isValid());
    // Entries beyond 50 are never asked for; icons come by POST.
    EXPECT_EQ(countRequests(server, "/apps/") - 1, (size_t)SxRecommendedAppsLoader::maxEntries);
    for (const auto& request : server.requests())
        if (request.target.rfind("/icons/", 0) == 0)
        {
            EXPECT_EQ(request.method, "POST");
        }

    const auto cache = services::recommendedAppsCacheFolder(shell);
    // This is the excluded entry: its icon is stored although the application is not offered.
    EXPECT_TRUE(cache.getChildFile("com.halvane.two.png").existsAsFile());
    // Counted through the whole roaming folder, so an icon stored outside the cache folder would
    // raise the number. The three are the icons of entries 0, 1 and 3.
    EXPECT_EQ(shell.getRoamingFolder().findChildFiles(juce::File::findFiles, true).size(), 3);

    // The next load takes the cached icons; only the one that could not be cached is fetched again.
    const auto iconRequests = countRequests(server, "/icons/");
    apps = load(server, shell);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_TRUE(apps[0]->iconFromCache);
    EXPECT_FALSE(apps[1]->iconFromCache);
    EXPECT_EQ(countRequests(server, "/icons/"), iconRequests + 1);
}

TEST(RecommendedApps, ExclusionAndChoice)
{
    SxHalvRecommendedApp app;
    // The product's identifier only has to be part of an entry: " COM.A.TAMSOR " is found in
    // "com.a.tamsor.pro" once spaces and case are put aside. An empty identifier counts as listed.
    app.productList = {"com.a.tamsor.pro", "other"};
    EXPECT_TRUE(app.isBlacklisted(" COM.A.TAMSOR "));
    EXPECT_FALSE(app.isBlacklisted("com.b"));
    EXPECT_TRUE(app.isBlacklisted(""));

    juce::Random random(7);
    RecommendedApps apps;
    EXPECT_TRUE(services::chooseRecommendedApps(apps, random).empty());
    for (int i = 0; i < 2; ++i)
        apps.push_back(std::make_unique<SxHalvRecommendedApp>());
    // With no more than three to choose from, all are taken, and the first stays first. The result
    // holds plain pointers, so it is valid only as long as apps keeps its objects.
    auto chosen = services::chooseRecommendedApps(apps, random);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], apps[0].get());
    for (int i = 0; i < 4; ++i)
        apps.push_back(std::make_unique<SxHalvRecommendedApp>());
    // Now six applications are there to draw from. Several rounds are needed because a draw that
    // repeats an application would not show every time; a set of three different pointers rules it
    // out for each round.
    for (int round = 0; round < 20; ++round)
    {
        chosen = services::chooseRecommendedApps(apps, random);
        ASSERT_EQ(chosen.size(), 3u);
        EXPECT_EQ(std::set<const SxHalvRecommendedApp*>(chosen.begin(), chosen.end()).size(), 3u);
    }
}
