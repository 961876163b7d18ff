#pragma once
// Renderers that draw a sprite list one sprite at a time, each with its own model matrix: stamps in
// their sprite's colour, or stamps that reveal a source image.
#include "strokes/Sprite.h"

#include <juce_core/juce_core.h>

#include <memory>

class GLProgram;
class SpriteSheet;
class SxImageRgbaBytes;

/** Paints every stamp in its sprite's colour: alpha = stamp alpha x sprite opacity x colour alpha,
    composited "over" the target (premultiplied in the framebuffer, straight A, R, G, B bytes in the
    canvas).

    A render sequence is one call with freshTarget, any number of calls on the same target and one
    with finish (one call may carry both). Each call draws its sprites and reads the whole target
    back into the canvas. A call without freshTarget whose canvas is not the size of the target, or
    when no target exists, starts a fresh target instead. The atlas texture is kept across
    sequences until the sheet changes or the renderer goes.

    Every call takes gpuRenderLock and makes the GPU context current for its duration; the nesting
    count ends where it started. The sheet stays the caller's. */
class BrushRenderer
{
public:
    explicit BrushRenderer(SpriteSheet* sheet);
    BrushRenderer(const BrushRenderer&) = delete;
    BrushRenderer& operator=(const BrushRenderer&) = delete;

    /** Deletes the program, a target left by an unfinished sequence and the atlas texture. */
    virtual ~BrushRenderer();

    /** Holds the new sheet; a sheet other than the held one drops the atlas texture (uploaded anew
        at the next render). */
    virtual void setSheet(SpriteSheet* newSheet);
    virtual SpriteSheet* getSheet() const { return sheet; }

    /** Draws the list in order over the background (drawn first; the canvas's size) or, on a fresh
        target without one, over transparent black, and reads the target back into the canvas.
        Null sprites are skipped. A program or target that cannot be made fails the call and leaves
        the canvas unchanged. */
    virtual juce::Result render(SxImageRgbaBytes& canvas, const SpriteList& sprites, const SxImageRgbaBytes* background,
                                bool freshTarget, bool finish);

    /** The GL name of the atlas texture; 0 when none is held. */
    unsigned int getAtlasTexture() const noexcept { return atlasTexture; }
    /** Whether a target (framebuffer) exists between the calls of a sequence. */
    bool hasTarget() const noexcept { return framebuffer > 0; }

protected:
    std::unique_ptr<GLProgram> program;
    SpriteSheet* sheet = nullptr;
    int width = 0;
    int height = 0;
    int framebuffer = -1;
    unsigned int framebufferTexture = 0;
    unsigned int atlasTexture = 0;
};

/** Paints every stamp with the colours of a source image at the same canvas position: (source rgb,
    sprite opacity x stamp alpha). The source is sampled at the canvas position over the canvas
    size, so a source of another size is stretched over the canvas.

    Sequences as BrushRenderer's. The atlas and the source are uploaded on a fresh target and kept
    until the finishing call, so every call of a sequence draws with them (a later call's source is
    not uploaded again). */
class BrushRendererSrcCopy
{
public:
    explicit BrushRendererSrcCopy(SpriteSheet* sheet);
    BrushRendererSrcCopy(const BrushRendererSrcCopy&) = delete;
    BrushRendererSrcCopy& operator=(const BrushRendererSrcCopy&) = delete;

    /** Deletes the program and whatever an unfinished sequence left. */
    virtual ~BrushRendererSrcCopy();

    virtual juce::Result render(SxImageRgbaBytes& canvas, const SxImageRgbaBytes& source, const SpriteList& sprites,
                                const SxImageRgbaBytes* background, bool freshTarget, bool finish);

    SpriteSheet* getSheet() const noexcept { return sheet; }
    bool hasTarget() const noexcept { return framebuffer > 0; }

protected:
    std::unique_ptr<GLProgram> program;
    SpriteSheet* sheet = nullptr;
    int width = 0;
    int height = 0;
    int framebuffer = -1;
    unsigned int framebufferTexture = 0;
    unsigned int atlasTexture = 0;
    unsigned int sourceTexture = 0;
};
