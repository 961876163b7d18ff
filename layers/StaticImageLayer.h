#pragma once
// Layer 0 of every stack: the picture the effects above it draw from.
#include "layers/Layer.h"

class SxImageAlphaByte;

/** Hands its picture to the stack render as the first input, without copying, and keeps an 8-bit
    mask of the picture's size that it clears inside the area being rendered and hands to the
    layers above through the render context. Never saved with the stack. Its type name is the base
    "Layer". */
class StaticImageLayer : public Layer
{
public:
    StaticImageLayer() = default;
    /** Deletes the mask, never the picture. */
    ~StaticImageLayer() override;

    /** The picture; not owned (the application owns the working image, the full-resolution render
        its full-size input). Set by the creator; must be set before the stack renders. */
    SxImageRgbaBytes* picture = nullptr;
    /** Owned; of the picture's size, null before the first render. */
    SxImageAlphaByte* mask = nullptr;

    juce::String getClassName() const override { return "StaticImageLayer"; }
    /** A new image layer with no picture and no mask. */
    Layer* createInstance() const override { return new StaticImageLayer(); }

    /** Clears dirty; remakes the mask (all 0) when the picture's size changed; clips the context's
        update rectangle to the picture in place (unset or all zero: the whole picture); clears the
        mask inside it; stores the mask in the context and returns the picture itself. Null, with
        the context untouched, when there is no picture. */
    SxImageRgbaBytes* renderIfNeeded(RenderContext* context) override;
};
