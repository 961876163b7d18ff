#pragma once
// What the media effect tests draw from: a generated photo, the sample photos and a render context
// at the application's scale.
#include "layers/RenderContext.h"
#include "tests/support/ImageRefs.h"

#include <juce_graphics/juce_graphics.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

/** A render of the whole photo (input and base) at the application's scale for its size. */
inline RenderContext contextFor(SxImageRgbaBytes& photo)
{
    RenderContext context;
    context.inputImage = &photo;
    context.baseImage = &photo;
    context.renderScale = float(std::max(photo.width, photo.height)) / 1024.0f;
    return context;
}

/** A photo-like picture: a warm gradient, a dark disc and a bright diagonal band. */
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

/** One of the sample photos (TAMSOR_PHOTOS_DIR), or null when it cannot be read. */
inline ImageRef loadPhoto(const juce::String& name)
{
    const juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(TAMSOR_PHOTOS_DIR).getChildFile(name));
    return image.isValid() ? ImageRef(new SxImageRgbaBytes(image)) : nullptr;
}

/** The component with this ID: the root or its first descendant that has it, depth first. */
inline juce::Component* findComponentById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findComponentById(*child, id))
            return found;
    return nullptr;
}
