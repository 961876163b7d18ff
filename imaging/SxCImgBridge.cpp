#include "imaging/SxCImgBridge.h"

#include "foundation/SxParallel.h"
#include "foundation/SxRect.h"
#include "imaging/SxFilterSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace
{
/** Runs f and turns any CImg or allocation exception into false. */
template <typename F>
bool guarded(const char* what, F&& f) noexcept
{
    try
    {
        f();
        return true;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "CImg %s failed: %s\n", what, e.what());
    }
    catch (...)
    {
        std::fprintf(stderr, "CImg %s failed\n", what);
    }
    return false;
}

inline uint8_t floatToByte(float v) noexcept
{
    const float s = v * 255.0f;
    if (!(s > 0.0f))
        return 0;
    return s >= 255.0f ? 255 : static_cast<uint8_t>(static_cast<int>(s));
}

/** Size of one CImg plane. */
inline size_t planeSize(int w, int h) noexcept
{
    return static_cast<size_t>(w) * static_cast<size_t>(h);
}

/** Copies R, G, B (and alpha when planes is 4) of the image into planes of the CImg buffer, with
    convert(byte) giving each value. */
template <typename T, typename Convert>
void splitChannels(const SxImageRgbaBytes& image, T* out, int planes, Convert&& convert)
{
    const int w = image.width;
    const size_t plane = planeSize(w, image.height);
    runInBands(image.height, sxMinRowsPerBand(w), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* s = image.getLinePointer(y);
            T* r = out + static_cast<size_t>(y) * static_cast<size_t>(w);
            T* g = r + plane;
            T* b = g + plane;
            T* a = planes > 3 ? b + plane : nullptr;
            for (int x = 0; x < w; ++x, s += 4)
            {
                r[x] = convert(s[1]);
                g[x] = convert(s[2]);
                b[x] = convert(s[3]);
                if (a != nullptr)
                    a[x] = convert(s[0]);
            }
        }
    });
}

/** Writes R, G, B (and alpha when withAlpha) from the first planes of a CImg image into the
    overlap with the image; alpha becomes fixedAlpha when that is 0..255. */
template <typename T, typename Convert>
void mergeChannels(const cimg_library::CImg<T>& planes, SxImageRgbaBytes& image, bool withAlpha, int fixedAlpha,
                   Convert&& convert)
{
    if (image.data == nullptr || planes.is_empty() || planes.spectrum() < (withAlpha ? 4 : 3))
        return;
    const int w = std::min(image.width, planes.width());
    const int h = std::min(image.height, planes.height());
    const size_t plane = planeSize(planes.width(), planes.height());
    runInBands(h, sxMinRowsPerBand(w), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
        {
            uint8_t* d = image.getLinePointer(y);
            const T* r = planes.data() + static_cast<size_t>(y) * static_cast<size_t>(planes.width());
            const T* g = r + plane;
            const T* b = g + plane;
            const T* a = withAlpha ? b + plane : nullptr;
            for (int x = 0; x < w; ++x, d += 4)
            {
                d[1] = convert(r[x]);
                d[2] = convert(g[x]);
                d[3] = convert(b[x]);
                if (a != nullptr)
                    d[0] = convert(a[x]);
                else if (fixedAlpha >= 0)
                    d[0] = static_cast<uint8_t>(fixedAlpha);
            }
        }
    });
}

/** Work size of the fitted tensor fields: the rectangle (0, 0, w, h) fitted into 1000 x 1000, plus
    one on each side. */
void fittedWorkSize(int w, int h, int& ww, int& wh)
{
    SxRect r(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h));
    r.fitAspectInside(0.0f, 0.0f, 1000.0f, 1000.0f);
    ww = std::max(1, static_cast<int>(r.right - r.left + 1.0f));
    wh = std::max(1, static_cast<int>(r.bottom - r.top + 1.0f));
}

/** The common steps of the fitted fields on a 3-plane byte image of the source's size. */
SxCImgFloat fittedTensors(SxCImgBytes& planes, int w, int h, float sigma, float alpha, bool resizeBack,
                          bool fullSize)
{
    const float s = static_cast<float>(std::max(w, h)) / 1024.0f;
    SxCImgFloat field;
    guarded("diffusion tensors", [&] {
        if (!fullSize)
        {
            int ww = 0, wh = 0;
            fittedWorkSize(w, h, ww, wh);
            planes.resize(ww, wh, -100, -100, 1);
        }
        SxCImgFloat values(planes);
        planes.assign();
        field = values.get_diffusion_tensors(0.0f, 1.0f, alpha, sigma + 1.0f, false);
        field *= s;
        if (resizeBack && !fullSize)
            field.resize(w, h, -100, -100, 1);
    });
    if (field.spectrum() != 3)
        field.assign();
    return field;
}
} // namespace

//==================================================================================================
// Converters

SxCImgBytes alphaToCImg(const SxImageAlphaByte& mask)
{
    SxCImgBytes out;
    if (mask.data == nullptr)
        return out;
    guarded("mask copy", [&] { out.assign(mask.data, mask.width, mask.height, 1, 1); });
    return out;
}

void alphaFromCImg(const SxCImgBytes& image, SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || image.is_empty())
        return;
    const int w = std::min(mask.width, image.width());
    const int h = std::min(mask.height, image.height());
    for (int y = 0; y < h; ++y)
        std::copy_n(image.data(0, y), w, mask.getLinePointer(y));
}

SxCImgFloat alphaToCImgFloat(const SxImageAlphaByte& mask)
{
    SxCImgFloat out;
    if (mask.data == nullptr)
        return out;
    guarded("mask copy", [&] {
        out.assign(mask.width, mask.height, 1, 1);
        const size_t n = planeSize(mask.width, mask.height);
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(mask.data[i]) / 255.0f;
    });
    return out;
}

void alphaFromCImgFloat(const SxCImgFloat& image, SxImageAlphaByte& mask)
{
    if (mask.data == nullptr || image.is_empty())
        return;
    const int w = std::min(mask.width, image.width());
    const int h = std::min(mask.height, image.height());
    for (int y = 0; y < h; ++y)
    {
        const float* s = image.data(0, y);
        uint8_t* d = mask.getLinePointer(y);
        for (int x = 0; x < w; ++x)
            d[x] = floatToByte(s[x]);
    }
}

SxCImgBytes rgbaToCImgRgb(const SxImageRgbaBytes& image)
{
    SxCImgBytes out;
    if (image.data == nullptr)
        return out;
    if (guarded("colour copy", [&] { out.assign(image.width, image.height, 1, 3); }))
        splitChannels(image, out.data(), 3, [](uint8_t v) { return v; });
    return out;
}

void rgbaFromCImgRgb(const SxCImgBytes& planes, SxImageRgbaBytes& image)
{
    mergeChannels(planes, image, false, -1, [](uint8_t v) { return v; });
}

SxCImgFloat rgbaToCImgFloatRgb(const SxImageRgbaBytes& image)
{
    SxCImgFloat out;
    if (image.data == nullptr)
        return out;
    if (guarded("colour copy", [&] { out.assign(image.width, image.height, 1, 3); }))
        splitChannels(image, out.data(), 3, [](uint8_t v) { return static_cast<float>(v) / 255.0f; });
    return out;
}

void rgbaFromCImgFloatRgb(const SxCImgFloat& planes, SxImageRgbaBytes& image)
{
    mergeChannels(planes, image, false, -1, floatToByte);
}

void rgbaFromCImgFloatOpaque(const SxCImgFloat& planes, SxImageRgbaBytes& image)
{
    mergeChannels(planes, image, false, 255, floatToByte);
}

//==================================================================================================
// Tensor fields

SxCImgFloat computeDiffusionTensorsFitted(const SxImageAlphaByte& grey, float sigma, float alpha, bool resizeBack,
                                          bool fullSize)
{
    if (grey.data == nullptr || grey.width <= 0 || grey.height <= 0)
        return {};
    SxCImgBytes planes;
    const bool made = guarded("diffusion tensors", [&] {
        // Nearest-neighbour resizing treats planes alike, so one grey plane is resized and then
        // copied into the three planes the tensors sum over.
        SxCImgBytes one(grey.data, grey.width, grey.height, 1, 1);
        if (!fullSize)
        {
            int ww = 0, wh = 0;
            fittedWorkSize(grey.width, grey.height, ww, wh);
            one.resize(ww, wh, -100, -100, 1);
        }
        planes.assign(one.width(), one.height(), 1, 3);
        for (int c = 0; c < 3; ++c)
            std::copy_n(one.data(), one.size(), planes.data(0, 0, 0, c));
    });
    if (!made)
        return {};
    // The planes already have the work size; only the scale and the way back remain.
    SxCImgFloat field = fittedTensors(planes, grey.width, grey.height, sigma, alpha, false, true);
    if (resizeBack && !fullSize && !field.is_empty()
        && !guarded("diffusion tensors", [&] { field.resize(grey.width, grey.height, -100, -100, 1); }))
        return {};
    return field;
}

SxCImgFloat computeDiffusionTensorsFittedRgba(const SxImageRgbaBytes& image, float sigma, float alpha,
                                              bool resizeBack, bool fullSize)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return {};
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return {};
    return fittedTensors(planes, image.width, image.height, sigma, alpha, resizeBack, fullSize);
}

SxCImgFloat computeDiffusionTensors(const SxImageAlphaByte& grey)
{
    if (grey.data == nullptr || grey.width <= 0 || grey.height <= 0)
        return {};
    const float s = static_cast<float>(std::max(grey.width, grey.height)) / 1024.0f;
    SxCImgFloat field;
    guarded("diffusion tensors", [&] {
        SxCImgFloat values(grey.width, grey.height, 1, 1);
        const size_t n = planeSize(grey.width, grey.height);
        for (size_t i = 0; i < n; ++i)
            values[i] = static_cast<float>(grey.data[i]);
        field = values.get_diffusion_tensors(0.0f, 1.0f, s, 1.1f * s, false);
    });
    if (field.spectrum() != 3)
        field.assign();
    return field;
}

//==================================================================================================
// Filters

void bilateralBlurRgba(SxImageRgbaBytes& image, float spatialSigma, float rangeSigma, float gridPercent, int passes)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0 || passes <= 0)
        return;
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;

    const int w = planes.width(), h = planes.height();
    const float sigma = spatialSigma >= 0.0f
                            ? spatialSigma
                            : static_cast<float>(std::max(w, h)) * spatialSigma / -100.0f;
    // A grid given in cells when g >= 0, else -g percent of each side (integer arithmetic).
    const float gf = -gridPercent;
    const int g = !(std::fabs(gf) < 1.0e6f) ? 0 : static_cast<int>(gf);
    auto cells = [g](int side) {
        const long long n = g >= 0 ? g : static_cast<long long>(side) * -g / 100;
        return static_cast<float>(std::max<long long>(n, 1));
    };
    const float samplingX = static_cast<float>(w) / cells(w);
    const float samplingY = static_cast<float>(h) / cells(h);
    constexpr float rangeCells = 32.0f;

    std::atomic<bool> failed{false};
    for (int pass = 0; pass < passes && !failed; ++pass)
    {
        const unsigned char* all = planes.data();
        const auto [lo, hi] = std::minmax_element(all, all + planes.size());
        const float samplingR = (1.0f + static_cast<float>(*hi) - static_cast<float>(*lo)) / rangeCells;

        // The channels are independent: one band each.
        sxParallelBands(3, 1, [&](int c0, int c1) {
            for (int c = c0; c < c1; ++c)
            {
                SxCImgBytes channel(planes.data(0, 0, 0, c), w, h, 1, 1, true);
                const auto [cmin, cmax] = std::minmax_element(channel.begin(), channel.end());
                if (*cmin == *cmax)
                    continue; // a constant channel has nothing to preserve or smooth
                if (!guarded("bilateral blur", [&] {
                        const SxCImgBytes guide(channel, false);
                        channel.blur_bilateral(guide, sigma, sigma, sigma, rangeSigma, samplingX, samplingY, samplingX,
                                               samplingR);
                    }))
                    failed = true;
            }
        });
    }
    if (!failed)
        rgbaFromCImgRgb(planes, image);
}

void recursiveBlurRgba(SxImageRgbaBytes& image, float sigma)
{
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;
    if (sigma < 0.0f)
        sigma = sigma * static_cast<float>(std::max(planes.width(), planes.height())) / -100.0f;
    if (guarded("recursive blur", [&] { planes.blur(sigma, sigma, sigma, 1u, false); }))
        rgbaFromCImgRgb(planes, image);
}

void quantizeRgbaLevels(SxImageRgbaBytes& image, int levels)
{
    // 0 is CImg's to refuse (it throws, and the image stays); a negative count is no count at all.
    if (levels < 0)
        return;
    SxCImgBytes planes = rgbaToCImgRgb(image);
    if (planes.is_empty())
        return;
    if (guarded("quantisation", [&] { planes.quantize(static_cast<unsigned int>(levels), true); }))
        rgbaFromCImgRgb(planes, image);
}

void resizeRgbaLanczos(SxImageRgbaBytes& image, float newWidth, float newHeight)
{
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    auto toSize = [](float v) {
        if (!(std::fabs(v) < 1.0e6f))
            return 0;
        return static_cast<int>(v);
    };
    const int nw = toSize(newWidth), nh = toSize(newHeight);
    if (nw == 0 || nh == 0)
        return;
    // CImg reads a negative size as a percentage of the old one. A result our images cannot hold
    // is refused before CImg spends time on it.
    auto finalSize = [](int size, int old) { return size < 0 ? static_cast<long long>(-size) * old / 100 : size; };
    const long long fw = std::max(finalSize(nw, image.width), 1LL), fh = std::max(finalSize(nh, image.height), 1LL);
    if (fw * fh >= (1LL << 30))
        return;

    SxCImgBytes planes;
    if (!guarded("colour copy", [&] { planes.assign(image.width, image.height, 1, 4); }))
        return;
    splitChannels(image, planes.data(), 4, [](uint8_t v) { return v; });
    if (!guarded("Lanczos resize", [&] { planes.resize(nw, nh, 1, 4, 6, 0, 0.0f, 0.0f, 0.0f, 0.0f); })
        || planes.is_empty())
        return;

    image.resize(planes.width(), planes.height(), SxInterpolationMethod::noResample);
    if (image.data == nullptr || image.width != planes.width() || image.height != planes.height())
        return;
    mergeChannels(planes, image, true, -1, [](uint8_t v) { return v; });
}
