#pragma once
// Files compiled into the program, in catalogues: the first-run tips pages, the user-interface art,
// the art of items placed on a picture, and the named resources (the application icon).
//
// Each catalogue is generated at build time from a list of files (cmake/TamsorCatalogues.cmake):
// a header "catalogues/<Namespace>.h" with one constant per file (its bytes, "<name>" with every
// character that is not a letter or digit turned into '_', and "<name>Size") and three tables with
// one index per entry (names, data, sizes). Code that needs one particular file uses its constant
// directly, for example SxInterfaceArt::tool_brush_reset with SxInterfaceArt::tool_brush_resetSize
// from "catalogues/SxInterfaceArt.h"; the operations here add access by name.
//
// At start-up, before main, the three image catalogues are registered in order (tips pages, then
// interface art, then placed items) into the embedded image registry of SxImageLoading.h, and
// getNamedResource is installed as its named-resource lookup. Everything here is constant for the
// life of the process; any thread may call.
#include <juce_core/juce_core.h>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** One catalogue: parallel tables of names, file bytes and byte counts. */
class SxCatalogue
{
public:
    constexpr SxCatalogue(const char* const* entryNames, const void* const* entryData, const int* entrySizes,
                          int entryCount)
        : names(entryNames), data(entryData), sizes(entrySizes), count(entryCount)
    {
    }

    int size() const noexcept { return count; }
    const char* getName(int index) const noexcept { return names[index]; }
    const void* getData(int index) const noexcept { return data[index]; }
    int getSize(int index) const noexcept { return sizes[index]; }

    /** The entry whose name equals name ignoring ASCII letter case (the first from index 0):
        sets its data and size and returns true. Otherwise sets null and 0 and returns false. */
    bool find(const juce::String& name, const void*& entryData, int& entrySize) const noexcept;

    /** The entry decoded as a new colour image (the caller holds its reference); null when the
        name is not found or the bytes do not decode. */
    SxImageRgbaBytes* loadImage(const juce::String& name) const;

    /** The entry decoded as a new mask of each pixel's grey value (R + G + B) / 3, or null. */
    SxImageAlphaByte* loadAlphaImage(const juce::String& name) const;

private:
    const char* const* names;
    const void* const* data;
    const int* sizes;
    int count;
};

/** The tips pages shown at first start: "wizard-qov-1" to "wizard-qov-4", PNG, 1360 x 954. */
const SxCatalogue& getInfoWizardCatalogue();

/** The user-interface art: 646 pictures, PNG except "segment-button", "segment-button-pressed",
    "Deziriraro_Wizard_Page_1_Phone" and "Deziriraro_Wizard_Page_1" (JPEG). Pictures are drawn at
    twice the size they are shown at. */
const SxCatalogue& getInterfaceArtCatalogue();

/** The art of the text and fun items placed on a picture, the speech and thought bubbles among
    them: 21 PNG pictures. */
const SxCatalogue& getPlacedItemCatalogue();

/** The named resources ("icon_png", the 1024 x 1024 application icon). */
const SxCatalogue& getNamedResourceCatalogue();

/** A named resource by the hash h = h * 31 + c over the name's bytes (each a signed 8-bit value,
    32-bit arithmetic wrapping on overflow, from 0); the hash alone selects the resource. Sets size
    and returns the data; null and size 0 for a null or empty name or a hash that matches none. */
const void* getNamedResource(const char* name, int& size);
