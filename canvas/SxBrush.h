#pragma once
// A round brush tip: size, softness and opacity turned into the 8-bit dab that the dab stamps
// (imaging/SxDab.h) press into masks and pictures.
#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxDabBrush.h"

#include <cstdint>

/** The brush tools, the signature pad and the effects each own their brushes; a brush is rebuilt
    (deleted and made anew) whenever one of its three values changes. One thread at a time.

    A stamp takes the dab at scale 1: stampDabPaint(mask, nullptr, x, y, opacity,
    *brush.getScaledDab(1.0f)). */
class SxBrush : public SxDabBrush
{
public:
    /** A brush without a dab, scaled copy or tip texture; generateDab (or the first getScaledDab)
        builds the dab. */
    SxBrush(float size, float softness, float opacity);
    /** Releases the dab, the scaled copy and the tip texture. */
    ~SxBrush() override;

    /** Builds the dab anew (createRoundDab of imaging/SxDab.h with this brush's values and tip
        texture): max(int(size + 0.99), 1) pixels wide, opacity * 255 inside the soft edge, a
        smoothstep fall-off to 0 at the radius. Subclasses may build dabs of other shapes. */
    void generateDab() override;

    /** The dab at a scale: max(int(width * scale), 1) x max(int(height * scale), 1). The dab itself
        when that is its size (always at scale 1); otherwise a bilinearly scaled copy kept until
        another size is asked for. Builds the dab first when there is none. The brush keeps the
        returned image: it stays valid until the brush is deleted, rebuilt or asked for another
        scale. Never null; empty (0 x 0) only when the dab could not be allocated. */
    SxImageAlphaByte* getScaledDab(float scale) override;

    /** The value at (int(x), int(y)) of the image the last getScaledDab returned (the dab when
        none was asked for yet); 0 outside it or when there is no dab. */
    uint8_t getScaledDabValue(float x, float y) const override;

    /** Takes one reference to the texture that modulates the dab from the next generateDab on (null
        removes it); the previous texture is released. */
    void setTipTexture(SxImageAlphaByte* texture);

protected:
    /** Takes the new dab's reference in place of the dab and its scaled copy (subclasses that
        shape their dabs otherwise build them through this). */
    void replaceDab(SxImageAlphaByte* newDab);

    const SxImageAlphaByte* getTipTexture() const noexcept { return tipTexture; }

private:
    SxImageAlphaByte* dab = nullptr;        ///< owned
    SxImageAlphaByte* scaledDab = nullptr;  ///< owned
    SxImageAlphaByte* tipTexture = nullptr; ///< owned
    const SxImageAlphaByte* lastScaled = nullptr;
};
