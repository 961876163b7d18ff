#include "gpu/library/GfxRoughenImage.h"

#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxBandViews.h"
#include "imaging/SxGrain.h"

void generateRoughenRows(SxImageAlphaByte& view, float size, float scale, int seed, float columnOffset, float rowOffset)
{
    generateCoarseGrainRows(view, size, scale, seed, columnOffset, rowOffset);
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
    if (mask.data == nullptr || mask.width <= 0 || mask.height <= 0)
        return;
    const int half = mask.height / 2;
    MaskBandView top(mask, 0, half);
    MaskBandView bottom(mask, half, mask.height - half);
    {
        // Declared after the views, so it is joined and gone before they are.
        GenerateRoughenImageThread worker(top.view, size, scale, seed, 0.0f, 0.0f);
        const bool started = half > 0 && worker.startThread();
        if (half > 0 && !started)
            worker.run(); // no thread to be had: the caller fills the band itself
        generateRoughenRows(bottom.view, size, scale, seed, 0.0f, float(half));
        // No time-out: the worker writes into the caller's mask until it is done.
        if (started)
            worker.waitForThreadToExit(-1);
    }
}
