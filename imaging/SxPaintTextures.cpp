/*
 * Gives pictures a painted or papery look, mostly by building a byte mask from bundled textures
 * and letting other modules light, blur or blend with it. The relief functions share one path: a
 * seed picks two numbered textures, they are fitted to the image and inverted, mixed, and handed
 * to lightImageWithBumpMap as a height map. Others push pixels about by a texture, overlay grain
 * or fibres, place images and colours at fractional positions, stamp brush dabs that pick up
 * paint, and derive contrast and stroke masks. A texture that fails to load makes the effect a
 * no-op. The state kept here between calls is one cached grain mask behind a mutex, while texture
 * choice reseeds the shared random generator.
 */
#include "imaging/SxPaintTextures.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxRect.h"
#include "foundation/SxResampling.h"
#include "imaging/SxBoxBlur.h"
#include "imaging/SxBrightnessContrast.h"
#include "imaging/SxCompositeTables.h"
#include "imaging/SxDabPlacement.h"
#include "imaging/SxEdgeMasks.h"
#include "imaging/SxFilterSupport.h"
#include "imaging/SxGrain.h"
#include "imaging/SxMaskContrast.h"
#include "imaging/SxMedianFilters.h"
#include "imaging/SxRandom.h"
#include "imaging/SxReliefLighting.h"
#include "imaging/SxSharpen.h"
#include "imaging/SxWeightedMask.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
using AlphaRef = SxOwned<SxImageAlphaByte>;
using RgbaRef = SxOwned<SxImageRgbaBytes>;

constexpr double twoPi = 6.283185307179586;

// Turns a texture without pixels or with an empty side into null, so callers need test only the
// pointer before dividing by its size or reading it.
AlphaRef loadTexture(const juce::String& bundle, const juce::String& name)
{
    AlphaRef texture(loadBundleAlphaImage(bundle, name));
    if (texture != nullptr && (texture->data == nullptr || texture->width <= 0 || texture->height <= 0))
        texture.reset();
    return texture;
}

// Edges are inclusive: a 100 pixel wide image runs from 0 to 99, hence the subtraction. Rectangles
// passed to drawScaled here follow the same rule.
SxRect wholeRect(int width, int height)
{
    return SxRect(0.0f, 0.0f, static_cast<float>(width - 1), static_cast<float>(height - 1));
}

/** A width x height mask holding the texture's top-left crop stretched over it, inverted. */
AlphaRef croppedInvertedMask(const SxImageAlphaByte& texture, float crop, int width, int height)
{
    AlphaRef mask(new SxImageAlphaByte(width, height));
    // The crop keeps at least one column and row. A 512 wide texture at crop 0.5 gives 256 - 1 =
    // 255, so columns 0 to 255 are stretched; a crop near 0 gives 0, the first column alone.
    const float right = std::max(static_cast<float>(texture.width) * crop, 1.0f) - 1.0f;
    const float bottom = std::max(static_cast<float>(texture.height) * crop, 1.0f) - 1.0f;
    mask->drawScaled(texture, SxRect(0.0f, 0.0f, right, bottom), wholeRect(width, height),
                     SxInterpolationMethod::automatic);
    mask->invert();
    return mask;
}

/** The two textures of a relief set, or nulls when either is missing. */
struct TexturePair
{
    // Both textures belong to the pair, so a caller may resize or invert them in place. mix is the
    // amount later passed to mixWith.
    AlphaRef first, second;
    float mix = 0.0f;
    bool isComplete() const noexcept { return first != nullptr && second != nullptr; }
};

// The chosen numbers are appended to the prefix, so "Gouche" with choice 3 loads "Gouche3". The
// random generator is reseeded even if a texture then turns out to be missing.
TexturePair loadChosenTextures(int seed, const juce::String& bundle, const juce::String& prefix)
{
    const SxTextureChoice choice = chooseReliefTextures(seed);
    TexturePair pair;
    pair.first = loadTexture(bundle, prefix + juce::String(choice.first));
    pair.second = loadTexture(bundle, prefix + juce::String(choice.second));
    pair.mix = choice.mix;
    return pair;
}

/** Walks the destination pixels of a width x height block placed with its top-left at (x, y),
    clipped to the destination: visit(pixel, column in block, row in block). */
template <typename Visit>
void forEachPlacedPixel(SxImageRgbaBytes& destination, int width, int height, float x, float y, Visit&& visit)
{
    if (destination.data == nullptr || width <= 0 || height <= 0)
        return;
    const float right = static_cast<float>(width) + x, bottom = static_cast<float>(height) + y;
    // Written as a negated test so that a NaN position, which fails every comparison, also returns
    // here before it can be cast to int.
    if (!(x < static_cast<float>(destination.width) && y < static_cast<float>(destination.height) && right > 0.0f &&
          bottom > 0.0f))
        return;
    // Casts truncate, so a block at y = 2.7 starts at destination row 2. Negative positions start
    // at 0, and the block's hidden rows are skipped through the subtraction below.
    const int r0 = std::max(static_cast<int>(y), 0), q0 = std::max(static_cast<int>(x), 0);
    for (int r = r0; r < destination.height && static_cast<float>(r) < bottom; ++r)
    {
        auto* row = reinterpret_cast<SxPixel*>(destination.getLinePointer(r));
        // With y = 2.7, row 2 gives -0.7 and row 3 gives 0.3, and both truncate to block row 0. A
        // fractional position can therefore touch one more destination row than the block has;
        // columns behave alike.
        const int j = static_cast<int>(static_cast<float>(r) - y);
        for (int q = q0; q < destination.width && static_cast<float>(q) < right; ++q)
            visit(row[q], static_cast<int>(static_cast<float>(q) - x), j);
    }
}

// The two overloads give the colour and mask classes one name for copying, which lets the atSize
// template serve both. The caller owns the result.
SxImageRgbaBytes* newCopy(const SxImageRgbaBytes& image)
{
    return image.clone();
}

SxImageAlphaByte* newCopy(const SxImageAlphaByte& image)
{
    return image.createCopy();
}

/** The image itself when it is width x height, else a copy resized to that (area average) held by
    holder; null when the copy cannot be made. */
template <typename Image> const Image* atSize(const Image& image, int width, int height, SxOwned<Image>& holder)
{
    // No copy is made here and holder stays as it was, so the returned pointer lives as long as
    // the image; in the resized case it lives as long as holder.
    if (image.width == width && image.height == height)
        return &image;
    holder.reset(newCopy(image));
    holder->resize(width, height, SxInterpolationMethod::areaAverage);
    return holder->data != nullptr ? holder.get() : nullptr;
}

// Guards both the pointer and the pixels of grainCache, since a call with another size frees the
// old mask while a second thread could still be copying it.
std::mutex grainCacheLock;
AlphaRef grainCache; // the last two-scale grain; lives until the process ends
} // namespace

//==================================================================================================

SxTextureChoice chooseReliefTextures(int seed)
{
    // Reseeding makes the choice repeatable for a seed. The order of the draws matters: first,
    // second, a possible redraw, then mix, so adding a draw in between changes the look of
    // existing seeds.
    seedSharedRandom(seed);
    SxTextureChoice choice;
    // A draw of 0.6 gives 0.6 * 4 + 1 = 3.4, which truncates to texture 3.
    choice.first = static_cast<int>(sharedRandomFloat() * 4.0f + 1.0f);
    choice.second = static_cast<int>(sharedRandomFloat() * 4.0f + 1.0f);
    // One redraw makes equal textures rarer but does not rule them out; a pair of the same texture
    // is still a valid result.
    if (choice.first == choice.second)
        choice.second = static_cast<int>(sharedRandomFloat() * 4.0f + 1.0f);
    choice.mix = sharedRandomFloat();
    return choice;
}

void reliefFromBundleTextures(SxImageRgbaBytes& image, int seed, float strength, const juce::String& bundle,
                              const juce::String& prefix, float crop)
{
    if (image.data == nullptr)
        return;
    const TexturePair textures = loadChosenTextures(seed, bundle, prefix);
    if (!textures.isComplete())
        return;
    // Crops above 1 are held at 1 so that the source rectangle stays within the texture.
    const float s = std::min(1.0f, crop);
    AlphaRef bump = croppedInvertedMask(*textures.first, s, image.width, image.height);
    const AlphaRef other = croppedInvertedMask(*textures.second, s, image.width, image.height);
    bump->mixWith(*other, textures.mix);
    // The added 10 keeps some relief at strength 0; strength 0.5 gives 0.5 * 45 + 10 = 32.5.
    lightImageWithBumpMap(image, *bump, nullptr, 1.0f, -45.0f, 55.0f, strength * 45.0f + 10.0f, 0.0f, 0.0f, nullptr);
}

// Unlike reliefFromBundleTextures, the height map also holds the picture itself, inverted and
// sharpened, so the light follows painted shapes as well as the texture strokes.
void gouacheRelief(SxImageRgbaBytes& image, int seed, float strength, float depthFactor, const juce::String& bundle,
                   bool soft, float crop)
{
    if (image.data == nullptr)
        return;
    const TexturePair textures = loadChosenTextures(seed, bundle, "Gouche");
    if (!textures.isComplete())
        return;
    SxImageAlphaByte paint(image);
    paint.invert();
    // The radius grows with the longer side to look alike at different sizes: 1024 pixels give
    // 0.8, 2048 give 1.6.
    const float sharpenRadius = static_cast<float>(std::max(image.width, image.height)) / 1024.0f * 0.8f;
    sharpenAlphaFractional(paint, paint, 2.2f, sharpenRadius);

    const float s = std::min(1.0f, crop);
    AlphaRef strokes = croppedInvertedMask(*textures.first, s, image.width, image.height);
    const AlphaRef other = croppedInvertedMask(*textures.second, s, image.width, image.height);
    strokes->mixWith(*other, textures.mix);
    // soft changes just this mixing amount; the lighting below is the same for both.
    paint.mixWith(*strokes, soft ? 0.35f : 0.65f);
    lightImageWithBumpMap(image, paint, nullptr, 1.0f, -45.0f, 55.0f, (strength * 45.0f + 15.0f) * depthFactor, 0.0f,
                          0.35f, nullptr);
}

// Here the whole textures are stretched to the image, with no crop, and nothing is added to the
// scaled strength, so strength 0 passes 0 to the lighting where the other reliefs keep a base
// amount.
void realismRelief(SxImageRgbaBytes& image, int seed, float strength, float factor, const juce::String& bundle)
{
    if (image.data == nullptr)
        return;
    const TexturePair textures = loadChosenTextures(seed, bundle, "Realism-");
    if (!textures.isComplete())
        return;
    // Both must reach the image's size before they are mixed. Changing them in place is fine
    // because this call loaded its own pair.
    for (SxImageAlphaByte* texture : {textures.first.get(), textures.second.get()})
    {
        texture->resize(image.width, image.height, SxInterpolationMethod::bilinear);
        texture->invert();
    }
    textures.first->mixWith(*textures.second, textures.mix);
    lightImageWithBumpMap(image, *textures.first, nullptr, 1.0f, -45.0f, 55.0f, strength * 50.0f * factor, 0.0f, 0.35f,
                          nullptr);
}

// The cache is matched on width and height alone. seed and zoom take effect when a mask is built,
// and later calls of the same size get that same grain whatever they pass.
void twoScaleGrainCached(SxImageAlphaByte& mask, int seed, float zoom)
{
    if (mask.data == nullptr)
        return;
    const std::lock_guard<std::mutex> hold(grainCacheLock);
    if (grainCache == nullptr || grainCache->width != mask.width || grainCache->height != mask.height)
    {
        // Dropping the old mask first avoids holding it beside the two new ones, and leaves the
        // cache empty if an allocation fails, so the next call tries again.
        grainCache.reset();
        SxImageAlphaByte coarse(mask.width, mask.height);
        generateGrainMaskFourOctaves(coarse, 6.0f, zoom, seed);
        brightnessContrastAlpha(coarse, coarse, -0.06f, 1.0f);

        AlphaRef fine(new SxImageAlphaByte(mask.width, mask.height));
        if (fine->data == nullptr || coarse.data == nullptr)
            return;
        generateGrainThreaded(*fine, 60.0f, zoom, seed);
        brightnessContrastAlpha(*fine, *fine, -0.06f, 0.45f);
        // Taking the coarse grain out of the fine one combines the two scales; the brightness
        // steps around it shift the levels before and after the subtraction.
        fine->subtract(coarse);
        brightnessContrastAlpha(*fine, *fine, 0.04f, 0.0f);
        // Stored only once finished, so an early return above can't leave a half-made mask for
        // later calls.
        grainCache = std::move(fine);
    }
    mask.copyFrom(*grainCache);
}

void applyGrainTexture(SxImageAlphaByte& mask, int scale, float strength)
{
    const AlphaRef texture = loadTexture("General_Quessel_Studio_Content", "GrainF_t");
    if (texture == nullptr)
        return;
    // The width divides the strength, so a wider texture is applied more weakly: 900 pixels give
    // 4500 / 900 * 0.15 = 0.75 times strength. The tile size passed on is the texture's size times
    // scale.
    const float tw = static_cast<float>(texture->width), th = static_cast<float>(texture->height);
    tileScaledAlphaTexture(mask, *texture, 4500.0f / tw * 0.15f * strength, static_cast<float>(scale) * tw,
                           static_cast<float>(scale) * th);
}

// Moves pixels forward: each source pixel is written where the texture value under it pushes it.
// Source and destination must be different images, or pixels already moved would be read again as
// input.
void displaceByTexture(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte& texture,
                       float textureScale, float distance)
{
    if (source.data == nullptr || destination.data == nullptr)
        return;
    // Targets that no pixel lands on keep this copy, so the scatter leaves no holes.
    destination.copyFrom(source);
    if (texture.data == nullptr)
        return;
    auto scaledSide = [textureScale](int side)
    {
        const float v = static_cast<float>(side) * textureScale;
        // A side is at least 1, which keeps the modulo below from dividing by zero, and at most
        // 16384. A NaN scale fails the test and gives 1.
        return v >= 1.0f ? static_cast<int>(std::min(v, 16384.0f)) : 1;
    };
    AlphaRef tile(texture.createResized(scaledSide(texture.width), scaledSide(texture.height),
                                        SxInterpolationMethod::areaAverage));
    if (tile == nullptr || tile->data == nullptr)
        return;

    // The push of each texture value, worked out once.
    float pushX[256], pushY[256];
    // One value sets both length and direction, so rising values trace a spiral. With distance 10,
    // value 51 gives c = 0.2 and an angle of 72 degrees, a push of about 1.9 right and 0.6 down;
    // value 0 does not move.
    for (int v = 0; v < 256; ++v)
    {
        const float c = static_cast<float>(v) / 255.0f;
        const float angle = static_cast<float>(c * twoPi);
        pushX[v] = c * distance * std::sin(angle);
        pushY[v] = c * distance * std::cos(angle);
    }
    const int tw = tile->width, th = tile->height;
    const int w = std::min(source.width, destination.width), h = std::min(source.height, destination.height);
    for (int y = 0; y < source.height; ++y)
    {
        const auto* in = reinterpret_cast<const uint32_t*>(source.getLinePointer(y));
        // The tile repeats in both directions by modulo, so it need not match the picture's size.
        const uint8_t* t = tile->getLinePointer(y % th);
        for (int x = 0; x < source.width; ++x)
        {
            const uint8_t v = t[x % tw];
            const float fx = pushX[v] + static_cast<float>(x), fy = pushY[v] + static_cast<float>(y);
            // Truncation toward zero keeps a target just left of or above the picture in column or row 0.
            if (!(fx > -1.0f && fy > -1.0f && fx < static_cast<float>(w) && fy < static_cast<float>(h)))
                continue;
            // When several pixels land on one target, the last in row order wins.
            reinterpret_cast<uint32_t*>(destination.getLinePointer(static_cast<int>(fy)))[static_cast<int>(fx)] = in[x];
        }
    }
}

// Without the canvas texture the destination is left untouched, not even filled with a copy of the
// source.
void oilPaintEffect(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, float strength)
{
    const AlphaRef texture = loadTexture("Oil_Effect_General", "Canvas");
    if (texture == nullptr)
        return;
    // Strength sets three things at once: 4 gives a texture scale of 2.6, a push of up to 3 pixels
    // and, in the next step, a median argument of 3.
    displaceByTexture(source, destination, *texture, strength * 0.15f + 2.0f, strength * 0.75f);
    medianFilterColor(destination, destination, static_cast<int>(strength * 0.5f + 1.0f));
}

// Remaps the mask around 128, the value applyFibres leaves alone. Values 0 to 19 climb from 0
// towards 193, 20 to 49 fall back from 193, and 50 upwards become 128. So 10 gives 96, 20 gives
// 193 and 35 gives 160.
void fibreCurve(SxImageAlphaByte& mask)
{
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
    {
        double v = 128.0;
        if (i < 20)
            v = static_cast<double>(i) / 20.0 * 193.0;
        else if (i < 50)
            v = (1.0 - static_cast<double>(i - 20) / 30.0) * 65.0 + 128.0;
        table[i] = static_cast<uint8_t>(v);
    }
    const size_t n = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    for (size_t i = 0; i < n && mask.data != nullptr; ++i)
        mask.data[i] = table[mask.data[i]];
}

void fibresOverlay(SxImageAlphaByte& mask, const juce::String& bundle, float strength)
{
    const AlphaRef texture = loadTexture(bundle, "Fibers");
    if (texture != nullptr)
        applyFibres(mask, *texture, strength);
}

void applyFibres(SxImageAlphaByte& mask, const SxImageAlphaByte& fibres, float strength)
{
    if (mask.data == nullptr || fibres.data == nullptr)
        return;
    AlphaRef texture(fibres.createResized(mask.width, mask.height, SxInterpolationMethod::bilinear));
    if (texture == nullptr || texture->data == nullptr)
        return;
    // Done after the texture is known to be usable, so a failed resize leaves the mask unchanged.
    fibreCurve(mask);
    const size_t n = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    for (size_t i = 0; i < n; ++i)
    {
        int v = mask.data[i];
        const int t = texture->data[i];
        // Scales the part above 128 by t / 128. For v = 193, t = 64 gives 32 + 128 = 160, while t
        // = 255 gives 257, held to 255. The result never drops below 128, so the next test does
        // not catch it too.
        if (v > 128)
            v = std::min(static_cast<int>(static_cast<float>(v - 128) * (1.0f / 128.0f) * static_cast<float>(t)) + 128,
                         255);
        // Values below 128 are multiplied by t / 256 and so get darker: 96 with t = 128 gives 48.
        if (v < 128)
            v = (t * v) >> 8;
        mask.data[i] = static_cast<uint8_t>(v);
    }
    if (strength != 1.0f)
        for (size_t i = 0; i < n; ++i)
            mask.data[i] = sxTruncToByte(static_cast<float>(mask.data[i]) * strength);
}

void compositeImageAt(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, int width, int height, float x,
                      float y)
{
    if (source.data == nullptr || width <= 0 || height <= 0)
        return;
    RgbaRef resized;
    const SxImageRgbaBytes* placed = atSize(source, width, height, resized);
    if (placed == nullptr)
        return;
    forEachPlacedPixel(
        destination, width, height, x, y,
        [placed](SxPixel& d, int column, int row)
        {
            const SxPixel s = placed->getPixel(column, row);
            if (s.a == 0)
                return;
            // Opaque pixels replace the destination outright, which gives the blend's result
            // without its arithmetic.
            if (s.a == 255)
            {
                d = s;
                return;
            }
            // k is the destination's remaining alpha, (255 - s.a) * d.a / 255 rounded using
            // shifts. Source alpha 128 over an opaque pixel gives k = 127 and total = 255.
            int k = (255 - s.a) * d.a + 128;
            k = (k + (k >> 8)) >> 8;
            const int total = s.a + k;
            // Colours are not premultiplied, so the weighted sum is divided by the total: 200 over
            // 100 with s.a = 128 and k = 127 gives 38300 / 255, stored as 150. The total can't be
            // 0 because s.a is at least 1 here.
            const float inverse = 1.0f / static_cast<float>(total);
            auto channel = [&](uint8_t sc, uint8_t dc)
            { return static_cast<uint8_t>(static_cast<float>(sc * s.a + k * dc) * inverse); };
            d = SxPixel{static_cast<uint8_t>(total), channel(s.r, d.r), channel(s.g, d.g), channel(s.b, d.b)};
        });
}

void fillColourThroughMaskAt(SxImageRgbaBytes& destination, const SxImageAlphaByte& mask, uint32_t colour, int width,
                             int height, float x, float y)
{
    if (mask.data == nullptr || width <= 0 || height <= 0)
        return;
    AlphaRef resized;
    const SxImageAlphaByte* placed = atSize(mask, width, height, resized);
    if (placed == nullptr)
        return;
    // The low byte of the packed colour is its alpha. It is scaled by the mask and put back below
    // the unchanged colour bytes: alpha 128 with mask 100 gives 50.
    const float alpha = static_cast<float>(colour & 0xffu) / 255.0f;
    const uint32_t rgb = colour & 0xffffff00u;
    forEachPlacedPixel(destination, width, height, x, y,
                       [&](SxPixel& d, int column, int row)
                       {
                           if (column >= placed->width || row >= placed->height)
                               return;
                           const float m = placed->getLinePointer(row)[column];
                           d.blendOver(rgb | static_cast<uint32_t>(static_cast<uint8_t>(alpha * m)));
                       });
}

// Maps an angle in radians to a whole degree from 0 to 359, the index used by SxRotatedDabs. Minus
// 90 degrees gives 270 and 400 gives 40; just one turn is added or removed, and whatever is still
// outside is clamped, so 800 gives 359.
int dabIndexForAngle(float angle) noexcept
{
    const double degrees = static_cast<double>(angle) / twoPi * 360.0;
    // Rejects NaN, infinities and huge angles, whose cast to int would be undefined.
    if (!(std::fabs(degrees) < 1.0e9))
        return 0;
    int index = static_cast<int>(degrees);
    if (index < 0)
        index += 360;
    else if (index >= 360)
        index -= 360;
    return std::clamp(index, 0, 359);
}

// Renders the brush once per whole degree and keeps the results, so stamping needs a lookup
// instead of a rotation. Slot i must hold i degrees to agree with dabIndexForAngle.
SxRotatedDabs::SxRotatedDabs(SxDabBrush& brush)
{
    for (int degree = 0; degree < 360; ++degree)
        dabs[static_cast<size_t>(degree)].reset(
            brush.getRotatedDab(static_cast<float>(static_cast<double>(degree) / 360.0 * twoPi)));
}

void stampPaintDabWithPickup(const SxPaintDab& stamp)
{
    if (stamp.destination == nullptr || stamp.paintLoad == nullptr || stamp.destination->data == nullptr ||
        stamp.paintLoad->data == nullptr)
        return;
    AlphaRef ownDab;
    const SxImageAlphaByte* dab = nullptr;
    // The prepared table takes precedence over the brush. The brush path rotates a fresh dab for
    // the exact angle, owned by ownDab until the stamp is done.
    if (stamp.rotatedDabs != nullptr)
        dab = &(*stamp.rotatedDabs)[dabIndexForAngle(stamp.angle)];
    else if (stamp.brush != nullptr)
    {
        ownDab.reset(stamp.brush->getRotatedDab(stamp.angle));
        dab = ownDab.get();
    }
    if (dab == nullptr || dab->data == nullptr)
        return;

    SxImageRgbaBytes& destination = *stamp.destination;
    SxImageRgbaBytes& load = *stamp.paintLoad;
    SxDabSpan span = placeDab(destination.width, destination.height, dab->width, dab->height, stamp.x, stamp.y);
    // Dab pixels the load does not hold have no paint to lay down.
    span.x1 = std::min(span.x1, span.left + load.width - 1);
    // Span ends are inclusive, hence the -1: with top = 10 and a load 20 high, the last row is 29.
    // This keeps the load's rows in range below, since load and dab share the same top-left
    // corner.
    span.y1 = std::min(span.y1, span.top + load.height - 1);
    if (span.isEmpty())
        return;
    const int pickup = static_cast<int>(std::clamp(stamp.pickup, 0.0f, 1.0f) * 255.0f);
    const int opacity = static_cast<int>(std::clamp(stamp.opacity, 0.0f, 1.0f) * 255.0f);
    for (int y = span.y0; y <= span.y1; ++y)
    {
        const int j = y - span.top;
        const uint8_t* dabRow = dab->getLinePointer(j);
        auto* loadRow = reinterpret_cast<SxPixel*>(load.getLinePointer(j));
        auto* row = reinterpret_cast<SxPixel*>(destination.getLinePointer(y));
        for (int x = span.x0; x <= span.x1; ++x)
        {
            const int k = x - span.left;
            const int b = dabRow[k];
            if (b == 0)
                continue;
            // The order matters: the load first takes up canvas colour by pickup, then the altered
            // load is laid on the canvas. As the load keeps the change, later stamps drag that
            // colour along.
            compositePixel(loadRow[k], row[x], pickup);
            // opacity * b reaches 255 * 255 = 65025, so this blend takes a 16-bit weight where the
            // pickup uses 0 to 255.
            compositePixel16(row[x], loadRow[k], opacity * b);
        }
    }
}

// Works in a mask of its own and writes the destination last, so the destination may be the same
// mask as source or limit.
void contrastPaperMask(const SxImageAlphaByte& source, SxImageAlphaByte& destination, const SxImageAlphaByte* limit,
                       float radius, float unusedA, float unusedB, float blur, float gamma)
{
    if (destination.data == nullptr)
        return;
    SxImageAlphaByte contrast(destination.width, destination.height);
    maskContrastByBlurVariant(source, contrast, radius, unusedA, unusedB, gamma);
    contrast.invert();
    brightnessContrastAlpha(contrast, contrast, 0.4f, 0.985f);
    if (blur > 0.0f)
        boxBlurAlphaFractional(contrast, contrast, blur);
    // Multiplying after the blur keeps areas where limit is 0 at 0; the other way round, the blur
    // would spread values into them.
    if (limit != nullptr)
        contrast.multiplyBy(*limit);
    destination.copyFrom(contrast);
}

void contrastPaperMaskFromImage(const SxImageRgbaBytes& image, SxImageAlphaByte& destination,
                                const SxImageAlphaByte* limit, float radius, float unusedA, float unusedB, float blur,
                                float gamma)
{
    const SxImageAlphaByte grey(image);
    contrastPaperMask(grey, destination, limit, radius, unusedA, unusedB, blur, gamma);
}

void contrastPaperImage(const SxImageRgbaBytes& source, SxImageRgbaBytes& destination, const SxImageAlphaByte* limit,
                        float radius, float unusedA, float unusedB, float blur, float /*unusedC*/, float gamma)
{
    SxImageAlphaByte mask(source.width, source.height);
    contrastPaperMaskFromImage(source, mask, limit, radius, unusedA, unusedB, blur, gamma);
    destination.setGreyFromAlpha(mask);
}

// Repaints the image at a working size and hands back a stroke mask at full size. out is null
// after an early return, with the image unchanged; otherwise the caller owns the new mask.
void preparePaintStrokeMask(SxImageRgbaBytes& image, SxImageAlphaByte*& out, const SxImageAlphaByte& brushMask, float a,
                            float b, float c, float d, float /*unused*/, bool limit)
{
    out = nullptr;
    if (image.data == nullptr || image.width <= 0 || image.height <= 0)
        return;
    const int width = image.width, height = image.height;
    const float frame = limit ? 1500.0f : static_cast<float>(width);
    SxRect fitted(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    fitted.fitAspectInside(0.0f, 0.0f, frame, frame);
    const float k = (fitted.right - fitted.left + 1.0f) / static_cast<float>(width);
    const int workW = std::max(static_cast<int>(static_cast<float>(width) * k), 1);
    const int workH = std::max(static_cast<int>(static_cast<float>(height) * k), 1);

    SxImageRgbaBytes scaled(workW, workH);
    SxImageRgbaBytes working(workW, workH);
    if (scaled.data == nullptr || working.data == nullptr)
        return;
    scaled.drawScaled(image, wholeRect(width, height), wholeRect(workW, workH), SxInterpolationMethod::bilinear);
    // An opaque mid grey base under the picture means transparent areas enter the following steps
    // as grey 127 with full alpha.
    working.fill(sxPackColour(255, 127, 127, 127));
    working.compositeOver(scaled);

    // Ties pixel measures to the working size: a longer side of 750 in a frame of 1500 gives 0.5,
    // and with c = 0.5 the weighting below gets (5 + 9) * 0.5 = 7.
    const float workScale = static_cast<float>(std::max(workW, workH)) / frame;
    weightedMaskThreaded(working, brushMask, ((1.0f - c) * 10.0f + 9.0f) * workScale);

    // Taken after the weighting step, so the strokes follow the repainted picture and not the
    // original.
    SxImageAlphaByte grey(working);
    auto* strokes = new SxImageAlphaByte(grey);
    // For a and b from 0 to 1, b maps to 0.1 to 0.55, while a runs backwards, from 1.0 at 0 down
    // to 0.1 at 1.
    buildEdgeStrokeMask(grey, *strokes, b * 0.45f + 0.1f, (1.0f - a) * 0.9f + 0.1f, 0.0f, true, workScale);
    strokes->resize(width, height, SxInterpolationMethod::bilinear);
    // Scattering follows the resize so that it acts on full-size pixels and isn't smoothed by the
    // bilinear step. c = 1 or d = 0 passes an amount of 0.
    scatterAlpha(*strokes, (1.0f - c) * d, 0);
    image.drawScaled(working, wholeRect(workW, workH), wholeRect(width, height), SxInterpolationMethod::bilinear);
    out = strokes;
}
