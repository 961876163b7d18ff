#pragma once
// A 64-bit fingerprint of a picture's size and pixels, so a cached step can tell that its input is
// the picture it was made from without keeping a copy of it.
#include <cstddef>
#include <cstdint>

class SxImageRgbaBytes;

/** Mixes width, height and every pixel byte into 64 bits: equal pictures give equal values, and any
    change of size or of a pixel gives another value but with a chance of 2^-64. An empty picture
    (no data) has a fingerprint of its size only. Any thread. */
uint64_t sxImageFingerprint(const SxImageRgbaBytes& image) noexcept;

/** The same mixing over bytes, continuing from seed. */
uint64_t sxFingerprintBytes(const void* bytes, size_t count, uint64_t seed) noexcept;
