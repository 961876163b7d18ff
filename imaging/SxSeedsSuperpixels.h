#pragma once
// Hierarchical superpixels by energy-driven sampling. The image starts as a grid of large blocks,
// each one superpixel; blocks of ever smaller levels move between neighbouring superpixels when
// their colour histogram fits the neighbour better, and finally single pixels move the same way.
// A local test refuses every move that would cut a superpixel in two. Colours are those of a Lab
// copy of the image (convertRgbToLabOnGpu), quantised into equal-frequency bins per channel.
//
// Use: construct, initialize, iterate, then read getLabels (height rows of width labels). Levels
// are numbered 1 .. L; a block of level l is (minimum width x 2^(l-1)) x (minimum height x 2^(l-1))
// pixels and the last block of each row and column reaches to the image edge. When the image is
// smaller than one top block, initialize lowers the level count until one fits; when it is smaller
// than one minimum block, the whole image is one superpixel and nothing moves.
//
// One thread at a time; the Lab conversion takes the GPU context on the calling thread.
#include "foundation/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <vector>

class SEEDSRevised
{
public:
    /** Copies the image and converts the copy to Lab. */
    SEEDSRevised(const SxImageRgbaBytes& image, int numberOfLevels, int minimumBlockWidth, int minimumBlockHeight,
                 int numberOfBins, int neighbourhoodSize, float minimumConfidence);

    /** Chooses the level count (2 .. 12) and the minimum block (w, h in 2 .. 4, |w - h| <= 1) whose
        top grid comes nearest the requested number of superpixels (the first of equally near ones). */
    SEEDSRevised(const SxImageRgbaBytes& image, int numberOfSuperpixels, int numberOfBins, int neighbourhoodSize,
                 float minimumConfidence);

    virtual ~SEEDSRevised() = default;
    SEEDSRevised(const SEEDSRevised&) = delete;
    SEEDSRevised& operator=(const SEEDSRevised&) = delete;

    /** The top-level labels, the block histograms, and the first step down. */
    virtual void initialize();

    /** iterations passes over each block level (going down a level after each), then 2 x iterations
        passes over the pixels. At level 0 only the pixel passes run. */
    virtual void iterate(int iterations);

    /** height x width labels, row by row (owned by this object). At a block level only the top-left
        blocksY x blocksX entries are meaningful. */
    const int32_t* getLabels() const noexcept { return labels.data(); }
    int32_t* getLabels() noexcept { return labels.data(); }

    int getCurrentLevel() const noexcept { return currentLevel; }
    int getNumberOfLevels() const noexcept { return numberOfLevels; }
    int getMinimumBlockWidth() const noexcept { return minimumBlockWidth; }
    int getMinimumBlockHeight() const noexcept { return minimumBlockHeight; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    /** The number of top blocks the parameters give (after the level count is fitted to the image). */
    int getNumberOfSuperpixels() const;
    int getBlockWidth(int level) const noexcept { return minimumBlockWidth << (level - 1); }
    int getBlockHeight(int level) const noexcept { return minimumBlockHeight << (level - 1); }
    int getBlocksX(int level) const noexcept { return width / getBlockWidth(level); }
    int getBlocksY(int level) const noexcept { return height / getBlockHeight(level); }

    /** Whether the Lab conversion worked; on failure the superpixels follow the RGB bytes. */
    const juce::Result& getLabConversionResult() const noexcept { return labConversion; }

    // Before initialize only.
    void setNumberOfLevels(int levels) { numberOfLevels = std::max(levels, 1); }
    void setMinimumBlockSize(int blockWidth, int blockHeight);
    void setMinimumConfidence(float confidence) { minimumConfidence = confidence; }
    void setNumberOfBins(int bins) { numberOfBins = std::max(bins, 1); }
    void setNeighbourhoodSize(int size) { neighbourhoodSize = size; }

protected:
    enum Direction
    {
        moveDown,
        moveUp,
        moveRight,
        moveLeft
    };

    virtual void updateBlock(int row, int column);
    virtual void updatePixel(int row, int column);
    virtual void resetFlags();
    virtual float blockIntersectionOwn(int row, int column, int superpixelRow, int superpixelColumn);
    virtual float blockIntersectionOther(int row, int column, int superpixelRow, int superpixelColumn);
    virtual void moveBlock(int row, int column, int toRow, int toColumn, int fromSpRow, int fromSpColumn, int toSpRow,
                           int toSpColumn, int down, int up, int right, int left);
    virtual float pixelProbabilityOwn(int row, int column, int superpixelRow, int superpixelColumn);
    virtual float pixelProbabilityOther(int row, int column, int superpixelRow, int superpixelColumn);
    virtual float pixelMoveGain(int row, int column, int toRow, int toColumn, float own, float other);
    virtual void movePixel(int row, int column, int toRow, int toColumn, int fromSpRow, int fromSpColumn, int toSpRow,
                           int toSpColumn, int down, int up, int right, int left);

    void createLabels();
    void createHistograms();
    void goDownOneLevel();
    void runBlockLevels(int iterations);
    void runPixelPasses(int iterations);

    /** True when moving the unit at (row, column) in the direction would cut its superpixel locally:
        the side opposite the move is read, positions past the current grid reading as -1. */
    bool wouldSplit(int row, int column, Direction direction) const;

    /** Counts, over the window around both positions, the labels equal to the unit's own (own) and
        those equal to the target's but not the unit's (other). */
    void countWindowLabels(int row, int column, int toRow, int toColumn, int& own, int& other) const;

    int32_t& labelAt(int row, int column) noexcept { return labels[size_t(row) * size_t(width) + size_t(column)]; }
    int32_t labelAt(int row, int column) const noexcept { return labels[size_t(row) * size_t(width) + size_t(column)]; }
    int32_t* histogram(int level, int row, int column) noexcept;
    int32_t& count(int level, int row, int column) noexcept;
    /** The share of the superpixel's pixels that fall into the pixel's colour bin. */
    float binShare(int row, int column, int superpixelRow, int superpixelColumn) noexcept;
    int32_t binAt(int row, int column) const noexcept { return bins[size_t(row) * size_t(width) + size_t(column)]; }

    SxImageRgbaBytes image;
    juce::Result labConversion = juce::Result::ok();
    int32_t height = 0, width = 0;
    int32_t numberOfLevels = 1;
    int32_t minimumBlockWidth = 1, minimumBlockHeight = 1;
    int32_t minimumSize = 1;
    int32_t neighbourhoodSize = 0;
    float minimumConfidence = 0.0f;
    int32_t numberOfBins = 1;
    std::vector<int32_t> labels;
    int32_t currentLevel = 0;
    int32_t blockWidth = 0, blockHeight = 0, blocksX = 0, blocksY = 0;
    int32_t topBlocksX = 0, topBlocksY = 0, topBlockWidth = 0, topBlockHeight = 0;
    bool labelsReady = false;
    std::vector<std::vector<int32_t>> histograms; // [level][block row][block column][bin], level 0 unused
    std::vector<std::vector<int32_t>> counts;     // [level][block row][block column]
    int32_t channels = 3;
    int32_t histogramSize = 1;
    std::vector<int32_t> bins;
    bool histogramsReady = false;
    std::vector<uint8_t> flags;

private:
    template <bool pixelLevel> void update(int row, int column);
    void fitLevelsToImage();
};

/** The variant whose pixel moves compare a pixel with each candidate superpixel's mean colour and
    mean position (lower distance is better); the block levels are those of the base. spatialWeight
    0 uses the colour alone, 1 the position alone. */
class SEEDSRevisedMeanPixels : public SEEDSRevised
{
public:
    SEEDSRevisedMeanPixels(const SxImageRgbaBytes& image, int minimumBlockWidth, int minimumBlockHeight,
                           int numberOfBins, int numberOfLevels, int neighbourhoodSize, float minimumConfidence,
                           float spatialWeight);
    SEEDSRevisedMeanPixels(const SxImageRgbaBytes& image, int numberOfSuperpixels, int numberOfBins,
                           int neighbourhoodSize, float minimumConfidence, float spatialWeight);

    /** As the base, with the means computed after the last block level, before the pixel passes. */
    void iterate(int iterations) override;

    void setSpatialWeight(float weight) { spatialWeight = weight; }

    /** Every pixel's features (Lab bytes 3, 2, 1, column, row) and their sums per superpixel. */
    virtual void computeMeans();

    /** The distance of pixel (row, column) from the superpixel's mean (both probability slots). */
    float pixelDistance(int row, int column, int superpixelRow, int superpixelColumn) const;

protected:
    float pixelProbabilityOwn(int row, int column, int superpixelRow, int superpixelColumn) override;
    float pixelProbabilityOther(int row, int column, int superpixelRow, int superpixelColumn) override;
    float pixelMoveGain(int row, int column, int toRow, int toColumn, float own, float other) override;
    void movePixel(int row, int column, int toRow, int toColumn, int fromSpRow, int fromSpColumn, int toSpRow,
                   int toSpColumn, int down, int up, int right, int left) override;

    int32_t featureCount = 5;
    std::vector<float> pixelFeatures;  // [row][column][feature]
    std::vector<float> superpixelSums; // [superpixel row][superpixel column][feature]
    bool meansReady = false;
    float colourNormaliser = 1.0f;
    float spatialWeight = 0.0f;
    float spatialNormaliser = 1.0f;
};

// Operations on label arrays of rows x columns int32 values, row by row. Negative labels are
// skipped (left as they are, not counted; the painters paint them black).

/** The number of distinct non-negative labels. */
int countDistinctLabels(const int32_t* labels, int rows, int columns);

/** Renumbers the non-negative labels to 0, 1, 2 ... in order of first appearance. */
void relabelConsecutive(int32_t* labels, int rows, int columns);

/** The image's red, green and blue replaced by a rand() colour per label (alpha stays). */
void paintLabelsRandom(const int32_t* labels, SxImageRgbaBytes& image);

/** The image's red, green and blue replaced by each label's truncated mean colour (alpha stays). */
void paintLabelsMean(const int32_t* labels, SxImageRgbaBytes& image);

/** A copy of the image (the caller holds its reference) whose contour pixels, those with a 4-neighbour
    of another label, are set to alpha 0 and the colour (blue, green, red: the low byte of each). */
SxImageRgbaBytes* drawLabelContours(const int32_t* labels, const SxImageRgbaBytes& image, const int32_t colour[3]);

/** Superpixels of the image painted in random colours, in place. */
void superpixelRandomColours(SxImageRgbaBytes& image, int numberOfSuperpixels, int iterations, int numberOfBins,
                             int neighbourhoodSize, float minimumConfidence, float spatialWeight);

/** Superpixels of the image painted in their mean colours, in place. */
void superpixelMeanColours(SxImageRgbaBytes& image, int numberOfSuperpixels, int iterations, int numberOfBins,
                           int neighbourhoodSize, float minimumConfidence, float spatialWeight);
