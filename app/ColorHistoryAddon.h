#pragma once
// The recently used colours: kept in their own settings file "<appdata>/<app>/Color History.plist"
// and carried inside project files, so that a project brings its palette with it. Message thread.
#include "foundation/SxPixel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class SxPropertySet;

/** Told about every change of the history. */
class ColorHistoryListener
{
public:
    virtual ~ColorHistoryListener() = default;
    /** `single` is true for one addition or removal and for a reset, false after a project's
        palette replaced the list. */
    virtual void colorHistoryChanged(std::vector<SxPixel> colors, bool single) = 0;
};

class ColorHistoryAddon
{
public:
    /** The number of colours kept, and loaded at start-up. */
    static constexpr int defaultLimit = 27;
    /** The most colours a project may bring; larger or damaged counts are cut to this. */
    static constexpr int maxDocumentColors = 256;

    ColorHistoryAddon() = default;
    ColorHistoryAddon(const ColorHistoryAddon&) = delete;
    ColorHistoryAddon& operator=(const ColorHistoryAddon&) = delete;

    /** Reads `limit` colours from the history file; absent ones are transparent black. A file
        another process holds a lease on gives them so until it lets go, and then the file's, after
        the colours added meanwhile, told to the listener and saved. */
    void loadColorHistory();
    /** Writes every colour ("red0", "green0", "blue0", "alpha0", ...) and saves the file at once;
        a file not read yet gets them once read, after its own colours are put behind them. */
    void saveColorHistory();
    /** "totalColors", then "ColorRed0", "ColorGreen0", "ColorBlue0", "ColorAlpha0", ... */
    void saveToDocument(SxPropertySet& set) const;
    /** Replaces the list with the set's colours ("totalColors" defaults to the limit; negative
        reads as 0, more than maxDocumentColors as that many), tells the listener and saves. */
    void loadFromDocument(const SxPropertySet& set);

    /** Puts a colour not yet in the list at the front, dropping the oldest beyond the limit. */
    void addColor(SxPixel color);
    /** Erases the first of each run of the colour, appending transparent black in its place. */
    void removeColor(SxPixel color);
    /** Replaces the list and saves it. */
    void setColors(const std::vector<SxPixel>& colors);
    bool containsColor(SxPixel color) const;
    void setListener(ColorHistoryListener* listener) { mListener = listener; }
    /** `limit` transparent black colours, told and saved. */
    void resetColors();

    const std::vector<SxPixel>& getColors() const { return mColors; }
    int getLimit() const { return mLimit; }

    /** "<appdata>/<application name>/Color History.plist". */
    static juce::File getColorHistoryFile();

    /** The history once a file read late is read: its colours `fromFile` after the colours added
        meanwhile (those of `meanwhile` not in it), or `meanwhile` when the list was replaced since
        (`replaced`); `limit` at most. */
    static std::vector<SxPixel> colorsReadLate(const std::vector<SxPixel>& fromFile,
                                               const std::vector<SxPixel>& meanwhile, bool replaced, int limit);

private:
    /** Opens the history file (null when the application-data folder cannot be found), or gives
        the store that waits for another process. */
    std::unique_ptr<juce::PropertiesFile> openHistoryFile();
    /** Keeps `file` open while it waits for another process: closed, it would wait for it. */
    void keepWhileWaiting(std::unique_ptr<juce::PropertiesFile> file);
    void readColors(juce::PropertiesFile* file);
    void tellListener(bool single);

    /** Once the waiting store read its file: the file's colours, after those added meanwhile. */
    void takeFileRead();

    struct Poll : juce::Timer
    {
        explicit Poll(std::function<void()> onTick) : tick(std::move(onTick)) {}
        std::function<void()> tick;
        void timerCallback() override { tick(); }
    };

    int mLimit = defaultLimit;
    ColorHistoryListener* mListener = nullptr;
    std::vector<SxPixel> mColors;
    /** The colours are not the file's yet: another process held it as they were loaded. */
    bool mUnread = false;
    /** While unread, the list was replaced (a project's palette, a reset), not added to. */
    bool mReplacedMeanwhile = false;
    Poll mReadPoll{[this] { takeFileRead(); }};
    /** The history file's store while it waits for another process (to read the file, or to save
        onto it); later loads and saves go through it. */
    std::unique_ptr<juce::PropertiesFile> mWaitingFile;
};
