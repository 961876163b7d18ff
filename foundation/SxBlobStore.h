#pragma once
// Named images kept in SQLite files in the application's data folder: one database file per store
// name, one table per image list, one row per image (key = the image's name, value = its encoded
// bytes with every byte scrambled by the store key byte).
//
// Every call opens its database, works and closes it before returning; no connection outlives a
// call, so any thread may call at any time (SQLite's file locking keeps concurrent callers apart).
// Nothing here reports errors: a store that cannot be opened, a missing table or key, a failing
// statement all end as "nothing read" or "nothing changed". A store file may come from anywhere:
// one whose table is not exactly the table the store makes (a view, a virtual table, CHECK or
// DEFAULT expressions, generated columns, any index but the key's) cannot be opened, and nothing
// its schema holds (views, triggers) runs. Each call's connection works within fixed bounds (the
// length of a text or blob, the depth of an expression, a budget of steps), and SQLite's memory in
// the whole process is capped at eight times maxStoreValueBytes: work beyond them fails the call.
#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

class SxImageAlphaByte;
class SxImageRgbaBytes;

/** The byte every stored value and every scrambled content-bundle entry is XORed with. */
constexpr uint8_t sxStoreKeyByte = 0x5E;

/** XORs every byte of the buffer in place with key; a length of 0 or less does nothing. Applying it
    twice gives the original bytes. */
void scrambleBytes(uint8_t key, void* buffer, int64_t length) noexcept;

/** The database file of a store: <roaming app data>/<application name>/<storeName>, the name used
    as given (with whatever extension it has). An invalid File when no application name is
    registered or the store name is empty, ".", ".." or holds a path separator. The folder is not
    created: a store whose application folder is missing cannot be opened. */
juce::File storeDatabasePath(const juce::String& storeName);

/** The longest value the store writes or reads. */
constexpr size_t maxStoreValueBytes = size_t(64) << 20;

/** The most keys listStoreKeys returns. */
constexpr int maxStoreKeys = 65536;

/** The keys of a table in the order the database returns them, the first maxStoreKeys of them.
    Creates the database file and an empty table when they are missing. Empty when the store cannot
    be opened. */
juce::StringArray listStoreKeys(const juce::String& table, const juce::String& storeName);

/** The number of keys listStoreKeys returns. */
int countStoreKeys(const juce::String& table, const juce::String& storeName);

/** Appends the unscrambled value stored under key to block; appends nothing when the key is
    absent, its value is empty or longer than maxStoreValueBytes, or the store cannot be read. Keys are bound as
   parameters, so any text (quotes included) is a valid key. */
void readStoreBlob(juce::MemoryBlock& block, const juce::String& key, const juce::String& table,
                   const juce::String& storeName);

/** The value under key decoded by the image format list; a null image when nothing was read or the
    bytes do not decode. */
juce::Image loadImageFromStore(const juce::String& key, const juce::String& table, const juce::String& storeName);

/** A decoded framework image as a new colour image (the caller holds its reference); null when the
    image is invalid or no buffer could be had. Shared by the loaders of stored and bundled images. */
SxImageRgbaBytes* newRgbaImageFromDecoded(const juce::Image& image);

/** A new mask of each pixel's grey value (R + G + B) / 3 of the colour image (the caller holds its
    reference); takes over the colour image's reference and releases it. Null when colour is null or
    no buffer could be had. */
SxImageAlphaByte* newGreyMaskReleasing(SxImageRgbaBytes* colour);

/** loadImageFromStore as a new colour image (the caller holds its reference), or null. */
SxImageRgbaBytes* loadRgbaImageFromStore(const juce::String& key, const juce::String& table,
                                         const juce::String& storeName);

/** loadImageFromStore as a new mask of each pixel's grey value (R + G + B) / 3, or null. */
SxImageAlphaByte* loadAlphaImageFromStore(const juce::String& key, const juce::String& table,
                                          const juce::String& storeName);

/** Stores a scrambled copy of the bytes under key (the caller's bytes are not changed). A key that
    already has a row keeps its first value; more than maxStoreValueBytes are not stored. */
void writeStoreBlob(const void* bytes, size_t numBytes, const juce::String& key, const juce::String& table,
                    const juce::String& storeName);

/** Encodes the image as PNG and stores it with writeStoreBlob. */
void storeRgbaImage(const SxImageRgbaBytes& image, const juce::String& key, const juce::String& table,
                    const juce::String& storeName);

/** Encodes the mask as an opaque grey PNG and stores it with writeStoreBlob. */
void storeAlphaImage(const SxImageAlphaByte& image, const juce::String& key, const juce::String& table,
                     const juce::String& storeName);

/** Removes the row of key; an absent key changes nothing. */
void deleteStoreKey(const juce::String& key, const juce::String& table, const juce::String& storeName);
