#include "foundation/SxBlobStore.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <utility>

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

std::string storeTableColumns()
{
    return "(key TEXT PRIMARY KEY, value BLOB)";
}

void ensureStoreTable(sqlite3* db, const juce::String& table)
{
    // Fails harmlessly when the table exists.
    const std::string sql = "CREATE TABLE " + quotedTable(table) + storeTableColumns();
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

/** A name that the earlier program's unquoted statements could hold: it changes nothing of the
    statement's meaning. */
bool isBareIdentifier(const std::string& name)
{
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              (unsigned char)c >= 0x80))
            return false;
    return true;
}

/** True when the table is exactly the one the store makes (also under the unquoted name that stores
    of the earlier program have) with no index but its key's. Anything else was not made by the
    store and is not opened: a view, a virtual table, and every expression that SQLite evaluates on a
    write (CHECK, DEFAULT, generated columns, partial and expression indexes), which a crafted file
    can make as costly as it likes. The file's schema is SQLite's parse of these texts, so a table of
    this name made by any other text cannot exist beside the one found. */
bool isStoreTable(sqlite3* db, const juce::String& table)
{
    const std::string quoted = "CREATE TABLE " + quotedTable(table) + storeTableColumns();
    const std::string bareName = table.toStdString();
    const std::string bare = isBareIdentifier(bareName) ? "CREATE TABLE " + bareName + storeTableColumns() : quoted;
    const Statement made = prepare(db, "SELECT count(*) FROM sqlite_schema WHERE sql IN (?, ?)");
    if (made == nullptr ||
        sqlite3_bind_text(made.get(), 1, quoted.data(), (int)quoted.size(), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(made.get(), 2, bare.data(), (int)bare.size(), SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(made.get()) != SQLITE_ROW || sqlite3_column_int(made.get(), 0) != 1)
        return false;
    const Statement indexes = prepare(db, "SELECT count(*) FROM pragma_index_list(?) WHERE origin <> 'pk'");
    return indexes != nullptr && bindKey(indexes.get(), 1, table) && sqlite3_step(indexes.get()) == SQLITE_ROW &&
           sqlite3_column_int(indexes.get(), 0) == 0;
}

// Bounds on what one connection may do, for whatever a crafted file holds that the checks above do
// not foresee. A listing of maxStoreKeys keys takes about half a million steps of SQLite's machine.
constexpr int progressInterval = 1000;
constexpr int maxProgressCalls = 20000; // 20 million steps
constexpr int maxStatementBytes = 100000;

/** Stops the statement once the connection has used its budget of steps. */
int stopAfterBudget(void* callsSoFar)
{
    return ++*static_cast<int*>(callsSoFar) > maxProgressCalls ? 1 : 0;
}

bool limitConnection(sqlite3* db, int* progressCalls)
{
    // The file may come from anywhere: its views and triggers must not run here, its schema may
    // call only harmless functions, and no statement may rewrite the schema itself.
    for (const int option : {SQLITE_DBCONFIG_ENABLE_VIEW, SQLITE_DBCONFIG_ENABLE_TRIGGER, SQLITE_DBCONFIG_ENABLE_FKEY,
                             SQLITE_DBCONFIG_TRUSTED_SCHEMA, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION})
        if (sqlite3_db_config(db, option, 0, nullptr) != SQLITE_OK)
            return false;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK)
        return false;
    // Every text and blob (each value a function makes, each row) fits a stored value and its key;
    // the schema's statements and expressions stay small, as the store's own are.
    const std::pair<int, int> limits[] = {
        {SQLITE_LIMIT_LENGTH, int(maxStoreValueBytes + maxStatementBytes)},
        {SQLITE_LIMIT_SQL_LENGTH, maxStatementBytes},
        {SQLITE_LIMIT_COLUMN, 100},
        {SQLITE_LIMIT_EXPR_DEPTH, 100},
        {SQLITE_LIMIT_COMPOUND_SELECT, 10},
        {SQLITE_LIMIT_VDBE_OP, 100000},
        {SQLITE_LIMIT_FUNCTION_ARG, 8},
        {SQLITE_LIMIT_ATTACHED, 0},
        {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100},
        {SQLITE_LIMIT_VARIABLE_NUMBER, 10},
        {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
        {SQLITE_LIMIT_WORKER_THREADS, 0},
    };
    for (const auto& [limit, value] : limits)
        sqlite3_limit(db, limit, value);
    sqlite3_progress_handler(db, progressInterval, stopAfterBudget, progressCalls);
    return true;
}

/** Caps the memory of all SQLite connections of the process (the store's are its only ones): room
    for a few callers with values of the largest size at once. */
bool capSqliteHeap()
{
    const sqlite3_int64 cap = 8 * sqlite3_int64(maxStoreValueBytes);
    const sqlite3_int64 current = sqlite3_hard_heap_limit64(-1);
    if (current == 0 || current > cap)
        sqlite3_hard_heap_limit64(cap);
    return true;
}

/** An open store: the connection with the table ensured, and the step count of its budget. */
struct Store
{
    int progressCalls = 0;
    Database db;
    sqlite3* get() const { return db.get(); }
};

/** The store's database with the table ensured, or null when it cannot be opened or its table is
    not the store's. */
std::unique_ptr<Store> openStore(const juce::String& storeName, const juce::String& table)
{
    const juce::File path = storeDatabasePath(storeName);
    if (path == juce::File())
        return nullptr;
    static const bool heapCapped = capSqliteHeap();
    (void)heapCapped;
    auto store = std::make_unique<Store>();
    sqlite3* raw = nullptr;
    const int result = sqlite3_open(path.getFullPathName().toRawUTF8(), &raw);
    store->db.reset(raw); // sqlite3_open hands out a handle to close even when it fails
    if (result != SQLITE_OK || !limitConnection(raw, &store->progressCalls))
        return nullptr;
    // Callers on other threads hold the file only for one statement; wait for them briefly.
    sqlite3_busy_timeout(raw, 2000);
    ensureStoreTable(raw, table);
    if (!isStoreTable(raw, table))
        return nullptr;
    return store;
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
    const auto store = openStore(storeName, table);
    if (store == nullptr)
        return keys;
    const Statement statement = prepare(store->get(), "SELECT key FROM " + quotedTable(table) + " LIMIT ?");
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
    const auto store = openStore(storeName, table);
    if (store == nullptr)
        return;
    const Statement statement = prepare(store->get(), "SELECT value FROM " + quotedTable(table) + " WHERE key = ?");
    if (statement == nullptr || !bindKey(statement.get(), 1, key))
        return;
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return;
    const int length = sqlite3_column_bytes(statement.get(), 0);
    const void* value = sqlite3_column_blob(statement.get(), 0);
    if (length <= 0 || (size_t)length > maxStoreValueBytes || value == nullptr)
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
    if (numBytes > maxStoreValueBytes || (bytes == nullptr && numBytes > 0))
        return;
    const auto store = openStore(storeName, table);
    if (store == nullptr)
        return;
    juce::MemoryBlock scrambled(bytes, numBytes);
    scrambleBytes(sxStoreKeyByte, scrambled.getData(), (int64_t)numBytes);

    const Statement statement =
        prepare(store->get(), "INSERT INTO " + quotedTable(table) + "(key, value) VALUES(?, ?)");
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
    const auto store = openStore(storeName, table);
    if (store == nullptr)
        return;
    const Statement statement = prepare(store->get(), "DELETE FROM " + quotedTable(table) + " WHERE key = ?");
    if (statement == nullptr || !bindKey(statement.get(), 1, key))
        return;
    sqlite3_step(statement.get());
}
