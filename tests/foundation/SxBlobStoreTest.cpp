// The blob store: SQLite tables of scrambled values in the application's data folder.
#include "foundation/SxBlobStore.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/foundation/TestAppDelegate.h"
#include "tests/support/ImageRefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// An empty block gives an empty vector, so tests can compare results without looking at sizes
// first.
Bytes toBytes(const juce::MemoryBlock& block)
{
    const auto* begin = static_cast<const uint8_t*>(block.getData());
    return Bytes(begin, begin + block.getSize());
}

// Each test process gets an application folder of its own, removed afterwards.
class BlobStoreTest : public ::testing::Test
{
protected:
    // The assertion on the folder comes before the delete, so an unset path ends the setup before
    // anything is removed. Deleting first clears what an aborted run with the same name may have
    // left. The folder has to be created here because the store does not make it: a write without
    // it has no effect.
    void SetUp() override
    {
        folder = getSxAppDataFolder();
        ASSERT_NE(folder, juce::File());
        folder.deleteRecursively();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // The block starts empty, so the result is exactly what readStoreBlob appended. An absent key,
    // an empty value and a refused table all come back as an empty vector; tests that must tell
    // them apart also list the keys or query the file.
    Bytes read(const juce::String& key, const juce::String& table, const juce::String& store = "thumbs.db")
    {
        juce::MemoryBlock block;
        readStoreBlob(block, key, table, store);
        return toBytes(block);
    }

    // The store reports no result for a write, so a test learns whether it took effect only by
    // reading, listing or querying afterwards.
    void write(const Bytes& bytes, const juce::String& key, const juce::String& table,
               const juce::String& store = "thumbs.db")
    {
        writeStoreBlob(bytes.data(), bytes.size(), key, table, store);
    }

    // The value as the database file holds it, read with SQLite directly.
    Bytes rawValue(const juce::String& key, const juce::String& table)
    {
        // Stays empty when the table or the key does not exist, which is why callers check the
        // size before they compare bytes.
        Bytes result;
        sqlite3* db = nullptr;
        sqlite3_open(storeDatabasePath("thumbs.db").getFullPathName().toRawUTF8(), &db);
        // SQLite cannot bind an identifier, so the table name becomes part of the statement, and
        // only names without a double quote fit here. The key is bound as a value and may hold any
        // characters.
        const std::string sql = "SELECT value FROM \"" + table.toStdString() + "\" WHERE key = ?";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        {
            sqlite3_bind_text(statement, 1, key.toRawUTF8(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW)
            {
                // The pointer belongs to the statement and is valid only until that is stepped or
                // finalized, so the bytes are copied out at once.
                const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 0));
                result.assign(blob, blob + sqlite3_column_bytes(statement, 0));
            }
        }
        // The statement goes before the connection, since sqlite3_close refuses to close while a
        // statement is still open. Finalizing a null statement, as left by a failed prepare, does
        // nothing.
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }

    // Statements run on the store file directly, as another program would.
    void sqlExec(const std::string& sql)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storeDatabasePath("thumbs.db").getFullPathName().toRawUTF8(), &db), SQLITE_OK);
        char* error = nullptr;
        // sqlite3_exec runs all the statements of the text in turn, so a test can create a table
        // and fill it in one call. The message is allocated by SQLite and released with
        // sqlite3_free, which accepts null.
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
        sqlite3_free(error);
        sqlite3_close(db);
    }

    /** The first column of the statement's first row as text. */
    std::string sqlText(const std::string& sql)
    {
        // This text marks a failed statement or an empty result, so neither can be mistaken for a
        // count of "0". The first column must not be NULL, because its pointer is assigned to a
        // string: group_concat over no rows would give NULL, so the tables it is used on hold a
        // row from the start.
        std::string text = "(no row)";
        sqlite3* db = nullptr;
        sqlite3_open(storeDatabasePath("thumbs.db").getFullPathName().toRawUTF8(), &db);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return text;
    }

    // Constructed with the fixture, hence before SetUp asks for the data folder, which depends on
    // it. The process id in the name keeps test processes that run side by side out of each
    // other's folders.
    TestAppDelegate app{"TamsorBlobTest-" + juce::String(int(getpid()))};
    juce::File folder;
};

TEST_F(BlobStoreTest, ListingAStoreThatDoesNotExistCreatesItEmpty)
{
    // Working out the path creates nothing; the listing below is what makes the file. The check
    // that the file is absent therefore has to come before it.
    const juce::File path = storeDatabasePath("thumbs.db");
    EXPECT_EQ(path, folder.getChildFile("thumbs.db"));
    EXPECT_FALSE(path.exists());
    EXPECT_TRUE(listStoreKeys("papers", "thumbs.db").isEmpty());
    EXPECT_TRUE(path.existsAsFile());
    EXPECT_EQ(countStoreKeys("papers", "thumbs.db"), 0);
}

TEST_F(BlobStoreTest, ValuesComeBackUnchangedWhileTheFileHoldsThemScrambled)
{
    // Since 7 and 256 share no factor, i * 7 + 3 runs through all 256 byte values within the first
    // 256 steps, so 300 bytes cover each value at least once.
    Bytes value(300);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = uint8_t(i * 7 + 3);
    const Bytes original = value;
    write(value, "Paper01", "papers");
    EXPECT_EQ(value, original) << "the caller's bytes are not scrambled in place";

    EXPECT_EQ(read("Paper01", "papers"), original);
    Bytes stored = rawValue("Paper01", "papers");
    ASSERT_EQ(stored.size(), original.size());
    // The first byte is 3 and is stored as 0x5D, since 0x03 ^ 0x5E = 0x5D. Files already written
    // depend on this constant: with another one their values would no longer unscramble.
    for (size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], uint8_t(original[i] ^ 0x5E)) << "byte " << i;

    // Reading appends to what the block holds.
    juce::MemoryBlock block("ab", 2);
    readStoreBlob(block, "Paper01", "papers", "thumbs.db");
    ASSERT_EQ(block.getSize(), 2 + original.size());
    EXPECT_EQ(std::memcmp(block.getData(), "ab", 2), 0);
}

TEST_F(BlobStoreTest, ReadsThatFindNothingLeaveTheBlockUnchanged)
{
    // A value of no bytes still makes a row. Reading cannot tell it from an absent key, as both
    // append nothing, but the listing at the end does show it.
    write({}, "empty", "papers");
    write({1, 2, 3}, "full", "papers");
    for (const char* key : {"absent", "empty"})
    {
        juce::MemoryBlock block("xyz", 3);
        readStoreBlob(block, key, "papers", "thumbs.db");
        EXPECT_EQ(toBytes(block), (Bytes{'x', 'y', 'z'})) << key;
    }
    EXPECT_EQ(listStoreKeys("papers", "thumbs.db"), juce::StringArray("empty", "full"));
}

TEST_F(BlobStoreTest, AnExistingKeyKeepsItsFirstValue)
{
    // The second write is dropped without a sign to the caller: the row count stays 1 and the
    // bytes stay those of the first. Writing over a key is therefore no way to update it.
    write({1, 2, 3}, "Paper01", "papers");
    write({9, 9}, "Paper01", "papers");
    EXPECT_EQ(read("Paper01", "papers"), (Bytes{1, 2, 3}));
    EXPECT_EQ(countStoreKeys("papers", "thumbs.db"), 1);
}

TEST_F(BlobStoreTest, KeysAreBoundAsParameters)
{
    // Each key would end or alter a statement it was pasted into, or holds a character beyond
    // ASCII. The third, pasted into a delete between single quotes, would make the condition true
    // for every row, which is why the key "other" has to survive its deletion below.
    for (const juce::String& key :
         std::vector<juce::String>{"it's", "a\"b", "x' OR '1'='1", juce::String::fromUTF8("Pap\xc3\xa9r")})
    {
        write({4, 5}, key, "papers");
        EXPECT_EQ(read(key, "papers"), (Bytes{4, 5})) << key;
    }
    write({6}, "other", "papers");
    deleteStoreKey("x' OR '1'='1", "papers", "thumbs.db");
    EXPECT_TRUE(read("x' OR '1'='1", "papers").empty());
    EXPECT_EQ(read("other", "papers"), Bytes{6}) << "the delete removed only its own key";
    deleteStoreKey("it's", "papers", "thumbs.db");
    // Five keys were written and two deleted, which leaves three.
    EXPECT_EQ(listStoreKeys("papers", "thumbs.db").size(), 3);
}

TEST_F(BlobStoreTest, TablesAreIndependentAndTheirNamesAreQuoted)
{
    // The same key goes into both tables with different values, so a mix-up of tables would show
    // as the wrong byte or as a dropped second write.
    write({1}, "k", "papers");
    write({2}, "k", "edges");
    EXPECT_EQ(read("k", "papers"), Bytes{1});
    EXPECT_EQ(read("k", "edges"), Bytes{2});

    // Names that would break or hijack an unquoted statement just name tables.
    for (const juce::String& table : juce::StringArray{"two words", "quo\"te", "papers; DROP TABLE edges", "select"})
    {
        write({7, 8}, "k", table);
        EXPECT_EQ(read("k", table), (Bytes{7, 8})) << table;
        // Just the one key is expected, which shows that the odd name led to a new table of its
        // own and not to an existing one.
        EXPECT_EQ(listStoreKeys(table, "thumbs.db"), juce::StringArray("k")) << table;
    }
    EXPECT_EQ(read("k", "edges"), Bytes{2}) << "no statement reached another table";
    EXPECT_EQ(read("k", "papers"), Bytes{1});
}

TEST_F(BlobStoreTest, ImagesRoundTripThroughTheStore)
{
    // Width and height differ, so swapped dimensions would show. The products stay within a byte,
    // at most 12 * 19 = 228, 6 * 31 = 186 and 12 * 6 = 72, so the casts lose nothing.
    ImageRef colour(new SxImageRgbaBytes(13, 7));
    for (int y = 0; y < colour->height; ++y)
        for (int x = 0; x < colour->width; ++x)
            colour->setPixel(sxPackColour(255, uint8_t(x * 19), uint8_t(y * 31), uint8_t(x * y)), x, y);
    storeRgbaImage(*colour, "colour", "images", "thumbs.db");

    MaskRef mask(new SxImageAlphaByte(9, 5));
    // The last of the 45 values is 44 * 5 = 220, so no two pixels of the mask are equal and a
    // shifted row or pixel is noticed.
    for (int i = 0; i < mask->width * mask->height; ++i)
        mask->data[i] = uint8_t(i * 5);
    storeAlphaImage(*mask, "mask", "images", "thumbs.db");

    // The stored value is a scrambled PNG: the signature shows only after unscrambling.
    const Bytes raw = rawValue("colour", "images");
    // Makes sure that the four-byte comparisons below stay inside the value. The first stored byte
    // should be 0x89 ^ 0x5E = 0xD7.
    ASSERT_GT(raw.size(), 8u);
    EXPECT_NE(std::memcmp(raw.data(), "\x89PNG", 4), 0);
    EXPECT_EQ(std::memcmp(read("colour", "images").data(), "\x89PNG", 4), 0);

    ImageRef colourBack(loadRgbaImageFromStore("colour", "images", "thumbs.db"));
    ASSERT_NE(colourBack, nullptr);
    ASSERT_EQ(colourBack->width, 13);
    ASSERT_EQ(colourBack->height, 7);
    EXPECT_EQ(std::memcmp(colourBack->data, colour->data, 13 * 7 * 4), 0);

    MaskRef maskBack(loadAlphaImageFromStore("mask", "images", "thumbs.db"));
    ASSERT_NE(maskBack, nullptr);
    ASSERT_EQ(maskBack->width, 9);
    ASSERT_EQ(maskBack->height, 5);
    EXPECT_EQ(std::memcmp(maskBack->data, mask->data, 9 * 5), 0);

    // A grey load of a colour entry averages the channels.
    MaskRef grey(loadAlphaImageFromStore("colour", "images", "thumbs.db"));
    ASSERT_NE(grey, nullptr);
    // The components set for this pixel are 5 * 19 = 95, 3 * 31 = 93 and 5 * 3 = 15. Their sum 203
    // divides to 67: the average is cut off, not rounded to 68.
    const SxPixel p = colour->getPixel(5, 3);
    EXPECT_EQ(grey->getLinePointer(3)[5], uint8_t((p.r + p.g + p.b) / 3));

    EXPECT_TRUE(loadImageFromStore("colour", "images", "thumbs.db").isValid());
}

TEST_F(BlobStoreTest, ValuesThatAreNotImagesLoadAsNull)
{
    // The store accepts any bytes; only decoding them as a picture fails. An absent key gives the
    // same null, so callers cannot tell the two apart by the result.
    write({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "garbage", "images");
    EXPECT_FALSE(loadImageFromStore("garbage", "images", "thumbs.db").isValid());
    EXPECT_EQ(loadRgbaImageFromStore("garbage", "images", "thumbs.db"), nullptr);
    EXPECT_EQ(loadAlphaImageFromStore("garbage", "images", "thumbs.db"), nullptr);
    EXPECT_EQ(loadRgbaImageFromStore("absent", "images", "thumbs.db"), nullptr);
}

TEST_F(BlobStoreTest, StoresThatCannotBeOpenedFindAndChangeNothing)
{
    // Store names stay inside the application's folder.
    for (const juce::String& name : juce::StringArray{"", ".", "..", "../escape.db", "sub/thumbs.db", "sub\\thumbs.db"})
    {
        // An empty juce::File stands for a refused name, and the calls that follow then do
        // nothing. Both kinds of slash are refused, whichever one the platform uses as its
        // separator.
        EXPECT_EQ(storeDatabasePath(name), juce::File()) << name;
        writeStoreBlob("abc", 3, "k", "t", name);
        EXPECT_TRUE(listStoreKeys("t", name).isEmpty()) << name;
    }
    EXPECT_FALSE(folder.getParentDirectory().getChildFile("escape.db").exists());
    // Listing a store with an accepted name would have created its file, so an empty folder shows
    // that each of these calls stopped before opening a database.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);

    // Without the application's folder nothing can be opened or created.
    folder.deleteRecursively();
    // The name is valid this time and only the folder is missing. The last check of the test shows
    // that no call brings the folder back.
    write({1}, "k", "t");
    EXPECT_TRUE(read("k", "t").empty());
    EXPECT_TRUE(listStoreKeys("t", "thumbs.db").isEmpty());
    EXPECT_EQ(loadRgbaImageFromStore("k", "t", "thumbs.db"), nullptr);
    deleteStoreKey("k", "t", "thumbs.db");
    EXPECT_FALSE(folder.exists());
}

TEST_F(BlobStoreTest, KeysThatAreNotUtf8AreNotListed)
{
    // This write also creates the table that the direct inserts below need.
    write({1}, "good", "papers");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storeDatabasePath("thumbs.db").getFullPathName().toRawUTF8(), &db), SQLITE_OK);
    // SQLite stores bound text without checking its encoding, so such keys can occur in a file. In
    // turn: bytes that UTF-8 never uses, a lead byte with nothing after it, and an encoded
    // surrogate, U+D800.
    for (const char* key : {"\xff\xfe", "a\xc3", "\xed\xa0\x80"})
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO papers(key, value) VALUES(?, x'01')", -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_TRANSIENT);
        // The rows must really go in; otherwise the listing would leave them out for the wrong
        // reason.
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);

    EXPECT_EQ(listStoreKeys("papers", "thumbs.db"), juce::StringArray("good"));
}

TEST_F(BlobStoreTest, AStoreWhoseTableIsNotTheStoresOwnIsNeitherReadNorChanged)
{
    struct Case
    {
        const char* what;
        std::string schema;
        const char* rows; // what the thing holds, compared before and after
    };
    // The value x'5f' is the byte 1 in scrambled form, 0x5F ^ 0x5E = 0x01. A read that got through
    // to the table would return {1}, so an empty result means the table was refused.
    const std::string oneRow = "; INSERT INTO papers(key, value) VALUES('k', x'5f')";
    // Joins the rows into one text such as "k=5F", so a changed value is noticed as well as an
    // added or removed row.
    const char* rowsAndValues = "SELECT group_concat(key || '=' || hex(value)) FROM papers";
    // The view found was endless; this one ends, so that reading it all fails the test and not the
    // machine.
    const Case cases[] = {
        {"recursive view",
         "CREATE VIEW papers(key, value) AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
         "WHERE i < 70000) SELECT 'k' || i, x'5f' FROM n",
         "SELECT count(*) FROM papers"},
        {"virtual table", "CREATE VIRTUAL TABLE papers USING fts4(key, value); INSERT INTO papers VALUES('k', x'5f')",
         "SELECT count(*) FROM papers"},
        {"generated key",
         "CREATE TABLE papers(value BLOB, key AS ('k' || length(value))); INSERT INTO papers "
         "VALUES(x'5f')",
         "SELECT count(*) FROM papers"},
        // SQLite evaluates these on every write; a crafted file made each write take gigabytes.
        {"check", "CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB CHECK (length(value) < 100))" + oneRow,
         rowsAndValues},
        {"default",
         "CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB, noted DEFAULT (hex(randomblob(4))))" + oneRow,
         rowsAndValues},
        {"partial index",
         "CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB); CREATE INDEX small ON papers(key) WHERE "
         "length(value) < 100" +
             oneRow,
         rowsAndValues},
        {"expression index",
         "CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB); CREATE INDEX sized ON papers(length(value))" + oneRow,
         rowsAndValues},
        {"stored generated column",
         "CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB, size AS (length(value)) STORED)" + oneRow,
         rowsAndValues},
    };
    // Each case starts from a new file, as its schema creates "papers" again and would fail if the
    // table of the case before were still there.
    for (const auto& c : cases)
    {
        const juce::File path = storeDatabasePath("thumbs.db");
        path.deleteFile();
        sqlExec(c.schema);
        // Taken before the store touches the file. The write and the delete below report nothing,
        // so this comparison is the only proof that they changed nothing.
        const std::string before = sqlText(c.rows);

        EXPECT_TRUE(listStoreKeys("papers", "thumbs.db").isEmpty()) << c.what;
        EXPECT_EQ(countStoreKeys("papers", "thumbs.db"), 0) << c.what;
        EXPECT_TRUE(read("k", "papers").empty()) << c.what;
        write({1}, "new", "papers");
        deleteStoreKey("k", "papers", "thumbs.db");
        EXPECT_EQ(sqlText(c.rows), before) << c.what;
        // Another table of the same file is a store like any other.
        write({2}, "k", "edges");
        EXPECT_EQ(read("k", "edges"), Bytes{2}) << c.what;
    }
}

TEST_F(BlobStoreTest, AStoreOfTheEarlierProgramWithItsUnquotedTableIsUsed)
{
    // The stored bytes unscramble to 0x5F ^ 0x5E = 1 and 0x5C ^ 0x5E = 2. A plain key and value
    // table made by other means is accepted and can be read, extended and deleted from.
    sqlExec("CREATE TABLE papers(key TEXT PRIMARY KEY, value BLOB); INSERT INTO papers VALUES('old', x'5f5c')");
    EXPECT_EQ(read("old", "papers"), (Bytes{1, 2}));
    write({3}, "new", "papers");
    auto keys = listStoreKeys("papers", "thumbs.db");
    // Sorted so that the comparison does not depend on the order in which the rows are listed.
    keys.sort(false);
    EXPECT_EQ(keys, juce::StringArray("new", "old"));
    deleteStoreKey("old", "papers", "thumbs.db");
    EXPECT_EQ(listStoreKeys("papers", "thumbs.db"), juce::StringArray("new"));
}

TEST_F(BlobStoreTest, ValuesBeyondTheLimitAreNeitherWrittenNorRead)
{
    // The limit itself is still allowed: a value of exactly this size is written and read back
    // whole, and one byte more is refused.
    Bytes largest(maxStoreValueBytes, 0x11);
    write(largest, "largest", "papers");
    EXPECT_EQ(read("largest", "papers").size(), maxStoreValueBytes);
    largest.push_back(0x11);
    write(largest, "longer", "papers");
    largest = {};
    // Checked through the listing, because a read would come back empty for a stored value over
    // the limit too.
    EXPECT_FALSE(listStoreKeys("papers", "thumbs.db").contains("longer"));

    // The store would not write this value, so it is inserted directly to test the limit on
    // reading by itself. The length query below proves that the row exists and was refused, not
    // missed.
    sqlExec("INSERT INTO papers VALUES('found longer', zeroblob(" + std::to_string(maxStoreValueBytes + 1) + "))");
    EXPECT_TRUE(read("found longer", "papers").empty());
    EXPECT_EQ(sqlText("SELECT length(value) FROM papers WHERE key = 'found longer'"),
              std::to_string(maxStoreValueBytes + 1));
}

TEST_F(BlobStoreTest, TriggersOfAStoreFileDoNotRun)
{
    // The write creates the table that the triggers are attached to. If they ran, the insert would
    // add a row to "log" and RAISE(IGNORE) would cancel the delete, leaving "k" in the listing.
    // Unlike a table with a check or a default, one with triggers stays in use.
    write({1}, "k", "papers");
    sqlExec("CREATE TABLE log(what TEXT); CREATE TRIGGER noted AFTER INSERT ON papers BEGIN INSERT INTO log "
            "VALUES(new.key); END; CREATE TRIGGER kept BEFORE DELETE ON papers BEGIN SELECT RAISE(IGNORE); END");
    write({2}, "added", "papers");
    deleteStoreKey("k", "papers", "thumbs.db");
    EXPECT_EQ(listStoreKeys("papers", "thumbs.db"), juce::StringArray("added"));
    EXPECT_EQ(sqlText("SELECT count(*) FROM log"), "0");
}

TEST_F(BlobStoreTest, ListingStopsAtTheKeyLimit)
{
    // With "k" and the generated keys the table holds maxStoreKeys + 6 rows, six more than a
    // listing returns. The count stops at the same limit, so it is not the true number of rows in
    // such a table.
    write({1}, "k", "papers");
    sqlExec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(maxStoreKeys + 5) + ") INSERT INTO papers SELECT 'k' || i, x'5f' FROM n");
    const auto keys = listStoreKeys("papers", "thumbs.db");
    EXPECT_EQ(keys.size(), maxStoreKeys);
    EXPECT_EQ(keys[0], "k");
    EXPECT_EQ(countStoreKeys("papers", "thumbs.db"), maxStoreKeys);
}

TEST(BlobStoreScramble, XorsEveryByteAndUndoesItself)
{
    // Byte by byte: 0x00 becomes 0x5E, 0x5E cancels to 0x00, 0xFF becomes 0xA1 and 0x12 becomes
    // 0x4C. A second pass with the same key restores them, so one function serves both directions.
    Bytes bytes{0x00, 0x5E, 0xFF, 0x12};
    scrambleBytes(0x5E, bytes.data(), 4);
    EXPECT_EQ(bytes, (Bytes{0x5E, 0x00, 0xA1, 0x4C}));
    scrambleBytes(0x5E, bytes.data(), 4);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x5E, 0xFF, 0x12}));
    scrambleBytes(0x5E, bytes.data(), 0);
    // The count is signed, and a negative one has to leave the bytes alone just as zero does.
    scrambleBytes(0x5E, bytes.data(), -3);
    EXPECT_EQ(bytes, (Bytes{0x00, 0x5E, 0xFF, 0x12}));
}

TEST(BlobStoreWithoutApplication, HasNoPath)
{
    // A precondition of the test: the fixture above would supply an application object, so this is
    // a plain TEST without it.
    ASSERT_EQ(SxAppDelegate::getInstance(), nullptr);
    EXPECT_EQ(storeDatabasePath("thumbs.db"), juce::File());
    EXPECT_TRUE(listStoreKeys("t", "thumbs.db").isEmpty());
}
} // namespace
