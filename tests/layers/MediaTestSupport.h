#pragma once
// What the media effects' tests share: a generated photo, the sample photos, the drawing laid on
// plain paper, the luminance likeness of a drawing to its photo, and the panels' controls and
// pictures.
#include "foundation/SxImageRgbaBytes.h"
#include "layers/RenderContext.h"
#include "tests/support/ImageRefs.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace media_test
{
/** The repository's sample photos (samples/). */
inline juce::File photosFolder()
{
    return juce::File(TAMSOR_PHOTOS_DIR);
}

/** The photos every likeness test draws: an animal, a portrait and a still life. */
inline const char* const samplePhotoNames[] = {"animal-bee-2mp.jpg", "portrait-astronaut.png", "citrus.jpg"};

/** The render context of a full-size render of the photo, at the application's render scale. */
inline RenderContext contextFor(SxImageRgbaBytes& photo)
{
    RenderContext context;
    context.inputImage = &photo;
    context.baseImage = &photo;
    context.renderScale = float(std::max(photo.width, photo.height)) / 1024.0f;
    return context;
}

/** The render context of a render of the picture at the given render scale. */
inline RenderContext contextAtScale(SxImageRgbaBytes& input, float scale = 1.0f)
{
    RenderContext context;
    context.inputImage = &input;
    context.baseImage = &input;
    context.renderScale = scale;
    return context;
}

/** A photo-like picture: a warm sky gradient, a dark disc and a bright diagonal band. */
inline ImageRef makeTestPhoto(int width, int height)
{
    ImageRef photo(new SxImageRgbaBytes(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float u = float(x) / float(width), v = float(y) / float(height);
            int r = int(200 - 80 * v), g = int(170 - 60 * v), b = int(120 + 90 * u);
            const float dx = u - 0.35f, dy = v - 0.55f;
            if (dx * dx + dy * dy < 0.04f)
                r = 60, g = 40, b = 30;
            if (std::fabs((u - v) - 0.2f) < 0.06f)
                r = 240, g = 230, b = 90;
            photo->setPixel(sxPackColour(255, uint8_t(r), uint8_t(g), uint8_t(b)), x, y);
        }
    return photo;
}

/** The longest side the sample-photo drawings are made at: the effects draw at a render scale that
    follows the picture, so a drawing keeps its look smaller, at a fraction of the work. */
constexpr int samplePhotoSide = 640;

/** A sample photo, scaled down (area average) to at most `maxSide` pixels a side when one is given. */
inline ImageRef loadPhoto(const juce::String& name, int maxSide = 0)
{
    const juce::Image image = juce::ImageFileFormat::loadFrom(photosFolder().getChildFile(name));
    if (!image.isValid())
        return nullptr;
    ImageRef photo(new SxImageRgbaBytes(image));
    const int longest = std::max(photo->width, photo->height);
    if (maxSide <= 0 || longest <= maxSide)
        return photo;
    const int width = std::max(1, photo->width * maxSide / longest),
              height = std::max(1, photo->height * maxSide / longest);
    ImageRef smaller(new SxImageRgbaBytes(width, height));
    smaller->drawScaled(*photo, SxRect(0.0f, 0.0f, float(photo->width), float(photo->height)),
                        SxRect(0.0f, 0.0f, float(width), float(height)), SxInterpolationMethod::areaAverage);
    return smaller;
}

/** The drawing laid on plain off-white paper, as a person sees it. */
inline ImageRef onPaper(const SxImageRgbaBytes& drawing)
{
    ImageRef paper(new SxImageRgbaBytes(drawing.width, drawing.height));
    paper->fill(sxPackColour(255, 246, 243, 236));
    paper->compositeOver(drawing);
    return paper;
}

inline std::vector<float> luminance(const SxImageRgbaBytes& image)
{
    std::vector<float> values(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const SxPixel p = image.getPixel(x, y);
            values[size_t(y) * size_t(image.width) + size_t(x)] = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
        }
    return values;
}

inline double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i)
        ma += a[i], mb += b[i];
    ma /= double(a.size());
    mb /= double(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb + 1e-12);
}

/** The component below root (root included) with the component ID, or null. */
inline juce::Component* findById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById(*child, id))
            return found;
    return nullptr;
}

/** The panel page drawn on the panels' dark grey, 256 pixels wide and `height` high. */
inline juce::Image paintPanelPage(juce::Component& page, int height)
{
    juce::Image picture(juce::Image::ARGB, 256, height, true);
    juce::Graphics g(picture);
    g.fillAll(juce::Colour(58, 58, 62));
    page.paintEntireComponent(g, true);
    return picture;
}
} // namespace media_test
