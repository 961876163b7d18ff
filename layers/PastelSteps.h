#pragma once
// Steps of the pastel renders that hold no state: the underpainting, the step timer and the key
// that tells a kept step from a stale one.
#include "foundation/SxImageFingerprint.h"
#include "foundation/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstring>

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

/** A running 64-bit key of everything a kept step was made from: two steps of equal keys were made
    from the same pictures and numbers. */
class PastelStepKey
{
public:
    PastelStepKey& add(uint64_t value) noexcept { return addBytes(&value, sizeof value); }
    PastelStepKey& add(int value) noexcept { return add(uint64_t(int64_t(value))); }
    PastelStepKey& add(bool value) noexcept { return add(uint64_t(value ? 1 : 0)); }
    PastelStepKey& add(float value) noexcept
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return add(uint64_t(bits));
    }
    PastelStepKey& add(const juce::String& text) noexcept
    {
        return add(uint64_t(text.getNumBytesAsUTF8())).addBytes(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    /** The picture's size and pixels. */
    PastelStepKey& add(const SxImageRgbaBytes& image) noexcept { return add(sxImageFingerprint(image)); }
    uint64_t value() const noexcept { return state; }

private:
    PastelStepKey& addBytes(const void* bytes, size_t count) noexcept
    {
        state = sxFingerprintBytes(bytes, count, state);
        return *this;
    }
    uint64_t state = 0x51ED270B5A3E4C1Dull;
};
