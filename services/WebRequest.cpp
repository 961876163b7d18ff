/*
 * Turns a request's address, parameters, data block and files into header text and a body, sends
 * them with libcurl on the calling thread, and reports a body or a reason for failure. The send,
 * stream and read functions all end in performRequest, which builds the text, sets up one curl
 * handle and blocks until the transfer ends. Meanwhile curl calls back for header lines, body
 * blocks and progress, and these callbacks share one Transfer record. A callback that wants to
 * stop sets a flag there before it returns, and performRequest turns the flags into the error text
 * once curl is done.
 */
#include "services/WebRequest.h"

#include "foundation/SxCheckedInput.h"
#include "platform/OutsideBytes.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

namespace services
{
juce::String makerWebServer()
{
    // The variable must be both present and non-empty to replace the built-in host. It is read on
    // each call, so a change takes effect with the next address built.
    if (const auto server = platform::textFromOutside(std::getenv("TAMSOR_WEB_SERVER")); server && server->isNotEmpty())
        return server->trim();
    return "www.halvane.com";
}

juce::String makerServerAddress(const juce::String& path)
{
    return "http://" + makerWebServer() + path;
}

// ---- the request --------------------------------------------------------------------------------

WebRequest& WebRequest::withParameter(const juce::String& name, const juce::String& value)
{
    // Names and values sit in two parallel arrays, so they must grow together: index i of one
    // belongs to index i of the other. A repeated name is kept as a further pair.
    mParameterNames.add(name);
    mParameterValues.add(value);
    return *this;
}

WebRequest& WebRequest::withPostData(const juce::MemoryBlock& data)
{
    // Replaces the block of an earlier call; blocks are not joined.
    mPostData = data;
    return *this;
}

WebRequest& WebRequest::withFileToUpload(const juce::String& parameterName, const juce::File& file,
                                         const juce::String& mimeType)
{
    mFiles.push_back({parameterName, file});
    // The type is stored by parameter name, not by file, so two files under one name share the
    // type set last.
    mMimeTypes.set(parameterName, mimeType);
    return *this;
}

juce::String WebRequest::getMimeTypeFor(const juce::String& parameterName) const
{
    return mMimeTypes[parameterName];
}

juce::String WebRequest::getQueryString() const
{
    juce::String query;
    for (int i = 0; i < mParameterNames.size(); ++i)
    {
        // The separator goes before each pair but the first, so no parameters give an empty
        // string. A parameter q with the value "a&b" becomes "q=a%26b", which keeps the value's
        // own "&" from splitting the pair.
        if (i > 0)
            query << '&';
        query << juce::URL::addEscapeChars(mParameterNames[i], true) << '='
              << juce::URL::addEscapeChars(mParameterValues[i], true);
    }
    return query;
}

juce::String WebRequest::getAddressWithQuery() const
{
    const auto query = getQueryString();
    if (query.isEmpty())
        return mAddress;
    return mAddress + (mAddress.containsChar('?') ? "&" : "?") + query;
}

// ---- header text and body -----------------------------------------------------------------------

namespace
{
// Lets further header lines be appended without running into the caller's last one. Empty text
// also gains a "\r\n"; performRequest drops the blank line this makes when it splits the text.
void completeLine(juce::String& headers)
{
    if (!headers.endsWithChar('\n'))
        headers << "\r\n";
}

void appendText(juce::MemoryOutputStream& body, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so pieces join without a gap.
    body.write(text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

juce::String buildGetHeaders(const juce::String& callerHeaders)
{
    auto headers = callerHeaders;
    completeLine(headers);
    return headers;
}

juce::String newMultipartBoundary()
{
    // Requests are built on worker threads; the framework's shared generator has no lock.
    std::random_device entropy;
    // The two hexadecimal numbers are joined without zero padding, so the length varies: 0x1f and
    // 0xabc give "1fabc".
    return juce::String::toHexString((juce::int64)entropy()) + juce::String::toHexString((juce::int64)entropy());
}

WebRequestText buildPostRequest(const WebRequest& request, const juce::String& callerHeaders,
                                const juce::String& boundary)
{
    auto headers = callerHeaders;
    completeLine(headers);
    juce::MemoryOutputStream body;
    if (!request.getFilesToUpload().empty())
    {
        headers << "Content-Type: multipart/form-data; boundary=" << boundary << "\r\n";
        // The form is written so that each part ends with the delimiter that opens the next one.
        // With boundary B and the parameter a=1 the body runs "--B", the part's header, a blank
        // line, "1", then "--B" again. Keep this order when adding a kind of part.
        appendText(body, "--" + boundary);
        const auto& names = request.getParameterNames();
        const auto& values = request.getParameterValues();
        for (int i = 0; i < names.size(); ++i)
            appendText(body, "\r\nContent-Disposition: form-data; name=\"" + names[i] + "\"\r\n\r\n" + values[i] +
                                 "\r\n--" + boundary);
        for (const auto& upload : request.getFilesToUpload())
        {
            // The file's name is sent without its directories.
            appendText(body, "\r\nContent-Disposition: form-data; name=\"" + upload.parameterName + "\"; filename=\"" +
                                 upload.file.getFileName() + "\"\r\n");
            const auto mimeType = request.getMimeTypeFor(upload.parameterName);
            if (mimeType.isNotEmpty())
                appendText(body, "Content-Type: " + mimeType + "\r\n");
            appendText(body, "Content-Transfer-Encoding: binary\r\n\r\n");
            // A file that cannot be read contributes no bytes.
            juce::FileInputStream in(upload.file);
            // The part's header is already written here, so an unreadable file still appears in
            // the form as an empty field and the request goes on. The -1 means read to the end of
            // the file.
            if (in.openedOk())
                body.writeFromInputStream(in, -1);
            appendText(body, "\r\n--" + boundary);
        }
        // Completes the delimiter left open by the last part: "--B" becomes "--B--", which marks
        // the end of the form.
        appendText(body, "--\r\n");
    }
    else
    {
        // The data block follows the query text directly, with no separator: a=1 and a three-byte
        // block give a body of six bytes. In the multipart branch the data block is not sent.
        appendText(body, request.getQueryString());
        body.write(request.getPostData().getData(), request.getPostData().getSize());
        // A Content-Type line from the caller takes the place of the default; the test looks for
        // that text anywhere in the caller's headers, in any case.
        if (!headers.containsIgnoreCase("Content-Type"))
            headers << "Content-Type: application/x-www-form-urlencoded\r\n";
        headers << "Content-length: " << (juce::int64)body.getDataSize() << "\r\n";
    }
    // The maker's server wants these two lines on every POST request, spelled exactly so.
    headers << "Host: " << makerWebServer() << " \r\n";
    headers << "Connection : keep - alive\r\n";
    completeLine(headers);
    return {headers, body.getMemoryBlock()};
}

// ---- sending ------------------------------------------------------------------------------------

namespace
{
// State shared between performRequest and the curl callbacks. It lives on performRequest's stack,
// and curl holds its address for the whole transfer, so it must not move or go away before
// curl_easy_perform returns.
struct Transfer
{
    CURL* curl = nullptr;
    juce::MemoryOutputStream body;
    std::size_t received = 0;
    WebStreamSink* sink = nullptr;
    bool headDelivered = false;
    bool sinkStopped = false;
    bool httpsOnly = false;
    bool insecure = false;
    WebResponseHead head;
    std::size_t cap = 0;
    bool overCap = false;
    const std::atomic<bool>* abort = nullptr;
    bool aborted = false;
    int stallTimeoutMs = 0;
    bool stalled = false;
    // Starts at -1, which no byte count equals, so the first progress call counts as movement and
    // starts the stall clock.
    curl_off_t lastMoved = -1;
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
};

bool deliverHead(Transfer& transfer);

size_t receiveBytes(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The cap is tested before the block is stored or handed on, so a block that would cross it is
    // dropped whole. With a cap of 10 and 6 bytes received, 4 more pass and 5 more end the
    // transfer. Bytes of error pages count too.
    if (transfer.received + bytes > transfer.cap)
    {
        transfer.overCap = true;
        return 0; // ends the transfer
    }
    // The head goes first, so the address is checked and the sink has agreed before it sees a body
    // byte.
    if (!deliverHead(transfer))
        return 0;
    transfer.received += bytes;
    // Reporting the bytes as taken lets curl finish normally, so the caller gets the server's
    // status as the error instead of a write failure.
    if (transfer.head.status >= 400)
        return bytes; // an error page: failed below, never handed on
    if (transfer.sink == nullptr)
        transfer.body.write(data, bytes);
    else if (!transfer.sink->onBodyBlock(data, bytes))
    {
        transfer.sinkStopped = true;
        return 0;
    }
    return bytes;
}

// Header lines of every answer on the way arrive here; a status line starts a new answer.
size_t receiveHeader(char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // The line is not zero-ended and may hold any bytes.
    const auto line = stringFromUtf8Replacing(data, bytes).trimEnd();
    if (line.startsWith("HTTP/"))
    {
        // Clears what a redirect or interim answer left behind, so its headers and length don't
        // mix with those of the final one. From "HTTP/1.1 404 Not Found" the text after the first
        // space is parsed, giving 404.
        transfer.head = {};
        transfer.head.status = line.fromFirstOccurrenceOf(" ", false, false).getIntValue();
    }
    else if (line.containsChar(':'))
    {
        const auto name = line.upToFirstOccurrenceOf(":", false, false).trim().toLowerCase();
        const auto value = line.fromFirstOccurrenceOf(":", false, false).trim();
        transfer.head.headers.set(name, value);
        // A value with anything but digits leaves the length at -1, meaning unknown.
        if (name == "content-length" && value.containsOnly("0123456789") && value.isNotEmpty())
            transfer.head.contentLength = value.getLargeIntValue();
    }
    return bytes;
}

// Fills in the final address, applies the https rule and offers the head to the sink. False means
// the transfer must stop, with the reason already set in the flags.
bool deliverHead(Transfer& transfer)
{
    if (transfer.headDelivered)
        return true;
    // Set before the checks, so the sink gets the head at most once although this runs for each
    // body block and again after the transfer.
    transfer.headDelivered = true;
    char* address = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &address);
    // A redirect's address comes from the server as it sent it.
    transfer.head.address =
        address != nullptr ? stringFromUtf8Replacing(address, std::strlen(address)) : juce::String();
    if (transfer.httpsOnly && !isSecureOrLoopbackAddress(transfer.head.address))
    {
        transfer.insecure = true;
        return false;
    }
    // The sink is not told of an answer of 400 or above; performRequest reports that status
    // itself.
    if (transfer.sink != nullptr && transfer.head.status < 400 && !transfer.sink->onResponseHead(transfer.head))
    {
        transfer.sinkStopped = true;
        return false;
    }
    return true;
}

// curl calls this regularly during the transfer, and a non-zero result makes it give up. This is
// where the abort flag and the stall limit take effect.
int watchProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.abort != nullptr && transfer.abort->load())
    {
        transfer.aborted = true;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    // Both directions are added, so a slow upload counts as activity while no answer has come yet.
    // With a limit of 20000 ms, the total may stand still for 20000 ms; at 20001 the transfer
    // ends.
    const curl_off_t moved = downloaded + uploaded;
    if (moved != transfer.lastMoved)
    {
        transfer.lastMoved = moved;
        transfer.lastActivity = now;
    }
    else if (std::chrono::duration_cast<std::chrono::milliseconds>(now - transfer.lastActivity).count() >
             transfer.stallTimeoutMs)
    {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

void initialiseCurlOnce()
{
    // Requests may start on several threads at once. call_once makes the others wait until the
    // first has finished the global set-up, which has to come before curl_easy_init.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

// Judges the text alone and looks up no names, so plain http to "localhost" is refused.
// Surrounding spaces and letter case don't matter.
bool isSecureOrLoopbackAddress(const juce::String& address)
{
    const auto lower = address.trim().toLowerCase();
    if (lower.startsWith("https://"))
        return true;
    if (!lower.startsWith("http://"))
        return false;
    const auto authority = lower.substring(7).upToFirstOccurrenceOf("/", false, false);
    const auto host = authority.fromLastOccurrenceOf("@", false, false).upToFirstOccurrenceOf(":", false, false);
    return host == "127.0.0.1";
}

namespace
{
WebResponse performRequest(const WebRequest& request, bool post, const juce::String& callerHeaders,
                           const WebRequestLimits& limits, WebStreamSink* sink)
{
    initialiseCurlOnce();
    WebResponse response;
    const auto address = post ? request.getAddress() : request.getAddressWithQuery();
    // Tested before a curl handle exists, so a refusal sends nothing and has nothing to free. The
    // status stays 0.
    if (limits.httpsOnly && !isSecureOrLoopbackAddress(address))
    {
        response.error = "refused to fetch over plain http: " + address;
        return response;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        response.error = "cannot start a request";
        return response;
    }

    // curl keeps a pointer to the POST body rather than a copy, so this object must stay unchanged
    // until the transfer is over.
    WebRequestText text;
    if (post)
        text = buildPostRequest(request, callerHeaders, newMultipartBoundary());
    else
        text.headers = buildGetHeaders(callerHeaders);

    curl_slist* headerList = nullptr;
    // curl wants one list entry per header line, without its line ending. Blank lines are skipped,
    // among them the one completeLine makes from empty text.
    for (const auto& line : juce::StringArray::fromLines(text.headers))
        if (line.isNotEmpty())
            headerList = curl_slist_append(headerList, line.toRawUTF8());
    // curl would add its own "Expect: 100-continue" to a large body and wait for an answer to it.
    headerList = curl_slist_append(headerList, "Expect:");
    if (limits.bypassCaches)
    {
        headerList = curl_slist_append(headerList, "Cache-Control: no-cache");
        headerList = curl_slist_append(headerList, "Pragma: no-cache");
    }

    Transfer transfer;
    transfer.curl = curl;
    transfer.sink = sink;
    transfer.httpsOnly = limits.httpsOnly;
    transfer.cap = limits.maxBodyBytes;
    transfer.abort = limits.abort;
    transfer.stallTimeoutMs = limits.stallTimeoutMs;

    curl_easy_setopt(curl, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    // Keeps curl from using signals for its time-outs, which is needed when requests run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, (long)limits.connectTimeoutMs);
    // Lets curl refuse early when the announced size is over the cap. A server may announce none,
    // so receiveBytes counts the bytes as well.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)limits.maxBodyBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receiveBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    if (limits.userAgent.isNotEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, limits.userAgent.toRawUTF8());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // Progress reports are off by default in curl; without this line watchProgress would not run,
    // and neither abort nor stall time-out would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watchProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    if (post)
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The size is given explicitly because the body may hold zero bytes, where curl would
        // otherwise take the text to end.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)text.body.getSize());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, text.body.getData());
    }

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = (int)status;
    // An empty body still reaches the sink's head (and the address check).
    if (result == CURLE_OK && status < 400)
        deliverHead(transfer);
    curl_slist_free_all(headerList);
    curl_easy_cleanup(curl);

    // The flags come before curl's own result: a callback that stops the transfer leaves curl with
    // a general write or abort error, which would hide the real reason. The status is kept in the
    // response even when it fails.
    if (transfer.insecure)
        response.error = "refused to fetch over plain http: " + transfer.head.address;
    else if (transfer.sinkStopped)
        response.error = "stopped by the receiver";
    else if (transfer.overCap || result == CURLE_FILESIZE_EXCEEDED)
        response.error = "the answer is larger than " + juce::String((juce::int64)limits.maxBodyBytes) + " bytes";
    else if (transfer.aborted)
        response.error = "cancelled";
    else if (transfer.stalled || result == CURLE_OPERATION_TIMEDOUT)
        response.error = "timed out";
    else if (result != CURLE_OK)
        response.error = curl_easy_strerror(result);
    else if (status >= 400)
        response.error = "the server answered " + juce::String(status);
    if (response.error.isNotEmpty())
        return response;
    response.ok = true;
    // Empty for a streamed request, whose blocks went to the sink.
    response.body = transfer.body.getMemoryBlock();
    return response;
}
} // namespace

WebResponse sendWebRequest(const WebRequest& request, bool post, const juce::String& callerHeaders,
                           const WebRequestLimits& limits)
{
    // Without a sink, receiveBytes collects the body in memory, up to the cap.
    return performRequest(request, post, callerHeaders, limits, nullptr);
}

WebResponse streamWebRequest(const juce::String& address, WebStreamSink& sink, const WebRequestLimits& limits)
{
    return performRequest(WebRequest(address), false, {}, limits, &sink);
}

bool readWebText(const juce::String& address, juce::String& text, const WebRequestLimits& limits)
{
    // Cleared first, so a failed request doesn't leave the caller's old text in place.
    text.clear();
    const auto response = sendWebRequest(WebRequest(address), false, {}, limits);
    if (!response.ok)
        return false;
    // The framework's decoder reads past the end of a cut-off sequence.
    return stringFromUtf8(response.body.getData(), response.body.getSize(), text);
}

bool readWebData(const juce::String& address, juce::MemoryBlock& data, const WebRequestLimits& limits)
{
    data.reset();
    auto response = sendWebRequest(WebRequest(address), false, {}, limits);
    if (!response.ok)
        return false;
    // Swapping hands the bytes over without copying a body that may be large.
    data.swapWith(response.body);
    return true;
}

// ---- operating system ---------------------------------------------------------------------------

int operatingSystemType()
{
    return (int)juce::SystemStats::getOperatingSystemType();
}

juce::String operatingSystemName()
{
    return juce::SystemStats::getOperatingSystemName();
}

juce::String windowsOperatingSystemName(int typeCode)
{
    // The codes are literals, not the framework's enumerators, so this table stays as it is if the
    // framework renumbers its own.
    switch (typeCode)
    {
    case 0x4105:
        return "Windows 2000";
    case 0x4106:
        return "Windows XP";
    case 0x4107:
        return "Windows Vista";
    case 0x4108:
        return "Windows 7";
    case 0x4109:
        return "Windows 8";
    case 0x4111:
        return "Windows 8.1 / 10";
    default:
        return "Unknown OS";
    }
}
} // namespace services
