#pragma once
// The base of the GPU sprite renderers and the GL helpers they share.
#include "foundation/SxRect.h"
#include "strokes/Sprite.h"
#include "strokes/SpriteSheet.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

class GLProgram;
class SxImageAlphaByte;
class SxImageRgbaBytes;

/** Draws sprite lists into canvas images on the GPU.

    A renderer holds the sheet it was given (not owned), its compiled program (built on the first
    draw from its shader texts, deleted with the renderer) and the GL objects of one render pass.
    Every pass holds a GfxContextScope. The caller holds gpuRenderLock around the whole render (with
    the sprites, sheet and images it uses); render, renderRegion and the destructor take the
    recursive lock as well.

    Renders report GPU failures: a program that does not link or a target framebuffer that cannot
    be made fails the render (named in the result, logged in every build), and nothing is read back
    into the canvas then.

    The colour mode flag reaches the shaders as "u_do_use_grey_scale": set, every stamp takes its
    sprite's colour with the brush alpha as coverage (what the effects use); clear, the brush's grey
    level (see SpriteShaders.h).

    This base draws one sprite per draw call with its own model matrix (render and renderRegion);
    the batch renderers override render. */
class SpriteRenderer
{
public:
    explicit SpriteRenderer(SpriteSheet* sheet);
    SpriteRenderer(const SpriteRenderer&) = delete;
    SpriteRenderer& operator=(const SpriteRenderer&) = delete;

    /** Deletes the program (with the GPU context current) but no pass objects: every pass that
        starts fresh and ends with readBack deletes its own. */
    virtual ~SpriteRenderer();

    /** Draws list positions [start, end) of the list (start = int(N x startFraction), end =
        int(N x endFraction), the whole list for 0 and 1) over the background (null: transparent
        black) into a width x height target. freshTarget creates the target and the atlas texture,
        readBack replaces every pixel of the canvas with the result and deletes them; calls in
        between draw onto the same target. */
    virtual juce::Result render(SxImageRgbaBytes& canvas, SpriteList& list, int width, int height, bool colourMode,
                                const SxImageRgbaBytes* background, bool freshTarget, bool readBack,
                                float startFraction, float endFraction);

    /** Draws only the sprites whose translation lies inside the clip rectangle (inclusive) and
        where the mask is above 20, into the part of the canvas they cover: dirty starts as the
        clip rectangle, grows to hold each such sprite's box (x - w, y - h, x + w - 1, y + h - 1)
        and is clipped to the canvas; that region of the canvas is replaced by the drawing (over
        transparent black) when readBack is set. With removeDrawn the drawn sprites are deleted and
        taken out of the list. Positions outside the mask do not qualify. */
    virtual juce::Result renderRegion(SxRect& dirty, SxImageRgbaBytes& canvas, SpriteList& list,
                                      const SxImageAlphaByte& mask, bool colourMode, const SxRect& clip,
                                      bool freshTarget, bool readBack, bool removeDrawn);

    virtual juce::String vertexShaderSource() const;
    virtual juce::String fragmentShaderSource() const;

    /** Binds extra textures and uniforms once the program is in use and the atlas bound. */
    virtual void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget);

    /** Called before each sprite of the per-sprite paths. */
    virtual void prepareSprite(const Sprite& sprite);

    /** Deletes the extra textures at the end of a pass. */
    virtual void releaseExtraTextures(bool readBack);

    /** Uploads the sheet's vertices (whole 16-byte records) and indices (int32) into new static
        buffers held in vertexBuffer and indexBuffer; both targets are unbound afterwards. */
    virtual void uploadBuffers(const std::vector<SpriteSheetVertex>& sheetVertices,
                               const std::vector<int32_t>& sheetIndices);

    SpriteSheet* getSheet() const noexcept { return sheet; }
    float getSizeScale() const noexcept { return sizeScale; }

protected:
    /** Builds the program from the shader texts with the attributes in location order; false (no
        program kept, the failure reported by the link) when it does not link. */
    bool buildProgram(const std::vector<const char*>& attributes);

    /** Uploads the atlas on texture unit 4 into a new atlasTexture and records it in the sheet.
        alphaOnly: only the stamps' alpha, as a one-byte alpha texture (a quarter of the memory the
        sampler walks), for shaders that read nothing else. */
    void uploadAtlasTexture(bool alphaOnly = false);

    /** Where the sprite program takes what each sprite draw sets. */
    struct SpriteDrawLocations
    {
        int modelUniform = -1;
        int textureUniform = -1;
        int colourUniform = -1;
        int opacityUniform = -1;
        int positionUniform = -1;
        int positionAttribute = -1;
        int texCoordAttribute = -1;
    };

    /** The set-up both render paths share once the target is bound and cleared: uses the program,
        sets the grey-scale flag, a pixel projection of a target of the given size, the atlas
        texture, blending, the canvas resolution and the subclass's extra uniforms, and enables the
        two vertex arrays (client-side, no array buffer bound). The program must exist. */
    SpriteDrawLocations beginSpriteDraw(const SxImageRgbaBytes& canvas, int targetWidth, int targetHeight,
                                        bool colourMode, bool freshTarget);

    /** Disables the vertex arrays and blending that beginSpriteDraw enabled. */
    void endSpriteDraw(const SpriteDrawLocations& locations);

    /** Deletes the atlas texture (atlasTexture becomes 0). */
    void deleteAtlasTexture();

    /** Deletes the framebuffer's texture and the framebuffer (they become 0 and -1). */
    void deleteRenderTarget();

    std::unique_ptr<GLProgram> program;
    SpriteSheet* sheet = nullptr;
    int vertexBuffer = -1;
    int indexBuffer = -1;
    int framebuffer = -1;
    int framebufferTexture = 0;
    int atlasTexture = 0;
    float sizeScale = 1.0f; ///< max(canvas width, canvas height) / 1024, set by render
};

/** Creates a framebuffer with a linear, clamp-to-edge RGBA texture of the size as its colour
    attachment and leaves it bound. The texture starts with the given R, G, B, A bytes (width x
    height of them), or undefined without. False when GL cannot make them or the framebuffer is
    incomplete (reported); the ids are 0 then and nothing is left behind. */
bool createFramebufferTexture(int& framebuffer, int& texture, int width, int height,
                              const uint8_t* initialRgba = nullptr);

/** Streams count floats into an array buffer: a buffer id of -1 gets a new buffer; a buffer whose
    storage (tracked in capacityBytes) is too small for the data gets new storage of the data's
    size, otherwise the data overwrite its start. No data does nothing. The buffer stays bound. */
void uploadVertexBufferStream(const float* data, size_t count, int& buffer, size_t& capacityBytes);

/** The same for 16-bit indices into an element array buffer. */
void uploadIndexBufferStream(const uint16_t* data, size_t count, int& buffer, size_t& capacityBytes);
