// The catalogues compiled into the program and their registration.
#include "foundation/SxCatalogues.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"

#include "catalogues/SxInterfaceArt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

namespace
{
// Lets unique_ptr give up an image by calling release() in place of delete. It takes the shared
// base type, so one deleter serves both colour images and masks, and an assertion that leaves a
// test early still releases what was loaded.
struct Releaser
{
    void operator()(SxSmartPtr* p) const
    {
        if (p != nullptr)
            p->release();
    }
};
using ImageRef = std::unique_ptr<SxImageRgbaBytes, Releaser>;
using MaskRef = std::unique_ptr<SxImageAlphaByte, Releaser>;

bool isJpeg(const void* data, int size)
{
    // The size is tested first, so the comparison never reads past a shorter entry.
    return size > 3 && std::memcmp(data, "\xFF\xD8\xFF", 3) == 0;
}

bool isPng(const void* data, int size)
{
    return size > 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}

TEST(Catalogues, EveryInterfaceArtNameHoldsAPicture)
{
    const SxCatalogue& art = getInterfaceArtCatalogue();
    // Adding or removing a picture means changing this count, the start index 642 of the last four
    // names below, and the total of 671 in the registry test.
    ASSERT_EQ(art.size(), 646);
    // The table order of the first and last names.
    const char* first[] = {"ui_arrow-right", "ImageListBorder", "icon-original-down", "ui_butn-bar",
                           "icon-random-down"};
    const char* last[] = {"randomizeLabel", "doc_shadow-up-R", "tab-border-filler", "doc_shadow-low-R"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(art.getName(i), first[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(art.getName(642 + i), last[i]);

    // These entries must be JPEG data and all others PNG, so a new JPEG picture has to be added to
    // this set. The names are matched here with their exact letter case.
    const std::set<juce::String> jpegs = {"segment-button", "segment-button-pressed", "Deziriraro_Wizard_Page_1_Phone",
                                          "Deziriraro_Wizard_Page_1"};
    std::set<juce::String> seen;
    for (int i = 0; i < art.size(); ++i)
    {
        const juce::String name = art.getName(i);
        SCOPED_TRACE(name.toStdString());
        // Lookup ignores case, so of two names differing only in case one could not be reached.
        // The insert reports false when the lower-case form is already in the set.
        EXPECT_TRUE(seen.insert(name.toLowerCase()).second) << "names are distinct without regard to case";
        const bool jpeg = jpegs.count(name) != 0;
        EXPECT_TRUE(jpeg ? isJpeg(art.getData(i), art.getSize(i)) : isPng(art.getData(i), art.getSize(i)));
        ImageRef image(art.loadImage(name));
        ASSERT_NE(image, nullptr);
        EXPECT_GT(image->width, 0);
        EXPECT_GT(image->height, 0);
        // Something is drawn: not every pixel is transparent.
        bool drawn = false;
        // Each pixel takes four bytes, the first of which is its alpha. The loop ends at the first
        // pixel that is not fully transparent.
        for (int p = 0; p < image->width * image->height && !drawn; ++p)
            drawn = image->data[p * 4] != 0;
        EXPECT_TRUE(drawn);
    }
}

TEST(Catalogues, LookupIgnoresLetterCaseAndMissesCleanly)
{
    const SxCatalogue& art = getInterfaceArtCatalogue();
    const void* data = nullptr;
    int size = 0;
    ASSERT_TRUE(art.find("TOOL_BRUSH-RESET", data, size));
    // The addresses are compared, not the contents: find hands out a pointer to the compiled-in
    // bytes and makes no copy, so the caller has nothing to free.
    EXPECT_EQ(data, static_cast<const void*>(SxInterfaceArt::tool_brush_reset))
        << "the table points at the file's constant";
    EXPECT_EQ(size, SxInterfaceArt::tool_brush_resetSize);
    ASSERT_TRUE(art.find("icon_tab_spotlight _active", data, size)) << "names with spaces are kept as they are";

    // Near misses as well as plain ones: a name with one letter too many or with a file extension
    // must not match the picture "tool_brush-reset".
    for (const char* missing : {"", "tool_brush-resets", "tool_brush-reset.png", "no such picture"})
    {
        // Both outputs start with a value that is not empty, so the checks below prove that a miss
        // clears them and does not just leave them alone.
        data = &size;
        size = 7;
        EXPECT_FALSE(art.find(missing, data, size)) << missing;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0);
        EXPECT_EQ(art.loadImage(missing), nullptr);
        EXPECT_EQ(art.loadAlphaImage(missing), nullptr);
    }

    // The same picture can be loaded as a mask, and it keeps the dimensions it has in colour.
    MaskRef mask(art.loadAlphaImage("ImageListBorder"));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, 108);
    EXPECT_EQ(mask->height, 108);
}

TEST(Catalogues, PicturesHaveTheSizesTheInterfaceUses)
{
    // Sizes the widget kit and the application place these pictures by.
    const struct
    {
        const char* name;
        int width, height;
    } sizes[] = {
        {"drag-image-here_smaller", 100, 100},
        {"shadow-image-list", 110, 110},
        {"ImageListBorder", 108, 108},
        {"shadow-preset", 220, 220},
        {"Thumbnail_Number-Circle", 60, 59},
        {"bar_top-shadow", 82, 16},
        {"butn_iphone-dialog", 194, 62},
        {"butn_blu-dialog-r", 194, 62},
        {"butn_blk-dialog-r", 194, 62},
        {"butn_blu-dialog-r-down", 194, 62},
        {"activity-window2", 472, 338},
        {"activity-window_small", 190, 104},
        {"ui_rpanel-top-left", 52, 54},
        {"ui_rpanel-top-center", 118, 54},
        {"ui_bpanel-right", 52, 54},
        {"ui_inset-rpanel-center", 446, 54},
        {"tool_divider_1", 508, 94},
        {"tool_divider_2or4", 508, 94},
        {"icon_vert_divider", 4, 46},
        {"ui_slider_thumb_phone", 38, 38},
        {"icon_tab_home", 48, 48},
        {"Button_Cyan_Left", 12, 54},
        {"buttonArrowR", 24, 28},
        {"butn_close", 46, 46},
        {"box_big_drag_here", 116, 116},
        {"ShareTableButton_Down", 516, 72},
        {"breaker-bar_share", 294, 2},
    };
    // A missing picture ends the test at once, as there is nothing to measure; a wrong size is
    // reported and the loop goes on to the next.
    for (const auto& s : sizes)
    {
        ImageRef image(getInterfaceArtCatalogue().loadImage(s.name));
        ASSERT_NE(image, nullptr) << s.name;
        EXPECT_EQ(image->width, s.width) << s.name;
        EXPECT_EQ(image->height, s.height) << s.name;
    }
}

TEST(Catalogues, TipsPagesAndPlacedItems)
{
    const SxCatalogue& pages = getInfoWizardCatalogue();
    ASSERT_EQ(pages.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        // The names count from 1 and the table from 0, so index 0 holds "wizard-qov-1".
        EXPECT_EQ(juce::String(pages.getName(i)), "wizard-qov-" + juce::String(i + 1));
        EXPECT_TRUE(isPng(pages.getData(i), pages.getSize(i)));
        ImageRef page(pages.loadImage(pages.getName(i)));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->width, 1360);
        EXPECT_EQ(page->height, 954);
    }

    // Listed in the order of the catalogue's table, because the loop below compares by index. A
    // new item has to be put in at its place here, and the count of 21 raised.
    const struct
    {
        const char* name;
        int width, height;
    } items[] = {
        {"align_center", 48, 42},        {"align_left", 48, 42},          {"align_right", 48, 42},
        {"butn-text-color", 46, 52},     {"butn-textured-down", 118, 60}, {"butn-textured", 118, 60},
        {"butn-top-down", 118, 54},      {"butn-top", 118, 54},           {"butn_calender", 58, 50},
        {"butn_clear-text", 70, 48},     {"butn_keyboard", 66, 54},       {"FunStuff-close-over", 69, 71},
        {"FunStuff-close", 69, 71},      {"funStuffrotate", 377, 430},    {"text-bar", 640, 88},
        {"text-editor_bkgnd", 640, 960}, {"text-editor_panel", 640, 176}, {"tool_text", 38, 34},
        {"tool_text_wrap", 38, 34},      {"bubble_speech", 600, 460},     {"bubble_thought", 600, 460},
    };
    const SxCatalogue& placed = getPlacedItemCatalogue();
    ASSERT_EQ(placed.size(), 21);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_STREQ(placed.getName(i), items[i].name);
        ImageRef image(placed.loadImage(items[i].name));
        ASSERT_NE(image, nullptr) << items[i].name;
        EXPECT_EQ(image->width, items[i].width) << items[i].name;
        EXPECT_EQ(image->height, items[i].height) << items[i].name;
    }
}

TEST(Catalogues, TheRegistryHoldsTheImageCataloguesInOrder)
{
    // Registered before main: tips pages, interface art, placed items (tests may add more after).
    const auto& registry = getEmbeddedImageRegistry();
    const SxCatalogue* catalogues[] = {&getInfoWizardCatalogue(), &getInterfaceArtCatalogue(),
                                       &getPlacedItemCatalogue()};
    // Runs on through all three catalogues without starting again: the tips pages take 0 to 3, the
    // interface art 4 to 649 and the placed items 650 to 670.
    int index = 0;
    std::set<juce::String> names;
    for (const SxCatalogue* catalogue : catalogues)
        for (int i = 0; i < catalogue->size(); ++i, ++index)
        {
            // Only a lower bound on the registry's size, since entries added after these are
            // allowed. It also guards the three indexed reads below.
            ASSERT_LT(index, registry.names.size());
            EXPECT_EQ(registry.names[index], juce::String(catalogue->getName(i)));
            EXPECT_EQ(registry.data[index], catalogue->getData(i));
            EXPECT_EQ(registry.sizes[index], catalogue->getSize(i));
            names.insert(registry.names[index].toLowerCase());
        }
    EXPECT_EQ(index, 671);
    // The names are collected in lower case across the catalogues. The registry is searched by
    // name without regard to case, so a name found in two of them would be ambiguous.
    EXPECT_EQ(names.size(), 671u) << "no name occurs twice";

    int size = 0;
    // The upper-case name finds the third page, which is index 2 of its catalogue.
    EXPECT_EQ(findEmbeddedImage("WIZARD-QOV-3", size), getInfoWizardCatalogue().getData(2));
    ImageRef byName(loadRgbaImageByName("funStuffrotate"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->width, 377);
}

TEST(Catalogues, NamedResourcesAreFoundByHash)
{
    int size = -1;
    const void* icon = getNamedResource("icon_png", size);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(isPng(icon, size));
    ImageRef image(decodeRgbaImage(icon, (size_t)size, nullptr));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1024);
    EXPECT_EQ(image->height, 1024);

    // "jD" and "ic" hash alike (106 * 31 + 68 = 105 * 31 + 99): the hash alone decides.
    int collidingSize = 0;
    // The rest of both names, "on_png", is the same, so equal hashes after two letters stay equal
    // to the end. A new resource name must therefore not share its hash with an existing one.
    EXPECT_EQ(getNamedResource("jDon_png", collidingSize), icon);
    EXPECT_EQ(collidingSize, size);

    // Unlike the catalogues, this lookup depends on letter case: "icon_PNG" is not found. The cast
    // gives the null the same type as the other entries, without which the list would have no
    // common type to deduce.
    for (const char* missing : {static_cast<const char*>(nullptr), "", "icon_PNG", "no_such_resource"})
    {
        // Set to a value other than zero so that a miss has to reset it.
        size = 5;
        EXPECT_EQ(getNamedResource(missing, size), nullptr) << (missing != nullptr ? missing : "null");
        EXPECT_EQ(size, 0);
    }
}
} // namespace
