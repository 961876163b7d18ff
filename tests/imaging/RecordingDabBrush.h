#pragma once
// A brush for the stroke generators' tests and benchmarks: it has the three values and an empty
// dab, and counts how often it was asked to build its dab.
#include "imaging/SxDabBrush.h"

namespace imagingtest
{
class RecordingDabBrush : public SxDabBrush
{
public:
    RecordingDabBrush() : SxDabBrush(3.0f, 0.5f, 0.5f) {}

    int dabsBuilt = 0;
    SxImageAlphaByte dab;

    void generateDab() override { ++dabsBuilt; }
    SxImageAlphaByte* getScaledDab(float) override { return &dab; }
    uint8_t getScaledDabValue(float, float) const override { return 0; }
};
} // namespace imagingtest
