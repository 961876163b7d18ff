#pragma once
// What the effect benchmarks share: the product's names (so the effects find the content bundle),
// a large photo made from a sample photo, and G'MIC's pencil sketch of it as the reference time.
#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageRgbaBytes.h"

#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace effect_bench
{
class ProductNames : public SxAppDelegate
{
public:
    ProductNames() { SxAppDelegate::setInstance(this); }
    ~ProductNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

/** The bee photo enlarged to width x height (a generated picture when the photos are missing). New
    image; the caller holds its reference. */
inline SxImageRgbaBytes* makeLargePhoto(int width, int height)
{
    const juce::Image image =
        juce::ImageFileFormat::loadFrom(juce::File(TAMSOR_PHOTOS_DIR).getChildFile("animal-bee-2mp.jpg"));
    SxImageRgbaBytes* photo = image.isValid() ? new SxImageRgbaBytes(image) : new SxImageRgbaBytes(640, 480);
    if (!image.isValid())
        for (int y = 0; y < photo->height; ++y)
            for (int x = 0; x < photo->width; ++x)
                photo->setPixel(sxPackColour(255, uint8_t(x * 255 / 640), uint8_t(y * 255 / 480), 128), x, y);
    photo->resize(width, height, SxInterpolationMethod::bilinear);
    return photo;
}

/** Times `gmic PHOTO pencilbw 0.3,60 -o OUT.jpg` on a width x height photo; skipped when the gmic
    program is not installed. */
inline void runGmicPencilSketch(benchmark::State& state, int width, int height)
{
    if (std::system("command -v gmic >/dev/null 2>&1") != 0)
    {
        state.SkipWithError("gmic is not installed (apt-get install gmic)");
        return;
    }
    SxImageRgbaBytes* photo = makeLargePhoto(width, height);
    const juce::File folder = juce::File::createTempFile("gmic");
    folder.createDirectory();
    const juce::File input = folder.getChildFile("photo.jpg"), output = folder.getChildFile("pencil.jpg");
    {
        juce::FileOutputStream stream(input);
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality(0.95f);
        jpeg.writeImageToStream(photo->createJuceImage(), stream);
    }
    photo->release();
    const juce::String command = "gmic " + input.getFullPathName().quoted() + " pencilbw 0.3,60 -o " +
                                 output.getFullPathName().quoted() + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.toRawUTF8()) != 0)
            state.SkipWithError("gmic failed");
    folder.deleteRecursively();
}
} // namespace effect_bench
