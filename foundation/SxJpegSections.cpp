#include "foundation/SxJpegSections.h"

#include <algorithm>
#include <cstring>

namespace
{
std::vector<JpegSection> sections;

// The example quantisation tables of the JPEG standard (Annex K), in zigzag order, against which a
// file's luminance table is compared to estimate the quality it was written with.
constexpr int zigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr int standardLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

/** A condition that ends the read at once. Nothing is shown: the caller carries on with what the
    record holds. */
int fatalJpegError(const char* /*message*/)
{
    return 0;
}

void readFrameHeader(const JpegSection& s, int marker)
{
    if (s.size < 8)
        return;
    auto& m = getJpegMetadata();
    m.height = uint32_t((s.data[3] << 8) | s.data[4]);
    m.width = uint32_t((s.data[5] << 8) | s.data[6]);
    m.isColour = s.data[7] == 3 ? 1 : 0;
    m.process = marker;
}

void estimateJpegQuality(const JpegSection& s)
{
    const uint8_t* d = s.data.data();
    size_t pos = 2;
    while (pos < s.size)
    {
        const bool sixteenBit = (d[pos] >> 4) != 0;
        const int index = d[pos] & 15;
        ++pos;
        const size_t tableBytes = sixteenBit ? 128 : 64;
        if (pos + tableBytes > s.size)
            return;

        if (index == 0)
        {
            double sum = 0;
            bool allOnes = true;
            for (int k = 0; k < 64; ++k)
            {
                const int v = sixteenBit ? (d[pos + 2 * k] << 8) | d[pos + 2 * k + 1] : d[pos + k];
                sum += 100.0 * v / standardLuminance[zigzagToNatural[k]];
                allOnes = allOnes && v == 1;
            }
            const double scale = sum / 64;
            const double quality = allOnes ? 100.0 : scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
            getJpegMetadata().qualityEstimate = int32_t(quality + 0.5);
        }
        pos += tableBytes;
    }
}

void storeJpegComment(const JpegSection& s)
{
    auto& m = getJpegMetadata();
    const size_t length = std::min<size_t>(s.size, sizeof(m.comment));
    size_t n = 0;
    for (size_t i = 2; i < length && n < sizeof(m.comment) - 1; ++i)
    {
        const uint8_t c = s.data[i];
        if (c == '\r' && i + 1 < length && s.data[i + 1] == '\n')
            continue;
        m.comment[n++] = (c >= 32 || c == '\t' || c == '\n') ? char(c) : '?';
    }
    m.comment[n] = 0;
    m.commentWidth = 0;
}
} // namespace

const std::vector<JpegSection>& getJpegSections() noexcept
{
    return sections;
}

std::recursive_mutex& jpegSectionsLock() noexcept
{
    static std::recursive_mutex lock;
    return lock;
}

void forgetJpegData()
{
    sections.clear();
    sections.shrink_to_fit();
    clearJpegMetadata();
}

void discardJpegSections()
{
    forgetJpegData();
}

int scanJpegMarkers(std::FILE* file, int mode)
{
    if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8)
        return 0;

    auto& m = getJpegMetadata();
    m.jfifXDensity = m.jfifYDensity = 300;
    m.jfifUnits = 1;
    m.orientation = 0;
    bool haveComment = false;

    for (;;)
    {
        int marker = 0, bytesBefore = 0, previous = 0;
        for (;;)
        {
            const int c = std::fgetc(file);
            if (c == EOF)
                return fatalJpegError("Unexpected end of file");
            if (previous == 0xFF && c != 0xFF)
            {
                marker = c;
                break;
            }
            previous = c;
            ++bytesBefore;
        }
        if (bytesBefore > 10)
            reportJpegProblem("Extraneous %d padding bytes before section %02X", bytesBefore - 1, marker);

        const int hi = std::fgetc(file);
        const int lo = std::fgetc(file);
        if (hi == EOF || lo == EOF)
            return fatalJpegError("Unexpected end of file");
        const uint32_t length = uint32_t((hi << 8) | lo);
        if (length < 2)
            return fatalJpegError("invalid marker");

        JpegSection section;
        section.data.resize(length);
        section.data[0] = uint8_t(hi);
        section.data[1] = uint8_t(lo);
        if (std::fread(section.data.data() + 2, 1, length - 2, file) != length - 2)
            return fatalJpegError("Premature end of file?");
        section.type = marker;
        section.size = length;
        sections.push_back(std::move(section));
        JpegSection& s = sections.back();
        const uint8_t* d = s.data.data();

        switch (marker)
        {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
            readFrameHeader(s, marker);
            break;

        case 0xD9:
            std::fputs("No image in jpeg!\n", stderr);
            return 0;

        case 0xDA:
            if ((mode & jpegReadImage) != 0)
            {
                const long start = std::ftell(file);
                if (start < 0 || std::fseek(file, 0, SEEK_END) != 0)
                    return fatalJpegError("could not read the rest of the image");
                const long end = std::ftell(file);
                if (end < start || std::fseek(file, start, SEEK_SET) != 0)
                    return fatalJpegError("could not read the rest of the image");
                JpegSection rest;
                rest.data.resize(size_t(end - start));
                if (std::fread(rest.data.data(), 1, rest.data.size(), file) != rest.data.size())
                    return fatalJpegError("could not read the rest of the image");
                rest.type = JpegSection::typeImageData;
                rest.size = uint32_t(rest.data.size());
                sections.push_back(std::move(rest));
            }
            return 1;

        case 0xDB:
            estimateJpegQuality(s);
            break;

        case 0xE0:
            if (length < 7 || std::memcmp(d + 2, "JFIF\0", 5) != 0)
                std::fputs("Header missing JFIF marker\n", stderr);
            if (length >= 16)
            {
                m.jfifPresent = 1;
                m.jfifUnits = d[9];
                m.jfifXDensity = uint16_t((d[10] << 8) | d[11]);
                m.jfifYDensity = uint16_t((d[12] << 8) | d[13]);
            }
            else
            {
                std::fputs("Jfif header too short\n", stderr);
            }
            sections.pop_back();
            break;

        case 0xE1:
            if ((mode & jpegReadMetadata) != 0 && length >= 6 && std::memcmp(d + 2, "Exif", 4) == 0)
                parseExifSection(s.data.data(), length);
            else if ((mode & jpegReadMetadata) != 0 && length >= 7 && std::memcmp(d + 2, "http:", 5) == 0)
                s.type = JpegSection::typeXmp;
            else
                sections.pop_back();
            break;

        case 0xED:
            if ((mode & jpegReadMetadata) == 0)
                sections.pop_back();
            break;

        case 0xFE:
            if ((mode & jpegReadMetadata) != 0 && !haveComment)
            {
                storeJpegComment(s);
                haveComment = true;
            }
            else
            {
                sections.pop_back();
            }
            break;

        default:
            break;
        }
    }
}

int readJpegFileSections(const char* path, int mode)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "can't open '%s'\n", path);
        return 0;
    }

    int result = scanJpegMarkers(file, mode);
    if (result == 0)
    {
        if (mode == (jpegReadMetadata | jpegReadAnyFile))
            result = 1;
        else
            std::fprintf(stderr, "Not JPEG: %s\n", path);
    }
    std::fclose(file);

    if (result == 0)
        forgetJpegData();
    return result;
}
