#include "tests/plugin/PluginSupport.h"

#include <algorithm>

#include <signal.h>
#include <unistd.h>

// Gives the text after the label in the last line that starts with it, or an empty string: "planes
// 4" followed by "planes 3" gives "3". A short label also matches longer ones, so "result" finds
// "result start -1" as "start -1" until a later line replaces it.
juce::String HostRun::line(const juce::String& label) const
{
    juce::String found;
    for (const auto& text : juce::StringArray::fromLines(end.output))
        if (text.startsWith(label + " "))
            found = text.fromFirstOccurrenceOf(label + " ", false, false);
    return found;
}

PluginUser::PluginUser(const std::string& program)
{
    for (const char* folder : {"data", "config", "runtime", "cache"})
        root.file(folder).createDirectory();
    // With an empty path no link is made, which gives a user who has no program installed.
    if (!program.empty())
    {
        const auto programs = data().getChildFile("Halvane Software");
        programs.createDirectory();
        juce::File(program).createSymbolicLink(programs.getChildFile("Tamsor"), true);
    }
}

std::vector<std::string> PluginUser::environment(const std::vector<std::string>& more) const
{
    std::vector<std::string> entries{"HOME=" + root.folder.getFullPathName().toStdString(),
                                     "XDG_DATA_HOME=" + data().getFullPathName().toStdString(),
                                     "XDG_CONFIG_HOME=" + root.file("config").getFullPathName().toStdString(),
                                     "XDG_CACHE_HOME=" + root.file("cache").getFullPathName().toStdString(),
                                     "XDG_RUNTIME_DIR=" + root.file("runtime").getFullPathName().toStdString()};
    if (!display.empty())
        entries.push_back("DISPLAY=" + display);
    // A variable given again replaces the default: the system's getenv reads the first of two.
    for (const auto& entry : more)
    {
        // The name keeps its "=", so HOME= cannot match a longer name that merely begins with
        // HOME. An entry has to contain one: without it the name would be empty and match the
        // first default.
        const auto name = entry.substr(0, entry.find('=') + 1);
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        if (same != entries.end())
            *same = entry;
        else
            entries.push_back(entry);
    }
    return entries;
}

namespace
{
/** True once the process has ended (it may wait, unreaped, as a zombie). */
bool hasEnded(pid_t process)
{
    // The program's name stands in parentheses and may hold spaces or a ")" itself, so the state
    // letter is sought after the last one: "812 (Xvfb) Z 1" leaves "Z 1". An empty text means that
    // the process is gone.
    const auto stat = juce::File("/proc/" + juce::String(process) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf(")", false, false).trim().startsWithChar('Z');
}
} // namespace

PrivateDisplay::PrivateDisplay()
{
    // Far above the numbers that test runs and people use (the framework even falls back to :0 when
    // DISPLAY is unset); a number another server takes first makes this one end, and the next is
    // tried. The server writes its number to standard output once it listens.
    const int first = 300 + int(getpid() % 200);
    for (int number = first; number < first + 100; ++number)
    {
        const juce::String n(number);
        // A socket or a lock file shows that the number is taken, which saves starting a server
        // that would end at once.
        if (juce::File("/tmp/.X11-unix/X" + n).exists() || juce::File("/tmp/.X" + n + "-lock").exists())
            continue;
        const auto numberFile = mFolder.file("display" + n + ".txt");
        mServer = std::make_unique<test_support::SpawnedProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", ":" + n.toStdString(), "-displayfd", "1", "-screen", "0",
                                     "1920x1200x24", "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{}, numberFile);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000u;
        // Leaves early when the server could not start or has ended, so a taken number does not
        // cost the full 20 seconds.
        while (mServer->started() && !hasEnded(mServer->processId()) && juce::Time::getMillisecondCounter() < deadline)
        {
            // Only the complete number counts; an empty or half-written file is read again after
            // the pause.
            if (numberFile.loadFileAsString().trim() == n)
            {
                mName = ":" + n.toStdString();
                return;
            }
            juce::Thread::sleep(50);
        }
        // Drops this server before the next number is tried. If every number fails, the pointer
        // stays null and the destructor has nothing to stop.
        mServer.reset();
    }
}

PrivateDisplay::~PrivateDisplay()
{
    if (mServer != nullptr && mServer->started())
    {
        kill(mServer->processId(), SIGTERM);
        mServer->waitForEnd(5000);
    }
}

HostRun PluginUser::runHost(const std::vector<std::string>& options, const std::vector<std::string>& extra,
                            int timeoutMs) const
{
    std::vector<std::string> arguments{TAMSOR_TESTHOST, "--plugin", TAMSOR_PLUGIN_MODULE};
    arguments.insert(arguments.end(), options.begin(), options.end());
    test_support::SpawnedProcess host(arguments, environment(extra), root.file("host-output.txt"), true);
    HostRun run;
    // A host that outlives the timeout leaves finished false, and its exit code is then not
    // checked.
    run.end = host.waitForEnd(timeoutMs);
    // The host ends every run it completes with 0; anything else is the sanitizers' report (a leak
    // in the plug-in, say) at its exit.
    if (run.end.finished)
    {
        EXPECT_EQ(run.end.exitCode, 0) << run.end.output;
    }
    const auto last = run.line("result");
    // Without a "result" line the field keeps its initial value, so a host that broke off early is
    // not taken for one that reported 0.
    if (last.isNotEmpty())
        run.result = last.getIntValue();
    return run;
}

juce::Image makeInputPicture(int width, int height)
{
    // Red rises from left to right and green from top to bottom, so a shifted or flipped copy
    // differs: at width 37, column 18 has red 18 * 255 / 36 = 127. The max avoids a division by
    // zero for a single row or column, and full alpha keeps the colours exact in JUCE's
    // premultiplied pixels.
    juce::Image image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(x, y,
                             juce::Colour(juce::uint8(x * 255 / std::max(1, width - 1)),
                                          juce::uint8(y * 255 / std::max(1, height - 1)),
                                          juce::uint8((x * 7 + y * 3) & 255), juce::uint8(255)));
    return image;
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // JUCE's output stream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

juce::Image readPng(const juce::File& file)
{
    juce::FileInputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() ? png.decodeImage(stream) : juce::Image();
}
