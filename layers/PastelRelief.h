#pragma once
// The paper relief of the pastel media: which paper texture raises the drawing for each paper style,
// and the pass that lights it (and, for the charcoal paper, darkens the drawing through it).
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The paper settings the paper layer publishes in its manager's shared settings. */
struct PastelPaperSettings
{
    int style = 0;            ///< "canvasStyle": 0 Canvas, 1 Sketch, 2 Charcoal, 3 Chalk, 4 Smooth Canvas
    float depth = 0.0f;       ///< "canvasDepth"
    float grainScale = 0.25f; ///< "canvasScale" when the layer has a manager, else the grain's own 0.25
};

/** One paper style's relief: the grey texture of bundle "Canvas" and its factors. */
struct PastelReliefTexture
{
    const char* name = nullptr; ///< null: a style with no texture, and no relief
    float scaleFactor = 0.5f;
    float depthFactor = 1.0f;
    bool inverted = false;        ///< every value becomes 255 - v before lighting
    bool multiplyThrough = false; ///< shallow lighting, then the drawing is darkened through the texture
};

/** The relief under a pastel drawing for a paper style; styles outside 0..4 have no texture. */
PastelReliefTexture pastelReliefFor(int style) noexcept;

/** The relief of the abstract pastel's background for a paper style; none outside 0..4. */
PastelReliefTexture abstractPastelReliefFor(int style) noexcept;

/** What a relief pass did, for tests and the benchmark. */
struct PastelReliefReport
{
    juce::String texture; ///< empty when no relief was applied
    float scale = 0.0f;   ///< the bump-map scale handed to the lighting
    double depth = 0.0;   ///< the lighting depth
    bool multiplied = false;
    float multiplyFactor = 0.0f; ///< the texture factor of the darkening
    float whiteAmount = 0.0f;    ///< how far the darkening texture was moved toward white
};

/** How far the lighting's copy of the texture is moved toward white before it is lit. The canvas
    grains span the whole grey range over a few pixels; lit at full contrast the weave buries the
    strokes, so the drawing is lit through a tenth of the texture's contrast and the paper shows
    as a grain under the strokes. The charcoal paper's darkening uses the texture as it is. */
inline constexpr float pastelReliefSoftening = 0.9f;

/** The style's texture from bundle "Canvas": the process's cached one, for reading only, or a new
    inverted copy where the style asks; null for a style without one or a missing entry. */
SxImageAlphaByte* loadPastelReliefTexture(const PastelReliefTexture& relief);

/** Raises the paper of the given settings through the drawing, in place: the texture tiled at
    I * renderScale, softened by pastelReliefSoftening (I = (grainScale * 0.25 - 0.125 + 1) * scale factor) and lit from
   the upper left (azimuth -45, elevation 55) with depth (depth * 2.25 + 0.15) * depth factor * 4. The charcoal paper is
   lit shallower ((depth * 0.25 + 0.15) * depth factor * 4) and the drawing is then multiplied twice by the texture
   tiled at factor I and moved (1 - depth) * 0.95 toward white.

    A style without a texture changes nothing. Holds gpuRenderLock while it lights (any thread). A
    GPU failure is returned; the image must not be used then. */
juce::Result applyPastelRelief(SxImageRgbaBytes& image, const PastelPaperSettings& paper, float renderScale,
                               PastelReliefReport* report = nullptr);

/** The abstract pastel's relief on its background: the style's texture at scale factor *
    renderScale lit with depth (depth * 4.25 + 1) * depth factor. Same rules as applyPastelRelief. */
juce::Result applyAbstractPastelRelief(SxImageRgbaBytes& image, const PastelPaperSettings& paper, float renderScale,
                                       PastelReliefReport* report = nullptr);
