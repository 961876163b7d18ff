// A store's SQLite file as found in the application's folder (damaged, foreign or crafted): its
// keys listed, every listed value read and decoded as an image, then a value written, read back
// and deleted as the image lists do. What the file's schema holds (views, triggers, expressions
// evaluated on writes) never runs.
#include "tests/fuzz/FuzzSupport.h"

#include "foundation/SxBlobStore.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureApplicationFolder();
    const juce::String store = "FuzzStore.db";
    const juce::File file = storeDatabasePath(store);
    FUZZ_CHECK(file != juce::File());
    file.getSiblingFile(store + "-journal").deleteFile();
    file.deleteFile();
    if (size > 0)
        file.replaceWithData(data, size);

    for (const juce::String table : {"Images", "Thumbnails"})
    {
        const auto keys = listStoreKeys(table, store);
        FUZZ_CHECK(countStoreKeys(table, store) == keys.size());
        for (int i = 0; i < keys.size() && i < 16; ++i)
        {
            juce::MemoryBlock bytes;
            readStoreBlob(bytes, keys[i], table, store);
            if (SxImageRgbaBytes* colour = loadRgbaImageFromStore(keys[i], table, store))
            {
                FUZZ_CHECK(colour->width > 0 && colour->height > 0);
                colour->release();
            }
            if (SxImageAlphaByte* grey = loadAlphaImageFromStore(keys[i], table, store))
                grey->release();
        }
    }

    // Writing, reading back and deleting a value; in a store this target made itself (an empty
    // input) the value reads back as it was and is gone once deleted. A damaged file may answer
    // anything without failing, so there only the reading itself is checked, and that nothing the
    // file holds ran (a trigger's row in the other table).
    const char value[] = "stored \"value\" \x01\xff";
    const juce::String key = "fuzz key 'quoted'";
    const bool hadTriggerRow = listStoreKeys("Thumbnails", store).contains("trigger ran");
    deleteStoreKey(key, "Images", store);
    writeStoreBlob(value, sizeof value, key, "Images", store);
    juce::MemoryBlock back;
    readStoreBlob(back, key, "Images", store);
    deleteStoreKey(key, "Images", store);
    FUZZ_CHECK(hadTriggerRow || !listStoreKeys("Thumbnails", store).contains("trigger ran"));
    if (size == 0)
    {
        FUZZ_CHECK(back.getSize() == sizeof value && std::memcmp(back.getData(), value, sizeof value) == 0);
        FUZZ_CHECK(!listStoreKeys("Images", store).contains(key));
    }
    return 0;
}
