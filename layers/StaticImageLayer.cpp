/*
 * Serves the picture unchanged as the bottom of the stack and keeps a mask beside it that follows
 * the picture's size.
 */
#include "layers/StaticImageLayer.h"

#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

StaticImageLayer::~StaticImageLayer()
{
    if (mask != nullptr)
        mask->release();
}

SxImageRgbaBytes* StaticImageLayer::renderIfNeeded(RenderContext* context)
{
    dirty = false;
    if (picture == nullptr)
        return nullptr;

    if (mask != nullptr && (mask->width != picture->width || mask->height != picture->height))
    {
        mask->release();
        mask = nullptr;
    }
    if (mask == nullptr)
        mask = new SxImageAlphaByte(picture->width, picture->height);

    if (context != nullptr)
    {
        // Held by reference: layers rendered later with this context copy the rectangle and find
        // it already clipped to the picture.
        SxRect& area = context->updateRect;
        area.clipTo(0.0f, 0.0f, float(picture->width - 1), float(picture->height - 1));
        mask->fillRect(area.left, area.top, area.right, area.bottom, 0);
        context->imageLayerMask = mask;
    }
    return picture;
}
