/*
 * Each noise value comes from hashing the corners of a lattice cell through the four tables and
 * blending them smoothly, octave by octave. rebuildOctaves turns period, scale, persistence and
 * octave count into the tables that the octave getters read together with the seed. getValue,
 * getTurbulence and the sampler share the path latticePoint, latticeCorners, blendCorners, while
 * getValueWrappedY and getValue1D hash their corners in their own way and give other patterns. The
 * sampler repeats getValue's arithmetic step by step and saves only hashing, so a change to one
 * must be made in the other too.
 */
#include "imaging/SxValueNoise.h"

#include <algorithm>
#include <cmath>

namespace
{
// Four fixed permutations of 0..255 (T1, T2, T3, T4), one after another. The noise pattern
// depends on these exact values: never change them, saved renders would change.
const unsigned char kPermutations[4 * 256] = {
    // T1
    211,
    49,
    87,
    153,
    162,
    229,
    50,
    233,
    161,
    168,
    255,
    125,
    151,
    32,
    25,
    17,
    64,
    26,
    240,
    173,
    84,
    172,
    124,
    241,
    216,
    231,
    163,
    176,
    189,
    195,
    152,
    110,
    90,
    13,
    30,
    45,
    16,
    39,
    80,
    100,
    212,
    199,
    232,
    3,
    221,
    210,
    117,
    74,
    33,
    133,
    200,
    145,
    72,
    8,
    102,
    142,
    146,
    101,
    170,
    1,
    239,
    207,
    83,
    155,
    52,
    248,
    51,
    113,
    43,
    128,
    157,
    194,
    143,
    28,
    67,
    70,
    169,
    154,
    20,
    111,
    114,
    223,
    77,
    192,
    71,
    160,
    134,
    193,
    5,
    126,
    10,
    35,
    56,
    132,
    103,
    44,
    138,
    217,
    54,
    18,
    41,
    27,
    225,
    190,
    120,
    171,
    219,
    127,
    140,
    166,
    167,
    47,
    48,
    9,
    182,
    91,
    252,
    42,
    104,
    123,
    237,
    214,
    59,
    93,
    6,
    118,
    197,
    130,
    116,
    246,
    203,
    81,
    36,
    131,
    23,
    205,
    129,
    40,
    58,
    75,
    150,
    234,
    187,
    122,
    177,
    92,
    82,
    63,
    22,
    34,
    148,
    119,
    165,
    69,
    66,
    19,
    37,
    144,
    11,
    208,
    137,
    206,
    181,
    204,
    218,
    242,
    141,
    243,
    2,
    136,
    250,
    220,
    76,
    235,
    224,
    226,
    147,
    29,
    15,
    185,
    115,
    254,
    247,
    24,
    95,
    106,
    135,
    183,
    86,
    222,
    201,
    175,
    253,
    209,
    112,
    249,
    139,
    57,
    60,
    99,
    73,
    244,
    251,
    149,
    230,
    14,
    186,
    65,
    108,
    98,
    174,
    191,
    180,
    164,
    121,
    55,
    105,
    109,
    238,
    228,
    62,
    0,
    85,
    53,
    7,
    236,
    46,
    21,
    158,
    179,
    78,
    196,
    94,
    107,
    12,
    245,
    31,
    156,
    79,
    178,
    184,
    61,
    4,
    88,
    97,
    227,
    198,
    188,
    96,
    38,
    213,
    68,
    89,
    202,
    215,
    159,
    // T2
    142,
    36,
    229,
    236,
    51,
    185,
    89,
    116,
    56,
    114,
    109,
    196,
    75,
    139,
    54,
    72,
    206,
    59,
    144,
    195,
    20,
    6,
    169,
    163,
    124,
    10,
    173,
    62,
    45,
    175,
    108,
    126,
    220,
    213,
    244,
    82,
    133,
    176,
    100,
    200,
    107,
    224,
    102,
    227,
    50,
    33,
    252,
    230,
    247,
    47,
    189,
    25,
    115,
    178,
    9,
    21,
    29,
    135,
    192,
    249,
    174,
    85,
    3,
    65,
    73,
    181,
    214,
    251,
    13,
    147,
    231,
    166,
    160,
    14,
    16,
    243,
    183,
    8,
    42,
    55,
    96,
    223,
    48,
    99,
    250,
    67,
    211,
    27,
    155,
    136,
    132,
    58,
    241,
    111,
    156,
    39,
    11,
    190,
    52,
    120,
    121,
    248,
    32,
    28,
    104,
    128,
    15,
    188,
    225,
    226,
    97,
    216,
    4,
    60,
    208,
    218,
    86,
    164,
    221,
    5,
    68,
    154,
    204,
    165,
    87,
    149,
    112,
    143,
    38,
    22,
    233,
    63,
    159,
    202,
    212,
    199,
    101,
    152,
    117,
    49,
    194,
    210,
    197,
    40,
    171,
    138,
    254,
    90,
    80,
    203,
    53,
    245,
    198,
    215,
    24,
    148,
    167,
    95,
    172,
    131,
    209,
    129,
    134,
    88,
    141,
    137,
    118,
    191,
    26,
    77,
    130,
    177,
    37,
    157,
    235,
    125,
    158,
    61,
    34,
    93,
    19,
    12,
    119,
    31,
    7,
    219,
    23,
    78,
    186,
    71,
    237,
    46,
    242,
    106,
    79,
    253,
    232,
    110,
    145,
    182,
    1,
    44,
    0,
    18,
    30,
    150,
    228,
    239,
    81,
    161,
    184,
    168,
    146,
    84,
    94,
    207,
    153,
    122,
    238,
    140,
    123,
    43,
    74,
    76,
    217,
    69,
    113,
    193,
    240,
    201,
    170,
    64,
    255,
    179,
    17,
    105,
    83,
    222,
    127,
    2,
    234,
    70,
    162,
    41,
    180,
    92,
    151,
    103,
    246,
    35,
    57,
    98,
    66,
    205,
    91,
    187,
    // T3
    14,
    189,
    160,
    196,
    252,
    105,
    25,
    192,
    115,
    47,
    92,
    141,
    209,
    237,
    11,
    46,
    65,
    77,
    67,
    127,
    158,
    179,
    48,
    135,
    90,
    144,
    253,
    76,
    204,
    49,
    215,
    68,
    155,
    213,
    40,
    145,
    186,
    53,
    103,
    23,
    3,
    227,
    29,
    8,
    36,
    191,
    151,
    106,
    224,
    15,
    218,
    229,
    230,
    244,
    174,
    138,
    34,
    183,
    22,
    119,
    178,
    4,
    173,
    60,
    114,
    205,
    101,
    100,
    58,
    166,
    187,
    225,
    147,
    0,
    241,
    199,
    152,
    159,
    63,
    210,
    6,
    57,
    21,
    82,
    249,
    240,
    153,
    66,
    120,
    201,
    118,
    136,
    20,
    83,
    207,
    148,
    150,
    188,
    233,
    182,
    242,
    246,
    56,
    164,
    123,
    26,
    250,
    146,
    44,
    121,
    113,
    206,
    171,
    154,
    195,
    247,
    185,
    156,
    131,
    1,
    129,
    27,
    38,
    211,
    168,
    17,
    165,
    41,
    167,
    98,
    108,
    162,
    2,
    70,
    59,
    217,
    61,
    62,
    130,
    142,
    117,
    116,
    80,
    73,
    69,
    231,
    74,
    236,
    31,
    137,
    139,
    124,
    239,
    157,
    203,
    64,
    10,
    95,
    39,
    169,
    181,
    198,
    214,
    13,
    143,
    134,
    212,
    251,
    79,
    45,
    55,
    223,
    110,
    91,
    197,
    255,
    220,
    5,
    43,
    50,
    87,
    125,
    72,
    99,
    104,
    238,
    222,
    96,
    18,
    202,
    126,
    107,
    86,
    33,
    184,
    97,
    89,
    42,
    132,
    54,
    194,
    93,
    37,
    208,
    221,
    133,
    163,
    175,
    176,
    30,
    75,
    81,
    19,
    234,
    78,
    94,
    7,
    128,
    245,
    226,
    109,
    140,
    248,
    172,
    177,
    200,
    32,
    254,
    112,
    190,
    51,
    28,
    216,
    24,
    161,
    111,
    85,
    84,
    149,
    9,
    232,
    219,
    102,
    16,
    193,
    71,
    122,
    52,
    180,
    12,
    88,
    35,
    228,
    235,
    243,
    170,
    // T4
    88,
    18,
    93,
    91,
    242,
    140,
    3,
    66,
    151,
    233,
    168,
    157,
    254,
    51,
    153,
    183,
    231,
    230,
    141,
    8,
    126,
    114,
    171,
    193,
    216,
    249,
    72,
    195,
    37,
    35,
    120,
    207,
    107,
    226,
    14,
    68,
    201,
    191,
    125,
    165,
    131,
    161,
    155,
    197,
    105,
    138,
    128,
    188,
    221,
    16,
    127,
    109,
    150,
    106,
    57,
    9,
    139,
    122,
    236,
    90,
    43,
    143,
    187,
    65,
    181,
    130,
    10,
    177,
    50,
    63,
    87,
    212,
    38,
    26,
    31,
    21,
    25,
    4,
    235,
    69,
    135,
    49,
    102,
    185,
    12,
    234,
    20,
    227,
    248,
    210,
    112,
    70,
    56,
    250,
    189,
    54,
    95,
    196,
    166,
    96,
    179,
    211,
    108,
    169,
    222,
    244,
    19,
    225,
    208,
    118,
    204,
    113,
    78,
    80,
    117,
    129,
    229,
    44,
    213,
    83,
    53,
    59,
    116,
    144,
    194,
    64,
    142,
    104,
    98,
    219,
    81,
    39,
    228,
    73,
    238,
    11,
    145,
    184,
    55,
    82,
    84,
    159,
    206,
    240,
    186,
    134,
    17,
    121,
    22,
    200,
    175,
    132,
    241,
    92,
    61,
    85,
    199,
    239,
    60,
    101,
    99,
    247,
    209,
    146,
    2,
    62,
    15,
    119,
    67,
    79,
    173,
    232,
    170,
    214,
    190,
    76,
    237,
    71,
    103,
    74,
    77,
    52,
    149,
    252,
    198,
    176,
    36,
    34,
    180,
    156,
    223,
    148,
    192,
    1,
    28,
    100,
    86,
    243,
    41,
    217,
    162,
    111,
    215,
    245,
    123,
    172,
    58,
    47,
    6,
    174,
    152,
    115,
    253,
    48,
    124,
    164,
    97,
    160,
    5,
    224,
    0,
    45,
    133,
    33,
    46,
    89,
    110,
    167,
    202,
    163,
    13,
    203,
    178,
    182,
    30,
    205,
    218,
    75,
    27,
    32,
    255,
    23,
    136,
    154,
    94,
    7,
    246,
    42,
    147,
    251,
    220,
    29,
    158,
    24,
    40,
    137,
};

// Each table is a slice of 256 entries, so an index must stay in 0..255. hashKey keeps to this
// because the XOR of two bytes is again a byte.
const unsigned char* const T1 = kPermutations;
const unsigned char* const T2 = kPermutations + 256;
const unsigned char* const T3 = kPermutations + 512;
const unsigned char* const T4 = kPermutations + 768;

// Two table walks mix the low two bytes of the key: one starts from lo and folds in hi for the
// high byte of the result, the other goes the opposite way for the low byte. Both key bytes thus
// affect both result bytes. Bits above the sixteenth are dropped, so keys 65536 apart hash alike
// and the lattice repeats after 65536 cells.
inline int hashKey(unsigned key)
{
    // The key is unsigned so that negative cell numbers wrap to a defined value: -1 gives lo = 255
    // and hi = 255.
    const unsigned lo = key & 255u;
    const unsigned hi = (key >> 8) & 255u;
    return T4[T3[lo] ^ hi] * 256 + T2[T1[hi] ^ lo];
}

// Eases t from 0 to 1 with slope 0 at both ends, so neighbouring cells meet without a visible
// crease. For example 0.25 gives 0.0625 * 2.5 = 0.15625, and 0.5 stays 0.5.
inline float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Brings the hash range 0..65535 to 0..1.
const float kInverse65535 = 1.0f / 65535.0f;

/** A point's lattice cell (floored on both sides of 0) and its place inside it, at frequency f. */
struct LatticePoint
{
    int gx, gy;
    // Distance from the corner (gx, gy) in cells, the weight basis for blendCorners.
    float fx, fy;
};

// The int cast cuts toward 0, so a negative coordinate needs one step down to keep the fraction
// from going negative: at f = 1, x = -0.25 gives gx = -1 and fx = 0.75. A negative whole number
// such as -2 becomes gx = -3 with fx = 1, which blends to the same corner value as cell -2 with
// fraction 0.
LatticePoint latticePoint(float f, float x, float y)
{
    const float scaledX = f * x;
    const float scaledY = f * y;
    int gx = static_cast<int>(scaledX);
    int gy = static_cast<int>(scaledY);
    // The sign is taken from x, not from the scaled value, which relies on a positive f.
    if (x < 0.0f)
        --gx;
    if (y < 0.0f)
        --gy;
    return {gx, gy, scaledX - static_cast<float>(gx), scaledY - static_cast<float>(gy)};
}

// The first digit is the step in x and the second the step in y: v10 belongs to (gx + 1, gy), v01
// to (gx, gy + 1).
struct LatticeCorners
{
    float v00, v10, v01, v11;
};

/** The hashed values at the four corners of cell (gx, gy), each times cornerScale. */
LatticeCorners latticeCorners(float seed, int gx, int gy, float cornerScale)
{
    const unsigned seedInt = static_cast<unsigned>(static_cast<int>(seed));
    // The seed enters twice, XORed into the row number and added to the row's hash, so it changes
    // the order of the rows and also the columns within them.
    auto rowKey = [&](int j)
    {
        return static_cast<unsigned>(
            static_cast<int>(static_cast<float>(hashKey(seedInt ^ static_cast<unsigned>(j))) + seed));
    };
    // A row key is shared by the two corners of its row, so a cell costs six hashes instead of
    // eight. A corner's value depends only on the seed and its own coordinates, so adjoining cells
    // agree on the corners they share and the noise has no jumps.
    const unsigned row0 = rowKey(gy);
    const unsigned row1 = rowKey(gy + 1);
    auto corner = [&](unsigned row, int i)
    { return static_cast<float>(hashKey(row ^ static_cast<unsigned>(i))) * cornerScale; };
    return {corner(row0, gx), corner(row0, gx + 1), corner(row1, gx), corner(row1, gx + 1)};
}

/** The corners blended at (fx, fy) with smooth weights. */
float blendCorners(const LatticeCorners& c, float fx, float fy)
{
    // Both rows use the same x weight; their two results are then blended in y.
    const float sx = smooth(fx);
    const float a = c.v00 + (c.v10 - c.v00) * sx;
    const float b = c.v01 + (c.v11 - c.v01) * sx;
    return a + (b - a) * smooth(fy);
}
} // namespace

// Swapping a and b gives the same value, and any pair of equal arguments gives the hash of 0.
int noiseHash16(unsigned a, unsigned b)
{
    return hashKey(a ^ b);
}

// The tables are built at once from the default fields, so the noise is usable without calling a
// setter. The defaults (period 10, scale 1, four octaves) give lattice periods 10, 19, 37, 72 and
// frequencies 1, 1.9, 3.7, 7.2.
SxValueNoise::SxValueNoise(int seed) : mSeed(static_cast<float>(seed))
{
    rebuildOctaves();
}

void SxValueNoise::setSeed(int seed)
{
    // The seed is held as a float, which is exact up to 16777216; beyond that, neighbouring seeds
    // can round to the same value and give the same noise.
    mSeed = static_cast<float>(seed);
}

// Each of these setters rebuilds from all the fields, so they may be called in any order.
void SxValueNoise::setPeriod(float period)
{
    mPeriod = period;
    rebuildOctaves();
}

void SxValueNoise::setPersistence(float persistence)
{
    mPersistence = persistence;
    rebuildOctaves();
}

void SxValueNoise::setScale(float scale)
{
    // The scale also sets how far getWarpedValue displaces its point.
    mScale = scale;
    rebuildOctaves();
}

void SxValueNoise::setOctaves(int count)
{
    // The per-octave tables hold kMaxOctaves entries; a larger count must not run past them.
    mOctaveCount = std::min(count, kMaxOctaves);
    rebuildOctaves();
}

// mOctaveCount is a public field and can be set without setOctaves, so the limit is applied again
// here before the count is used as a loop bound over the tables. A count below 1 passes through,
// and the getters test for it.
int SxValueNoise::octavesInUse() const
{
    return std::min(mOctaveCount, kMaxOctaves);
}

// Must run after any direct change to the period, scale, persistence or octave count fields, or
// the getters keep using the old tables.
void SxValueNoise::rebuildOctaves()
{
    const float ratio = mPeriod / mScale;
    // The first octave gets a whole number of cells per period, at least 2. A ratio of 10.5 is cut
    // to 10 cells.
    float p = std::max(2.0f, std::trunc(ratio));
    // When the minimum of 2 raised p above the ratio, this factor takes the frequency back to 1 /
    // mScale: period 3 and scale 2 give ratio 1.5, p = 2, adjust = 0.75 and a frequency of 2 / 3 *
    // 0.75 = 0.5. In all other cases it is 1.
    const float adjust = p > ratio ? ratio / p : 1.0f;

    float amplitude = 1.0f;
    float total = 0.0f;
    const int count = octavesInUse();
    for (int i = 0; i < count; ++i)
    {
        mLatticePeriods[i] = static_cast<int>(p);
        mWeights[i] = amplitude;
        total += amplitude;
        mFrequencies[i] = p / mPeriod * adjust;
        // Cells per period nearly double from octave to octave and stay whole, for instance 2, 3,
        // 5, 9, which getValueWrappedY needs for its rows to close.
        const float next = std::trunc(p * 1.97f);
        p = next > p ? next : p + 1.0f;
        amplitude *= mPersistence;
    }
    // With the weights summing to 1, the octave sum keeps the range of a single octave. Four
    // octaves at persistence 0.5 have total 1.875, so the first weighs about 0.533 and the last
    // about 0.067.
    for (int i = 0; i < count; ++i)
        mWeights[i] /= total;
}

// One octave of lattice noise before weighting; corner values are multiplied by cornerScale.
float SxValueNoise::octaveValue(int octave, float x, float y, float cornerScale) const
{
    const LatticePoint p = latticePoint(mFrequencies[octave], x, y);
    return blendCorners(latticeCorners(mSeed, p.gx, p.gy, cornerScale), p.fx, p.fy);
}

// The sum is cut to a whole number after every octave, and those cuts are part of the result. Two
// octaves weighing 0.5 each with values 30001 and 10000 give 15000, then 20000, and so about
// 0.3052; a float sum would have kept the half.
float SxValueNoise::getValue(float x, float y) const
{
    const int count = octavesInUse();
    if (count < 1)
        return 0.0f;
    int accumulator = 0;
    for (int i = 0; i < count; ++i)
        accumulator = static_cast<int>(octaveValue(i, x, y, 1.0f) * mWeights[i] + static_cast<float>(accumulator));
    return static_cast<float>(accumulator) * kInverse65535;
}

// The cells start unfilled, so the first point hashes its corners in every octave. Cells are later
// matched by position alone, which is why a changed seed would go unnoticed and old corners would
// be used.
SxValueNoiseSampler::SxValueNoiseSampler(const SxValueNoise& source) noexcept : noise(source)
{
}

float SxValueNoiseSampler::getValue(float x, float y) noexcept
{
    // The same limit as octavesInUse, written out because that method is private to SxValueNoise.
    const int count = std::min(noise.mOctaveCount, SxValueNoise::kMaxOctaves);
    if (count < 1)
        return 0.0f;
    int accumulator = 0;
    for (int i = 0; i < count; ++i)
    {
        const LatticePoint p = latticePoint(noise.mFrequencies[i], x, y);
        // One cell per octave, because octaves of different frequency cross their cell borders at
        // different points.
        Cell& cell = cells[i];
        // The filled flag is needed because (0, 0) is a real cell: without it an unused entry
        // would match there and supply zero corners.
        if (!cell.filled || cell.gx != p.gx || cell.gy != p.gy)
        {
            const LatticeCorners c = latticeCorners(noise.mSeed, p.gx, p.gy, 1.0f);
            cell = {true, p.gx, p.gy, c.v00, c.v10, c.v01, c.v11};
        }
        const float v = blendCorners({cell.v00, cell.v10, cell.v01, cell.v11}, p.fx, p.fy);
        // The same order of operations and the same cut per octave as in getValue, which keeps the
        // results identical.
        accumulator = static_cast<int>(v * noise.mWeights[i] + static_cast<float>(accumulator));
    }
    return static_cast<float>(accumulator) * kInverse65535;
}

// Octaves are summed as floats here, without getValue's cuts, and corners are hashed from the
// wrapped row, so the values differ from getValue's at the same point.
float SxValueNoise::getValueWrappedY(float x, float y) const
{
    const int count = octavesInUse();
    if (count < 1)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float f = mFrequencies[i];
        // With adjust at 1, f * mPeriod equals this number, so moving y by mPeriod moves exactly
        // this many rows and lands on the same row again. rebuildOctaves stores at least 2, so the
        // modulo below never divides by 0.
        const int period = mLatticePeriods[i];
        // Rows above 0 wrap the same way as below it, with a fraction in 0..1.
        int rowWhole = static_cast<int>(f * y);
        if (y < 0.0f)
            --rowWhole;
        // The remainder of a negative number is negative in C++, hence the added period: row -1 of
        // 10 gives -1, then 9.
        const int row = ((rowWhole % period) + period) % period;
        // The row after the last is row 0, which closes the seam: with 10 rows, row 9 blends into
        // row 0.
        const int row1 = (row + 1) % period;
        // The fraction is taken from the unwrapped row; the wrapped one would be off by whole
        // periods.
        const float fy = f * y - static_cast<float>(rowWhole);
        // Left of 0 the column steps down as in getValue; truncating alone would give a negative
        // fraction and values outside 0..1.
        int col = static_cast<int>(f * x);
        if (x < 0.0f)
            --col;
        const float fx = f * x - static_cast<float>(col);

        // Only the column carries the seed, so r keeps its wrapped value and equal rows give equal
        // corners.
        auto corner = [&](int c, int r)
        {
            const int columnKey = static_cast<int>(static_cast<float>(c) + mSeed);
            return static_cast<float>(hashKey(static_cast<unsigned>(columnKey) ^ static_cast<unsigned>(r)));
        };
        const float sy = smooth(fy);
        const float a0 = corner(col, row);
        const float b0 = corner(col + 1, row);
        // The blend runs along y first and then along x, with the octave weight already applied to
        // both column values.
        const float a = (a0 + (corner(col, row1) - a0) * sy) * mWeights[i];
        const float b = (b0 + (corner(col + 1, row1) - b0) * sy) * mWeights[i];
        sum += a + (b - a) * smooth(fx);
    }
    return sum * kInverse65535;
}

float SxValueNoise::getTurbulence(float x, float y) const
{
    const int count = octavesInUse();
    if (count < 1)
        return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Corners are scaled to 0..1 here so that the fold below has its middle at 0.5.
        const float v = octaveValue(i, x, y, kInverse65535);
        // Octave values at the middle give 0 and both extremes give 1: 0.25 and 0.75 both fold to
        // 0.5. The fold leaves sharp valleys where the noise crosses 0.5.
        sum += mWeights[i] * std::fabs(2.0f * (v - 0.5f));
    }
    return sum;
}

float SxValueNoise::getWarpedValue(float x, float y, int mode) const
{
    if (mode == 1 || mode == 5)
    {
        // The same displacement goes to both axes, so the point moves along the diagonal, by 0 to
        // mScale and never backwards for a positive scale.
        const float d = getValue(x, y) * mScale;
        return getValue(x + d, y + d);
    }
    if (mode == 2)
        return getValue(x, getValue(x, y) * mScale + 6.0f * y);
    return 0.0f;
}

// Uses the seed alone; period, scale, persistence and octaves have no effect, and lattice points
// lie one unit of x apart.
float SxValueNoise::getValue1D(float x) const
{
    // For x from 0 to below 65536 the mask leaves the cell number as it is: x = 2.25 gives i = 2
    // and t = 0.25.
    const unsigned i = static_cast<unsigned>(static_cast<int>(x)) & 0xffffu;
    const float t = x - static_cast<float>(i);
    const unsigned seedInt = static_cast<unsigned>(static_cast<int>(mSeed));
    const float a = static_cast<float>(hashKey(seedInt ^ i)) / 65535.0f;
    // hashKey ignores the seventeenth bit, so the cell after 65535 has the value of cell 0.
    const float b = static_cast<float>(hashKey(seedInt ^ (i + 1u))) / 65535.0f;
    return a + (b - a) * smooth(t);
}
