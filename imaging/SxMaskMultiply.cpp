/*
 * Darkens a colour image by a mask or by a second image, then blends the product back toward the
 * unmultiplied colour where the effect is not at full weight. Each function works pixel by pixel
 * in parallel bands of rows, computing the result in a local value before storing it, so the
 * output may overwrite its own input. Sizes are not checked: the loops follow the source, or the
 * destination for the in-place form, and the other images must cover that area.
 */
#include "imaging/SxMaskMultiply.h"

#include "imaging/SxFilterSupport.h"

namespace
{
// The products are formed as int, up to 255 * 255 = 65025, and narrowed only after the division:
// 200 under a mask of 128 gives 25600 / 255, rounded to 100. Alpha is passed through.
inline SxPixel scaledColour(SxPixel p, int m)
{
    return SxPixel{p.a, static_cast<uint8_t>(round255(p.r * m)), static_cast<uint8_t>(round255(p.g * m)),
                   static_cast<uint8_t>(round255(p.b * m))};
}

// Views four bytes as one pixel. The pointer is writable even for a const image, so callers hold
// source rows as const SxPixel*.
inline SxPixel* pixelRow(const SxImageRgbaBytes& image, int y)
{
    return reinterpret_cast<SxPixel*>(image.getLinePointer(y));
}
} // namespace

void multiplyByMask(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, const SxImageAlphaByte& mask,
                    float amount)
{
    const float towardSource = 1.0f - amount;
    runInBands(source.height, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const SxPixel* in = pixelRow(source, y);
                       const uint8_t* m = mask.getLinePointer(y);
                       SxPixel* out = pixelRow(destination, y);
                       for (int x = 0; x < source.width; ++x)
                       {
                           SxPixel result = scaledColour(in[x], m[x]);
                           // At exactly 1 the product is final and the blend is skipped. With
                           // amount 0.25, a colour of 200 under mask 0 goes from 0 three quarters
                           // of the way back, to about 150.
                           if (amount != 1.0f)
                               result = mixPixelTowards(result, in[x], towardSource);
                           out[x] = result;
                       }
                   }
               });
}

void multiplyByMaskLimited(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                           const SxImageAlphaByte& values, const SxImageAlphaByte* limit, float strength)
{
    runInBands(source.height, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const SxPixel* in = pixelRow(source, y);
                       const uint8_t* v = values.getLinePointer(y);
                       const uint8_t* l = limit != nullptr ? limit->getLinePointer(y) : nullptr;
                       SxPixel* out = pixelRow(destination, y);
                       for (int x = 0; x < source.width; ++x)
                       {
                           const int lim = l != nullptr ? l[x] : 255;
                           // Leaves the destination's own pixel, not the source's, which matters
                           // when the two are different images.
                           if (lim == 0)
                               continue;
                           SxPixel result = scaledColour(in[x], v[x]);
                           // The blend can be skipped only when strength and limit are both full.
                           // A limit of 51 at strength 0.5 weighs 0.2 * 0.5 = 0.1, so the result
                           // goes 0.9 of the way back to the source.
                           if (!(strength == 1.0f && lim == 255))
                               result =
                                   mixPixelTowards(result, in[x], 1.0f - static_cast<float>(lim) / 255.0f * strength);
                           out[x] = result;
                       }
                   }
               });
}

void multiplyByImageInPlace(SxImageRgbaBytes& destination, const SxImageRgbaBytes& factor, const SxImageAlphaByte& mask,
                            float strength)
{
    runInBands(destination.height, 64,
               [&](int y0, int y1)
               {
                   for (int y = y0; y < y1; ++y)
                   {
                       const SxPixel* f = pixelRow(factor, y);
                       const uint8_t* m = mask.getLinePointer(y);
                       SxPixel* out = pixelRow(destination, y);
                       for (int x = 0; x < destination.width; ++x)
                       {
                           const int k = m[x];
                           if (k == 0)
                               continue;
                           // Taken before the write because it serves as multiplicand, blend
                           // target and source of the alpha.
                           const SxPixel old = out[x];
                           SxPixel result{old.a, static_cast<uint8_t>(round255(f[x].r * old.r)),
                                          static_cast<uint8_t>(round255(f[x].g * old.g)),
                                          static_cast<uint8_t>(round255(f[x].b * old.b))};
                           // The factor's alpha acts only here, as part of the weight; its colour
                           // bytes are multiplied as stored. Alpha 51 under a full mask gives t =
                           // 51, a fifth of the effect at strength 1.
                           const int t = round255(f[x].a * k);
                           if (!(strength == 1.0f && t == 255))
                               result = mixPixelTowards(result, old, 1.0f - static_cast<float>(t) / 255.0f * strength);
                           // Keeps alpha exact, whatever rounding the blend applies to it.
                           result.a = old.a;
                           out[x] = result;
                       }
                   }
               });
}
