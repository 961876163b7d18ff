/*
 * Gives access by name to files compiled into the program. Constant tables are wrapped as four
 * catalogues; during static initialisation a registrar adds the entries of three to the embedded
 * image registry and installs getNamedResource as the lookup for the fourth. Later calls only read
 * the tables: find scans one catalogue by name and the two loaders decode the bytes it yields,
 * while getNamedResource compares hashes.
 */
#include "foundation/SxCatalogues.h"

#include "foundation/SxImageLoading.h"

#include "catalogues/SxInfoWizardArt.h"
#include "catalogues/SxInterfaceArt.h"
#include "catalogues/SxNamedResources.h"
#include "catalogues/SxPlacedItemArt.h"

#include <strings.h>

namespace
{
// The catalogues are constexpr, so they are complete before any constructor runs at start-up; the
// registrar below relies on this.
constexpr SxCatalogue infoWizard(SxInfoWizardArt::names, SxInfoWizardArt::data, SxInfoWizardArt::sizes,
                                 SxInfoWizardArt::count);
constexpr SxCatalogue interfaceArt(SxInterfaceArt::names, SxInterfaceArt::data, SxInterfaceArt::sizes,
                                   SxInterfaceArt::count);
constexpr SxCatalogue placedItems(SxPlacedItemArt::names, SxPlacedItemArt::data, SxPlacedItemArt::sizes,
                                  SxPlacedItemArt::count);
constexpr SxCatalogue namedResources(SxNamedResources::names, SxNamedResources::data, SxNamedResources::sizes,
                                     SxNamedResources::count);

int32_t nameHash(const char* name)
{
    // Unsigned, because signed overflow is undefined while this wraps. The signed char cast gives
    // the same hash on every platform: byte 0xFF adds -1. "ab" gives 97 * 31 + 98 = 3105.
    uint32_t h = 0;
    for (const char* c = name; *c != 0; ++c)
        h = h * 31u + (uint32_t)(int32_t)(signed char)*c;
    return (int32_t)h;
}

/** Fills the registry in catalogue order when the program starts. */
struct CatalogueRegistrar
{
    CatalogueRegistrar()
    {
        auto& registry = getEmbeddedImageRegistry();
        for (const SxCatalogue* catalogue : {&infoWizard, &interfaceArt, &placedItems})
            for (int i = 0; i < catalogue->size(); ++i)
                registry.add(juce::String(catalogue->getName(i)), catalogue->getData(i), catalogue->getSize(i));
        setNamedResourceLookup(&getNamedResource);
    }
};

const CatalogueRegistrar registrar;
} // namespace

// Named by the foundation's link options so that every program links this file, and so runs the
// registrar, whether or not it calls anything here.
extern "C" void sxLinkCatalogueRegistrars()
{
}

bool SxCatalogue::find(const juce::String& name, const void*& entryData, int& entrySize) const noexcept
{
    const char* wanted = name.toRawUTF8();
    for (int i = 0; i < count; ++i)
    {
        if (strcasecmp(names[i], wanted) == 0)
        {
            entryData = data[i];
            entrySize = sizes[i];
            return true;
        }
    }
    entryData = nullptr;
    entrySize = 0;
    return false;
}

SxImageRgbaBytes* SxCatalogue::loadImage(const juce::String& name) const
{
    const void* bytes = nullptr;
    int byteCount = 0;
    if (!find(name, bytes, byteCount))
        return nullptr;
    return decodeRgbaImage(bytes, (size_t)byteCount, nullptr);
}

SxImageAlphaByte* SxCatalogue::loadAlphaImage(const juce::String& name) const
{
    const void* bytes = nullptr;
    int byteCount = 0;
    // An entry without bytes ends here and never reaches the decoder.
    if (!find(name, bytes, byteCount) || byteCount <= 0)
        return nullptr;
    return decodeAlphaImage(bytes, (size_t)byteCount, nullptr);
}

const SxCatalogue& getInfoWizardCatalogue()
{
    return infoWizard;
}

const SxCatalogue& getInterfaceArtCatalogue()
{
    return interfaceArt;
}

const SxCatalogue& getPlacedItemCatalogue()
{
    return placedItems;
}

const SxCatalogue& getNamedResourceCatalogue()
{
    return namedResources;
}

const void* getNamedResource(const char* name, int& size)
{
    // Set first, so that every path without a match leaves 0.
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    const int32_t hash = nameHash(name);
    for (int i = 0; i < namedResources.size(); ++i)
    {
        // The names themselves are not compared and the first match wins: "Aa" and "BB" both hash
        // to 2112. An entry sharing an earlier one's hash could never be returned.
        if (nameHash(namedResources.getName(i)) == hash)
        {
            size = namedResources.getSize(i);
            return namedResources.getData(i);
        }
    }
    return nullptr;
}
