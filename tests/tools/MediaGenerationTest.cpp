#include "MediaBrushes.h"
#include "MediaPaintTextures.h"
#include "MediaPapers.h"
#include "MediaSheets.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <map>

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
