#pragma once
// Steps of the pastel renders that hold no state: the underpainting and the step timer.
#include "foundation/SxImageRgbaBytes.h"

#include <chrono>

/** The pastel underpainting: a copy of the colour source smoothed by three rounds of the grid
    bilateral blur (spatial sigma 8, range sigma 18, a grid of 8 percent of each side), resized to
    width x height (bilinear when enlarging). New image; the caller holds its reference. */
SxImageRgbaBytes* makePastelUnderpainting(const SxImageRgbaBytes& colourSource, int width, int height);

/** Adds the milliseconds between its construction and its end to a running total. */
class PastelStepClock
{
public:
    explicit PastelStepClock(double& total) : total(total), start(std::chrono::steady_clock::now()) {}
    ~PastelStepClock()
    {
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    PastelStepClock(const PastelStepClock&) = delete;
    PastelStepClock& operator=(const PastelStepClock&) = delete;

private:
    double& total;
    std::chrono::steady_clock::time_point start;
};
