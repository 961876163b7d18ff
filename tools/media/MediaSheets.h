#pragma once
// Whole-picture media: artistic overlays (colour mottles around mid-grey), painted edge masks
// (white where the drawing shows) and coloured paper backgrounds.
#include "MediaImage.h"

#include <string>
#include <vector>

namespace media
{
struct NamedRgb
{
    std::string name;
    RgbImage image;
};

struct NamedPlane
{
    std::string name;
    Plane plane;
};

std::vector<NamedRgb> makeArtisticOverlays(int width, int height, uint32_t seed);
std::vector<NamedPlane> makeEdgeMasks(int width, int height, uint32_t seed);
std::vector<NamedRgb> makePaperBackgrounds(int width, int height, uint32_t seed);
} // namespace media
