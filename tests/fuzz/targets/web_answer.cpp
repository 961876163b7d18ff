// A whole answer of a web server, status line, header lines and body, as the online services fetch
// one: a server on 127.0.0.1 sends the bytes as they are to every connection, also the ones a
// redirect opens (all requests go through it as their proxy, so nothing leaves the machine). The
// head reaches the receiver as text, and only as UTF-8.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxCheckedInput.h"
#include "services/WebRequest.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace
{
/** Answers every connection with the current bytes after reading the request's head, then closes. */
class RawAnswerServer
{
public:
    // Lives as long as the process: its thread waits for connections until the end.
    RawAnswerServer()
    {
        mListener.createListener(0, "127.0.0.1");
        std::thread([this] { serve(); }).detach();
    }

    int port() const { return mListener.getBoundPort(); }

    void setAnswer(const uint8_t* data, size_t size)
    {
        const std::lock_guard<std::mutex> guard(mLock);
        mAnswer.assign(reinterpret_cast<const char*>(data), size);
    }

private:
    void serve()
    {
        while (true)
        {
            std::unique_ptr<juce::StreamingSocket> connection(mListener.waitForNextConnection());
            if (connection == nullptr)
                return;
            readRequestHead(*connection);
            std::string answer;
            {
                const std::lock_guard<std::mutex> guard(mLock);
                answer = mAnswer;
            }
            for (size_t sent = 0; sent < answer.size();)
            {
                const int written = connection->write(answer.data() + sent, (int)(answer.size() - sent));
                if (written <= 0)
                    break;
                sent += (size_t)written;
            }
            connection->close();
        }
    }

    static void readRequestHead(juce::StreamingSocket& connection)
    {
        std::string head;
        char byte = 0;
        while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos)
        {
            if (connection.waitUntilReady(true, 2000) != 1 || connection.read(&byte, 1, false) != 1)
                return;
            head += byte;
        }
    }

    juce::StreamingSocket mListener;
    std::mutex mLock;
    std::string mAnswer;
};

RawAnswerServer& server()
{
    static auto& instance = *new RawAnswerServer();
    static const bool proxied = []
    {
        const auto proxy = "http://127.0.0.1:" + std::to_string(instance.port());
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            setenv(name, proxy.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        return true;
    }();
    (void)proxied;
    return instance;
}

bool isCheckedText(const juce::String& text)
{
    return isValidUtf8(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Checks the head it is handed and takes the body up to a bound. */
class CheckingSink : public services::WebStreamSink
{
public:
    bool onResponseHead(const services::WebResponseHead& head) override
    {
        FUZZ_CHECK(isCheckedText(head.address));
        for (const auto& key : head.headers.getAllKeys())
            FUZZ_CHECK(isCheckedText(key) && key == key.toLowerCase());
        for (const auto& value : head.headers.getAllValues())
            FUZZ_CHECK(isCheckedText(value));
        FUZZ_CHECK(head.contentLength >= -1);
        return true;
    }

    bool onBodyBlock(const char*, std::size_t size) override
    {
        received += size;
        return true;
    }

    std::size_t received = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& answers = server();
    answers.setAnswer(data, size);
    const auto address = "http://127.0.0.1:" + juce::String(answers.port()) + "/feed";
    services::WebRequestLimits limits;
    limits.connectTimeoutMs = 2000;
    limits.stallTimeoutMs = 2000;

    const auto response = services::sendWebRequest(services::WebRequest(address), false, {}, limits);
    FUZZ_CHECK(response.ok || response.body.getSize() == 0);
    FUZZ_CHECK(response.body.getSize() <= limits.maxBodyBytes);
    FUZZ_CHECK(isCheckedText(response.error));

    CheckingSink sink;
    const auto streamed = services::streamWebRequest(address, sink, limits);
    FUZZ_CHECK(sink.received <= limits.maxBodyBytes);
    FUZZ_CHECK(isCheckedText(streamed.error));

    juce::String text;
    if (services::readWebText(address, text, limits))
        FUZZ_CHECK(isCheckedText(text));
    return 0;
}
