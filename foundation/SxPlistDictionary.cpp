/*
 * Keeps a property list as a live XML tree: adding appends elements to the root, reading looks
 * them up and converts their text on each call, and saving prints the tree. Loading works on a
 * separate copy that replaces the root only on success. Lookup by index relies on strict key and
 * value pairs, while lookup by key compares element texts and takes the following element.
 */
#include "foundation/SxPlistDictionary.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxNumberText.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"

namespace
{
const char* const plistDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";

const juce::XmlElement* findDictIn(const juce::XmlElement& document)
{
    if (document.getTagName().equalsIgnoreCase("dict"))
        return &document;
    return document.getChildByName("dict");
}

/** A copy of the parsed document's "dict", or null when there is no document or no dict. */
std::unique_ptr<juce::XmlElement> copyOfDict(const std::unique_ptr<juce::XmlElement>& document)
{
    if (document == nullptr)
        return nullptr;
    const auto* dict = findDictIn(*document);
    if (dict == nullptr)
        return nullptr;
    // The document owns the found element and dies when the caller's expression ends, so a pointer
    // into it would dangle.
    return std::make_unique<juce::XmlElement>(*dict);
}
} // namespace

SxPlistDictionary::SxPlistDictionary() : root(std::make_unique<juce::XmlElement>("dict"))
{
}

SxPlistDictionary::~SxPlistDictionary() = default;

bool SxPlistDictionary::loadFromText(const juce::String& text)
{
    auto dict = copyOfDict(parseXmlText(text));
    if (dict == nullptr)
        return false;
    root = std::move(dict);
    return true;
}

bool SxPlistDictionary::loadFromFile(const juce::File& file)
{
    // Set before the checks, so the path names this file even when loading fails.
    filePath = file.getFullPathName();
    if (!file.existsAsFile())
        return false;
    auto dict = copyOfDict(parseXmlFile(file));
    if (dict == nullptr)
        return false;
    root = std::move(dict);
    return true;
}

bool SxPlistDictionary::saveToFile(const juce::File& file) const
{
    juce::XmlElement::TextFormat format;
    format.dtd = plistDoctype;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    const auto text = root->toString(format);
    // The size is in UTF-8 bytes, not characters, which differ once the text leaves ASCII.
    return platform::writeKeptFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8()).succeeded();
}

// Never replaces an entry: a repeated key is added again, and getString still finds the earlier
// one. Empty text still creates the value element, which keeps the pairs in step.
void SxPlistDictionary::append(const juce::String& key, const char* valueTag, const juce::String& text)
{
    root->createNewChildElement("key")->addTextElement(key);
    auto* value = root->createNewChildElement(valueTag);
    if (text.isNotEmpty())
        value->addTextElement(text);
}

void SxPlistDictionary::addString(const juce::String& key, const juce::String& text)
{
    append(key, "string", text);
}

void SxPlistDictionary::addInteger(const juce::String& key, int value)
{
    append(key, "integer", juce::String(value));
}

void SxPlistDictionary::addFloat(const juce::String& key, float value)
{
    // Six significant digits survive: 1234567 is written as "1.23457e+06".
    append(key, "float", formatNumberG6((double)value));
}

void SxPlistDictionary::addBool(const juce::String& key, bool value)
{
    append(key, "bool", value ? "1" : "0");
}

const juce::XmlElement* SxPlistDictionary::valueAt(int index) const
{
    // The halving drops a trailing element without a partner: 5 children make 2 pairs, so index 1
    // reads child 3 and index 2 gives null.
    if (index < 0 || index >= root->getNumChildElements() / 2)
        return nullptr;
    return root->getChildElement(2 * index + 1);
}

juce::String SxPlistDictionary::getStringAt(int index) const
{
    const auto* value = valueAt(index);
    return value != nullptr ? value->getAllSubText() : juce::String();
}

int SxPlistDictionary::getIntAt(int index) const
{
    return checkedIntFromText(getStringAt(index), 0);
}

float SxPlistDictionary::getFloatAt(int index) const
{
    return checkedFloatFromText(getStringAt(index), 0.0f);
}

bool SxPlistDictionary::getBoolAt(int index) const
{
    const auto text = getStringAt(index);
    return text == "1" || text.equalsIgnoreCase("true");
}

const juce::XmlElement* SxPlistDictionary::findValueAfterKey(const juce::String& key, int fromChild, int& foundAt) const
{
    const int count = root->getNumChildElements();
    // Moves one child at a time, so values are compared as well as keys; the bound guarantees that
    // a following element exists.
    for (int i = fromChild; i + 1 < count; ++i)
    {
        if (root->getChildElement(i)->getAllSubText() == key)
        {
            foundAt = i;
            return root->getChildElement(i + 1);
        }
    }
    return nullptr;
}

juce::String SxPlistDictionary::getString(const juce::String& key) const
{
    int foundAt = 0;
    const auto* value = findValueAfterKey(key, 0, foundAt);
    return value != nullptr ? value->getAllSubText() : juce::String();
}

int SxPlistDictionary::getInt(const juce::String& key) const
{
    return checkedIntFromText(getString(key), 0);
}

float SxPlistDictionary::getFloat(const juce::String& key) const
{
    return checkedFloatFromText(getString(key), 0.0f);
}

bool SxPlistDictionary::getBool(const juce::String& key) const
{
    int foundAt = -1;
    // Each search resumes one past the last match, so the loop ends. With children "on", "maybe",
    // "on", "1", the match at 0 gives no boolean, the next at 2 returns true.
    while (const auto* value = findValueAfterKey(key, foundAt + 1, foundAt))
    {
        const auto text = value->getAllSubText();
        if (text == "0" || text.equalsIgnoreCase("false"))
            return false;
        if (text == "1" || text.equalsIgnoreCase("true"))
            return true;
    }
    return false;
}
