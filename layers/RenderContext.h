#pragma once
// The two small records that travel with every stack render and every stack save or load.
#include "foundation/LayerPersistOptions.h"
#include "foundation/SxRect.h"

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** What one stack render hands each layer (LayerManager::renderStack fills it; every layer keeps a
    copy of the last one it was given). The images are borrowed: they belong to the layers that
    made them and are only valid while the render that set them runs. */
struct RenderContext
{
    /** The listener's render scale; for the application max(image width, height) / 1024. */
    float renderScale = 1.0f;
    /** The output of the layer below (null for the image layer). */
    SxImageRgbaBytes* inputImage = nullptr;
    /** The output of the image layer (layer 0). */
    SxImageRgbaBytes* baseImage = nullptr;
    /** Layers free their scratch images after use; the stack frees outputs it no longer needs. */
    bool lowMemory = false;
    /** The flag that came with a region render request. */
    bool regionRequestFlag = false;
    /** Effects draw with their small brush atlases (preset thumbnails). */
    bool smallBrushes = false;
    /** The pixels to bring up to date, inclusive, in image coordinates; unset means all of them.
        The image layer clips it to the picture in place. */
    SxRect updateRect;
    /** The image layer's mask, of the picture's size, cleared inside updateRect; set by
        StaticImageLayer::renderIfNeeded and owned by that layer. */
    SxImageAlphaByte* imageLayerMask = nullptr;
};
