#pragma once
// The sending end of the GPU filter graph: an output texture and the targets that receive it.
#include "gpu/GfxInput.h"

#include <cstdint>
#include <vector>

class SxImageRgbaBytes;

/** Owns an output texture and an ordered list of targets (no duplicates), each with the input
    index at which it receives this output.

    An output does not own its targets, except that removeTarget deletes the removed one. GL
    objects are freed by releaseResources, which the owner calls before deleting the node; the
    destructor frees only memory. All operations run on the thread holding the GPU context. */
class GfxOutput : public GfxInput
{
public:
    const char* getClassName() const override { return "GfxOutput"; }
    bool ignoresUpdates() override { return ignoreForUpdates; }

    /** Creates the output texture when there is none; filters replace this with their shader set-up
        and return false when it failed (the failure is reported through gfxReportFailure). */
    virtual bool initialise();

    /** removeAllTargets, then deleteOutputTexture. */
    virtual void releaseResources();

    /** A linear, clamp-to-edge texture on unit 0 with no storage yet (the framebuffer gives it
        storage at the input size). */
    virtual void createOutputTexture();

    /** Tells the target which texture to sample at the given index. */
    virtual void passOutputTextureToTarget(GfxInput* target, int index);

    /** Appends the target at the given input index and hands it the output texture at once;
        nothing happens when it is already a target. */
    virtual void addTargetAtIndex(GfxInput* target, int index);

    /** addTargetAtIndex at the target's next free index; a target that ignores updates becomes
        targetToIgnoreForUpdates. */
    virtual void addTarget(GfxInput* target);

    /** Detaches the target (it receives size (0, 0) and texture 0 at its index), releases its
        resources and deletes it. Nothing happens when it is not a target. */
    virtual void removeTarget(GfxInput* target);

    /** Empties the target list; no target is told and none is deleted. */
    virtual void removeAllTargets();

    /** Deletes the output texture. */
    virtual void deleteOutputTexture();

    virtual void forceProcessingAtSize(GfxSize size) {}
    virtual void forceMaximumSize(GfxSize size) {}

    /** The rendered pixels in image order (A,R,G,B bytes per pixel) with the row length in bytes,
        or null for nodes that render nothing. The buffer is process-wide: hand it back with
        freeReadPixels before the next read. */
    virtual uint8_t* readPixels(unsigned int& rowBytes);
    virtual void freeReadPixels() {}

    /** Reads the rendered pixels straight into an image of the output's size; false (the image
        unchanged) when there is nothing to read. */
    virtual bool readPixelsIntoImage(SxImageRgbaBytes& image) { return false; }

    GLuint getOutputTexture() const noexcept { return outputTexture; }
    const std::vector<GfxInput*>& getTargets() const noexcept { return targets; }
    const std::vector<int>& getTargetTextureIndices() const noexcept { return targetTextureIndices; }
    GfxInput* getTargetToIgnoreForUpdates() const noexcept { return targetToIgnoreForUpdates; }
    void setTargetToIgnore(GfxInput* target) noexcept { targetToIgnoreForUpdates = target; }
    void setIgnoreForUpdates(bool shouldIgnore) noexcept { ignoreForUpdates = shouldIgnore; }

protected:
    int indexOfTarget(const GfxInput* target) const;

    std::vector<GfxInput*> targets;
    std::vector<int> targetTextureIndices;
    GLuint outputTexture = 0;
    GfxSize inputSize;
    GfxSize forcedMaximumSize;
    bool sizeForced = false;
    bool ignoreForUpdates = false;
    GfxInput* targetToIgnoreForUpdates = nullptr;
};

/** Makes a linear, clamp-to-edge 2-D texture on the active unit and leaves it unbound. */
GLuint gfxCreateLinearClampedTexture();
