#pragma once
// Requests of the online services to the maker's web server, over libcurl.
//
// A request is an address with parameters, an optional POST data block and optional files to
// upload. GET requests carry the parameters in the query and the caller's header text alone. POST
// requests get the header text and body built here: a multipart form when there are files, else
// the URL-encoded parameters and the data block; then always the fixed "Host: " and
// "Connection : keep - alive" lines the maker's server expects.
//
// Every request is bounded: a cap on the answer's size, connect and stall time-outs, an abort flag,
// at most 5 redirects and only over http and https. Any call may run on any thread; none keeps
// state between calls.
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace services
{
/** The maker's web server: "www.halvane.com", or the "host[:port]" in TAMSOR_WEB_SERVER when that
    is set (read at every call). */
juce::String makerWebServer();
/** "http://" + makerWebServer() + path (the path starts with "/"). */
juce::String makerServerAddress(const juce::String& path);

struct WebUploadFile
{
    juce::String parameterName;
    juce::File file;
};

class WebRequest
{
public:
    explicit WebRequest(const juce::String& address) : mAddress(address) {}

    /** Parameters keep the order they were added in. */
    WebRequest& withParameter(const juce::String& name, const juce::String& value);
    WebRequest& withPostData(const juce::MemoryBlock& data);
    /** A file to upload as a multipart form field; an empty MIME type sends no Content-Type line for it. */
    WebRequest& withFileToUpload(const juce::String& parameterName, const juce::File& file,
                                 const juce::String& mimeType = {});

    const juce::String& getAddress() const { return mAddress; }
    const juce::StringArray& getParameterNames() const { return mParameterNames; }
    const juce::StringArray& getParameterValues() const { return mParameterValues; }
    const juce::MemoryBlock& getPostData() const { return mPostData; }
    const std::vector<WebUploadFile>& getFilesToUpload() const { return mFiles; }
    /** The MIME type registered for a parameter name ("" when none). */
    juce::String getMimeTypeFor(const juce::String& parameterName) const;

    /** The parameters as "name=value" pairs joined by "&", each part URL-encoded. */
    juce::String getQueryString() const;
    /** The address with the query appended (what a GET request asks for). */
    juce::String getAddressWithQuery() const;

private:
    juce::String mAddress;
    juce::StringArray mParameterNames, mParameterValues;
    juce::MemoryBlock mPostData;
    std::vector<WebUploadFile> mFiles;
    juce::StringPairArray mMimeTypes;
};

/** The header text and the body a request is sent with. */
struct WebRequestText
{
    juce::String headers;
    juce::MemoryBlock body;
};

/** A GET request's header text: the caller's, completed with "\r\n" unless it ends in a line feed. */
juce::String buildGetHeaders(const juce::String& callerHeaders);
/** A POST request's header text and body. `boundary` separates the parts of a multipart form. */
WebRequestText buildPostRequest(const WebRequest& request, const juce::String& callerHeaders,
                                const juce::String& boundary);
/** A fresh multipart boundary: the hexadecimal text of a 64-bit value of the system's random generator. */
juce::String newMultipartBoundary();

inline constexpr std::size_t maxWebTextBytes = 1u << 20;
inline constexpr std::size_t maxWebPictureBytes = 16u << 20;

struct WebRequestLimits
{
    std::size_t maxBodyBytes = maxWebTextBytes;
    int connectTimeoutMs = 10000;
    /** Longest time without a byte moving in either direction. */
    int stallTimeoutMs = 20000;
    /** Polled while the request runs (at least once a second, also while nothing arrives); true
        cancels it. May be null. */
    const std::atomic<bool>* abort = nullptr;
    /** Refuses plain http, before sending and after every redirect, unless the host is 127.0.0.1
        (test servers): nobody on the network may swap what is fetched. */
    bool httpsOnly = false;
    /** Asks caches on the way for a fresh copy ("Cache-Control: no-cache", "Pragma: no-cache"). */
    bool bypassCaches = false;
    /** The User-Agent line; empty sends curl's own. */
    juce::String userAgent = {};
};

/** What a request gave. `ok` is false, with no body and a reason in `error`, for a failed
    connection, a status of 400 or above, a body short of its announced length, a body over the
    cap, a time-out, an abort or a redirect that is not allowed. */
struct WebResponse
{
    bool ok = false;
    int status = 0;
    juce::MemoryBlock body;
    juce::String error;
};

/** Sends the request (a POST when `post` is true) and reads the whole answer. Blocks the calling
    thread until it ends. */
WebResponse sendWebRequest(const WebRequest& request, bool post, const juce::String& callerHeaders = {},
                           const WebRequestLimits& limits = {});

/** The head of a streamed answer, after any redirects. */
struct WebResponseHead
{
    int status = 0;
    /** The address the answer came from. */
    juce::String address;
    /** Header values by lower-case name (the last one wins). */
    juce::StringPairArray headers;
    /** Content-Length; -1 when the server gives none. */
    std::int64_t contentLength = -1;
};

/** Receives a streamed answer. Both calls run on the thread that called streamWebRequest. */
class WebStreamSink
{
public:
    virtual ~WebStreamSink() = default;
    /** Once, before the first block (or at the end when the body is empty), for an answer below
        400. False stops the transfer. */
    virtual bool onResponseHead(const WebResponseHead& head) = 0;
    /** Each block of the body in order. False stops the transfer. */
    virtual bool onBodyBlock(const char* data, std::size_t size) = 0;
};

/** GET, the body handed to `sink` block by block instead of kept. The same bounds and the same
    errors as sendWebRequest; `ok` only when the whole body, as long as announced, went to the sink.
    A sink that stops the transfer gives "stopped by the receiver". */
WebResponse streamWebRequest(const juce::String& address, WebStreamSink& sink, const WebRequestLimits& limits = {});

/** True for https addresses and for http to 127.0.0.1. */
bool isSecureOrLoopbackAddress(const juce::String& address);

/** GET, the answer as UTF-8 text (feeds, lists). False, with empty text, on any failure or when the
    answer is not UTF-8. */
bool readWebText(const juce::String& address, juce::String& text, const WebRequestLimits& limits = {});
/** GET, the answer's bytes (pictures; the cap defaults to maxWebPictureBytes). False, with an empty
    block, on any failure. */
bool readWebData(const juce::String& address, juce::MemoryBlock& data,
                 const WebRequestLimits& limits = {maxWebPictureBytes});

/** The operating system's type code and name as the framework reports them. */
int operatingSystemType();
juce::String operatingSystemName();
/** The names of the Windows type codes the maker's server knows ("Windows 8.1 / 10" for 0x4111,
    "Unknown OS" for 0x4110, 0 and any code not in the table). */
juce::String windowsOperatingSystemName(int typeCode);
} // namespace services
