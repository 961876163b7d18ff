// Stands in for the application in the plug-in's tests: takes the request like the program does and
// answers by TAMSOR_FAKE_MODE: "invert" (default) writes the inverted picture and its marker,
// "nothing" consumes the request and ends, "wait" waits until it is terminated. It leaves notes in
// the local data folder: fake-started (pid and argument), fake-request.dat, fake-seen-action,
// fake-terminated.
#include "tests/support/ExchangeRequests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string dataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    return data != nullptr ? data : "/tmp";
}

char terminatedNote[4096];

extern "C" void onTerminate(int)
{
    const int fd = open(terminatedNote, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        close(fd);
    _exit(175);
}

void writeText(const std::string& path, const std::string& text)
{
    test_support::writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}
} // namespace

int main(int argc, char** argv)
{
    const std::string data = dataFolder();
    std::snprintf(terminatedNote, sizeof terminatedNote, "%s/fake-terminated", data.c_str());
    signal(SIGTERM, onTerminate);
    const char* modeText = std::getenv("TAMSOR_FAKE_MODE");
    const std::string mode = modeText != nullptr ? modeText : "invert";
    writeText(data + "/fake-started", std::to_string(getpid()) + " [" + (argc > 1 ? argv[1] : "") + "]");
    if (mode == "decoy")
    {
        for (;;)
            pause();
    }

    const std::string requestPath = data + "/.HalvImg.dat";
    if (access((data + "/.HalvFlag.dat").c_str(), F_OK) != 0)
        return 174;
    const auto requestBytes = test_support::readFileBytes(requestPath);
    test_support::writeFileBytes(data + "/fake-request.dat", requestBytes);
    const auto request = test_support::parseExchangeRequest(requestBytes);
    if (!request)
        return 174;
    writeText(data + "/fake-seen-action", request->actionText);
    std::remove(requestPath.c_str());

    if (mode == "wait")
        for (;;)
            pause();
    if (mode == "nothing")
        return 0;

    test_support::ExchangeResult result;
    result.name = "Tamsor";
    result.actionDocument = "<fake>\n  <inverted/>\n</fake>";
    result.pixels = request->pixels;
    const bool wide = request->imageMode == 10 || request->imageMode == 11;
    if (wide)
        for (size_t i = 0; i + 1 < result.pixels.size(); i += 2)
        {
            const int value = 32768 - std::min(32768, result.pixels[i] | (result.pixels[i + 1] << 8));
            result.pixels[i] = uint8_t(value);
            result.pixels[i + 1] = uint8_t(value >> 8);
        }
    else
        for (auto& byte : result.pixels)
            byte = uint8_t(255 - byte);
    test_support::writeFileBytes(requestPath, test_support::exchangeResultBytes(result));
    writeText(data + "/.HalvData.dat", std::string("\x20\0\0\0", 4));
    return 0;
}
