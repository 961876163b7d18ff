#include "services/crash/CrashReport.h"

#include "platform/ShellFolders.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace services
{
namespace
{
std::mutex promptLock;
CrashReportPrompt replacedPrompt;

bool askWithMessageBox(const juce::String& title, const juce::String& message)
{
    return juce::NativeMessageBox::showOkCancelBox(juce::MessageBoxIconType::NoIcon, title, message, nullptr, nullptr);
}

bool askToSend(const juce::String& title, const juce::String& message)
{
    CrashReportPrompt prompt;
    {
        const std::lock_guard<std::mutex> hold(promptLock);
        prompt = replacedPrompt;
    }
    return prompt ? prompt(title, message) : askWithMessageBox(title, message);
}

juce::File halvaneCommonFolder()
{
    return platform::roamingAppDataFolder().getChildFile("HalvaneCommon");
}
} // namespace

juce::File crashDumpFolder()
{
    return halvaneCommonFolder().getChildFile("CrashDumps");
}

juce::File crashListFile()
{
    return halvaneCommonFolder().getChildFile("Crashes.plist");
}

void setCrashReportPrompt(CrashReportPrompt prompt)
{
    const std::lock_guard<std::mutex> hold(promptLock);
    replacedPrompt = std::move(prompt);
}

void checkForCrashReports(const juce::String& appName)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Crashes";
    options.filenameSuffix = "plist";
    options.folderName = "HalvaneCommon";
    juce::PropertiesFile settings(crashListFile(), options);

    juce::StringArray seen;
    if (auto names = settings.getXmlValue("crashDumpNames"))
        for (auto* entry : names->getChildIterator())
            seen.add(entry->getStringAttribute("name"));

    auto dumps = crashDumpFolder().findChildFiles(juce::File::findFiles, true, "*");
    dumps.sort(); // the first new dump is the first by name, whatever the folder's order
    juce::File toSend;
    bool newCrash = false;
    for (const auto& dump : dumps)
    {
        if (seen.contains(dump.getFileName()))
            continue;
        seen.add(dump.getFileName());
        newCrash = true;
        // A dump this large is no crash dump of ours and would not fit in one request.
        if (toSend == juce::File() && dump.getSize() <= maxUploadedDumpBytes)
            toSend = dump;
    }

    if (newCrash && toSend != juce::File() &&
        askToSend("Send Crash Report?",
                  "We detected that a Halvane App crashed the last time it ran. Would you like to "
                  "send the crash report?"))
    {
        SxEmailCrashesThread upload("SxInfoWizardControllerEmailThread", toSend, appName);
        upload.run();
    }

    juce::XmlElement names("crashDumpNames");
    for (const auto& name : seen)
        names.createNewChildElement("dump")->setAttribute("name", name);
    settings.setValue("crashDumpNames", &names);
    settings.saveIfNeeded();
}

juce::String crashReportSystemDescription()
{
    using juce::SystemStats;
    juce::StringArray lines;
    lines.add(juce::String("App Architecture : ") + (sizeof(void*) == 8 ? "x64" : "x32"));
    lines.add("CPU Vendor : " + SystemStats::getCpuVendor());
    lines.add("CPU Speed : " + juce::String(SystemStats::getCpuSpeedInMegahertz()) + " mhz");
    lines.add("CPU Num of Cores/Threads : " + juce::String(SystemStats::getNumCpus()));
    lines.add("Memory Size : " + juce::String(SystemStats::getMemorySizeInMegabytes()) + " mbs");
    lines.add("OS Name : " + operatingSystemName());
    lines.add(juce::String("OS Architecture : ") + (SystemStats::isOperatingSystem64Bit() ? "x64" : "x32"));
    lines.add("OS Type : " + juce::String(operatingSystemType()));
    return lines.joinIntoString("\r\n");
}

SxEmailCrashesThread::SxEmailCrashesThread(const juce::String& name, const juce::File& dump,
                                           const juce::String& appName)
    : juce::Thread(name), mDump(dump), mAppName(appName)
{
}

SxEmailCrashesThread::~SxEmailCrashesThread()
{
    stopThread(-1);
}

void SxEmailCrashesThread::run()
{
    const auto request = WebRequest(makerServerAddress("/style/js/emailcrashvtwo.php"))
                             .withParameter("message", mAppName)
                             .withParameter("filename", mDump.getFileName())
                             .withParameter("sysinfo", crashReportSystemDescription())
                             .withFileToUpload("crashdump", mDump, "text/plain");
    sendWebRequest(request, true);
}
} // namespace services
