#include "app/ColorHistoryAddon.h"

#include "app/AppSettingsFile.h"
#include "foundation/FileProblems.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxPropertySet.h"
#include "platform/SettingsFile.h"
#include "platform/ShellFolders.h"

#include <algorithm>

namespace
{
juce::String historyFolderName()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationName();
    auto* delegate = SxAppDelegate::getInstance();
    return delegate != nullptr ? delegate->getAppName() : juce::String();
}

juce::PropertiesFile::Options historyFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Color History";
    options.filenameSuffix = "plist";
    options.folderName = historyFolderName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    platform::pinToRoamingAppData(options);
    return options;
}

bool sameColor(SxPixel a, SxPixel b)
{
    return a.toPacked() == b.toPacked();
}

uint8_t channel(int value)
{
    return (uint8_t)juce::jlimit(0, 255, value);
}
} // namespace

juce::File ColorHistoryAddon::getColorHistoryFile()
{
    return historyFileOptions().getDefaultFile();
}

std::unique_ptr<juce::PropertiesFile> ColorHistoryAddon::openHistoryFile()
{
    if (mWaitingFile != nullptr)
        return std::move(mWaitingFile);
    if (historyFolderName().isEmpty())
        return nullptr;
    return openCheckedPropertiesFile(historyFileOptions());
}

void ColorHistoryAddon::keepWhileWaiting(std::unique_ptr<juce::PropertiesFile> file)
{
    // The window's thread never waits for another process: the store saves once it lets go.
    if (file != nullptr && propertiesFileWaitsForAnotherProcess(*file))
        mWaitingFile = std::move(file);
}

void ColorHistoryAddon::loadColorHistory()
{
    auto file = openHistoryFile();
    mColors.clear();
    for (int i = 0; i < mLimit; ++i)
    {
        SxPixel color;
        if (file != nullptr)
        {
            const juce::String index(i);
            color = {channel(file->getIntValue("alpha" + index)), channel(file->getIntValue("red" + index)),
                     channel(file->getIntValue("green" + index)), channel(file->getIntValue("blue" + index))};
        }
        mColors.push_back(color);
    }
    mUnread = file != nullptr && propertiesFileWaitsToRead(*file);
    mReplacedMeanwhile = false;
    keepWhileWaiting(std::move(file));
    if (mUnread)
        mReadPoll.startTimer(100);
}

void ColorHistoryAddon::takeFileRead()
{
    if (mWaitingFile != nullptr && propertiesFileWaitsToRead(*mWaitingFile))
        return;
    mReadPoll.stopTimer();
    const auto meanwhile = mColors;
    const bool replaced = mReplacedMeanwhile;
    loadColorHistory();
    if (replaced)
        mColors = meanwhile;
    else
        for (auto color = meanwhile.rbegin(); color != meanwhile.rend(); ++color)
            if (color->toPacked() != 0 && !containsColor(*color))
                mColors.insert(mColors.begin(), *color);
    if ((int)mColors.size() > mLimit)
        mColors.resize((size_t)mLimit);
    saveColorHistory();
    tellListener(false);
}

void ColorHistoryAddon::saveColorHistory()
{
    // Saved once the file is read: what this process changed meanwhile goes onto the file's.
    if (mUnread)
        return;
    auto file = openHistoryFile();
    if (file == nullptr)
        return;
    for (size_t i = 0; i < mColors.size(); ++i)
    {
        const juce::String index((int)i);
        file->setValue("red" + index, (int)mColors[i].r);
        file->setValue("green" + index, (int)mColors[i].g);
        file->setValue("blue" + index, (int)mColors[i].b);
        file->setValue("alpha" + index, (int)mColors[i].a);
    }
    saveSettingsIfNeeded(file.get());
    keepWhileWaiting(std::move(file));
}

void ColorHistoryAddon::saveToDocument(SxPropertySet& set) const
{
    set.setInt("totalColors", (int)mColors.size());
    for (size_t i = 0; i < mColors.size(); ++i)
    {
        const juce::String index((int)i);
        set.setInt("ColorRed" + index, mColors[i].r);
        set.setInt("ColorGreen" + index, mColors[i].g);
        set.setInt("ColorBlue" + index, mColors[i].b);
        set.setInt("ColorAlpha" + index, mColors[i].a);
    }
}

void ColorHistoryAddon::loadFromDocument(const SxPropertySet& set)
{
    // The count comes from a file: bounded before it sizes anything.
    const int count = juce::jlimit(0, maxDocumentColors, set.getIntValue("totalColors", mLimit));
    mColors.clear();
    for (int i = 0; i < count; ++i)
    {
        const juce::String index(i);
        mColors.push_back({channel(set.getIntValue("ColorAlpha" + index)), channel(set.getIntValue("ColorRed" + index)),
                           channel(set.getIntValue("ColorGreen" + index)),
                           channel(set.getIntValue("ColorBlue" + index))});
    }
    tellListener(false);
    mReplacedMeanwhile = mUnread;
    saveColorHistory();
}

bool ColorHistoryAddon::containsColor(SxPixel color) const
{
    return std::any_of(mColors.begin(), mColors.end(), [&](SxPixel c) { return sameColor(c, color); });
}

void ColorHistoryAddon::addColor(SxPixel color)
{
    if (containsColor(color))
        return;
    mColors.insert(mColors.begin(), color);
    if ((int)mColors.size() > mLimit)
        mColors.resize((size_t)mLimit);
    saveColorHistory();
    tellListener(true);
}

void ColorHistoryAddon::removeColor(SxPixel color)
{
    if (!containsColor(color))
        return;
    // The entry that moves into an erased place is not looked at again: of two neighbours only the
    // first goes.
    for (size_t i = 0; i < mColors.size(); ++i)
    {
        if (sameColor(mColors[i], color))
        {
            mColors.erase(mColors.begin() + (std::ptrdiff_t)i);
            mColors.push_back(SxPixel());
        }
    }
    saveColorHistory();
    tellListener(true);
}

void ColorHistoryAddon::setColors(const std::vector<SxPixel>& colors)
{
    mColors = colors;
    mReplacedMeanwhile = mUnread;
    saveColorHistory();
}

void ColorHistoryAddon::resetColors()
{
    mColors.assign((size_t)mLimit, SxPixel());
    mReplacedMeanwhile = mUnread;
    tellListener(true);
    saveColorHistory();
}

void ColorHistoryAddon::tellListener(bool single)
{
    if (mListener != nullptr)
        mListener->colorHistoryChanged(mColors, single);
}
