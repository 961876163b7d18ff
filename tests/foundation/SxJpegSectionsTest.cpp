// The JPEG section reader: which segments it keeps, what it puts into the record, and how it ends
// on files that are not JPEGs or break off.
#include "PhotoFixtures.h"

#include "foundation/SxJpegSections.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

using fixtures::Bytes;

namespace
{
Bytes exifWithOrientation(int orientation)
{
    fixtures::ExifBuilder b(true);
    const int dir = b.addDirectory();
    b.addShorts(dir, 0x0112, {uint16_t(orientation)});
    return b.payload();
}

struct Read
{
    int result = 0;
    std::string messages;
};

Read readSections(const juce::File& file, int mode = 5)
{
    discardJpegSections();
    testing::internal::CaptureStderr();
    Read r;
    r.result = readJpegFileSections(file.getFullPathName().toRawUTF8(), mode);
    r.messages = testing::internal::GetCapturedStderr();
    return r;
}
} // namespace

TEST(SxJpegSections, KeepsMetadataSegmentsAndFillsTheRecord)
{
    fixtures::TempFolder temp;
    const Bytes xmp = fixtures::textBytes("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>");
    const Bytes icc = fixtures::textBytes("ICC_PROFILE", true);
    const Bytes jpeg = fixtures::insertSegments(fixtures::quadrantJpeg(75),
                                                {fixtures::segment(0xE1, exifWithOrientation(6)),
                                                 fixtures::segment(0xE1, xmp), fixtures::segment(0xE2, icc),
                                                 fixtures::segment(0xFE, fixtures::textBytes("first\r\nline\x01")),
                                                 fixtures::segment(0xFE, fixtures::textBytes("second"))});
    const auto file = temp.file("photo.jpg");
    ASSERT_TRUE(fixtures::writeFile(file, jpeg));

    const Read r = readSections(file);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.messages, "");

    // Exif, XMP, ICC and the first comment stay, with the tables, the frame and the scan header;
    // the JFIF header and the second comment are gone.
    std::vector<int> types;
    for (const auto& s : getJpegSections())
        types.push_back(s.type);
    const std::vector<int> expectedStart{0xE1, JpegSection::typeXmp, 0xE2, 0xFE};
    ASSERT_GE(types.size(), 6u);
    EXPECT_EQ(std::vector<int>(types.begin(), types.begin() + 4), expectedStart);
    EXPECT_EQ(types.back(), 0xDA);
    EXPECT_EQ(std::count(types.begin(), types.end(), 0xFE), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), 0xE0), 0);
    EXPECT_NE(std::find(types.begin(), types.end(), 0xC0), types.end());
    EXPECT_EQ(getJpegSections()[0].size, getJpegSections()[0].data.size());

    const auto& m = getJpegMetadata();
    EXPECT_EQ(m.orientation, 6);
    EXPECT_EQ(m.width, 16u);
    EXPECT_EQ(m.height, 8u);
    EXPECT_EQ(m.isColour, 1);
    EXPECT_EQ(m.process, 0xC0);
    EXPECT_EQ(m.jfifPresent, 1);
    EXPECT_EQ(m.jfifUnits, 1);
    EXPECT_EQ(m.jfifXDensity, 300);
    EXPECT_EQ(m.jfifYDensity, 300);
    EXPECT_STREQ(m.comment, "first\nline?");
    EXPECT_EQ(m.qualityEstimate, 75);
}

TEST(SxJpegSections, QualityEstimateFollowsTheWritersQuality)
{
    fixtures::TempFolder temp;
    for (int quality : {30, 50, 75, 92, 100}) // below ~25 the writer clamps its tables
    {
        SCOPED_TRACE(quality);
        const auto file = temp.file("q.jpg");
        ASSERT_TRUE(fixtures::writeFile(file, fixtures::quadrantJpeg(quality)));
        readSections(file);
        EXPECT_NEAR(getJpegMetadata().qualityEstimate, quality, 1);
    }
}

TEST(SxJpegSections, JpegWithoutExifHasNoOrientationOrResolution)
{
    fixtures::TempFolder temp;
    const auto withJfif = temp.file("a.jpg");
    ASSERT_TRUE(fixtures::writeFile(withJfif, fixtures::quadrantJpeg(90, 1, 150)));
    const auto withoutJfif = temp.file("b.jpg");
    ASSERT_TRUE(fixtures::writeFile(withoutJfif, fixtures::insertSegments(fixtures::quadrantJpeg(), {}, true)));

    readSections(withJfif);
    EXPECT_EQ(getJpegMetadata().orientation, 0);
    EXPECT_EQ(getJpegMetadata().xResolution, 0);
    EXPECT_EQ(getJpegMetadata().jfifXDensity, 150);

    readSections(withoutJfif);
    EXPECT_EQ(getJpegMetadata().jfifPresent, 0);
    EXPECT_EQ(getJpegMetadata().jfifXDensity, 300); // the reader's defaults
    EXPECT_EQ(getJpegMetadata().jfifUnits, 1);
}

TEST(SxJpegSections, FilesThatAreNotJpegOrBreakOff)
{
    fixtures::TempFolder temp;
    const Bytes rotated =
        fixtures::insertSegments(fixtures::quadrantJpeg(), {fixtures::segment(0xE1, exifWithOrientation(8))});
    const auto rotatedFile = temp.file("rotated.jpg");
    ASSERT_TRUE(fixtures::writeFile(rotatedFile, rotated));

    // A PNG with a .jpg name: not a JPEG, but read mode 5 counts it as read, with the record cleared.
    const auto pngFile = temp.file("really-a-png.jpg");
    ASSERT_TRUE(fixtures::writeFile(pngFile, fixtures::writePng({}, [](int, int) { return juce::Colours::red; })));
    ASSERT_EQ(readSections(rotatedFile).result, 1);
    ASSERT_EQ(getJpegMetadata().orientation, 8);
    EXPECT_EQ(readSections(pngFile).result, 1);
    EXPECT_EQ(getJpegMetadata().orientation, 0);
    EXPECT_TRUE(getJpegSections().empty());

    std::FILE* f = std::fopen(pngFile.getFullPathName().toRawUTF8(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(scanJpegMarkers(f, 5), 0);
    std::fclose(f);

    // Other modes report it.
    const Read strict = readSections(pngFile, 1);
    EXPECT_EQ(strict.result, 0);
    EXPECT_NE(strict.messages.find("Not JPEG: "), std::string::npos);

    // Cut inside the segment after the Exif one (JFIF, Exif, then the tables): what came before stays
    // with mode 5.
    const auto segments = fixtures::listJpegSegments(rotated);
    ASSERT_GE(segments.size(), 3u);
    size_t cutAt = 2;
    for (int i = 0; i < 2; ++i)
        cutAt += 4 + segments[size_t(i)].second.size();
    cutAt += 10; // inside the third segment's payload
    const auto cutFile = temp.file("cut.jpg");
    ASSERT_TRUE(fixtures::writeFile(cutFile, Bytes(rotated.begin(), rotated.begin() + long(cutAt))));
    EXPECT_EQ(readSections(cutFile).result, 1);
    EXPECT_EQ(getJpegMetadata().orientation, 8);

    f = std::fopen(cutFile.getFullPathName().toRawUTF8(), "rb");
    ASSERT_NE(f, nullptr);
    discardJpegSections();
    EXPECT_EQ(scanJpegMarkers(f, 5), 0);
    std::fclose(f);

    // With another mode a broken-off file is not read, and the record is cleared.
    EXPECT_EQ(readSections(cutFile, 1).result, 0);
    EXPECT_EQ(getJpegMetadata().orientation, 0);

    // A file that cannot be opened.
    const Read missing = readSections(temp.file("missing.jpg"));
    EXPECT_EQ(missing.result, 0);
    EXPECT_NE(missing.messages.find("can't open '"), std::string::npos);
    EXPECT_EQ(getJpegMetadata().orientation, 0);
}

TEST(SxJpegSections, PaddingBeforeAMarkerIsReported)
{
    fixtures::TempFolder temp;
    Bytes jpeg =
        fixtures::insertSegments(fixtures::quadrantJpeg(), {fixtures::segment(0xE1, exifWithOrientation(3))}, true);
    jpeg.insert(jpeg.begin() + 2, 11, 0xFF); // twelve 0xFF bytes before the APP1 marker
    const auto file = temp.file("padded.jpg");
    ASSERT_TRUE(fixtures::writeFile(file, jpeg));

    const Read r = readSections(file);
    EXPECT_NE(r.messages.find("Extraneous 11 padding bytes before section E1"), std::string::npos) << r.messages;
    EXPECT_EQ(getJpegMetadata().orientation, 3);
}

TEST(SxJpegSections, ReadModeImageKeepsTheCompressedData)
{
    fixtures::TempFolder temp;
    const Bytes jpeg = fixtures::quadrantJpeg();
    const auto file = temp.file("whole.jpg");
    ASSERT_TRUE(fixtures::writeFile(file, jpeg));

    readSections(file, jpegReadMetadata | jpegReadImage);
    const auto& sections = getJpegSections();
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections.back().type, JpegSection::typeImageData);
    EXPECT_EQ(sections[sections.size() - 2].type, 0xDA);
    // The scan data runs to the end of the file, EOI included.
    EXPECT_EQ(sections.back().data.back(), 0xD9);
}

TEST(SxJpegSections, SectionCountAndImageDataAreBounded)
{
    fixtures::TempFolder temp;
    // 10001 empty APP2 sections: 40 KB of file that would be 10001 allocations.
    Bytes many = {0xFF, 0xD8};
    for (size_t i = 0; i <= maxJpegSections; ++i)
        many.insert(many.end(), {0xFF, 0xE2, 0x00, 0x02});
    many.insert(many.end(), {0xFF, 0xDA, 0x00, 0x02, 0x00, 0xFF, 0xD9});
    const auto manyFile = temp.file("many.jpg");
    ASSERT_TRUE(fixtures::writeFile(manyFile, many));
    readSections(manyFile);
    EXPECT_STREQ(lastFatalJpegError(), "More than 10000 sections");
    EXPECT_LE(getJpegSections().size(), maxJpegSections);

    // Image data past the bound is refused before it is read (a sparse file).
    const auto bigFile = temp.file("big.jpg");
    ASSERT_TRUE(fixtures::writeFile(bigFile, {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02}));
    ASSERT_EQ(::truncate(bigFile.getFullPathName().toRawUTF8(), 6 + maxJpegImageDataBytes + 1), 0);
    LargestAllocationProbe probe;
    EXPECT_EQ(readSections(bigFile, jpegReadMetadata | jpegReadImage).result, 0);
    EXPECT_TRUE(getJpegSections().empty());
    if (LargestAllocationProbe::isAvailable())
    {
        EXPECT_LT(probe.largest(), size_t(1) << 20);
    }
}

TEST(SxJpegSections, ScrambledHeadersEndCleanly)
{
    // Under the address sanitizer: segment lengths, frame headers and tables with any bytes.
    fixtures::TempFolder temp;
    const Bytes whole =
        fixtures::insertSegments(fixtures::quadrantJpeg(), {fixtures::segment(0xE1, exifWithOrientation(6))});
    const auto file = temp.file("scrambled.jpg");
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round)
    {
        Bytes scrambled(whole.begin(), whole.begin() + 700);
        for (int k = 0; k < 3; ++k)
        {
            seed = seed * 1103515245u + 12345u;
            scrambled[2 + (seed >> 8) % (scrambled.size() - 2)] = uint8_t(seed >> 3);
        }
        ASSERT_TRUE(fixtures::writeFile(file, scrambled));
        readSections(file);
    }
}
