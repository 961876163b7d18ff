#pragma once
// The source photograph of the renderers that fade stamps against the photo (charcoal, spill): the
// photo covers the whole canvas whatever its size, and a tiled render hands each tile its own part.
#include "foundation/SxPoint.h"

#include <cstdint>
#include <memory>

class GLProgram;
class SxImageRgbaBytes;
struct SxRect;

/** What the photo is for one pass: the caller's photo for a one-piece pass, or the part under the
    tile (plus a margin of a few texels, so that filtering at a tile's edge sees the same neighbours
    as a one-piece pass). The shader samples it at (canvas position x "u_photoScale" -
    "u_photoOrigin") / "u_origImageTextureResolution".

    The photo stays the caller's. Used on the thread that holds gpuRenderLock. */
class SpritePhotoSource
{
public:
    explicit SpritePhotoSource(const SxImageRgbaBytes* photo) : photo(photo) {}
    ~SpritePhotoSource();
    SpritePhotoSource(const SpritePhotoSource&) = delete;
    SpritePhotoSource& operator=(const SpritePhotoSource&) = delete;

    /** A photo with pixels. */
    bool isUsable() const noexcept;

    /** Chooses the photo of the next pass over a canvas of that size: the whole photo without tile
        bounds, else a crop of the tile's part (scaled by photo size / canvas size). */
    void chooseFor(float canvasWidth, float canvasHeight, const SxRect* tileBounds);

    /** Makes the pass photo's texture on unit 5 when the pass starts (or none exists), binds it and
        sets "u_origImage", "u_origImageTextureResolution", "u_photoScale" and "u_photoOrigin". A
        pass outside chooseFor takes the whole photo. Without a usable photo nothing is bound and
        false comes back: the caller turns its spill term off. The program is in use. */
    bool bind(GLProgram& program, float canvasWidth, float canvasHeight, bool freshTarget);

    /** With readBack (the end of a pass): deletes the texture and forgets the pass photo. */
    void release(bool readBack);

    const SxImageRgbaBytes* getPhoto() const noexcept { return photo; }
    /** The photo of the pass being drawn (the caller's or a crop); null between passes. */
    const SxImageRgbaBytes* getPassPhoto() const noexcept { return passPhoto; }
    /** Whether a photo texture exists now. */
    bool hasTexture() const noexcept { return textureId != 0; }

private:
    const SxImageRgbaBytes* photo = nullptr;
    int textureId = 0;
    bool chosen = false;
    const SxImageRgbaBytes* passPhoto = nullptr;
    SxPoint passOrigin;
    SxPoint passScale;
    std::unique_ptr<uint8_t[]> cropPixels;
    size_t cropCapacity = 0;
    std::unique_ptr<SxImageRgbaBytes> crop;
};
