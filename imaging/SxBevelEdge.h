#pragma once
// Cut-outs with a raised edge: a picture's mask turned into an edge band painted in an edge colour
// and an inner area where the picture shows, shaped as torn paper (the tear follows value noise)
// or as a straight bevel. Torn paper with relief (style 0) also lifts the edge band into a height
// field and lights it with a paper-like material, its bump the "Newsprint_t" texture of the
// "Generic_Shared_Content" bundle.
//
// Sizes: destination, source and mask are worked over the part they share; the working masks,
// the edge output and a height field made here have the mask's size, and a given height field or
// edge output of another size is filled over the overlap. Outside the source the mask counts as 0.
//
// Any thread, one call per picture at a time; the bevels, blurs and lighting split their rows over
// the cores with the same result.
#include "foundation/SxGrids.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

class SxShading;

/** The styles of renderBevelEdge. */
namespace SxBevelEdgeStyle
{
enum : int
{
    tornWithRelief = 0, ///< torn outer line over a band of edge colour, lit as raised paper
    straight = 1,       ///< a plain band of edge colour over the mask's own outline
    tornBothSides = 2,  ///< torn outer and inner lines, no relief
    plain = 3           ///< the picture through the mask, no edge
};
}

/** Paints the cut-out into destination and replaces mask by its coverage.

    1. The mask is multiplied by the source's alpha (rounded).
    2. Edge band A and inner area B, by style, with w the band width (radii truncated to whole
       pixels; every torn profile's noise made with seed 200, then given its seed):
       - 0: w = (size * 0.9 + 0.1) * 30; C = the mask grown outward by scale * w / 2 (a straight
         bevel); A = C worn inward over scale * w along a tear at seed + 2, blurred by
         scale * 1.25; B = C worn inward over 1.5 * scale * w along a tear at seed, blurred by
         scale. Both tears have roughness ((roughness * 3 + 1.5) * scale * w / 20) / 20 * 25.
       - 1: w = (size * 0.8 + 0.2) * 10 + 4; A = the mask; B = the mask cut back straight by
         scale * w.
       - 2: w = (size * 0.8 + 0.2) * 6 + 2; A and B the mask worn inward over scale * w along
         tears at seed + 2 and seed, roughness ((roughness * 4 + 4), and for B (roughness * 6 + 4),
         times scale * w / 20) / 20 * 25, each blurred by scale * 0.75.
       - 3: A and B are the mask.
       - any other: A and B stay 0 (nothing is painted and the mask becomes 0).
    3. Each destination pixel: style 3 takes the source pixel with alpha
       int(B / 255 * source alpha) where B is above 0 (elsewhere it stays); the others composite the edge colour with
   alpha A (the edge colour's own alpha is ignored), then the source pixel with alpha int(B / 255 * source alpha), over
   it.
    4. The edge output, when given, becomes max(A - B, 0).
    5. Style 0 only: the height field (the given one, else one made for the call) becomes the
       inward bevel of A over w (not scaled by scale), blurred by scale * 3, as 0..1, its positive
       values times heightScale. With a shading, a paper material lights the destination through
       lightBevelEdgeRelief.
    6. The mask becomes A screened with B.

    size runs 0..1; scale is the picture's resolution factor (1 at the working size). */
void renderBevelEdge(SxImageRgbaBytes& destination, const SxImageRgbaBytes& source, SxImageAlphaByte& mask,
                     SxFloatGrid* heightMap, SxImageAlphaByte* edgeOutput, float size, float roughness,
                     uint32_t edgeColour, int seed, int style, float heightScale, float scale, bool materialFlag,
                     SxShading* shading, float materialValue);

/** The lighting of torn-paper relief: a default material with no environment, bump strength
    materialValue * 0.1, bump scale 0.35, the texture tiled as its bump (none when texture is null),
    prepared with the height field and materialFlag, then its grid scale set to scale; the shading's
    light vectors updated for the destination with exposure normalised, its normalZ set to
    0.2 / scale / depth (kept as updateLightVectors left it when that is not finite), and the
    destination lit in place through the mask (the whole picture without one) at strength 1. */
void lightBevelEdgeRelief(SxImageRgbaBytes& destination, const SxImageAlphaByte* mask, const SxFloatGrid& heights,
                          const SxImageAlphaByte* texture, float scale, bool materialFlag, SxShading& shading,
                          float materialValue);
