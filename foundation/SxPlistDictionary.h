#pragma once
// Small XML property-list files: a "dict" of alternating "key" and typed value elements.
#include <juce_core/juce_core.h>

#include <memory>

/** Reads and writes a property-list dictionary whose values are "string", "integer", "float" or
    "bool" elements. Loads files shaped "plist" > "dict" as well as its own shape with "dict" as the
    document element; saves the latter. Not locked: one thread at a time. */
class SxPlistDictionary
{
public:
    /** Starts with an empty "dict" root. */
    SxPlistDictionary();
    ~SxPlistDictionary();

    /** Parses the text; its "dict" (the document element when that is named "dict" in any letter
        case, else the document element's first "dict" child) becomes the root. Text that does not
        parse or holds no "dict" keeps the old root and returns false. */
    bool loadFromText(const juce::String& text);

    /** Records the path, then loads the file as loadFromText does; false when there is no file. */
    bool loadFromFile(const juce::File& file);

    /** Writes the root as the document element, after the XML declaration (UTF-8) and the property
        list DOCTYPE, indented, lines wrapped at 60, in the file's place once whole
        (platform::writeKeptFile). False, with the file as it was, when that failed. */
    bool saveToFile(const juce::File& file) const;

    /** The root always exists. */
    bool isValid() const { return root != nullptr; }

    /** The path given to the last loadFromFile. */
    const juce::String& getFilePath() const { return filePath; }

    /** Each appends a "key" element and its value element to the root. */
    void addString(const juce::String& key, const juce::String& text);
    void addInteger(const juce::String& key, int value);
    void addFloat(const juce::String& key, float value);
    void addBool(const juce::String& key, bool value);

    /** The value of pair index (element 2 x index + 1 of the root); "", 0, 0.0 or false when the
        index names no pair. */
    juce::String getStringAt(int index) const;
    int getIntAt(int index) const;
    float getFloatAt(int index) const;
    bool getBoolAt(int index) const;

    /** The text of the element after the first element whose text equals the key ("", 0, 0.0 or
        false when there is none). getBool accepts "0", "1", "true" and "false" (any letter case)
        and looks further when the text after a match is none of them. */
    juce::String getString(const juce::String& key) const;
    int getInt(const juce::String& key) const;
    float getFloat(const juce::String& key) const;
    bool getBool(const juce::String& key) const;

    /** The root "dict" element; owned by the dictionary. */
    const juce::XmlElement& getRoot() const { return *root; }

private:
    const juce::XmlElement* findValueAfterKey(const juce::String& key, int fromChild, int& foundAt) const;
    const juce::XmlElement* valueAt(int index) const;
    void append(const juce::String& key, const char* valueTag, const juce::String& text);

    std::unique_ptr<juce::XmlElement> root;
    juce::String filePath;
};
