#pragma once
// Owning handles for the reference-counted images a test makes or receives: the test's reference
// is released when the handle goes.
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <memory>

struct ReleaseReference
{
    void operator()(SxSmartPtr* object) const { object->release(); }
};

using ImageRef = std::unique_ptr<SxImageRgbaBytes, ReleaseReference>;
using MaskRef = std::unique_ptr<SxImageAlphaByte, ReleaseReference>;
