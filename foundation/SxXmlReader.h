#pragma once
// The one XML parser for documents from outside (property-set values, property lists, bundle
// records, sprite sheets): expat, which refuses malformed text at once, builds the framework's
// element tree that the rest of the code reads.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

/** Elements nested deeper than this make a document fail: the tree is freed recursively. */
constexpr int maxXmlDepth = 1000;

/** The root element of a well-formed document, or null. Text between elements that is only white
    space is dropped; an element without child elements keeps its text as it stands. CDATA becomes
    text; character and predefined entity references are resolved. Documents that declare
    entities, nest deeper than maxXmlDepth or carry anything after the root element are refused. */
std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text);

/** As parseXmlText; a refused document leaves the reason in error ("elements are nested deeper
    than 1000 levels", "not well-formed XML (...)", ...), a read one leaves it empty. */
std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text, juce::String& error);

/** As parseXmlText, for encoded bytes: UTF-8 or UTF-16 (by byte-order mark), or the encoding the
    declaration names (ISO-8859-1, US-ASCII). */
std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size);
std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size, juce::String& error);

/** Files larger than this are not loaded: 256 MB, room for property lists with pictures. */
constexpr int64_t maxXmlFileBytes = int64_t(1) << 28;

/** As parseXmlBytes, for a file's whole content; null when it cannot be read or is larger than
    maxXmlFileBytes (checked before it is loaded). */
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file);

/** As parseXmlFile, with the reason of a refusal in error ("the file is larger than 256 MB", the
    reasons of parseXmlText, ...); empty when the file was read. */
std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file, juce::String& error);

/** Gives the element, which has no children yet, these children in their order. The framework
    appends a child by walking the children before it, so documents built that way grow quadratic;
    prepending from the last takes constant time each. */
void setChildElements(juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children);
