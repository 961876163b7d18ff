/*
 * Checks local histogram equalisation on small synthetic pictures. Flat images give results that
 * can be worked out by hand, while a dull gradient with a dark disc shows level spread, colour and
 * edge handling. Most tests build a job through one helper, which sets the options, lets the test
 * change them and then computes the derived tables, in that order. The job is then stepped to its
 * end, or driven only part of the way so that its planes can be read. Other tests call the
 * complete entry and compare whole outputs.
 */
#include "imaging/SxLocalEqualize.h"
#include "tests/imaging/ImagingTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace imagingtest;

namespace
{
SxImageRgbaBytes flatImage(int w, int h, uint32_t packed)
{
    SxImageRgbaBytes image(w, h);
    image.fill(packed);
    return image;
}

/** A dull picture: a soft diagonal gradient over a narrow band of levels with a darker disc. */
SxImageRgbaBytes dullPicture(int w, int h)
{
    SxImageRgbaBytes image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // The slope adds 0 to 29 and the disc takes off 25, so v stays within 85..139 and the
            // channels within 75..151: the uint8_t casts below cannot wrap.
            int v = 110 + (x + y) * 30 / (w + h);
            if (std::hypot(x - w * 0.3, y - h * 0.5) < h * 0.25)
                v -= 25;
            // Red lies 22 above blue at every pixel, the warm cast that the colour method test
            // looks for in the output.
            image.setPixel(SxPixel{255, uint8_t(v + 12), uint8_t(v), uint8_t(v - 10)}.toPacked(), x, y);
        }
    return image;
}

/** A job prepared the way the entry prepares it, with a chance to change the settings first. */
template <typename Adjust>
std::unique_ptr<LocalEqualizeJob> preparedJob(SxImageRgbaBytes& out, const SxImageRgbaBytes& in, Adjust adjust)
{
    auto job = createLocalEqualizeJob(out, in);
    LocalEqualizeSettings& s = *job->settings;
    s.terms = 45;
    s.heFactor = 0.0;
    // The share is rounded to float before it is widened, because 0.45 reaches the entry as a
    // float argument.
    s.passThrough = double(float(1.0f - 0.45f));
    s.inputOutputKind = 0;
    s.colourMethod = 1;
    s.windowWidth = s.windowHeight = equalizeWindowSize(0.5f, in.width, in.height);
    // The change has to come after the defaults, which would overwrite it, and before the calls
    // below, which derive the luminance plane, the coefficients and the term count from the
    // settings.
    adjust(s);
    computeLuminancePlane(*job);
    computeSeriesCoefficients(*job);
    computeAddbackCoefficients(*job);
    countActiveTerms(*job);
    return job;
}

void runJob(LocalEqualizeJob& job)
{
    // A step returns true once the job is finished. The loop keeps no state of its own, so it can
    // also carry on a job that a test has already stepped by hand.
    while (!stepLocalEqualize(job))
    {
    }
}

int luminanceOf(SxPixel p)
{
    // The weights add up to 1, so a grey keeps its level, except that the conversion to int
    // truncates and may land one below.
    return int(0.212671 * p.r + 0.71516 * p.g + 0.072169 * p.b);
}
} // namespace

TEST(LocalEqualize, WrapperWindowAndTermCounts)
{
    EXPECT_EQ(equalizeWindowSize(0.5f, 1024, 768), 60u); // half-size 30: a 61 x 61 window
    EXPECT_EQ(equalizeWindowSize(0.5f, 768, 1024), 60u);
    // The limit is the width less one: 40 - 1 = 39.
    EXPECT_EQ(equalizeWindowSize(0.5f, 40, 2000), 39u); // limited by the width
    // A size that is not a number gives 0 instead of an undefined conversion to an integer.
    EXPECT_EQ(equalizeWindowSize(std::nanf(""), 100, 100), 0u);

    SxImageRgbaBytes image = dullPicture(1024, 4), out(1024, 4);
    auto job = preparedJob(out, image, [](LocalEqualizeSettings&) {});
    // The per-term tables hold half-sizes, 60 / 2 = 30, and the first and the last of the 45 terms
    // share the same value.
    EXPECT_EQ(job->settings->cosineWidth[1], 30u);
    EXPECT_EQ(job->settings->sineHeight[45], 30u);
    EXPECT_GT(job->settings->activeTerms, 10u);
    EXPECT_LE(job->settings->activeTerms, 45u);
    double droppedTail = 0;
    // Terms are counted from 1, so the dropped ones start just after activeTerms. Together they
    // may weigh less than 0.0025, which is why leaving them out hardly changes the result.
    for (unsigned k = job->settings->activeTerms + 1; k <= 45; ++k)
        droppedTail += std::fabs(job->settings->coefficients[k]);
    EXPECT_LT(droppedTail, 0.0025);
}

TEST(LocalEqualize, PowerLawSeriesAtZeroIsTheSignSeries)
{
    SxImageRgbaBytes image(4, 4);
    auto job = createLocalEqualizeJob(image, image);
    job->settings->heFactor = 0.0;
    preparePowerCoefficients(*job);
    // These are the Fourier coefficients of a square wave: 1.2732 for k = 1, 0.4244 for k = 2,
    // 0.2546 for k = 3.
    for (int k = 1; k <= 45; ++k)
        EXPECT_NEAR(powerSeriesCoefficient(*job, k), 4.0 / (M_PI * (2 * k - 1)), 2e-6) << k;
    // An index below the valid range is answered with a marker value, not with a coefficient.
    EXPECT_EQ(powerSeriesCoefficient(*job, -1), -1000000.0);
    job->settings->heFactor = 0.5; // flatter equalisation: smaller, still falling coefficients
    // The preparation depends on heFactor, so it is run again after the change and before any
    // coefficient is read.
    preparePowerCoefficients(*job);
    EXPECT_LT(std::fabs(powerSeriesCoefficient(*job, 9)), std::fabs(powerSeriesCoefficient(*job, 2)));
}

TEST(LocalEqualize, FlatImagesKeepOnlyThePassThroughShare)
{
    // Y = 200 and P = 0.55: the start value is int(51200 * 0.275 - 8976) = 5104, h = 167.
    SxImageRgbaBytes grey = flatImage(64, 48, SxPixel{255, 200, 200, 200}.toPacked());
    SxImageRgbaBytes out(64, 48);
    auto job = preparedJob(out, grey, [](LocalEqualizeSettings&) {});
    // The accumulator can be checked only here, before later steps add the terms to it.
    stepLocalEqualize(*job); // the window check and the accumulator start
    EXPECT_EQ(job->planes->accumulator[0], 5104);
    runJob(*job);
    // Byte 0 of a pixel is alpha, so offset 1 is a colour byte. The expected level is the distance
    // from mid-scale times the share: (200 - 127.5) * 0.55 + 127.5 = 167.4.
    for (int i = 0; i < 64 * 48; ++i)
        ASSERT_NEAR(out.data[i * 4 + 1], 167, 1) << i;

    // The entry and the in-place wrapper give the same.
    localEqualizeRgbaPreset(grey);
    EXPECT_NEAR(grey.getPixel(10, 10).g, 167, 1);
    EXPECT_EQ(grey.getPixel(10, 10).a, 255);
}

TEST(LocalEqualize, EdgesUseTheWindowShiftedInward)
{
    SxImageRgbaBytes image = dullPicture(50, 30), out(50, 30);
    auto job = preparedJob(out, image,
                           [](LocalEqualizeSettings& s)
                           {
                               // Half-sizes 5 and 4: a whole window fits only around columns 5..44
                               // and rows 4..25 of the 50 x 30 image.
                               s.windowWidth = 10;
                               s.windowHeight = 8;
                           });
    stepLocalEqualize(*job);
    // Term 3 is taken through scaling, table and filter by hand, each using what the one before
    // left in the job, so its filtered plane can be read directly and not through the finished
    // picture.
    scaleTermFixedPoint(*job, 3, false);
    buildTermPlaneTable(*job);
    windowFilterTermPlane(*job);
    const int32_t* plane = job->planes->termPlane.data();
    for (int y = 0; y < 30; ++y)
    {
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(plane[y * 50 + x], plane[y * 50 + 5]);
        // The last column with a whole window is 50 - 1 - 5 = 44, and those to its right repeat
        // it.
        for (int x = 45; x < 50; ++x)
            ASSERT_EQ(plane[y * 50 + x], plane[y * 50 + 44]);
    }
    for (int x = 0; x < 50; ++x)
        ASSERT_EQ(plane[x], plane[4 * 50 + x]); // rows 0..4 repeat row 4
}

TEST(LocalEqualize, SpreadsLevelsKeepsGreysGreyAndAlpha)
{
    SxImageRgbaBytes image = dullPicture(160, 120);
    SxImageRgbaBytes out(160, 120);
    equalizeLocalHistogram(out, image, 0.5f, 1.0f, 3.0f, 0.0f, 0.45f);
    // The lows start at the top of the range and the highs at the bottom, so the first pixel
    // replaces all four.
    int inLow = 255, inHigh = 0, outLow = 255, outHigh = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
        {
            inLow = std::min(inLow, luminanceOf(image.getPixel(x, y)));
            inHigh = std::max(inHigh, luminanceOf(image.getPixel(x, y)));
            outLow = std::min(outLow, luminanceOf(out.getPixel(x, y)));
            outHigh = std::max(outHigh, luminanceOf(out.getPixel(x, y)));
        }
    EXPECT_GT(outHigh - outLow, (inHigh - inLow) * 2);

    // The two special pixels are set only after the spread was measured, so they cannot widen the
    // input range used above.
    image.setPixel(SxPixel{90, 130, 130, 130}.toPacked(), 80, 60); // grey
    image.setPixel(SxPixel{255, 3, 1, 9}.toPacked(), 81, 60);      // near black
    SxImageRgbaBytes separate(160, 120);
    equalizeLocalHistogram(separate, image, 0.5f, 1.0f, 3.0f, 0.0f, 0.45f);
    EXPECT_EQ(separate.getPixel(80, 60).a, 0); // the output's own alpha is left as it was
    SxImageRgbaBytes inPlace(image);
    equalizeLocalHistogram(inPlace, inPlace, 0.5f, 1.0f, 3.0f, 0.0f, 0.45f);
    // From here on out holds the in-place result, whose alpha comes from the input. The alpha of
    // 90 checked below could not be found in the separate output.
    out.copyFrom(inPlace);
    // Every fourth byte, starting at 0, is alpha and must equal the input; the colour bytes must
    // match the run with a separate output, so overwriting the input while working does no harm.
    for (int i = 0; i < 160 * 120 * 4; ++i)
        ASSERT_EQ(inPlace.data[i], i % 4 == 0 ? image.data[i] : separate.data[i]) << i;
    const SxPixel grey = out.getPixel(80, 60), dark = out.getPixel(81, 60);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_EQ(grey.a, 90);
    // The near black input had 3 in red and 9 in blue; such a dark pixel comes out without its
    // tint.
    EXPECT_EQ(dark.r, dark.b);
}

TEST(LocalEqualize, ImagesLowerThanTheWindowStayInsideThePlanes)
{
    SxImageRgbaBytes image = dullPicture(300, 5), out(300, 5);
    auto job = preparedJob(out, image, [](LocalEqualizeSettings&) {}); // M = 17: a 17-row window
    runJob(*job);
    // The message names the term and its half-size: term 1 with 8, which needs 2 * 8 + 1 = 17 rows
    // where the image has 5. The job still runs to its end.
    EXPECT_EQ(job->windowProblem, "Cosine window height (  1:    8) too large for image.");
    // The one-row and one-pixel images have no expected values: finishing without a fault is the
    // whole check.
    SxImageRgbaBytes single = dullPicture(7, 1), singleOut(7, 1);
    equalizeLocalHistogram(singleOut, single, 0.5f, 1.0f, 3.0f, 0.0f, 0.45f);
    SxImageRgbaBytes tiny = dullPicture(1, 1), tinyOut(1, 1);
    equalizeLocalHistogram(tinyOut, tiny, 5.0f, 1.0f, 1.0e12f, 0.0f, 0.45f);

    SxImageRgbaBytes roomy = dullPicture(100, 100), roomyOut(100, 100);
    // A size of 2 gives half-size 1, too small even though the image has plenty of room. The
    // window check is called alone here, without running the job.
    auto small = preparedJob(roomyOut, roomy, [](LocalEqualizeSettings& s) { s.windowWidth = s.windowHeight = 2; });
    checkTermWindows(*small);
    EXPECT_EQ(small->windowProblem, "Sine window width (  1:    1) too small.");
}

TEST(LocalEqualize, OptionsTheEntryDoesNotReach)
{
    const SxImageRgbaBytes flat = flatImage(40, 30, SxPixel{255, 200, 200, 200}.toPacked());
    const SxImageRgbaBytes picture = dullPicture(40, 30);
    SxImageRgbaBytes standard(40, 30);
    {
        // This plain run is the yardstick for the cases below and for the reference image test at
        // the end.
        auto job = preparedJob(standard, picture, [](LocalEqualizeSettings&) {});
        runJob(*job);
    }
    struct Case
    {
        const char* name;
        void (*adjust)(LocalEqualizeSettings&);
        int closeToStandard; // largest channel difference from window filtering on the picture
    } cases[] = {
        {"two-byte precision", [](LocalEqualizeSettings& s) { s.twoBytePrecision = true; }, 12},
        {"biased diffusion",
         [](LocalEqualizeSettings& s)
         {
             s.filterMode = 1;
             s.windowWidth = s.windowHeight = 6;
         },
         255},
        {"sign series (the power law at 0)", [](LocalEqualizeSettings& s) { s.coefficientMode = 0; }, 1},
        {"power law at 0.5", [](LocalEqualizeSettings& s) { s.heFactor = 0.5; }, 255},
        {"local-mean addback",
         [](LocalEqualizeSettings& s)
         {
             s.addbackMode = 2;
             s.addbackFactor = 0.3;
         },
         255},
        {"smoothed series", [](LocalEqualizeSettings& s) { s.smootherWidth = 40.0; }, 255},
    };
    for (const Case& c : cases)
    {
        SxImageRgbaBytes flatOut(40, 30), out(40, 30);
        auto flatJob = preparedJob(flatOut, flat, c.adjust);
        runJob(*flatJob);
        // The name is turned into a std::string because comparing two char pointers would compare
        // addresses. Local-mean addback is left out since it need not cancel on a flat image.
        if (std::string(c.name) != "local-mean addback")
        {
            EXPECT_NEAR(flatOut.getPixel(20, 15).g, 167, 2) << c.name; // the passes cancel on flat input
        }
        auto job = preparedJob(out, picture, c.adjust);
        runJob(*job);
        int worst = 0;
        for (int i = 0; i < 40 * 30 * 4; ++i)
            worst = std::max(worst, std::abs(int(out.data[i]) - int(standard.data[i])));
        EXPECT_LE(worst, c.closeToStandard) << c.name;
        // A limit of 255 accepts any difference, so for those cases this line demands that at
        // least one byte did change.
        EXPECT_FALSE(c.closeToStandard == 255 && worst == 0) << c.name << " changed nothing";
    }

    // Coefficients and window sizes given from a list are kept (the pass-through share is still
    // taken off the coefficients).
    SxImageRgbaBytes listed(40, 30);
    auto listJob = createLocalEqualizeJob(listed, picture);
    LocalEqualizeSettings& ls = *listJob->settings;
    ls.terms = 2;
    ls.coefficientMode = 1;
    ls.dimensionsFromList = true;
    // With a share of 0 nothing is taken off, so the listed coefficients must come back exactly.
    ls.passThrough = 0.0;
    // Entry 0 is only a placeholder, as terms count from 1: term 1 has 0.9 with half-size 4, term
    // 2 has 0.2 with half-size 2.
    ls.coefficients = {0.0, 0.9, 0.2};
    ls.cosineWidth = ls.cosineHeight = ls.sineWidth = ls.sineHeight = {0, 4, 2};
    computeLuminancePlane(*listJob);
    computeSeriesCoefficients(*listJob);
    EXPECT_DOUBLE_EQ(ls.coefficients[1], 0.9);
    EXPECT_DOUBLE_EQ(ls.coefficients[2], 0.2);
    EXPECT_EQ(ls.sineHeight[2], 2u);
    computeAddbackCoefficients(*listJob);
    countActiveTerms(*listJob);
    runJob(*listJob);
    EXPECT_NE(listed.getPixel(20, 15).g, 0);

    // Grey output and two-byte grey output.
    SxImageRgbaBytes greyOut(40, 30);
    auto greyJob = preparedJob(greyOut, picture,
                               [](LocalEqualizeSettings& s)
                               {
                                   s.inputOutputKind = 1;
                                   s.twoByteGreyOutput = true;
                               });
    runJob(*greyJob);
    const SxPixel g = greyOut.getPixel(5, 5);
    EXPECT_EQ(g.r, g.b);
    // The 16-bit plane is stored row by row, one value per pixel, and its high byte is the level
    // written to the 8-bit image.
    EXPECT_EQ(greyJob->planes->greyOutput16[5 * 40 + 5] >> 8, g.r);

    // A reference image that is the input changes nothing; a flat one does.
    SxImageRgbaBytes same(40, 30), flatRef(40, 30);
    // The settings keep only the address of the reference, so that image has to outlive the run.
    auto sameJob = preparedJob(same, picture, [&](LocalEqualizeSettings& s) { s.referenceImage = &picture; });
    runJob(*sameJob);
    EXPECT_TRUE(sameBytes(same, standard));
    auto flatJob = preparedJob(flatRef, picture, [&](LocalEqualizeSettings& s) { s.referenceImage = &flat; });
    runJob(*flatJob);
    EXPECT_FALSE(sameBytes(flatRef, standard));
}

TEST(LocalEqualize, DiagnosticFieldsShowTheLastTermsPlanes)
{
    // Flat Y = 200: the filtered cosine field is cos(theta_N (200 - 127.5)) everywhere.
    const SxImageRgbaBytes flat = flatImage(30, 20, SxPixel{255, 200, 200, 200}.toPacked());
    for (int mode : {1, 2, 3, 4})
    {
        SxImageRgbaBytes out(30, 20);
        auto job = preparedJob(out, flat,
                               [mode](LocalEqualizeSettings& s)
                               {
                                   s.diagnosticMode = mode;
                                   s.terms = 5;
                                   s.windowWidth = s.windowHeight = 6;
                               });
        runJob(*job);
        // For term 5 this is 9 * pi / 510 = 0.0554, and times 72.5 it gives an angle of about
        // 4.02.
        const double theta = double(float(2 * 5 - 1) * float(M_PI) / 255.0f * 0.5f);
        const double field = mode <= 2 ? std::cos(theta * 72.5) : std::sin(theta * 72.5);
        const SxPixel p = out.getPixel(15, 10);
        EXPECT_EQ(p.r, p.b);
        // Only the even modes have a known scale, in which -1 maps to 0 and 1 to 255: the cosine
        // of -0.639 gives about 46 and the sine of -0.769 about 29. The odd modes are checked just
        // for being grey.
        if (mode % 2 == 0)
        {
            EXPECT_NEAR(p.g, (field * 16320 + 16320) / 128, 2) << mode;
        }
    }
}

TEST(LocalEqualize, GamutLimitAndColourMethods)
{
    float x = 0.64f, y = 0.33f; // the red primary, far too bright
    int h = 200;
    EXPECT_GT(clipChromaticityToGamut(x, y, h, true), 0);
    EXPECT_LT(x, 0.64f); // moved toward white
    // The call changes x, y and h through references, so each case sets them afresh.
    x = 0.64f, y = 0.33f, h = 200;
    EXPECT_EQ(clipChromaticityToGamut(x, y, h, false), 0);
    EXPECT_LT(h, 200); // held at the limit instead
    x = 0.64f, y = 0.33f, h = 300;
    EXPECT_GT(clipChromaticityToGamut(x, y, h, true), 0);
    // A level above the range is first held at 255, and at full brightness only white fits, so the
    // colour moves all the way to the white point.
    EXPECT_EQ(h, 255);
    EXPECT_FLOAT_EQ(x, 0.3128f);
    x = 0.3128f, y = 0.329f, h = 100; // white is never clipped
    EXPECT_EQ(clipChromaticityToGamut(x, y, h, true), 0);

    const SxImageRgbaBytes picture = dullPicture(40, 30);
    for (int method = 0; method <= 8; ++method)
    {
        SxImageRgbaBytes out(40, 30);
        auto job = preparedJob(out, picture, [method](LocalEqualizeSettings& s) { s.colourMethod = method; });
        runJob(*job);
        // This pixel lies outside the disc and enters as 137, 125, 115.
        const SxPixel p = out.getPixel(30, 5);
        if (method == 4)
            EXPECT_TRUE(p.r == p.g && p.g == p.b);
        else
            EXPECT_GT(int(p.r), int(p.b)) << "method " << method << " keeps the warm cast";
    }
}

TEST(LocalEqualize, ReportCurvesAndSmallRoutines)
{
    SxImageRgbaBytes image = dullPicture(64, 64), out(64, 64);
    auto job = preparedJob(out, image,
                           [](LocalEqualizeSettings& s)
                           {
                               s.addbackMode = 1;
                               s.addbackFactor = 0.25;
                           });
    const std::string report = formatLocalEqualizeReport(*job);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // report begins with this text.
    EXPECT_EQ(report.rfind("HE factor: 0.000000.\nColour input; colour output.\nStandard precision process.\n"
                           "Gaussian smoother width: 0.000000.\nHamming windowing of HE series.\n"
                           "Prescale: 1.000000\tInput offset: 127.500000.\nPass-thru, factor 0.550000.\n"
                           "Addback: zero-input, factor 0.250000, coefficients windowed/blurred.\n",
                           0),
              0u)
        << report;
    EXPECT_NE(
        report.find(
            "Window filtering.\nTerm:  cos-w cos-h sin-w sin-h; series; addback.\n    1:     1     1     1     1  "),
        std::string::npos)
        << report;
    // The report takes these options straight from the settings, so the job need not be prepared
    // again.
    job->settings->filterMode = 1;
    job->settings->diagnosticMode = 3;
    job->settings->twoBytePrecision = true;
    job->settings->inputOutputKind = 2;
    const std::string other = formatLocalEqualizeReport(*job);
    EXPECT_NE(other.find("Two-byte gray input; gray output.\nTwo-byte precision process.\n"), std::string::npos);
    EXPECT_NE(other.find("DIAGNOSTIC OUTPUT: Raw sine field.\nBiased diffusion filtering.\n"), std::string::npos);
    EXPECT_EQ(formatEqualizeTermLine(*job->settings, 2).substr(0, 20), "    2:     1     1  ");

    LocalEqualizeSettings signSeries;
    SxImageRgbaBytes dummy(2, 2);
    auto curveJob = createLocalEqualizeJob(dummy, dummy);
    curveJob->settings->coefficientMode = 0;
    curveJob->settings->terms = 400;
    // Without the window, 400 terms come close to the full step; damped terms would round it off.
    curveJob->settings->hammingWindow = false;
    curveJob->settings->passThrough = 0.3;
    computeSeriesCoefficients(*curveJob);
    computeAddbackCoefficients(*curveJob);
    EXPECT_NEAR(evaluateEqualizeCurve(*curveJob->settings, 0.0), 0.0, 1e-12);
    EXPECT_NEAR(evaluateEqualizeCurve(*curveJob->settings, 0.25), 1.0, 0.02); // the step the series sums to
    EXPECT_NEAR(evaluateEqualizeCurve(*curveJob->settings, -0.25), -1.0, 0.02);
    // The sign survives the power law, and 0 stays 0.
    EXPECT_DOUBLE_EQ(equalizePowerCurve(-0.25, 2.0, 1.0), -0.25);
    EXPECT_DOUBLE_EQ(equalizePowerCurve(0.0, 0.5, 1.0), 0.0);
    const std::string table = formatEqualizeCurveTable(*curveJob->settings, 2);
    // Two intervals need three points, hence three lines, the first at -0.5.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
    EXPECT_EQ(table.substr(0, 4), "-0.5");

    std::string error;
    EXPECT_EQ(formatEqualizeArgumentError(3, {"-w", "abc"}, error), 99);
    EXPECT_EQ(error, "\nargument number: 3\n\t\"-w abc\"\n");

    EXPECT_EQ(equalizeFirstRow(image), image.data);
    EXPECT_EQ(equalizeNextRow(image.data, 64), image.getLinePointer(1));
    EXPECT_EQ(equalizeInterfaceVersion(), 2);
    EXPECT_EQ(equalizeArgumentErrorCode(), 99);
    EXPECT_EQ(equalizeSuccessCode(), 0);
    EXPECT_EQ(*equalizeAllocateCounter(), 0);
    int w = 0, hgt = 0;
    equalizeStoreSize(w, hgt, 7, 9);
    // One number checks both values: 7 * 10 + 9 = 79, while swapped ones would give 97.
    EXPECT_EQ(w * 10 + hgt, 79);
    equalizeDoNothing();
    resetLocalEqualizeSettings(*job->settings);
    // The reset takes the 45 terms back to 10 but leaves the input and output kind set above.
    EXPECT_EQ(job->settings->terms, 10u);
    EXPECT_EQ(job->settings->inputOutputKind, 2);
}
