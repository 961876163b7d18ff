// Layer blend modes: each image blend against a plain per-pixel formula on random pixels, the
// pixel operators, the named edge cases, and images of mismatched sizes.
#include "imaging/SxBlendModes.h"
#include "imaging/SxHslPixel.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using imagingtest::noiseImage;
using imagingtest::noiseMask;

namespace
{
// The cast drops the fraction, so 254.9 gives 254. Blends that round to nearest are checked with
// round255Ref instead, since the two differ by one on many inputs.
int clampRef(double v)
{
    return v <= 0 ? 0 : (v >= 255 ? 255 : int(v));
}
// x alone picks the branch, so swapping the arguments changes the result. Callers put the layer
// that decides between darkening and lightening first.
int overlayRef(int x, int y)
{
    // Both divisions truncate before the subtraction. For x = 128, y = 10: 2 * 127 * 245 / 255 is
    // 244, giving 11; for x = 40, y = 128: 10240 / 255 gives 40.
    const int v = x >= 128 ? 255 - (2 * (255 - x) * (255 - y)) / 255 : (2 * x * y) / 255;
    return std::clamp(v, 0, 255);
}
int hardRef(int x, int y)
{
    // The float test splits at the same place as overlayRef: 127 / 255 is below 0.5 and 128 / 255
    // is above it. The divisor is 128 here, so the ends fall a little short: x = 127, y = 255
    // gives 253.
    if (float(x) / 255.0f < 0.5f)
        return std::min(255, x * y / 128);
    return std::max(0, 255 - (255 - x) * (255 - y) / 128);
}
// A half-way value would need 2 * v to be an odd multiple of 255, which is odd, while 2 * v is
// even. The rounding direction for ties therefore cannot matter.
int round255Ref(int v)
{
    return int(std::lround(double(v) / 255.0)); // v / 255 is never exactly half-way
}
// p is a copy, so the caller's pixel stays as it was. The mixing itself is done by SxPixel, so the
// tests check the channel formulas and weights independently, but not mixTowards; the same goes
// for blendOver in overRef.
SxPixel lerpRef(SxPixel p, SxPixel c, float t)
{
    p.mixTowards(c.toPacked(), t);
    return p;
}
SxPixel overRef(SxPixel p, SxPixel c)
{
    p.blendOver(c.toPacked());
    return p;
}
// Applies f to each colour channel, a's value first and b's second. The casts wrap instead of
// clamping, so f and alpha must already be within 0 to 255.
SxPixel channels(SxPixel a, SxPixel b, int alpha, const std::function<int(int, int)>& f)
{
    return {uint8_t(alpha), uint8_t(f(a.r, b.r)), uint8_t(f(a.g, b.g)), uint8_t(f(a.b, b.b))};
}
// The parameters run hue, lightness, saturation, not the usual H, S, L order. Each is a private
// copy converted in place, after which r holds hue, g lightness and b saturation.
SxPixel hslRef(SxPixel h, SxPixel l, SxPixel s, int alpha)
{
    rgbToHslInt(h);
    rgbToHslInt(l);
    rgbToHslInt(s);
    SxPixel c{uint8_t(alpha), h.r, l.g, s.b};
    hslToRgbInt(c);
    return c;
}

using Blend = std::function<void(SxImageRgbaBytes&, const SxImageRgbaBytes&, const SxImageRgbaBytes&)>;
using Reference = std::function<SxPixel(SxPixel a, SxPixel b, SxPixel old)>;

// Pairs one whole-image blend with the formula for one of its pixels. The blend receives
// destination, A, B; the reference receives A, B and the destination pixel as it was before the
// blend.
struct BlendCase
{
    // Also steers the test: a name containing "Mask" makes the comparison loop feed the mask to
    // the reference in place of B.
    const char* name;
    Blend blend;
    Reference reference;
};

// Prints alpha first. std::to_string promotes the bytes to int, so they appear as numbers and not
// as characters.
std::string show(SxPixel p)
{
    return std::to_string(p.a) + "," + std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b);
}
} // namespace

TEST(SxBlendModes, EveryColourBlendMatchesItsPerPixelFormula)
{
    // The destination starts as noise too, so a blend that wrongly keeps, drops or mixes the old
    // pixel shows up.
    const SxImageRgbaBytes a = noiseImage(37, 23, 1), b = noiseImage(37, 23, 2), old = noiseImage(37, 23, 3);
    const SxImageAlphaByte mask = noiseMask(37, 23, 4);
    // A partly transparent colour, so that its alpha has a visible effect on the weights.
    const uint32_t k = sxPackColour(200, 30, 140, 250);
    const SxPixel pk = SxPixel::fromPacked(k);
    // The masked cases read the mask through the b image's position: pack it into B's red channel.
    SxImageRgbaBytes maskAsB(37, 23);
    // Byte 0 of a pixel is alpha and byte 1 is red. Both buffers are walked as one run, which
    // relies on rows without padding.
    for (int i = 0; i < 37 * 23; ++i)
        maskAsB.data[i * 4 + 1] = mask.data[i];

    // Blends that need an opacity, mask or colour are wrapped in lambdas to fit the common
    // signature. References that leave their third parameter unnamed describe blends whose result
    // does not depend on the old destination.
    const BlendCase cases[] = {
        {"colour", colourBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel) { return lerpRef(pb, hslRef(pa, pb, pa, pb.a), pa.a / 255.0f); }},
        {"colourOver", colourBlendOverRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o) { return lerpRef(o, hslRef(pa, pb, pa, pa.a), pb.a / 255.0f); }},
        {"hue", hueBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o) { return lerpRef(o, hslRef(pa, pb, pb, pa.a), pb.a / 255.0f); }},
        {"screen", screenBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // The subtraction happens in float and is truncated last. For x = y = 128 that is 255
             // - 63.25 = 191.75, so 191; integer division first would give 192.
             return lerpRef(
                 o, channels(pa, pb, pb.a, [](int x, int y) { return int(255.0f - (255 - y) * (255 - x) / 255.0f); }),
                 pb.a / 255.0f);
         }},
        {"screenColour", [k](auto& d, auto& a, auto&) { screenColourRgba(d, a, k); },
         [pk](SxPixel pa, SxPixel, SxPixel o)
         {
             return lerpRef(
                 o, channels(pa, pk, pk.a, [](int x, int y) { return int(255.0f - (255 - y) * (255 - x) / 255.0f); }),
                 pk.a / 255.0f);
         }},
        {"overlayOpacity", [](auto& d, auto& a, auto& b) { overlayOpacityRgba(d, a, b, 0.6f); },
         [](SxPixel pa, SxPixel pb, SxPixel o) { return overRef(o, channels(pb, pa, int(pb.a * 0.6f), overlayRef)); }},
        {"softLight", [](auto& d, auto& a, auto& b) { softLightBlendRgba(d, a, b); },
         [](SxPixel pa, SxPixel pb, SxPixel)
         {
             // Each product is rounded back to a byte before it is used again, and the order
             // matters for exact equality. For x = y = 128: 64 * 127 rounds to 32, 128 * 192
             // rounds to 96, and the sum is 128.
             auto f = [](int x, int y)
             {
                 return std::min(255, round255Ref(round255Ref(x * y) * (255 - x)) +
                                          round255Ref(x * (255 - round255Ref((255 - x) * (255 - y)))));
             };
             // Mixing starts from A and not from the old destination, which is why a transparent B
             // returns A.
             return lerpRef(pa, channels(pa, pb, pa.a, f), pb.a / 255.0f);
         }},
        {"lightenScaled", [](auto& d, auto& a, auto& b) { lightenScaledRgba(d, a, b, 1.3f); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // Taking the target alpha from the old pixel keeps the destination's alpha through
             // the mix. The scaled B is clamped before the comparison: 200 * 1.3 counts as 255.
             return lerpRef(o, channels(pa, pb, o.a, [](int x, int y) { return std::max(x, clampRef(y * 1.3f)); }),
                            pb.a / 255.0f);
         }},
        {"darken", darkenBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o)
         { return channels(pa, pb, o.a, [](int x, int y) { return std::min(x, y); }); }},
        {"normal", normalBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // Coverage of A over B. For two alphas of 128 it is 63.75 + 128 = 191.75, stored as
             // 191.
             const float oa = (255.0f - pa.a) * pb.a / 255.0f + pa.a;
             // Happens when both alphas are zero; without this exit the weights below would divide
             // by zero.
             if (oa == 0.0f)
                 return o;
             // The two weights can add up to more than 1, because B's is not reduced by A's alpha.
             // Two opaque pixels both get weight 1, hence the clamp.
             const SxPixel c =
                 channels(pa, pb, int(oa), [&](int x, int y) { return clampRef(y * (pb.a / oa) + x * (pa.a / oa)); });
             return lerpRef(o, c, c.a / 255.0f);
         }},
        {"colourDodge", colourDodgeBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // y is at most 255, so the divisor is at least 1. At y = 128 the channel doubles, and
             // at y = 255 any x above 0 becomes 255.
             return lerpRef(o, channels(pa, pb, pa.a, [](int x, int y) { return std::min(255, x * 256 / (256 - y)); }),
                            pb.a / 255.0f);
         }},
        {"colourBurn", [](auto& d, auto& a, auto& b) { colourBurnBlendRgba(d, a, b, 0.8f); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // The y == 0 test avoids the division and makes black burn to 0, even where x is 255.
             // For x = y = 128 the result is 255 / 128, truncated to 1.
             auto f = [](int x, int y)
             { return y == 0 ? 0 : clampRef(255.0 * std::max(0.0, 1.0 - double((1.0f - x / 255.0f) / (y / 255.0f)))); };
             return lerpRef(o, channels(pa, pb, pa.a, f), pb.a / 255.0f * 0.8f);
         }},
        {"colourBurnByMask", [&](auto& d, auto& a, auto&) { colourBurnByMaskRgba(d, a, mask, 0.7f); },
         [](SxPixel pa, SxPixel pm, SxPixel o)
         {
             // The mask byte stands in for B's three colour channels, so it sets how hard the burn
             // is. The mix weight below stays at 0.7 whatever the mask holds.
             const SxPixel m{0, pm.r, pm.r, pm.r};
             auto f = [](int x, int y)
             { return y == 0 ? 0 : clampRef(255.0 * std::max(0.0, 1.0 - double((1.0f - x / 255.0f) / (y / 255.0f)))); };
             return lerpRef(o, channels(pa, m, pa.a, f), 0.7f);
         }},
        {"linearBurn", linearBurnBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o) {
             return lerpRef(o, channels(pa, pb, pa.a, [](int x, int y) { return std::max(0, x + y - 255); }),
                            pb.a / 255.0f);
         }},
        {"multiply", [](auto& d, auto& a, auto& b) { multiplyBlendRgba(d, a, b); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         { return lerpRef(o, channels(pa, pb, pa.a, [](int x, int y) { return x * y / 256; }), pb.a / 255.0f); }},
        {"multiplyColourMasked", [&](auto& d, auto& a, auto&) { multiplyColourMaskedRgba(d, a, mask, k); },
         [pk](SxPixel pa, SxPixel pm, SxPixel o)
         {
             // Unlike the plain multiply, this one rounds x * y / 255, so white times white stays
             // 255. The weight is rounded to a byte first: colour alpha 200 with mask 128 gives
             // 100.
             return lerpRef(o, channels(pa, pk, pa.a, [](int x, int y) { return round255Ref(x * y); }),
                            round255Ref(pk.a * pm.r) / 255.0f);
         }},
        {"dodgeBurnMix", dodgeBurnMixBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             // Both intermediates start from an empty pixel, so B's alpha fades them towards zero
             // here and then weights the final mix again.
             const SxPixel dodge =
                 lerpRef({}, channels(pa, pb, pa.a, [](int x, int y) { return std::min(255, x * 256 / (256 - y)); }),
                         pb.a / 255.0f);
             // A burn without a division, so y = 0 needs no special case. For x = 200, y = 128:
             // 200 - 0.498 * 55 = 172.6, giving 172.
             const SxPixel burn =
                 lerpRef({},
                         channels(pa, pb, pa.a,
                                  [](int x, int y)
                                  { return clampRef(x - (1.0f - y / 255.0f) * ((1.0f - x / 255.0f) * 255.0f)); }),
                         pb.a / 255.0f);
             // B's own channel chooses between the two: 0 takes the burn, 255 takes the dodge.
             // With burn 100, dodge 200 and y = 128 the result is 150.
             auto mix = [&](int y2, int y1, int y)
             { return uint8_t(clampRef((1.0f - y / 255.0f) * y2 + y1 * y / 255.0f)); };
             SxPixel out =
                 lerpRef(o, {pa.a, mix(burn.r, dodge.r, pb.r), mix(burn.g, dodge.g, pb.g), mix(burn.b, dodge.b, pb.b)},
                         pb.a / 255.0f);
             // The mix above also moved alpha towards A's, so the old value is put back.
             out.a = o.a;
             return out;
         }},
        {"softDodge", softDodgeBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel)
         {
             return channels(pa, pb, pb.a,
                             [](int x, int y)
                             {
                                 // In the second branch x + y is at least 256, so y cannot be 0;
                                 // in the first, x == 255 is caught before the division. Examples:
                                 // x = y = 100 gives 82, and x = 200, y = 100 gives 255 - 70 =
                                 // 185.
                                 return x + y < 256 ? (x == 255 ? 255 : std::min(255, y * 128 / (255 - x)))
                                                    : std::max(0, 255 + (x - 255) * 128 / y);
                             });
         }},
        {"overlay", [](auto& d, auto& a, auto& b) { overlayBlendRgba(d, a, b); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         { return overRef(o, channels(pa, pb, int(pb.a * pa.a / 255.0f), overlayRef)); }},
        {"overlayOpacityRect", [](auto& d, auto& a, auto& b) { overlayBlendRgbaOpacity(d, a, b, 0.5f); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         { return overRef(o, channels(pa, pb, int(int(pb.a * pa.a / 255.0f) * 0.5f), overlayRef)); }},
        {"hardLightGreyDistance", [](auto& d, auto& a, auto& b) { hardLightGreyDistanceRgba(d, a, b, 1.5f, 100); },
         [](SxPixel pa, SxPixel pb, SxPixel o)
         {
             const int grey = (pb.r + pb.g + pb.b) / 3;
             // The overlay grows stronger the further B's grey lies from 100, where alpha is 0.
             // With both pixels opaque and grey 201, alpha is 101 * 1.5, truncated to 151.
             const int alpha = clampRef(std::abs(grey - 100) / 255.0f * float(pb.a * pa.a) * 1.5f / 255.0f);
             return overRef(o, channels(pa, pb, alpha, hardRef));
         }},
        {"reflect", reflectBlendRgba,
         [](SxPixel pa, SxPixel pb, SxPixel) {
             // x == 255 would divide by zero and is defined as 255. For x = 155, y = 100 the
             // result is 10000 / 100 = 100.
             return channels(pa, pb, pb.a,
                             [](int x, int y) { return x == 255 ? 255 : std::min(255, y * y / (255 - x)); });
         }},
        {"darkenMix", [](auto& d, auto& a, auto& b) { darkenMixRgba(d, a, b, 0.3f); },
         [](SxPixel pa, SxPixel pb, SxPixel)
         { return lerpRef(channels(pa, pb, pa.a, [](int x, int y) { return std::min(x, y); }), pa, 0.7f); }},
    };
    for (const BlendCase& c : cases)
    {
        const bool maskCase = std::string(c.name).find("Mask") != std::string::npos;
        SxImageRgbaBytes d(old);
        c.blend(d, a, b);
        const SxImageRgbaBytes& second = maskCase ? maskAsB : b;
        int wrong = 0;
        // Stops after three mismatches for a blend, yet goes on to the next blend, so one run
        // names every failing mode without flooding the log.
        for (int y = 0; y < 23 && wrong < 3; ++y)
            for (int x = 0; x < 37 && wrong < 3; ++x)
            {
                const SxPixel expected = c.reference(a.getPixel(x, y), second.getPixel(x, y), old.getPixel(x, y));
                if (d.getPixel(x, y).toPacked() != expected.toPacked())
                {
                    ++wrong;
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << show(d.getPixel(x, y)) << " expected "
                                  << show(expected);
                }
            }
    }

    // The masked overlay and colour overlay take their alpha from the mask as well.
    SxImageRgbaBytes d(old), e(old);
    // These two differ in their last step: the masked overlay rounds its alpha, the colour overlay
    // truncates it. With pa.a = pb.a = 200 and mask 128 the first gives 157, then 79; with k's
    // alpha of 200 the second gives 100, then 78.
    overlayBlendRgbaMasked(d, a, b, mask);
    overlayColourMasked(e, a, mask, k);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            const SxPixel pa = a.getPixel(x, y), pb = b.getPixel(x, y), po = old.getPixel(x, y);
            const int m = mask.getLinePointer(y)[x];
            ASSERT_EQ(d.getPixel(x, y).toPacked(),
                      overRef(po, channels(pa, pb, round255Ref(round255Ref(pa.a * pb.a) * m), overlayRef)).toPacked());
            ASSERT_EQ(e.getPixel(x, y).toPacked(),
                      overRef(po, channels(pa, pk, int(pa.a * float(round255Ref(m * pk.a)) / 255.0f), overlayRef))
                          .toPacked());
        }
}

TEST(SxBlendModes, EightBitBlendsMatchTheirFormulas)
{
    const SxImageAlphaByte a = noiseMask(41, 17, 5), b = noiseMask(41, 17, 6), old = noiseMask(41, 17, 7);
    // The sources are captured by the blend lambdas, so only the destination is passed. The
    // reference takes A, B and the old destination value; the overlay case swaps A and B because
    // there B picks the branch.
    struct Case
    {
        const char* name;
        std::function<void(SxImageAlphaByte&)> blend;
        std::function<int(int, int, int)> reference;
    };
    const Case cases[] = {
        {"screen", [&](auto& d) { screenAlpha(d, a, b); },
         [](int x, int y, int) { return int(255.0f - (255 - x) * (255 - y) / 255.0f); }},
        {"overlay", [&](auto& d) { overlayAlpha(d, a, b); }, [](int x, int y, int) { return overlayRef(y, x); }},
        {"lightenScaled", [&](auto& d) { lightenScaledAlpha(d, a, b, 0.8f); },
         [](int x, int y, int o)
         {
             const int m = std::max(x, int(y * 0.8f));
             // Maps B to a weight of 0 to 256, so that 255 gives exactly 256 and the old value
             // drops out entirely, while 0 keeps it.
             const int w = int(y / 255.0f * 256.0f);
             return (w * m + (256 - w) * o + 127) / 256;
         }},
        {"multiply", [&](auto& d) { multiplyAlpha(d, a, b); }, [](int x, int y, int) { return x * y / 256; }},
        {"hardLight", [&](auto& d) { hardLightAlpha(d, a, b); }, [](int x, int y, int) { return hardRef(x, y); }},
    };
    for (const Case& c : cases)
    {
        SxImageAlphaByte d(old);
        c.blend(d);
        for (int i = 0; i < 41 * 17; ++i)
            ASSERT_EQ(int(d.data[i]), c.reference(a.data[i], b.data[i], old.data[i])) << c.name << " at " << i;
    }
    SxImageAlphaByte white(2, 2), product(2, 2);
    white.fill(255);
    // Dividing by 256 costs white one step: 255 * 255 / 256 is 254.
    multiplyAlpha(product, white, white);
    EXPECT_EQ(int(product.data[3]), 254);

    // A rectangle limits the hard light.
    SxImageAlphaByte d(old);
    // The numbers are edges, not a size: column 6 must stay untouched, though it would lie inside
    // a rectangle 5 wide starting at 3.
    const SxRect rect(3, 2, 5, 4);
    hardLightAlpha(d, a, b, &rect);
    EXPECT_EQ(d.getLinePointer(3)[4], uint8_t(hardRef(a.getLinePointer(3)[4], b.getLinePointer(3)[4])));
    EXPECT_EQ(d.getLinePointer(5)[4], old.getLinePointer(5)[4]);
    EXPECT_EQ(d.getLinePointer(3)[6], old.getLinePointer(3)[6]);
}

TEST(SxBlendModes, NamedEdgeCases)
{
    const uint32_t white = sxPackColour(255, 255, 255, 255);
    SxImageRgbaBytes whiteImage(4, 4);
    whiteImage.fill(white);
    SxImageRgbaBytes d(4, 4);
    multiplyBlendRgba(d, whiteImage, whiteImage);
    EXPECT_EQ(d.getPixel(2, 2).toPacked(), sxPackColour(255, 254, 254, 254));

    const SxImageRgbaBytes a = noiseImage(8, 8, 11), b = noiseImage(8, 8, 12);
    for (auto blend : {darkenBlendRgba, softDodgeBlendRgba})
    {
        SxImageRgbaBytes d1(8, 8), d2(8, 8);
        d2.fill(sxPackColour(255, 1, 2, 3));
        blend(d1, a, b);
        blend(d2, a, b);
        // darken keeps the old alpha and nothing else of the old pixel
        for (int i = 0; i < 64; ++i)
            for (int c = 1; c < 4; ++c)
                ASSERT_EQ(d1.data[i * 4 + c], d2.data[i * 4 + c]);
    }

    // Burn with B = 0 gives 0 wherever B is opaque.
    SxImageRgbaBytes black(8, 8), burnt(a);
    black.fill(sxPackColour(255, 0, 0, 0));
    colourBurnBlendRgba(burnt, a, black, 1.0f);
    // Alpha sits in the low byte of the packed value, so the shift leaves the three colours. Alpha
    // is left out because it comes from the noise in A.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(sxLoadPacked(burnt.data + i * 4) >> 8, 0u);

    // Screen with opaque black: A's colours, alpha 255; with transparent B: the destination stays.
    SxImageRgbaBytes screened(8, 8);
    screenBlendRgba(screened, a, black);
    EXPECT_EQ(screened.getPixel(3, 4).toPacked(), (a.getPixel(3, 4).toPacked() | 0xffu));
    SxImageRgbaBytes transparent(8, 8), kept(b);
    screenBlendRgba(kept, a, transparent);
    EXPECT_TRUE(imagingtest::sameBytes(kept, b));

    // Soft light with a transparent B returns A.
    SxImageRgbaBytes soft(b);
    softLightBlendRgba(soft, a, transparent);
    EXPECT_TRUE(imagingtest::sameBytes(soft, a));

    // Normal blend of two opaques: clamp(A + B).
    SxImageRgbaBytes p(1, 1), q(1, 1), n(1, 1);
    p.fill(sxPackColour(255, 100, 200, 0));
    q.fill(sxPackColour(255, 100, 100, 7));
    normalBlendRgba(n, p, q);
    EXPECT_EQ(n.getPixel(0, 0).toPacked(), sxPackColour(255, 200, 255, 7));
}

TEST(SxBlendModes, OverlayStretchesASmallerBAndOtherBlendsStayInsideEveryImage)
{
    const SxImageRgbaBytes a = noiseImage(8, 6, 21);
    SxImageRgbaBytes smallB(4, 3);
    smallB.fill(sxPackColour(255, 10, 200, 128));
    // One odd pixel in the far corner shows whether the stretch reaches B's last row and column.
    smallB.setPixel(sxPackColour(255, 250, 0, 60), 3, 2);
    SxImageRgbaBytes d(8, 6);
    overlayBlendRgba(d, a, smallB);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // B is exactly half of A's size, so each of its pixels covers a 2 by 2 block. The
            // destination starts empty, and the 255 is the alpha shared by B's pixels.
            const SxPixel expected = overRef({}, channels(a.getPixel(x, y), smallB.getPixel(x / 2, y / 2),
                                                          int(255 * a.getPixel(x, y).a / 255.0f), overlayRef));
            ASSERT_EQ(d.getPixel(x, y).toPacked(), expected.toPacked()) << x << "," << y;
        }
    // The same stretch with B as its own destination reads B before it is overwritten.
    SxImageRgbaBytes bigA(8, 6);
    bigA.fill(sxPackColour(255, 128, 128, 128));
    SxImageRgbaBytes inPlace(smallB);
    overlayBlendRgba(inPlace, bigA, inPlace);
    // Destination (3, 2) samples B at (1, 1), not at (3, 2), so the plain colour is expected: 11,
    // 201, 129. Had (1, 1) already been overwritten, its red of 11 would give 12 here.
    EXPECT_EQ(inPlace.getPixel(3, 2).toPacked(),
              sxPackColour(255, overlayRef(128, 10), overlayRef(128, 200), overlayRef(128, 128)));

    // Smaller B, mask and destination: outside reads as transparent black, writes are skipped
    // (the address sanitizer checks the rest).
    const SxImageRgbaBytes b = noiseImage(5, 4, 22);
    const SxImageAlphaByte mask = noiseMask(3, 3, 23);
    SxImageRgbaBytes small(6, 5), kept(a);
    multiplyBlendRgba(kept, a, b);
    // (7, 5) lies outside the 5 by 4 B, so its weight is 0 and the old pixel survives.
    EXPECT_EQ(kept.getPixel(7, 5).toPacked(), a.getPixel(7, 5).toPacked());
    for (auto blend : {colourBlendRgba, screenBlendRgba, normalBlendRgba, softDodgeBlendRgba, reflectBlendRgba})
        blend(small, a, b);
    lightenScaledRgba(kept, b, a, 1.0f);
    colourBurnByMaskRgba(small, a, mask, 0.5f);
    overlayBlendRgbaMasked(small, a, b, mask);
    multiplyColourMaskedRgba(small, a, mask, 0xffffffffu);
    SxImageAlphaByte m(3, 2);
    lightenScaledAlpha(m, mask, noiseMask(2, 2, 3), 1.0f);
    hardLightAlpha(m, noiseMask(9, 9, 1), mask);
    // Reaches beyond the images on every side, so the blend has to clip it.
    const SxRect farRect(-5, -5, 100, 100);
    softLightBlendRgba(small, a, b, &farRect);
}

TEST(SxBlendModes, PixelOperators)
{
    SxPixel p{9, 100, 200, 10};
    // Per channel: 100 * 256 / 128 = 200, 200 with 255 is capped at 255, and 10 with 0 stays 10.
    // The pixel keeps its own alpha of 9.
    colourDodgePixel(p, sxPackColour(0, 128, 255, 0));
    EXPECT_EQ(p.toPacked(), sxPackColour(9, 200, 255, 10));
    SxPixel q{9, 100, 50, 10};
    // The colour's alpha of 128 acts on all three channels and doubles them; its zero colours are
    // ignored.
    colourDodgePixelByAlpha(q, sxPackColour(128, 0, 0, 0));
    EXPECT_EQ(q.toPacked(), sxPackColour(9, 200, 100, 20));

    SxPixel dodge{}, burn{};
    colourDodgeOnto(dodge, sxPackColour(200, 100, 0, 255), sxPackColour(255, 128, 10, 0));
    EXPECT_EQ(dodge.toPacked(), sxPackColour(200, 200, 0, 255));
    burnOnto(burn, sxPackColour(200, 100, 0, 255), sxPackColour(255, 255, 0, 128));
    // 100 - 0 * ..., 0 - 1 * 255 -> 0, 255 - x * 0 = 255
    EXPECT_EQ(burn.toPacked(), sxPackColour(200, 100, 0, 255));

    // Overlay of grey 128 by a: the colour comes back (nearly) unchanged over an empty pixel.
    SxPixel over{}, byAlpha{};
    // The blend colour comes before the base, the reverse of overlayRef's order. Base 40 and 90
    // come back unchanged, 200 becomes 201.
    overlayPixelOver(over, sxPackColour(255, 128, 128, 128), sxPackColour(255, 40, 90, 200));
    EXPECT_EQ(over.toPacked(), sxPackColour(255, overlayRef(40, 128), overlayRef(90, 128), overlayRef(200, 128)));
    // Alpha 0 replaces the colours 1, 2, 3 in every channel, so base values below 128 fall to 0
    // and 200 becomes 145.
    overlayPixelByAlpha(byAlpha, sxPackColour(0, 1, 2, 3), sxPackColour(255, 40, 90, 200));
    EXPECT_EQ(byAlpha.toPacked(), sxPackColour(255, 0, 0, overlayRef(200, 0)));
}

TEST(SxBlendModes, CompositeFiltersStayCloseToTheirSources)
{
    SxImageRgbaBytes photo(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(sxPackColour(255, uint8_t(x * 4), uint8_t(y * 5), uint8_t(128)), x, y);
    SxImageRgbaBytes sketch(64, 48);
    dodgeBurnSketchRgba(sketch, photo, photo, 0.0f);
    EXPECT_TRUE(imagingtest::sameBytes(sketch, photo)); // f = 0 keeps A
    dodgeBurnSketchRgba(sketch, photo, photo, 1.0f);
    EXPECT_FALSE(imagingtest::sameBytes(sketch, photo));

    SxImageRgbaBytes negative(64, 48);
    // Columns 2 and 60 start with red 8 and 240; the check is on their order, not on exact values.
    blurredNegativeSoftLight(negative, photo);
    // Soft light with a mid-grey negative of itself keeps the picture's shape: darker stays darker.
    EXPECT_LT(negative.getPixel(2, 24).r, negative.getPixel(60, 24).r);
    EXPECT_EQ(negative.getPixel(5, 5).a, 255);
}
