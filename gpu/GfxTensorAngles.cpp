#include "gpu/GfxTensorAngles.h"

#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxInterpolation.h"
#include "foundation/SxRect.h"
#include "gpu/GfxBlurFilters.h"
#include "gpu/GfxOpenGLESContext.h"
#include "gpu/GfxOperationBatch.h"
#include "gpu/GfxTensorFilters.h"
#include "gpu/GfxTiledRunner.h"

#include <algorithm>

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

void computeTensorAngles(SxImageRgbaBytes& image, float preBlurSigma, float tensorRadius, bool keepSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    const GfxOperationBatch batch;

    if (!keepSize)
    {
        SxRect fitted(0.0f, 0.0f, float(image.width), float(image.height));
        fitted.fitAspectInside(0.0f, 0.0f, 999.0f, 999.0f);
        image.resize(int(fitted.right - fitted.left + 1.0f), int(fitted.bottom - fitted.top + 1.0f),
                     SxInterpolationMethod::bilinear);
        if (image.data == nullptr)
            return;
    }
    const float sizeScale = float(std::max(image.width, image.height)) * (1.0f / 1024.0f);

    GfxGaussianBlur* preBlur = nullptr;
    if (preBlurSigma > 0.0f)
    {
        preBlur = new GfxGaussianBlur();
        preBlur->setSigma(preBlurSigma, 2, false);
    }

    auto* tensors = new GfxGetTensors();
    tensors->useProgramCache = true;
    tensors->initialise();

    auto* tensorBlur = new GfxBlurTensors();
    tensorBlur->useProgramCache = true;
    tensorBlur->initialise();
    float spread = 1.0f;
    int passCount = 1;
    getTensorBlurSteps(tensorRadius, spread, passCount);
    tensorBlur->setBlurSpread(spread);
    tensorBlur->setPassCount(passCount);

    auto* angles = new GfxGetTensorsAngle();
    angles->initialise();

    if (preBlur != nullptr)
        preBlur->addTarget(tensors);
    tensors->addTarget(tensorBlur);
    tensorBlur->addTarget(angles);

    GfxInput* first = preBlur != nullptr ? static_cast<GfxInput*>(preBlur) : static_cast<GfxInput*>(tensors);
    runFilterChainTiled(image, first, angles, (tensorRadius * 2.0f + 5.0f) * sizeScale, 2000);

    angles->releaseResources();
    tensorBlur->releaseResources();
    tensors->releaseResources();
    if (preBlur != nullptr)
        preBlur->releaseResources();
    delete angles;
    delete tensorBlur;
    delete tensors;
    delete preBlur;

    GfxOpenGLESContext::release();
}
