#pragma once
// The check for crash dumps left by earlier runs, and the upload of one of them with a short
// description of the computer to the maker's web server.
#include "services/WebRequest.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace services
{
/** "<appdata>/HalvaneCommon/CrashDumps": where the crash handler leaves its dumps. */
juce::File crashDumpFolder();
/** "<appdata>/HalvaneCommon/Crashes.plist": key "crashDumpNames", the dump names already seen. */
juce::File crashListFile();

/** Dumps larger than this are listed as seen but never uploaded. */
inline constexpr juce::int64 maxUploadedDumpBytes = 8 * 1024 * 1024;

/** Asks the user whether to send; true for OK. The default shows the system's OK/Cancel box
    without icon (message thread only). */
using CrashReportPrompt = std::function<bool(const juce::String& title, const juce::String& message)>;
/** Replaces the prompt; an empty function restores the default. */
void setCrashReportPrompt(CrashReportPrompt prompt);

/** Finds the dumps not seen before, adds all of them to the list, and when there are any asks once
    whether to send; on OK sends the first new one (by name) of at most maxUploadedDumpBytes on the
    calling thread. The application's name goes with it. Failures are silent. */
void checkForCrashReports(const juce::String& appName);

/** The computer's description that goes with a report: "Name : value" lines joined by "\r\n". */
juce::String crashReportSystemDescription();

/** Uploads one dump. Runs its work on the thread that calls run (the check calls it directly). */
class SxEmailCrashesThread : public juce::Thread
{
public:
    SxEmailCrashesThread(const juce::String& name, const juce::File& dump, const juce::String& appName);
    ~SxEmailCrashesThread() override;

    /** POST to "/style/js/emailcrashvtwo.php" with "message" (the application's name), "filename",
        "sysinfo" and the dump as the "crashdump" file field ("text/plain"). The answer is not used. */
    void run() override;

private:
    juce::File mDump;
    juce::String mAppName;
};
} // namespace services
