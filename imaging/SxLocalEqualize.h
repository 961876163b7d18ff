#pragma once
// Local histogram equalisation: every pixel's luminance becomes the share of the pixels of a window
// around it that are darker, and the colour is rebuilt for the new luminance.
//
// The share is not counted pixel by pixel. The step function of the grey-level difference between
// the centre and a neighbour is a truncated odd sine series; each term splits into a cosine and a
// sine plane of the image's own luminance, which separable box sums average over the window. The
// cost therefore follows the number of terms, not the window size. Planes are fixed point;
// coefficients are doubles.
//
// The routine keeps the shape of a configurable filter (a settings record with many options, a
// report, diagnostic outputs); equalizeLocalHistogram fixes most of them. The step functions are
// public so that every option can be driven and checked.
#include "foundation/SxImageRgbaBytes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/** What a job runs with. Values are the defaults a job starts from. */
struct LocalEqualizeSettings
{
    unsigned terms = 10;       ///< series terms N
    unsigned firstTerm = 1;    ///< first term processed (N in the diagnostic modes)
    unsigned activeTerms = 0;  ///< terms left after the tolerance test
    bool verbose = false;      ///< write the report to the standard error stream
    bool hammingWindow = true; ///< coefficients times a Hamming window
    bool gaussianSmoother = true;
    bool windowCoefficients = true; ///< the coefficient window also applies to the addback terms
    bool twoBytePrecision = false;  ///< 16-bit luminance and double tables
    bool twoByteGreyOutput = false; ///< 16-bit grey into LocalEqualizePlanes::greyOutput16
    int inputOutputKind = 2;        ///< 0 colour in and out, 1 grey output, 2 grey in and out
    int coefficientMode = 2;        ///< 0 sign series, 1 external list (not read), 2 power law
    int filterMode = 0;             ///< 0 window filtering, 1 biased diffusion
    unsigned windowWidth = 25;      ///< window size M in pixels (iterations for biased diffusion)
    unsigned windowHeight = 25;
    int addbackMode = 0; ///< 0 none, 1 zero-input, 2 local-mean
    double addbackFactor = 0.0;
    double passThrough = 1.0;   ///< P: share of the input's own luminance kept
    double prescale = 1.0;      ///< s: scales every term's phase
    double heFactor = 0.0;      ///< a: exponent of the power-law series
    double inputOffset = 127.5; ///< c: grey level at phase 0
    double smootherWidth = 0.0; ///< g
    double tolerance = 0.0;     ///< 0 takes the default
    int colourMethod = 0;       ///< 0 to 8 (writeEqualizedOutput)
    int diagnosticMode = 0;     ///< 1 raw cosine, 2 filtered cosine, 3 raw sine, 4 filtered sine field
    bool clippingField = false; ///< only names its line in the report
    bool dimensionsFromList = false;
    /** A separate image whose luminance gives the neighbours' histogram (the centre stays the
        input's); not owned; null uses the input. */
    const SxImageRgbaBytes* referenceImage = nullptr;

    /** Per term, index 1..N: window half-sizes and the coefficient arrays. */
    std::vector<unsigned> cosineWidth, cosineHeight, sineWidth, sineHeight;
    std::vector<double> coefficients, coefficientWindow, addbackCoefficients;
};

/** One pass of one term. */
struct LocalEqualizeTerm
{
    unsigned index = 0;
    bool sine = false;
    double theta = 0.0; ///< phase step per grey level
    float areaScale = 0.0f;
    int areaShift = 0;
    float coefficientScale = 0.0f;
    float addbackScale = 0.0f;
    int exponent = 0;
    int accumulationShift = 0;
    int planeExponent = 0;      ///< e' of the plane table: window sums shift by areaShift - planeExponent
    std::vector<int32_t> table; ///< 256 entries, plane then mix table
    std::vector<double> highCos, highSin, lowCos, lowSin; ///< two-byte precision tables
};

/** The planes of one job, allocated once and reused across terms. */
struct LocalEqualizePlanes
{
    int width = 0, height = 0;
    std::vector<uint8_t> luminance, luminanceLow; ///< low byte only with two-byte precision
    std::vector<uint8_t> referenceLuminance, referenceLuminanceLow;
    std::vector<int32_t> termPlane;   ///< (height + 1) x (width + 1), window filtering
    std::vector<int16_t> termPlane16; ///< biased diffusion
    std::vector<int16_t> accumulator; ///< 128 (grey - 127.5) per pixel: -16320 is 0, 16320 is 255
    std::vector<uint16_t> greyOutput16;
};

/** One run: the images, the settings, the term and the planes, and the term loop's state. */
struct LocalEqualizeJob
{
    SxImageRgbaBytes* output = nullptr;
    const SxImageRgbaBytes* input = nullptr;
    std::unique_ptr<LocalEqualizeSettings> settings;
    std::unique_ptr<LocalEqualizeTerm> term;
    std::unique_ptr<LocalEqualizePlanes> planes;
    unsigned termIndex = 0;    ///< 0 not started, 1..N next term, above N write the output
    std::string windowProblem; ///< the first problem checkTermWindows found, else empty
    std::string report;        ///< the verbose report, written to stderr when verbose
    double powerA1 = 0, powerGamma = 0, powerScale = 0, powerSum = 0, powerSine = 0;
};

/** Runs the whole filter over the overlap of the two images (window, strength, terms, smoothing
    and pass-through as fractions; see the wrapper for typical values). Output and input may be one
    image. */
void equalizeLocalHistogram(SxImageRgbaBytes& output, const SxImageRgbaBytes& input, float window, float strength,
                            float terms, float smoothing, float passThrough);

/** The window size M of equalizeLocalHistogram: (window * 100 + 10) * max(width, height) / 1024,
    limited to width - 1. */
unsigned equalizeWindowSize(float window, int width, int height);

/** In place with window 0.5, strength 1, terms 3 (45 terms), no smoothing and pass-through 0.45. */
void localEqualizeRgbaPreset(SxImageRgbaBytes& image);

//==================================================================================================
// The steps, in the order a job runs them.

/** A job over the images with default settings (verbose off). */
std::unique_ptr<LocalEqualizeJob> createLocalEqualizeJob(SxImageRgbaBytes& output, const SxImageRgbaBytes& input);

/** Settings back to the defaults (coefficient arrays emptied, no reference image). */
void resetLocalEqualizeSettings(LocalEqualizeSettings& settings);

/** Luminance planes of the input (and the reference image): Y = int(0.212671 R + 0.71516 G +
    0.072169 B), or the red byte for grey input; two-byte precision adds a low byte (the fraction
    of Y in 1/256, or the green byte for two-byte grey input). Allocates the other planes. */
void computeLuminancePlane(LocalEqualizeJob& job);

void computeSeriesCoefficients(LocalEqualizeJob& job);
void preparePowerCoefficients(LocalEqualizeJob& job);
double powerSeriesCoefficient(const LocalEqualizeJob& job, double k);
void computeAddbackCoefficients(LocalEqualizeJob& job);
/** Drops the terms whose coefficient tail stays below the tolerance and, when verbose, writes the
    report. */
void countActiveTerms(LocalEqualizeJob& job);
/** Formats the first window that is too large or too small into job.windowProblem. */
void checkTermWindows(LocalEqualizeJob& job);
void initialiseEqualizeAccumulator(LocalEqualizeJob& job);
void scaleTermFixedPoint(LocalEqualizeJob& job, unsigned k, bool sine);
void buildTermPlaneTable(LocalEqualizeJob& job);
/** The term plane from the table and its window mean (window filtering). */
void windowFilterTermPlane(LocalEqualizeJob& job);
/** The 16-bit term plane from the table, smoothed by biased diffusion. */
void biasedDiffusionTermPlane(LocalEqualizeJob& job);
void buildTermMixTable(LocalEqualizeJob& job);
void accumulateTerm(LocalEqualizeJob& job);
void writeEqualizedOutput(LocalEqualizeJob& job);
/** One step of the term loop; true when the output has been written. */
bool stepLocalEqualize(LocalEqualizeJob& job);

/** Limits the chromaticity (x, y) at luminance h to what sRGB can show; returns 0 when nothing
    was clipped, else how far h was above the limit. */
int clipChromaticityToGamut(float& x, float& y, int& h, bool moveTowardWhite);

/** The verbose report of the settings as the job holds them. */
std::string formatLocalEqualizeReport(const LocalEqualizeJob& job);

//==================================================================================================
// Further routines of the library.

/** P * 2x + sum of c(k) sin((k - 0.5) pi x s) over the terms. */
double evaluateEqualizeCurve(const LocalEqualizeSettings& settings, double x);
/** sign(x) (2 |x| s)^a. */
double equalizePowerCurve(double x, double a, double s);
/** The curve and the power curve at count + 1 points over -0.5..0.5, one "%4g %6g %6g" line each. */
std::string formatEqualizeCurveTable(const LocalEqualizeSettings& settings, int count);
/** One term's line of the report. */
std::string formatEqualizeTermLine(const LocalEqualizeSettings& settings, unsigned k);
/** The argument error text; returns 99. */
int formatEqualizeArgumentError(unsigned argumentNumber, const std::vector<std::string>& arguments, std::string& text);

// Image access of the command-line form of the filter.
uint8_t* equalizeFirstRow(const SxImageRgbaBytes& image);
uint8_t* equalizeNextRow(uint8_t* row, int width);
int equalizeInterfaceVersion();
int equalizeArgumentErrorCode();
int equalizeSuccessCode();
std::unique_ptr<int> equalizeAllocateCounter();
void equalizeStoreSize(int& width, int& height, int newWidth, int newHeight);
void equalizeDoNothing();
