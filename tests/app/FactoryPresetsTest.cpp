// The factory presets: their names, the catalogue the build compiled in (every preset a stack the
// program loads, every thumbnail a 400 x 400 JPEG), and the copy into the user's folders.
#include "AppTestSupport.h"

#include "app/FactoryPresets.h"
#include "app/presets/FactoryPresetNames.h"
#include "app/presets/PresetFile.h"
#include "foundation/SxImageFormats.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/LayerTypes.h"
#include "layers/StaticImageLayer.h"
#include "platform/RegularFile.h"
#include "tests/gpu/SyntheticPhoto.h"
#include "tests/imaging/ContactSheet.h"
#include "tests/layers/LayerTestSupport.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/ScopedFileSizeLimit.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace
{
/** The product's categories: folder (also the file base name), presets, extra numbers and the
    classes of the drawing layers above the paper: the medium, or for mixed media the underdrawings
    and the colour media drawn over them. */
struct ExpectedCategory
{
    const char* folder;
    int count;
    juce::StringArray extraNumbers;
    juce::StringArray mediumClasses;
    juce::StringArray colourClasses = {};
};

const ExpectedCategory productCategories[] = {
    {"Chalk", 20, {}, {"ChalkEffect"}},
    {"Charcoal", 17, {}, {"CharcoalEffect"}},
    {"Colored Pencil", 21, {"07b"}, {"ColoredPencilEffect"}},
    {"Conte", 20, {}, {"ConteEffect"}},
    {"Crayon", 20, {}, {"CrayonEffect"}},
    {"Tavrenne",
     21,
     {},
     {"CharcoalEffect", "ConteEffect", "GraphitePencilEffect"},
     {"PastelEffect", "ChalkEffect", "ColoredPencilEffect", "CrayonEffect"}},
    {"Pastel", 7, {}, {"PastelEffect"}},
    {"Pencil", 17, {}, {"GraphitePencilEffect"}},
};

const ExpectedCategory* findExpected(const juce::String& folder)
{
    for (const auto& category : productCategories)
        if (folder == category.folder)
            return &category;
    return nullptr;
}

juce::StringArray catalogueNames(const SxCatalogue& catalogue)
{
    juce::StringArray names;
    for (int i = 0; i < catalogue.size(); ++i)
        names.add(catalogue.getName(i));
    return names;
}

/** The mean difference of two pictures of one size over their colour channels, in levels. */
double meanColourDifference(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const SxPixel p = a.getPixel(x, y), q = b.getPixel(x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.width * a.height);
}

/** The registry as the program fills it; emptied afterwards. */
struct RegisteredMedia
{
    bool emptiedFirst = (clearLayerRegistries(), true);
    RegisteredLayerTypes types;
};
} // namespace

TEST(FactoryPresetNames, NumberedFromOneWithExtrasAfterTheirNumber)
{
    struct Case
    {
        const char* base;
        int count;
        juce::StringArray extras;
        juce::StringArray expected;
    };
    const Case cases[] = {
        {"Pastel", 3, {}, {"Pastel 01", "Pastel 02", "Pastel 03"}},
        {"Colored Pencil",
         9,
         {"07b"},
         {"Colored Pencil 01", "Colored Pencil 02", "Colored Pencil 03", "Colored Pencil 04", "Colored Pencil 05",
          "Colored Pencil 06", "Colored Pencil 07", "Colored Pencil 07b", "Colored Pencil 08", "Colored Pencil 09"}},
        // Two extras of one number keep their order; one extending no preset goes last.
        {"Ink", 3, {"02b", "02c", "12b"}, {"Ink 01", "Ink 02", "Ink 02b", "Ink 02c", "Ink 03", "Ink 12b"}},
        {"Wide", 0, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presets::factoryPresetNames(c.base, c.count, c.extras), c.expected) << c.base;

    const auto hundred = presets::factoryPresetNames("Chalk", 100, {});
    EXPECT_EQ(hundred[8], "Chalk 09");
    EXPECT_EQ(hundred[99], "Chalk 100");

    // The full "Colored Pencil" category: 22 presets, 07b between 07 and 08, the thumbnail first.
    const auto pencils = presets::factoryPresetNames("Colored Pencil", 21, {"07b"});
    ASSERT_EQ(pencils.size(), 22);
    EXPECT_EQ(pencils[21], "Colored Pencil 21");
    const auto files = presets::factoryPresetFileNames(pencils);
    ASSERT_EQ(files.size(), 44);
    EXPECT_EQ(files[14], "Colored Pencil 07b.jpg");
    EXPECT_EQ(files[15], "Colored Pencil 07b.pre");
    EXPECT_EQ(files[16], "Colored Pencil 08.jpg");
}

TEST(FactoryPresets, CatalogueHoldsEveryCategoryNamedInOrder)
{
    const auto categories = getFactoryPresetCategories();
    juce::StringArray folders;
    for (const auto& category : categories)
    {
        folders.add(category.folderName);
        const ExpectedCategory* expected = findExpected(category.folderName);
        ASSERT_NE(expected, nullptr) << category.folderName << " is not a category of the product";
        ASSERT_NE(category.files, nullptr);
        EXPECT_EQ(catalogueNames(*category.files), presets::factoryPresetFileNames(presets::factoryPresetNames(
                                                       expected->folder, expected->count, expected->extraNumbers)))
            << category.folderName;
    }
    juce::StringArray product;
    for (const auto& category : productCategories)
        product.add(category.folder);
    EXPECT_EQ(folders, product) << "every category, in the catalogue's order";
    EXPECT_EQ(getFactoryPresetCategories().getFirst().files, categories.getFirst().files) << "built once";
}

TEST(FactoryPresets, EveryPresetLoadsAsPaperUnderItsMediaAndEveryThumbnailIs400Square)
{
    RegisteredMedia media;
    SxImageRgbaBytes photo(60, 40);
    photo.fill(0xffffffffu);
    std::set<juce::String> distinctSettings, distinctThumbnails, mixedPairs;
    int presetCount = 0;

    for (const auto& category : getFactoryPresetCategories())
    {
        const ExpectedCategory* expected = findExpected(category.folderName);
        ASSERT_NE(expected, nullptr);
        const SxCatalogue& files = *category.files;
        for (int i = 0; i + 1 < files.size(); i += 2)
        {
            const juce::String name(files.getName(i + 1));
            SCOPED_TRACE(name.toStdString());
            ++presetCount;

            // The thumbnail: a JPEG of 400 x 400 pixels, and no two alike.
            juce::MemoryInputStream jpegBytes(files.getData(i), (size_t)files.getSize(i), false);
            ASSERT_GE(files.getSize(i), 3);
            EXPECT_EQ(juce::String::toHexString(files.getData(i), 3, 0), "ffd8ff");
            SxJPEGImageFormat jpeg;
            const juce::Image thumbnail = jpeg.decodeImage(jpegBytes);
            ASSERT_TRUE(thumbnail.isValid());
            EXPECT_EQ(thumbnail.getWidth(), presets::thumbnailSize);
            EXPECT_EQ(thumbnail.getHeight(), presets::thumbnailSize);
            distinctThumbnails.insert(juce::String::toHexString(files.getData(i), files.getSize(i), 0));

            // The preset: "VER2", read by the program's reader, loaded into a stack.
            const auto* bytes = (const char*)files.getData(i + 1);
            ASSERT_EQ(juce::String(bytes, 4), "VER2");
            SxPropertySet settings;
            ASSERT_TRUE(presets::parsePresetSettings(bytes, (size_t)files.getSize(i + 1), false, settings));
            distinctSettings.insert(settings.getValue("EffectDictionary2"));

            LayerManager manager;
            auto* imageLayer = new StaticImageLayer();
            imageLayer->picture = &photo;
            manager.appendLayer(imageLayer);
            manager.loadLayerStack(settings, nullptr, {}, false);
            const bool mixed = !expected->colourClasses.isEmpty();
            ASSERT_EQ(manager.getNumLayers(), mixed ? 4 : 3);
            EXPECT_EQ(layerClassName(*manager.getLayer(1)), "CanvasEffectV2");
            const juce::String medium = layerClassName(*manager.getLayer(2));
            EXPECT_TRUE(expected->mediumClasses.contains(medium)) << medium;
            Layer* top = manager.getLayer(manager.getNumLayers() - 1);
            EXPECT_EQ(manager.getSelectedLayer(), top) << "the top medium comes up selected";
            if (mixed)
            {
                const juce::String colour = layerClassName(*top);
                EXPECT_TRUE(expected->colourClasses.contains(colour)) << colour;
                EXPECT_EQ(manager.getLayer(2)->opacity, 1.0f);
                EXPECT_LT(top->opacity, 1.0f) << "the underdrawing shows through the colour";
                if (auto* chalk = dynamic_cast<ChalkEffect*>(top))
                {
                    EXPECT_LT(chalk->backgroundStrength, 0.35f) << "no fill hides the underdrawing";
                }
                mixedPairs.insert(medium + " under " + colour);
            }
        }
    }
    EXPECT_EQ((int)mixedPairs.size(), 12) << "every underdrawing meets every colour medium";
    int expectedCount = 0;
    for (const auto& category : productCategories)
        expectedCount += category.count + category.extraNumbers.size();
    EXPECT_EQ(presetCount, expectedCount);
    EXPECT_EQ((int)distinctSettings.size(), presetCount) << "every preset has settings of its own";
    EXPECT_EQ((int)distinctThumbnails.size(), presetCount);
}

TEST(FactoryPresets, TavrenneDrawsBothMediaVisibleTogether)
{
    // A mixed-media preset is only one when each medium changes the drawing: hiding the underdrawing
    // or the colour over it must show. Presets 01 to 04 lay each colour medium once.
    // Mean levels a shown medium changes the drawing by; these presets show 9 to 36, a covered one < 1.
    constexpr double visibleMediumDifference = 5.0;
    // The brush atlases come from the product's content bundle.
    app_test::TamsorNames names;
    RegisteredMedia media;
    ImageRef photo(synthetic::makePhoto(240, 180));
    FakeOwner owner;
    owner.source = photo.get();
    RecordingListener listener;
    listener.scale = 240.0f / 1024.0f; // the program's render scale for this photo
    const SxCatalogue* tavrenne = nullptr;
    for (const auto& category : getFactoryPresetCategories())
        if (category.folderName == "Tavrenne")
            tavrenne = category.files;
    ASSERT_NE(tavrenne, nullptr);

    std::vector<SxImageRgbaBytes> tiles;
    for (int preset = 0; preset < 4; ++preset)
    {
        const int file = preset * 2 + 1;
        SCOPED_TRACE(tavrenne->getName(file));
        SxPropertySet settings;
        ASSERT_TRUE(presets::parsePresetSettings((const char*)tavrenne->getData(file), (size_t)tavrenne->getSize(file),
                                                 false, settings));
        LayerManager manager;
        manager.listener = &listener;
        auto* imageLayer = new StaticImageLayer();
        imageLayer->picture = photo.get();
        manager.appendLayer(imageLayer);
        manager.loadLayerStack(settings, &owner, {}, false);
        ASSERT_EQ(manager.getNumLayers(), 4);
        for (int i = 1; i < manager.getNumLayers(); ++i)
            manager.getLayer(i)->sourceImageChanged(photo.get(), 0); // as the program does after a preset
        Layer& underdrawing = *manager.getLayer(2);
        Layer& colour = *manager.getLayer(3);

        auto drawWith = [&](bool underdrawingShown, bool colourShown)
        {
            underdrawing.setVisible(underdrawingShown);
            colour.setVisible(colourShown);
            manager.markAllDirty();
            // Drawn as the program draws preset thumbnails, with the small brush atlases.
            RenderContext context;
            context.renderScale = listener.scale;
            context.smallBrushes = true;
            manager.setPendingRenderContext(context);
            return ImageRef(manager.renderStack(nullptr, false, true));
        };
        const ImageRef both = drawWith(true, true), colourAlone = drawWith(false, true),
                       underdrawingAlone = drawWith(true, false);
        ASSERT_TRUE(both != nullptr && colourAlone != nullptr && underdrawingAlone != nullptr);
        EXPECT_GT(meanColourDifference(*both, *colourAlone), visibleMediumDifference)
            << layerClassName(underdrawing) << " is hidden under " << layerClassName(colour);
        EXPECT_GT(meanColourDifference(*both, *underdrawingAlone), visibleMediumDifference)
            << layerClassName(colour) << " adds nothing over " << layerClassName(underdrawing);
        for (const SxImageRgbaBytes* picture : {underdrawingAlone.get(), colourAlone.get(), both.get()})
            tiles.push_back(*picture);
    }
    // Each row: the underdrawing alone, the colour alone, both; left for looking at.
    imagingtest::contactSheet(tiles, 3, photo->width, photo->height, "factory_presets_tavrenne_layers.png");
}

TEST(FactoryPresets, ThumbnailsContactSheet)
{
    // Every thumbnail at a fifth of its size, category after category, seven to a row: left in
    // the build folder as factory_presets.png for looking at.
    constexpr int tileSize = presets::thumbnailSize / 5;
    std::vector<SxImageRgbaBytes> tiles;
    for (const auto& category : getFactoryPresetCategories())
        for (int i = 0; i < category.files->size(); i += 2)
        {
            const juce::Image thumbnail =
                juce::ImageFileFormat::loadFrom(category.files->getData(i), (size_t)category.files->getSize(i));
            ASSERT_TRUE(thumbnail.isValid()) << category.files->getName(i);
            SxImageRgbaBytes full(thumbnail);
            SxImageRgbaBytes& tile = tiles.emplace_back(tileSize, tileSize);
            tile.drawScaled(full, {0.0f, 0.0f, float(full.width - 1), float(full.height - 1)},
                            {0.0f, 0.0f, float(tileSize - 1), float(tileSize - 1)}, SxInterpolationMethod::areaAverage);
        }
    ASSERT_FALSE(tiles.empty());
    EXPECT_TRUE(imagingtest::writeSheetAndCompare(tiles, 7, "factory_presets", "app/factory_presets",
                                                  test_support::golden::drawnThumbnails));
}

TEST(FactoryPresets, FirstStartWritesTheCompiledInPresetsIntoTheirFolders)
{
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    const auto categories = getFactoryPresetCategories();
    int files = 0;
    for (const auto& category : categories)
        files += category.files->size();
    EXPECT_EQ(writeFactoryPresets(root, categories, false).files, files);

    for (const auto& category : categories)
    {
        const auto folder = root.getChildFile(category.folderName);
        for (int i = 0; i < category.files->size(); ++i)
        {
            juce::MemoryBlock written;
            ASSERT_TRUE(folder.getChildFile(category.files->getName(i)).loadFileAsData(written))
                << category.files->getName(i);
            EXPECT_EQ(written, juce::MemoryBlock(category.files->getData(i), (size_t)category.files->getSize(i)));
        }
        // The browser shows each preset with the thumbnail beside it.
        const auto preset = folder.getChildFile(juce::String(category.files->getName(1)));
        EXPECT_EQ(presets::readPresetThumbnail(preset, folder.findChildFiles(juce::File::findFiles, false, "*.jpg"))
                      .getWidth(),
                  presets::thumbnailSize);
    }
    const auto tiles = presets::findPresetCategories(root);
    EXPECT_EQ(tiles.size(), categories.size() + 1);
    EXPECT_TRUE(tiles.contains("User Presets"));
}

TEST(FactoryPresets, WrittenOnceUnlessAskedAgain)
{
    const char* names[] = {"Chalk 01.jpg", "Chalk 01.pre", "../escape.pre"};
    const char jpg[] = "thumb", pre[] = "VER3", bad[] = "x";
    const void* data[] = {jpg, pre, bad};
    const int sizes[] = {5, 4, 1};
    const SxCatalogue chalk(names, data, sizes, 3);
    const juce::Array<SxFactoryPresetCategory> categories{{"Chalk", &chalk}};

    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    EXPECT_EQ(writeFactoryPresets(root, categories, false).files, 2); // the unsafe name is skipped
    EXPECT_TRUE(root.getChildFile("User Presets").isDirectory());
    EXPECT_EQ(root.getChildFile("Chalk").getChildFile("Chalk 01.pre").loadFileAsString(), "VER3");
    EXPECT_FALSE(root.getChildFile("escape.pre").exists());

    // A second start finds the root and writes nothing, even after the user deleted a preset.
    root.getChildFile("Chalk").getChildFile("Chalk 01.jpg").deleteFile();
    EXPECT_EQ(writeFactoryPresets(root, categories, false).files, 0);
    EXPECT_FALSE(root.getChildFile("Chalk").getChildFile("Chalk 01.jpg").exists());

    // Restoring writes them again over what is there, a folder of the same name included.
    root.getChildFile("Chalk").getChildFile("Chalk 01.pre").deleteFile();
    root.getChildFile("Chalk").getChildFile("Chalk 01.pre").createDirectory();
    EXPECT_EQ(writeFactoryPresets(root, categories, true).files, 2);
    EXPECT_EQ(root.getChildFile("Chalk").getChildFile("Chalk 01.pre").loadFileAsString(), "VER3");
}

TEST(FactoryPresets, AFirstCopyCutShortByTheFileSizeLimitIsMadeWholeByTheNextStart)
{
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    const auto categories = getFactoryPresetCategories();
    const auto eachFile = [&](const std::function<void(const juce::File&, const juce::MemoryBlock&)>& check)
    {
        for (const auto& category : categories)
            for (int i = 0; i < category.files->size(); ++i)
                check(root.getChildFile(category.folderName).getChildFile(category.files->getName(i)),
                      juce::MemoryBlock(category.files->getData(i), (size_t)category.files->getSize(i)));
    };

    // As a first start under "ulimit -f 4": the thumbnails are larger than that.
    FactoryPresetsWritten first;
    {
        test_support::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.limited());
        first = writeFactoryPresets(root, categories, false);
    }
    int missing = 0;
    eachFile(
        [&](const juce::File& file, const juce::MemoryBlock& compiledIn)
        {
            juce::MemoryBlock onDisk;
            if (!file.existsAsFile())
                ++missing;
            else if (file.loadFileAsData(onDisk))
            {
                EXPECT_EQ(onDisk, compiledIn) << file.getFullPathName() << " was cut short";
            }
        });
    ASSERT_GT(missing, 0);
    ASSERT_EQ(first.problems.size(), missing);
    EXPECT_TRUE(first.problems[0].contains(root.getFullPathName())) << first.problems[0];
    EXPECT_TRUE(first.problems[0].contains(std::strerror(EFBIG))) << first.problems[0];

    // The next start, without the limit, makes what is missing and nothing else.
    const auto second = writeFactoryPresets(root, categories, false);
    EXPECT_TRUE(second.problems.isEmpty()) << second.problems.joinIntoString("\n");
    EXPECT_EQ(second.files, missing);
    eachFile(
        [&](const juce::File& file, const juce::MemoryBlock& compiledIn)
        {
            juce::MemoryBlock onDisk;
            EXPECT_TRUE(file.loadFileAsData(onDisk) && onDisk == compiledIn) << file.getFullPathName();
        });
    EXPECT_EQ(root.findChildFiles(juce::File::findFiles, false, ".*").size(), 0) << "nothing hidden is left";

    // From then on a deleted factory preset stays deleted, as before.
    const auto deleted = root.getChildFile(categories[0].folderName).getChildFile(categories[0].files->getName(0));
    ASSERT_TRUE(deleted.deleteFile());
    EXPECT_EQ(writeFactoryPresets(root, categories, false).files, 0);
    EXPECT_FALSE(deleted.exists());
}

namespace
{
/** One factory preset of two small files, "Chalk 01.pre" holding "VER3 settings". */
struct OneChalkPreset
{
    const char* names[2] = {"Chalk 01.jpg", "Chalk 01.pre"};
    const void* data[2] = {"thumbnail", "VER3 settings"};
    const int sizes[2] = {9, 13};
    const SxCatalogue chalk{names, data, sizes, 2};
    const juce::Array<SxFactoryPresetCategory> categories{{"Chalk", &chalk}};
};
} // namespace

TEST(FactoryPresets, AFileLeftCutShortIsMadeAgainAndTheUsersOwnAreKept)
{
    const OneChalkPreset preset;
    const auto& categories = preset.categories;
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    ASSERT_EQ(writeFactoryPresets(root, categories, false).files, 2);
    const auto mine = root.getChildFile("User Presets").getChildFile("Mine.pre");
    ASSERT_TRUE(mine.replaceWithText("my own"));

    // An older version's first start under a file-size limit left a file cut short.
    const auto cut = root.getChildFile("Chalk").getChildFile("Chalk 01.pre");
    ASSERT_TRUE(cut.replaceWithText("VER3"));
    const auto written = writeFactoryPresets(root, categories, false);
    EXPECT_EQ(written.files, 1);
    EXPECT_EQ(cut.loadFileAsString(), "VER3 settings");
    EXPECT_EQ(root.getChildFile("Chalk").getChildFile("Chalk 01.jpg").loadFileAsString(), "thumbnail");
    EXPECT_EQ(mine.loadFileAsString(), "my own");
}

TEST(FactoryPresets, AFileAnotherProgramHoldsALeaseOnIsLeftAsItIsWithoutWaitingAndMadeWholeLater)
{
    const OneChalkPreset preset;
    const auto& categories = preset.categories;
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    ASSERT_EQ(writeFactoryPresets(root, categories, false).files, 2);
    const auto cut = root.getChildFile("Chalk").getChildFile("Chalk 01.pre");
    ASSERT_TRUE(cut.replaceWithText("VER3"));
    {
        test_support::LeaseHolder holder(cut, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        EXPECT_EQ(writeFactoryPresets(root, categories, false).files, 0);
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(cut)) << "the start waited for the holder";
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
    }
    EXPECT_EQ(cut.loadFileAsString(), "VER3");
    EXPECT_EQ(writeFactoryPresets(root, categories, false).files, 1);
    EXPECT_EQ(cut.loadFileAsString(), "VER3 settings");
}

TEST(FactoryPresets, AFileMadeWholeWhoseFolderCouldNotBeSyncedIsToldAsWrittenNotAsMissing)
{
    const OneChalkPreset preset;
    const auto& categories = preset.categories;
    for (const int error : {EIO, ENOSPC})
    {
        SCOPED_TRACE(std::strerror(error));
        test_support::TempFolder temp;
        const auto root = temp.file("EffectPresets");
        ASSERT_EQ(writeFactoryPresets(root, categories, false).files, 2);
        const auto cut = root.getChildFile("Chalk").getChildFile("Chalk 01.pre");
        ASSERT_TRUE(cut.replaceWithText("VER3"));

        FactoryPresetsWritten written;
        {
            test_support::ScopedFolderSyncFailure failing(error);
            written = writeFactoryPresets(root, categories, false);
            ASSERT_GT(failing.failures(), 0) << "the write did not reach the folder's sync";
        }
        EXPECT_EQ(cut.loadFileAsString(), "VER3 settings");
        EXPECT_EQ(written.files, 1);
        EXPECT_EQ(written.filesNotWritten, 0);
        EXPECT_EQ(written.filesNotSynced, 1);
        const auto told = describeFactoryPresetProblems(written);
        EXPECT_TRUE(told.startsWith("1 factory preset file was written but may not have reached the disk: \"" +
                                    cut.getFullPathName()))
            << told;
        EXPECT_TRUE(told.contains(std::strerror(error))) << told;
        EXPECT_FALSE(told.contains("could not be written")) << told;

        // Files that could not be written are told as such, beside those that may not be on the disk.
        written.filesNotWritten = 2;
        EXPECT_TRUE(describeFactoryPresetProblems(written).startsWith(
            "2 factory preset files could not be written, and 1 factory preset file was written but may not"))
            << describeFactoryPresetProblems(written);
    }
}

namespace
{
juce::MemoryBlock fileBytes(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

/** A preset as the user saves it from the browser: the stack and a small thumbnail. */
bool saveUsersPreset(const juce::File& folder, const juce::String& name, int kind)
{
    SxPropertySet stack;
    stack.setInt("LayerCount", 1);
    stack.setInt("SelectedLayer", 1);
    stack.setString("ClassName1", "CanvasEffectV2");
    juce::Image thumbnail(juce::Image::ARGB, 40, 30, true);
    thumbnail.clear(thumbnail.getBounds(), juce::Colours::darkorange);
    return presets::savePresetFile(folder, name, kind, stack, thumbnail);
}
} // namespace

TEST(FactoryPresets, APresetTheUserSavedUnderAFactoryNameStaysTheirsThroughStartsAndARebuild)
{
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    const auto categories = getFactoryPresetCategories();
    ASSERT_TRUE(writeFactoryPresets(root, categories, false).problems.isEmpty());
    const auto chalk = root.getChildFile("Chalk");

    // "Replace Preset?" answered OK: the preset is the user's, the factory thumbnail beside it goes.
    ASSERT_TRUE(saveUsersPreset(chalk, "Chalk 01", presets::effectPreset));
    const auto mine = fileBytes(chalk.getChildFile("Chalk 01.pre"));
    ASSERT_FALSE(chalk.getChildFile("Chalk 01.jpg").exists());
    // And one saved over a factory name as a layer preset, which removes the factory preset.
    ASSERT_TRUE(saveUsersPreset(chalk, "Chalk 02", presets::layerPreset));
    ASSERT_FALSE(chalk.getChildFile("Chalk 02.pre").exists());

    for (int start = 1; start <= 2; ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        const auto written = writeFactoryPresets(root, categories, false);
        EXPECT_EQ(written.files, 0);
        EXPECT_TRUE(written.problems.isEmpty()) << written.problems.joinIntoString("\n");
        EXPECT_EQ(fileBytes(chalk.getChildFile("Chalk 01.pre")), mine);
        EXPECT_FALSE(chalk.getChildFile("Chalk 01.jpg").exists()) << "the user's preset would show its picture";
        EXPECT_FALSE(chalk.getChildFile("Chalk 02.pre").exists());
    }

    // "Rebuild Default Presets" brings back what the user deleted, and does not overwrite their own.
    ASSERT_TRUE(chalk.getChildFile("Chalk 03.pre").deleteFile() && chalk.getChildFile("Chalk 03.jpg").deleteFile());
    const auto rebuilt = writeFactoryPresets(root, categories, true);
    EXPECT_EQ(rebuilt.files, 2);
    EXPECT_TRUE(rebuilt.problems.isEmpty()) << rebuilt.problems.joinIntoString("\n");
    EXPECT_TRUE(chalk.getChildFile("Chalk 03.pre").existsAsFile() && chalk.getChildFile("Chalk 03.jpg").existsAsFile());
    EXPECT_EQ(fileBytes(chalk.getChildFile("Chalk 01.pre")), mine);
    EXPECT_FALSE(chalk.getChildFile("Chalk 01.jpg").exists());
    EXPECT_FALSE(chalk.getChildFile("Chalk 02.pre").exists() || chalk.getChildFile("Chalk 02.jpg").exists());
    EXPECT_TRUE(chalk.getChildFile("Chalk 02.prel").existsAsFile());
}

TEST(FactoryPresets, AnUnfinishedCopyMakesOnlyTheFactorysMissingFilesAndKeepsWhatTheUserPutThere)
{
    // Chalk 03's thumbnail is larger than the limit of the first start.
    const std::string big(6000, 'j');
    const char* names[] = {"Chalk 01.jpg", "Chalk 01.pre", "Chalk 02.jpg", "Chalk 02.pre",
                           "Chalk 03.jpg", "Chalk 03.pre", "Chalk 04.jpg", "Chalk 04.pre"};
    const void* data[] = {"jpg one",  "VER3 one",   "jpg two",  "VER3 two",
                          big.data(), "VER3 three", "jpg four", "VER3 four"};
    const int sizes[] = {7, 8, 7, 8, (int)big.size(), 10, 8, 9};
    const SxCatalogue chalk(names, data, sizes, 8);
    const juce::Array<SxFactoryPresetCategory> categories{{"Chalk", &chalk}};
    test_support::TempFolder temp;
    const auto root = temp.file("EffectPresets");
    const auto folder = root.getChildFile("Chalk");
    {
        test_support::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.limited());
        const auto first = writeFactoryPresets(root, categories, false);
        ASSERT_EQ(first.filesNotWritten, 1);
        ASSERT_EQ(first.files, 7);
    }

    // Before the next start the user saved presets under three of the names, and put a folder of
    // their own where another goes.
    ASSERT_TRUE(saveUsersPreset(folder, "Chalk 01", presets::layerPreset));
    ASSERT_TRUE(folder.getChildFile("Chalk 02.pre").replaceWithText("VER3 mine"));
    ASSERT_TRUE(folder.getChildFile("Chalk 02.jpg").deleteFile());
    ASSERT_TRUE(folder.getChildFile("Chalk 04.jpg").deleteFile());
    ASSERT_TRUE(folder.getChildFile("Chalk 04.pre").deleteFile());
    ASSERT_TRUE(folder.getChildFile("Chalk 04.pre").getChildFile("notes.txt").create().wasOk());

    for (const bool rebuild : {false, true})
    {
        SCOPED_TRACE(rebuild ? "rebuild" : "start");
        const auto written = writeFactoryPresets(root, categories, rebuild);
        EXPECT_EQ(written.files, rebuild ? 0 : 1);
        EXPECT_EQ(written.filesNotWritten, 0);
        EXPECT_EQ(fileBytes(folder.getChildFile("Chalk 03.jpg")), juce::MemoryBlock(big.data(), big.size()));
        EXPECT_FALSE(folder.getChildFile("Chalk 01.pre").exists() || folder.getChildFile("Chalk 01.jpg").exists());
        EXPECT_EQ(folder.getChildFile("Chalk 02.pre").loadFileAsString(), "VER3 mine");
        EXPECT_FALSE(folder.getChildFile("Chalk 02.jpg").exists());
        EXPECT_TRUE(folder.getChildFile("Chalk 04.pre").getChildFile("notes.txt").existsAsFile());
        EXPECT_FALSE(folder.getChildFile("Chalk 04.jpg").exists());
    }
}

TEST(FactoryPresets, AFolderThatCannotBeMadeIsToldOnceWithItsReason)
{
    const char* names[] = {"Chalk 01.jpg", "Chalk 01.pre"};
    const void* data[] = {"jpg", "VER3"};
    const int sizes[] = {3, 4};
    const SxCatalogue chalk(names, data, sizes, 2);
    const char* moreNames[] = {"Pencil 01.jpg", "Pencil 01.pre"};
    const SxCatalogue pencil(moreNames, data, sizes, 2);
    const juce::Array<SxFactoryPresetCategory> categories{SxFactoryPresetCategory{"Chalk", &chalk},
                                                          SxFactoryPresetCategory{"Pencil", &pencil}};
    test_support::TempFolder temp;

    // A file stands where the configuration folder should be (as a read-only folder, which the
    // tests, run as root, cannot have): nothing below it can be made.
    const auto blocked = temp.file("config");
    ASSERT_TRUE(blocked.replaceWithText("not a folder"));
    const auto root = blocked.getChildFile("Tamsor").getChildFile("EffectPresets");
    const auto written = writeFactoryPresets(root, categories, false);
    EXPECT_EQ(written.files, 0);
    EXPECT_EQ(written.filesNotWritten, 4);
    ASSERT_EQ(written.problems.size(), 1) << written.problems.joinIntoString("\n");
    EXPECT_TRUE(written.problems[0].contains("could not be made")) << written.problems[0];
    EXPECT_TRUE(written.problems[0].contains(root.getFullPathName())) << written.problems[0];
    EXPECT_TRUE(written.problems[0].contains(std::strerror(EEXIST))) << written.problems[0];

    // One category's folder blocked: its files are counted, the other category is written.
    const auto root2 = temp.file("EffectPresets");
    ASSERT_TRUE(root2.getChildFile("Chalk").create().wasOk()); // a file, not a folder
    const auto second = writeFactoryPresets(root2, categories, true);
    EXPECT_EQ(second.files, 2);
    EXPECT_EQ(second.filesNotWritten, 2);
    ASSERT_EQ(second.problems.size(), 1) << second.problems.joinIntoString("\n");
    EXPECT_TRUE(second.problems[0].contains(root2.getChildFile("Chalk").getFullPathName())) << second.problems[0];
}

TEST(FactoryPresets, AFolderAnotherStartMakesMeanwhileIsNoProblem)
{
    // Two first starts at once: each looks, finds no folder, and one of them makes it first.
    const char* names[] = {"Chalk 01.jpg", "Chalk 01.pre"};
    const void* data[] = {"jpg", "VER3"};
    const int sizes[] = {3, 4};
    const SxCatalogue chalk(names, data, sizes, 2);
    const char* moreNames[] = {"Pencil 01.jpg", "Pencil 01.pre"};
    const SxCatalogue pencil(moreNames, data, sizes, 2);
    const juce::Array<SxFactoryPresetCategory> categories{SxFactoryPresetCategory{"Chalk", &chalk},
                                                          SxFactoryPresetCategory{"Pencil", &pencil}};
    for (const char* madeMeanwhile : {"Tamsor", "Tamsor/EffectPresets", "Tamsor/EffectPresets/User Presets",
                                      "Tamsor/EffectPresets/Chalk", "Tamsor/EffectPresets/Pencil"})
    {
        SCOPED_TRACE(madeMeanwhile);
        test_support::TempFolder temp;
        const auto root = temp.file("Tamsor").getChildFile("EffectPresets");
        const auto folder = temp.file(madeMeanwhile).getFullPathName().toStdString();
        bool made = false;
        FactoryPresetsWritten written;
        {
            test_support::ScopedBeforeMakeFolder otherStart(folder, [&] { made = ::mkdir(folder.c_str(), 0755) == 0; });
            written = writeFactoryPresets(root, categories, false);
        }
        ASSERT_TRUE(made) << "the folder was never made";
        EXPECT_EQ(written.files, 4);
        EXPECT_EQ(written.filesNotWritten, 0);
        EXPECT_TRUE(written.problems.isEmpty()) << describeFactoryPresetProblems(written);
        EXPECT_TRUE(root.getChildFile("User Presets").isDirectory());
        for (const auto& category : categories)
            for (int i = 0; i < category.files->size(); ++i)
                EXPECT_EQ(fileBytes(root.getChildFile(category.folderName).getChildFile(category.files->getName(i))),
                          juce::MemoryBlock(category.files->getData(i), (size_t)category.files->getSize(i)));
        EXPECT_EQ(root.findChildFiles(juce::File::findFiles, false, ".*").size(), 0) << "the copy is left unfinished";
    }
}
