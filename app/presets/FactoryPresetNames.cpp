/*
 * Numbers are put in order first and get the base name afterwards, so extras are placed by
 * comparing bare numbers.
 */
#include "app/presets/FactoryPresetNames.h"

namespace presets
{
juce::StringArray factoryPresetNames(const juce::String& baseName, int count, const juce::StringArray& extraNumbers)
{
    juce::StringArray numbers;
    for (int n = 1; n <= count; ++n)
        numbers.add(juce::String(n).paddedLeft('0', 2));
    // Digits are compared as text: "7b" does not match "07" and would go last.
    const auto digitsOf = [](const juce::String& number) { return number.initialSectionContainingOnly("0123456789"); };
    for (const auto& extra : extraNumbers)
    {
        // After the number it extends and any extra of that number placed before it.
        int at = numbers.size();
        // No break at a match, so the last one counts: with count 8 and "07b" already at index 7,
        // "07c" goes to index 8, before "08".
        for (int i = 0; i < numbers.size(); ++i)
            if (digitsOf(numbers[i]) == digitsOf(extra))
                at = i + 1;
        numbers.insert(at, extra);
    }
    juce::StringArray names;
    for (const auto& number : numbers)
        names.add(baseName + " " + number);
    return names;
}

juce::StringArray factoryPresetFileNames(const juce::StringArray& presetNames)
{
    juce::StringArray files;
    for (const auto& name : presetNames)
    {
        files.add(name + ".jpg");
        files.add(name + ".pre");
    }
    return files;
}
} // namespace presets
