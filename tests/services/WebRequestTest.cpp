// The services' web requests: the text they send, byte for byte, and the bounds on what they take
// back, against a server on 127.0.0.1.
#include "services/WebRequest.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

using services::WebRequest;

namespace
{
// Takes the length from the block rather than from a terminator, so zero bytes in a body take part
// in the comparisons.
std::string bodyText(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// Adds a cut to a route built by another factory, such as a chunked one. The route is taken by
// value, so the caller's copy stays as it was.
test_support::HttpRoute withCut(test_support::HttpRoute route, long afterBytes)
{
    route.cutAfterBytes = afterBytes;
    return route;
}

// The server name as the test run sets it (the product's own name when unset).
std::string fixedLines()
{
    // The space after the server name and those around the colon and the dash are part of the
    // expected bytes. Tidying them here would fail each test that compares whole header text.
    return "Host: " + services::makerWebServer().toStdString() + " \r\nConnection : keep - alive\r\n";
}
} // namespace

TEST(WebRequestText, PostWithNothingHasAnEmptyBodyAndTheFixedLines)
{
    const auto built = services::buildPostRequest(WebRequest("http://www.halvane.com/x"), "", "b");
    // The leading line break is what an empty set of caller lines turns into; the generated lines
    // follow it.
    EXPECT_EQ(built.headers.toStdString(),
              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-length: 0\r\n" + fixedLines());
    EXPECT_EQ(built.body.getSize(), 0u);
}

TEST(WebRequestText, CallerContentTypeInAnyCaseIsNotRepeated)
{
    // One spelling comes without a line break and one with it. Both must end up with exactly one,
    // which is why the expected line is trimmed before "\r\n" is added.
    for (const char* given : {"content-TYPE: text/plain", "Content-Type: text/plain\r\n"})
    {
        const auto request = WebRequest("http://www.halvane.com/x").withParameter("a", "c&d");
        const auto built = services::buildPostRequest(request, given, "b");
        const std::string callerLine = juce::String(given).trimEnd().toStdString() + "\r\n";
        // The length counts the encoded body: "a=c%26d" is 7 bytes, although the unencoded "a=c&d"
        // is only 5.
        EXPECT_EQ(built.headers.toStdString(), callerLine + "Content-length: 7\r\n" + fixedLines()) << given;
        EXPECT_EQ(bodyText(built.body), "a=c%26d");
    }
}

TEST(WebRequestText, PlainPostBodyIsTheParametersThenTheData)
{
    const char data[] = "RAW";
    const auto request =
        WebRequest("http://h/x").withParameter("email", "a@b.c").withPostData(juce::MemoryBlock(data, 3));
    const auto built = services::buildPostRequest(request, "", "b");
    EXPECT_EQ(bodyText(built.body), "email=a%40b.cRAW");
    // The encoded parameter "email=a%40b.c" takes 13 bytes and RAW adds 3, giving 16. The data
    // follows directly, with no separator and no encoding of its own.
    EXPECT_TRUE(built.headers.contains("Content-length: 16\r\n"));
}

TEST(WebRequestText, MultipartFormByteForByte)
{
    test_support::TempFolder scratch;
    const auto dump = scratch.file("one.dmp");
    // The literal is converted as a C string, which ends at the zero, so the file holds the two
    // bytes AB and the expected upload has no C.
    dump.replaceWithText("AB\0C");
    const auto request = WebRequest("http://h/x")
                             .withParameter("message", "Tamsor")
                             .withParameter("filename", "one.dmp")
                             .withFileToUpload("crashdump", dump, "");
    const auto built = services::buildPostRequest(request, "", "5eed");
    // A fixed boundary makes the whole body predictable. Unlike the plain form, the multipart
    // headers built here carry no Content-length line.
    EXPECT_EQ(built.headers.toStdString(), "\r\nContent-Type: multipart/form-data; boundary=5eed\r\n" + fixedLines());
    EXPECT_EQ(bodyText(built.body), "--5eed"
                                    "\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nTamsor\r\n--5eed"
                                    "\r\nContent-Disposition: form-data; name=\"filename\"\r\n\r\none.dmp\r\n--5eed"
                                    "\r\nContent-Disposition: form-data; name=\"crashdump\"; filename=\"one.dmp\"\r\n"
                                    "Content-Transfer-Encoding: binary\r\n\r\nAB\r\n--5eed--\r\n");

    // A registered type gets its line; a file that cannot be read adds no bytes.
    const auto typed = WebRequest("http://h/x").withFileToUpload("f", scratch.file("missing.bin"), "text/plain");
    // The part for the missing file keeps its name and type lines. Its content is the nothing
    // between the blank line and the break before the closing boundary, so building the request
    // does not fail.
    EXPECT_EQ(bodyText(services::buildPostRequest(typed, "", "b").body),
              "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"missing.bin\"\r\nContent-Type: "
              "text/plain\r\nContent-Transfer-Encoding: binary\r\n\r\n\r\n--b--\r\n");
}

TEST(WebRequestText, GetCarriesOnlyTheCallersLines)
{
    // A break is added only where the text does not already end in one: "X-A: 1" gains "\r\n",
    // while a lone "\n" at the end is left alone and not widened.
    EXPECT_EQ(services::buildGetHeaders("").toStdString(), "\r\n");
    EXPECT_EQ(services::buildGetHeaders("X-A: 1").toStdString(), "X-A: 1\r\n");
    EXPECT_EQ(services::buildGetHeaders("X-A: 1\n").toStdString(), "X-A: 1\n");
    EXPECT_EQ(services::newMultipartBoundary().length() > 0, true);
}

TEST(WebRequestText, ServerNameComesFromTheEnvironmentAtEachCall)
{
    {
        test_support::ScopedWebServer server("127.0.0.1:4321");
        EXPECT_EQ(services::makerServerAddress("/notify/a"), "http://127.0.0.1:4321/notify/a");
        EXPECT_TRUE(services::buildPostRequest(WebRequest("x"), "", "b").headers.contains("Host: 127.0.0.1:4321 \r\n"));
    }
    test_support::ScopedWebServer unset("");
    EXPECT_EQ(services::makerWebServer(), "www.halvane.com");
}

TEST(OperatingSystemQuery, FrameworkAnswersAndTheWindowsTable)
{
    EXPECT_EQ(services::operatingSystemType(), (int)juce::SystemStats::getOperatingSystemType());
    EXPECT_EQ(services::operatingSystemName(), juce::SystemStats::getOperatingSystemName());
    // 0x4110 sits between two codes that have names, and 0 and 0x4112 lie outside them. All three
    // must give "Unknown OS", so a lookup by range would not pass.
    const std::pair<int, const char*> table[] = {
        {0x4105, "Windows 2000"},     {0x4106, "Windows XP"}, {0x4107, "Windows Vista"},
        {0x4108, "Windows 7"},        {0x4109, "Windows 8"},  {0x4110, "Unknown OS"},
        {0x4111, "Windows 8.1 / 10"}, {0, "Unknown OS"},      {0x4112, "Unknown OS"}};
    for (const auto& [code, name] : table)
        EXPECT_EQ(services::windowsOperatingSystemName(code), name) << std::hex << code;
}

// ---- against the local server -------------------------------------------------------------------

TEST(WebRequestSending, GetAndPostReachTheServerAsBuilt)
{
    test_support::LocalHttpServer server;
    server.setRoute("/feed", test_support::HttpRoute::answer(200, "<plist/>"));
    server.setRoute("/post", test_support::HttpRoute::answer(200, "thanks"));

    juce::String text;
    ASSERT_TRUE(services::readWebText(server.url("/feed"), text));
    EXPECT_EQ(text, "<plist/>");

    const auto getResponse =
        services::sendWebRequest(WebRequest(server.url("/feed")).withParameter("email", "a b"), false);
    EXPECT_TRUE(getResponse.ok);

    // From here on makerServerAddress and the Host line name the local server. The object has to
    // live until the Host check at the end, which reads nothing from it but compares with the same
    // address.
    test_support::ScopedWebServer pointAt(server.hostAndPort());
    const auto posted =
        services::sendWebRequest(WebRequest(services::makerServerAddress("/post")).withParameter("k", "v"), true);
    ASSERT_TRUE(posted.ok) << posted.error;
    EXPECT_EQ(bodyText(posted.body), "thanks");

    const auto requests = server.requests();
    // Stops the test before the indexing below if a request is absent or extra. The order is that
    // of the calls: readWebText, the GET with a parameter, then the POST.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Connection : keep - alive"), "");
    // Searches the raw text as well, since a lookup by name alone could miss a line whose name has
    // a space before the colon.
    EXPECT_EQ(requests[0].headerText.find("keep - alive"), std::string::npos);
    // In a GET the parameters go into the address, with the space as %20 and not as a plus sign.
    EXPECT_EQ(requests[1].target, "/feed?email=a%20b");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].body, "k=v");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].header("Content-Length"), "3");
    EXPECT_EQ(requests[2].header("Host"), server.hostAndPort() + " ");
    EXPECT_NE(requests[2].headerText.find("Connection : keep - alive\r\n"), std::string::npos);
}

TEST(WebRequestSending, TextAnswersThatAreNotUtf8AreRefused)
{
    test_support::LocalHttpServer server;
    // The accents are complete two-byte and three-byte sequences. "\xe2\x9c" lacks its third byte,
    // and a lone "\xe9" starts a sequence that never continues. The zero byte is valid UTF-8 but
    // is refused too; its string is given a length of 3 so that the zero and the b are really
    // sent.
    const struct
    {
        const char* path;
        std::string body;
        bool read;
    } cases[] = {
        {"/accents", "caf\xc3\xa9 \xe2\x9c\x8e", true},
        {"/cut-sequence", "ends inside a character \xe2\x9c", false},
        {"/latin-1", "caf\xe9", false},
        {"/zero", std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
    {
        server.setRoute(c.path, test_support::HttpRoute::answer(200, c.body));
        // Filled beforehand to show that a refused answer empties the caller's string instead of
        // leaving the old text in it.
        juce::String text = "left over";
        EXPECT_EQ(services::readWebText(server.url(c.path), text), c.read) << c.path;
        EXPECT_EQ(text.toStdString(), c.read ? c.body : std::string()) << c.path;
    }
}

TEST(WebRequestSending, ChunkedAndRedirectedAnswersArriveWhole)
{
    test_support::LocalHttpServer server;
    const std::string picture(300000, 'p');
    server.setRoute("/chunked", test_support::HttpRoute::chunked(picture, 4096));
    server.setRoute("/moved", test_support::HttpRoute::redirect("/chunked"));
    juce::MemoryBlock data;
    ASSERT_TRUE(services::readWebData(server.url("/moved"), data));
    EXPECT_EQ(bodyText(data), picture);
}

TEST(WebRequestSending, FailuresGiveAnErrorAndNoBody)
{
    test_support::LocalHttpServer server;
    server.setRoute("/missing-page", test_support::HttpRoute::answer(404, "not here"));
    // The 1200 bytes stay below the limit of 1500 set further down, so this answer can fail only
    // because it breaks off early. The 2000-byte answers below arrive complete and fail on size
    // alone.
    server.setRoute("/cut", test_support::HttpRoute::cut(std::string(1200, 'c'), 600));
    server.setRoute("/cut-chunked", withCut(test_support::HttpRoute::chunked(std::string(1200, 'c'), 100), 700));
    server.setRoute("/stall", test_support::HttpRoute::stalled("late", 2500));
    server.setRoute("/big", test_support::HttpRoute::answer(200, std::string(2000, 'b')));
    server.setRoute("/big-chunked", test_support::HttpRoute::chunked(std::string(2000, 'b'), 100));
    server.setRoute("/to-file", test_support::HttpRoute::redirect("file:///etc/passwd"));
    int hops = 0;
    // Routes /hop0 to /hop5, each leading to the next. /hop6 has no route yet, so the chain has no
    // good answer at its end while the failures are checked.
    for (; hops < 6; ++hops)
        server.setRoute("/hop" + std::to_string(hops),
                        test_support::HttpRoute::redirect("/hop" + std::to_string(hops + 1)));

    services::WebRequestLimits limits;
    limits.maxBodyBytes = 1500;
    // Shorter than the 2500 ms the /stall route is given, so the request gives up before "late"
    // could arrive.
    limits.stallTimeoutMs = 1000;
    for (const char* path : {"/missing-page", "/cut", "/cut-chunked", "/stall", "/big", "/big-chunked", "/to-file",
                             "/hop0", "/nothing-routed"})
    {
        const auto response = services::sendWebRequest(WebRequest(server.url(path)), false, {}, limits);
        EXPECT_FALSE(response.ok) << path;
        EXPECT_EQ(response.body.getSize(), 0u) << path;
        EXPECT_TRUE(response.error.isNotEmpty()) << path;
        juce::String text = "left over";
        EXPECT_FALSE(services::readWebText(server.url(path), text, limits)) << path;
        EXPECT_TRUE(text.isEmpty());
    }
    // Five redirects are allowed, the sixth is not.
    server.setRoute("/hop6", test_support::HttpRoute::answer(200, "end"));
    // From /hop1 to /hop6 there are five redirects and from /hop0 six. With /hop6 now answering
    // 200, the length of the chain is the only difference between the two calls.
    EXPECT_TRUE(services::sendWebRequest(WebRequest(server.url("/hop1")), false).ok);
    EXPECT_FALSE(services::sendWebRequest(WebRequest(server.url("/hop0")), false).ok);
}

TEST(WebRequestSending, RefusedConnectionAndAbortFlag)
{
    // test.sh points the services at a port that refuses connections.
    const auto refused = services::sendWebRequest(WebRequest("http://127.0.0.1:9/x"), false);
    EXPECT_FALSE(refused.ok);

    test_support::LocalHttpServer server;
    server.setRoute("/slow", test_support::HttpRoute::stalled("late", 10000));
    std::atomic<bool> abort{false};
    services::WebRequestLimits limits;
    // The limits hold a pointer to the flag, so the flag must outlive the request, and it is
    // atomic because the canceller sets it while this thread is inside the call.
    limits.abort = &abort;
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            abort = true;
        });
    const auto response = services::sendWebRequest(WebRequest(server.url("/slow")), false, {}, limits);
    // Joined before the flag and the thread object go out of scope: the thread writes to the flag
    // by reference, and destroying a joinable std::thread terminates the program.
    canceller.join();
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.error, "cancelled");
    // The stall is set to 10000 ms and the flag is raised after about 300, so a count of zero
    // shows that the call came back long before the server had finished waiting.
    EXPECT_EQ(server.stallsEnded(), 0) << "cancelled without waiting for the stalled answer";
}
