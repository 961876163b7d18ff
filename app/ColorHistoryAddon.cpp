/*
 * Holds the recent colours in memory, with added ones at the front, and copies them to a
 * properties file and to or from a project's property set. Loading and saving share one store:
 * while another process holds the file, mWaitingFile carries that store from call to call, and
 * mUnread says that the list does not yet contain the file's colours. A timer, or a save that
 * comes sooner, notices that the read is done and lets takeFileRead join both lists.
 * mReplacedMeanwhile decides how they are joined, so it has to be set before the save that follows
 * a replacement.
 */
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
// Falls back to the delegate's name when no JUCE application object exists. With neither the
// result is empty, which openHistoryFile treats as having no place for the file.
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

// Clamps before narrowing, so a damaged value cannot wrap round: 300 gives 255 and -5 gives 0,
// where a bare cast would turn 300 into 44.
uint8_t channel(int value)
{
    return (uint8_t)juce::jlimit(0, 255, value);
}

/** The first `limit` colours kept in a history file's values; absent ones are transparent black. */
std::vector<SxPixel> colorsOf(const juce::StringPairArray& values, int limit)
{
    std::vector<SxPixel> colors;
    for (int i = 0; i < limit; ++i)
    {
        const juce::String index(i);
        // The pixel is filled alpha first, then red, green and blue. A missing key reads as an
        // empty string, whose integer value is 0.
        colors.push_back({channel(values["alpha" + index].getIntValue()), channel(values["red" + index].getIntValue()),
                          channel(values["green" + index].getIntValue()),
                          channel(values["blue" + index].getIntValue())});
    }
    return colors;
}
} // namespace

// Walks `meanwhile` from its end, because each insertion goes to the front and this keeps its
// order. With file colours A, B, C, meanwhile D, A and an empty slot, and a limit of 3, the empty
// slot and A are skipped, D goes in front, and D, A, B, C is cut to D, A, B. Empty slots have to
// be skipped, or the padding of an unread list would push out the file's colours.
std::vector<SxPixel> ColorHistoryAddon::colorsReadLate(const std::vector<SxPixel>& fromFile,
                                                       const std::vector<SxPixel>& meanwhile, bool replaced, int limit)
{
    auto colors = replaced ? meanwhile : fromFile;
    if (!replaced)
        for (auto color = meanwhile.rbegin(); color != meanwhile.rend(); ++color)
            if (color->toPacked() != 0 &&
                std::none_of(colors.begin(), colors.end(), [&](SxPixel c) { return sameColor(c, *color); }))
                colors.insert(colors.begin(), *color);
    if ((int)colors.size() > limit)
        colors.resize((size_t)limit);
    return colors;
}

juce::File ColorHistoryAddon::getColorHistoryFile()
{
    return historyFileOptions().getDefaultFile();
}

std::unique_ptr<juce::PropertiesFile> ColorHistoryAddon::openHistoryFile()
{
    // Moving the store out leaves mWaitingFile null, so the caller has to hand it back through
    // keepWhileWaiting once done, or a store that still waits would be closed.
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
        // Pushed even without a file, so the list has mLimit entries after every load.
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
    // Stopped before the load, which starts the timer again if the file still cannot be read.
    mReadPoll.stopTimer();
    // The store took the colours saved meanwhile onto the file's; what came after its read goes on.
    const auto meanwhile = mColors;
    // Both the list and the flag are copied first, because loadColorHistory overwrites them.
    const bool replaced = mReplacedMeanwhile;
    loadColorHistory();
    mColors = colorsReadLate(mColors, meanwhile, replaced, mLimit);
    saveColorHistory();
    tellListener(false);
}

void ColorHistoryAddon::saveColorHistory()
{
    // Read since the last save: the colours of the meanwhile go onto the file's first.
    if (mUnread && mWaitingFile != nullptr && !propertiesFileWaitsToRead(*mWaitingFile))
    {
        // takeFileRead saves the joined list itself. Its load has renewed mUnread by then, so that
        // inner save goes on to the writing below.
        takeFileRead();
        return;
    }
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
    // Not read yet: the store puts the file's colours after these once it reads it, its last save
    // too, so that a colour picked meanwhile is kept however the program ends.
    if (mUnread)
        mergeWhenReadLate(*file,
                          [replaced = mReplacedMeanwhile, limit = mLimit](const juce::StringPairArray& fromFile,
                                                                          const juce::StringPairArray& now)
                          {
                              // Starting from the file's values keeps keys that are not among the
                              // colours. The lambda holds copies of the flag and limit and uses no
                              // member, so it does not depend on this object when the store runs
                              // it later.
                              auto values = fromFile;
                              const auto colors =
                                  colorsReadLate(colorsOf(fromFile, limit), colorsOf(now, limit), replaced, limit);
                              for (size_t i = 0; i < colors.size(); ++i)
                              {
                                  const juce::String index((int)i);
                                  values.set("red" + index, juce::String(colors[i].r));
                                  values.set("green" + index, juce::String(colors[i].g));
                                  values.set("blue" + index, juce::String(colors[i].b));
                                  values.set("alpha" + index, juce::String(colors[i].a));
                              }
                              return values;
                          });
    saveSettingsIfNeeded(file.get());
    keepWhileWaiting(std::move(file));
}

void ColorHistoryAddon::saveToDocument(SxPropertySet& set) const
{
    // The count is the list's real size, which after a project's palette or setColors may differ
    // from mLimit.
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
    // A project may bring more than mLimit colours, and they all stay until the next addColor cuts
    // the list: 100 loaded colours become 27 then.
    mColors.clear();
    for (int i = 0; i < count; ++i)
    {
        const juce::String index(i);
        mColors.push_back({channel(set.getIntValue("ColorAlpha" + index)), channel(set.getIntValue("ColorRed" + index)),
                           channel(set.getIntValue("ColorGreen" + index)),
                           channel(set.getIntValue("ColorBlue" + index))});
    }
    tellListener(false);
    // Set before saving, since the save may join the lists at once or hand the flag to the late
    // merge. Without it the file's old colours would come back behind the project's palette.
    mReplacedMeanwhile = mUnread;
    saveColorHistory();
}

bool ColorHistoryAddon::containsColor(SxPixel color) const
{
    return std::any_of(mColors.begin(), mColors.end(), [&](SxPixel c) { return sameColor(c, color); });
}

// A colour already in the list keeps its place and nothing is saved or told. With 27 entries, a
// new one makes 28 and the last is dropped.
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
            // Each erasure is matched by an append, so the size stays the same and the loop ends
            // even when the colour removed is transparent black itself.
            mColors.push_back(SxPixel());
        }
    }
    saveColorHistory();
    tellListener(true);
}

// Takes the list at any length and, unlike the other changes, does not tell the listener.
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

// The listener receives its own copy of the list, so it may change the history from inside the
// call without disturbing what it was given.
void ColorHistoryAddon::tellListener(bool single)
{
    if (mListener != nullptr)
        mListener->colorHistoryChanged(mColors, single);
}
