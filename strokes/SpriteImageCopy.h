#pragma once
// Moving pictures between A, R, G, B images and the premultiplied R, G, B, A framebuffers of the
// sprite passes.
//
// The GL functions need the GPU context current and run under gpuRenderLock, on the thread that
// holds it. The drawing ones keep one program each in the program cache, built on first use, draw
// one quad from client memory and leave no vertex attribute array enabled, no array buffer bound
// and texture unit 1 active. Image row 0 is framebuffer row 0: nothing is flipped.
// The functions that return bool give false when the GPU failed (reported through gfxReportFailure:
// a copy program that does not link, a texture that cannot be read through a framebuffer).
#include <cstdint>
#include <memory>

class SxImageRgbaBytes;
struct SxRect;

/** round(c x 255 / a), at most 255, for every alpha a (row) and colour byte c (column): 256 x 256
    bytes, made once, read-only. How a premultiplied framebuffer is read back. */
const uint8_t* unpremultiplyTable();

/** Makes a linear, clamp-to-edge texture on the active texture unit holding width x height
    R, G, B, A pixels (rows of 4-byte alignment) and unbinds it again. The caller owns the returned
    texture id. */
unsigned int createClampedRgbaTexture(const uint8_t* pixels, int width, int height);

/** Binds the framebuffer, sets the viewport to the image's size and replaces the framebuffer's
    content by the image, premultiplied, in true R, G, B, A order. The framebuffer stays bound. */
bool drawImageIntoFramebuffer(int framebuffer, const SxImageRgbaBytes& image);

/** The same for the inclusive rectangle of the image (truncated to whole pixels, clipped to the
    image); the viewport takes the rectangle's size. */
bool drawImageRegionIntoFramebuffer(int framebuffer, const SxImageRgbaBytes& image, float left, float top, float right,
                                    float bottom);

/** Replaces the image's pixels by the texture's content (the texture has the image's size),
    un-premultiplied (each colour byte round(c x 255 / alpha), at most 255) and in A, R, G, B
    order; pixels with alpha 0 become 0. The texture is read as it is and converted on all cores.
    Framebuffer 0 is bound afterwards. The framebuffer argument is not used. */
bool readTextureIntoImage(int framebuffer, int texture, SxImageRgbaBytes& image);

/** The same without un-premultiplying. */
bool readTextureIntoImageRaw(int framebuffer, int texture, SxImageRgbaBytes& image);

/** The image's pixels, or those of the inclusive region (truncated, clipped to the image), as
    drawImageIntoFramebuffer leaves them in a framebuffer: R, G, B, A with each colour byte
    round(c x alpha / 255). For a texture's initial content; no GL call. width and height receive
    the size; null when nothing is left. */
std::unique_ptr<uint8_t[]> makePremultipliedRgba(const SxImageRgbaBytes& image, const SxRect* region, int& width,
                                                 int& height);
