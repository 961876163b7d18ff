#include "MediaBrushes.h"
#include "MediaPaintTextures.h"
#include "MediaPapers.h"
#include "MediaSheets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

using namespace media;

namespace
{
std::map<juce::String, juce::String> parseDescription(const std::string& xml)
{
    std::map<juce::String, juce::String> pairs;
    auto root = juce::XmlDocument::parse(juce::String(xml));
    EXPECT_NE(root, nullptr);
    if (root == nullptr || root->getChildByName("dict") == nullptr)
        return pairs;
    juce::String key;
    for (auto* child : root->getChildByName("dict")->getChildIterator())
    {
        if (child->hasTagName("key"))
            key = child->getAllSubText();
        else
            pairs[key] = child->getAllSubText();
    }
    return pairs;
}

/** Across the wrap the step between neighbours must look like the step at the same phase of any
    woven or laid pattern inside the tile: the mean over seven such column and row pairs (size / 8
    is a multiple of every period). */
void expectNoSeam(const Plane& h)
{
    const int size = h.width;
    double seamX = 0, seamY = 0, inner = 0;
    for (int i = 0; i < size; ++i)
    {
        seamX += std::abs(h.at(size - 1, i) - h.at(0, i));
        seamY += std::abs(h.at(i, size - 1) - h.at(i, 0));
        for (int k = 1; k < 8; ++k)
            inner += 0.5 / 7.0 *
                     (std::abs(h.at(k * size / 8 - 1, i) - h.at(k * size / 8, i)) +
                      std::abs(h.at(i, k * size / 8 - 1) - h.at(i, k * size / 8)));
    }
    EXPECT_LT(seamX, inner * 1.6 + 1.0);
    EXPECT_LT(seamY, inner * 1.6 + 1.0);
}
/** How a PNG file's rows are stored: the filter of each row and whether every deflate block keeps
    its bytes as they are. */
struct PngRows
{
    bool valid = false;
    int width = 0, height = 0, colourType = -1;
    std::vector<int> filters;
    bool stored = false;
    std::vector<uint8_t> idat;
};

PngRows readPngRows(const juce::File& file)
{
    PngRows rows;
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() < 33)
        return rows;
    const auto* d = static_cast<const uint8_t*>(bytes.getData());
    const auto big = [d](size_t at)
    { return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | d[at + 2] << 8 | d[at + 3]; };
    rows.width = int(big(16));
    rows.height = int(big(20));
    rows.colourType = d[25];
    for (size_t at = 8; at + 12 <= bytes.getSize(); at += 12 + big(at))
        if (std::memcmp(d + at + 4, "IDAT", 4) == 0)
            rows.idat.insert(rows.idat.end(), d + at + 8, d + at + 8 + big(at));
    // A stored block: a byte-aligned header of type 0, then LEN and its complement, then LEN bytes.
    rows.stored = rows.idat.size() > 2;
    for (size_t at = 2; rows.stored;)
    {
        if (at + 5 > rows.idat.size() || ((rows.idat[at] >> 1) & 3) != 0)
        {
            rows.stored = false;
            break;
        }
        const size_t length = size_t(rows.idat[at + 1]) | size_t(rows.idat[at + 2]) << 8;
        const bool last = (rows.idat[at] & 1) != 0;
        at += 5 + length;
        if (last)
            break;
    }
    juce::MemoryInputStream compressed(rows.idat.data(), rows.idat.size(), false);
    juce::GZIPDecompressorInputStream inflated(&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
    const int channels = rows.colourType == PNG_COLOR_TYPE_GRAY ? 1 : rows.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    std::vector<char> row(size_t(rows.width * channels + 1));
    for (int y = 0; y < rows.height; ++y)
    {
        if (inflated.read(row.data(), int(row.size())) != int(row.size()))
            return rows;
        rows.filters.push_back(row[0]);
    }
    rows.valid = true;
    return rows;
}

/** The 8-bit grey pixels libpng decodes from a file (empty when it cannot). */
std::vector<uint8_t> decodeGrey(const juce::File& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.getFullPathName().toRawUTF8()))
        return {};
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}
} // namespace

TEST(BrushAtlas, EveryEntryLiesInsideTheAtlasOnFourPixelBoundariesWithATransparentRim)
{
    // Background marks are laid on lightly; every other kind reaches a full deposit somewhere.
    const struct
    {
        MarkKind kind;
        int count;
        float minPeak;
    } cases[] = {
        {MarkKind::charcoal, 6, 0.8f},     {MarkKind::detail, 5, 0.8f},        {MarkKind::diagonal, 3, 0.8f},
        {MarkKind::scumbleLoops, 2, 0.8f}, {MarkKind::scumbleZigzag, 2, 0.8f}, {MarkKind::background, 3, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.kind));
        const BrushAtlas atlas = packAtlas(makeBrushMarks(c.kind, c.count, 77, "mark"), 2048);
        auto pairs = parseDescription(atlas.description);
        ASSERT_EQ(pairs["count"].getIntValue(), c.count);
        for (int i = 1; i <= c.count; ++i)
        {
            const juce::String n(i);
            const int x = pairs[n + "_x"].getIntValue(), y = pairs[n + "_y"].getIntValue();
            const int w = pairs[n + "_width"].getIntValue(), h = pairs[n + "_height"].getIntValue();
            EXPECT_EQ(pairs[n + "_name"], juce::String("mark_") + (i < 10 ? "0" : "") + n);
            EXPECT_EQ(x % 4, 0);
            EXPECT_EQ(y % 4, 0);
            EXPECT_EQ(w % 4, 0);
            EXPECT_EQ(h % 4, 0);
            ASSERT_GT(w, 8);
            ASSERT_GT(h, 8);
            ASSERT_LE(x + w, atlas.alpha.width);
            ASSERT_LE(y + h, atlas.alpha.height);

            float rim = 0.0f, peak = 0.0f, sum = 0.0f;
            for (int yy = y; yy < y + h; ++yy)
                for (int xx = x; xx < x + w; ++xx)
                {
                    const float a = atlas.alpha.at(xx, yy);
                    peak = std::max(peak, a);
                    sum += a;
                    if (xx == x || yy == y || xx == x + w - 1 || yy == y + h - 1)
                        rim = std::max(rim, a);
                }
            // A mark is a real deposit, and its quad edge is clear so no hard border shows when drawn.
            EXPECT_GT(peak, c.minPeak);
            EXPECT_GT(sum / float(w * h), 0.05f);
            EXPECT_LT(rim, 0.02f);
        }
    }
}

TEST(BrushAtlas, MarksDrawnSmallKeepAWholeBodyAndDragLinesAlongTheStroke)
{
    // The effects draw a mark some 67 pixels long at 12 megapixels, read by bilinear taps without a
    // prefilter. Grain finer than that reduction turns into single-pixel holes, which show as white
    // specks over flat areas, and into noise without a direction.
    for (const MarkKind kind : {MarkKind::charcoal, MarkKind::detail, MarkKind::diagonal, MarkKind::background})
    {
        SCOPED_TRACE(int(kind));
        int body = 0, holes = 0;
        double alongX = 0.0, acrossX = 0.0;
        for (const BrushMark& mark : makeBrushMarks(kind, 6, 77, "mark"))
        {
            const int w = 67, h = std::max(4, int(std::lround(67.0f * float(mark.alpha.height) / mark.alpha.width)));
            const auto texel = [&mark](int x, int y)
            { return mark.alpha.at(std::clamp(x, 0, mark.alpha.width - 1), std::clamp(y, 0, mark.alpha.height - 1)); };
            Plane drawn(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const float s = (float(x) + 0.5f) * float(mark.alpha.width) / float(w) - 0.5f;
                    const float t = (float(y) + 0.5f) * float(mark.alpha.height) / float(h) - 0.5f;
                    const int s0 = int(std::floor(s)), t0 = int(std::floor(t));
                    const float fs = s - float(s0), ft = t - float(t0);
                    drawn.at(x, y) = (texel(s0, t0) * (1 - fs) + texel(s0 + 1, t0) * fs) * (1 - ft) +
                                     (texel(s0, t0 + 1) * (1 - fs) + texel(s0 + 1, t0 + 1) * fs) * ft;
                }
            for (int y = 1; y < h - 1; ++y)
                for (int x = 1; x < w - 1; ++x)
                {
                    float around = 0.0f;
                    for (int j = -1; j <= 1; ++j)
                        for (int i = -1; i <= 1; ++i)
                            around += (i != 0 || j != 0) ? drawn.at(x + i, y + j) / 8.0f : 0.0f;
                    if (around <= 0.6f)
                        continue;
                    ++body;
                    holes += drawn.at(x, y) < around - 0.35f ? 1 : 0;
                    alongX += std::abs(drawn.at(x + 1, y) - drawn.at(x - 1, y));
                    acrossX += std::abs(drawn.at(x, y + 1) - drawn.at(x, y - 1));
                }
        }
        ASSERT_GT(body, 300);
        // Grain finer than a drawn pixel left 9 to 34 percent of the body as holes.
        EXPECT_LT(double(holes) / body, 0.05);
        // The marks run along x: their lanes change across the stroke far more than along it.
        EXPECT_GT(acrossX, 3.0 * alongX);
    }
}

TEST(BrushAtlas, MarksDependOnlyOnTheirSeed)
{
    const auto a = makeBrushMarks(MarkKind::charcoal, 2, 5, "m");
    const auto b = makeBrushMarks(MarkKind::charcoal, 2, 5, "m");
    const auto c = makeBrushMarks(MarkKind::charcoal, 2, 6, "m");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].alpha.v, b[0].alpha.v);
    EXPECT_EQ(a[1].grey.v, b[1].grey.v);
    EXPECT_NE(a[0].alpha.v, c[0].alpha.v);
}

TEST(PaperGrain, TilesWithoutASeam)
{
    constexpr int size = 256;
    for (int kind = 0; kind <= int(PaperKind::fineGrain); ++kind)
    {
        SCOPED_TRACE(kind);
        const Plane h = makePaperHeight(PaperKind(kind), size, 42);
        expectNoSeam(h);
        const Plane t = paperTexture(h);
        EXPECT_FLOAT_EQ(t.at(3, 4), 1.0f - h.at(3, 4));
    }
}

namespace
{
/** The drawing papers, which the effects enlarge up to four times. */
const PaperKind drawingPapers[] = {PaperKind::unevenCharcoal, PaperKind::sketch,      PaperKind::coarseCharcoal,
                                   PaperKind::canvasLarge,    PaperKind::canvasSmall, PaperKind::parchment,
                                   PaperKind::watercolour};

/** Mean step between neighbours over the mean step two pixels apart, across and down: 1 for
    pixel noise, about 0.5 for detail a few pixels wide. */
double neighbourStepRatio(const Plane& h)
{
    double one = 0, two = 0;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
        {
            one +=
                std::abs(h.at((x + 1) % h.width, y) - h.at(x, y)) + std::abs(h.at(x, (y + 1) % h.height) - h.at(x, y));
            two +=
                std::abs(h.at((x + 2) % h.width, y) - h.at(x, y)) + std::abs(h.at(x, (y + 2) % h.height) - h.at(x, y));
        }
    return one / std::max(two, 1e-9);
}

/** Normalised correlation of the plane with itself moved by (dx, dy), wrapping. */
double selfCorrelation(const Plane& h, int dx, int dy)
{
    double mean = 0;
    for (float v : h.v)
        mean += v;
    mean /= double(h.v.size());
    double product = 0, energy = 0;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
        {
            const double a = h.at(x, y) - mean;
            product += a * (h.at((x + dx) % h.width, (y + dy) % h.height) - mean);
            energy += a * a;
        }
    return product / std::max(energy, 1e-9);
}
} // namespace

TEST(PaperGrain, HasNoDetailFinerThanTwoPixelsSoEnlargingShowsNoBlocks)
{
    for (PaperKind kind : drawingPapers)
    {
        SCOPED_TRACE(int(kind));
        EXPECT_LT(neighbourStepRatio(makePaperHeight(kind, 256, 42)), 0.75);
    }
}

TEST(PaperGrain, CanvasThreadsStandUnevenlySoTheWeaveNeverLiesOverItselfFurtherOn)
{
    // Whole numbers of threads away, a ruled weave matches itself; uneven threads drift apart.
    const Plane canvas = makePaperHeight(PaperKind::canvasLarge, 512, 42);
    const Plane fine = makePaperHeight(PaperKind::canvasSmall, 512, 42);
    double strongest = 0;
    for (int threads = 6; threads <= 20; ++threads)
        for (const auto& [plane, period] : {std::pair{&canvas, 12.8}, std::pair{&fine, 8.0}})
        {
            const int shift = int(std::lround(threads * period));
            strongest = std::max({strongest, selfCorrelation(*plane, shift, 0), selfCorrelation(*plane, 0, shift)});
        }
    EXPECT_LT(strongest, 0.5);
}

TEST(PaperGrain, DrawingPaperToothIsNoFieldOfGrainsOfOneSize)
{
    // Grains of one size correlate with themselves again one grain further on (seen as round dots
    // at 100%); hills and fibres of many sizes only fade with the distance.
    for (PaperKind kind : {PaperKind::unevenCharcoal, PaperKind::coarseCharcoal, PaperKind::sketch})
    {
        SCOPED_TRACE(int(kind));
        const Plane tooth = makePaperHeight(kind, 256, 42);
        double lowest = 1, rebound = 0;
        for (int shift = 1; shift <= 24; ++shift)
        {
            const double r = selfCorrelation(tooth, shift, 0);
            lowest = std::min(lowest, r);
            rebound = std::max(rebound, r - lowest);
        }
        EXPECT_LT(rebound, 0.02);
    }
}

TEST(PaperGrain, ReliefHoldsItsSteepestSlopesToTheAskedSlopeWithPeaksDark)
{
    const Plane height = makePaperHeight(PaperKind::watercolour, 256, 42);
    for (const float slope : {0.004f, 0.02f})
    {
        SCOPED_TRACE(slope);
        const Plane relief = reliefTexture(height, slope);
        std::vector<float> slopes;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                slopes.push_back(0.5f * std::hypot(relief.at((x + 1) % 256, y) - relief.at((x + 255) % 256, y),
                                                   relief.at(x, (y + 1) % 256) - relief.at(x, (y + 255) % 256)));
        std::sort(slopes.begin(), slopes.end());
        EXPECT_NEAR(slopes[slopes.size() * 999 / 1000], slope,
                    slope * 0.05f + 0.5f / 255.0f); // and the half-level noise
        // Stored inverted: the highest point is the darkest.
        const auto peak = std::max_element(height.v.begin(), height.v.end()) - height.v.begin();
        EXPECT_LT(relief.v[size_t(peak)], 0.5f);
    }
}

TEST(GreyMedia, DecodeWithOneAddPerByteAndNoInflateOfNoiseWithTheSamePixels)
{
    // The papers and grains are decoded on the first drawing's way: a smooth picture is deflated
    // with every row "up" filtered, a noise that deflate barely shrinks is stored as it is.
    Plane smooth(256, 128), noise(256, 128);
    juce::Random random(7);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
        {
            smooth.at(x, y) = 0.5f + 0.4f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
            noise.at(x, y) = random.nextFloat();
        }
    const struct
    {
        const char* name;
        const Plane& plane;
        bool stored;
    } cases[] = {{"smooth", smooth, false}, {"noise", noise, true}};
    juce::TemporaryFile scratch(".png");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeGreyPng(scratch.getFile().getFullPathName().toStdString(), c.plane));
        const PngRows rows = readPngRows(scratch.getFile());
        ASSERT_TRUE(rows.valid);
        EXPECT_EQ(rows.stored, c.stored);
        for (const int filter : rows.filters)
            ASSERT_EQ(filter, c.stored ? PNG_FILTER_VALUE_NONE : PNG_FILTER_VALUE_UP);
        if (!c.stored)
        {
            EXPECT_LT(scratch.getFile().getSize(), 256 * 128 / 4);
        }
        const std::vector<uint8_t> pixels = decodeGrey(scratch.getFile());
        ASSERT_EQ(pixels.size(), c.plane.v.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], uint8_t(std::lround(std::clamp(c.plane.v[i], 0.0f, 1.0f) * 255.0f))) << i;
    }

    // What the build generated: no grey picture needs the costly filters, and the pastel's grain
    // and the drawing paper, both noise, are read without inflating.
    for (const auto& file : juce::File(TAMSOR_MEDIA_DIR).findChildFiles(juce::File::findFiles, true, "*.png"))
    {
        const PngRows rows = readPngRows(file);
        ASSERT_TRUE(rows.valid) << file.getFullPathName();
        if (rows.colourType != PNG_COLOR_TYPE_GRAY)
            continue;
        for (const int filter : rows.filters)
            ASSERT_TRUE(filter == PNG_FILTER_VALUE_UP || filter == PNG_FILTER_VALUE_NONE) << file.getFullPathName();
        if (file.getFileNameWithoutExtension() == "Charcoal_Uneven_t" ||
            file.getFileNameWithoutExtension() == "SketchPaper_t")
        {
            EXPECT_TRUE(rows.stored) << file.getFullPathName();
        }
    }
}

TEST(PaintReliefs, TileWithoutASeamAndUseTheirWholeRange)
{
    const Plane impasto = makeImpastoHeight(256, 42, 0.5f);
    const Plane canvas = makeFineCanvasHeight(256, 42, 8.0f);
    for (const Plane* h : {&impasto, &canvas})
    {
        expectNoSeam(*h);
        // Normalised reliefs: deep valleys and high ridges, no flat sheet.
        int low = 0, high = 0;
        for (float v : h->v)
        {
            low += v < 0.1f;
            high += v > 0.9f;
        }
        EXPECT_GT(low, 256 * 256 / 200);
        EXPECT_GT(high, 256 * 256 / 200);
    }
    const Plane again = makeImpastoHeight(256, 42, 0.5f), other = makeImpastoHeight(256, 43, 0.5f);
    EXPECT_EQ(again.v, impasto.v);
    EXPECT_NE(other.v, impasto.v);
}

TEST(PaperEdges, ShowTheDrawingInTheMiddleAndHideTheBorder)
{
    for (const NamedPlane& edge : makeEdgeMasks(160, 120, 3))
    {
        SCOPED_TRACE(edge.name);
        EXPECT_GT(edge.plane.at(80, 60), 0.95f);
        EXPECT_LT(edge.plane.at(0, 0), 0.05f);
        EXPECT_LT(edge.plane.at(159, 119), 0.05f);
    }
}

TEST(Overlays, StayAroundMidGreySoAnOverlayBlendKeepsThePictureTone)
{
    for (const NamedRgb& overlay : makeArtisticOverlays(64, 48, 1))
    {
        SCOPED_TRACE(overlay.name);
        double sum = 0;
        for (float v : overlay.image.v)
            sum += v;
        const double mean = sum / double(overlay.image.v.size());
        EXPECT_GT(mean, 0.35);
        EXPECT_LT(mean, 0.65);
    }
}
