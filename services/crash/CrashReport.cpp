/*
 * Looks for dump files whose names are not yet in a kept list, offers to upload one of them, and
 * saves the list again. The check reads the list into an XML tree and takes the seen names out of
 * it, then adds the new names while it walks the dump folder. The same tree goes back to the
 * writer, so values under other keys survive the rewrite. The upload runs to its end on the
 * calling thread before the list is saved. The only state shared between calls in memory is the
 * replaceable prompt, guarded by its own lock.
 */
#include "services/crash/CrashReport.h"

#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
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
    // The prompt is copied under the lock and called after its release. It can wait for the user
    // as long as it likes, or call setCrashReportPrompt itself, without blocking on this
    // non-recursive mutex.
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

constexpr const char* dumpNamesKey = "crashDumpNames";

/** The list file in the framework's properties form; the maker's other applications share it, so
    the checked parser reads it and its other values are kept. Null when it is missing or damaged. */
std::unique_ptr<juce::XmlElement> readCrashList()
{
    auto root = parseXmlFile(crashListFile());
    return root != nullptr && root->hasTagName("PROPERTIES") ? std::move(root) : nullptr;
}

juce::StringArray seenDumpNames(const juce::XmlElement* list)
{
    juce::StringArray seen;
    if (list == nullptr)
        return seen;
    for (auto* value : list->getChildWithTagNameIterator("VALUE"))
    {
        if (value->getStringAttribute("name") != dumpNamesKey)
            continue;
        // Stored as a child element, or as its text in "val" when the writer kept it as a string.
        std::unique_ptr<juce::XmlElement> fromText;
        // In the element form this child is the wrapper around the entries. In the text form the
        // parsed root takes that place, and fromText must stay alive while names points into it.
        const juce::XmlElement* names = value->getFirstChildElement();
        if (names == nullptr)
            names = (fromText = parseXmlText(value->getStringAttribute("val"))).get();
        if (names != nullptr)
            for (auto* entry : names->getChildIterator())
                seen.add(entry->getStringAttribute("name"));
    }
    return seen;
}

void writeCrashList(std::unique_ptr<juce::XmlElement> list, const juce::StringArray& seen)
{
    if (list == nullptr)
        list = std::make_unique<juce::XmlElement>("PROPERTIES");
    for (auto* value = list->getFirstChildElement(); value != nullptr;)
    {
        // The next sibling is fetched first because removeChildElement deletes the current
        // element. Every entry under the key goes, so duplicates end up as the single one added
        // below.
        auto* next = value->getNextElement();
        if (value->hasTagName("VALUE") && value->getStringAttribute("name") == dumpNamesKey)
            list->removeChildElement(value, true);
        value = next;
    }
    auto* value = list->createNewChildElement("VALUE");
    value->setAttribute("name", dumpNamesKey);
    auto* names = value->createNewChildElement(dumpNamesKey);
    for (const auto& name : seen)
        names->createNewChildElement("dump")->setAttribute("name", name);
    if (platform::makeFolders(crashListFile().getParentDirectory()).wasOk())
    {
        // The local string owns the bytes that toRawUTF8 points to, so it has to outlive the
        // write.
        const auto text = list->toString();
        platform::writeKeptFile(crashListFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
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
    auto list = readCrashList();
    juce::StringArray seen = seenDumpNames(list.get());

    auto dumps = crashDumpFolder().findChildFiles(juce::File::findFiles, true, "*");
    dumps.sort(); // the first new dump is the first by name, whatever the folder's order
    juce::File toSend;
    bool newCrash = false;
    for (const auto& dump : dumps)
    {
        // Names are compared without their folder, although the search goes into subfolders.
        if (seen.contains(dump.getFileName()))
            continue;
        seen.add(dump.getFileName());
        // Set for oversized dumps too. With new dumps a (9 MB), b (1 MB) and c (1 MB), all three
        // are listed and b is the one offered.
        newCrash = true;
        // A dump this large is no crash dump of ours and would not fit in one request.
        if (toSend == juce::File() && dump.getSize() <= maxUploadedDumpBytes)
            toSend = dump;
    }

    // When every new dump is too large, toSend is still the empty file and the user is not asked.
    if (newCrash && toSend != juce::File() &&
        askToSend("Send Crash Report?",
                  "We detected that a Halvane App crashed the last time it ran. Would you like to "
                  "send the crash report?"))
    {
        SxEmailCrashesThread upload("SxInfoWizardControllerEmailThread", toSend, appName);
        upload.run();
    }

    // Saved whatever the user answered, so a refused dump is not offered again at the next check.
    writeCrashList(std::move(list), seen);
}

juce::String crashReportSystemDescription()
{
    using juce::SystemStats;
    juce::StringArray lines;
    // Pointer size tells how the program was built, not what the system is: a 32-bit build on a
    // 64-bit system reports x32 here and x64 under OS Architecture.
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
    // Waits without a time limit, since run uses members that are destroyed right after this body.
    // When run was called directly no thread was started, and this returns at once.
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
