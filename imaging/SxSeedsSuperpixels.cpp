/*
 * Divides a picture into superpixels, starting from a grid of large blocks and handing units over
 * the borders to neighbouring superpixels that match them better, first blocks of shrinking size,
 * then single pixels. initialize() must run before iterate(): it fits the block sizes, lays out
 * the labels and counts the colour histograms. The histograms of the top level belong to the
 * superpixels and follow every move, while those of the lower levels describe fixed blocks.
 * SEEDSRevisedMeanPixels scores the pixel passes by distance to running means instead. The free
 * functions work on finished label arrays with rows packed at image width.
 */
#include "imaging/SxSeedsSuperpixels.h"

#include "gpu/GfxImageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int maxLevels = 24; // keeps every block size inside an int

// The block size here is that of level 1; each level above doubles it, so the top block is the
// size shifted left by levels - 1.
struct LevelChoice
{
    int levels, blockWidth, blockHeight;
};

/** Lowers the level count until a top block fits the image; an image smaller than one minimum
    block becomes a single block of its own size, so it is one superpixel that never moves. */
LevelChoice fitLevels(int width, int height, LevelChoice choice)
{
    choice.levels = std::clamp(choice.levels, 1, maxLevels);
    choice.blockWidth = std::max(choice.blockWidth, 1);
    choice.blockHeight = std::max(choice.blockHeight, 1);
    // With one level the top block is also the level 1 block, so the grid is 1 x 1.
    if (width < choice.blockWidth || height < choice.blockHeight)
        return {1, std::max(width, 1), std::max(height, 1)};
    // For a 100 x 100 image, 3 x 3 blocks and 7 levels, the top block would be 192 wide; at 6
    // levels it is 96 and fits.
    while (choice.levels > 1 &&
           (width < (choice.blockWidth << (choice.levels - 1)) || height < (choice.blockHeight << (choice.levels - 1))))
        --choice.levels;
    return choice;
}
} // namespace

SEEDSRevised::SEEDSRevised(const SxImageRgbaBytes& source, int levels, int minimumWidth, int minimumHeight,
                           int binCount, int neighbourhood, float confidence)
    : image(source), numberOfLevels(std::clamp(levels, 1, maxLevels)), minimumBlockWidth(std::max(minimumWidth, 1)),
      minimumBlockHeight(std::max(minimumHeight, 1)), neighbourhoodSize(neighbourhood), minimumConfidence(confidence),
      numberOfBins(std::max(binCount, 1))
{
    if (image.data != nullptr && image.width > 0 && image.height > 0)
        labConversion = convertRgbToLabOnGpu(image);
    // An image without data counts as 0 x 0, which leaves the loops over blocks and pixels with
    // nothing to do.
    width = image.data != nullptr ? image.width : 0;
    height = image.data != nullptr ? image.height : 0;
}

SEEDSRevised::SEEDSRevised(const SxImageRgbaBytes& source, int numberOfSuperpixels, int binCount, int neighbourhood,
                           float confidence)
    : SEEDSRevised(source, 1, 2, 2, binCount, neighbourhood, confidence)
{
    // Tries block sides of 2 to 4 that differ by at most 1, with 2 to 12 levels, and keeps the
    // grid whose block count is nearest the request; on a tie the first one found stays. For 640 x
    // 480 and 300 superpixels, 2 x 2 blocks at 5 levels have top blocks of 32 x 32, which is 20 *
    // 15 = 300, an exact match.
    int bestDifference = -1;
    for (int w = 2; w <= 4; ++w)
        for (int h = 2; h <= 4; ++h)
        {
            if (std::abs(w - h) > 1)
                continue;
            for (int l = 2; l <= 12; ++l)
            {
                const double scale = double(1 << (l - 1));
                const int n = int(std::floor(width / (scale * w)) * std::floor(height / (scale * h)));
                const int difference = std::abs(numberOfSuperpixels - n);
                if (bestDifference < 0 || difference < bestDifference)
                {
                    bestDifference = difference;
                    numberOfLevels = l;
                    minimumBlockWidth = w;
                    minimumBlockHeight = h;
                }
            }
        }
}

// Call before initialize(), which fits the size to the image and lays out labels and histograms
// from it.
void SEEDSRevised::setMinimumBlockSize(int blockWidth, int blockHeight)
{
    minimumBlockWidth = std::max(blockWidth, 1);
    minimumBlockHeight = std::max(blockHeight, 1);
}

// Repeats the fitting on a copy of the settings, so the answer is also right before initialize().
// Integer division leaves out the strip past the last full block, which joins that block. The 100
// x 100 example with top blocks of 96 gives 1.
int SEEDSRevised::getNumberOfSuperpixels() const
{
    const LevelChoice fitted = fitLevels(width, height, {numberOfLevels, minimumBlockWidth, minimumBlockHeight});
    return (height / (fitted.blockHeight << (fitted.levels - 1))) *
           (width / (fitted.blockWidth << (fitted.levels - 1)));
}

// Stores the fitted values, because every later block size and grid size is worked out from these
// members. Fitting a second time changes nothing.
void SEEDSRevised::fitLevelsToImage()
{
    const LevelChoice fitted = fitLevels(width, height, {numberOfLevels, minimumBlockWidth, minimumBlockHeight});
    numberOfLevels = fitted.levels;
    minimumBlockWidth = fitted.blockWidth;
    minimumBlockHeight = fitted.blockHeight;
}

// The fitting has to come first: labels and histograms must be laid out for the same levels and
// block sizes.
void SEEDSRevised::initialize()
{
    fitLevelsToImage();
    createLabels();
    createHistograms();
}

// The histograms of a level lie one after another, row by row. With 20 blocks per row and 125
// bins, block (2, 3) starts at (2 * 20 + 3) * 125 = 5375.
int32_t* SEEDSRevised::histogram(int level, int row, int column) noexcept
{
    return histograms[size_t(level)].data() +
           (size_t(row) * size_t(getBlocksX(level)) + size_t(column)) * size_t(histogramSize);
}

// Pixels in the block; at the top level, the pixels the superpixel holds at the moment.
int32_t& SEEDSRevised::count(int level, int row, int column) noexcept
{
    return counts[size_t(level)][size_t(row) * size_t(getBlocksX(level)) + size_t(column)];
}

// Gives each top block its own label, row * topBlocksX + column. This numbering must stay as it is
// while iterating, since update() recovers the superpixel's row and column from it by division and
// remainder.
void SEEDSRevised::createLabels()
{
    currentLevel = numberOfLevels;
    blockWidth = topBlockWidth = getBlockWidth(numberOfLevels);
    blockHeight = topBlockHeight = getBlockHeight(numberOfLevels);
    blocksX = topBlocksX = width / blockWidth;
    blocksY = topBlocksY = height / blockHeight;
    // At block levels only the upper left blocksY x blocksX corner of this array is in use; the
    // remaining places mean nothing until the pixel level fills them all.
    labels.assign(size_t(width) * size_t(height), -1);
    for (int i = 0; i < topBlocksY; ++i)
        for (int j = 0; j < topBlocksX; ++j)
            labelAt(i, j) = i * topBlocksX + j;
    flags.assign(labels.size(), 1);
    // At the top level each block is a whole superpixel and has nothing to give away, so work
    // starts one level lower. With a single level this goes straight to pixels.
    goDownOneLevel();
    labelsReady = true;
}

// Sorts the pixels into colour bins, counts them per level 1 block and adds the counts up level by
// level. After this the top level holds one histogram per superpixel.
void SEEDSRevised::createHistograms()
{
    channels = 3;
    histogramSize = numberOfBins * numberOfBins * numberOfBins;

    // Equal-frequency bin edges per channel, from a sample of every fifth row and column.
    int cumulative[3][256] = {};
    int sampled = 0;
    for (int y = 0; y < height; y += 5)
    {
        const uint8_t* row = image.getLinePointer(y);
        for (int x = 0; x < width; x += 5)
        {
            ++sampled;
            for (int c = 0; c < 3; ++c)
                ++cumulative[c][row[x * 4 + 1 + c]];
        }
    }
    // Turns the counts into running totals, so channel[v] is the number of samples with a value of
    // v or less. Dividing that by step gives bins with roughly equal numbers of samples.
    for (auto& channel : cumulative)
        for (int v = 1; v < 256; ++v)
            channel[v] += channel[v - 1];
    // The + 1 keeps the largest index below numberOfBins. With 1000 samples and 5 bins the step is
    // 201 and 1000 / 201 = 4; a step of 200 would give 5, one past the end.
    const int step = std::max(1, int(std::ceil(double(sampled + 1) / double(numberOfBins))));

    bins.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* row = image.getLinePointer(y);
        int32_t* out = bins.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = row + x * 4;
            // Combines the three channel indices like digits in base numberOfBins: with 5 bins,
            // (2, 0, 4) becomes (2 * 5 + 0) * 5 + 4 = 54, always below histogramSize.
            out[x] = ((cumulative[0][p[1]] / step) * numberOfBins + cumulative[1][p[2]] / step) * numberOfBins +
                     cumulative[2][p[3]] / step;
        }
    }

    // One entry more than there are levels, so that a level number is used directly as the index;
    // entry 0 stays empty because pixels need no histogram.
    histograms.assign(size_t(numberOfLevels) + 1, {});
    counts.assign(size_t(numberOfLevels) + 1, {});
    for (int level = 1; level <= numberOfLevels; ++level)
    {
        const size_t blocks = size_t(getBlocksX(level)) * size_t(getBlocksY(level));
        histograms[size_t(level)].assign(blocks * size_t(histogramSize), 0);
        counts[size_t(level)].assign(blocks, 0);
    }

    const int firstWidth = getBlockWidth(1), firstHeight = getBlockHeight(1);
    const int firstX = getBlocksX(1), firstY = getBlocksY(1);
    for (int y = 0; y < height; ++y)
    {
        // Pixels past the last full block count towards that block: at width 100 and block width 3
        // there are 33 blocks, and x = 99 goes to column 32, not 33. goDownOneLevel() clamps in
        // the same way, so labels and histograms agree.
        const int blockRow = std::min(y / firstHeight, firstY - 1);
        for (int x = 0; x < width; ++x)
        {
            const int blockColumn = std::min(x / firstWidth, firstX - 1);
            ++count(1, blockRow, blockColumn);
            ++histogram(1, blockRow, blockColumn)[binAt(y, x)];
        }
    }

    // Each parent block sums its children; the last row and column of parents also take the odd
    // child row or column that reaches to the image edge.
    for (int level = 1; level < numberOfLevels; ++level)
    {
        // Levels have to be built upwards, because each one is complete only when all its children
        // have been added, and it is then the child of the next.
        const int parentsX = getBlocksX(level + 1), parentsY = getBlocksY(level + 1);
        for (int i = 0; i < getBlocksY(level); ++i)
            for (int j = 0; j < getBlocksX(level); ++j)
            {
                const int pi = std::min(i / 2, parentsY - 1), pj = std::min(j / 2, parentsX - 1);
                count(level + 1, pi, pj) += count(level, i, j);
                const int32_t* child = histogram(level, i, j);
                int32_t* parent = histogram(level + 1, pi, pj);
                for (int b = 0; b < histogramSize; ++b)
                    parent[b] += child[b];
            }
    }
    histogramsReady = true;
}

// Hands the labels on to the next finer grid: each block takes the label of the parent it lies in,
// and at level 0 each pixel takes that of its level 1 block.
void SEEDSRevised::goDownOneLevel()
{
    const int level = --currentLevel;
    if (level < 0)
        return;
    const int parentsX = blocksX, parentsY = blocksY;
    // The finer grid is written into the same array the coarse one is read from, so the parents
    // must be copied out first.
    std::vector<int32_t> parents(size_t(parentsX) * size_t(parentsY));
    for (int i = 0; i < parentsY; ++i)
        std::memcpy(parents.data() + size_t(i) * size_t(parentsX), &labelAt(i, 0), size_t(parentsX) * 4);
    auto parentLabel = [&](int i, int j)
    { return parents[size_t(std::min(i, parentsY - 1)) * size_t(parentsX) + size_t(std::min(j, parentsX - 1))]; };

    if (level > 0)
    {
        blocksX = getBlocksX(level);
        blocksY = getBlocksY(level);
        for (int i = 0; i < blocksY; ++i)
            for (int j = 0; j < blocksX; ++j)
                labelAt(i, j) = parentLabel(i / 2, j / 2);
        blockWidth = getBlockWidth(level);
        blockHeight = getBlockHeight(level);
        return;
    }
    const int firstWidth = getBlockWidth(1), firstHeight = getBlockHeight(1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            labelAt(y, x) = parentLabel(y / firstHeight, x / firstWidth);
    // Pixels are treated as blocks of 1 x 1, so update() and its neighbour tests work unchanged at
    // level 0.
    blocksX = width;
    blocksY = height;
    blockWidth = blockHeight = 1;
}

// The block levels end at level 0, which the pixel passes require. A second call finds no block
// levels left and only adds pixel passes.
void SEEDSRevised::iterate(int iterations)
{
    runBlockLevels(iterations);
    runPixelPasses(iterations);
}

void SEEDSRevised::runBlockLevels(int iterations)
{
    if (!labelsReady || !histogramsReady)
        return;
    while (currentLevel > 0)
    {
        // The flags are indexed by grid position, so those of the coarser level mean nothing here
        // and every unit has to be looked at once.
        resetFlags();
        for (int pass = 0; pass < iterations; ++pass)
            for (int i = 0; i < blocksY; ++i)
                for (int j = 0; j < blocksX; ++j)
                    updateBlock(i, j);
        goDownOneLevel();
    }
}

void SEEDSRevised::runPixelPasses(int iterations)
{
    if (!labelsReady || !histogramsReady || currentLevel != 0)
        return;
    // Moves take effect at once, so units visited later in the same pass already see the new
    // labels and counts. There are two passes for each requested iteration.
    resetFlags();
    for (int pass = 0; pass < 2 * iterations; ++pass)
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                updatePixel(i, j);
}

// Marks every unit of the current grid as waiting; rows are width apart whatever the level.
void SEEDSRevised::resetFlags()
{
    for (int i = 0; i < blocksY; ++i)
        std::memset(flags.data() + size_t(i) * size_t(width), 1, size_t(blocksX));
}

void SEEDSRevised::updateBlock(int row, int column)
{
    update<false>(row, column);
}

void SEEDSRevised::updatePixel(int row, int column)
{
    update<true>(row, column);
}

// Offers one unit to the superpixels of its four neighbours and moves it to the one with the
// highest gain, if any qualifies. Blocks are scored by histogram overlap and must beat their own
// superpixel by more than minimumConfidence; pixels only need a gain above 0.
template <bool pixelLevel> void SEEDSRevised::update(int i, int j)
{
    uint8_t& flag = flags[size_t(i) * size_t(width) + size_t(j)];
    if (flag == 0)
        return;
    // Cleared before the tests, so a unit that stays put is passed over until a move beside it
    // raises the flag again.
    flag = 0;

    // On the border of the grid the neighbour becomes the unit itself, whose label is its own, so
    // it is never a candidate.
    const int down = std::min(i + 1, blocksY - 1), up = std::max(i - 1, 0);
    const int right = std::min(j + 1, blocksX - 1), left = std::max(j - 1, 0);
    const int32_t own = labelAt(i, j);
    if (labelAt(down, j) == own && labelAt(up, j) == own && labelAt(i, right) == own && labelAt(i, left) == own)
        return;

    const int top = numberOfLevels;
    // Undoes the numbering of createLabels(): with 20 top blocks per row, label 43 is row 2,
    // column 3.
    const int sy = own / topBlocksX, sx = own % topBlocksX;
    // For blocks the quotient is the superpixel's size in units of this block: 800 pixels over a
    // block of 100 count as 8.
    if (pixelLevel ? count(top, sy, sx) <= minimumSize : count(top, sy, sx) / count(currentLevel, i, j) <= minimumSize)
        return; // a superpixel never gives away its last unit

    const float ownScore = pixelLevel ? pixelProbabilityOwn(i, j, sy, sx) : blockIntersectionOwn(i, j, sy, sx);
    struct Candidate
    {
        Direction direction;
        int row, column;
    };
    const Candidate candidates[4] = {{moveDown, down, j}, {moveUp, up, j}, {moveRight, i, right}, {moveLeft, i, left}};
    float best = 0.0f;
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : candidates)
    {
        const int32_t label = labelAt(candidate.row, candidate.column);
        if (label == own || wouldSplit(i, j, candidate.direction))
            continue;
        const int ny = label / topBlocksX, nx = label % topBlocksX;
        if (pixelLevel)
        {
            const float other = pixelProbabilityOther(i, j, ny, nx);
            const float gain = pixelMoveGain(i, j, candidate.row, candidate.column, ownScore, other);
            if (gain > 0.0f && gain > best)
            {
                best = gain;
                chosen = &candidate;
            }
        }
        else
        {
            const float gain = blockIntersectionOther(i, j, ny, nx);
            // The strict comparison with best keeps the first of equal gains, in the order down,
            // up, right, left.
            if (gain > minimumConfidence + ownScore && gain > best)
            {
                best = gain;
                chosen = &candidate;
            }
        }
    }
    if (chosen == nullptr || best <= 0.0f)
        return;
    const int32_t target = labelAt(chosen->row, chosen->column);
    const int ny = target / topBlocksX, nx = target % topBlocksX;
    if (pixelLevel)
        movePixel(i, j, chosen->row, chosen->column, sy, sx, ny, nx, down, up, right, left);
    else
        moveBlock(i, j, chosen->row, chosen->column, sy, sx, ny, nx, down, up, right, left);
}

// Tells whether taking the unit out could cut its superpixel in two. It looks only at the
// neighbours beside the unit and on the side away from the move, so it may also refuse a move
// where the parts are joined further off.
bool SEEDSRevised::wouldSplit(int i, int j, Direction direction) const
{
    const int32_t own = labelAt(i, j);
    // Positions past the current grid read -1, so a unit on the grid's edge is never taken as
    // connected through itself.
    const int above = i == 0 ? -1 : i - 1, below = i >= blocksY - 1 ? -1 : i + 1;
    const int leftColumn = j == 0 ? -1 : j - 1, rightColumn = j >= blocksX - 1 ? -1 : j + 1;
    auto at = [this](int row, int column) { return row < 0 || column < 0 ? -1 : labelAt(row, column); };

    int32_t opposite, across1, across2, diagonal1, diagonal2;
    switch (direction)
    {
    case moveDown:
    case moveUp:
    {
        const int side = direction == moveDown ? above : below;
        opposite = at(side, j);
        across1 = at(i, leftColumn);
        across2 = at(i, rightColumn);
        diagonal1 = at(side, leftColumn);
        diagonal2 = at(side, rightColumn);
        break;
    }
    default:
    {
        const int side = direction == moveRight ? leftColumn : rightColumn;
        opposite = at(i, side);
        across1 = at(above, j);
        across2 = at(below, j);
        diagonal1 = at(above, side);
        diagonal2 = at(below, side);
        break;
    }
    }
    // First case: both side neighbours belong to the superpixel but the one behind does not, so
    // they meet only through this unit. The other two: a side neighbour and the one behind belong
    // to it, but the corner between them does not.
    return (opposite != own && across1 == own && across2 == own) ||
           (diagonal1 != own && across1 == own && opposite == own) ||
           (diagonal2 != own && opposite == own && across2 == own);
}

// Overlap of the block's colour shares with those of its superpixel, from 0 for nothing in common
// to 1 for equal shares. The block is taken out of the superpixel first, as it would otherwise be
// compared partly with itself.
float SEEDSRevised::blockIntersectionOwn(int i, int j, int sy, int sx)
{
    const int top = numberOfLevels;
    const int a = count(currentLevel, i, j), p = count(top, sy, sx);
    const int32_t* block = histogram(currentLevel, i, j);
    const int32_t* superpixel = histogram(top, sy, sx);
    float sum = 0.0f;
    for (int b = 0; b < histogramSize; ++b)
    {
        const int h = block[b], s = superpixel[b];
        // With 5 of the block's 10 pixels in this bin and 11 of the superpixel's 40, the term is
        // min(0.5, 6 / 30) = 0.2. s > h also means the superpixel has pixels beyond the block, so
        // p - a is not 0.
        if (h > 0 && s > h)
            sum += std::min(float(h) / float(a), float(s - h) / float(p - a));
    }
    return sum;
}

// The same overlap with a neighbouring superpixel; the block is not part of it, so nothing is
// subtracted.
float SEEDSRevised::blockIntersectionOther(int i, int j, int ny, int nx)
{
    const int top = numberOfLevels;
    const int a = count(top, ny, nx), b = count(currentLevel, i, j);
    const int32_t* block = histogram(currentLevel, i, j);
    const int32_t* superpixel = histogram(top, ny, nx);
    float sum = 0.0f;
    for (int bin = 0; bin < histogramSize; ++bin)
    {
        const int h = block[bin], s = superpixel[bin];
        if (h > 0 && s > 0)
            sum += std::min(float(s) / float(a), float(h) / float(b));
    }
    return sum;
}

// Share of the superpixel's pixels that fall in this pixel's colour bin: 30 of 200 give 0.15.
float SEEDSRevised::binShare(int i, int j, int sy, int sx) noexcept
{
    return float(histogram(numberOfLevels, sy, sx)[binAt(i, j)]) / float(count(numberOfLevels, sy, sx));
}

float SEEDSRevised::pixelProbabilityOwn(int i, int j, int sy, int sx)
{
    return binShare(i, j, sy, sx);
}

float SEEDSRevised::pixelProbabilityOther(int i, int j, int sy, int sx)
{
    return binShare(i, j, sy, sx);
}

// Counts both labels in a window that reaches neighbourhoodSize around the pixel and its target
// together. With a size of 1, pixel (5, 5) and target (5, 6) it covers rows 4 to 6 and columns 4
// to 7, 12 places. It is cut off at the grid's edges.
void SEEDSRevised::countWindowLabels(int i, int j, int ti, int tj, int& own, int& other) const
{
    const int n = neighbourhoodSize;
    const int rowFrom = std::max(std::min(i, ti) - n, 0), rowTo = std::min(std::max(i, ti) + n + 1, blocksY);
    const int columnFrom = std::max(std::min(j, tj) - n, 0), columnTo = std::min(std::max(j, tj) + n + 1, blocksX);
    const int32_t ownLabel = labelAt(i, j), targetLabel = labelAt(ti, tj);
    own = other = 0;
    for (int r = rowFrom; r < rowTo; ++r)
        for (int c = columnFrom; c < columnTo; ++c)
        {
            const int32_t label = labelAt(r, c);
            if (label == ownLabel)
                ++own;
            else if (label == targetLabel)
                ++other;
        }
}

float SEEDSRevised::pixelMoveGain(int i, int j, int ti, int tj, float own, float other)
{
    if (neighbourhoodSize <= 0)
        return other - own;
    int ownCount = 0, otherCount = 0;
    countWindowLabels(i, j, ti, tj, ownCount, otherCount);
    // Each share is weighted by how often its label occurs nearby, which favours smooth borders: 7
    // * 0.2 against 5 * 0.15 is a gain of 0.65.
    return float(otherCount) * other - float(ownCount) * own;
}

namespace
{
/** After a move: the unit and every 4-neighbour of another label need another look. */
void flagAfterMove(std::vector<uint8_t>& flags, const std::vector<int32_t>& labels, int width, int i, int j, int down,
                   int up, int right, int left)
{
    const auto index = [width](int r, int c) { return size_t(r) * size_t(width) + size_t(c); };
    // Reads the new label, so the move must already be written to labels when this is called.
    const int32_t label = labels[index(i, j)];
    flags[index(i, j)] = 1;
    const int neighbours[4][2] = {{down, j}, {up, j}, {i, right}, {i, left}};
    for (const auto& n : neighbours)
        if (labels[index(n[0], n[1])] != label)
            flags[index(n[0], n[1])] = 1;
}
} // namespace

// Moves the block's pixels and bins from the old superpixel's totals to the new one's, so that the
// top level matches the labels again before the next unit is scored.
void SEEDSRevised::moveBlock(int i, int j, int ti, int tj, int sy, int sx, int ny, int nx, int down, int up, int right,
                             int left)
{
    const int top = numberOfLevels;
    labelAt(i, j) = labelAt(ti, tj);
    const int moved = count(currentLevel, i, j);
    count(top, sy, sx) -= moved;
    count(top, ny, nx) += moved;
    // The block's own histogram does not change, since it describes fixed pixels. It never is one
    // of the two top-level ones, because moves start below the top level.
    const int32_t* block = histogram(currentLevel, i, j);
    int32_t* from = histogram(top, sy, sx);
    int32_t* to = histogram(top, ny, nx);
    for (int b = 0; b < histogramSize; ++b)
    {
        from[b] -= block[b];
        to[b] += block[b];
    }
    flagAfterMove(flags, labels, width, i, j, down, up, right, left);
}

// The single-pixel form of moveBlock(): one count and one bin change on each side.
void SEEDSRevised::movePixel(int i, int j, int ti, int tj, int sy, int sx, int ny, int nx, int down, int up, int right,
                             int left)
{
    const int top = numberOfLevels;
    labelAt(i, j) = labelAt(ti, tj);
    --count(top, sy, sx);
    ++count(top, ny, nx);
    --histogram(top, sy, sx)[binAt(i, j)];
    ++histogram(top, ny, nx)[binAt(i, j)];
    flagAfterMove(flags, labels, width, i, j, down, up, right, left);
}

//==================================================================================================
SEEDSRevisedMeanPixels::SEEDSRevisedMeanPixels(const SxImageRgbaBytes& source, int minimumWidth, int minimumHeight,
                                               int binCount, int levels, int neighbourhood, float confidence,
                                               float weight)
    : SEEDSRevised(source, levels, minimumWidth, minimumHeight, binCount, neighbourhood, confidence),
      spatialWeight(weight)
{
}

SEEDSRevisedMeanPixels::SEEDSRevisedMeanPixels(const SxImageRgbaBytes& source, int numberOfSuperpixels, int binCount,
                                               int neighbourhood, float confidence, float weight)
    : SEEDSRevised(source, numberOfSuperpixels, binCount, neighbourhood, confidence), spatialWeight(weight)
{
}

// The means are taken between the two stages, because only at level 0 does every pixel have a
// label; from then on movePixel() keeps them up to date.
void SEEDSRevisedMeanPixels::iterate(int iterations)
{
    runBlockLevels(iterations);
    if (labelsReady && histogramsReady)
        computeMeans();
    runPixelPasses(iterations);
}

// Stores five features per pixel, three colour bytes, x and y, and adds them up per superpixel.
// Sums are kept rather than means, so a move is one addition and one subtraction.
void SEEDSRevisedMeanPixels::computeMeans()
{
    featureCount = channels + 2;
    const size_t features = size_t(featureCount);
    pixelFeatures.assign(size_t(width) * size_t(height) * features, 0.0f);
    superpixelSums.assign(size_t(topBlocksX) * size_t(topBlocksY) * features, 0.0f);
    for (int i = 0; i < height; ++i)
    {
        const uint8_t* row = image.getLinePointer(i);
        for (int j = 0; j < width; ++j)
        {
            float* f = pixelFeatures.data() + (size_t(i) * size_t(width) + size_t(j)) * features;
            f[0] = row[j * 4 + 3];
            f[1] = row[j * 4 + 2];
            f[2] = row[j * 4 + 1];
            f[3] = float(j);
            f[4] = float(i);
            const int32_t label = labelAt(i, j);
            float* sums = superpixelSums.data() + size_t(label) * features; // label = sy * topBlocksX + sx
            for (size_t k = 0; k < features; ++k)
                sums[k] += f[k];
        }
    }
    meansReady = true;
    // 65025 is 255 squared, so this is the largest possible squared colour distance, and the next
    // line is the squared image diagonal. Dividing by them brings both distances to a scale of 0
    // to 1.
    colourNormaliser = float(channels) * 65025.0f;
    spatialNormaliser = float(width * width + height * height);
}

// Squared distance of the pixel from the superpixel's mean, so smaller is better. A difference of
// 51 in each of three channels gives 7803 / 195075 = 0.04.
float SEEDSRevisedMeanPixels::pixelDistance(int i, int j, int sy, int sx) const
{
    const size_t features = size_t(featureCount);
    // The base class's pixel count is the divisor, so counts and sums have to change together.
    const float n = float(counts[size_t(numberOfLevels)][size_t(sy) * size_t(topBlocksX) + size_t(sx)]);
    const float* sums = superpixelSums.data() + (size_t(sy) * size_t(topBlocksX) + size_t(sx)) * features;
    const float* f = pixelFeatures.data() + (size_t(i) * size_t(width) + size_t(j)) * features;
    float colour = 0.0f;
    for (int k = 0; k < (channels == 1 ? 1 : 3); ++k)
    {
        const float d = sums[k] / n - f[k];
        colour += d * d;
    }
    if (!(spatialWeight > 0.0f))
        return colour / colourNormaliser;
    const float dr = sums[4] / n - f[4], dc = sums[3] / n - f[3];
    const float spatial = dr * dr + dc * dc;
    // A weight of 1 leaves only position, and 0 leaves only colour, through the return above.
    return spatial / spatialNormaliser * spatialWeight + (1.0f - spatialWeight) * colour / colourNormaliser;
}

float SEEDSRevisedMeanPixels::pixelProbabilityOwn(int i, int j, int sy, int sx)
{
    return pixelDistance(i, j, sy, sx);
}

float SEEDSRevisedMeanPixels::pixelProbabilityOther(int i, int j, int sy, int sx)
{
    return pixelDistance(i, j, sy, sx);
}

// The signs are the reverse of the base class because these are distances. Dividing by the label
// counts favours the label seen more often nearby: 0.04 / 4 - 0.03 / 6 = 0.005.
float SEEDSRevisedMeanPixels::pixelMoveGain(int i, int j, int ti, int tj, float own, float other)
{
    if (neighbourhoodSize <= 0)
        return own - other;
    int ownCount = 0, otherCount = 0;
    countWindowLabels(i, j, ti, tj, ownCount, otherCount);
    return own / float(std::max(ownCount, 1)) - other / float(std::max(otherCount, 1));
}

void SEEDSRevisedMeanPixels::movePixel(int i, int j, int ti, int tj, int sy, int sx, int ny, int nx, int down, int up,
                                       int right, int left)
{
    SEEDSRevised::movePixel(i, j, ti, tj, sy, sx, ny, nx, down, up, right, left);
    // Until computeMeans() has run there are no sums to adjust.
    if (!meansReady)
        return;
    const size_t features = size_t(featureCount);
    const float* f = pixelFeatures.data() + (size_t(i) * size_t(width) + size_t(j)) * features;
    float* from = superpixelSums.data() + (size_t(sy) * size_t(topBlocksX) + size_t(sx)) * features;
    float* to = superpixelSums.data() + (size_t(ny) * size_t(topBlocksX) + size_t(nx)) * features;
    for (size_t k = 0; k < features; ++k)
    {
        from[k] -= f[k];
        to[k] += f[k];
    }
}

//==================================================================================================
namespace
{
// Gives -1 when there are no labels or all are negative; the callers size their tables with that
// in mind.
int32_t largestLabel(const int32_t* labels, size_t count)
{
    int32_t largest = -1;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, labels[i]);
    return largest;
}
} // namespace

// Negative labels are not counted: 3, 3, -1, 7 gives 2.
int countDistinctLabels(const int32_t* labels, int rows, int columns)
{
    const size_t count = size_t(std::max(rows, 0)) * size_t(std::max(columns, 0));
    std::vector<uint8_t> seen(size_t(std::max(largestLabel(labels, count), 0)) + 1, 0);
    int distinct = 0;
    for (size_t i = 0; i < count; ++i)
        if (labels[i] >= 0 && !seen[size_t(labels[i])])
        {
            seen[size_t(labels[i])] = 1;
            ++distinct;
        }
    return distinct;
}

// Numbers the labels from 0 in the order they first appear and leaves negative ones alone: 7, 7,
// 2, -1, 7 becomes 0, 0, 1, -1, 0.
void relabelConsecutive(int32_t* labels, int rows, int columns)
{
    const size_t count = size_t(std::max(rows, 0)) * size_t(std::max(columns, 0));
    std::vector<int32_t> renumbered(size_t(std::max(largestLabel(labels, count), 0)) + 1, -1);
    int32_t next = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (labels[i] < 0)
            continue;
        int32_t& number = renumbered[size_t(labels[i])];
        if (number < 0)
            number = next++;
        labels[i] = number;
    }
}

void paintLabelsRandom(const int32_t* labels, SxImageRgbaBytes& image)
{
    const size_t count = size_t(image.width) * size_t(image.height);
    const int32_t largest = largestLabel(labels, count);
    // The first entry is a spare, which is why labels are looked up one place further on; the
    // table is not empty even when the largest label is -1.
    std::vector<uint8_t> table((size_t(largest) + 2) * 3);
    for (auto& value : table)
        value = uint8_t(std::rand() % 256);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* p = image.data + i * 4;
        if (labels[i] < 0)
        {
            p[1] = p[2] = p[3] = 0;
            continue;
        }
        const uint8_t* entry = table.data() + (size_t(labels[i]) + 1) * 3;
        p[1] = entry[2];
        p[2] = entry[1];
        p[3] = entry[0];
    }
}

// Needs two passes, since all pixels of a label must be summed before the first is overwritten.
// Byte 0 of each pixel is left as it was.
void paintLabelsMean(const int32_t* labels, SxImageRgbaBytes& image)
{
    const size_t count = size_t(image.width) * size_t(image.height);
    const size_t entries = size_t(largestLabel(labels, count) + 1);
    std::vector<int64_t> sums(entries * 4, 0); // red, green, blue, pixel count
    for (size_t i = 0; i < count; ++i)
        if (labels[i] >= 0)
        {
            int64_t* sum = sums.data() + size_t(labels[i]) * 4;
            for (int c = 0; c < 3; ++c)
                sum[c] += image.data[i * 4 + 1 + size_t(c)];
            ++sum[3];
        }
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* p = image.data + i * 4;
        if (labels[i] < 0)
        {
            p[1] = p[2] = p[3] = 0;
            continue;
        }
        const int64_t* sum = sums.data() + size_t(labels[i]) * 4;
        for (int c = 0; c < 3; ++c)
            p[1 + c] = uint8_t(sum[c] / sum[3]);
    }
}

SxImageRgbaBytes* drawLabelContours(const int32_t* labels, const SxImageRgbaBytes& image, const int32_t colour[3])
{
    SxImageRgbaBytes* result = image.clone();
    const int width = image.width, height = image.height;
    const uint32_t contour = sxPackColour(0, uint8_t(colour[2]), uint8_t(colour[1]), uint8_t(colour[0]));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int32_t* here = labels + size_t(y) * size_t(width) + size_t(x);
            // Both sides of a border are marked, so contours are two pixels wide. The position
            // tests come first to keep the reads inside the array.
            const bool edge = (y > 0 && here[-width] != *here) || (y < height - 1 && here[width] != *here) ||
                              (x > 0 && here[-1] != *here) || (x < width - 1 && here[1] != *here);
            if (edge)
                result->setPixel(contour, x, y);
        }
    return result;
}

void superpixelRandomColours(SxImageRgbaBytes& image, int numberOfSuperpixels, int iterations, int numberOfBins,
                             int neighbourhoodSize, float minimumConfidence, float spatialWeight)
{
    SEEDSRevisedMeanPixels seeds(image, numberOfSuperpixels, numberOfBins, neighbourhoodSize, minimumConfidence,
                                 spatialWeight);
    seeds.initialize();
    seeds.iterate(iterations);
    // Only after the last iteration, because the new numbers no longer give a superpixel's place
    // in the top grid.
    relabelConsecutive(seeds.getLabels(), seeds.getHeight(), seeds.getWidth());
    paintLabelsRandom(seeds.getLabels(), image);
}

void superpixelMeanColours(SxImageRgbaBytes& image, int numberOfSuperpixels, int iterations, int numberOfBins,
                           int neighbourhoodSize, float minimumConfidence, float spatialWeight)
{
    SEEDSRevisedMeanPixels seeds(image, numberOfSuperpixels, numberOfBins, neighbourhoodSize, minimumConfidence,
                                 spatialWeight);
    seeds.initialize();
    seeds.iterate(iterations);
    // Averages the picture's own bytes, so the labels need no renumbering; a gap in the numbers
    // only leaves an unused entry.
    paintLabelsMean(seeds.getLabels(), image);
}
