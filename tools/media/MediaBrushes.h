#pragma once
// Brush atlases: grainy dry-media marks packed into one picture with a description of where each
// mark lies ("count", "%d_name", "%d_x", "%d_y", "%d_width", "%d_height", entries counted from 1).
#include "MediaImage.h"

#include <string>
#include <vector>

namespace media
{
enum class MarkKind
{
    charcoal, // broad stick strokes: tapered, grainy, broken edges
    detail,   // thinner, sharper strokes
    diagonal, // runs of long parallel hatching strokes, laid at an angle by the effects
    scumbleLoops,
    scumbleZigzag,
    background // broad, soft, light strokes
};

struct BrushMark
{
    std::string name;
    Plane grey;  // grey level of the deposit (0 dark .. 1 light)
    Plane alpha; // coverage
};

struct BrushAtlas
{
    Plane red, green, blue, alpha;
    std::string description; // property-set XML text
};

std::vector<BrushMark> makeBrushMarks(MarkKind kind, int count, uint32_t seed, const std::string& namePrefix);

/** Packs marks on shelves at positions that are multiples of 4, so a four-times reduced atlas keeps
    whole-pixel entry rectangles. */
BrushAtlas packAtlas(const std::vector<BrushMark>& marks, int atlasWidth);
} // namespace media
