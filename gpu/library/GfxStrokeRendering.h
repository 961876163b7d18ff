#pragma once
// Brush strokes and ready-made sprites drawn onto a picture on the GPU through the brush renderers.
#include "strokes/Sprite.h"

#include <juce_core/juce_core.h>

#include <vector>

class SpriteSheet;
class SxImageRgbaBytes;
class SxStroke;
struct SxRect;

// Each operation takes gpuRenderLock for its whole duration (the process-wide atlases, sheets and
// renderers it keeps are used only under it) and leaves the GPU context's nesting count as it
// found it. A region is an inclusive rectangle of the image; it is clipped to the image, and a
// region with nothing inside the image draws nothing. A GPU failure is returned and leaves the
// image (or its region) unchanged.

/** Draws one round stamp (a soft disc of a 250-pixel dab) per point of every stroke whose opacity
    is above 0.01, in the stroke's colour and opacity, d x d for the stroke's diameter d, its
    top-left corner at (x - d/2, y - d/2). Erase strokes draw like paint strokes. Without a region
    the whole image is drawn over itself when useImageAsBackground is set, else over transparent
    black (the image then holds only the stamps); with one, only the region is drawn, over itself. */
juce::Result renderStrokesOnGpu(SxImageRgbaBytes& image, std::vector<SxStroke> strokes, bool useImageAsBackground,
                                const SxRect* region);

/** The same stamps, each revealing the source image (stretched over the target) at its place,
    drawn over the target. With a region both images are cut to it. */
juce::Result renderStrokesSourceCopyOnGpu(SxImageRgbaBytes& target, const SxImageRgbaBytes& source,
                                          std::vector<SxStroke> strokes, const SxRect* region);

/** Draws the caller's sprites from the caller's sheet into the region (the whole image without
    one), over the image itself, in the sprites' colours. Takes the sprites over: every one is
    deleted and the list emptied, whatever happens. The sheet stays the caller's and must outlive
    the call; a later call with another sheet drops the renderer's atlas texture. */
juce::Result renderSpritesOnGpu(SxImageRgbaBytes& image, SpriteList& sprites, SpriteSheet& sheet, const SxRect* region);
