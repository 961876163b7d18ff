/*
 * Finds edges in a grey image by comparing each pixel with its neighbourhood, thins them to lines
 * and draws them. A table turns brightness differences into similarities from 0 to 100; the
 * detector sums them over a mask, stores in r how far the sum lies below a limit, and marks local
 * peaks of r in mid. Thinning reads r and edits mid; drawing reads mid alone. The detector writes
 * only its hits, so the caller must first fill r with 0 and mid with 100. susanEdgeMask runs the
 * whole chain.
 */
#include "imaging/SxSusanEdges.h"

#include "foundation/SxParallel.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// States in use are 1 and 2 from detection, 3 for a moved point, 4 to 6 for grown ones and 100 for
// no edge.
inline bool isEdge(uint8_t state) noexcept
{
    return state < 8;
}

/** Offsets of a neighbourhood and the pixel's similarity to each of them. */
struct Offset
{
    int dx, dy;
};

constexpr Offset kSmallMask[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};

/** The 37-pixel circular mask without its centre: rows dy = -3..3 holding 3, 5, 7, 7, 7, 5, 3. */
struct CircularMask
{
    Offset offsets[36];

    CircularMask()
    {
        const int halfWidths[7] = {1, 2, 3, 3, 3, 2, 1};
        int k = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -halfWidths[dy + 3]; dx <= halfWidths[dy + 3]; ++dx)
                if (dx != 0 || dy != 0)
                    offsets[k++] = {dx, dy};
    }
};

/** The direction (row step a, column step b) across the edge from the first moments x, y of the
    similar area. */
inline void directionFromSlope(int x, int y, int& a, int& b) noexcept
{
    // x and y are not both 0 here, as the caller asks for a moment above a positive share of n. x
    // = 10, y = -10 gives z = 1 with negative set, so the step goes up and to the right.
    float z = x == 0 ? 1000000.0f : static_cast<float>(y) / static_cast<float>(x);
    bool negative = false;
    if (z < 0.0f)
    {
        z = -z;
        negative = true;
    }
    if (z < 0.5f)
        a = 0, b = 1;
    else if (z > 2.0f)
        a = 1, b = 0;
    else
        a = negative ? -1 : 1, b = 1;
}

/** The direction across the edge from the second moments xx, yy and xy. */
inline void directionFromSpread(int xx, int yy, int xy, int& a, int& b) noexcept
{
    // The step crosses the longer extent: a vertical line has xx near 0, so z is small and the
    // step goes sideways. xy > 0 means the area runs down to the right, so the diagonal step goes
    // up to the right.
    const float z = yy == 0 ? 1000000.0f : static_cast<float>(xx) / static_cast<float>(yy);
    if (z < 0.5f)
        a = 0, b = 1;
    else if (z > 2.0f)
        a = 1, b = 0;
    else
        a = xy > 0 ? -1 : 1, b = 1;
}

/** Responses and edge points of one detector. maxArea is the response limit; the moment test
    needs n > momentFloor and a moment above momentShare * n; steps is 1 for the 3 x 3 mask (one
    neighbour each way) and 2 for the circular one. */
template <int Count>
void susanDetect(const uint8_t* in, int* r, uint8_t* mid, const SxSusanBrightnessTable& bp, const Offset (&mask)[Count],
                 int reach, int maxArea, int momentFloor, float momentShare, int steps, int width, int height)
{
    const size_t w = static_cast<size_t>(width);
    runInBands(height, sxMinRowsPerBand(width),
               [&](int y0, int y1)
               {
                   for (int i = std::max(y0, reach); i < std::min(y1, height - reach); ++i)
                       for (int j = reach; j < width - reach; ++j)
                       {
                           const uint8_t* p = in + static_cast<size_t>(i) * w + static_cast<size_t>(j);
                           // The centre counts as fully similar to itself, which is why the masks
                           // leave it out.
                           int n = 100;
                           for (const Offset& o : mask)
                               n += bp[*p - p[o.dy * width + o.dx]];
                           if (n <= maxArea)
                               r[static_cast<size_t>(i) * w + static_cast<size_t>(j)] = maxArea - n;
                       }
               });
    const int border = reach + 1;
    // A run of its own: the peak test reads r from neighbouring rows, which may belong to another
    // band, so the responses have to be complete first.
    runInBands(height, sxMinRowsPerBand(width),
               [&](int y0, int y1)
               {
                   for (int i = std::max(y0, border); i < std::min(y1, height - border); ++i)
                       for (int j = border; j < width - border; ++j)
                       {
                           const size_t at = static_cast<size_t>(i) * w + static_cast<size_t>(j);
                           const int m = r[at];
                           if (m <= 0)
                               continue;
                           const int n = maxArea - m;
                           const uint8_t* p = in + at;
                           const int* rp = r + at;
                           auto beatsNeighbours = [&](int a, int b)
                           {
                               for (int s = 1; s <= steps; ++s)
                               {
                                   const ptrdiff_t step = static_cast<ptrdiff_t>(s) * (a * width + b);
                                   // Strict on one side only, so of two equal peaks side by side
                                   // with the same direction the one further along the step
                                   // survives, instead of neither or both.
                                   if (!(m > rp[step] && m >= rp[-step]))
                                       return false;
                               }
                               return true;
                           };
                           int a = 0, b = 0;
                           if (n > momentFloor)
                           {
                               int x = 0, y = 0;
                               for (const Offset& o : mask)
                               {
                                   const int c = bp[*p - p[o.dy * width + o.dx]];
                                   x += c * o.dx;
                                   y += c * o.dy;
                               }
                               // A large moment means the similar area lies to one side. Beside a
                               // sharp vertical border in the 3 x 3 mask five neighbours match, so
                               // n = 600 and |x| = 300, above 0.4 * 600 = 240.
                               if (std::sqrt(static_cast<float>(x * x + y * y)) > momentShare * static_cast<float>(n))
                               {
                                   directionFromSlope(x, y, a, b);
                                   if (beatsNeighbours(a, b))
                                       mid[at] = 1;
                                   continue;
                               }
                           }
                           // Reached by small or balanced areas, such as a thin line: with only
                           // the cells above and below alike, x = y = 0, xx = 0 and yy = 200, so
                           // the step goes sideways.
                           int xx = 0, yy = 0, xy = 0;
                           for (const Offset& o : mask)
                           {
                               const int c = bp[*p - p[o.dy * width + o.dx]];
                               xx += c * o.dx * o.dx;
                               yy += c * o.dy * o.dy;
                               xy += c * o.dx * o.dy;
                           }
                           directionFromSpread(xx, yy, xy, a, b);
                           if (beatsNeighbours(a, b))
                               mid[at] = 2;
                       }
               });
}

/** Weights of the 3 x 3 cells for a line end whose one neighbour sits at (p, q): the three cells
    on the neighbour's side 0, the next two 2, the two after them 3, the opposite cell 4. */
inline int growthWeight(int a, int b, int p, int q) noexcept
{
    // Needed for a neighbour in the middle of a side, whose opposite cell is only 2 away, less
    // than the 3 of the corners beside it.
    if (a == 2 - p && b == 2 - q)
        return 4;
    const int distance = std::abs(a - p) + std::abs(b - q);
    return distance <= 1 ? 0 : distance;
}
} // namespace

void buildSusanBrightnessTable(SxSusanBrightnessTable& table, int threshold, int form)
{
    const float t = static_cast<float>(threshold);
    for (int k = -256; k <= 256; ++k)
    {
        if (!(t > 0.0f))
        {
            table.values[k + 256] = k == 0 ? 100 : 0;
            continue;
        }
        float q = static_cast<float>(k) / t;
        q = q * q;
        if (form == 6)
            q = q * q * q;
        // With threshold 20 and form 6, a difference of 10 gives 98, 20 gives 36 and 30 gives 0,
        // so similarity drops sharply around the threshold.
        table.values[k + 256] = static_cast<uint8_t>(static_cast<int>(100.0 * std::exp(-static_cast<double>(q))));
    }
}

void susanEdgesSmall(const uint8_t* in, int* r, uint8_t* mid, const SxSusanBrightnessTable& bp, int, int width,
                     int height)
{
    // The sum runs from 100 to 900 for this mask; flat areas near 900 stay above the limit of 730
    // and give no response.
    susanDetect(in, r, mid, bp, kSmallMask, 1, 730, 250, 0.4f, 1, width, height);
}

void susanEdges37(const uint8_t* in, int* r, uint8_t* mid, const SxSusanBrightnessTable& bp, int maxArea, int width,
                  int height)
{
    static const CircularMask circle;
    susanDetect(in, r, mid, bp, circle.offsets, 3, maxArea, 600, 0.9f, 2, width, height);
}

void susanThin(const int* r, uint8_t* mid, int width, int height)
{
    const int w = width;
    auto at = [w](int i, int j) { return static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j); };
    auto edgeAt = [&](int i, int j) { return isEdge(mid[at(i, j)]); };
    // The scan steps back after changes; growth is bounded (a point grows only while its state is
    // below 6), but a budget keeps any pattern of grow-and-remove from running on forever.
    long long budget = 64LL * std::max(width, 1) * std::max(height, 1) + 1000;
    // The margin of 4 keeps the reads two cells away inside the image, also after a step back,
    // which is limited to 4 as well.
    for (int i = 4; i < height - 4; ++i)
        for (int j = 4; j < width - 4 && budget > 0; ++j, --budget)
        {
            if (!edgeAt(i, j))
                continue;
            const int centre = r[at(i, j)];
            int n = 0;
            for (int a = -1; a <= 1; ++a)
                for (int b = -1; b <= 1; ++b)
                    if ((a != 0 || b != 0) && edgeAt(i + a, j + b))
                        ++n;
            if (n == 0)
            {
                mid[at(i, j)] = 100;
                continue;
            }
            if (n == 1 && mid[at(i, j)] < 6)
            {
                // A line end: grow it away from its one neighbour, toward the strongest response.
                int p = 0, q = 0;
                for (int k = 0; k < 9; ++k)
                    if (k != 4 && edgeAt(i + k / 3 - 1, j + k % 3 - 1))
                    {
                        p = k / 3;
                        q = k % 3;
                        break;
                    }
                int best = 0, bestA = 0, bestB = 0;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b)
                    {
                        if (a == 1 && b == 1)
                            continue;
                        const int v = r[at(i + a - 1, j + b - 1)] * growthWeight(a, b, p, q);
                        if (v > best)
                        {
                            best = v;
                            bestA = a;
                            bestB = b;
                        }
                    }
                // Growth needs a positive response. The neighbour and the cells next to it have
                // weight 0, so the line cannot turn back on itself.
                if (best > 0)
                {
                    const uint8_t state = mid[at(i, j)];
                    // Grown points are numbered 4, 5, 6 and a point at 6 does not grow, so one
                    // line end gains at most three.
                    mid[at(i + bestA - 1, j + bestB - 1)] = state < 4 ? 4 : static_cast<uint8_t>(state + 1);
                    // True for the three cells above and the one to the left, which the scan has
                    // already passed: it goes back, and ++j then lands on the new point unless the
                    // limit of 4 holds it.
                    if (2 * bestA + bestB < 3)
                    {
                        i = std::max(i + bestA - 1, 4);
                        j = std::max(j + bestB - 2, 4);
                    }
                }
                continue;
            }
            const bool b00 = edgeAt(i - 1, j - 1), b01 = edgeAt(i - 1, j), b02 = edgeAt(i - 1, j + 1);
            const bool b10 = edgeAt(i, j - 1), b12 = edgeAt(i, j + 1);
            const bool b20 = edgeAt(i + 1, j - 1), b21 = edgeAt(i + 1, j), b22 = edgeAt(i + 1, j + 1);
            if (n == 2)
            {
                // One of b00 and b22 with one of b02 and b20 gives corners that share a side;
                // opposite corners, which form a diagonal line, fail here.
                if (b00 + b02 + b20 + b22 == 2 && (b00 || b22) && (b02 || b20))
                {
                    // Two corners on one side: the point between them moves to the middle cell.
                    int x = 0, y = 1;
                    if (b00 && b02)
                        y = -1;
                    else if (b00)
                        x = -1, y = 0;
                    else if (b02)
                        x = 1, y = 0;
                    const bool strong =
                        centre > 0 && static_cast<float>(r[at(i + y, j + x)]) / static_cast<float>(centre) > 0.7f;
                    const bool clearBeyond =
                        x == 0 ? !edgeAt(i + 2 * y, j - 1) && !edgeAt(i + 2 * y, j) && !edgeAt(i + 2 * y, j + 1)
                               : !edgeAt(i - 1, j + 2 * x) && !edgeAt(i, j + 2 * x) && !edgeAt(i + 1, j + 2 * x);
                    // With b00 and b02 set the point moves up into their row and the line becomes
                    // straight. It stays where the response there is too weak or another edge lies
                    // just beyond.
                    if (strong && clearBeyond)
                    {
                        mid[at(i, j)] = 100;
                        mid[at(i + y, j + x)] = 3;
                    }
                }
                else if (b01 + b12 + b21 + b10 == 2 && (b10 || b12) && (b01 || b21) &&
                         ((b01 && (edgeAt(i - 2, j - 1) || edgeAt(i - 2, j + 1))) ||
                          (b10 && (edgeAt(i - 1, j - 2) || edgeAt(i + 1, j - 2))) ||
                          (b12 && (edgeAt(i - 1, j + 2) || edgeAt(i + 1, j + 2))) ||
                          (b21 && (edgeAt(i + 2, j - 1) || edgeAt(i + 2, j + 1)))))
                {
                    // A corner point beside a diagonal line: the line holds without it.
                    mid[at(i, j)] = 100;
                    // Back to the upper left neighbour, since losing this point changes the
                    // neighbour counts of points already scanned.
                    i = std::max(i - 1, 4);
                    j = std::max(j - 2, 4);
                }
                continue;
            }
            if (n > 2 && b01 + b12 + b21 + b10 >= 2)
            {
                const int p1 = b00 || b01, p2 = b02 || b12, p3 = b22 || b21, p4 = b20 || b10;
                // The pairs that hold an edge, minus the links between them, count the separate
                // neighbour groups. Up, upper right and right give 2 - 1 = 1, so the point can go;
                // up, upper right and down give 3 - 1 = 2, and removing it would cut the line.
                const int links = (b01 && p2) + (b12 && p3) + (b21 && p4) + (b10 && p1);
                if (p1 + p2 + p3 + p4 - links < 2)
                {
                    mid[at(i, j)] = 100;
                    i = std::max(i - 1, 4);
                    j = std::max(j - 2, 4);
                }
            }
        }
}

void drawSusanEdges(uint8_t* out, const uint8_t* mid, int width, int height, int mode)
{
    const size_t w = static_cast<size_t>(width);
    if (mode == 0)
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                if (isEdge(mid[static_cast<size_t>(i) * w + static_cast<size_t>(j)]))
                    for (int a = std::max(i - 1, 0); a <= std::min(i + 1, height - 1); ++a)
                        for (int b = std::max(j - 1, 0); b <= std::min(j + 1, width - 1); ++b)
                            out[static_cast<size_t>(a) * w + static_cast<size_t>(b)] = 255;
    // A second pass, because a halo painted later would otherwise cover edge points already drawn.
    for (size_t k = 0; k < w * static_cast<size_t>(std::max(height, 0)); ++k)
        if (isEdge(mid[k]))
            out[k] = 0;
}

void susanEdgeMask(SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    const size_t count = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    // Both buffers are allocated before the mask is changed, so running out of memory for them
    // leaves it as it was.
    try
    {
        std::vector<int> r(count, 0);
        std::vector<uint8_t> mid(count, 100);
        SxSusanBrightnessTable bp;
        buildSusanBrightnessTable(bp, 20, 6);
        susanEdgesSmall(mask.data, r.data(), mid.data(), bp, 2650, mask.width, mask.height);
        susanThin(r.data(), mid.data(), mask.width, mask.height);
        mask.fill(255);
        drawSusanEdges(mask.data, mid.data(), mask.width, mask.height, 0);
    }
    catch (const std::bad_alloc&)
    {
    }
}
