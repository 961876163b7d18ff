// Integer colour models: worked conversions, round trips, and the hue and saturation engine.
#include "ImagingTestImages.h"
#include "imaging/SxHslPixel.h"
#include "imaging/SxHueSaturation.h"
#include "imaging/SxIntColourModels.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace imagingtest;

namespace
{
// Three channel values whose meaning depends on the conversion in use: RGB, HSV, HSL or CMY.
// Equality is exact, so tests that allow rounding compare the members themselves.
struct Triple
{
    int a, b, c;
    bool operator==(const Triple& o) const { return a == o.a && b == o.b && c == o.c; }
};

// Lets GoogleTest print a Triple in failure messages. It must stay in the same namespace as
// Triple, because argument-dependent lookup finds it there.
std::ostream& operator<<(std::ostream& s, const Triple& t)
{
    return s << "(" << t.a << ", " << t.b << ", " << t.c << ")";
}

// The conversions overwrite their three int arguments. Taking t by value gives them a copy to work
// on, so the table entry stays intact for later checks.
template <typename F> Triple convert(F f, Triple t)
{
    f(t.a, t.b, t.c);
    return t;
}

// Builds an opaque pixel; values must already lie in 0 to 255, as the casts drop higher bits.
SxPixel rgb(int r, int g, int b)
{
    return SxPixel{255, uint8_t(r), uint8_t(g), uint8_t(b)};
}
} // namespace

TEST(IntColourModels, HsvWorkedValuesAndRoundTrips)
{
    // Hue is in whole degrees, saturation and value in 0 to 255. For (200, 100, 50) the value is
    // 200, the saturation 150 * 255 / 200 = 191 and the hue 60 * 50 / 150 = 20.
    const struct
    {
        Triple rgb, hsv;
    } cases[] = {
        {{255, 0, 0}, {0, 255, 255}},    {{0, 255, 0}, {120, 255, 255}},   {{0, 0, 255}, {240, 255, 255}},
        {{255, 255, 0}, {60, 255, 255}}, {{200, 100, 50}, {20, 191, 200}}, {{0, 0, 0}, {0, 0, 0}},
        {{128, 128, 128}, {0, 0, 128}},  {{255, 0, 1}, {0, 255, 255}}, // 359.76 degrees is reported as 0
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(convert(rgbToHsvInt, c.rgb), c.hsv) << c.rgb;
        // Its hue was folded to 0, so converting back gives (255, 0, 0) and the lost blue level
        // cannot return.
        if (!(c.rgb == Triple{255, 0, 1}))
        {
            EXPECT_EQ(convert(hsvToRgbInt, c.hsv), c.rgb) << c.hsv;
        }
    }
    // Without saturation every hue gives the value.
    EXPECT_EQ(convert(hsvToRgbInt, Triple{200, 0, 77}), (Triple{77, 77, 77}));
    // Hues outside the circle leave the ints as they were.
    EXPECT_EQ(convert(hsvToRgbInt, Triple{-10, 100, 100}), (Triple{-10, 100, 100}));
    // The hue is not wrapped: 400 is not read as 40. Code that shifts a hue has to bring it back
    // into the circle before converting.
    EXPECT_EQ(convert(hsvToRgbInt, Triple{400, 100, 100}), (Triple{400, 100, 100}));
}

TEST(IntColourModels, HsvRoundTripStaysWithinTwoLevels)
{
    const SxImageRgbaBytes colours = noiseImage(64, 64, 21u);
    for (int i = 0; i < 64 * 64; ++i)
    {
        const Triple in{colours.data[i * 4 + 1], colours.data[i * 4 + 2], colours.data[i * 4 + 3]};
        const Triple back = convert(hsvToRgbInt, convert(rgbToHsvInt, in));
        // The limit is on the sum of the three channel errors, two levels per channel on average.
        // Whole degrees cannot be exact: at full saturation and value one degree is 255 / 60 =
        // 4.25 levels of the middle channel.
        ASSERT_LE(std::abs(back.a - in.a) + std::abs(back.b - in.b) + std::abs(back.c - in.c), 6)
            << in << " -> " << back;
    }
}

TEST(IntColourModels, HslChannelsOnTheByteCircleAndInDegrees)
{
    // The two hue scales differ by 255 / 360: 120 degrees is 85 on the byte circle, and 20 degrees
    // is 14.17, stored as 14. Saturation and lightness are the same in both forms.
    const struct
    {
        Triple rgb, hslByte, hslDegrees;
    } cases[] = {
        {{255, 0, 0}, {0, 255, 128}, {0, 255, 128}},      {{0, 255, 0}, {85, 255, 128}, {120, 255, 128}},
        {{0, 0, 255}, {170, 255, 128}, {240, 255, 128}},  {{100, 100, 100}, {0, 0, 100}, {0, 0, 100}},
        {{200, 100, 50}, {14, 153, 125}, {20, 153, 125}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(convert(rgbToHslChannelsInt, c.rgb), c.hslByte) << c.rgb;
        EXPECT_EQ(convert(rgbToHslDegreesInt, c.rgb), c.hslDegrees) << c.rgb;
        const Triple back = convert(hslToRgbChannelsInt, c.hslByte);
        // The return trip is inexact because 14 on the byte circle stands for 19.76 degrees, not
        // 20. Three levels summed over the channels cover that.
        EXPECT_LE(std::abs(back.a - c.rgb.a) + std::abs(back.b - c.rgb.b) + std::abs(back.c - c.rgb.c), 3) << back;
        const Triple backFromDegrees = convert(hslDegreesToRgbInt, c.hslDegrees);
        EXPECT_LE(std::abs(backFromDegrees.a - c.rgb.a) + std::abs(backFromDegrees.b - c.rgb.b) +
                      std::abs(backFromDegrees.c - c.rgb.c),
                  3)
            << backFromDegrees;
    }
    // Without saturation the lightness fills all three channels.
    EXPECT_EQ(convert(hslToRgbChannelsInt, Triple{99, 0, 42}), (Triple{42, 42, 42}));
    EXPECT_EQ(lightnessInt(255, 0, 0), 128); // halves away from zero
    EXPECT_EQ(lightnessInt(10, 20, 30), 20);
}

TEST(IntColourModels, CmykPullOut)
{
    // The fourth argument is both input and output: the black pull-out in percent goes in, the
    // black level comes out. With 0 the result is the plain complement, 255 - 100 = 155 and so on.
    int r = 100, g = 150, b = 200, k = 0;
    rgbToCmykInt(r, g, b, k);
    EXPECT_EQ((Triple{r, g, b}), (Triple{155, 105, 55}));
    EXPECT_EQ(k, 0);

    const struct
    {
        // Full pull-out takes the smallest complement, 55, as black and rescales the rest: (155 -
        // 55) * 255 / (255 - 55) = 127. At 50 the black is 27 and cyan is 128 * 255 / 228 = 143.
        // Percentages above 100 act like 100.
        int pullOut, c, m, y, k;
    } cases[] = {{100, 127, 63, 0, 55}, {150, 127, 63, 0, 55}, {50, 143, 87, 31, 27}};
    for (const auto& t : cases)
    {
        // All four values are overwritten by the call, so each case needs fresh ones.
        int cr = 100, cg = 150, cb = 200, ck = t.pullOut;
        rgbToCmykInt(cr, cg, cb, ck);
        EXPECT_EQ((Triple{cr, cg, cb}), (Triple{t.c, t.m, t.y})) << "pull-out " << t.pullOut;
        EXPECT_EQ(ck, t.k) << "pull-out " << t.pullOut;
    }
    int c = 155, m = 105, y = 55;
    const int black = 0;
    cmykToRgbInt(c, m, y, black);
    EXPECT_EQ((Triple{c, m, y}), (Triple{100, 150, 200}));
    // Cyan goes back as 127 * 200 / 255 = 99, plus 55 is 154, and 255 - 154 = 101. The level
    // gained over the original 100 comes from the truncated divisions.
    c = 127, m = 63, y = 0;
    cmykToRgbInt(c, m, y, 55);
    EXPECT_EQ((Triple{c, m, y}), (Triple{101, 151, 200}));
}

TEST(HslPixel, WorkedValuesAndRoundTrips)
{
    // The pixel form stores hue, lightness and saturation in r, g and b, in that order, unlike the
    // int functions with saturation second. Lightness truncates here, 127.5 to 127, so pure red
    // comes back as 254.
    const struct
    {
        Triple rgb, hls, back;
    } cases[] = {
        {{255, 0, 0}, {0, 127, 255}, {254, 0, 0}},       {{0, 255, 0}, {85, 127, 255}, {0, 254, 0}},
        {{0, 0, 255}, {170, 127, 255}, {0, 0, 254}},     {{200, 100, 50}, {14, 125, 153}, {200, 99, 49}},
        {{128, 128, 128}, {0, 128, 0}, {128, 128, 128}}, {{255, 255, 255}, {0, 255, 0}, {255, 255, 255}},
    };
    for (const auto& c : cases)
    {
        SxPixel p = rgb(c.rgb.a, c.rgb.b, c.rgb.c);
        // An alpha other than opaque shows that both conversions leave it alone.
        p.a = 77;
        rgbToHslInt(p);
        EXPECT_EQ((Triple{p.r, p.g, p.b}), c.hls) << c.rgb;
        hslToRgbInt(p);
        EXPECT_EQ((Triple{p.r, p.g, p.b}), c.back) << c.rgb;
        EXPECT_EQ(p.a, 77);
    }
    EXPECT_EQ(pixelLightness(rgb(255, 0, 0)), 127);
    EXPECT_EQ(hueToChannel(0.0, 1.0, 85.0), 255);
    // Hue runs on the 255-step circle, and the channel climbs from m1 to m2 over its first sixth,
    // 42.5 steps. At 21.25 it is halfway: 127.5, truncated to 127.
    EXPECT_EQ(hueToChannel(0.0, 1.0, 21.25), 127);
    EXPECT_EQ(hueToChannel(0.2, 1.0, 300.0), 255); // wraps to 45, on the plateau at m2
    EXPECT_EQ(hueToChannel(0.2, 1.0, -20.0), 51);  // wraps to 235, at m1
}

TEST(HueSaturation, SaturationOnlyAdjustment)
{
    const SxImageRgbaBytes image = noiseImage(32, 16, 31u);
    // The amount is limited to -1 to 1, multiplied by 255 and truncated toward zero, so 0.5 gives
    // 127 and -0.5 gives -127.
    const struct
    {
        float amount;
        int sv; // saturation offset the tables are built with
    } cases[] = {{0.0f, 0}, {-1.0f, -255}, {-3.0f, -255}, {1.0f, 255}, {0.5f, 127}, {-0.5f, -127}};
    for (const auto& c : cases)
    {
        SxImageRgbaBytes out(32, 16);
        adjustSaturation(image, out, c.amount);
        for (int i = 0; i < 32 * 16; ++i)
        {
            int h = image.data[i * 4 + 1], s = image.data[i * 4 + 2], l = image.data[i * 4 + 3];
            rgbToHslChannelsInt(h, s, l);
            const int lightness = l;
            // Multiplying before dividing keeps the integer precision: 100 at offset 127 becomes
            // 100 * 382 / 255 = 149. The cap is needed for positive offsets, where 200 at 255
            // would reach 400.
            s = std::min(255, s * (c.sv + 255) / 255);
            hslToRgbChannelsInt(h, s, l);
            ASSERT_EQ((Triple{out.data[i * 4 + 1], out.data[i * 4 + 2], out.data[i * 4 + 3]}), (Triple{h, s, l}))
                << "amount " << c.amount << " pixel " << i;
            ASSERT_EQ(out.data[i * 4], image.data[i * 4]);
            if (c.sv == -255)
            {
                // h now holds red, since the conversion back reused the variables; that is why the
                // lightness was saved beforehand.
                ASSERT_EQ(h, lightness); // grey at the HSL lightness
            }
        }
    }
}

TEST(HueSaturation, PixelFormMatchesTheImageFormOnEveryThread)
{
    const SxImageRgbaBytes image = noiseImage(40, 40, 33u);
    SxImageRgbaBytes expectedUp(40, 40), expectedDown(40, 40);
    adjustSaturation(image, expectedUp, 0.7f);
    adjustSaturation(image, expectedDown, -0.4f);
    bool allMatch = true;
    // The two threads use different amounts, so state shared between calls of the pixel form would
    // mix up their results. The repeated rounds give the calls many chances to overlap.
    auto run = [&](float amount, const SxImageRgbaBytes& expected)
    {
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 40 * 40; ++i)
            {
                SxPixel p = image.getPixel(i % 40, i / 40);
                adjustPixelSaturation(p, amount);
                if (p.toPacked() != expected.getPixel(i % 40, i / 40).toPacked())
                    allMatch = false;
            }
    };
    std::thread other([&] { run(-0.4f, expectedDown); });
    run(0.7f, expectedUp);
    // The thread works on locals captured by reference, and destroying a thread that was not
    // joined ends the program.
    other.join();
    EXPECT_TRUE(allMatch);
}

TEST(HueSaturation, TransferTables)
{
    auto settings = std::make_unique<HueSaturationSettings>();
    // Setting index 0 applies to every range, so the table of range 3 changes too. A full turn
    // adds 255 and wraps just above 255: 0 becomes 255, which is the same hue, while 1 becomes 256
    // and wraps to 1.
    settings->hue[0] = 360.0;
    computeHueSaturationTransfers(*settings);
    EXPECT_EQ(settings->hueTransfer[3][0], 255); // the circle has 255 steps
    EXPECT_EQ(settings->hueTransfer[3][1], 1);
    EXPECT_EQ(settings->hueTransfer[3][200], 200);

    clearHueSaturationSettings(*settings);
    settings->lightness[0] = -100.0;
    settings->saturation[2] = 50.0;
    computeHueSaturationTransfers(*settings);
    // -100 percent becomes the offset -127, so 200 falls to 200 * 128 / 255 = 100.
    EXPECT_EQ(settings->lightnessTransfer[0][200], 200 * (255 - 127) / 255);
    EXPECT_EQ(settings->saturationTransfer[0][100], 100);
    // Setting n belongs to table n - 1, so saturation[2] changes table 1 and leaves table 0 as the
    // identity. Here 100 rises to 149, and 255 stays capped.
    EXPECT_EQ(settings->saturationTransfer[1][100], 100 * (127 + 255) / 255);
    EXPECT_EQ(settings->saturationTransfer[1][255], 255);
}

TEST(HueSaturation, HueRangesAndTheirBlend)
{
    // (255, 0, 1) has the hue 255 on the circle, which belongs to the red range (index 1).
    const SxPixel almostRed = rgb(255, 0, 1);
    SxPixel untouched = almostRed;
    auto settings = std::make_unique<HueSaturationSettings>();
    computeHueSaturationTransfers(*settings);
    // Neutral settings still send the pixel through HSL and back, so this result, not the original
    // colour, is the baseline for the checks below.
    applyHueSaturationToPixel(*settings, untouched);

    settings->lightness[6] = -100.0; // magenta range: must not reach hue 255
    computeHueSaturationTransfers(*settings);
    SxPixel p = almostRed;
    applyHueSaturationToPixel(*settings, p);
    EXPECT_EQ(p.toPacked(), untouched.toPacked());

    clearHueSaturationSettings(*settings);
    settings->lightness[1] = -100.0; // red range
    // The tables have to be rebuilt after every change of the settings, because applying reads the
    // tables.
    computeHueSaturationTransfers(*settings);
    p = almostRed;
    applyHueSaturationToPixel(*settings, p);
    EXPECT_GE(int(untouched.r), 250);
    EXPECT_LT(int(p.r), int(untouched.r) - 100);

    // With an overlap a hue on the red-yellow boundary (21) takes half of the yellow setting.
    clearHueSaturationSettings(*settings);
    settings->lightness[2] = 100.0;
    const SxPixel boundary = rgb(255, 126, 0); // hue 21
    int h = 255, s = 126, l = 0;
    rgbToHslChannelsInt(h, s, l);
    ASSERT_EQ(h, 21);
    // Rebuilds the tables for the given overlap, applies them to the boundary colour and returns
    // the HSL lightness of the result. qh, qs and ql hold RGB until the conversion.
    auto lightnessAfter = [&](double overlap)
    {
        settings->overlap = overlap;
        computeHueSaturationTransfers(*settings);
        SxPixel q = boundary;
        applyHueSaturationToPixel(*settings, q);
        int qh = q.r, qs = q.g, ql = q.b;
        rgbToHslChannelsInt(qh, qs, ql);
        return ql;
    };
    const int plain = lightnessAfter(0.0); // 21 lies in the yellow range: full lift
    const int blended = lightnessAfter(100.0);
    EXPECT_GT(plain, blended);
    EXPECT_GT(blended, l);
    // The tolerance of 2 absorbs the integer rounding of the blend and of the two conversions
    // around it.
    EXPECT_NEAR(blended, (l + plain) / 2, 2);
}
