#pragma once
// Golden pictures: a rendered image compared with a small expected PNG kept in the repository.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace test_support
{
/** How far a picture may stray from its golden one. A pixel differs when any of its four channels
    differs by more than maxChannelDifference; the picture matches while at most
    maxDifferingFraction of its pixels differ and, when maxDifferingInBlock is above 0, no block of
    goldenBlockSize x goldenBlockSize pixels holds more differing pixels than that. */
struct GoldenTolerance
{
    const char* name;
    int maxChannelDifference;
    double maxDifferingFraction;
    int maxDifferingInBlock = 0;
};

inline constexpr int goldenBlockSize = 16;

namespace golden
{
/** Byte for byte: CPU code with no floating point in the way. */
inline constexpr GoldenTolerance exact{"exact", 0, 0.0};

/** CPU filters with floating point in them: another processor's maths library may round a value
    the other way now and then. */
inline constexpr GoldenTolerance cpuFloatRounding{"cpuFloatRounding", 2, 0.002};

/** GPU output: the software rasteriser is deterministic, but another processor or Mesa release may
    round a shader's result one step the other way, and a sampled edge may move by a pixel. */
inline constexpr GoldenTolerance gpuRounding{"gpuRounding", 2, 0.002};

/** Strokes drawn in a random order: where strokes overlap, which lies on top changes from run to
    run, so a small share of pixels may differ by anything. */
inline constexpr GoldenTolerance randomStrokeOrder{"randomStrokeOrder", 255, 0.03};

/** Widgets with text: the font rasteriser may place an edge pixel differently on another system,
    here and there along the glyphs. A control added, removed or moved changes a patch of pixels
    together: a checkbox with its caption is some 300, far more than an eighth of a block. */
inline constexpr GoldenTolerance textRendering{"textRendering", 24, 0.01, goldenBlockSize* goldenBlockSize / 8};

/** Drawings the build makes (the factory presets' thumbnails), seen small: a change in an effect or
    in the software rasteriser moves strokes about, but a blank, grey, reframed or wrongly papered
    picture differs on far more pixels than this. */
inline constexpr GoldenTolerance drawnThumbnails{"drawnThumbnails", 64, 0.08};
} // namespace golden

/** tests/golden in the source tree. */
juce::File goldenFolder();

/** Compares the image with tests/golden/<name>.png (name may hold a subfolder, "strokes/charcoal").
    On a mismatch, or when the golden file is missing, writes <name>-actual.png, <name>-expected.png
    and <name>-difference.png (each channel's difference scaled up, opaque) to the snapshot folder's
    "golden" subfolder and fails with the numbers. With the environment variable
    TAMSOR_UPDATE_GOLDEN=1 the image is written as the new golden file instead, and the comparison
    passes: look at the new picture before committing it. */
::testing::AssertionResult matchesGolden(const juce::Image& actual, const juce::String& name,
                                         const GoldenTolerance& tolerance);

/** The same against golden files in another folder (for testing the comparison itself). */
::testing::AssertionResult matchesGoldenIn(const juce::File& folder, const juce::Image& actual,
                                           const juce::String& name, const GoldenTolerance& tolerance);
} // namespace test_support
