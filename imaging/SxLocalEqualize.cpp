/*
 * Equalises a pixel's luminance against the histogram of the window around it without building
 * that histogram. The equalising curve is a sine series in the difference of two luminances; since
 * sin(a - b) splits into products, one term needs two window means (of cosine and of sine) and two
 * lookups by the pixel's own value. Settings, planes and current term live in one job. The order
 * is computeLuminancePlane, computeSeriesCoefficients, computeAddbackCoefficients,
 * countActiveTerms, then stepLocalEqualize until it returns true; those steps start a 16-bit
 * accumulator, add the terms and write the pixels.
 */
#include "imaging/SxLocalEqualize.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr double pi = 3.1415927410125732;        // the float nearest pi
// 255 * 2^23 = 2139095040 lies just under the int32 limit of 2147483647, and the diffusion scale,
// 32640, just under the int16 limit. 16320 is half the output range in accumulator units: -16320
// is black, +16320 white, and 128 units make one output level.
constexpr double fullScale = 255.0 * 8388608.0;  // K = 255 * 2^23
constexpr double diffusionScale = 255.0 * 128.0; // K with biased diffusion
constexpr double mixScale = 16320.0;             // U = 255 * 2^6
constexpr unsigned maxTerms = 4096;

double signOfTerm(unsigned k)
{
    return (k % 2 == 1) ? 1.0 : -1.0; // (-1)^(k - 1)
}

double oddSquare(unsigned k)
{
    const double m = 2.0 * k - 1.0;
    return m * m;
}

/** v << -shift for a negative shift, else an arithmetic shift right. */
int64_t shiftDown(int64_t v, int shift)
{
    // Counts are capped because shifting a 64-bit value by 64 or more is undefined; the negative
    // case multiplies so that a negative v is not shifted left.
    return shift >= 0 ? (v >> std::min(shift, 63)) : v * (int64_t(1) << std::min(-shift, 40));
}

int32_t clampTo32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

/** int(v) for any double: out-of-range values saturate and NaN gives 0. */
int64_t truncSaturated(double v)
{
    // NaN is the one value not equal to itself. It is caught here because converting it, or a
    // double too large for the integer, is undefined.
    if (!(v == v))
        return 0;
    return int64_t(std::clamp(v, -9.0e18, 9.0e18));
}

// A reference image feeds the window means, while accumulateTerm looks up the input's own
// luminance, so pixels are equalised against the reference's histogram.
const std::vector<uint8_t>& termLuminance(const LocalEqualizePlanes& planes, bool high)
{
    if (high)
        return planes.referenceLuminance.empty() ? planes.luminance : planes.referenceLuminance;
    return planes.referenceLuminanceLow.empty() ? planes.luminanceLow : planes.referenceLuminanceLow;
}

/** Half-sizes of the current pass, limited so the window fits the planes. */
void passWindow(const LocalEqualizeJob& job, unsigned& wHalf, unsigned& hHalf)
{
    // The stored half-sizes are handed back unchanged; windowFilterTermPlane holds them to the
    // planes.
    const LocalEqualizeSettings& s = *job.settings;
    const LocalEqualizeTerm& t = *job.term;
    const size_t k = t.index;
    wHalf = t.sine ? s.sineWidth[k] : s.cosineWidth[k];
    hHalf = t.sine ? s.sineHeight[k] : s.cosineHeight[k];
}

/** The term plane value of one pixel: the table (or the two-byte tables by the angle-sum rule). */
struct PlaneValue
{
    const LocalEqualizeTerm& term;
    bool twoByte;
    // In two-byte mode the phase is split into a part for the high byte and a part for low / 256.
    // The high tables carry the scale and the low ones do not, so a product is scaled once.
    int32_t operator()(uint8_t high, uint8_t low) const
    {
        if (!twoByte)
            return term.table[high];
        const double c = term.highCos[high] * term.lowCos[low] - term.highSin[high] * term.lowSin[low];
        const double s = term.highSin[high] * term.lowCos[low] + term.highCos[high] * term.lowSin[low];
        return int32_t(truncSaturated((term.sine ? s : c) + 0.5));
    }
};

void fillTermPlane(LocalEqualizeJob& job)
{
    LocalEqualizePlanes& p = *job.planes;
    const bool twoByte = job.settings->twoBytePrecision;
    const PlaneValue value{*job.term, twoByte};
    const std::vector<uint8_t>& high = termLuminance(p, true);
    const std::vector<uint8_t>& low = termLuminance(p, false);
    const int W = p.width;
    runInBands(p.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                       for (int x = 0; x < W; ++x)
                       {
                           const size_t i = size_t(y) * size_t(W) + size_t(x);
                           p.termPlane[i] = value(high[i], twoByte ? low[i] : 0);
                       }
               });
}

/** Sliding window sums of 2h + 1 values along a line, windows held inside the line: position i
    takes the window centred at clamp(i, h, n - 1 - h). read(i) and write(i, sum). */
template <typename Read, typename Write> void slidingSums(int n, int h, Read read, Write write)
{
    // With n = 10 and h = 2, positions 0 to 2 share the sum of values 0 to 4, and 7 to 9 that of 5
    // to 9. A value is read again when it leaves the window, so read must still return the
    // original after write has stored over it.
    int64_t sum = 0;
    for (int i = 0; i <= 2 * h && i < n; ++i)
        sum += read(i);
    int centre = h;
    for (int i = 0; i < n; ++i)
    {
        const int wanted = std::clamp(i, h, std::max(h, n - 1 - h));
        while (centre < wanted)
        {
            sum += read(centre + h + 1) - read(centre - h);
            ++centre;
        }
        write(i, sum);
    }
}
} // namespace

//==================================================================================================

void resetLocalEqualizeSettings(LocalEqualizeSettings& settings)
{
    settings = LocalEqualizeSettings{};
}

// The job owns settings, term and planes but merely points at the two images, which must outlive
// it. Both may be the same image: luminance is copied into a plane first, and a pixel is read
// before it is written.
std::unique_ptr<LocalEqualizeJob> createLocalEqualizeJob(SxImageRgbaBytes& output, const SxImageRgbaBytes& input)
{
    auto job = std::make_unique<LocalEqualizeJob>();
    job->output = &output;
    job->input = &input;
    job->settings = std::make_unique<LocalEqualizeSettings>();
    job->term = std::make_unique<LocalEqualizeTerm>();
    job->planes = std::make_unique<LocalEqualizePlanes>();
    return job;
}

// Filter mode, precision and grey output must be final before this call, since the buffer sizes
// follow from them. The planes cover the area the two images share; missing pixel data makes them
// empty, and the later loops then have nothing to do.
void computeLuminancePlane(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizePlanes& p = *job.planes;
    p.width = std::max(0, std::min(job.output->width, job.input->width));
    p.height = std::max(0, std::min(job.output->height, job.input->height));
    if (job.output->data == nullptr || job.input->data == nullptr)
        p.width = p.height = 0;
    const size_t n = size_t(p.width) * size_t(p.height);
    const bool greyInput = s.inputOutputKind == 2;
    auto measure = [&](const SxImageRgbaBytes& image, std::vector<uint8_t>& high, std::vector<uint8_t>& low)
    {
        // Zero-filled first, because a reference image may be smaller than the planes; what it
        // does not cover counts as black.
        high.assign(n, 0);
        low.assign(s.twoBytePrecision ? n : 0, 0);
        const int W = std::min(p.width, image.width), H = std::min(p.height, image.height);
        for (int y = 0; y < H; ++y)
        {
            const uint8_t* px = image.getLinePointer(y);
            for (int x = 0; x < W; ++x, px += 4)
            {
                const size_t i = size_t(y) * size_t(p.width) + size_t(x);
                if (greyInput)
                {
                    high[i] = px[1];
                    if (s.twoBytePrecision)
                        low[i] = px[2];
                    continue;
                }
                // Luminance in steps of 1/256: red 100, green 150, blue 200 give 142.97 * 256, cut
                // to 36601, stored as high byte 142 and low byte 249.
                const double y16 = (0.212671 * px[1] + 0.71516 * px[2] + 0.072169 * px[3]) * 256.0;
                const int value = std::clamp(int(y16), 0, 65535);
                high[i] = uint8_t(value >> 8);
                if (s.twoBytePrecision)
                    low[i] = uint8_t(value & 255);
            }
        }
    };
    measure(*job.input, p.luminance, p.luminanceLow);
    p.referenceLuminance.clear();
    p.referenceLuminanceLow.clear();
    if (s.referenceImage != nullptr && s.referenceImage->data != nullptr)
        measure(*s.referenceImage, p.referenceLuminance, p.referenceLuminanceLow);
    const size_t planeSize = size_t(p.width + 1) * size_t(p.height + 1);
    if (s.filterMode == 1)
    {
        p.termPlane.clear();
        p.termPlane16.assign(size_t(p.height + 1) * size_t(p.width), 0);
    }
    else
    {
        p.termPlane16.clear();
        p.termPlane.assign(planeSize, 0);
    }
    // initialiseEqualizeAccumulator adds to what is stored here, so a new run of a job needs this
    // call again to start from 0.
    p.accumulator.assign(n, 0);
    p.greyOutput16.assign(s.twoByteGreyOutput ? n : 0, 0);
    LocalEqualizeTerm& t = *job.term;
    t.table.assign(256, 0);
    for (auto* table : {&t.highCos, &t.highSin, &t.lowCos, &t.lowSin})
        table->assign(s.twoBytePrecision ? 256 : 0, 0.0);
}

// Readies the parts of the power-curve coefficients that do not depend on k. The polynomial
// approximates the gamma function at 1 + heFactor for heFactor in 0..1, and gives 1 at both ends.
void preparePowerCoefficients(LocalEqualizeJob& job)
{
    const double a1 = job.settings->heFactor + 1.0;
    const double t = a1 - 1.0;
    job.powerA1 = a1;
    job.powerGamma =
        1.0 + t * (-0.577191652 +
                   t * (0.988205891 +
                        t * (-0.897056937 +
                             t * (0.918206857 +
                                  t * (-0.756704078 + t * (0.482199394 + t * (-0.193527818 + 0.035868343 * t)))))));
    job.powerScale = std::pow(2.0, a1);
    // Sums the power series of the integral of u^heFactor * sin(pi * u / 2) over 0..1 until a term
    // is negligible. For heFactor 0 it runs 1 - 0.4112 + 0.0507 - ... = 0.6366, which times
    // powerScale 2 is 1.2732, the first coefficient of full equalisation.
    double term = 1.0 / a1, sum = term, d = a1;
    for (int i = 0; i < 1000 && std::fabs(term) > std::fabs(sum) * 2.220446049250313e-15; ++i)
    {
        term *= -2.4674012660980225 / ((d + 1.0) * (d + 2.0));
        sum += term;
        d += 2.0;
    }
    job.powerSum = std::fabs(sum);
    job.powerSine = std::sin(a1 * 1.5707963705062866);
}

// Needs preparePowerCoefficients first. Above k = 1 the coefficient is a closed-form part, x^-a1
// times the sine and gamma factors, plus a correction F whose sign alternates with k. For heFactor
// 0, F settles at 0, so k = 2 gives 2 / 4.712 = 0.4244, a third of the first coefficient.
double powerSeriesCoefficient(const LocalEqualizeJob& job, double k)
{
    if (k < 0.0)
        return -1000000.0;
    const double a1 = job.powerA1, S = job.powerSum;
    if (k == 1.0)
        return S * job.powerScale;
    const double x = (k - 0.5) * pi;
    const double tolerance = S * 2.220446049250313e-15;
    double F = 1.0, f = 1.0, m = x, g = 0.0, h = 1.0, l = 0.0, o = 1.0, p = 0.0, q = 0.0, z = 0.0;
    if (tolerance < 1.0)
        for (int j = 1; j < 300; ++j)
        {
            const double t0 = j - a1;
            p = t0 * p * f + m;
            const double r = j * g - p * x;
            o = t0 * o * f + g;
            const double t = j * m + o * x;
            // One round of a continued fraction with complex values held as pairs. Dividing by the
            // length of the new denominator pair (m, g) holds it at 1, so the values neither
            // overflow nor vanish. w is the real part of the numerator pair (v, h) over that
            // denominator.
            const double u = 1.0 / std::sqrt(r * r + t * t);
            m = u * t;
            q = t0 * q * f + h;
            const double v = (q * x + j * l) * u;
            g = u * r;
            z = t0 * z * f + l;
            h = (j * h - z * x) * u;
            const double w = (m * v + g * h) / (m * m + g * g);
            if (std::fabs(F - w) <= tolerance)
            {
                F = w;
                break;
            }
            F = w;
            f = u;
            l = v;
        }
    return ((1.0 - 2.0 * std::fmod(k, 2.0)) * F + std::pow(x, -a1) * job.powerSine * job.powerGamma) * job.powerScale;
}

// Entry 0 is padding, so lists are indexed by term number. resize keeps values already present,
// which is how coefficients or dimensions supplied as lists come through. With supplied
// coefficients the pass-through part is subtracted in place, so a second call would subtract it
// again.
void computeSeriesCoefficients(LocalEqualizeJob& job)
{
    LocalEqualizeSettings& s = *job.settings;
    const unsigned N = s.terms;
    for (auto* list : {&s.cosineWidth, &s.cosineHeight, &s.sineWidth, &s.sineHeight})
        list->resize(N + 1, 0);
    for (auto* list : {&s.coefficients, &s.coefficientWindow, &s.addbackCoefficients})
        list->resize(N + 1, 0.0);
    if (s.coefficientMode == 2)
        preparePowerCoefficients(job);
    const double P = s.passThrough;
    for (unsigned k = 1; k <= N; ++k)
    {
        double w = 1.0;
        if (s.filterMode == 1)
        {
            // Diffusion takes the width entry as its number of sweeps, so the setting goes in
            // whole and not halved.
            s.cosineWidth[k] = s.sineWidth[k] = s.windowWidth;
            s.cosineHeight[k] = s.sineHeight[k] = s.windowHeight;
        }
        else if (!s.dimensionsFromList)
        {
            s.cosineWidth[k] = s.sineWidth[k] = s.windowWidth / 2;
            s.cosineHeight[k] = s.sineHeight[k] = s.windowHeight / 2;
        }
        // 1.2732395 is 4 / pi: these are the sine coefficients of a unit square wave, 1.273,
        // 0.424, 0.255 and so on, whose sum approaches the sign of the difference, that is full
        // equalisation.
        if (s.coefficientMode == 0)
            s.coefficients[k] = double(1.2732395f) / (2.0 * k - 1.0);
        else if (s.coefficientMode == 2)
            s.coefficients[k] = powerSeriesCoefficient(job, double(k));
        s.coefficients[k] -= P * signOfTerm(k) * 16.0 / pi / pi / oddSquare(k);
        if (s.hammingWindow)
        {
            // Tapers the late terms, which softens the ripple of a cut-off series: for N = 3 the
            // angles are 30, 90 and 150 degrees and the weights 0.938, 0.54 and 0.142.
            const float angle = float(pi) / float(2 * N) * float(2 * k - 1);
            w *= 0.54 + 0.46 * std::cos(double(angle));
        }
        if (s.gaussianSmoother)
        {
            // With prescale 1 and width 100, q is -0.1897, so term 1 keeps 0.827 of its size and
            // term 2 just 0.181; a width of 0 leaves the weights alone.
            const double q = -1.8972712322919827e-05 * s.prescale * s.prescale * s.smootherWidth * s.smootherWidth;
            w *= std::exp(oddSquare(k) * q);
        }
        s.coefficientWindow[k] = w;
    }
    if (s.tolerance == 0.0)
        s.tolerance = s.twoBytePrecision ? 9.999999747378752e-06 : 0.0024999999441206455;
}

// Belongs between computeSeriesCoefficients and countActiveTerms. The addback copy is taken before
// the window is multiplied into the coefficient; the other way round, it would be windowed twice
// when windowCoefficients is set. A second call would apply the window again.
void computeAddbackCoefficients(LocalEqualizeJob& job)
{
    LocalEqualizeSettings& s = *job.settings;
    for (unsigned k = 1; k <= s.terms; ++k)
    {
        double d = 0.0;
        if (s.addbackMode == 1)
            d = s.addbackFactor * s.coefficients[k];
        else if (s.addbackMode == 2)
            d = s.addbackFactor * signOfTerm(k) * 16.0 / (pi * pi) / oddSquare(k);
        s.addbackCoefficients[k] = d;
        s.coefficients[k] *= s.coefficientWindow[k];
    }
}

void countActiveTerms(LocalEqualizeJob& job)
{
    LocalEqualizeSettings& s = *job.settings;
    const unsigned N = s.terms;
    for (unsigned k = 1; k <= N; ++k)
    {
        if (s.windowCoefficients)
            s.addbackCoefficients[k] *= s.coefficientWindow[k];
        // Passing 1 - c through a float drops what is finer than float spacing near 1, so a
        // coefficient smaller than about 3e-8 becomes exactly 0.
        s.coefficients[k] = 1.0 - double(float(1.0 - s.coefficients[k]));
        s.addbackCoefficients[k] = 1.0 - double(float(1.0 - s.addbackCoefficients[k]));
    }
    double tail = 0.0;
    s.activeTerms = 0;
    // Walks back from the last term, summing the larger of the two coefficients in size, until the
    // tail reaches the tolerance. With tolerance 0.0025 and coefficients 0.4, 0.002, 0.001 the
    // tail is 0.001, then 0.003, so 2 terms stay active.
    for (unsigned k = N; k >= 1; --k)
    {
        tail += std::max(std::fabs(s.coefficients[k]), std::fabs(s.addbackCoefficients[k]));
        if (tail >= s.tolerance)
        {
            s.activeTerms = k;
            break;
        }
    }
    if (s.verbose)
    {
        job.report = formatLocalEqualizeReport(job);
        std::fputs(job.report.c_str(), stderr);
    }
}

// Records the first problem found as text; stepLocalEqualize carries on regardless. A window spans
// 2 * half + 1 pixels, so on a width of 100 a half-size of 49 fits and 50 does not, while 0 and 1
// count as too small.
void checkTermWindows(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    const int W = job.planes->width, H = job.planes->height;
    job.windowProblem.clear();
    char text[96];
    for (unsigned k = 1; k <= s.terms && job.windowProblem.empty(); ++k)
    {
        const struct
        {
            const char* what;
            unsigned half;
            int size;
        } windows[] = {{"Sine window width", s.sineWidth[k], W},
                       {"Cosine window height", s.cosineHeight[k], H},
                       {"Sine window height", s.sineHeight[k], H},
                       {"Cosine window width", s.cosineWidth[k], W}};
        for (const auto& w : windows)
            if (int64_t(2) * w.half >= w.size)
            {
                std::snprintf(text, sizeof text, "%s (%3d:%5d) too large for image.", w.what, int(k), int(w.half));
                job.windowProblem = text;
                break;
            }
        if (!job.windowProblem.empty())
            break;
        for (const auto& w : windows)
            if (int64_t(2) * w.half < 3)
            {
                std::snprintf(text, sizeof text, "%s (%3d:%5d) too small.", w.what, int(k), int(w.half));
                job.windowProblem = text;
                break;
            }
    }
}

// Starts the accumulator with the pass-through line: with P = 1 and no addback, luminance 0 begins
// at -16320 and 255 at +16320. The level is luminance * 256, so h = P / 2 gives 128 * P units per
// luminance step. Addback shifts the start by a constant.
void initialiseEqualizeAccumulator(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizePlanes& p = *job.planes;
    const double P = s.passThrough, c = s.inputOffset;
    const int16_t start = int16_t(truncSaturated(std::ldexp(-((255.0 - 2.0 * c) * s.addbackFactor) - 255.0 * P, 6)));
    const float h = float(std::ldexp(2.0 * P, -2));
    const size_t n = p.accumulator.size();
    for (size_t i = 0; i < n; ++i)
    {
        const int level = s.twoBytePrecision ? p.luminance[i] * 256 + p.luminanceLow[i] : p.luminance[i] * 256;
        const float v = float(level) * h + float(start) + float(p.accumulator[i]);
        p.accumulator[i] = int16_t(truncSaturated(double(v)));
    }
}

// Comes first in a pass, as the other steps read the index and sine flag set here. Real factors
// become a mantissa and a power of two, so integer products keep many significant bits. The scales
// cancel in the end: a full-scale plane value times a full-scale factor adds coefficient * 16320
// to the accumulator.
void scaleTermFixedPoint(LocalEqualizeJob& job, unsigned k, bool sine)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizeTerm& t = *job.term;
    t.index = k;
    t.sine = sine;
    // k = 1 with prescale 1 gives pi / 510, so a luminance difference of 255 spans a quarter turn.
    t.theta = double(float(2 * k - 1) * float(pi) / 255.0f * float(s.prescale) * 0.5f);
    const bool biased = s.filterMode == 1;
    const double K = biased ? diffusionScale : fullScale;
    unsigned wHalf, hHalf;
    passWindow(job, wHalf, hHalf);
    if (biased)
    {
        t.areaScale = float(diffusionScale);
        t.areaShift = 0;
    }
    else
    {
        int e1 = 0;
        // For half-sizes 2 and 2 the area is 25, and 1 / 25 = 0.64 * 2^-4: areaScale is 0.64 * K
        // and areaShift 4, so 25 full values shifted down by 4 sum to K.
        const double m1 = std::frexp(1.0 / ((2.0 * wHalf + 1.0) * (2.0 * hHalf + 1.0)), &e1);
        t.areaScale = float(K * m1);
        t.areaShift = -e1;
    }
    int e2 = 0, e3 = 0;
    // The tiny addend matters when a coefficient is 0: the exponent comes out at -125 instead of
    // 0, which makes accumulationShift large and lets stepLocalEqualize skip the pass.
    const double m2 = std::frexp(s.coefficients[k] * 255.0 / K / mixScale + 1.1754943508222875e-38, &e2);
    const double m3 = std::frexp(s.addbackCoefficients[k] * 255.0 / K / mixScale + 1.1754943508222875e-38, &e3);
    t.coefficientScale = float(mixScale * m2);
    t.addbackScale = float(mixScale * m3);
    int e = e2;
    if (sine)
    {
        // The sine pass puts both scales into one table under one shift, so the one with the
        // smaller exponent is lowered to match.
        e = std::max(e2, e3);
        if (e2 < e)
            t.coefficientScale = float(double(t.coefficientScale) * std::ldexp(1.0, e2 - e));
        if (e3 < e)
            t.addbackScale = float(double(t.addbackScale) * std::ldexp(1.0, e3 - e));
    }
    t.exponent = e;
    // Coefficient 1.2732 with window filtering gives scale 10430 and exponent -36, so shift 14;
    // 32640 * 10430 shifted down by 14 rounds to 20779, about 1.2732 * 16320. Diffusion has its
    // own constant because its K is smaller and its plane does not lose 16 bits first.
    t.accumulationShift = (biased ? -6 : -22) - e;
}

// Gives up planeExponent bits ahead of the row sums, and the filter then shifts that much less.
// For a 5 x 5 window 5 * 0.64 = 0.8 * 2^2, so the table peaks at 0.16 * K, a row of five sums to
// 0.8 * K at most, and the shift drops from 4 to 2.
void buildTermPlaneTable(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizeTerm& t = *job.term;
    unsigned wHalf, hHalf;
    passWindow(job, wHalf, hHalf);
    double scale = double(t.areaScale);
    t.planeExponent = 0;
    if (s.filterMode != 1)
    {
        std::frexp((2.0 * wHalf + 1.0) * double(t.areaScale) / fullScale, &t.planeExponent);
        scale = double(t.areaScale) * std::ldexp(1.0, -t.planeExponent);
    }
    const double c = s.inputOffset;
    for (int v = 0; v < 256; ++v)
    {
        const double phase = t.theta * (v - c);
        t.table[size_t(v)] = int32_t(truncSaturated((t.sine ? std::sin(phase) : std::cos(phase)) * scale + 0.5));
        if (s.twoBytePrecision)
        {
            t.highCos[size_t(v)] = std::cos(phase) * scale;
            t.highSin[size_t(v)] = std::sin(phase) * scale;
            t.lowCos[size_t(v)] = std::cos(t.theta * v / 256.0);
            t.lowSin[size_t(v)] = std::sin(t.theta * v / 256.0);
        }
    }
}

// Replaces the plane by its scaled window sums in place: rows first, then columns over the row
// sums. No division is needed, since the area is already in the table scale and the shift. Sums
// are kept in 64 bits and clamped when stored.
void windowFilterTermPlane(LocalEqualizeJob& job)
{
    LocalEqualizePlanes& p = *job.planes;
    const LocalEqualizeTerm& t = *job.term;
    const int W = p.width, H = p.height;
    if (W <= 0 || H <= 0)
        return;
    fillTermPlane(job);
    unsigned wHalf, hHalf;
    passWindow(job, wHalf, hHalf);
    // Windows never leave the planes: an image lower (or narrower) than the window uses the largest
    // window that fits.
    const int wh = int(std::min<unsigned>(wHalf, unsigned(W - 1) / 2));
    const int hh = int(std::min<unsigned>(hHalf, unsigned(H - 1) / 2));
    const int shift = t.areaShift - t.planeExponent;
    int32_t* plane = p.termPlane.data();
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   std::vector<int64_t> row(static_cast<size_t>(W));
                   for (int y = y0; y < y1; ++y)
                   {
                       int32_t* line = plane + size_t(y) * size_t(W);
                       for (int x = 0; x < W; ++x)
                           row[size_t(x)] = shiftDown(line[x], shift);
                       slidingSums(
                           W, wh, [&](int i) { return row[size_t(i)]; },
                           [&](int i, int64_t sum) { line[i] = clampTo32(sum); });
                   }
               });
    // Columns in chunks moving down together; a ring keeps the rows the window still needs after
    // they have been overwritten.
    constexpr int chunk = 256;
    const int chunks = (W + chunk - 1) / chunk;
    // Chunks cover separate columns, so bands do not write to each other's data. At height 100 the
    // minimum is 65536 / 25600 + 1 = 3 chunks per band.
    runInBands(chunks, std::max(1, (1 << 16) / (chunk * H) + 1),
               [&](int c0, int c1)
               {
                   // The window needs 2 * hh + 1 rows and one more slot for the row coming in.
                   // With hh = 2, row 5 enters in slot 5 while row 0 still sits in slot 0, ready
                   // to be subtracted.
                   const int ringRows = 2 * hh + 2;
                   std::vector<int32_t> ring(size_t(ringRows) * chunk);
                   std::vector<int64_t> sums(chunk);
                   for (int c = c0; c < c1; ++c)
                   {
                       const int x0 = c * chunk, n = std::min(chunk, W - x0);
                       auto keep = [&](int y) {
                           std::copy(plane + size_t(y) * W + x0, plane + size_t(y) * W + x0 + n,
                                     ring.begin() + long(y % ringRows) * chunk);
                       };
                       auto kept = [&](int y) { return ring.data() + size_t(y % ringRows) * chunk; };
                       std::fill(sums.begin(), sums.end(), 0);
                       for (int y = 0; y <= 2 * hh && y < H; ++y)
                       {
                           keep(y);
                           for (int i = 0; i < n; ++i)
                               sums[size_t(i)] += kept(y)[i];
                       }
                       int centre = hh;
                       for (int y = 0; y < H; ++y)
                       {
                           const int wanted = std::clamp(y, hh, std::max(hh, H - 1 - hh));
                           while (centre < wanted)
                           {
                               keep(centre + hh + 1);
                               const int32_t* enter = kept(centre + hh + 1);
                               const int32_t* leave = kept(centre - hh);
                               for (int i = 0; i < n; ++i)
                                   sums[size_t(i)] += int64_t(enter[i]) - leave[i];
                               ++centre;
                           }
                           int32_t* out = plane + size_t(y) * W + x0;
                           for (int i = 0; i < n; ++i)
                               out[i] = clampTo32(sums[size_t(i)]);
                       }
                   }
               });
}

// Smooths the 16-bit plane by repeated sweeps over the four neighbours instead of a window mean.
// The weights add up to 512 + 512 + 1024 = 2048, which the shift by 11 divides out, so a result
// stays within the range of its inputs. A plane under 3 pixels wide or high, or 0 sweeps, stays
// unfiltered.
void biasedDiffusionTermPlane(LocalEqualizeJob& job)
{
    LocalEqualizePlanes& p = *job.planes;
    const LocalEqualizeSettings& s = *job.settings;
    const LocalEqualizeTerm& t = *job.term;
    const int W = p.width, H = p.height;
    if (W <= 0 || H <= 0)
        return;
    const PlaneValue value{t, s.twoBytePrecision};
    const std::vector<uint8_t>& high = termLuminance(p, true);
    const std::vector<uint8_t>& low = termLuminance(p, false);
    const size_t n = size_t(W) * size_t(H);
    for (size_t i = 0; i < n; ++i)
        p.termPlane16[i] = int16_t(std::clamp(value(high[i], s.twoBytePrecision ? low[i] : 0), -32768, 32767));
    // Luminance steers the horizontal weights; the input's own luminance (the same plane unless a
    // reference image is given) is the second guide, steering the vertical ones.
    const std::vector<uint8_t>& guide = p.luminance;
    const unsigned sweeps = t.sine ? s.sineWidth[t.index] : s.cosineWidth[t.index];
    if (W < 3 || H < 3 || sweeps == 0)
        return;
    std::vector<int16_t> other(p.termPlane16.begin(), p.termPlane16.begin() + long(n));
    int16_t* from = p.termPlane16.data();
    int16_t* to = other.data();
    for (unsigned sweep = 0; sweep < sweeps; ++sweep)
    {
        // Swapping the rows above and below on alternate sweeps turns the vertical pull round, so
        // that it does not build up in one direction.
        const bool downward = sweep % 2 == 0;
        for (int y = 1; y < H - 1; ++y)
        {
            const int16_t* row = from + size_t(y) * W;
            const int16_t* previous = from + size_t(downward ? y - 1 : y + 1) * W;
            const int16_t* next = from + size_t(downward ? y + 1 : y - 1) * W;
            int16_t* out = to + size_t(y) * W;
            out[0] = row[0];
            out[W - 1] = row[W - 1];
            for (int x = 1; x < W - 1; ++x)
            {
                const size_t i = size_t(y) * W + size_t(x);
                // Luminance 0 weighs left against right as 511 to 1, luminance 255 as 1 to 511:
                // dark pixels take from the left, bright ones from the right.
                const int l = high[i];
                const int tw = 2 * guide[i] + 1;
                out[x] = int16_t((row[x - 1] * (511 - 2 * l) + row[x + 1] * (2 * l + 1) + row[x] * 1024 +
                                  previous[x] * (512 - tw) + next[x] * tw) >>
                                 11);
            }
        }
        std::copy(from, from + W, to);
        std::copy(from + size_t(H - 1) * W, from + size_t(H) * W, to + size_t(H - 1) * W);
        std::swap(from, to);
    }
    // After an odd number of sweeps the result is in the scratch buffer and has to go back.
    if (from != p.termPlane16.data())
        std::copy(from, from + n, p.termPlane16.data());
}

// Overwrites the tables used for the plane, so it must wait until the filter is done. From sin(a -
// b) = sin a * cos b - cos a * sin b, with a the pixel's own phase, the cosine pass gets the
// factor +sin a and the sine pass -cos a. Addback joins the sine pass as a constant, which depends
// on the window's content alone.
void buildTermMixTable(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizeTerm& t = *job.term;
    const double c = s.inputOffset;
    const double coefficient = t.coefficientScale, addback = t.addbackScale;
    for (int v = 0; v < 256; ++v)
    {
        const double phase = t.theta * (v - c);
        t.table[size_t(v)] = t.sine ? int32_t(truncSaturated(0.5 - (std::cos(phase) * coefficient - addback)))
                                    : int32_t(truncSaturated(std::sin(phase) * coefficient + 0.5));
        if (s.twoBytePrecision)
        {
            t.highCos[size_t(v)] = std::cos(phase);
            t.highSin[size_t(v)] = std::sin(phase);
            t.lowCos[size_t(v)] = std::cos(t.theta * v / 256.0);
            t.lowSin[size_t(v)] = std::sin(t.theta * v / 256.0);
        }
    }
}

// Multiplies the filtered plane by the pixel's own factor and adds the product to the accumulator.
// The 32-bit plane drops its low 16 bits first, which gives it the same 32640 peak as the
// diffusion plane. Adding half before the shift rounds to nearest.
void accumulateTerm(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizePlanes& p = *job.planes;
    const LocalEqualizeTerm& t = *job.term;
    const int shift = t.accumulationShift;
    const int64_t half = shift >= 1 ? (int64_t(1) << (shift - 1)) : 0;
    const bool biased = s.filterMode == 1, twoByte = s.twoBytePrecision;
    const int W = p.width;
    runInBands(p.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (size_t i = size_t(y0) * W; i < size_t(y1) * W; ++i)
                   {
                       const int64_t plane = biased ? int64_t(p.termPlane16[i]) : int64_t(p.termPlane[i] >> 16);
                       int64_t mix;
                       if (!twoByte)
                           mix = t.table[p.luminance[i]];
                       else
                       {
                           const uint8_t hi = p.luminance[i], lo = p.luminanceLow[i];
                           const double sine = t.highSin[hi] * t.lowCos[lo] + t.highCos[hi] * t.lowSin[lo];
                           const double cosine = t.highCos[hi] * t.lowCos[lo] - t.highSin[hi] * t.lowSin[lo];
                           mix = t.sine ? truncSaturated(0.5 - (cosine * t.coefficientScale - t.addbackScale))
                                        : truncSaturated(sine * t.coefficientScale + 0.5);
                       }
                       const int64_t added = shiftDown(half + plane * mix, shift);
                       p.accumulator[i] = int16_t(int32_t(p.accumulator[i] + added)); // 16-bit, as stored
                   }
               });
}

// Finds whether a colour of chromaticity (x, y) can reach luminance h with the leading channel at
// 255 or less. If not, either h is lowered to the limit and 0 returned, or the chromaticity moves
// toward white and the excess over the limit is returned; a non-zero result thus tells that x and
// y changed.
int clipChromaticityToGamut(float& x, float& y, int& h, bool moveTowardWhite)
{
    const double wx = 0.3128, wy = 0.329;
    const double X = x, Y = y, Z = 1.0 - X - Y;
    int primary; // 0 red, 1 green, 2 blue
    if (Y > wy)
        primary = (X > wx && Y - wy < (X - wx) * 0.176247 / 0.10651899999999997) ? 0 : 1;
    else
        primary = ((Y - wy) * 0.008145999999999987 / -0.17480500000000002 > X - wx) ? 2 : 0;
    double denominator;
    if (primary == 0)
        denominator = 3.240479 * X / Y - 1.53715 - 0.498535 * Z / Y;
    else if (primary == 1)
        denominator = 1.876992 - 0.969256 * X / Y + 0.041556 * Z / Y;
    else
        denominator = 1.057311 * Z / Y + 0.055648 * X / Y - 0.204043;
    // The denominator is the channel's value per unit of luminance. Pure red, x 0.64 and y 0.33,
    // gives 4.70 and so a limit of 54. A zero denominator gives no finite quotient and counts as
    // no limit.
    const double limitValue = 255.0 / denominator;
    const int limit = int(std::clamp(std::isfinite(limitValue) ? limitValue : 1.0e9, -1.0e9, 1.0e9));
    if (limit >= h)
        return 0;
    if (!moveTowardWhite)
    {
        h = limit;
        return 0;
    }
    if (h >= 255)
    {
        x = float(wx);
        y = float(wy);
        h = 255;
        return h - limit;
    }
    // Here the slope below would divide by 0, so the colour goes straight to white.
    if (Y == wy)
    {
        x = float(wx);
        y = float(wy);
        return h - limit;
    }
    // n is the slope dx / dy of the line to white. The formulas below solve for the y on that line
    // at which the chosen channel equals 255 at luminance h.
    const double n = (wx - X) / (wy - Y), o = 255.0 / h;
    double newY;
    if (primary == 0)
        newY = (3.739014 * X - 3.739014 * n * Y - 0.498535) / (o - 3.739014 * n + 1.53715 - 0.498535);
    else if (primary == 1)
        newY = (1.010812 * n * Y - 1.010812 * X + 0.041556) / (o + 1.010812 * n - 1.876992 + 0.041556);
    else
        newY = (1.001663 * n * Y - 1.001663 * X + 1.057311) / (o + 1.001663 * n + 0.204043 + 1.057311);
    x = float((newY - Y) * n + X);
    y = float(newY);
    return h - limit;
}

// Writes the three colour bytes and leaves the output's alpha as it was. The accumulator supplies
// the new luminance and the colour method decides how the input's hue follows: methods up to 3
// work in XYZ, 4 gives grey, and the others scale the channels' offsets from luminance.
void writeEqualizedOutput(LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    LocalEqualizePlanes& p = *job.planes;
    const int W = p.width;
    const bool grey = s.inputOutputKind != 0 || s.diagnosticMode != 0;
    const int method = s.colourMethod;
    runInBands(p.height, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int yy = y0; yy < y1; ++yy)
                   {
                       const uint8_t* in = job.input->getLinePointer(yy);
                       uint8_t* out = job.output->getLinePointer(yy);
                       for (int xx = 0; xx < W; ++xx)
                       {
                           const size_t i = size_t(yy) * W + size_t(xx);
                           const int v = p.accumulator[i];
                           const int R = in[xx * 4 + 1], G = in[xx * 4 + 2], B = in[xx * 4 + 3];
                           uint8_t* o = out + size_t(xx) * 4;
                           if (grey)
                           {
                               // 16448 is where (v + 16320) >> 7 would reach 256 and wrap to 0 in
                               // a byte. An accumulator of 0 comes out as 127.
                               const uint8_t g = v < -16320 ? 0 : (v >= 16448 ? 255 : uint8_t((v + 16320) >> 7));
                               o[1] = o[2] = o[3] = g;
                               if (!p.greyOutput16.empty())
                                   p.greyOutput16[i] = v < -16320 ? 0 : (v >= 16448 ? 65535 : uint16_t(2 * v + 32640));
                               continue;
                           }
                           // A 16-bit v gives h from -128 to 383. h may exceed 255, which the
                           // gamut step deals with, while m is held to a byte.
                           int h = (v + 16320) / 128;
                           const bool valid = h >= 0 && h < 512;
                           const int m = valid ? std::min(h, 255) : 0;
                           double channel[3];
                           const double luminance = 0.212671 * R + 0.71516 * G + 0.072169 * B;
                           // Very dark colours become grey. The test also guards the divisions by
                           // Y below: a pixel that passes it has red of at least 6, green of at
                           // least 2 or blue of at least 15, and so a Y of at least 1.
                           if (method == 4 || (R == G && G == B) ||
                               (R < 5.20209854658134 && G < 1.898288494882264 && B < 14.356364921226566))
                           {
                               o[1] = o[2] = o[3] = uint8_t(m);
                               continue;
                           }
                           if (method <= 3)
                           {
                               const int X = int(0.392453 * R + 0.37758 * G + 0.180423 * B);
                               const int Y = int(luminance);
                               const int Z = int(0.009334 * R + 0.119193 * G + 0.950227 * B);
                               double Xn, Zn, hn = h;
                               // The gamut is checked for brighter targets, where scaling up can
                               // push a channel past 255. Methods 2 and 3 then give up luminance
                               // to keep the hue; the others here move the hue toward white to
                               // keep the luminance.
                               if (Y < h)
                               {
                                   float cx = float(X) / float(X + Y + Z), cy = float(Y) / float(X + Y + Z);
                                   int hc = h;
                                   const bool toWhite = method != 2 && method != 3;
                                   if (cy > 0.0f && clipChromaticityToGamut(cx, cy, hc, toWhite) != 0)
                                   {
                                       hn = hc;
                                       Xn = double(hc) * cx / cy;
                                       Zn = (1.0 - cx - cy) * double(hc) / cy;
                                   }
                                   else if (Y > 0)
                                   {
                                       hn = hc;
                                       Xn = double(X * hc / Y);
                                       Zn = double(Z * hc / Y);
                                   }
                                   else
                                       Xn = Zn = 0.0, hn = m; // no chromaticity to keep: grey
                               }
                               else if (valid)
                               {
                                   Xn = double(X * h / Y);
                                   Zn = double(Z * h / Y);
                               }
                               else
                               {
                                   hn = 0;
                                   Xn = Zn = 0.0;
                               }
                               channel[0] = double(int(3.240479 * Xn - 1.53715 * hn - 0.498535 * Zn + 0.5));
                               channel[1] = double(int(1.876992 * hn - 0.969256 * Xn + 0.041556 * Zn + 0.5));
                               channel[2] = double(int(0.055648 * Xn - 0.204043 * hn + 1.057311 * Zn + 0.5));
                           }
                           else
                           {
                               const int y0i = int(luminance);
                               const double offsets[3] = {double(R - y0i), double(G - y0i), double(B - y0i)};
                               const double A = std::max({offsets[0], offsets[1], offsets[2]});
                               const double Bn = std::fabs(std::min({offsets[0], offsets[1], offsets[2]}));
                               // Scales the offsets by the room at the new level over the room at
                               // the old, so colour fades out at black and white. 200, 100, 50 has
                               // luminance 117 and offsets 83, -17, -67; for m = 180, C is 5025 /
                               // 9247 = 0.543 and the result 225, 170, 143. The 1.0 keeps the
                               // divisor above 0.
                               const double C =
                                   std::min(A * m, (255.0 - m) * Bn) / (std::min(A * y0i, Bn * (255.0 - y0i)) + 1.0);
                               // The eighth power confines the pull toward grey to near-white
                               // pixels: at half brightness it is 0.004, at white 1.
                               const double t = (method == 7 || method == 8) ? std::pow((R + G + B) / 765.0, 8.0) : 0.0;
                               for (int c = 0; c < 3; ++c)
                               {
                                   channel[c] = double(int(offsets[c] * C + m));
                                   if (method == 7 || method == 8)
                                       channel[c] = channel[c] * (1.0 - t) + m * t;
                               }
                           }
                           const int brightest = std::max({R, G, B});
                           if ((method == 1 || method == 3 || method == 6 || method == 8) && brightest <= 126)
                           {
                               // Colour fades with the cube of darkness: a brightest channel of
                               // 126 moves 0.13 of the way to grey, one of 10 moves 0.89.
                               const float t = std::pow(float(255 - brightest) / 255.0f, 3.0f);
                               for (double& c : channel)
                                   c = double(int(c * (1.0 - t) + double(m) * t));
                           }
                           for (int c = 0; c < 3; ++c)
                               o[1 + c] = sxTruncToByte(channel[c]);
                       }
                   }
               });
}

// Works as a state machine on termIndex: 0 sets up, 1..N take one term per call, and a value
// beyond N writes the output, resets the index and returns true. Terms past the active count still
// use up a call but change nothing.
bool stepLocalEqualize(LocalEqualizeJob& job)
{
    LocalEqualizeSettings& s = *job.settings;
    const unsigned N = s.terms;
    if (job.termIndex == 0)
    {
        checkTermWindows(job);
        initialiseEqualizeAccumulator(job);
        // A diagnostic run needs just the last term, so it starts there. The index is at least 1,
        // since 0 would mean setup again.
        job.termIndex = s.diagnosticMode != 0 ? std::max(N, 1u) : std::max(s.firstTerm, 1u);
        return false;
    }
    if (job.termIndex <= N)
    {
        const unsigned k = job.termIndex++;
        if (s.diagnosticMode != 0)
        {
            if (k != N)
                return false;
            // Modes 1 and 2 show the cosine plane, 3 and 4 the sine plane; the even ones are
            // filtered.
            const bool sine = s.diagnosticMode >= 3, filtered = s.diagnosticMode % 2 == 0;
            scaleTermFixedPoint(job, k, sine);
            buildTermPlaneTable(job);
            LocalEqualizePlanes& p = *job.planes;
            const size_t n = p.accumulator.size();
            if (s.filterMode == 1)
            {
                if (filtered)
                    biasedDiffusionTermPlane(job);
                else
                    for (size_t i = 0; i < n; ++i)
                        p.termPlane16[i] = int16_t(job.term->table[p.luminance[i]]);
                for (size_t i = 0; i < n; ++i)
                    p.accumulator[i] = int16_t(p.termPlane16[i] / 2);
            }
            else
            {
                if (filtered)
                    windowFilterTermPlane(job);
                else
                    fillTermPlane(job);
                // 255 * 2^23 >> 17 is 16320, so a full-scale plane spans black to white in the
                // grey output.
                for (size_t i = 0; i < n; ++i)
                    p.accumulator[i] = int16_t(p.termPlane[i] >> 17);
            }
            return false;
        }
        if (k > s.activeTerms)
            return false;
        for (bool sine : {false, true})
        {
            scaleTermFixedPoint(job, k, sine);
            // A product of plane and factor stays below 2^30 in size, so a shift of 32 or more
            // rounds it to 0 and the costly filtering can be left out.
            if (job.term->accumulationShift >= 32)
                continue;
            buildTermPlaneTable(job);
            if (s.filterMode == 1)
                biasedDiffusionTermPlane(job);
            else
                windowFilterTermPlane(job);
            buildTermMixTable(job);
            accumulateTerm(job);
        }
        return false;
    }
    writeEqualizedOutput(job);
    job.termIndex = 0;
    return true;
}

// Maps plain parameters onto the settings and runs the job to its end. Strength and pass-through
// are inverted: strength 1 becomes heFactor 0, and passThrough 1 removes the pass-through line.
// Empty or missing images are left untouched.
void equalizeLocalHistogram(SxImageRgbaBytes& output, const SxImageRgbaBytes& input, float window, float strength,
                            float terms, float smoothing, float passThrough)
{
    const int W = std::min(output.width, input.width), H = std::min(output.height, input.height);
    if (W <= 0 || H <= 0 || output.data == nullptr || input.data == nullptr)
        return;
    std::unique_ptr<LocalEqualizeJob> job = createLocalEqualizeJob(output, input);
    LocalEqualizeSettings& s = *job->settings;
    s.windowWidth = s.windowHeight = equalizeWindowSize(window, W, H);
    const float termCount = terms * 15.0f;
    // A terms value of 3 gives 45. The cap is tested before the conversion, and NaN fails both
    // comparisons and ends as 0 terms.
    s.terms = termCount >= float(maxTerms) ? maxTerms : (termCount >= 0.0f ? unsigned(termCount) : 0u);
    s.smootherWidth = double(smoothing) * 100.0;
    s.heFactor = double(float(1.0f - strength));
    s.passThrough = double(float(1.0f - passThrough));
    s.inputOutputKind = 0;
    s.colourMethod = 1;
    s.filterMode = 0;
    s.twoBytePrecision = false;
    s.verbose = false;
    s.tolerance = 0.0;
    computeLuminancePlane(*job);
    computeSeriesCoefficients(*job);
    computeAddbackCoefficients(*job);
    countActiveTerms(*job);
    while (!stepLocalEqualize(*job))
    {
    }
}

// 0.5 on a picture whose longer side is 1024 gives (50 + 10) * 1024 / 1024 = 60. The result is
// kept below the width; the height does not limit it.
unsigned equalizeWindowSize(float window, int width, int height)
{
    const float M = (window * 100.0f + 10.0f) * float(std::max(width, height)) * 0.0009765625f;
    const float whole = M >= 1.0e9f ? 1.0e9f : (M >= 0.0f ? float(unsigned(M)) : 0.0f); // NaN gives 0
    return unsigned(std::max(0.0, std::min(double(whole), double(width - 1))));
}

void localEqualizeRgbaPreset(SxImageRgbaBytes& image)
{
    equalizeLocalHistogram(image, image, 0.5f, 1.0f, 3.0f, 0.0f, 0.45f);
}

//==================================================================================================

std::string formatLocalEqualizeReport(const LocalEqualizeJob& job)
{
    const LocalEqualizeSettings& s = *job.settings;
    std::string text;
    char line[160];
    auto add = [&](const char* format, auto... values)
    {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    if (s.coefficientMode == 2)
        add("HE factor: %f.\n", s.heFactor);
    text += s.inputOutputKind != 2 ? "Colour input; " : (s.twoBytePrecision ? "Two-byte gray input; " : "Gray input; ");
    text += s.twoByteGreyOutput ? "two-byte gray output.\n"
                                : (s.inputOutputKind == 0 ? "colour output.\n" : "gray output.\n");
    text += s.twoBytePrecision ? "Two-byte precision process.\n" : "Standard precision process.\n";
    if (s.gaussianSmoother)
        add("Gaussian smoother width: %f.\n", s.smootherWidth);
    if (s.hammingWindow)
        text += "Hamming windowing of HE series.\n";
    if (s.referenceImage != nullptr)
        text += "Using separate histogram reference image.\n";
    if (s.dimensionsFromList)
        text += "Filter dimensions from listfile.\n";
    if (s.coefficientMode == 1)
        text += "HE series coefficients from listfile.\n";
    add("Prescale: %f\tInput offset: %f.\n", s.prescale, s.inputOffset);
    if (s.passThrough > 0.0)
        add("Pass-thru, factor %f.\n", s.passThrough);
    if (s.addbackMode != 0)
    {
        add(s.addbackMode == 1 ? "Addback: zero-input, factor %f, " : "Addback: local-mean, factor %f, ",
            s.addbackFactor);
        text += s.windowCoefficients ? "coefficients windowed/blurred.\n" : "coefficients NOT windowed/blurred.\n";
    }
    add("Coefficient tolerance %f; active terms %d.\n", s.tolerance, int(s.activeTerms));
    static const char* const headings[] = {
        "", "DIAGNOSTIC OUTPUT: Raw cosine field.\n", "DIAGNOSTIC OUTPUT: Filtered cosine field.\n",
        "DIAGNOSTIC OUTPUT: Raw sine field.\n", "DIAGNOSTIC OUTPUT: Filtered sine field.\n"};
    if (s.diagnosticMode >= 1 && s.diagnosticMode <= 4)
        text += headings[s.diagnosticMode];
    if (s.clippingField)
        text += "DIAGNOSTIC OUTPUT: Clipping field.\n";
    text += s.filterMode == 1 ? "Biased diffusion filtering.\nTerm:  cos-d sin-d; series; addback.\n"
                              : "Window filtering.\nTerm:  cos-w cos-h sin-w sin-h; series; addback.\n";
    for (unsigned k = 1; k <= s.activeTerms && k < s.coefficients.size(); ++k)
        text += formatEqualizeTermLine(s, k) + "\n";
    return text;
}

// Evaluates the pass-through line plus the series at a luminance difference x, given as a fraction
// of full scale. Coefficients are read as they stand, so after computeAddbackCoefficients they
// include the window.
double evaluateEqualizeCurve(const LocalEqualizeSettings& settings, double x)
{
    double y = settings.passThrough * 2.0 * x;
    for (unsigned k = 1; k < settings.coefficients.size(); ++k)
        y += settings.coefficients[k] * std::sin((k - 0.5) * pi * x * settings.prescale);
    return y;
}

double equalizePowerCurve(double x, double a, double s)
{
    const double magnitude = std::pow(2.0 * std::fabs(x) * s, a);
    return x < 0.0 ? -magnitude : (x > 0.0 ? magnitude : 0.0);
}

// Sets the series beside the ideal power curve. count steps make count + 1 rows, so 4 gives x of
// -0.5, -0.25, 0, 0.25 and 0.5.
std::string formatEqualizeCurveTable(const LocalEqualizeSettings& settings, int count)
{
    std::string text;
    char line[64];
    count = std::clamp(count, 1, 100000);
    for (int i = 0; i <= count; ++i)
    {
        const double x = -0.5 + double(i) / count;
        std::snprintf(line, sizeof line, "%4g", x);
        text += line;
        std::snprintf(line, sizeof line, " %6g", evaluateEqualizeCurve(settings, x));
        text += line;
        std::snprintf(line, sizeof line, " %6g\n", equalizePowerCurve(x, settings.heFactor, settings.prescale));
        text += line;
    }
    return text;
}

// A list too short for k prints as 0, so a line can be made before the lists are sized.
std::string formatEqualizeTermLine(const LocalEqualizeSettings& s, unsigned k)
{
    char line[128];
    auto at = [&](const std::vector<unsigned>& list) { return k < list.size() ? int(list[k]) : 0; };
    auto value = [&](const std::vector<double>& list) { return k < list.size() ? list[k] : 0.0; };
    if (s.filterMode == 1)
        std::snprintf(line, sizeof line, "%5u: %5d %5d  %12.6g %12.6g", k, at(s.cosineWidth), at(s.sineWidth),
                      value(s.coefficients), value(s.addbackCoefficients));
    else
        std::snprintf(line, sizeof line, "%5u: %5d %5d %5d %5d  %12.6g %12.6g", k, at(s.cosineWidth),
                      at(s.cosineHeight), at(s.sineWidth), at(s.sineHeight), value(s.coefficients),
                      value(s.addbackCoefficients));
    return line;
}

// Replaces text with the message, the arguments joined by single blanks inside quotes, and returns
// the fixed error code for the caller to pass on.
int formatEqualizeArgumentError(unsigned argumentNumber, const std::vector<std::string>& arguments, std::string& text)
{
    char head[64];
    std::snprintf(head, sizeof head, "\nargument number: %u\n\t\"", argumentNumber);
    text = head;
    for (size_t i = 0; i < arguments.size(); ++i)
        text += (i > 0 ? " " : "") + arguments[i];
    text += "\"\n";
    return equalizeArgumentErrorCode();
}

uint8_t* equalizeFirstRow(const SxImageRgbaBytes& image)
{
    return image.data;
}

// Assumes rows of 4-byte pixels with no padding between them; a negative width leaves the pointer
// in place.
uint8_t* equalizeNextRow(uint8_t* row, int width)
{
    return row + size_t(std::max(width, 0)) * 4;
}

int equalizeInterfaceVersion()
{
    return 2;
}

int equalizeArgumentErrorCode()
{
    return 99;
}

int equalizeSuccessCode()
{
    return 0;
}

std::unique_ptr<int> equalizeAllocateCounter()
{
    return std::make_unique<int>(0);
}

void equalizeStoreSize(int& width, int& height, int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}

void equalizeDoNothing()
{
}
