/*
 * Entry points through which the application configures and drives the updater. They pass settings
 * on to UpdaterConfig, and at start-up decide from stored values whether to ask for permission,
 * start a check or do nothing. The functions that touch stored settings, threads or the interface
 * run their bodies in a wrapper that logs exceptions.
 */
#include "services/updater/Updater.h"

#include "services/WebRequest.h"
#include "services/updater/UpdateChecker.h"
#include "services/updater/UpdaterSettings.h"
#include "services/updater/UpdaterUI.h"

#include <cstdlib>
#include <ctime>

namespace updater
{
namespace
{
constexpr int defaultCheckInterval = 86400;

/** Runs an entry point's body; failures are logged, never thrown. */
template <typename Body> void guarded(Body body)
{
    try
    {
        body();
    }
    catch (...)
    {
        logCurrentUpdaterError();
    }
}
} // namespace

void updaterSetAppcastURL(const std::string& url)
{
    guarded([&] { UpdaterConfig::setAppcastUrl(url); });
}

void updaterSetLanguage(const std::string& localeName)
{
    UpdaterConfig::setLanguage(localeName);
}

void updaterSetCanShutdownCallback(int (*hook)())
{
    UpdaterConfig::setCanShutdownHook(hook);
}

void updaterSetShutdownRequestCallback(void (*hook)())
{
    UpdaterConfig::setShutdownRequestHook(hook);
}

int updaterGetUpdateCheckInterval()
{
    int interval = defaultCheckInterval;
    // The default is set beforehand, so it also stands when reading throws.
    guarded([&] { interval = UpdaterSettings::ReadInt("UpdateInterval").value_or(defaultCheckInterval); });
    return interval;
}

std::string languageFromEnvironment()
{
    // The first variable that isn't empty decides, even when it is "C". "de_DE.UTF-8" is cut at
    // the dot to "de_DE".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == 0)
            continue;
        std::string locale = value;
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale == "C" || locale == "POSIX")
            return {};
        return locale;
    }
    return {};
}

void updaterInit()
{
    guarded(
        []
        {
            if (UpdaterConfig::language().empty())
                UpdaterConfig::setLanguage(languageFromEnvironment());
            // Must come before a check can lead to a new download, which stores its own folder
            // under the same setting.
            removeDownloadFolder();
            const auto check = UpdaterSettings::ReadBool("CheckForUpdates");
            // Three states: no value means the user hasn't been asked, false means no automatic
            // checks, true goes on to the interval.
            if (!check)
            {
                if (UpdaterSettings::ReadBool("DidRunOnce").value_or(false))
                    UI::AskForPermission();
                else
                    UpdaterSettings::WriteBool("DidRunOnce", true);
                return;
            }
            if (!*check)
                return;
            // Without a stored time the last check counts as 1970, so one is due at once.
            const std::int64_t last = UpdaterSettings::ReadTime("LastCheckTime").value_or(0);
            const std::int64_t now = (std::int64_t)std::time(nullptr);
            if (now - last >= (std::int64_t)updaterGetUpdateCheckInterval())
                startUpdateCheck(false);
        });
}

void updaterCheckUpdateWithUI()
{
    guarded(
        []
        {
            // Shown before the thread starts, so a quick result can't be overwritten by the
            // checking state.
            UI::ShowCheckingForUpdates();
            startUpdateCheck(true);
        });
}

void updaterCleanup()
{
    guarded(
        []
        {
            // The order matters: forbidding checks first keeps a new one from starting behind the
            // stop, and the interface ends last because running checks report to it.
            setChecksAllowed(false);
            Thread::stopAllSelfDeletingThreads();
            UI::Shutdown();
        });
}

std::string updaterAppcastAddress()
{
    const auto server = services::makerWebServer();
    const auto host = server.upToFirstOccurrenceOf(":", false, false);
    return ((host == "127.0.0.1" ? "http://" : "https://") + server + "/Updates/tamsorWinRSS.xml").toStdString();
}
} // namespace updater
