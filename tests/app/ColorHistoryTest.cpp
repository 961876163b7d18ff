/*
 * Exercises the recent-colours list in memory, in a project's property set and in its settings
 * file, including while another process holds a file lease on that file. Each test redirects the
 * user folders to a scratch place before it makes a history, then drives the history and compares
 * its list as texts. A recording listener shows whether a change was told as a single colour or as
 * a whole list. Several tests make a second history on the same file, so that what they read comes
 * from disk and not from the first one's memory.
 */
#include "AppTestSupport.h"

#include "app/ColorHistoryAddon.h"
#include "foundation/SxPropertySet.h"
#include "platform/RegularFile.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/MessagePump.h"

#include <memory>
#include <utility>

using app_test::ScratchUserFolders;
using app_test::TamsorNames;

namespace
{
// Keeps the number of colours and the flag of each call, so a test can check how often it was told
// as well as what. The flag is true after an add or a remove and false after a whole list was
// loaded.
struct Listener : ColorHistoryListener
{
    void colorHistoryChanged(std::vector<SxPixel> colors, bool single) override
    {
        calls.push_back({colors.size(), single});
    }
    std::vector<std::pair<size_t, bool>> calls;
};

SxPixel rgb(uint8_t r, uint8_t g, uint8_t b)
{
    // Alpha is the first member of the pixel, so 255 here makes the colour opaque; rgb(10, 20, 30)
    // reads back as "10,20,30,255".
    return {255, r, g, b};
}

/** A history file that holds `color` first, as an earlier session leaves it. */
void saveOneColour(SxPixel color)
{
    // The load comes first so that the colour goes in front of a full list: a fresh file then
    // holds it and 26 transparent blacks.
    ColorHistoryAddon before;
    before.loadColorHistory();
    before.addColor(color);
}

/** The colours as "r,g,b,a" texts, transparent black as "0". */
juce::StringArray texts(const std::vector<SxPixel>& colors)
{
    juce::StringArray out;
    // Only a pixel with all four channels 0 becomes "0". One with alpha 0 but red 200 stays
    // "200,0,0,0", so a colour that lost just its alpha is still told apart from an empty place.
    for (auto c : colors)
        out.add(c.toPacked() == 0
                    ? juce::String("0")
                    : juce::String(c.r) + "," + juce::String(c.g) + "," + juce::String(c.b) + "," + juce::String(c.a));
    return out;
}
} // namespace

TEST(ColorHistory, StartsWithTheLimitOfTransparentBlackAndTheFileIsItsOwn)
{
    // Must stand before the history: locals are destroyed in reverse order, so the history's last
    // save still goes to the scratch folders and not to the user's own.
    ScratchUserFolders folders;
    TamsorNames names;
    ColorHistoryAddon history;
    EXPECT_TRUE(history.getColors().empty());
    history.loadColorHistory();
    ASSERT_EQ(history.getColors().size(), 27u);
    EXPECT_EQ(texts(history.getColors()).joinIntoString(""), juce::String::repeatedString("0", 27));
    EXPECT_EQ(ColorHistoryAddon::getColorHistoryFile(),
              folders.config.getChildFile("Tamsor").getChildFile("Color History.plist"));

    SxPropertySet project;
    history.saveToDocument(project);
    EXPECT_EQ(project.getIntValue("totalColors"), 27);
    EXPECT_EQ(project.getValue("ColorRed26"), "0");
}

TEST(ColorHistory, AddAndRemoveFollowTheirRules)
{
    ScratchUserFolders folders;
    TamsorNames names;
    // Declared before the history so that it outlives it, since the history is given a bare
    // pointer.
    Listener listener;
    ColorHistoryAddon history;
    history.setListener(&listener);
    const auto red = rgb(255, 0, 0), green = rgb(0, 255, 0), blue = rgb(0, 0, 255);

    struct Case
    {
        const char* what;
        std::vector<SxPixel> before;
        bool add;
        SxPixel color;
        juce::StringArray after;
        bool told;
    };
    const SxPixel black{};
    // The one blue at the end shows which colour is dropped: 26 greens and a blue, with red added,
    // must become red and 26 greens.
    std::vector<SxPixel> full(27, green);
    full[26] = blue;
    juce::StringArray fullAfter;
    fullAfter.add("255,0,0,255");
    for (int i = 0; i < 26; ++i)
        fullAfter.add("0,255,0,255");
    // A removal keeps the list's length by filling up with transparent black at the end: {blue,
    // red, blue} without blue is red and two "0". With {red, blue, blue, green} the second blue
    // stays, so the result is red, blue, green and one "0". Changes that find nothing to do must
    // not call the listener.
    const Case cases[] = {
        {"add a present colour", {red, green}, true, green, {"255,0,0,255", "0,255,0,255"}, false},
        {"add goes in front", {red}, true, blue, {"0,0,255,255", "255,0,0,255"}, true},
        {"a full list drops its last", full, true, red, fullAfter, true},
        {"remove an absent colour", {red, green}, false, blue, {"255,0,0,255", "0,255,0,255"}, false},
        {"two neighbours: only the first goes",
         {red, blue, blue, green},
         false,
         blue,
         {"255,0,0,255", "0,0,255,255", "0,255,0,255", "0"},
         true},
        {"apart: both go", {blue, red, blue}, false, blue, {"255,0,0,255", "0", "0"}, true},
        {"transparent black is a colour like any other", {black, red}, false, black, {"255,0,0,255", "0"}, true},
    };
    for (const auto& c : cases)
    {
        history.setColors(c.before);
        // Drops whatever setting up the list may have reported, so that the count below belongs to
        // the add or remove alone.
        listener.calls.clear();
        if (c.add)
            history.addColor(c.color);
        else
            history.removeColor(c.color);
        EXPECT_EQ(texts(history.getColors()), c.after) << c.what;
        EXPECT_EQ(listener.calls.size(), c.told ? 1u : 0u) << c.what;
        if (c.told && !listener.calls.empty())
        {
            EXPECT_TRUE(listener.calls[0].second) << c.what;
        }
    }
    // Relies on the last row of the table, which leaves red and one transparent black in the list;
    // a row added after it changes what is asked here.
    EXPECT_TRUE(history.containsColor(red));
    EXPECT_FALSE(history.containsColor(rgb(1, 2, 3)));

    history.resetColors();
    EXPECT_EQ(texts(history.getColors()).joinIntoString(""), juce::String::repeatedString("0", 27));
}

TEST(ColorHistory, ProjectPalettesReplaceTheListAndTheFile)
{
    ScratchUserFolders folders;
    TamsorNames names;
    Listener listener;
    ColorHistoryAddon history;
    history.setListener(&listener);

    struct Case
    {
        const char* what;
        juce::StringPairArray pairs;
        size_t count;
    };
    // Places without keys read as transparent black, so "three" gives "0", "200,0,0,255", "0".
    // 2000000000 still fits an int, so that row tests the cap of 256 and not an overflow while
    // reading the number.
    juce::StringPairArray three, none, negative, huge, junk;
    three.set("totalColors", "3");
    three.set("ColorRed1", "200");
    three.set("ColorAlpha1", "255");
    none.set("ColorGreen26", "7");
    negative.set("totalColors", "-4");
    huge.set("totalColors", "2000000000");
    junk.set("totalColors", "many");
    const Case cases[] = {
        {"three", three, 3},         {"no count: the limit", none, 27},    {"negative: none", negative, 0},
        {"huge: capped", huge, 256}, {"not a number reads as 0", junk, 0},
    };
    for (const auto& c : cases)
    {
        SxPropertySet set;
        for (const auto& key : c.pairs.getAllKeys())
            set.setValue(key, c.pairs[key]);
        listener.calls.clear();
        history.loadFromDocument(set);
        EXPECT_EQ(history.getColors().size(), c.count) << c.what;
        // Stops the test here if no call came, because the next line reads the first one. Even the
        // palettes that leave an empty list are told, once each.
        ASSERT_EQ(listener.calls.size(), 1u) << c.what;
        EXPECT_FALSE(listener.calls[0].second) << c.what;
    }

    // Five colours put keys 0 to 4 in the file; the palette of three that follows rewrites 0 to 2
    // and leaves 3 and 4 as they are.
    history.setColors(std::vector<SxPixel>(5, rgb(9, 9, 9)));
    SxPropertySet set;
    for (const auto& key : three.getAllKeys())
        set.setValue(key, three[key]);
    history.loadFromDocument(set);
    EXPECT_EQ(texts(history.getColors()), (juce::StringArray{"0", "200,0,0,255", "0"}));

    // The file holds keys 0 to 2 from this palette; higher ones stay from the earlier saves and
    // come back at the next start.
    ColorHistoryAddon next;
    next.loadColorHistory();
    const auto loaded = texts(next.getColors());
    EXPECT_EQ(loaded[1], "200,0,0,255");
    EXPECT_EQ(loaded[2], "0");
    EXPECT_EQ(loaded[3], "9,9,9,255") << "kept from the earlier save";
}

TEST(ColorHistory, AFileTheFrameworkCouldNotReadGivesTheDefaults)
{
    ScratchUserFolders folders;
    TamsorNames names;
    const juce::File file = ColorHistoryAddon::getColorHistoryFile();
    // Nothing has saved a history in these scratch folders yet, so the folder has to be made
    // before a file can be written into it.
    file.getParentDirectory().createDirectory();
    // The framework's reader crashed on a value holding text before an element.
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"red0\" val=\"200\"/>"
                                     "<VALUE name=\"x\"><a>0<b/></a></VALUE></PROPERTIES>"));
    ColorHistoryAddon history;
    history.loadColorHistory();
    // The unreadable file also holds a plain red0 of 200. Had that entry been taken, the first
    // text would be "200,0,0,0", so 27 times "0" shows that the file is refused as a whole.
    EXPECT_EQ(texts(history.getColors()).joinIntoString(""), juce::String::repeatedString("0", 27));

    // A readable file keeps its colours.
    ASSERT_TRUE(file.replaceWithText("<PROPERTIES><VALUE name=\"red0\" val=\"200\"/>"
                                     "<VALUE name=\"alpha0\" val=\"255\"/></PROPERTIES>"));
    history.loadColorHistory();
    EXPECT_EQ(texts(history.getColors())[0], "200,0,0,255");
}

TEST(ColorHistory, AHistoryAnotherProgramHoldsALeaseOnNeverHoldsTheWindowAndKeepsBothListsOnceLetGo)
{
    ScratchUserFolders folders;
    TamsorNames names;
    const auto file = ColorHistoryAddon::getColorHistoryFile();
    // The file must exist before the holder can take a lease on it, and its colour is what the
    // later merge has to bring back.
    saveOneColour(rgb(10, 20, 30));
    Listener listener;
    ColorHistoryAddon history;
    history.setListener(&listener);
    {
        test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        // The lease still held: neither the load nor the save waited for the kernel to take it.
        history.loadColorHistory();
        history.addColor(rgb(1, 2, 3));
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "the history waited for the holder";
        // The added colour is at 0, so the saved 10,20,30 would stand at 1 if the load had read
        // the file; "0" means the list still holds its defaults.
        EXPECT_EQ(texts(history.getColors())[1], "0") << "read while held";
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
    }
    // Once let go: the file's colours after the one added meanwhile, shown and saved.
    const auto both = "1,2,3,255 10,20,30,255 " + juce::String::repeatedString("0 ", 25).trimEnd();
    // Messages have to run for the late read to arrive. The two colours and 25 transparent blacks
    // make 27, so the merge keeps the limit.
    EXPECT_TRUE(test_support::pumpUntil([&] { return texts(history.getColors()).joinIntoString(" ") == both; }))
        << texts(history.getColors()).joinIntoString(" ");
    ASSERT_FALSE(listener.calls.empty());
    EXPECT_FALSE(listener.calls.back().second);
    ColorHistoryAddon after;
    // The list may be shown before it is written, so the file is loaded again on each try until it
    // holds both colours.
    EXPECT_TRUE(test_support::pumpUntil(
        [&]
        {
            after.loadColorHistory();
            return texts(after.getColors()).joinIntoString(" ") == both;
        }))
        << texts(after.getColors()).joinIntoString(" ");
}

TEST(ColorHistory, AColourPickedWhileTheHistoryIsLeasedIsWrittenOnceLetGoThoughTheProgramEndsBefore)
{
    ScratchUserFolders folders;
    TamsorNames names;
    const auto file = ColorHistoryAddon::getColorHistoryFile();
    saveOneColour(rgb(10, 20, 30));
    {
        test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        // On the heap so that its end can be timed: the reset further down runs the destructor
        // while the lease is held and the watcher is in place.
        auto history = std::make_unique<ColorHistoryAddon>();
        history->loadColorHistory();
        history->addColor(rgb(1, 2, 3));
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "the history waited for the holder";
        // The program ends first: its history's last save lets the holder go, and waits for it.
        bool toldToLetGo = false;
        {
            // The lease is let go from inside the first open that the watcher sees, so the
            // destructor's save really meets a held lease. The exchange makes sure the holder is
            // told once. The watcher's scope ends before the flag is checked, and the holder and
            // the flag outlive it.
            test_support::ScopedOpenWatcher letGo(file.getFullPathName().toStdString(),
                                                  [&](int number)
                                                  {
                                                      if (number == 1 && !std::exchange(toldToLetGo, true))
                                                          holder.letGo();
                                                  });
            history.reset();
        }
        EXPECT_TRUE(toldToLetGo) << "the last save did not wait for the holder";
        // If no open was seen, the holder still waits to be told, and asking for its end needs it
        // let go first.
        if (!toldToLetGo)
            holder.letGo();
        EXPECT_EQ(holder.end(), 0);
    }
    ColorHistoryAddon after;
    // One load without running messages is enough: the destructor must have merged and written
    // both colours before it returned.
    after.loadColorHistory();
    EXPECT_EQ(texts(after.getColors()).joinIntoString(" "),
              "1,2,3,255 10,20,30,255 " + juce::String::repeatedString("0 ", 25).trimEnd());
}
