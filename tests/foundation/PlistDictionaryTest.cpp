/*
 * Exercises a dictionary kept as one flat XML element whose children alternate between key and
 * value, so pair n has its value at child 2n + 1. Values go in through the typed add calls or by
 * loading text or a file, and come out by key or by pair index. Absent keys and indices outside
 * the pairs give an empty string, zero or false. The later tests pin down which texts and files
 * are accepted and what a failed load leaves behind.
 */
#include "foundation/SxPlistDictionary.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

using test_support::TempFolder;

TEST(PlistDictionary, TypedValuesAreWrittenAndReadByKeyAndIndex)
{
    SxPlistDictionary dict;
    EXPECT_TRUE(dict.isValid());
    dict.addString("name", "Chalk & <more>");
    dict.addInteger("count", -12);
    dict.addFloat("scale", 1234567.0f);
    dict.addBool("on", true);

    // Four pairs make eight children, each key directly before its value. The lookups depend on
    // that order, as they take the element that follows a match.
    const auto& root = dict.getRoot();
    ASSERT_EQ(root.getNumChildElements(), 8);
    const char* expectedTags[] = {"key", "string", "key", "integer", "key", "float", "key", "bool"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(root.getChildElement(i)->getTagName(), expectedTags[i]) << i;
    // Floats are stored with six significant digits, so 1234567 becomes 1.23457e+06 and reads back
    // as 1234570. The float expectations below use the rounded number for that reason.
    EXPECT_EQ(root.getChildElement(5)->getAllSubText(), "1.23457e+06");
    EXPECT_EQ(root.getChildElement(7)->getAllSubText(), "1");

    EXPECT_EQ(dict.getString("name"), "Chalk & <more>");
    EXPECT_EQ(dict.getInt("count"), -12);
    EXPECT_FLOAT_EQ(dict.getFloat("scale"), 1234570.0f);
    EXPECT_TRUE(dict.getBool("on"));

    // Every pair is readable by its index, the last one included.
    EXPECT_EQ(dict.getStringAt(0), "Chalk & <more>");
    EXPECT_EQ(dict.getIntAt(1), -12);
    EXPECT_FLOAT_EQ(dict.getFloatAt(2), 1234570.0f);
    EXPECT_TRUE(dict.getBoolAt(3));
    // Four pairs have indices 0 to 3, so 4 is the first one past the end. It and -1 must give the
    // default value.
    EXPECT_EQ(dict.getStringAt(4), "");
    EXPECT_EQ(dict.getStringAt(-1), "");
    EXPECT_EQ(dict.getIntAt(4), 0);
    EXPECT_FALSE(dict.getBoolAt(4));

    EXPECT_EQ(dict.getString("absent"), "");
    EXPECT_EQ(dict.getInt("absent"), 0);
    EXPECT_EQ(dict.getFloat("absent"), 0.0f);
    EXPECT_FALSE(dict.getBool("absent"));
}

TEST(PlistDictionary, LookupsScanEveryChildText)
{
    SxPlistDictionary dict;
    ASSERT_TRUE(dict.loadFromText("<dict><key>a</key><string>b</string><key>c</key><string>d</string></dict>"));
    // The scan compares the text of every child, not just the key elements: "b" matches the first
    // string element, and the next element is the key holding "c".
    EXPECT_EQ(dict.getString("b"), "c") << "a key that occurs as a value text selects the element after it";
    EXPECT_EQ(dict.getString("d"), "") << "the last child has nothing after it";
}

TEST(PlistDictionary, BoolTextsAndTheScanPastOtherTexts)
{
    struct Case
    {
        const char* text;
        bool byKey;
        bool byIndex;
    };
    // Only "1" and "true" in any case read as true. Texts that are neither true nor false also end
    // up false, because the scan finds nothing further to read.
    const Case cases[] = {
        {"1", true, true},       {"0", false, false},   {"TRUE", true, true}, {"true", true, true},
        {"False", false, false}, {"yes", false, false}, {"2", false, false},
    };
    for (const auto& c : cases)
    {
        SxPlistDictionary dict;
        dict.addString("flag", c.text);
        EXPECT_EQ(dict.getBool("flag"), c.byKey) << c.text;
        EXPECT_EQ(dict.getBoolAt(0), c.byIndex) << c.text;
    }

    // Adding the same key twice keeps both pairs. The first text, "maybe", is no boolean, so
    // getBool moves on to the second pair and returns its true.
    SxPlistDictionary dict;
    dict.addString("flag", "maybe");
    dict.addString("flag", "true");
    EXPECT_TRUE(dict.getBool("flag")) << "an unreadable text makes the scan go on";
}

TEST(PlistDictionary, LoadsBothShapesAndKeepsTheRootOnBadText)
{
    SxPlistDictionary dict;
    ASSERT_TRUE(dict.loadFromText("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"
                                  "<integer>5</integer></dict></plist>"));
    EXPECT_EQ(dict.getInt("a"), 5);

    // A dict may be the document element without a plist around it, and its tag is matched without
    // regard to case.
    ASSERT_TRUE(dict.loadFromText("<DICT><key>b</key><string>x</string></DICT>"));
    EXPECT_EQ(dict.getString("b"), "x");

    EXPECT_FALSE(dict.loadFromText("<dict><key>broken"));
    // Well-formed XML is not enough: a plist that holds no dict is refused as well.
    EXPECT_FALSE(dict.loadFromText("<plist><array/></plist>"));
    EXPECT_FALSE(dict.loadFromText(""));
    EXPECT_EQ(dict.getString("b"), "x") << "a failed load keeps the old root";
}

TEST(PlistDictionary, FileRoundTripWithDoctypeAndDictAsDocumentElement)
{
    TempFolder temp;
    const auto file = temp.file("settings.plist");

    SxPlistDictionary written;
    written.addString("title", "A long enough text to see the writer wrap nothing inside values");
    written.addInteger("size", 1400);
    written.addFloat("gamma", 2.2f);
    written.addBool("showToolTips", false);
    written.saveToFile(file);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_TRUE(text.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"))
        << text;
    EXPECT_TRUE(text.contains("\n<dict>")) << text;
    // The writer puts the dict directly under the doctype, so the round trip works only as long as
    // loading accepts a bare dict.
    EXPECT_FALSE(text.contains("<plist")) << text;
    EXPECT_TRUE(text.contains("\n  <key>size</key>")) << "indented over several lines";

    SxPlistDictionary read;
    ASSERT_TRUE(read.loadFromFile(file));
    EXPECT_EQ(read.getFilePath(), file.getFullPathName());
    EXPECT_EQ(read.getString("title"), "A long enough text to see the writer wrap nothing inside values");
    EXPECT_EQ(read.getInt("size"), 1400);
    EXPECT_FLOAT_EQ(read.getFloat("gamma"), 2.2f);
    EXPECT_FALSE(read.getBool("showToolTips"));
    // The bool is the fourth pair, index 3, and false is stored as the text 0.
    EXPECT_EQ(read.getStringAt(3), "0");
}

TEST(PlistDictionary, MissingOrBrokenFileKeepsTheRootAndRecordsThePath)
{
    TempFolder temp;
    SxPlistDictionary dict;
    dict.addInteger("kept", 1);

    const auto missing = temp.file("missing.plist");
    EXPECT_FALSE(dict.loadFromFile(missing));
    // The path is set even when the load fails, so a recorded path does not prove that the
    // contents came from that file.
    EXPECT_EQ(dict.getFilePath(), missing.getFullPathName());

    const auto broken = temp.file("broken.plist");
    broken.replaceWithText("<dict><key>");
    EXPECT_FALSE(dict.loadFromFile(broken));
    EXPECT_EQ(dict.getFilePath(), broken.getFullPathName());
    EXPECT_EQ(dict.getInt("kept"), 1);
}
