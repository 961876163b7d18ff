// The Exif parser: the record it fills from blocks in both byte orders, and its handling of broken
// blocks.
#include "PhotoFixtures.h"

#include "foundation/SxExif.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

using fixtures::Bytes;
using fixtures::ExifBuilder;

namespace
{
// The outcome of one parse: a copy of the record, which the next parse can't alter, and the text
// written to stderr.
struct Parsed
{
    JpegMetadata record;
    std::string messages;
};

// Runs the parser on a two-byte length followed by the Exif payload. The parser fills one shared
// record, so it is cleared first and copied out afterwards; without the clearing, values from an
// earlier block would show up in tests that expect 0 or empty text.
Parsed parse(const Bytes& section)
{
    clearJpegMetadata();
    // The parser takes a pointer to writable bytes, so it gets a copy and the caller's section
    // stays as it was.
    Bytes copy = section;
    testing::internal::CaptureStderr();
    parseExifSection(copy.data(), copy.size());
    Parsed p;
    p.messages = testing::internal::GetCapturedStderr();
    p.record = getJpegMetadata();
    return p;
}

/** A Canon maker note: an Intel-order directory whose tag 1 holds 17 shorts (component 16 = the ISO
    code) and whose tag 4 holds 20 shorts (7 = white balance, 19 = subject distance). offsetInTiff is
    where the note lands, so its value offsets can point just behind its directory. */
Bytes canonMakerNote(uint32_t offsetInTiff, uint16_t isoCode, uint16_t whiteBalance, uint16_t distance)
{
    // The note keeps Intel order even inside a Motorola block, so the parser has to switch byte
    // order for it.
    ExifBuilder intel(false);
    Bytes note;
    intel.put16(note, 2);
    // The values start behind the entry count (2 bytes), two entries of 12 bytes and the
    // next-directory link (4 bytes), 30 bytes after the note's start.
    const uint32_t values = offsetInTiff + 2 + 2 * 12 + 4;
    intel.put16(note, 1), intel.put16(note, 3), intel.put32(note, 17), intel.put32(note, values);
    // The second array follows the first, whose 17 shorts take 34 bytes.
    intel.put16(note, 4), intel.put16(note, 3), intel.put32(note, 20), intel.put32(note, values + 34);
    intel.put32(note, 0);
    for (int i = 0; i < 17; ++i)
        intel.put16(note, i == 16 ? isoCode : 0);
    for (int i = 0; i < 20; ++i)
        intel.put16(note, i == 7 ? whiteBalance : i == 19 ? distance : 0);
    return note;
}

/** A block with most of the tags the record takes, in the given byte order. */
Bytes richExif(bool motorola)
{
    // Builds the whole block for an assumed maker note position. The position changes only the two
    // offsets inside the note, not its length, so the layout is the same for any argument.
    auto build = [motorola](uint32_t makerNoteOffset)
    {
        ExifBuilder b(motorola);
        const int ifd0 = b.addDirectory(), exif = b.addDirectory(), gps = b.addDirectory(), ifd1 = b.addDirectory();
        b.addText(ifd0, 0x010F, "Canon");
        b.addText(ifd0, 0x0110, "EOS Test Body");
        b.addShorts(ifd0, 0x0112, {6});
        b.addRationals(ifd0, 0x011A, {{300, 1}});
        b.addRationals(ifd0, 0x011B, {{300, 1}});
        b.addShorts(ifd0, 0x0128, {2});
        b.addText(ifd0, 0x0132, "2020:01:02 03:04:05");
        b.addLink(ifd0, 0x8769, exif);
        b.addLink(ifd0, 0x8825, gps);
        b.setNext(ifd0, ifd1);

        b.addRationals(exif, 0x829A, {{1, 125}});
        b.addRationals(exif, 0x829D, {{28, 10}});
        b.addShorts(exif, 0x8827, {200});
        b.addText(exif, 0x9003, "2019:05:06 07:08:09");
        b.addRationals(exif, 0x920A, {{50, 1}});
        b.addShorts(exif, 0x9209, {1});
        b.addLong(exif, 0xA002, 4000);
        b.addLong(exif, 0xA003, 3000);
        b.addRationals(exif, 0xA20E, {{4000, 24}});
        b.addShorts(exif, 0xA210, {4});
        // A user comment starts with an eight-byte character code: five letters and three zeros.
        // The spaces at the end of the text are there to be trimmed.
        Bytes comment = fixtures::textBytes("ASCII");
        comment.insert(comment.end(), {0, 0, 0});
        const Bytes text = fixtures::textBytes("Hello world   ");
        comment.insert(comment.end(), text.begin(), text.end());
        b.addBytes(exif, 0x9286, 7, comment);
        b.addBytes(exif, 0x927C, 7, canonMakerNote(makerNoteOffset, 19, 4, 250));

        b.addBytes(gps, 1, 2, fixtures::textBytes("N", true));
        b.addRationals(gps, 2, {{48, 1}, {51, 1}, {2994, 100}});
        b.addBytes(gps, 3, 2, fixtures::textBytes("E", true));
        b.addRationals(gps, 4, {{2, 1}, {21, 1}, {795, 100}});
        // Altitude reference 1 means below sea level, which gives 3512 / 100 its minus sign.
        b.addBytes(gps, 5, 1, {1});
        b.addRationals(gps, 6, {{3512, 100}});

        b.addShorts(ifd1, 0x0112, {1});
        b.addRationals(ifd1, 0x011A, {{72, 1}});
        b.addLong(ifd1, 0x0201, 8);
        // Claims far more thumbnail bytes than the block holds, to make the parser cut the size.
        b.addLong(ifd1, 0x0202, 1000000);
        return b;
    };
    // The note's offset is known once the layout is: build, find the note, build again.
    const Bytes first = build(0).payload();
    const Bytes probe = canonMakerNote(0, 19, 4, 250);
    // Ten bytes are the note's entry count plus the tag, type and length of its first entry; the
    // match stops before the first value offset.
    const auto at = std::search(first.begin(), first.end(), probe.begin(), probe.begin() + 10);
    // Offsets count from the TIFF header, which follows the six bytes of the Exif signature in the
    // payload.
    const uint32_t offset = uint32_t(at - first.begin()) - 6;
    return build(offset).section();
}

// Makes one directory per inner list, chained through their next links, with one orientation tag
// per value. An empty list still makes a directory, so {{}, {8}} puts the only tag into the second
// one, the thumbnail's.
Bytes orientationBlock(bool motorola, std::vector<std::vector<uint16_t>> perDirectory)
{
    ExifBuilder b(motorola);
    int previous = -1;
    for (const auto& values : perDirectory)
    {
        const int dir = b.addDirectory();
        for (uint16_t v : values)
            b.addShorts(dir, 0x0112, {v});
        if (previous >= 0)
            b.setNext(previous, dir);
        previous = dir;
    }
    return b.section();
}
} // namespace

TEST(SxExif, IntelAndMotorolaBlocksGiveTheSameRecord)
{
    const Parsed intel = parse(richExif(false));
    const Parsed motorola = parse(richExif(true));
    // Compares whole records byte for byte, so differing leftovers behind the end of a string
    // would fail as well.
    EXPECT_EQ(std::memcmp(&intel.record, &motorola.record, sizeof(JpegMetadata)), 0);
    EXPECT_EQ(intel.messages, motorola.messages);

    const JpegMetadata& m = motorola.record;
    EXPECT_STREQ(m.cameraMake, "Canon");
    EXPECT_STREQ(m.cameraModel, "EOS Test Body");
    EXPECT_EQ(m.orientation, 6);
    EXPECT_FLOAT_EQ(m.xResolution, 300);
    EXPECT_FLOAT_EQ(m.yResolution, 300);
    EXPECT_EQ(m.resolutionUnit, 2);
    EXPECT_STREQ(m.dateTime, "2019:05:06 07:08:09"); // DateTimeOriginal wins over DateTime
    // Both date tags are counted, though only one text is kept.
    EXPECT_EQ(m.numDateOffsets, 2);
    EXPECT_FLOAT_EQ(m.exposureTime, 1.0f / 125);
    EXPECT_FLOAT_EQ(m.apertureFNumber, 2.8f);
    EXPECT_EQ(m.isoEquivalent, 400); // the Canon note's code 19 overrides ISOSpeedRatings 200
    EXPECT_EQ(m.lightSource, 2);     // white-balance code 4
    EXPECT_FLOAT_EQ(m.subjectDistance, 2.5f);
    EXPECT_FLOAT_EQ(m.focalLength, 50);
    EXPECT_EQ(m.flashUsed, 1);
    EXPECT_FLOAT_EQ(m.ccdWidth, 24);  // 4000 pixels at 4000/24 per millimetre
    EXPECT_EQ(m.focalLength35mm, 75); // 50 / 24 * 36 + 0.5
    EXPECT_STREQ(m.comment, "Hello world");
    EXPECT_EQ(m.gpsPresent, 1);
    EXPECT_STREQ(m.gpsLatitude, "N 48d 51m 29.94s");
    // Degrees, minutes and whole seconds are padded to two digits: 795 / 100 becomes 07.95.
    EXPECT_STREQ(m.gpsLongitude, "E 02d 21m 07.95s");
    EXPECT_STREQ(m.gpsAltitude, "-35.12m");
    EXPECT_EQ(m.thumbnailOffset, 8u);
    EXPECT_GT(m.thumbnailSize, 0u); // cut to the end of the block
    EXPECT_LT(m.thumbnailSize, 1000000u);
    // The oversized thumbnail is cut without a message.
    EXPECT_EQ(intel.messages, "");
}

TEST(SxExif, OrientationComesFromTheMainDirectoryAndOutOfRangeValuesAreDropped)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<uint16_t>> directories;
        int orientation;
        // Null means that the parser must stay silent, not that the message is ignored.
        const char* message;
    };
    // The tags are counted across directories. Two are normal, one for the photo and one for the
    // thumbnail; the third brings the message, and the first value stays.
    const Case cases[] = {
        {"IFD0 6, thumbnail 1", {{6}, {1}}, 6, nullptr},
        {"only the thumbnail's", {{}, {8}}, 0, nullptr}, // the thumbnail's turn is not the photo's
        {"value 9", {{9}}, 0, "Undefined rotation value 9 in Exif"},
        {"three tags", {{3}, {1}, {1}}, 3, "More than two orientation in Exif"},
    };
    for (const auto& c : cases)
    {
        for (bool motorola : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (motorola ? " (Motorola)" : " (Intel)"));
            const Parsed p = parse(orientationBlock(motorola, c.directories));
            EXPECT_EQ(p.record.orientation, c.orientation);
            if (c.message != nullptr)
                EXPECT_NE(p.messages.find(c.message), std::string::npos) << p.messages;
            else
                EXPECT_EQ(p.messages, "");
        }
    }
}

TEST(SxExif, ResolutionComesFromTheFirstDirectoryOnly)
{
    struct Case
    {
        const char* what;
        int directory;
        uint16_t tag;
        uint32_t numerator, denominator;
        // 0 leaves the unit tag out, and the record's unit is then expected to be 0.
        uint16_t unit;
        float x, y;
    };
    // One axis alone fills both, whichever it is. A zero denominator yields 0 rather than a
    // division, and a unit of centimetres doesn't convert the number.
    const Case cases[] = {
        {"XResolution alone in IFD0", 0, 0x011A, 300, 1, 0, 300, 300},
        {"YResolution alone in IFD0", 0, 0x011B, 240, 1, 0, 240, 240},
        {"centimetres stay as given", 0, 0x011A, 118, 1, 3, 118, 118},
        {"only in the thumbnail directory", 1, 0x011A, 300, 1, 0, 0, 0},
        {"denominator 0", 0, 0x011A, 300, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExifBuilder b(true);
        const int ifd0 = b.addDirectory(), ifd1 = b.addDirectory();
        b.setNext(ifd0, ifd1);
        b.addRationals(c.directory == 0 ? ifd0 : ifd1, c.tag, {{c.numerator, c.denominator}});
        if (c.unit != 0)
            b.addShorts(ifd0, 0x0128, {c.unit});
        const Parsed p = parse(b.section());
        EXPECT_FLOAT_EQ(p.record.xResolution, c.x);
        EXPECT_FLOAT_EQ(p.record.yResolution, c.y);
        EXPECT_EQ(p.record.resolutionUnit, c.unit);
    }
}

TEST(SxExif, FirstDirectoryOffsetIsChecked)
{
    struct Case
    {
        uint32_t offset;
        bool parsed;
        const char* message;
    };
    // An offset is measured from the TIFF header, which is 8 bytes long. So 8 is the first
    // possible place, 4 points into the header and 0xFFFFFFF0 far beyond the block. 20 draws a
    // warning but is still followed.
    const Case cases[] = {
        {8, true, nullptr},
        {12, true, nullptr},
        {20, true, "Suspicious offset of first Exif IFD value"},
        {4, false, "invalid offset for first Exif IFD value"},
        {0xFFFFFFF0u, false, "invalid offset for first Exif IFD value"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // The directory is placed at the offset under test: padding fills the bytes before it.
        ExifBuilder b(false);
        const int dir = b.addDirectory();
        b.addShorts(dir, 0x0112, {6});
        Bytes payload = b.payload();
        // Rejected offsets leave the directory at its usual place, 8, so an orientation of 6 would
        // appear if the parser ignored the bad offset.
        const uint32_t target = c.offset >= 8 && c.offset < 64 ? c.offset : 8;
        // The padding goes behind the signature (6 bytes) and the header (8): for offset 20 that
        // is 12 zeros. Moving the directory this way works because its single short sits inside
        // the entry; a value stored elsewhere would need its own offset moved too.
        payload.insert(payload.begin() + 6 + 8, target - 8, 0);
        const uint32_t o = c.offset;
        // Overwrites the header's offset field, lowest byte first to match the builder's Intel
        // order.
        payload[6 + 4] = uint8_t(o), payload[6 + 5] = uint8_t(o >> 8), payload[6 + 6] = uint8_t(o >> 16),
                    payload[6 + 7] = uint8_t(o >> 24);
        payload.resize(std::max<size_t>(payload.size(), 6 + 36), 0);
        // The section's length is big-endian in both byte orders and counts its own two bytes: 42
        // bytes of payload give 44, stored as 0x00, 0x2C.
        Bytes section{uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
        section.insert(section.end(), payload.begin(), payload.end());

        const Parsed p = parse(section);
        EXPECT_EQ(p.record.orientation, c.parsed ? 6 : 0);
        if (c.message != nullptr)
            EXPECT_NE(p.messages.find(c.message), std::string::npos) << p.messages;
        else
            EXPECT_EQ(p.messages, "");
    }
}

TEST(SxExif, DateTimeOriginalWinsWhateverTheOrder)
{
    ExifBuilder b(false);
    const int ifd0 = b.addDirectory(), exif = b.addDirectory();
    b.addText(ifd0, 0x0132, "2001:01:01 01:01:01");
    b.addLink(ifd0, 0x8769, exif);
    b.addText(exif, 0x9003, "2002:02:02 02:02:02");
    // This later date must not replace the original one, yet it is counted, which makes three.
    b.addText(exif, 0x9004, "2003:03:03 03:03:03");
    const Parsed p = parse(b.section());
    EXPECT_STREQ(p.record.dateTime, "2002:02:02 02:02:02");
    EXPECT_EQ(p.record.numDateOffsets, 3);
}

TEST(SxExif, GpsCoordinatesWithoutReferenceStartWithAQuestionMark)
{
    ExifBuilder b(true);
    const int ifd0 = b.addDirectory(), gps = b.addDirectory();
    b.addLink(ifd0, 0x8825, gps);
    b.addRationals(gps, 2, {{48, 1}, {51, 1}, {2994, 100}});
    const Parsed p = parse(b.section());
    // The question mark stands for the missing N or S. The longitude, with neither reference nor
    // value, gets one for each.
    EXPECT_STREQ(p.record.gpsLatitude, "? 48d 51m 29.94s");
    EXPECT_STREQ(p.record.gpsLongitude, "? ?");
}

TEST(SxExif, BrokenHeadersAreReportedAndNothingIsParsed)
{
    struct Case
    {
        const char* what;
        // Indices count from the section's start: 2 is the first signature byte, behind the
        // length, and 8 the first byte-order letter.
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"not Exif", [](Bytes& s) { s[2] = 'X'; }, "Incorrect Exif header"},
        {"bad byte order", [](Bytes& s) { s[8] = 'X'; }, "Invalid Exif alignment marker."},
        {"bad magic", [](Bytes& s) { s[11] = 0x2B; }, "Invalid Exif start (1)"},
        {"too short", [](Bytes& s) { s.resize(10); }, "Incorrect Exif header"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The block is in Motorola order, where the low byte of the magic number 42 sits at index
        // 11. Changing it to 0x2B spoils the number; in Intel order that byte would be at index
        // 10. Undamaged, the block would give orientation 6, so the 0 below shows that parsing
        // stopped.
        Bytes section = orientationBlock(true, {{6}});
        c.damage(section);
        const Parsed p = parse(section);
        EXPECT_EQ(p.record.orientation, 0);
        EXPECT_NE(p.messages.find(c.message), std::string::npos) << p.messages;
    }
}

TEST(SxExif, ValueOffsetsNearTheTopOfThe32BitRangeAreRejected)
{
    // offset + byte count wraps around in 32 bits; in 64 bits it lies far beyond the block.
    ExifBuilder b(false);
    const int dir = b.addDirectory();
    // Two rationals take 16 bytes, so in 32 bits the end wraps from 0xFFFFFFF8 to 8, which would
    // look like a place inside the block.
    b.addRawEntry(dir, 0x011A, 5, 2, 0xFFFFFFF8u);
    b.addRawEntry(dir, 0x8769, 4, 1, 0xFFFFFFF0u);
    b.addRawEntry(dir, 0x8825, 4, 1, 0xFFFFFFFFu);
    // The same trap through the length: 0xFFFF0010 + 0xFFFF wraps to 0x0F.
    b.addRawEntry(dir, 0x010F, 2, 0xFFFF, 0xFFFF0010u);
    const Parsed p = parse(b.section());
    EXPECT_FLOAT_EQ(p.record.xResolution, 0);
    EXPECT_STREQ(p.record.cameraMake, "");
    EXPECT_NE(p.messages.find("Illegal value pointer for tag 011a in Exif"), std::string::npos);
    EXPECT_NE(p.messages.find("Illegal Exif or interop ofset directory link"), std::string::npos);
    EXPECT_NE(p.messages.find("Illegal GPS directory link in Exif"), std::string::npos);
}

TEST(SxExif, DirectoriesThatLinkToThemselvesEndQuickly)
{
    // Every entry links back to the directory itself: without a guard the walk would branch
    // hundreds of ways at each of five levels, and not end in the test's time.
    ExifBuilder b(false);
    const int dir = b.addDirectory();
    // Alternates two kinds of directory link, so a guard on just one of them would not be enough.
    // The next link set below closes the loop a third way.
    for (int i = 0; i < 300; ++i)
        b.addLink(dir, i % 2 == 0 ? 0x8769 : 0xA005, dir);
    b.setNext(dir, dir);
    b.addShorts(dir, 0x0112, {3});

    const Parsed p = parse(b.section());
    // The guard has to stop the repeats but not the first visit, or the orientation would be lost.
    EXPECT_EQ(p.record.orientation, 3);
}

TEST(SxExif, TruncatedAndScrambledBlocksNeverReadOutsideTheSection)
{
    // Run under the address sanitizer: every cut and every scrambled byte must stay inside.
    for (bool motorola : {false, true})
    {
        const Bytes whole = richExif(motorola);
        // Runs from an empty section to the complete one, so a cut falls inside each header, entry
        // and value once.
        for (size_t length = 0; length <= whole.size(); ++length)
        {
            Bytes cut(whole.begin(), whole.begin() + long(length));
            // Asks the vector to drop spare capacity, so that reading one byte too far leaves the
            // allocation and the sanitizer can see it.
            cut.shrink_to_fit();
            clearJpegMetadata();
            testing::internal::CaptureStderr();
            parseExifSection(cut.data(), cut.size());
            testing::internal::GetCapturedStderr();
        }

        // Fixed seeds repeat the same damage on each run, so a failure can be reproduced; the two
        // byte orders get different sequences.
        std::mt19937 random(motorola ? 7 : 11);
        for (int round = 0; round < 2000; ++round)
        {
            Bytes scrambled = whole;
            // Starts behind the length (2), the signature (6) and the byte-order letters (2).
            // Damage there would mostly end in an early rejection and leave the directory code
            // untested.
            for (int k = 0; k < 4; ++k)
                scrambled[10 + random() % (scrambled.size() - 10)] = uint8_t(random());
            scrambled.shrink_to_fit();
            clearJpegMetadata();
            testing::internal::CaptureStderr();
            parseExifSection(scrambled.data(), scrambled.size());
            testing::internal::GetCapturedStderr();
            const auto& m = getJpegMetadata();
            // A length below the array's size shows that the text still ends inside its field,
            // even when the damaged lengths asked for more.
            ASSERT_LT(std::strlen(m.cameraMake), sizeof(m.cameraMake));
            ASSERT_LT(std::strlen(m.gpsLatitude), sizeof(m.gpsLatitude));
            ASSERT_LT(std::strlen(m.gpsAltitude), sizeof(m.gpsAltitude));
            ASSERT_LT(std::strlen(m.comment), sizeof(m.comment));
        }
    }
}

TEST(SxExif, ResetOrientationSetsEveryOrientationToNormal)
{
    for (bool motorola : {false, true})
    {
        SCOPED_TRACE(motorola ? "Motorola" : "Intel");
        ExifBuilder b(motorola);
        const int ifd0 = b.addDirectory(), ifd1 = b.addDirectory();
        b.addShorts(ifd0, 0x0112, {6});
        b.addRationals(ifd0, 0x011A, {{300, 1}});
        b.addShorts(ifd1, 0x0112, {8});
        b.setNext(ifd0, ifd1);
        Bytes payload = b.payload();

        // Works in place on the payload, without the section's length bytes, and returns how many
        // orientation tags it set: the photo's and the thumbnail's.
        EXPECT_EQ(resetExifOrientation(payload.data(), payload.size()), 2);

        // The parser expects the length in front, so it is added before reading the patched bytes
        // back.
        Bytes section{uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
        section.insert(section.end(), payload.begin(), payload.end());
        const Parsed p = parse(section);
        EXPECT_EQ(p.record.orientation, 1);
        EXPECT_FLOAT_EQ(p.record.xResolution, 300); // nothing else changed
        EXPECT_EQ(p.messages, "");
    }

    // Without the Exif signature the call must return 0 and leave the buffer as it was.
    Bytes notExif = fixtures::textBytes("JFIF plus some bytes");
    const Bytes before = notExif;
    EXPECT_EQ(resetExifOrientation(notExif.data(), notExif.size()), 0);
    EXPECT_EQ(notExif, before);
}
