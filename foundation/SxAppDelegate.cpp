#include "foundation/SxAppDelegate.h"

#include "platform/ShellFolders.h"

#include <atomic>

namespace
{
std::atomic<SxAppDelegate*> registeredDelegate{nullptr};
}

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
