#pragma once
// The start of every filter chain: pixels from main memory uploaded into a texture.
#include "gpu/GfxOutput.h"

/** Uploads a block of 4-byte pixels (rows packed back to back, width * 4 bytes each, in the
    A,R,G,B order of SxImageRgbaBytes; the shaders reorder) into its output texture and drives its
    targets. Row 0 of the bytes becomes texture row 0. The caller keeps its bytes; the upload
    copies them. Runs on the thread holding the GPU context. */
class GfxRawDataInput : public GfxOutput
{
public:
    const char* getClassName() const override { return "GfxRawDataInput"; }

    /** Creates the output texture when there is none, stores the size and uploads; a second call
        re-specifies the texture's storage at the new size. The texture stays bound. */
    virtual void uploadBytes(const uint8_t* bytes, float width, float height);

    /** Stores the size and uploads into the existing texture. An upload the GPU refuses (a size
        beyond its texture limit) is reported through gfxReportFailure. */
    void updateBytes(const uint8_t* bytes, float width, float height);

    /** For each target in order: its input size, then its render (the whole chain behind it). */
    void processData();

    GfxSize getImageSize() const noexcept { return imageSize; }

    /** removeAllTargets and deleteOutputTexture. */
    void releaseResources() override;

private:
    void upload(const uint8_t* bytes);

    GfxSize imageSize;
};
