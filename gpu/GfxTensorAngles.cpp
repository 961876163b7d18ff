#include "gpu/GfxTensorAngles.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "foundation/SxRect.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxFailures.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxTensorFilters.h"
#include "gpu/GfxTiledRunner.h"

#include <algorithm>
#include <cstring>
#include <memory>

void getTensorBlurSteps(float tensorRadius, float& spread, int& passCount)
{
    if (tensorRadius <= 12.0f)
    {
        spread = tensorRadius * 0.125f;
        passCount = 1;
    }
    else
    {
        spread = tensorRadius / 20.0f;
        passCount = int(tensorRadius / 10.0f + 1.0f);
    }
}

juce::Result computeTensorAngles(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return juce::Result::ok();
    const GfxOperationBatch batch;
    const GfxFailureWatch watch;

    // The tensor field is worked on in a copy, so that a failure leaves the picture as it was; a
    // field of fitted size is drawn straight from the picture, as resizing a full copy would.
    int workWidth = image.width, workHeight = image.height;
    if (!keepSize)
    {
        SxRect fitted(0.0f, 0.0f, float(image.width), float(image.height));
        fitted.fitAspectInside(0.0f, 0.0f, 999.0f, 999.0f);
        workWidth = int(fitted.right - fitted.left + 1.0f);
        workHeight = int(fitted.bottom - fitted.top + 1.0f);
    }
    SxImageRgbaBytes work(workWidth, workHeight);
    if (work.data == nullptr)
        return juce::Result::fail("computeTensorAngles: out of memory");
    if (keepSize)
        std::memcpy(work.data, image.data, size_t(image.width) * size_t(image.height) * 4);
    else
        work.drawScaled(image, SxRect(0.0f, 0.0f, float(image.width - 1), float(image.height - 1)),
                        SxRect(0.0f, 0.0f, float(workWidth - 1), float(workHeight - 1)),
                        SxInterpolationMethod::bilinear);
    const float sizeScale = float(std::max(work.width, work.height)) * (1.0f / 1024.0f);

    std::unique_ptr<GfxGaussianBlur> preBlur;
    bool built = true;
    if (preBlurSigma > 0.0f)
    {
        preBlur = std::make_unique<GfxGaussianBlur>();
        built = preBlur->setSigma(preBlurSigma, 2, false);
    }

    auto tensors = std::make_unique<GfxGetTensors>();
    tensors->useProgramCache = true;
    built = tensors->initialise() && built;

    auto tensorBlur = std::make_unique<GfxBlurTensors>();
    tensorBlur->useProgramCache = true;
    built = tensorBlur->initialise() && built;
    float spread = 1.0f;
    int passCount = 1;
    getTensorBlurSteps(tensorRadius, spread, passCount);
    tensorBlur->setBlurSpread(spread);
    tensorBlur->setPassCount(passCount);

    auto angles = std::make_unique<GfxGetTensorsAngle>();
    built = angles->initialise() && built;

    juce::Result result = watch.result("computeTensorAngles");
    if (built && result.wasOk())
    {
        if (preBlur != nullptr)
            preBlur->addTarget(tensors.get());
        tensors->addTarget(tensorBlur.get());
        tensorBlur->addTarget(angles.get());

        GfxInput* first = preBlur != nullptr ? static_cast<GfxInput*>(preBlur.get()) : tensors.get();
        result = runFilterChainTiled(work, first, angles.get(), (tensorRadius * 2.0f + 5.0f) * sizeScale, 2000);
    }
    else if (result.wasOk())
    {
        result = juce::Result::fail("computeTensorAngles: a filter could not be set up");
    }

    angles->releaseResources();
    tensorBlur->releaseResources();
    tensors->releaseResources();
    if (preBlur != nullptr)
        preBlur->releaseResources();

    if (result.wasOk())
    {
        if (image.width != work.width || image.height != work.height)
            image.resize(work.width, work.height, SxInterpolationMethod::noResample);
        image.copyFrom(work);
    }
    return result;
}
