/*
 * Checks how parseXmlText, parseXmlBytes and parseXmlFile turn XML into a juce::XmlElement tree,
 * and that they return null for documents they refuse. The cases go from malformed input and the
 * shape of a good tree to the limits on depth and file size, control characters, encodings and the
 * wording of errors. Where the text and byte entry points must agree, both get the same document.
 * SxPropertySet is covered as well, because its getters take stored text that may be XML.
 */
#include "foundation/SxXmlReader.h"

#include "foundation/SxPropertySet.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

TEST(XmlReader, MalformedDocumentsFailAtOnce)
{
    // The first two made the framework's parser loop for ever and read past the text.
    const std::vector<std::string> documents = {
        "<c><?\?>t",
        "<x>&#x",
        "<x>&#x110000;</x>",
        "<a><b></a></b>",
        "<a>",
        "",
        "not xml",
        "<a/><b/>",
        "<a x='1' x='2'/>",
        "<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY x0 'ha'><!ENTITY x1 '&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;&x0;'>]><a>&x1;</a>",
    };
    for (const auto& text : documents)
    {
        // The size is passed along, so the empty document arrives as zero bytes and not as a null
        // pointer.
        EXPECT_EQ(parseXmlText(juce::String::fromUTF8(text.data(), (int)text.size())), nullptr) << text;
        EXPECT_EQ(parseXmlBytes(text.data(), text.size()), nullptr) << text;
    }
}

TEST(XmlReader, BuildsTheElementTreeTheCodeReads)
{
    const auto xml =
        parseXmlText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://example.invalid/x.dtd\">"
                     "<plist version=\"1.0\">\n  <dict>\n    <key>a &amp; b</key>\n"
                     "    <string>&lt;&#8364;&#x41;<![CDATA[<raw>]]></string>\n"
                     "    <key>space</key><string>  </string><empty/>\n  </dict>\n</plist>\n");
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("plist"));
    EXPECT_EQ(xml->getStringAttribute("version"), "1.0");
    EXPECT_EQ(xml->getNumChildElements(), 1) << "white space between elements is dropped";
    const auto* dict = xml->getChildByName("dict");
    ASSERT_NE(dict, nullptr);
    // The five are key, string, key, string and empty; the line breaks and indents between them
    // add no text nodes.
    ASSERT_EQ(dict->getNumChildElements(), 5);
    EXPECT_EQ(dict->getChildElement(0)->getAllSubText(), "a & b");
    // Two character references and a CDATA section merge into one text: &#8364; is U+20AC (E2 82
    // AC in UTF-8) and &#x41; is A. The expected literal is cut in two because A is a hexadecimal
    // digit and would otherwise join the \xac escape.
    EXPECT_EQ(dict->getChildElement(1)->getAllSubText(), juce::String(juce::CharPointer_UTF8("<\xe2\x82\xac"
                                                                                             "A<raw>")));
    EXPECT_EQ(dict->getChildElement(3)->getAllSubText(), "  ") << "a leaf keeps its white space";
    EXPECT_EQ(dict->getChildElement(4)->getNumChildElements(), 0);

    // UTF-16 bytes with a byte-order mark decode as well.
    const juce::String text = "<a>\xc3\xa9</a>";
    // FF FE marks little-endian order, so each unit has its low byte first: '<' becomes 3C 00, and
    // U+00E9 becomes E9 00.
    std::vector<uint8_t> utf16 = {0xff, 0xfe};
    for (const char c : std::string("<a>"))
        utf16.insert(utf16.end(), {(uint8_t)c, 0});
    utf16.insert(utf16.end(), {0xe9, 0});
    for (const char c : std::string("</a>"))
        utf16.insert(utf16.end(), {(uint8_t)c, 0});
    const auto fromBytes = parseXmlBytes(utf16.data(), utf16.size());
    ASSERT_NE(fromBytes, nullptr);
    EXPECT_EQ(fromBytes->getAllSubText(), juce::String(juce::CharPointer_UTF8("\xc3\xa9")));
}

TEST(XmlReader, DeepAndWideDocuments)
{
    juce::String deep;
    // One level more than the limit. The tags are also left open, so null alone does not show
    // which rule refused the text; RefusalsSayWhy checks the message for the same input.
    for (int i = 0; i < maxXmlDepth + 1; ++i)
        deep << "<a>";
    EXPECT_EQ(parseXmlText(deep + "x"), nullptr);

    std::string wide = "<list>";
    for (int i = 0; i < 200000; ++i)
        wide += "<i>" + std::to_string(i) + "</i>";
    wide += "</list>";
    const auto xml = parseXmlBytes(wide.data(), wide.size());
    ASSERT_NE(xml, nullptr);
    ASSERT_EQ(xml->getNumChildElements(), 200000);
    EXPECT_EQ(xml->getFirstChildElement()->getAllSubText(), "0");
    EXPECT_EQ(xml->getChildElement(199999)->getAllSubText(), "199999");
}

TEST(XmlReader, ControlCharactersWrittenByTheFrameworkReadBack)
{
    juce::XmlElement element("v");
    // The last character is U+10FF01 (F4 8F BC 81). It comes back as U+0001, so in a document that
    // also holds control characters it does not survive as itself.
    const juce::String text = juce::String("a") + juce::String::charToString(1) + "b" +
                              juce::String::charToString(0x1f) +
                              juce::String(juce::CharPointer_UTF8(" \xf4\x8f\xbc\x81"));
    element.addTextElement(text);
    element.setAttribute("attr", juce::String::charToString(2));
    const auto xml = parseXmlText(element.toString());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getAllSubText(), juce::String("a") + juce::String::charToString(1) + "b" +
                                        juce::String::charToString(0x1f) + " " + juce::String::charToString(1))
        << "a stand-in character in the same document reads as the control character";
    EXPECT_EQ(xml->getStringAttribute("attr"), juce::String::charToString(2));
}

TEST(XmlReader, FilesAndPropertySetValues)
{
    test_support::TempFolder folder;
    const auto file = folder.file("doc.xml");
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xe9</a>";
    // Written as raw bytes, because E9 alone is not valid UTF-8: the text comes out right only if
    // the reader follows the declared encoding.
    ASSERT_TRUE(file.replaceWithData(latin1.data(), latin1.size()));
    const auto xml = parseXmlFile(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getAllSubText(), juce::String(juce::CharPointer_UTF8("caf\xc3\xa9")));
    EXPECT_EQ(parseXmlFile(folder.file("missing.xml")), nullptr);

    SxPropertySet set;
    set.setString("hang", "<c><?\?>t");
    set.setString("padded", "<?xml version=\"1.0\"?><plist><dict><key>k</key><string> </string></dict></plist>");
    EXPECT_EQ(set.getXmlValue("hang"), nullptr);
    EXPECT_EQ(set.getPropertySetValue("hang").getAllProperties().size(), 0);
    EXPECT_EQ(set.getPropertySetValue("padded").getValue("k"), " ") << "a value of white space survives";
}

TEST(XmlReader, FilesLargerThanTheBoundAreNotLoaded)
{
    test_support::TempFolder folder;
    const auto file = folder.file("huge.xml");
    // The file must exist before truncate can stretch it to one byte past the bound.
    ASSERT_TRUE(file.replaceWithText("<a>"));
    // Sparse: the size is there without the disk space.
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), maxXmlFileBytes + 1), 0);
    LargestAllocationProbe probe;
    juce::String error;
    EXPECT_EQ(parseXmlFile(file, error), nullptr);
    EXPECT_EQ(error, "the file is larger than 256 MB");
    if (LargestAllocationProbe::isAvailable())
    {
        // Loading the file would take a block of more than 256 MB, so a largest allocation under 1
        // MiB shows that the size is checked before a buffer is made.
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
}

TEST(XmlReader, RefusalsSayWhy)
{
    juce::String deep;
    for (int i = 0; i < maxXmlDepth + 1; ++i)
        deep << "<a>";
    struct Case
    {
        const char* what;
        juce::String text;
        const char* reason; // the start of the error text; null: read
    };
    const Case cases[] = {
        {"a plain document", "<a><b>x</b></a>", nullptr},
        {"nothing", "", "the document is empty"},
        {"too deep", deep, "elements are nested deeper than 1000 levels"},
        {"an entity declaration", "<!DOCTYPE a [<!ENTITY e 'boom'>]><a>&e;</a>", "the document declares entities"},
        {"an unclosed element", "<a>\n<b></a>", "not well-formed XML (mismatched tag at line 2)"},
        {"text after the root", "<a/>x", "not well-formed XML (junk after document element at line 1)"},
    };
    for (const auto& c : cases)
    {
        // Starts with old text to show that a successful read clears the error: the first case
        // expects an empty string.
        juce::String error = "stale";
        const auto xml = parseXmlText(c.text, error);
        EXPECT_EQ(xml == nullptr, c.reason != nullptr) << c.what;
        EXPECT_EQ(error, c.reason != nullptr ? juce::String(c.reason) : juce::String()) << c.what;
        juce::String bytesError;
        // The byte count leaves out the terminating zero, so the case "nothing" passes a size of
        // 0.
        parseXmlBytes(c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), bytesError);
        EXPECT_EQ(bytesError, error) << c.what;
    }

    test_support::TempFolder folder;
    juce::String error;
    EXPECT_EQ(parseXmlFile(folder.file("missing.xml"), error), nullptr);
    EXPECT_EQ(error, "the file cannot be read");
}
