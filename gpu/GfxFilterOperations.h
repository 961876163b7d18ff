#pragma once
// Ready-made neighbourhood filters over pictures of any size: each runs a filter (or a short chain)
// tile by tile with a margin that covers the filter's whole reach, so a tiled run gives the same
// picture as one piece.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

// Every operation here: changes the picture in place (one writes into a destination); takes
// gpuRenderLock and leaves the context's nesting count as it found it (any thread); an empty
// picture is left alone; a failure (a shader that does not link, a framebuffer that cannot be made,
// side images of the wrong size, a margin wider than the texture limit allows) is returned and
// leaves the picture exactly as it was.
//
// Direction fields are stroke-direction images as computeTensorAngles writes them, of any size with
// the picture's aspect; the tiles read their part of the field, so results line up at any size.

/** Smooths along the direction field's streamlines: GfxAnisotropicSmooth of length `radius` steps
    of `scale` pixels, `passes` times. */
juce::Result anisotropicSmoothOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float radius, float scale,
                                    int passes);

/** A Gaussian average along each pixel's direction (GfxEdgeFlow), +-radius steps of `scale` pixels,
    `count` passes. */
juce::Result edgeFlowOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors, float radius, int count,
                           float scale);

/** Edge flow that keeps to the areas of the mask (the picture's size): samples whose mask value
    differs from the centre's by much more than sigma (in 0..1) count little. */
juce::Result edgeFlowEdgeAwareOnGpu(SxImageRgbaBytes& image, const SxImageRgbaBytes& tensors,
                                    const SxImageAlphaByte& mask, float radius, float sigma, float scale, int passes);

/** Into destination (the source's size): the source smoothed along the field, motion-blurred,
    unsharp-masked, then sharpened once more in the lightness of Lab only. */
juce::Result smoothAndSharpenChainOnGpu(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source,
                                        const SxImageRgbaBytes& tensors, float radius, float motionLength,
                                        float motionAngle, float unsharpRadius1, float unsharpAmount1,
                                        float unsharpRadius2, float unsharpAmount2, float scale);

/** Separable bilateral smoothing (GfxBilateralFilter): radius (times the blur multiply when that is
    below 1), range sigma, blur multiply of at least 1. Alpha becomes opaque. */
juce::Result bilateralOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply);

/** The 26 x 26 bilateral (GfxSinglePassBilateralFilter), `passes` times. Alpha becomes opaque. */
juce::Result singlePassBilateralOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply,
                                      int passes);

/** The darkening bilateral that compares alpha (GfxBilateralEdgeFilter), `passes` times. */
juce::Result bilateralEdgeOnGpu(SxImageRgbaBytes& image, float radius, float rangeSigma, float blurMultiply,
                                int passes);

/** GfxGaussianBlur of sigma, two passes; deMultiply weights colours by alpha. */
juce::Result gaussianBlurOnGpu(SxImageRgbaBytes& image, float sigma, int deMultiply);

/** GfxBoxBlur of the radius (times the spread when the radius is below 1), `passes` runs. */
juce::Result boxBlurOnGpu(SxImageRgbaBytes& image, float radius, float spread, int passes);

/** GfxMotionBlur of the length along the angle (radians). */
juce::Result motionBlurOnGpu(SxImageRgbaBytes& image, float length, float angle);

/** GfxUnsharpMaskFilter: sigma `radius`, intensity `amount`. */
juce::Result unsharpMaskOnGpu(SxImageRgbaBytes& image, float radius, float amount);

/** Unsharp masking of the Lab channels with their own intensities (L*, a*, b*). */
juce::Result unsharpMaskLabOnGpu(SxImageRgbaBytes& image, float radius, float lightness, float greenRed,
                                 float blueYellow);

/** gaussianBlurOnGpu of a mask: its values go through the red byte of a colour picture. */
juce::Result gaussianBlurAlphaOnGpu(SxImageAlphaByte& mask, float sigma, int deMultiply);

/** The tile sizes the operations start from (before the margin shrinks them under the texture
    limit), for the processor count and texture limit now in force. */
int anisotropicTileSize();
int bilateralTileSize();
int gaussianTileSize();
int boxBlurTileSize();
int motionBlurTileSize();
