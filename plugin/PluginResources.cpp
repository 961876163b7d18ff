// What the host reads about the plug-in before it calls it: an exported constant table.
#include "plugin/HostInterface.h"

namespace
{
constexpr HostFilterCaseInfo withoutSelection{1, 1, 0x06, 0};
constexpr HostFilterCaseInfo withSelection{1, 1, 0x0E, 0};
} // namespace

extern "C" __attribute__((visibility("default"))) const HostPluginDescription TamsorPluginDescription = {
    hostKey("8BIM"),
    hostKey("8BFM"),
    "\x09Tamsor...",
    "\x07Halvane",
    (4 << 16) | 0,
    "PluginMain",
    {0x50, 0},
    0,
    hostKey("Halv"),
    hostKey("Halv"),
    16000,
    "5c0e3a52-7d4b-4f8e-9a61-2b7f0c93d4e8",
    "in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode) || PSHOP_ImageDepth == 16",
    2000000,
    2000000,
    hostKey("flly"),
    0x80,
    // Flat image, editable transparency, protected transparency; then the cases with a selection
    // or a floating selection.
    {withoutSelection, withoutSelection, withoutSelection, withSelection, withSelection, withSelection, withSelection},
    "Halvane",
    "Tamsor",
    hostKey("Halv"),
    "Tamsor",
    "Tamsor",
    hostKey("Halv"),
    hostKey("Halv"),
    hostKey("null"),
    hostKey("#ImR"),
    0xB000,
};
