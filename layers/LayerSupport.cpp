/*
 * Keeps no state: each helper works on the objects its caller hands in. Colours are split into
 * four integers for a property set and packed again on reading, and lookups that find nothing give
 * an empty string. The panel helpers wire a page or a placement tool to its layer, which gets the
 * callbacks. The veil is drawn by mapping each preview pixel back into the mask.
 */
#include "layers/LayerSupport.h"

#include "foundation/SxContentBundle.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPixel.h"
#include "foundation/SxPropertySet.h"
#include "widgets/SxTabControllers.h"

namespace
{
const char* const colourSuffixes[4] = {".red", ".green", ".blue", ".alpha"};
}

void saveColourKeys(SxPropertySet& set, const juce::String& key, uint32_t packed)
{
    const SxPixel colour = SxPixel::fromPacked(packed);
    const int components[4] = {colour.r, colour.g, colour.b, colour.a};
    for (int i = 0; i < 4; ++i)
        set.setInt(key + colourSuffixes[i], components[i]);
}

uint32_t loadColourKeys(const SxPropertySet& set, const juce::String& key)
{
    uint8_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = uint8_t(juce::jlimit(0, 255, set.getIntValue(key + colourSuffixes[i], 0)));
    // The packing takes alpha first, while c follows the suffix table (red, green, blue, alpha),
    // so c[3] leads.
    return sxPackColour(c[3], c[0], c[1], c[2]);
}

SxMainTabComponent* beginIconAdjustPage(Layer& layer, int spacing)
{
    if (layer.tabPages.empty())
        return nullptr;
    SxMainTabComponent& page = *layer.tabPages[0];
    page.rebuild(5, 3);
    page.setName("Adjust");
    page.setOwnerCallback(&layer);
    const juce::Image tab = loadEmbeddedArt("icon_Mtab_adjust"), tabDown = loadEmbeddedArt("icon_Mtab_adjust_active");
    page.setTabImages(tab, tabDown, tabDown);
    // The button takes half the picture's pixel size, rounded down: a 49 x 40 picture gives 24 x
    // 20.
    if (SxTabSegmentButton* button = page.getTabButton())
        button->setSize(tab.getWidth() / 2, tab.getHeight() / 2);
    page.rebuild(spacing, 3);
    return &page;
}

juce::String controlIdOf(juce::Component* control)
{
    if (control == nullptr)
        return {};
    juce::String id = control->getComponentID();
    if (id.isEmpty())
        id = control->getName();
    // Only the direct parent's ID is tried, not its name, so the result can still be empty.
    if (id.isEmpty() && control->getParentComponent() != nullptr)
        id = control->getParentComponent()->getComponentID();
    return id;
}

juce::String bundleEntryAt(const juce::String& bundle, int index)
{
    juce::StringArray names;
    getBundleEntryNames(names, bundle, false);
    return juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String();
}

void drawPlacementVeil(SxImageRgbaBytes& preview, const SxPlacement& placement, float scale,
                       const SxImageAlphaByte& mask, int strength)
{
    if (preview.data == nullptr)
        return;
    // Cleared before the mask and placement are checked, so an unusable one leaves an empty
    // preview, not the previous veil.
    preview.clear();
    const int pw = preview.width, ph = preview.height;
    const int mw = mask.width, mh = mask.height;
    if (pw <= 0 || ph <= 0 || mw <= 0 || mh <= 0 || mask.data == nullptr)
        return;
    SxPlacement scaled = placement;
    scaled.centreX *= scale;
    scaled.centreY *= scale;
    scaled.width *= scale;
    scaled.height *= scale;
    scaled.updateCorners();
    if (scaled.width <= 0.0f || scaled.height <= 0.0f)
        return;
    const SxRect box = scaled.getBoundingBox();
    const int x0 = juce::jmax(0, int(box.left)), y0 = juce::jmax(0, int(box.top));
    const int x1 = juce::jmin(pw - 1, int(box.right)), y1 = juce::jmin(ph - 1, int(box.bottom));
    for (int y = y0; y <= y1; ++y)
    {
        uint8_t* row = preview.getLinePointer(y);
        for (int x = x0; x <= x1; ++x)
        {
            float u = float(x), v = float(y);
            scaled.canvasToUnit(u, v);
            // The bounding box of a turned placement also covers pixels outside it; they map
            // outside 0..1 and stay clear.
            if (!(u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f))
                continue;
            const int mx = juce::jlimit(0, mw - 1, int(u * float(mw)));
            const int my = juce::jlimit(0, mh - 1, int(v * float(mh)));
            // Divides by 255 with rounding, in integers: mask 128 at strength 100 gives t = 12928,
            // then (12928 + 50) >> 8 = 50. Strength has to stay within 0..255 for the result to
            // fit the byte.
            const int t = int(mask.data[size_t(my) * size_t(mw) + size_t(mx)]) * strength + 128;
            uint8_t* p = row + size_t(x) * 4;
            p[0] = uint8_t((t + (t >> 8)) >> 8);
            p[1] = p[2] = p[3] = 0;
        }
    }
}

void finishPlacementTool(Layer& layer, SxComponent* panel, SxPlacementTool& tool, SxPlacementToolCallback* callback,
                         const juce::String& tooltip, SxImageButton*& reset)
{
    tool.setComponentID("placementTool");
    sx::setBounds(tool, "0, 0, left + 50, top + 27");
    tool.callback = callback;
    tool.setTooltip(tooltip);
    tool.clickOutsideDeselects = true;
    if (panel != nullptr)
        panel->addAndMakeVisible(&tool);
    // The tool owns the button; the pointer handed back is borrowed and must not be used after the
    // tool is gone.
    reset = tool.addOwnedChild(std::make_unique<SxImageButton>("resetImageToolButton"));
    reset->setComponentID("resetImageToolButton");
    reset->setNormalImageName("icon_Mtab_reset");
    reset->setDownImageName("icon_Mtab_reset_active");
    reset->loadNamedImages();
    reset->addListener(&layer);
    sx::setBounds(*reset, "0, 3, left + 24, top + 24");
}
