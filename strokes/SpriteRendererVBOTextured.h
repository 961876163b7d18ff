#pragma once
// The batched, tiled sprite renderer, and the per-sprite renderer with a paper texture.
#include "strokes/SpriteCpuRenderer.h"
#include "strokes/SpriteRenderer.h"

#include <functional>

/** Draws a whole sprite list into a canvas in batches of at most 2000 sprites, one indexed draw
    call per batch, and cuts a canvas larger than a tile (min(GL_MAX_TEXTURE_SIZE, 4000) pixels a
    side) into tiles drawn one after another. An optional paper image (the canvas texture) modulates
    each stamp's alpha by the sprite's texture strength.

    Pixel model: the pass starts from the background (premultiplied; transparent black without
    one), stamps are composited over it (premultiplied "over"), and the result replaces every pixel
    of the canvas, un-premultiplied, in A, R, G, B order. Canvas row 0 is the top of the picture and
    framebuffer row 0; nothing is flipped. Every tile draws the sprites that reach into it, so a
    stamp across a tile edge is drawn in both tiles and joins without a seam; paper positions are
    canvas positions, so a tiled render equals a one-piece render.

    A render changes sprite translations while it runs and restores them; nobody else may read the
    list meanwhile. Runs under gpuRenderLock on the thread that holds it. */
class SpriteRendererVBOTextured : public SpriteRenderer
{
public:
    /** The sheet and the paper stay the caller's and must outlive the renderer's renders; the
        paper may be null. */
    SpriteRendererVBOTextured(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale);
    ~SpriteRendererVBOTextured() override;

    /** One complete pass over the whole list: sets the size scale and calls renderTiled, or
        renderOnCpu where chooseSpriteRenderPath says so (and the background, if any, has the
        canvas's size). width, height, freshTarget, readBack and the fractions are not used. A
        second call replaces the first result unless that result is passed as the background. */
    juce::Result render(SxImageRgbaBytes& canvas, SpriteList& list, int width, int height, bool colourMode,
                        const SxImageRgbaBytes* background, bool freshTarget, bool readBack, float startFraction,
                        float endFraction) override;

    juce::String vertexShaderSource() const override;
    juce::String fragmentShaderSource() const override;

    /** With a paper: uploads it (fresh target) as opaque grey on texture unit 2 and sets
        "u_canvasTexture", "u_canvasTextureResolution" and "u_canvasTextureScale". */
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;

    /** With readBack, deletes the paper texture. */
    void releaseExtraTextures(bool readBack) override;

    /** Draws the list over the background (the canvas's size; may be null) into the canvas, tile
        by tile when it is larger than a tile. A GPU failure stops the render and is returned; the
        failing tile is not written into the canvas. */
    virtual juce::Result renderTiled(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                     const SxImageRgbaBytes* background);

    /** Draws list positions [start, end) in batches into the canvas-sized target; see
        SpriteRenderer::render for the flags. False, with nothing read back, when the target or the
        program could not be made (reported). */
    virtual bool drawBatches(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                             const SxImageRgbaBytes* background, bool freshTarget, bool readBack, float startFraction,
                             float endFraction);

    /** The same pass drawn by the CPU sprite renderer with cpuShading; no GL call. */
    virtual juce::Result renderOnCpu(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                                     const SxImageRgbaBytes* background);

    /** What this renderer's fragment text does, for the CPU sprite renderer: the batch text, or
        with a paper the paper term of each sprite's texture strength. */
    virtual SpriteCpuShading cpuShading(const SxImageRgbaBytes& canvas, bool colourMode) const;

    /** Whether the fragment shader reads only the atlas's alpha in this mode (the atlas is then
        uploaded as alpha alone). */
    virtual bool samplesAtlasAlphaOnly(bool /*colourMode*/) const { return false; }

    /** The largest tile side; 4000 unless set, and never more than the GPU allows. */
    void setMaxTileSize(int size) noexcept { maxTileSize = size; }
    int getMaxTileSize() const noexcept { return maxTileSize; }

    static constexpr int maxSpritesPerBatch = 2000;

protected:
    /** Splits the canvas into tiles and draws each, calling beforeTile (with the tile's inclusive
        canvas bounds) before and afterTile after each tile's pass; a canvas of one tile is drawn
        in place with a null bounds pointer. Returns "<what> failed" with the GPU's failure. */
    juce::Result renderInTiles(SxImageRgbaBytes& canvas, SpriteList& list, bool colourMode,
                               const SxImageRgbaBytes* background, const std::function<void(const SxRect*)>& beforeTile,
                               const std::function<void()>& afterTile);

    const SxImageAlphaByte* canvasTexture = nullptr;
    float canvasTextureScale = 1.0f;
    int canvasTextureId = 0;

    /** The canvas position of the target's origin during a tiled pass ("u_tileOrigin"). */
    SxPoint tileOrigin;
    /** During a tiled pass: the tile's bounds, whose part of the whole-canvas background is drawn. */
    const SxRect* backgroundRegion = nullptr;

private:
    int maxTileSize = 4000;

    // Per-batch vertex data, one array per attribute, kept between batches and passes.
    std::vector<float> attributeData[9];
    std::vector<uint16_t> batchIndices;
    SpriteList tileList;
};

/** The per-sprite renderer (one draw call per sprite) with a paper texture whose effect follows
    each sprite's texture strength ("u_useTexture"). Without a paper it draws plain stamps. */
class SpriteRendererTextured : public SpriteRenderer
{
public:
    SpriteRendererTextured(SpriteSheet* sheet, const SxImageAlphaByte* canvasTexture, float canvasTextureScale);

    juce::String vertexShaderSource() const override;
    juce::String fragmentShaderSource() const override;
    void setExtraUniforms(const SxImageRgbaBytes& canvas, bool freshTarget) override;
    void prepareSprite(const Sprite& sprite) override;
    void releaseExtraTextures(bool readBack) override;

private:
    const SxImageAlphaByte* canvasTexture = nullptr;
    float canvasTextureScale = 1.0f;
    int canvasTextureId = 0;
    int useTextureUniform = -1;
};

/** Uploads the paper as opaque grey R, G, B, A on texture unit 2; returns the texture id. */
int uploadCanvasTexture(const SxImageAlphaByte& paper);
