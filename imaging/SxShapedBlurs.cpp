/*
 * Blurs RGBA images, alpha masks and float or 16-bit grids with stack, Gaussian, cosine, box and
 * directional filters. The stack and Gaussian blurs run one axis after the other, while the box
 * and cosine filters sum columns first and then combine those sums along each row. Work is split
 * through runInBands into ranges that write disjoint output, so bands share only read-only input
 * and tables. Reading pixels already overwritten is avoided in three ways: a private plane for the
 * stack blur, per-line buffers for the Gaussian, and a copy of the source for the others when both
 * images share data.
 */
#include "imaging/SxShapedBlurs.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// Bounds the arithmetic: the weights of a stack add up to (R + 1)^2, so the largest weighted sum
// is 255 * (2^26 + 1)^2, about 2^60, which still fits int64_t.
constexpr int maxStackRadius = 1 << 26;

/** s / d truncated for 0 <= s <= 255 d, without a division: a double estimate corrected to the
    exact quotient (the estimate is never more than one off). */
struct ExactDivider
{
    int64_t d;
    double inverse;
    explicit ExactDivider(int64_t divisor) : d(divisor), inverse(1.0 / double(divisor)) {}
    uint8_t operator()(int64_t s) const noexcept
    {
        // Sums above 2^53 lose low bits when converted to double, so the estimate can land on the
        // wrong side of an integer. The two loops compare in integers and settle it: with d = 4, s
        // = 1019 must give 254 and s = 1020 must give 255.
        int64_t q = int64_t(double(s) * inverse);
        while (q * d > s)
            --q;
        while ((q + 1) * d <= s)
            ++q;
        // The cast is lossless only under the precondition s <= 255 d, which holds because the
        // callers divide weighted sums of bytes by the total of the weights.
        return uint8_t(q);
    }
};

/** Stack sums of one value sequence at position 0: clamped values v(clamp(i)) for i in -R..R with
    weights R + 1 - |i|. */
struct StackSums
{
    // With the window centred on x, leaving is the plain sum of samples x - R..x, whose weights
    // drop by one at the next step, and entering is the plain sum of x + 1..x + R, whose weights
    // rise by one. The centre sample belongs to leaving.
    int64_t weighted = 0, entering = 0, leaving = 0;
};

// Needs count >= 1, since value(0) is read unconditionally. The cost is bounded by the line length
// and not by R, because clamped positions on both sides are added in closed form.
template <typename Read> StackSums startStack(Read value, int count, int64_t R)
{
    StackSums s;
    const int64_t first = value(0);
    s.leaving = (R + 1) * first;
    // Positions -R..0 all read the first sample, and their weights 1 + 2 + ... + (R + 1) add up to
    // (R + 1)(R + 2) / 2.
    s.weighted = first * ((R + 1) * (R + 2) / 2);
    const int64_t inside = std::min<int64_t>(R, count - 1);
    for (int64_t i = 1; i <= inside; ++i)
    {
        const int64_t v = value(int(i));
        s.entering += v;
        s.weighted += (R + 1 - i) * v;
    }
    if (R > count - 1)
    {
        // Here m positions lie past the end and repeat the last sample with weights m down to 1.
        // For R = 3 and count = 2, position 1 has weight 3 inside the line, then m = 2 covers
        // weights 2 and 1, which is m(m + 1) / 2 = 3.
        const int64_t m = R - (count - 1);
        const int64_t last = value(count - 1);
        s.entering += m * last;
        s.weighted += last * (m * (m + 1) / 2);
    }
    return s;
}

/** One row of four interleaved channels through the stack. */
void stackBlurRow(const uint8_t* in, uint8_t* out, int count, int R, const ExactDivider& divide)
{
    StackSums sums[4];
    for (int c = 0; c < 4; ++c)
        sums[c] = startStack([&](int i) { return int64_t(in[size_t(i) * 4 + size_t(c)]); }, count, R);
    for (int x = 0; x < count; ++x)
    {
        const size_t leave = size_t(std::max(x - R, 0)) * 4;
        // Widened to 64 bits because x + R + 1 could exceed int for a large x. All three indices
        // are clamped, so edge samples repeat just as startStack assumed; a different edge rule
        // here would make the running sums drift.
        const size_t enter = size_t(std::min<int64_t>(int64_t(x) + R + 1, count - 1)) * 4;
        const size_t centre = size_t(std::min(x + 1, count - 1)) * 4;
        for (int c = 0; c < 4; ++c)
        {
            StackSums& s = sums[c];
            out[size_t(x) * 4 + size_t(c)] = divide(s.weighted);
            // The order matters: leaving is subtracted before it changes, while entering must
            // already hold sample x + R + 1 when it is added. Only then does the new centre move
            // from entering to leaving. For R = 1 and samples 0, 8, 0 the weighted sums are 8, 16,
            // 8, and dividing by 4 gives 2, 4, 2.
            s.weighted -= s.leaving;
            s.leaving -= in[leave + size_t(c)];
            s.entering += in[enter + size_t(c)];
            s.weighted += s.entering;
            s.entering -= in[centre + size_t(c)];
            s.leaving += in[centre + size_t(c)];
        }
    }
}

/** Columns [b0, b1) of byte planes (rows of rowBytes) through the stack, all columns of the chunk
    moving down together so every read is a contiguous row piece. */
void stackBlurColumns(const uint8_t* in, uint8_t* out, size_t rowBytes, int rows, int b0, int b1, int R,
                      const ExactDivider& divide)
{
    // b0 and b1 count bytes, not pixels. Each byte column is blurred on its own, so channels need
    // no special handling here. Input and output must share the same rowBytes.
    const int n = b1 - b0;
    std::vector<int64_t> weighted(static_cast<size_t>(n)), entering(static_cast<size_t>(n)),
        leaving(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        const uint8_t* column = in + b0 + k;
        const StackSums s = startStack([&](int i) { return int64_t(column[size_t(i) * rowBytes]); }, rows, R);
        weighted[size_t(k)] = s.weighted;
        entering[size_t(k)] = s.entering;
        leaving[size_t(k)] = s.leaving;
    }
    for (int y = 0; y < rows; ++y)
    {
        uint8_t* o = out + size_t(y) * rowBytes + size_t(b0);
        const uint8_t* leave = in + size_t(std::max(y - R, 0)) * rowBytes + size_t(b0);
        const uint8_t* enter = in + size_t(std::min<int64_t>(int64_t(y) + R + 1, rows - 1)) * rowBytes + size_t(b0);
        const uint8_t* centre = in + size_t(std::min(y + 1, rows - 1)) * rowBytes + size_t(b0);
        for (int k = 0; k < n; ++k)
        {
            o[k] = divide(weighted[size_t(k)]);
            // The same step as in stackBlurRow folded into one expression: it uses the old leaving
            // and the old entering plus the new row, so it has to come before the two updates
            // below.
            weighted[size_t(k)] += entering[size_t(k)] + enter[k] - leaving[size_t(k)];
            leaving[size_t(k)] += centre[k] - leave[k];
            entering[size_t(k)] += enter[k] - centre[k];
        }
    }
}

/** The inclusive rows and columns a grid filter writes: the rectangle with truncated edges limited
    to the worked area (null: all of it). */
SxPixelSpan gridSpan(const SxRect* rect, int width, int height)
{
    return intersectWithImage(rect, width, height);
}
} // namespace

void stackBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float r)
{
    // The limit is tested before the conversion to int, so a huge r cannot overflow it. NaN fails
    // both comparisons and gives 0, which takes the plain copy path.
    const int R = r >= float(maxStackRadius) ? maxStackRadius : (r >= 1.0f ? int(r) : 0);
    if (R < 1)
    {
        if (&source != &destination)
            destination.copyFrom(source);
        return;
    }
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    // (R + 1)^2 is the sum of the weights R + 1 - |i|, so a constant image keeps its values
    // exactly.
    const ExactDivider divide(int64_t(R + 1) * int64_t(R + 1));

    // Rows into a private plane, then columns into the destination: the source is fully read first.
    std::vector<uint8_t> rowsDone(size_t(W) * size_t(H) * 4);
    const size_t rowBytes = size_t(W) * 4;
    runInBands(H, sxMinRowsPerBand(W),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                       stackBlurRow(source.getLinePointer(y), rowsDone.data() + size_t(y) * rowBytes, W, R, divide);
               });

    // stackBlurColumns writes rows spaced rowBytes apart, which matches the destination only when
    // its width is W. A wider destination gets its rows from a packed buffer afterwards, leaving
    // the pixels to the right of W untouched.
    std::unique_ptr<uint8_t[]> columnsDone;
    uint8_t* target = destination.data;
    if (destination.width != W)
    {
        columnsDone.reset(new uint8_t[rowBytes * size_t(H)]);
        target = columnsDone.get();
    }
    constexpr int chunk = 512;
    // Rounded up so that a partial last chunk is kept. For W = 200 a row has 800 bytes, giving two
    // chunks, 0..512 and 512..800; the std::min below cuts the second one short.
    const int chunks = int((rowBytes + chunk - 1) / chunk);
    runInBands(chunks, std::max(1, (1 << 18) / (chunk * H)),
               [&](int c0, int c1)
               {
                   for (int c = c0; c < c1; ++c)
                       stackBlurColumns(rowsDone.data(), target, rowBytes, H, c * chunk,
                                        int(std::min(rowBytes, size_t(c + 1) * chunk)), R, divide);
               });
    if (columnsDone)
        for (int y = 0; y < H; ++y)
            std::memcpy(destination.getLinePointer(y), columnsDone.get() + size_t(y) * rowBytes, rowBytes);
}

// Builds a symmetric integer kernel with 255 at the centre that extends to where the curve has
// fallen to 1/255. Taps are truncated and not scaled to a fixed total, so the user must divide by
// their sum. For sigma = 1 the distance 3.33 rounds up to 4, and the taps from the centre outwards
// are 255, 154, 34, 2, 0.
SxGaussianKernel255 buildGaussianKernel255(double sigma)
{
    SxGaussianKernel255 kernel;
    const double s2 = 2.0 * sigma * sigma;
    const double reach = std::ceil(std::sqrt(-(std::log(1.0 / 255.0) * s2)));
    // The negated test also catches NaN, which yields a single tap. The upper limit is applied
    // while the value is still a double, before int could overflow. Doubling always gives an even
    // length, so the adjustment below adds the centre tap. With sigma = 0 the length is 1 and the
    // loop that divides by s2 never runs.
    int length = !(reach >= 0.0) ? 1 : (reach > double(1 << 20) ? (1 << 21) : int(reach * 2.0));
    if (length % 2 == 0)
        ++length;
    kernel.halfLength = length / 2;
    kernel.taps.assign(size_t(length), 0);
    int* centre = kernel.taps.data() + kernel.halfLength;
    centre[0] = 255;
    for (int i = 1; i <= kernel.halfLength; ++i)
        centre[i] = centre[-i] = int(std::exp(-double(i) * double(i) / s2) * 255.0);
    return kernel;
}

// Stores for each position how many equal samples follow from there to the end of its run, itself
// included, so a reader can start in the middle of a run. Going backwards lets each entry build on
// its right neighbour: 5, 5, 7 becomes (2, 5), (1, 5), (1, 7). A length of zero or less leaves
// runs empty.
void encodeRuns(const uint8_t* line, int step, int length, std::vector<std::pair<int, uint8_t>>& runs)
{
    runs.resize(size_t(std::max(length, 0)));
    int remaining = 0;
    for (int i = length - 1; i >= 0; --i)
    {
        const uint8_t v = line[size_t(i) * size_t(step)];
        remaining = (i + 1 < length && runs[size_t(i) + 1].second == v) ? remaining + 1 : 1;
        runs[size_t(i)] = {remaining, v};
    }
}

namespace
{
/** One line of the run-length Gaussian: prefix sums prefix[k + c] over taps -c..k - 1. */
void gaussianRunsLine(std::vector<uint8_t>& line, std::vector<uint8_t>& output,
                      std::vector<std::pair<int, uint8_t>>& runs, const std::vector<int64_t>& prefix, int c,
                      int64_t normaliser)
{
    const int n = int(line.size());
    encodeRuns(line.data(), 1, n, runs);
    const int64_t first = line[0], last = line[size_t(n) - 1];
    // Shifted by c so that it can be indexed with signed tap offsets: P[b] - P[a] is the sum of
    // taps a..b - 1, valid for -c <= a <= b <= c.
    const int64_t* P = prefix.data() + c;
    for (int i = 0; i < n; ++i)
    {
        // lo and hi limit the offsets to samples inside the line. With c = 4 and ten samples, i =
        // 1 gives lo = -1, so taps -4..-2 take the first sample; i = 8 gives hi = 1, so taps 1..3
        // take the last one.
        const int lo = std::max(-i, -c);
        const int hi = std::min(c, n - 1 - i);
        int64_t total = (P[lo] - P[-c]) * first;
        int current = lo;
        while (current < hi)
        {
            // Samples of equal value share one multiplication by a difference of prefix sums, so
            // the cost follows the number of runs in the window and not its width. That pays off
            // on masks with large flat areas.
            const auto& run = runs[size_t(i + current)];
            const int next = std::min(hi, current + run.first);
            total += (P[next] - P[current]) * int64_t(run.second);
            current = next;
        }
        // The loop stops before hi, which is the last sample itself in this case, so the remainder
        // from hi on is weighted with last. Together the three parts cover the same taps as the
        // normaliser, and a constant line comes out unchanged.
        if (hi != c)
            total += (P[c] - P[hi]) * last;
        output[size_t(i)] = uint8_t(total / normaliser);
    }
    // The result is handed back in line, which the caller writes to the mask. output then holds
    // the old samples and serves as scratch for the next line.
    line.swap(output);
}
} // namespace

void gaussianBlurAlphaRuns(SxImageAlphaByte& mask, double radius)
{
    if (!(radius > 0.0) || mask.width < 1 || mask.height < 1 || mask.data == nullptr)
        return;
    // Adding 1 keeps the half length at 1 or more even for a tiny radius. The centre tap of 255 is
    // then part of the prefix total, so the normaliser cannot be zero. The upper limit matches the
    // one in buildGaussianKernel255.
    const double reach = std::min(std::fabs(radius * double(1.35f)) + 1.0, double(1 << 20));
    // Inverts the reach formula of buildGaussianKernel255, choosing sigma so that the curve falls
    // to 1/255 at this distance. A radius of 10 gives a reach of about 14.5, hence a half length
    // of 15.
    const double sigma = std::sqrt(reach * reach / (-2.0 * std::log(1.0 / 255.0)));
    const SxGaussianKernel255 kernel = buildGaussianKernel255(sigma);
    const int c = kernel.halfLength;
    std::vector<int64_t> prefix(static_cast<size_t>(2 * c + 1));
    for (int k = -c; k < c; ++k)
        prefix[size_t(k + c + 1)] = prefix[size_t(k + c)] + kernel.centre()[k];
    const int64_t normaliser = prefix[size_t(2 * c)];

    const int W = mask.width, H = mask.height;
    // Working in place is possible because each column is copied to line before any of it is
    // written back. The row pass must start only after all columns are done, as it reads their
    // results.
    runInBands(W, std::max(1, (1 << 16) / H),
               [&](int x0, int x1)
               {
                   std::vector<uint8_t> line(static_cast<size_t>(H)), output(static_cast<size_t>(H));
                   std::vector<std::pair<int, uint8_t>> runs;
                   for (int x = x0; x < x1; ++x)
                   {
                       line.resize(size_t(H));
                       output.resize(size_t(H));
                       for (int y = 0; y < H; ++y)
                           line[size_t(y)] = mask.data[size_t(y) * size_t(W) + size_t(x)];
                       gaussianRunsLine(line, output, runs, prefix, c, normaliser);
                       for (int y = 0; y < H; ++y)
                           mask.data[size_t(y) * size_t(W) + size_t(x)] = line[size_t(y)];
                   }
               });
    runInBands(H, std::max(1, (1 << 16) / W),
               [&](int y0, int y1)
               {
                   std::vector<uint8_t> line(static_cast<size_t>(W)), output(static_cast<size_t>(W));
                   std::vector<std::pair<int, uint8_t>> runs;
                   for (int y = y0; y < y1; ++y)
                   {
                       line.assign(mask.getLinePointer(y), mask.getLinePointer(y) + W);
                       output.resize(size_t(W));
                       gaussianRunsLine(line, output, runs, prefix, c, normaliser);
                       std::memcpy(mask.getLinePointer(y), line.data(), size_t(W));
                   }
               });
}

// Weighted mean with a raised-cosine weight that is the product of a row and a column factor.
// Samples outside the grid are left out and the result is divided by the weight actually used, so
// edges do not darken. Only cells in the span are written.
void cosineBlurFloatGrid(const SxFloatGrid& source, SxFloatGrid& destination, float r, const SxRect* rect)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    const SxPixelSpan span = gridSpan(rect, W, H);
    if (span.isEmpty())
        return;
    // Rounds r to the nearest integer. Negative, small or NaN values give 0, which leaves a single
    // weight of 1 and reproduces the source in the span.
    const int n = r + 0.5f >= float(1 << 30) ? (1 << 30) : (r + 0.5f >= 1.0f ? int(r + 0.5f) : 0);
    // Only offsets inside the grid are ever weighted: keep the kernel to those.
    const int reach = std::min(n, std::max(W, H));
    std::vector<float> weightAt(static_cast<size_t>(reach + 1));
    for (int i = 0; i <= reach; ++i)
    {
        // Divided by n + 1 and not by reach, so trimming the table does not change the curve, and
        // the weight reaches zero just beyond offset n. For n = 1 the weights are about 0.5, 1,
        // 0.5.
        const float angle = float(i) / float(n + 1) * 3.141592f;
        weightAt[size_t(i)] = float((std::cos(double(angle)) + 1.0) * 0.5);
    }
    auto weight = [&](int offset) { return double(weightAt[size_t(std::abs(offset))]); };
    std::unique_ptr<SxFloatGrid> copy;
    // Rows written earlier would otherwise be read again as neighbours of later rows. The data
    // pointers are compared, so two grid objects over the same memory are caught as well.
    if (source.data == destination.data)
        copy = std::make_unique<SxFloatGrid>(source);
    const SxFloatGrid& in = copy ? *copy : source;

    // The columns needed by any output cell of the span; columnSum and columnWeight are indexed
    // relative to c0.
    const int c0 = std::max(span.left - reach, 0), c1 = std::min(span.right + reach, W - 1);
    runInBands(span.bottom - span.top + 1, std::max(1, (1 << 14) / std::max(1, (c1 - c0 + 1) * (reach + 1))),
               [&](int b0, int b1)
               {
                   std::vector<double> columnSum(static_cast<size_t>(c1 - c0 + 1)),
                       columnWeight(static_cast<size_t>(c1 - c0 + 1));
                   for (int y = span.top + b0; y < span.top + b1; ++y)
                   {
                       std::fill(columnSum.begin(), columnSum.end(), 0.0);
                       std::fill(columnWeight.begin(), columnWeight.end(), 0.0);
                       for (int row = std::max(y - reach, 0); row <= std::min(y + reach, H - 1); ++row)
                       {
                           const double w = weight(row - y);
                           const float* values = in.getLinePointer(row) + c0;
                           for (int j = 0; j <= c1 - c0; ++j)
                           {
                               columnSum[size_t(j)] += double(values[j]) * w;
                               columnWeight[size_t(j)] += w;
                           }
                       }
                       float* out = destination.getLinePointer(y);
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           double s = 0.0, t = 0.0;
                           for (int column = std::max(x - reach, 0); column <= std::min(x + reach, W - 1); ++column)
                           {
                               const double w = weight(column - x);
                               s += columnSum[size_t(column - c0)] * w;
                               t += columnWeight[size_t(column - c0)] * w;
                           }
                           // t cannot be zero, because the centre cell is always inside the grid
                           // and has weight 1.
                           out[x] = float(s / t);
                       }
                   }
               });
}

namespace
{
/** Box means of a row-major grid over the span: the window of half-width h clipped to the W x H
    area, sums in doubles (exact for 16-bit values), write(value pointer, x, sum, count). Bands of
    rows start their column sums afresh, so any split gives the same values. */
template <typename T, typename Write>
void boxMeanGrid(const T* in, size_t stride, int W, int H, const SxPixelSpan& span, int h, Write write)
{
    const int c0 = std::max(span.left - h, 0), c1 = std::min(span.right + h, W - 1);
    const int columns = c1 - c0 + 1;
    runInBands(span.bottom - span.top + 1, sxMinRowsPerBand(columns),
               [&](int b0, int b1)
               {
                   std::vector<double> sums(size_t(columns), 0.0);
                   // The first row of a band is summed in full here, which is why the add and
                   // remove steps below are skipped while y == yStart.
                   const int yStart = span.top + b0;
                   for (int row = std::max(yStart - h, 0); row <= std::min(yStart + h, H - 1); ++row)
                       for (int j = 0; j < columns; ++j)
                           sums[size_t(j)] += double(in[size_t(row) * stride + size_t(c0 + j)]);
                   for (int y = yStart; y < span.top + b1; ++y)
                   {
                       if (y > yStart && y + h < H)
                       {
                           const T* add = in + size_t(y + h) * stride + size_t(c0);
                           for (int j = 0; j < columns; ++j)
                               sums[size_t(j)] += double(add[j]);
                       }
                       // Row y - h - 1 has just left the window. Near the top no such row exists
                       // and the window only grows, just as it only shrinks near the bottom when
                       // nothing is added.
                       if (y > yStart && y - h - 1 >= 0)
                       {
                           const T* remove = in + size_t(y - h - 1) * stride + size_t(c0);
                           for (int j = 0; j < columns; ++j)
                               sums[size_t(j)] -= double(remove[j]);
                       }
                       const int64_t rows = int64_t(std::min(y + h, H - 1) - std::max(y - h, 0) + 1);
                       double s = 0.0;
                       for (int column = c0; column <= std::min(span.left + h, W - 1); ++column)
                           s += sums[size_t(column - c0)];
                       for (int x = span.left; x <= span.right; ++x)
                       {
                           if (x > span.left && x + h < W)
                               s += sums[size_t(x + h - c0)];
                           // The index cannot fall below c0: x is past span.left here, so x - h -
                           // 1 is at least span.left - h, and the test has ruled out negative
                           // columns.
                           if (x > span.left && x - h - 1 >= 0)
                               s -= sums[size_t(x - h - 1 - c0)];
                           const int64_t cols = int64_t(std::min(x + h, W - 1) - std::max(x - h, 0) + 1);
                           // Row and column are grid coordinates, not relative to the span. The
                           // count covers only cells inside the area: with h = 1 a corner usually
                           // has 2 * 2 = 4 cells and an inner cell 9.
                           write(y, x, s, rows * cols);
                       }
                   }
               });
}
} // namespace

void boxBlurFloatGrid(const SxFloatGrid& source, SxFloatGrid& destination, float r, const SxRect* rect)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    const SxPixelSpan span = gridSpan(rect, W, H);
    if (span.isEmpty())
        return;
    // The half-width is never below 1, so even a zero, negative or NaN r averages 3 x 3 cells,
    // unlike boxBlurUShortGrid, which copies for r below 1. The larger side is enough as an upper
    // limit, since such a window already covers the whole area.
    const int h =
        std::max(1, r + 0.5f >= float(std::max(W, H)) ? std::max(W, H) : (r + 0.5f >= 1.0f ? int(r + 0.5f) : 0));
    std::unique_ptr<SxFloatGrid> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxFloatGrid>(source);
    const SxFloatGrid& in = copy ? *copy : source;
    boxMeanGrid(in.data, size_t(in.width), W, H, span, h,
                [&](int y, int x, double sum, int64_t count)
                { destination.getLinePointer(y)[x] = float(sum * (1.0 / double(count))); });
}

void boxBlurUShortGrid(const SxUShortGrid& source, SxUShortGrid& destination, float r, const SxRect* rect)
{
    // Written as a negation so that NaN also ends up here. This path copies the whole grid and
    // does not consult rect.
    if (!(r >= 1.0f))
    {
        if (source.data != destination.data)
            destination.copyFrom(source);
        return;
    }
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    const SxPixelSpan span = gridSpan(rect, W, H);
    if (span.isEmpty())
        return;
    const int h = r + 0.5f >= float(std::max(W, H)) ? std::max(W, H) : int(r + 0.5f);
    std::unique_ptr<SxUShortGrid> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxUShortGrid>(source);
    const SxUShortGrid& in = copy ? *copy : source;
    boxMeanGrid(in.data, size_t(in.width), W, H, span, h,
                [&](int y, int x, double sum, int64_t count)
                { destination.getLinePointer(y)[x] = uint16_t(int64_t(sum) / count); });
}

// Averages pixels along a straight line from each pixel, in direction angle (radians) and
// optionally the opposite one too. A length below 1 or NaN returns without writing the
// destination, so no copy is made in that case.
void motionBlurRgba(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float length, float angle,
                    bool bothDirections)
{
    const int W = std::min(source.width, destination.width), H = std::min(source.height, destination.height);
    if (!(length >= 1.0f) || W <= 0 || H <= 0 || source.data == nullptr || destination.data == nullptr)
        return;
    // Every walk leaves the image within max(W, H) steps once it moves at all.
    const int n = length >= float(1 << 30) ? (1 << 30) : int(length);
    const double cosine = double(float(std::cos(angle))), sine = double(float(std::sin(angle)));
    auto clampedTrunc = [](double v) { return v >= 2.0e9 ? 2000000000 : (v <= -2.0e9 ? -2000000000 : int(v)); };
    // dx and dy only set the slope. The walk takes up to n samples, one major-axis step apart, so
    // a diagonal goes beyond (dx, dy): length 10 at 45 degrees gives dx = dy = 7 but up to 10
    // samples.
    const int dx = clampedTrunc(cosine * n), dy = clampedTrunc(sine * n);
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    const int64_t ax = std::abs(int64_t(dx)), ay = std::abs(int64_t(dy));
    const bool majorIsX = !(ay > ax);
    const int64_t M = majorIsX ? ax : ay, m = majorIsX ? ay : ax;

    std::unique_ptr<SxImageRgbaBytes> copy;
    if (source.data == destination.data)
        copy = std::make_unique<SxImageRgbaBytes>(source);
    const SxImageRgbaBytes& in = copy ? *copy : source;

    runInBands(H, std::max(1, sxMinRowsPerBand(W) / std::max(1, std::min(n, std::max(W, H)))),
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       uint8_t* out = destination.getLinePointer(y);
                       for (int x = 0; x < W; ++x)
                       {
                           int64_t sumA = 0, sumR = 0, sumG = 0, sumB = 0, count = 0;
                           auto walk = [&](int direction)
                           {
                               int px = x, py = y;
                               // Integer line stepping: e decides when the minor axis moves.
                               // Length 5 at angle 0.3 gives dx = 4 and dy = 1, so e starts at -2
                               // and the offsets sampled are (0,0), (1,0), (2,1), (3,1), (4,1).
                               int64_t e = 2 * m - M;
                               const int stepMajorX = majorIsX ? sx * direction : 0;
                               const int stepMajorY = majorIsX ? 0 : sy * direction;
                               const int stepMinorX = majorIsX ? 0 : sx * direction;
                               const int stepMinorY = majorIsX ? sy * direction : 0;
                               for (int i = 0; i < n; ++i)
                               {
                                   // A straight walk that has left the image cannot come back, so
                                   // stopping is final. The first sample is the pixel itself and
                                   // always inside, which keeps count above zero.
                                   if (px < 0 || py < 0 || px >= W || py >= H)
                                       break;
                                   const uint8_t* p = in.getLinePointer(py) + size_t(px) * 4;
                                   const int64_t a = p[0];
                                   // Byte 0 is alpha, and colours are weighted by it so that
                                   // transparent pixels do not tint the result. Opaque red 200
                                   // averaged with a fully transparent pixel gives alpha 127 and
                                   // still red 200.
                                   sumA += a;
                                   sumR += int64_t(p[1]) * a;
                                   sumG += int64_t(p[2]) * a;
                                   sumB += int64_t(p[3]) * a;
                                   ++count;
                                   // When both dx and dy truncate to 0, as for length 1 at 45
                                   // degrees, e stays at 0 and subtracting 2 * M would never end
                                   // the loop; the test on M prevents that.
                                   while (e >= 0 && M != 0)
                                   {
                                       px += stepMinorX;
                                       py += stepMinorY;
                                       e -= 2 * M;
                                   }
                                   px += stepMajorX;
                                   py += stepMajorY;
                                   e += 2 * m;
                               }
                           };
                           walk(1);
                           // The second walk starts at the same pixel again, so the centre counts
                           // twice in the average.
                           if (bothDirections)
                               walk(-1);
                           uint8_t* o = out + size_t(x) * 4;
                           const int64_t alpha = sumA / count;
                           o[0] = uint8_t(alpha);
                           // A nonzero alpha implies sumA >= count, so the divisions are defined.
                           // With alpha 0 the colour bytes of the destination keep their previous
                           // values.
                           if (alpha != 0)
                           {
                               o[1] = uint8_t(sumR / sumA);
                               o[2] = uint8_t(sumG / sumA);
                               o[3] = uint8_t(sumB / sumA);
                           }
                       }
                   }
               });
}
