#pragma once
// A brush for the image library's tests: its dab is whatever picture the test gives it.
#include "foundation/SxImageAlphaByte.h"
#include "imaging/SxDabBrush.h"

#include <algorithm>

namespace imagingtest
{
class TestDabBrush : public SxDabBrush
{
public:
    /** The brush's size is the dab's width. */
    explicit TestDabBrush(const SxImageAlphaByte& tip) : SxDabBrush(static_cast<float>(tip.width), 0.0f, 1.0f), dab(tip)
    {
    }

    void generateDab() override {}
    SxImageAlphaByte* getScaledDab(float) override { return &dab; }
    uint8_t getScaledDabValue(float x, float y) const override
    {
        if (!(x >= 0 && y >= 0 && x < float(dab.width) && y < float(dab.height)))
            return 0;
        return dab.getLinePointer(int(y))[int(x)];
    }

private:
    SxImageAlphaByte dab;
};
} // namespace imagingtest
