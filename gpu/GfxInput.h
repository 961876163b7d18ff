#pragma once
// The receiving end of the GPU filter graph.
#include <GLES2/gl2.h>

/** A width and height in pixels, as floats (the graph passes sizes as they came from the source). */
struct GfxSize
{
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const GfxSize& other) const noexcept { return width == other.width && height == other.height; }
    bool operator!=(const GfxSize& other) const noexcept { return !(*this == other); }
};

struct GfxPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** Anything that can receive a frame: a filter, a group, or a node of an operation.

    A source hands its output texture to its targets when they are attached (setInputTexture),
    and per frame tells each its input size and asks it to render. index is the input slot at which
    the target receives the texture: 0 for the first input, 1 for the second of a two-input filter.
    The defaults do nothing. GL work happens on the thread holding the GPU context. */
class GfxInput
{
public:
    virtual ~GfxInput() = default;

    /** The bare class name, the key of the program cache (compiler type names are mangled, so each
        class states its own). */
    virtual const char* getClassName() const { return "GfxInput"; }

    virtual void renderFrame() {}
    virtual void setInputTexture(GLuint texture, int index) {}
    virtual int getNextTextureIndex() { return 0; }
    virtual void setInputSize(GfxSize size, int index) {}
    virtual void setInputRotation(int rotation, int index) {}
    virtual GfxSize getMaximumOutputSize() { return {}; }
    virtual void endProcessing() {}

    /** True for a node that an output should skip when it notifies its targets. */
    virtual bool ignoresUpdates() { return false; }
};
