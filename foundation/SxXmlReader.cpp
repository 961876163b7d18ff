#include "foundation/SxXmlReader.h"

#include "platform/RegularFile.h"

#include <expat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The framework writes control characters as references ("&#1;") that XML 1.0 and so expat
// refuse; such texts are our own saved values. Before parsing, each such reference becomes a
// stand-in from the last private-use plane (U+10FF01..U+10FF1F), turned back after.
constexpr char standInPrefix[] = "\xf4\x8f\xbc";

// Tab, newline and carriage return are legal in XML and pass through. Zero is not covered, so
// "&#0;" stays in the text and makes expat refuse the document.
bool isRefusedControl(long value)
{
    return value >= 1 && value < 32 && value != '\t' && value != '\n' && value != '\r';
}

/** The text with refused control-character references replaced; false when there were none. */
bool replaceControlReferences(const char* text, size_t size, std::string& replaced)
{
    // Until the first hit nothing is copied, so a text without such references costs one scan and
    // the caller parses the original bytes.
    bool found = false;
    for (size_t i = 0; i < size;)
    {
        if (text[i] == '&' && i + 2 < size && text[i + 1] == '#')
        {
            const bool hex = text[i + 2] == 'x';
            size_t j = i + (hex ? 3 : 2);
            long value = 0;
            const size_t firstDigit = j;
            // At most four digits are read. A longer number leaves j on a digit instead of the
            // semicolon, so the reference is copied unchanged. Or-ing 0x20 folds upper-case hex
            // letters: "&#x1F;" gives 1, then 1 * 16 + 15 = 31.
            for (; j < size && j - firstDigit < 4 && std::isxdigit((unsigned char)text[j]) &&
                   (hex || std::isdigit((unsigned char)text[j]));
                 ++j)
                value = value * (hex ? 16 : 10) +
                        (std::isdigit((unsigned char)text[j]) ? text[j] - '0' : (text[j] | 0x20) - 'a' + 10);
            if (j > firstDigit && j < size && text[j] == ';' && isRefusedControl(value))
            {
                // The first hit copies everything before it; from then on each byte that is not
                // part of a replaced reference is appended one at a time.
                if (!found)
                    replaced.assign(text, i);
                found = true;
                replaced.append(standInPrefix, 3);
                // Values 1 to 31 give the bytes 0x81 to 0x9f, which are valid UTF-8 continuation
                // bytes, so expat accepts the four-byte character: "&#1;" becomes f4 8f bc 81.
                replaced.push_back(char(0x80 + value));
                i = j + 1;
                continue;
            }
        }
        if (found)
            replaced.push_back(text[i]);
        ++i;
    }
    return found;
}

juce::String textOf(const char* utf8, size_t size, bool restoreControls)
{
    if (!restoreControls)
        return juce::String::fromUTF8(utf8, (int)size);
    std::string restored;
    restored.reserve(size);
    for (size_t i = 0; i < size; ++i)
    {
        // The bound on i + 3 keeps the fourth byte inside the buffer, which matters because
        // expat's character data is not null-terminated.
        if (i + 3 < size && std::memcmp(utf8 + i, standInPrefix, 3) == 0 && (uint8_t)utf8[i + 3] > 0x80 &&
            (uint8_t)utf8[i + 3] < 0xa0)
        {
            restored.push_back(char((uint8_t)utf8[i + 3] - 0x80));
            i += 3;
            continue;
        }
        restored.push_back(utf8[i]);
    }
    return juce::String::fromUTF8(restored.data(), (int)restored.size());
}

// One element whose end tag has not been read. Its children wait in the vector because
// setChildElements needs the full list to attach them from the last to the first.
struct OpenElement
{
    std::unique_ptr<juce::XmlElement> element;
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    // Set when a nested element starts and read by flushText at the end tag, where it tells layout
    // from content.
    bool hasChildElements = false;
};

// Expat holds a pointer to the builder as user data, so the builder must stay at its address and
// outlive every XML_Parse call.
class TreeBuilder
{
public:
    TreeBuilder(XML_Parser parserToUse, bool restoreControlsToUse)
        : parser(parserToUse), restoreControls(restoreControlsToUse)
    {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::started, &TreeBuilder::ended);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::characters);
        XML_SetEntityDeclHandler(parser, &TreeBuilder::entityDeclared);
    }

    // Hands the tree over, so a second call returns null. A tree begun before a refusal is not
    // given out.
    std::unique_ptr<juce::XmlElement> takeRoot() { return failed ? nullptr : std::move(root); }

    /** Why the builder stopped the parser; empty when it did not. */
    const juce::String& refusal() const { return refusalText; }

private:
    static void XMLCALL started(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*>(user);
        // Checked before the push: with 1000 elements open, the next start tag is refused.
        if ((int)self.open.size() >= maxXmlDepth)
            return self.fail("elements are nested deeper than " + juce::String(maxXmlDepth) + " levels");
        if (!self.open.empty())
        {
            // Text read so far precedes the child and belongs to the parent, so it must be stored
            // while the parent is still on top: in "<a>hi<b/></a>", "hi" goes into a.
            self.flushText(false);
            self.open.back().hasChildElements = true;
        }

        OpenElement frame;
        frame.element = std::make_unique<juce::XmlElement>(juce::String::fromUTF8(name));
        // Expat passes names and values alternately, ended by a null name.
        for (auto** a = attributes; a[0] != nullptr; a += 2)
            frame.element->setAttribute(juce::Identifier(juce::String::fromUTF8(a[0])),
                                        textOf(a[1], std::strlen(a[1]), self.restoreControls));
        self.open.push_back(std::move(frame));
    }

    // Expat may still report the end of an empty element whose start handler stopped the parser.
    // The frame popped then is not its own, but the failed flag already discards the tree.
    static void XMLCALL ended(void* user, const XML_Char*)
    {
        auto& self = *static_cast<TreeBuilder*>(user);
        if (self.open.empty())
            return;
        // Must run before the pop, since flushText writes into the top frame.
        self.flushText(true);

        OpenElement frame = std::move(self.open.back());
        self.open.pop_back();
        setChildElements(*frame.element, std::move(frame.children));

        if (self.open.empty())
            self.root = std::move(frame.element);
        else
            self.open.back().children.push_back(std::move(frame.element));
    }

    // Expat may split one run of text over several calls, for instance at references, line ends or
    // chunk borders, so the pieces are joined here and judged as a whole in flushText.
    static void XMLCALL characters(void* user, const XML_Char* text, int length)
    {
        auto& self = *static_cast<TreeBuilder*>(user);
        if (!self.open.empty() && length > 0)
            self.pendingText.append(text, (size_t)length);
    }

    static void XMLCALL entityDeclared(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                       const XML_Char*, const XML_Char*, const XML_Char*)
    {
        // No document of ours declares entities; refusing them rules out expansion bombs.
        static_cast<TreeBuilder*>(user)->fail("the document declares entities");
    }

    /** Moves the text read so far into the innermost element. White space alone is layout between
        elements, but the whole content of an element that has no child elements. */
    void flushText(bool atElementEnd)
    {
        if (pendingText.empty())
            return;
        const bool onlyWhiteSpace = pendingText.find_first_not_of(" \t\r\n") == std::string::npos;
        // "<a> </a>" keeps its blank, while both blanks in "<a> <b/> </a>" are dropped: the first
        // is flushed before the end, the second finds hasChildElements set.
        if (!onlyWhiteSpace || (atElementEnd && !open.back().hasChildElements))
            open.back().children.push_back(std::unique_ptr<juce::XmlElement>(
                juce::XmlElement::createTextElement(textOf(pendingText.data(), pendingText.size(), restoreControls))));
        // Dropped white space is cleared too, or it would be put in front of the next text.
        pendingText.clear();
    }

    // XML_FALSE makes the stop final. XML_Parse then returns an error, and parseWith reports the
    // text kept here.
    void fail(const juce::String& why)
    {
        failed = true;
        refusalText = why;
        XML_StopParser(parser, XML_FALSE);
    }

    // Borrowed from parseWith, which frees it.
    XML_Parser parser;
    bool restoreControls;
    std::vector<OpenElement> open;
    std::string pendingText;
    std::unique_ptr<juce::XmlElement> root;
    bool failed = false;
    juce::String refusalText;
};

std::unique_ptr<juce::XmlElement> parseWith(const char* encoding, const void* data, size_t size, bool restoreControls,
                                            juce::String& error)
{
    error = {};
    if (data == nullptr || size == 0)
    {
        error = "the document is empty";
        return nullptr;
    }
    // Declared before the builder, so the parser is freed after it, on every return path.
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(encoding),
                                                                              &XML_ParserFree);
    if (parser == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    TreeBuilder builder(parser.get(), restoreControls);

    // XML_Parse takes its length as an int, so large input goes in pieces of 16 MB: 40 MB is sent
    // as 16, 16 and 8.
    constexpr size_t chunk = size_t(1) << 24;
    const auto* bytes = static_cast<const char*>(data);
    for (size_t offset = 0; offset < size; offset += chunk)
    {
        const size_t length = std::min(chunk, size - offset);
        // The final flag lets expat report a document that ends with elements still open.
        const bool last = offset + length == size;
        if (XML_Parse(parser.get(), bytes + offset, (int)length, last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK)
        {
            // After a stop by the builder, expat's own error says only that parsing was aborted,
            // so the builder's reason comes first.
            error = builder.refusal().isNotEmpty()
                        ? builder.refusal()
                        : "not well-formed XML (" + juce::String(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                              " at line " + juce::String((juce::int64)XML_GetCurrentLineNumber(parser.get())) + ")";
            return nullptr;
        }
    }
    return builder.takeRoot();
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text, juce::String& error)
{
    // The text is already decoded: its UTF-8 bytes are read as such, whatever the declaration says.
    const char* utf8 = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    std::string replaced;
    if (replaceControlReferences(utf8, size, replaced))
        return parseWith("UTF-8", replaced.data(), replaced.size(), true, error);
    return parseWith("UTF-8", utf8, size, false, error);
}

std::unique_ptr<juce::XmlElement> parseXmlText(const juce::String& text)
{
    juce::String ignored;
    return parseXmlText(text, ignored);
}

std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size, juce::String& error)
{
    // A null encoding leaves expat to detect it from the byte-order mark or the declaration.
    return parseWith(nullptr, data, size, false, error);
}

std::unique_ptr<juce::XmlElement> parseXmlBytes(const void* data, size_t size)
{
    juce::String ignored;
    return parseXmlBytes(data, size, ignored);
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (file.getSize() > maxXmlFileBytes)
    {
        error = "the file is larger than " + juce::String(maxXmlFileBytes >> 20) + " MB";
        return nullptr;
    }
    platform::RegularFileInputStream input(file);
    if (!input.openedOk())
    {
        error = platform::notRegularFileProblem(file);
        if (error.isEmpty())
            error = "the file cannot be read";
        return nullptr;
    }
    // Reading one byte past the limit is enough to notice growth without loading all of a huge
    // file.
    input.readIntoMemoryBlock(bytes, (ssize_t)maxXmlFileBytes + 1);
    // The file may have grown since its size was asked.
    if ((int64_t)bytes.getSize() > maxXmlFileBytes)
    {
        error = "the file is larger than " + juce::String(maxXmlFileBytes >> 20) + " MB";
        return nullptr;
    }
    return parseXmlBytes(bytes.getData(), bytes.getSize(), error);
}

std::unique_ptr<juce::XmlElement> parseXmlFile(const juce::File& file)
{
    juce::String ignored;
    return parseXmlFile(file, ignored);
}

void setChildElements(juce::XmlElement& parent, std::vector<std::unique_ptr<juce::XmlElement>> children)
{
    jassert(parent.getFirstChildElement() == nullptr);
    // For a, b, c the calls prepend c, b, then a, which leaves a, b, c. release() passes ownership
    // to the parent.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        parent.prependChildElement(child->release());
}
