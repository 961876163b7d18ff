#include "gpu/library/GfxRoughenImage.h"

#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxValueNoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
bool usable(float size, float scale)
{
    return std::isfinite(size) && std::isfinite(scale) && size > 0.0f && scale > 0.0f;
}

// A band of another mask's rows; never owns them.
struct RowView
{
    RowView(SxImageAlphaByte& mask, int firstRow, int rowCount)
    {
        view.data = rowCount > 0 ? mask.getLinePointer(firstRow) : nullptr;
        view.width = mask.width;
        view.height = rowCount;
    }
    ~RowView()
    {
        view.data = nullptr;
        view.width = view.height = 0;
    }
    RowView(const RowView&) = delete;
    RowView& operator=(const RowView&) = delete;

    SxImageAlphaByte view;
};

// Smooth step of the lattice interpolation.
inline double fade(double t)
{
    return t * t * (3.0 - 2.0 * t);
}
} // namespace

SxValueNoise makeRoughenNoise(int seed)
{
    SxValueNoise noise(seed);
    noise.setScale(5.0f);
    noise.setPeriod(20.0f);
    noise.setOctaves(4);
    noise.setPersistence(0.75f);
    return noise;
}

void generateRoughenRows(SxImageAlphaByte& view, float size, float scale, int seed, float columnOffset, float rowOffset)
{
    if (view.data == nullptr || view.width <= 0 || view.height <= 0 || !usable(size, scale))
        return;
    const SxValueNoise noise = makeRoughenNoise(seed);
    const int octaves = std::min(noise.mOctaveCount, int(SxValueNoise::kMaxOctaves));
    const int noiseSeed = int(noise.mSeed);
    const float cell = (size / 15.0f) * scale;
    const int width = view.width;
    std::vector<int> sums(size_t(width), 0);

    for (int y = 0; y < view.height; ++y)
    {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0; k < octaves; ++k)
        {
            const float frequency = noise.mFrequencies[k];
            const float weight = noise.mWeights[k];
            const float gy = (float(y) + rowOffset) * frequency / cell;
            const int iy = int(gy);
            const double sy = fade(double(gy - float(iy)));
            const int band0 = int(float(noiseHash16(unsigned(iy), unsigned(noiseSeed))) + noise.mSeed);
            const int band1 = int(float(noiseHash16(unsigned(iy + 1), unsigned(noiseSeed))) + noise.mSeed);
            auto corner = [](int column, int band) { return noiseHash16(unsigned(column), unsigned(band)); };

            // The cell's corners are kept while x stays in it; a jump of more than one cell (a
            // lattice step under a pixel) reads the new cell's corners afresh.
            int cellX = int((0.0f + columnOffset) * frequency / cell);
            int left0 = corner(cellX, band0), left1 = corner(cellX, band1);
            int right0 = corner(cellX + 1, band0), right1 = corner(cellX + 1, band1);
            for (int x = 0; x < width; ++x)
            {
                const float gx = (float(x) + columnOffset) * frequency / cell;
                const int ix = int(gx);
                if (ix != cellX)
                {
                    if (ix == cellX + 1)
                    {
                        left0 = right0;
                        left1 = right1;
                    }
                    else
                    {
                        left0 = corner(ix, band0);
                        left1 = corner(ix, band1);
                    }
                    right0 = corner(ix + 1, band0);
                    right1 = corner(ix + 1, band1);
                    cellX = ix;
                }
                const double s = fade(double(gx - float(ix)));
                const int top = int(double(right0 - left0) * s + double(left0));
                const int bottom = int(double(right1 - left1) * s + double(left1));
                const double v = double(bottom - top) * sy + double(top);
                sums[size_t(x)] = int(v * double(weight) + double(sums[size_t(x)]));
            }
        }
        uint8_t* out = view.getLinePointer(y);
        for (int x = 0; x < width; ++x)
            out[x] = uint8_t(std::clamp(int(double(sums[size_t(x)]) / 257.0), 0, 255));
    }
}

GenerateRoughenImageThread::GenerateRoughenImageThread(SxImageAlphaByte& rows, float noiseSize, float noiseScale,
                                                       int noiseSeed, float columns, float rowsOffset)
    : juce::Thread("GenerateRoughenImageThread"), view(rows), size(noiseSize), scale(noiseScale), seed(noiseSeed),
      columnOffset(columns), rowOffset(rowsOffset)
{
}

GenerateRoughenImageThread::~GenerateRoughenImageThread()
{
    // The view points into the caller's mask: never let the worker outlive this object.
    stopThread(-1);
}

void GenerateRoughenImageThread::run()
{
    generateRoughenRows(view, size, scale, seed, columnOffset, rowOffset);
}

void generateRoughenImage(SxImageAlphaByte& mask, float size, float scale, int seed)
{
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0 || !usable(size, scale))
        return;
    const int half = mask.height / 2;
    RowView top(mask, 0, half);
    RowView bottom(mask, half, mask.height - half);
    GenerateRoughenImageThread worker(top.view, size, scale, seed, 0.0f, 0.0f);
    const bool started = half > 0 && worker.startThread();
    if (half > 0 && !started)
        generateRoughenRows(top.view, size, scale, seed, 0.0f, 0.0f);
    generateRoughenRows(bottom.view, size, scale, seed, 0.0f, float(half));
    // No time-out: the worker writes into the caller's mask until it is done.
    if (started)
        worker.waitForThreadToExit(-1);
}
