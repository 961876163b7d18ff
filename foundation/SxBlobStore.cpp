#include "foundation/SxBlobStore.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <memory>

namespace
{
struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Table names come from callers and are pasted into statements, so they are always quoted as
// identifiers: a name with spaces, quotes or SQL in it names a table and nothing more.
std::string quotedTable(const juce::String& table)
{
    return "\"" + table.replace("\"", "\"\"").toStdString() + "\"";
}

Statement prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        return nullptr;
    }
    return Statement(statement);
}

bool bindKey(sqlite3_stmt* statement, int index, const juce::String& key)
{
    const std::string text = key.toStdString();
    return sqlite3_bind_text(statement, index, text.data(), (int)text.size(), SQLITE_TRANSIENT) == SQLITE_OK;
}

void ensureStoreTable(sqlite3* db, const juce::String& table)
{
    // Fails harmlessly when the table exists.
    const std::string sql = "CREATE TABLE " + quotedTable(table) + "(key TEXT PRIMARY KEY, value BLOB)";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

/** True when the table is an ordinary table: not a view, not a virtual table, without generated
    columns. Anything else in a store file was not made by the store and is not read. */
bool isPlainTable(sqlite3* db, const juce::String& table)
{
    const Statement kind = prepare(db, "SELECT type FROM pragma_table_list(?) WHERE schema = 'main'");
    if (kind == nullptr || !bindKey(kind.get(), 1, table) || sqlite3_step(kind.get()) != SQLITE_ROW)
        return false;
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    if (type == nullptr || std::strcmp(type, "table") != 0)
        return false;
    const Statement generated = prepare(db, "SELECT count(*) FROM pragma_table_xinfo(?) WHERE hidden <> 0");
    return generated != nullptr && bindKey(generated.get(), 1, table) && sqlite3_step(generated.get()) == SQLITE_ROW &&
           sqlite3_column_int(generated.get(), 0) == 0;
}

/** The store's database with the table ensured, or null when it cannot be opened or its table is
    not a plain table. */
Database openStore(const juce::String& storeName, const juce::String& table)
{
    const juce::File path = storeDatabasePath(storeName);
    if (path == juce::File())
        return nullptr;
    sqlite3* raw = nullptr;
    const int result = sqlite3_open(path.getFullPathName().toRawUTF8(), &raw);
    Database db(raw); // sqlite3_open hands out a handle to close even when it fails
    if (result != SQLITE_OK)
        return nullptr;
    // The file may come from anywhere: its views and triggers must not run here, its schema may
    // call only harmless functions, and no statement may rewrite the schema itself.
    for (const int option : {SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_TRIGGER,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION})
        if (sqlite3_db_config(db.get(), option, 0, nullptr) != SQLITE_OK)
            return nullptr;
    if (sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return nullptr;
    // Callers on other threads hold the file only for one statement; wait for them briefly.
    sqlite3_busy_timeout(db.get(), 2000);
    ensureStoreTable(db.get(), table);
    if (!isPlainTable(db.get(), table))
        return nullptr;
    return db;
}

juce::Image decodeStoredImage(const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() == 0)
        return {};
    return SxImageFormatList::loadFrom(bytes.getData(), bytes.getSize());
}

void storeFrameworkImage(const juce::Image& image, const juce::String& key, const juce::String& table,
                         const juce::String& storeName)
{
    if (!image.isValid())
        return;
    juce::MemoryOutputStream encoded(size_t(float(image.getWidth()) * float(image.getHeight()) * 0.25f));
    SxPNGImageFormat png;
    if (!png.writeImageToStream(image, encoded))
        return;
    writeStoreBlob(encoded.getData(), encoded.getDataSize(), key, table, storeName);
}
} // namespace

void scrambleBytes(uint8_t key, void* buffer, int64_t length) noexcept
{
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < length; ++i)
        bytes[i] ^= key;
}

juce::File storeDatabasePath(const juce::String& storeName)
{
    // The store name becomes a file name inside the application's folder and nowhere else.
    if (storeName.isEmpty() || storeName.containsAnyOf("/\\") || storeName == "." || storeName == "..")
        return {};
    const juce::File folder = getSxAppDataFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile(storeName);
}

juce::StringArray listStoreKeys(const juce::String& table, const juce::String& storeName)
{
    juce::StringArray keys;
    const Database db = openStore(storeName, table);
    if (db == nullptr)
        return keys;
    const Statement statement = prepare(db.get(), "SELECT key FROM " + quotedTable(table) + " LIMIT ?");
    if (statement == nullptr || sqlite3_bind_int(statement.get(), 1, maxStoreKeys) != SQLITE_OK)
        return keys;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
    {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        const int length = sqlite3_column_bytes(statement.get(), 0);
        // A damaged or foreign database may hold any bytes as a key: such a key is not listed.
        juce::String key;
        if (text == nullptr || stringFromUtf8(text, (size_t)juce::jmax(0, length), key))
            keys.add(key);
    }
    return keys;
}

int countStoreKeys(const juce::String& table, const juce::String& storeName)
{
    return listStoreKeys(table, storeName).size();
}

void readStoreBlob(juce::MemoryBlock& block, const juce::String& key, const juce::String& table,
                   const juce::String& storeName)
{
    const Database db = openStore(storeName, table);
    if (db == nullptr)
        return;
    const Statement statement = prepare(db.get(), "SELECT value FROM " + quotedTable(table) + " WHERE key = ?");
    if (statement == nullptr || !bindKey(statement.get(), 1, key))
        return;
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return;
    const int length = sqlite3_column_bytes(statement.get(), 0);
    const void* value = sqlite3_column_blob(statement.get(), 0);
    if (length <= 0 || value == nullptr)
        return;
    juce::MemoryBlock unscrambled(value, (size_t)length);
    scrambleBytes(sxStoreKeyByte, unscrambled.getData(), length);
    block.append(unscrambled.getData(), unscrambled.getSize());
}

juce::Image loadImageFromStore(const juce::String& key, const juce::String& table, const juce::String& storeName)
{
    juce::MemoryBlock bytes;
    readStoreBlob(bytes, key, table, storeName);
    return decodeStoredImage(bytes);
}

SxImageRgbaBytes* newRgbaImageFromDecoded(const juce::Image& image)
{
    if (!image.isValid())
        return nullptr;
    auto* colour = new SxImageRgbaBytes(image);
    if (colour->data == nullptr)
    {
        colour->release();
        return nullptr;
    }
    return colour;
}

SxImageAlphaByte* newGreyMaskReleasing(SxImageRgbaBytes* colour)
{
    if (colour == nullptr)
        return nullptr;
    auto* grey = new SxImageAlphaByte(colour->width, colour->height);
    grey->setFromRgbaGrey(*colour);
    colour->release();
    if (grey->data == nullptr)
    {
        grey->release();
        return nullptr;
    }
    return grey;
}

SxImageRgbaBytes* loadRgbaImageFromStore(const juce::String& key, const juce::String& table,
                                         const juce::String& storeName)
{
    return newRgbaImageFromDecoded(loadImageFromStore(key, table, storeName));
}

SxImageAlphaByte* loadAlphaImageFromStore(const juce::String& key, const juce::String& table,
                                          const juce::String& storeName)
{
    return newGreyMaskReleasing(loadRgbaImageFromStore(key, table, storeName));
}

void writeStoreBlob(const void* bytes, size_t numBytes, const juce::String& key, const juce::String& table,
                    const juce::String& storeName)
{
    if (numBytes > (size_t)std::numeric_limits<int>::max() || (bytes == nullptr && numBytes > 0))
        return;
    const Database db = openStore(storeName, table);
    if (db == nullptr)
        return;
    juce::MemoryBlock scrambled(bytes, numBytes);
    scrambleBytes(sxStoreKeyByte, scrambled.getData(), (int64_t)numBytes);

    const Statement statement = prepare(db.get(), "INSERT INTO " + quotedTable(table) + "(key, value) VALUES(?, ?)");
    if (statement == nullptr || !bindKey(statement.get(), 1, key))
        return;
    // A zero-length blob is stored as an empty value, not as NULL.
    if (sqlite3_bind_blob(statement.get(), 2, numBytes > 0 ? scrambled.getData() : "", (int)numBytes, SQLITE_STATIC) !=
        SQLITE_OK)
        return;
    sqlite3_step(statement.get()); // an existing key fails on the primary key and keeps its value
}

void storeRgbaImage(const SxImageRgbaBytes& image, const juce::String& key, const juce::String& table,
                    const juce::String& storeName)
{
    storeFrameworkImage(image.createJuceImage(), key, table, storeName);
}

void storeAlphaImage(const SxImageAlphaByte& image, const juce::String& key, const juce::String& table,
                     const juce::String& storeName)
{
    storeFrameworkImage(image.createJuceImage(), key, table, storeName);
}

void deleteStoreKey(const juce::String& key, const juce::String& table, const juce::String& storeName)
{
    const Database db = openStore(storeName, table);
    if (db == nullptr)
        return;
    const Statement statement = prepare(db.get(), "DELETE FROM " + quotedTable(table) + " WHERE key = ?");
    if (statement == nullptr || !bindKey(statement.get(), 1, key))
        return;
    sqlite3_step(statement.get());
}
