#pragma once
// The program's preferences, each defined once: the key it is stored under in the settings file,
// its type, its default and, for numbers, the range it is read within. The Preferences panel, the
// menus and every reader go through these definitions. The keys live in users' settings files:
// never change one.
#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

struct BoolPreference
{
    const char* key;
    bool defaultValue;

    /** The stored value as the framework reads a bool ("1", "true"), or the default when there is
        no settings file or no value. */
    bool read(const juce::PropertiesFile* settings) const;
    void write(juce::PropertiesFile& settings, bool value) const;
    /** Removes the stored value: reads give the default again. */
    void forget(juce::PropertiesFile& settings) const;
};

struct IntPreference
{
    const char* key;
    int defaultValue;
    int minValue;
    int maxValue;

    /** The stored integer, or the default when there is no settings file or value, or the value lies
        outside minValue..maxValue. */
    int read(const juce::PropertiesFile* settings) const;
    /** Stores the value held to minValue..maxValue. */
    void write(juce::PropertiesFile& settings, int value) const;
};

struct DoublePreference
{
    const char* key;
    double defaultValue;
    double minValue;
    double maxValue;

    /** The stored number, or the default when there is no settings file or value, or it is not a
        finite number within minValue..maxValue. */
    double read(const juce::PropertiesFile* settings) const;
    /** Stores the value held to minValue..maxValue. */
    void write(juce::PropertiesFile& settings, double value) const;
};

/** A colour kept as four integer preferences, one per channel. */
struct ColourPreference
{
    const IntPreference& red;
    const IntPreference& green;
    const IntPreference& blue;
    const IntPreference& alpha;

    /** The stored colour; a channel not stored or out of range takes its default. */
    juce::Colour read(const juce::PropertiesFile* settings) const;
    /** Stores the channels (red, blue, green, alpha, the order the file has always had them in). */
    void write(juce::PropertiesFile& settings, juce::Colour colour) const;
};

namespace preferences
{
/** Tooltips show over the controls. */
inline constexpr BoolPreference showToolTips{"showToolTips", true};
/** A saved picture goes next to the opened photo (else where the last one went). */
inline constexpr BoolPreference useImageLocation{"useImageLocation", true};
/** The picture view's background colour, channel by channel. */
inline constexpr IntPreference backgroundRed{"backgroundColor.red", 255, 0, 255};
inline constexpr IntPreference backgroundGreen{"backgroundColor.green", 255, 0, 255};
inline constexpr IntPreference backgroundBlue{"backgroundColor.blue", 255, 0, 255};
inline constexpr IntPreference backgroundAlpha{"backgroundColor.alpha", 0, 0, 255};
/** The same four, read and written as one colour. */
inline constexpr ColourPreference backgroundColour{backgroundRed, backgroundGreen, backgroundBlue, backgroundAlpha};
/** The preview's size class: 0 small, 1 medium, 2 large. */
inline constexpr IntPreference renderSize{"RenderSize", 2, 0, 2};
/** The preview renders only when asked (Ctrl+R), not after every change. */
inline constexpr BoolPreference manualRedraw{"manualRedraw", false};
/** The preset browser and the effect column were left open. */
inline constexpr BoolPreference presetPanelOpened{"PresetManagerOpened", true};
inline constexpr BoolPreference effectPanelOpened{"effectControlComponentOpened", true};
/** The layer list's and the effect controls' shares of the column, as the framework's layout keeps
    relative sizes (negative: a proportion). */
inline constexpr DoublePreference layerSplitterSize{"layerSplitterBarSize", -0.25, -1.0, 0.0};
inline constexpr DoublePreference controlSplitterSize{"controlSplitterBarSize", -0.75, -1.0, 0.0};
} // namespace preferences
