// Editing the kept JPEG sections and writing them back: orientation reset, the minimal Exif block,
// thumbnails, insertion and dropping; the reports and file helpers that go with the reader.
#include "PhotoFixtures.h"

#include "foundation/SxJpegReports.h"
#include "foundation/SxJpegSections.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

using fixtures::Bytes;

namespace
{
/** Exif with orientation 6 in IFD0, orientation 1 in IFD1 and a 5-byte thumbnail at the block's end. */
Bytes exifWithThumbnail(bool motorola)
{
    // The layout does not depend on the value of the offset, so the same steps can run twice: once
    // to measure and once with the real position.
    const auto build = [&](uint32_t thumbnailOffset)
    {
        fixtures::ExifBuilder b(motorola);
        const int ifd0 = b.addDirectory(), ifd1 = b.addDirectory();
        b.addShorts(ifd0, 0x0112, {6});
        b.addText(ifd0, 0x010F, "Maker");
        b.setNext(ifd0, ifd1);
        b.addShorts(ifd1, 0x0112, {1});
        b.addLong(ifd1, 0x0201, thumbnailOffset);
        // Has to match the number of thumbnail bytes appended below.
        b.addLong(ifd1, 0x0202, 5);
        return b.payload();
    };
    // The offset is an inline value: measuring with 0 gives the end of the TIFF data.
    Bytes payload = build(uint32_t(build(0).size() - 6));
    const Bytes thumbnail{'T', 'H', 'U', 'M', 'B'};
    // Appended directly behind the measured data, where IFD1 now points. The 6 taken off above is
    // the "Exif" lead-in with its two zero bytes, since offsets count from the TIFF header after
    // it.
    payload.insert(payload.end(), thumbnail.begin(), thumbnail.end());
    return payload;
}

// The sections and metadata are shared by the whole process, so the previous photo is discarded
// first. Standard error is captured to keep the reader's messages out of the test output; a test
// that wants to check messages has to capture them around its own call.
void read(const juce::File& file, int mode)
{
    discardJpegSections();
    testing::internal::CaptureStderr();
    readJpegFileSections(file.getFullPathName().toRawUTF8(), mode);
    testing::internal::GetCapturedStderr();
}

std::vector<int> sectionTypes()
{
    std::vector<int> types;
    for (const auto& s : getJpegSections())
        types.push_back(s.type);
    return types;
}

/** What a function printed into a temporary stream. */
template <typename Print> std::string printed(Print&& print)
{
    // The temporary file is open for both writing and reading. The flush and rewind must stand
    // between the two, or the read would start at the end and return nothing.
    std::FILE* stream = std::tmpfile();
    print(stream);
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    std::fclose(stream);
    return text;
}
} // namespace

TEST(SxJpegSectionEdits, UprightWriteBackKeepsThePicture)
{
    for (bool motorola : {false, true})
    {
        SCOPED_TRACE(motorola);
        fixtures::TempFolder temp;
        const auto source = temp.file("rotated.jpg"), target = temp.file("upright.jpg");
        ASSERT_TRUE(fixtures::writeFile(
            source, fixtures::insertSegments(fixtures::quadrantJpeg(90, 1, 72),
                                             {fixtures::segment(0xE1, exifWithThumbnail(motorola))})));

        // Without the image data nothing can be written.
        read(source, 5);
        // Mode 5 leaves the image data out. The writer refuses before it creates the target, so a
        // failed attempt does not leave a damaged file behind.
        EXPECT_EQ(writeJpegSections(target.getFullPathName().toRawUTF8()), 0);
        EXPECT_STREQ(lastFatalJpegError(), "Can't write back - didn't read all");
        EXPECT_FALSE(target.exists());

        read(source, jpegReadMetadata | jpegReadImage);
        ASSERT_TRUE(jpegSectionsHaveAll());
        // Returns the description of the old orientation, here 6, and changes the sections in
        // memory; the file shows it only after the write below.
        EXPECT_STREQ(resetOrientationTags(), "rotate 90");
        ASSERT_EQ(writeJpegSections(target.getFullPathName().toRawUTF8()), 1);

        // Reading the target replaces the shared state, so the checks that follow describe the
        // written file and not the source.
        read(target, 5);
        EXPECT_EQ(getJpegMetadata().orientation, 1);
        EXPECT_STREQ(getJpegMetadata().cameraMake, "Maker");
        EXPECT_EQ(getJpegMetadata().thumbnailSize, 5u);
        const juce::Image written = juce::ImageFileFormat::loadFrom(target);
        ASSERT_TRUE(written.isValid());
        // Still 16 wide: resetting the tag does not turn the pixels. The colour check allows a
        // deviation of 24 because JPEG is lossy.
        EXPECT_EQ(written.getWidth(), 16);
        EXPECT_TRUE(fixtures::near(written.getPixelAt(1, 1), juce::Colours::red, 24));
    }
}

TEST(SxJpegSectionEdits, WriteBackWithoutExifLeadsWithAJfifHeader)
{
    fixtures::TempFolder temp;
    const auto source = temp.file("plain.jpg"), target = temp.file("copy.jpg");
    ASSERT_TRUE(fixtures::writeFile(source, fixtures::quadrantJpeg(90, 1, 150)));
    read(source, jpegReadMetadata | jpegReadImage);
    EXPECT_EQ(resetOrientationTags(), nullptr); // no Orientation anywhere
    // The reader drops the JFIF header: the writer puts one back with the record's density.
    ASSERT_NE(sectionTypes().front(), 0xE0);
    // The density of 150 given to the fixture has to survive in the metadata, as its original
    // header is no longer among the sections.
    ASSERT_EQ(writeJpegSections(target.getFullPathName().toRawUTF8()), 1);
    const auto segments = fixtures::listJpegSegments(fixtures::readFile(target));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().first, 0xE0);
    // A failed open returns 0 and sets the error text. The folder is not created on the way.
    EXPECT_EQ(writeJpegSections(temp.file("no/such/folder.jpg").getFullPathName().toRawUTF8()), 0);
    EXPECT_STREQ(lastFatalJpegError(), "Could not open file for write");
    read(target, 5);
    EXPECT_EQ(getJpegMetadata().jfifXDensity, 150);
    EXPECT_TRUE(juce::ImageFileFormat::loadFrom(target).isValid());
}

TEST(SxJpegSectionEdits, InsertDropFindAndKeep)
{
    fixtures::TempFolder temp;
    const auto file = temp.file("many.jpg");
    const Bytes xmp = fixtures::textBytes("http://ns.adobe.com/xap/1.0/\0<x/>");
    // The explicit length keeps the closing zero byte, which belongs to the signature; without it
    // the string would end after 13 characters.
    const Bytes iptc = fixtures::textBytes(std::string("Photoshop 3.0\0", 14));
    ASSERT_TRUE(fixtures::writeFile(
        file, fixtures::insertSegments(fixtures::quadrantJpeg(90, 1, 72),
                                       {fixtures::segment(0xE1, exifWithThumbnail(false)), fixtures::segment(0xE1, xmp),
                                        fixtures::segment(0xE2, fixtures::textBytes("ICC_PROFILE", true)),
                                        fixtures::segment(0xED, iptc),
                                        fixtures::segment(0xFE, fixtures::textBytes("note"))})));
    read(file, jpegReadMetadata | jpegReadImage);
    ASSERT_EQ(sectionTypes().front(), 0xE1);
    ASSERT_NE(findJpegSectionByMarker(0xE2), nullptr);
    EXPECT_EQ(findJpegSectionByMarker(0xE3), nullptr);

    // An APP2 (colour profile) is not on the list of sections a plain JPEG needs.
    EXPECT_EQ(dropUnlistedJpegSections(), 1);
    EXPECT_EQ(findJpegSectionByMarker(0xE2), nullptr);
    // The return value counts the dropped sections, so a second run finds nothing left to do.
    EXPECT_EQ(dropUnlistedJpegSections(), 0);

    // APP1 goes first; anything else after the leading APP1 sections.
    const uint8_t app1[] = {0, 4, 'a', 'b'}, com[] = {0, 3, 'x'};
    // Section data starts with its own two-byte length, high byte first, which counts itself: 4
    // stands for the two length bytes plus 'a' and 'b'.
    EXPECT_EQ(insertJpegSection(0xE1, app1, 4), 1);
    EXPECT_EQ(insertJpegSection(0xFE, com, 3), 1);
    std::vector<int> types = sectionTypes();
    // Guards the begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(types.size(), 4u);
    // The XMP section came in as an APP1 segment but is kept under the type 0x10E1. It is thus not
    // one of the leading APP1 sections, and the comment is placed in front of it.
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 4), (std::vector<int>{0xE1, 0xE1, 0xFE, 0x10E1}));
    EXPECT_EQ(getJpegSections()[0].data, Bytes(app1, app1 + 4));

    // Removes just the first match, the inserted section; the Exif section behind it survives, as
    // the comparison with "Exif" below shows.
    EXPECT_EQ(dropJpegSectionByMarker(0xE1), 1);
    EXPECT_EQ(dropJpegSectionByMarker(0xC4 + 0x100), 0);
    // The last section (the image data) is never dropped by marker.
    EXPECT_EQ(dropJpegSectionByMarker(JpegSection::typeImageData), 0);

    // Leaves one section of a type and takes the first of them, so the photo's own comment "note"
    // goes. The image data goes too, after which the sections can no longer be written as a JPEG.
    keepOnlyMetadataSections();
    EXPECT_EQ(sectionTypes(), (std::vector<int>{0xE1, 0xFE, 0xED, 0x10E1}));
    // The text begins after the two length bytes.
    EXPECT_EQ(std::memcmp(getJpegSections()[0].data.data() + 2, "Exif", 4), 0);
    EXPECT_EQ(getJpegSections()[1].data, Bytes(com, com + 3)); // the first comment: the inserted one
    EXPECT_FALSE(jpegSectionsHaveAll());
}

TEST(SxJpegSectionEdits, MinimalExifAndItsThumbnail)
{
    fixtures::TempFolder temp;
    const auto photo = temp.file("plain.jpg"), thumb = temp.file("thumb.bin"), big = temp.file("big.bin"),
               copy = temp.file("copy.bin");
    ASSERT_TRUE(fixtures::writeFile(photo, fixtures::quadrantJpeg(90, 1, 72)));
    const Bytes thumbnail{1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(fixtures::writeFile(thumb, thumbnail));
    // A thumbnail starts at offset 126 of the TIFF data, so this one would end at 65517, one byte
    // beyond the limit of 65516.
    ASSERT_TRUE(fixtures::writeFile(big, Bytes(65516 - 126 + 1, 9)));
    read(photo, jpegReadMetadata | jpegReadImage);

    // No Exif: nothing to replace.
    testing::internal::CaptureStderr();
    // Replacing needs an existing thumbnail entry in the Exif data. This refusal goes to standard
    // error, unlike the later ones, which set the fatal error text.
    EXPECT_EQ(replaceExifThumbnail(thumb.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Image contains no thumbnail to replace - add is not possible\n");

    ASSERT_EQ(buildMinimalExif(), 1);
    // Refers into the shared section list, so it is used only until the section changes; later
    // checks fetch the section again.
    const JpegSection& exif = getJpegSections().front();
    EXPECT_EQ(exif.type, 0xE1);
    // Two length bytes, six bytes of lead-in and 126 bytes of TIFF data. The block therefore ends
    // exactly where its still empty thumbnail would begin.
    EXPECT_EQ(exif.size, 134u);
    const auto& m = getJpegMetadata();
    // Room for the 19 characters of an Exif date and the closing zero.
    char fileTime[20];
    formatFileTime(fileTime);
    EXPECT_STREQ(m.dateTime, fileTime);
    EXPECT_EQ(m.numDateOffsets, 2);
    EXPECT_EQ(m.thumbnailOffset, 126u);
    EXPECT_EQ(m.thumbnailSize, 0u);
    // With the thumbnail last in the block, a replacement can change the tail without moving other
    // data.
    EXPECT_EQ(m.thumbnailAtEnd, 1);

    ASSERT_EQ(replaceExifThumbnail(thumb.getFullPathName().toRawUTF8()), 1);
    EXPECT_EQ(getJpegSections().front().size, 134u + 7u);
    // Low byte of the length, 141. It fits in one byte here, so the high byte in data[0] stays
    // zero.
    EXPECT_EQ(getJpegSections().front().data[1], 134 + 7); // the length field follows
    ASSERT_EQ(writeExifThumbnailFile(copy.getFullPathName().toRawUTF8()), 1);
    EXPECT_EQ(fixtures::readFile(copy), thumbnail);

    // The written file carries the thumbnail, found again by the reader.
    const auto written = temp.file("written.jpg");
    ASSERT_EQ(writeJpegSections(written.getFullPathName().toRawUTF8()), 1);
    read(written, jpegReadMetadata | jpegReadImage);
    EXPECT_EQ(getJpegMetadata().thumbnailSize, 7u);
    EXPECT_STREQ(getJpegMetadata().dateTime, fileTime);

    EXPECT_EQ(replaceExifThumbnail(big.getFullPathName().toRawUTF8()), 0);
    EXPECT_STREQ(lastFatalJpegError(), "Thumbnail is too large to insert into exif header");
    EXPECT_EQ(replaceExifThumbnail(temp.file("missing").getFullPathName().toRawUTF8()), 0);
    EXPECT_STREQ(lastFatalJpegError(), "Could not read thumbnail file");

    // A null path is a valid request to remove the thumbnail, not an error. The block shrinks back
    // to its bare 134 bytes, and there is then nothing to write out.
    ASSERT_EQ(replaceExifThumbnail(nullptr), 1);
    EXPECT_EQ(getJpegSections().front().size, 134u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writeExifThumbnailFile(copy.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Image contains no thumbnail\n");
}

TEST(SxJpegSectionEdits, ExifDatesAreRead)
{
    struct Case
    {
        const char* text;
        int result, year, month, day, hour, minute, second;
    };
    // Results follow std::tm: years count from 1900 and months from 0, so May 2024 is 124 and 4.
    // Seconds may be missing and become 0, but a date without a time is refused. Fields are not
    // checked for range: 12/11/2010 gives year 12 - 1900 = -1888 and day 2010.
    const Case cases[] = {
        {"2024:05:17 14:03:22", 1, 124, 4, 17, 14, 3, 22},
        {"2024:05:17 14:03", 1, 124, 4, 17, 14, 3, 0},
        {"05.17.2024 14:03:09", 1, 124, 4, 17, 14, 3, 9},   // month first
        {"12/11/2010 10:00", 1, -1888, 10, 2010, 10, 0, 0}, // no dot: taken as year, month, day
        {"2024:05:17", 0, 0, 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::tm calendar = {};
        ASSERT_EQ(parseExifDateTime(calendar, c.text), c.result);
        // After a refusal the contents of the calendar are not part of the contract.
        if (c.result == 0)
            continue;
        EXPECT_EQ(calendar.tm_year, c.year);
        EXPECT_EQ(calendar.tm_mon, c.month);
        EXPECT_EQ(calendar.tm_mday, c.day);
        EXPECT_EQ(calendar.tm_hour, c.hour);
        EXPECT_EQ(calendar.tm_min, c.minute);
        EXPECT_EQ(calendar.tm_sec, c.second);
        // The weekday is not worked out by the parser, and a negative tm_isdst leaves it to mktime
        // to decide on daylight saving time.
        EXPECT_EQ(calendar.tm_wday, -1);
        EXPECT_EQ(calendar.tm_isdst, -1);
    }
}

TEST(SxJpegSectionEdits, ReportsDescribeThePhoto)
{
    fixtures::TempFolder temp;
    fixtures::ExifBuilder b(true);
    const int ifd0 = b.addDirectory(), exifDir = b.addDirectory();
    b.addText(ifd0, 0x010F, "Maker");
    b.addText(ifd0, 0x0110, "Model 7");
    b.addShorts(ifd0, 0x0112, {8});
    // The camera settings below sit in a directory of their own, which the reader reaches only
    // through this link.
    b.addLink(ifd0, 0x8769, exifDir);
    b.addText(exifDir, 0x9003, "2021:02:03 04:05:06");
    b.addRationals(exifDir, 0x829A, {{1, 250}});
    b.addRationals(exifDir, 0x829D, {{28, 10}});
    // Bit 0 says the flash fired and bits 3 and 4 together mean automatic mode, which the report
    // shows as "Yes (auto)".
    b.addShorts(exifDir, 0x9209, {0x19});
    b.addRationals(exifDir, 0x920A, {{50, 1}});
    b.addShorts(exifDir, 0xA405, {75});
    b.addShorts(exifDir, 0x8827, {400});
    b.addShorts(exifDir, 0x9207, {5});
    const auto file = temp.file("camera.jpg");
    ASSERT_TRUE(fixtures::writeFile(
        file, fixtures::insertSegments(
                  fixtures::quadrantJpeg(90, 1, 72),
                  {fixtures::segment(0xE1, b.payload()), fixtures::segment(0xFE, fixtures::textBytes("one\ntwo"))})));
    // The reports need no image data; size and quality come from the headers.
    read(file, 5);

    // The lines are searched for one by one, so the test does not fix their order. The comment
    // "one\ntwo" must come out as two labelled lines, and 28/10 as f/2.8.
    const std::string report = printed([](std::FILE* out) { printImageInfoReport(true, out); });
    for (const char* line :
         {"File name    : ", "File size    : ", "File date    : ", "Camera make  : Maker\n", "Camera model : Model 7\n",
          "Date/Time    : 2021:02:03 04:05:06\n", "Resolution   : 16 x 8\n", "Orientation  : rotate 270\n",
          "Flash used   : Yes (auto)\n", "Focal length : 50.0mm  (35mm equivalent: 75mm)\n",
          "Exposure time: 0.0040 s  (1/250)\n", "Aperture     : f/2.8\n", "ISO equiv.   : 400\n",
          "Metering Mode: pattern\n", "JPEG Quality : 90\n", "Comment      : one\nComment      : two\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_EQ(report.find("Jpeg process"), std::string::npos); // baseline is not named
    EXPECT_EQ(report.find("Color/bw"), std::string::npos);
    const std::string withoutFile = printed([](std::FILE* out) { printImageInfoReport(false, out); });
    // Searching backwards from position 0 can match only at the start, so this checks that no file
    // lines come first.
    EXPECT_EQ(withoutFile.rfind("Camera make  : Maker\n", 0), 0u);

    const std::string line = printed([](std::FILE* out) { printImageInfoLine(out); });
    EXPECT_EQ(line, "\"" + file.getFullPathName().toStdString() + "\" 16x8 (1/250) f/2.8 f(35)=75mm (flash)\n");
}

TEST(SxJpegSectionEdits, IptcRecordsAreListedAndBadDataReported)
{
    // The declared size is passed apart from the records so that a test can make it disagree with
    // the bytes really present.
    const auto block = [](const Bytes& records, uint32_t declaredSize)
    {
        // Stands in place of the length field, which the listing does not depend on here.
        Bytes section{0, 0};
        const std::string signature("Photoshop 3.0\0", 14);
        section.insert(section.end(), signature.begin(), signature.end());
        // An image resource header: the 8BIM mark, the id 0x0404 for IPTC, an empty name padded to
        // two bytes, and the size with the high byte first.
        const Bytes head{'8',
                         'B',
                         'I',
                         'M',
                         0x04,
                         0x04,
                         0,
                         0,
                         uint8_t(declaredSize >> 24),
                         uint8_t(declaredSize >> 16),
                         uint8_t(declaredSize >> 8),
                         uint8_t(declaredSize)};
        section.insert(section.end(), head.begin(), head.end());
        section.insert(section.end(), records.begin(), records.end());
        // Resource data is padded to an even length, but the declared size does not count the
        // padding. The two records below take 10 + 9 = 19 bytes, so one zero follows them.
        if (records.size() % 2 != 0)
            section.push_back(0);
        return section;
    };
    const auto record = [](int dataset, const std::string& text)
    {
        // A record is the mark 0x1C, the record number 2, the dataset and a two-byte length. The
        // high length byte is fixed at 0, so the text must stay under 256 bytes.
        Bytes r{0x1C, 2, uint8_t(dataset), 0, uint8_t(text.size())};
        r.insert(r.end(), text.begin(), text.end());
        return r;
    };
    Bytes records = record(5, "Title");
    const Bytes city = record(90, "Lyon");
    records.insert(records.end(), city.begin(), city.end());
    const Bytes good = block(records, uint32_t(records.size()));
    const std::string listing = printed([&](std::FILE* out) { printIptcRecords(good.data(), good.size(), out); });
    EXPECT_EQ(listing, "======= IPTC data: =======\nObject Name          : Title\nCity                 : Lyon\n");

    // Claims 5000 bytes where 19 follow; the listing has to notice this from the section size it
    // is given instead of reading on.
    const Bytes overlong = block(records, 5000);
    EXPECT_NE(printed([&](std::FILE* out) { printIptcRecords(overlong.data(), overlong.size(), out); })
                  .find("Pointer corruption in IPTC\n"),
              std::string::npos);
    Bytes wrongType = records;
    // Spoils the mark of the first record while the sizes stay correct, so the complaint can come
    // only from the mark.
    wrongType[0] = 0x1D;
    const Bytes mismatched = block(wrongType, uint32_t(wrongType.size()));
    EXPECT_NE(printed([&](std::FILE* out) { printIptcRecords(mismatched.data(), mismatched.size(), out); })
                  .find("IPTC type signature mismatch\n"),
              std::string::npos);
}

TEST(SxJpegSectionEdits, FileHelpers)
{
    struct Join
    {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // A slash is added only when the folder is not empty and lacks one. Names that are absolute,
    // begin with "./" or carry a drive letter ignore the folder.
    for (const Join& j : {Join{"/photos", "a.jpg", "/photos/a.jpg"}, Join{"/photos/", "a.jpg", "/photos/a.jpg"},
                          Join{"", "a.jpg", "a.jpg"}, Join{"/photos", "/else/a.jpg", "/else/a.jpg"},
                          Join{"/photos", "./a.jpg", "./a.jpg"}, Join{"/photos", "C:a.jpg", "C:a.jpg"}})
        EXPECT_EQ(joinFolderAndName(j.folder, j.name), j.joined) << j.folder << " + " << j.name;

    fixtures::TempFolder temp;
    // Three of these share the base and have an extension. IMG_10.jpg merely starts alike, and
    // IMG_1 has no dot; the folder made next is not a file. "IMG_1.thm.bak" shows that the base
    // ends at the first dot and that the rest is kept.
    for (const char* name : {"IMG_1.jpg", "IMG_1.xmp", "IMG_1.thm.bak", "IMG_10.jpg", "IMG_1"})
        ASSERT_TRUE(fixtures::writeFile(temp.file(name), Bytes{1}));
    ASSERT_TRUE(temp.file("IMG_1.folder").createDirectory());
    const std::string listing = printed(
        [&](std::FILE* out)
        {
            EXPECT_EQ(
                renameFilesWithSameBase(temp.file("IMG_1.jpg").getFullPathName().toRawUTF8(), "holiday", false, out),
                3);
        });
    for (const char* name : {"holiday.jpg", "holiday.xmp", "holiday.thm.bak", "IMG_10.jpg", "IMG_1", "IMG_1.folder"})
        EXPECT_TRUE(temp.file(name).exists()) << name;
    EXPECT_NE(listing.find("IMG_1.xmp --> "), std::string::npos) << listing;

    // The last part of the path is taken as a file name: the folders before it are made, the file
    // is not.
    const auto deep = temp.file("a/b/c/photo.jpg");
    EXPECT_TRUE(createPathFolders(deep.getFullPathName().toRawUTF8()));
    EXPECT_TRUE(temp.file("a/b/c").isDirectory());
    EXPECT_FALSE(deep.exists());
    testing::internal::CaptureStderr();
    // IMG_1 is still a plain file, as the renaming passed it over, so no folder of that name can
    // be made.
    EXPECT_FALSE(createPathFolders(temp.file("IMG_1/x/photo.jpg").getFullPathName().toRawUTF8()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("due to file conflict"), std::string::npos);
}
