/*
 * Reads and writes typed preferences in a JUCE settings file under their fixed keys. Reading
 * without a file gives the default. Numbers are checked both ways, but differently: a read
 * replaces an out-of-range value by the default, a write moves it to the nearest limit. A colour
 * goes through its four integer channels.
 */
#include "foundation/Preferences.h"

#include "foundation/SxCheckedInput.h"

#include <algorithm>
#include <cmath>

bool BoolPreference::read(const juce::PropertiesFile* settings) const
{
    return settings != nullptr ? settings->getBoolValue(key, defaultValue) : defaultValue;
}

void BoolPreference::write(juce::PropertiesFile& settings, bool value) const
{
    settings.setValue(key, value);
}

void BoolPreference::forget(juce::PropertiesFile& settings) const
{
    settings.removeValue(key);
}

int IntPreference::read(const juce::PropertiesFile* settings) const
{
    if (settings == nullptr || !settings->containsKey(key))
        return defaultValue;
    // For the background's alpha (default 0, range 0 to 255) a stored 300 reads as 0, while
    // writing 300 stores 255.
    return checkedIntFromText(settings->getValue(key), defaultValue, minValue, maxValue);
}

void IntPreference::write(juce::PropertiesFile& settings, int value) const
{
    settings.setValue(key, std::clamp(value, minValue, maxValue));
}

double DoublePreference::read(const juce::PropertiesFile* settings) const
{
    if (settings == nullptr || !settings->containsKey(key))
        return defaultValue;
    const double value = checkedDoubleFromText(settings->getValue(key), defaultValue);
    return value >= minValue && value <= maxValue ? value : defaultValue;
}

void DoublePreference::write(juce::PropertiesFile& settings, double value) const
{
    // Tested first because clamp would let NaN through. An infinity stores the default too, not a
    // limit.
    settings.setValue(key, std::isfinite(value) ? std::clamp(value, minValue, maxValue) : defaultValue);
}

juce::Colour ColourPreference::read(const juce::PropertiesFile* settings) const
{
    return juce::Colour((juce::uint8)red.read(settings), (juce::uint8)green.read(settings),
                        (juce::uint8)blue.read(settings), (juce::uint8)alpha.read(settings));
}

void ColourPreference::write(juce::PropertiesFile& settings, juce::Colour colour) const
{
    red.write(settings, colour.getRed());
    blue.write(settings, colour.getBlue());
    green.write(settings, colour.getGreen());
    alpha.write(settings, colour.getAlpha());
}
