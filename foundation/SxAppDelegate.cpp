#include "foundation/SxAppDelegate.h"

#include "platform/ProcessFolder.h"
#include "platform/ShellFolders.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace
{
std::atomic<SxAppDelegate*> registeredDelegate{nullptr};

struct HeldFolder
{
    std::mutex lock;
    std::unique_ptr<platform::ProcessFolder> folder;
    juce::String problem; ///< why the last claim made no folder
};

HeldFolder& heldFolder();

void recordHeldFolderEnded()
{
    auto& held = heldFolder();
    const std::lock_guard<std::mutex> guard(held.lock);
    if (held.folder != nullptr)
        held.folder->recordEnded();
}

HeldFolder& heldFolder()
{
    // Never destroyed: images released during the process's end still ask for their swap files.
    // So a clean end records the folder let go on its own, where locks are refused and only the
    // record tells.
    static auto* held = []
    {
        auto* made = new HeldFolder();
        std::atexit(recordHeldFolderEnded);
        return made;
    }();
    return *held;
}
} // namespace

void SxAppDelegate::setInstance(SxAppDelegate* delegate) noexcept
{
    registeredDelegate.store(delegate);
}

SxAppDelegate* SxAppDelegate::getInstance() noexcept
{
    return registeredDelegate.load();
}

juce::String getSxAppName()
{
    const auto* delegate = SxAppDelegate::getInstance();
    return delegate != nullptr ? delegate->getAppName() : juce::String();
}

juce::String getSxDataFolderName()
{
    const auto* delegate = SxAppDelegate::getInstance();
    return delegate != nullptr ? delegate->getDataFolderName() : juce::String();
}

juce::File getSxAppDataFolder()
{
    const auto name = getSxAppName();
    // A name with separators or ".." would put files outside the application's folder.
    if (name.isEmpty() || name.containsAnyOf("/\\") || name == "." || name == "..")
        return {};
    return platform::roamingAppDataFolder().getChildFile(name);
}

juce::File getSxProcessFolder()
{
    const auto dataFolder = getSxAppDataFolder();
    if (dataFolder == juce::File())
        return {};
    auto* held = &heldFolder();
    const std::lock_guard<std::mutex> guard(held->lock);
    const auto parent = dataFolder.getChildFile("Processes");
    if (held->folder == nullptr || held->folder->parent() != parent || !held->folder->stillHeld())
    {
        held->folder.reset();
        held->problem = {};
        held->folder = platform::ProcessFolder::claim(parent, isSxProcessFolderFileName, &held->problem);
    }
    return held->folder != nullptr ? held->folder->folder() : juce::File();
}

juce::String getSxProcessFolderProblem()
{
    const std::lock_guard<std::mutex> guard(heldFolder().lock);
    return heldFolder().problem;
}

bool isSxProcessFolderFileName(const std::string& name)
{
    const std::string copy = sxPhotoCopyFileName;
    if (name == copy || name == copy + ".part")
        return true;
    // Swap files: the image's id, a count.
    const auto dot = name.find('.');
    if (dot == 0 || dot == std::string::npos || name.compare(dot, std::string::npos, ".tmp") != 0)
        return false;
    for (size_t i = 0; i < dot; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}
