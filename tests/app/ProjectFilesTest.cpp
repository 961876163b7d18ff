/*
 * Checks the writing and reading of project files, partly on the reader and writer alone and
 * partly through a whole running program. The helpers turn the layer stack into comparable text,
 * make pictures with known pixels and stand in for the file dialogs. A typical test starts the
 * program, waits for its preview, notes the stack, changes something, opens a file and compares
 * the stack, photo and resolution with what was noted. The tests of damaged input build their
 * files byte by byte, because the writer would not produce them, and look for the alert by its
 * name.
 */
#include "ShellTestSupport.h"

#include "app/FileDialogTypes.h"
#include "app/ProjectFiles.h"
#include "layers/Layer.h"
#include "layers/LayerRegistry.h"
#include "layers/SignatureLayer.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/FuzzSeeds.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>

using app_test::RunningApp;
using app_test::ScratchUserFolders;

namespace
{
/** The stack as a project stores it: each layer's class and settings text, and the selection. */
std::vector<std::string> describeStack(GenericAppComponent& component)
{
    // The stack goes through the same saveLayerStack() that fills a project, so two equal results
    // mean that the two stacks would be stored alike. The order of the keys counts too, as the
    // vectors are compared element by element.
    std::vector<std::string> out;
    SxPropertySet set;
    component.getLayerManager()->saveLayerStack(set, LayerPersistOptions{});
    for (const auto& key : set.getAllProperties().getAllKeys())
        out.push_back((key + "=" + set.getValue(key)).toStdString());
    return out;
}

// The colours follow from x and y alone, so a second call with the same size gives an equal
// picture to compare against. The steps of 7 and 11 wrap at 256: at x = 37 the second byte is 259
// - 256 = 3. The fourth byte is 40 while the first is 255, so a round trip that scaled the colours
// by the fourth byte, or set that byte to 255, would change the data.
SxOwned<SxImageRgbaBytes> gradientImage(int w, int h)
{
    SxOwned<SxImageRgbaBytes> image(new SxImageRgbaBytes(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = image->data + ((size_t)y * (size_t)w + (size_t)x) * 4;
            p[0] = 255, p[1] = (uint8_t)(x * 7), p[2] = (uint8_t)(y * 11), p[3] = 40;
        }
    return image;
}

// The sizes are compared first, and && stops there if they differ, so memcmp never runs past the
// smaller picture. The rows must lie without gaps, 4 bytes to a pixel.
bool samePixels(const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.data, b.data, (size_t)a.width * (size_t)a.height * 4) == 0;
}

/** Answers the file dialogs while it exists, noting each request. */
struct DialogAnswer
{
    explicit DialogAnswer(juce::File answer) : file(std::move(answer))
    {
        // The callback holds `this`, so the object has to stay where it was made until the
        // destructor takes the callback out again. There is one answer for the whole program:
        // while two of these exist, the later one is asked, and the end of either clears it.
        setFileDialogTestAnswer(
            [this](const SxFileDialogRequest& request)
            {
                requests.add(request.title);
                return file;
            });
    }
    ~DialogAnswer() { setFileDialogTestAnswer(nullptr); }
    juce::File file;
    juce::StringArray requests;
};
} // namespace

// Goes round twice: a project made from the writer's own functions is opened, changed and saved by
// the program, and that saved file is opened again. Each value checked at the end differs from
// what the steps in between leave behind, so it can only come from the file.
TEST(ProjectFiles, RoundTripKeepsLayersSelectionColoursPhotoAndResolution)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();

    // A first project at 300 dpi, made by the writer's own parts.
    const auto photo = gradientImage(90, 70);
    SxPropertySet first;
    writeProjectDocumentProperties(first, *photo, {300.0f, 300.0f});
    const auto start = folders.scratch.file("start.hhp");
    ASSERT_TRUE(writeProjectFile(start, first));
    // The photo's own size: the previews between the steps are not looked at.
    component.workingSizeLimit = 90.0f;
    component.openProject(start);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    ASSERT_NE(component.getSourceImage(), nullptr);
    ASSERT_TRUE(samePixels(*component.getSourceImage(), *photo));
    EXPECT_EQ(component.getResolution(), juce::Point<float>(300.0f, 300.0f));

    auto* layers = component.getLayerManager();
    // Counted after the project is open, since opening may change the stack. The two effects and
    // the signature then account for the + 3 checked below.
    const int layersBefore = layers->getNumLayers();
    component.selectEffect(0, false);
    component.selectEffect(1, false);
    // A signature moved away from the middle, where a new photo would put it.
    component.addLayerChosen(component.getAddLayerNames().indexOf("Signature"));
    auto* signature = dynamic_cast<SignatureLayer*>(layers->getSelectedLayer());
    ASSERT_NE(signature, nullptr);
    signature->placement.centreX = 20.0f;
    signature->placement.centreY = 55.0f;
    // The centre is written straight into the fields, so the corners have to be brought in line
    // with it before the layer is drawn or saved.
    signature->placement.updateCorners();
    ASSERT_EQ(layers->getNumLayers(), layersBefore + 3);
    // Layer 1 lies below the signature that was just added. A reader that left the top layer
    // selected, instead of using the stored selection, would be caught.
    layers->selectLayer(layers->getLayer(1), true);
    component.setColors({SxPixel{255, 10, 20, 30}, SxPixel{128, 1, 2, 3}});
    ASSERT_TRUE(shell_test::waitForPreview(component));
    // Taken last, after the selection, the colours and the preview, so that it describes the state
    // that is about to be saved.
    const auto stack = describeStack(component);

    const auto saved = folders.scratch.file("saved.hhp");
    component.writeProjectFile(saved);
    ASSERT_TRUE(component.lastProjectWriteSucceeded());
    juce::MemoryBlock bytes;
    ASSERT_TRUE(saved.loadFileAsData(bytes));
    // The tag is read from the raw bytes and not through the reader, so a writer and reader that
    // agreed on a wrong tag would still fail here.
    EXPECT_EQ(juce::String::fromUTF8((const char*)bytes.getData(), 4), "VER2");

    // Something else in between, then the project again.
    component.resetColors();
    // An extra layer and the reset colours make the open document differ from the saved one;
    // without them the checks below would pass even if opening did nothing.
    component.selectEffect(0, false);
    component.openProject(saved);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    EXPECT_EQ(describeStack(component), stack);
    EXPECT_EQ(layers->getSelectedLayer(), layers->getLayer(1));
    ASSERT_EQ(component.getColors().size(), 2u);
    EXPECT_EQ(component.getColors()[1].toPacked(), (SxPixel{128, 1, 2, 3}).toPacked());
    EXPECT_TRUE(samePixels(*component.getSourceImage(), *photo));
    EXPECT_EQ(component.getResolution(), juce::Point<float>(300.0f, 300.0f));
    EXPECT_EQ(component.getSettings()->getValue("ImagePath"), saved.getFullPathName());
}

// Builds the older form by hand: an int, the stack as XML text ended by a zero byte, then the
// picture. No resolution is put into it, so the one of the document already open is expected to
// stay.
TEST(ProjectFiles, OlderXmlFormOpensWithItsLayersAndKeepsTheResolution)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();
    component.selectEffect(1, false);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const auto stack = describeStack(component);
    const auto resolution = component.getResolution();

    SxPropertySet set;
    component.getLayerManager()->saveLayerStack(set, LayerPersistOptions{});
    // The same size as the open photo: layers store the document's size in their settings.
    const auto photo = gradientImage(64, 48);
    juce::MemoryOutputStream out;
    // The number is 7 here and 1 in the old-form files of the next test, so the old form does not
    // hang on one fixed first number.
    out.writeInt(7);
    out.writeString(set.createXml()->toString());
    ASSERT_TRUE(photo->writeToStream(out));
    const auto old = folders.scratch.file("old project.hhp");
    old.replaceWithData(out.getData(), out.getDataSize());

    // Changes the stack first, so that the match below has to come from the file.
    component.selectEffect(0, false);
    component.openProject(old);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    EXPECT_EQ(describeStack(component), stack);
    EXPECT_TRUE(samePixels(*component.getSourceImage(), *photo));
    EXPECT_EQ(component.getResolution(), resolution);
}

// Opens one damaged file after another in the same program. Each must leave the picture and the
// stack as they were, ask for no large block of memory and show an alert that ends with the
// expected reason.
TEST(ProjectFiles, HostileFilesLeaveTheOpenDocument)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();
    component.selectEffect(1, false);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    const auto stack = describeStack(component);
    // Kept as a pointer on purpose: the check below wants the same picture object, not merely one
    // with equal pixels.
    auto* source = component.getSourceImage();

    // A valid project to cut and forge.
    SxPropertySet valid;
    writeProjectDocumentProperties(valid, *gradientImage(40, 30), {72.0f, 72.0f});
    juce::MemoryOutputStream good;
    // A current project is the tag followed by the stored pairs; the cases below cut this stream
    // or forge one of its parts.
    good.writeInt(projectFileTag);
    valid.writeToStream(good);

    const auto xmlHead = [](juce::MemoryOutputStream& out)
    {
        out.writeInt(1);
        // Well-formed text with no layers, so that a refusal has to come from the picture block
        // behind it. writeString() adds the zero byte that ends the text.
        out.writeString("<plist><dict><key>LayerCount</key><string>0</string></dict></plist>");
    };
    // A project whose first block is a stored picture claiming `declaredSize` bytes, followed by `data`.
    const auto withPictureBlock = [&](int declaredSize, const void* data, size_t size)
    {
        juce::MemoryOutputStream out;
        xmlHead(out);
        out.write("IMAG", 4);
        // The size is written as given and not taken from `size`, so a case can claim more than it
        // delivers.
        out.writeInt(declaredSize);
        out.write(data, size);
        return out.getMemoryBlock();
    };
    struct Case
    {
        // Names the case in failure messages and in the fuzz seeds, and also picks the expected
        // wording: the loop compares it with "newer version", so that text must change in both
        // places.
        const char* what;
        juce::MemoryBlock bytes;
        const char* alert;
        const char* reason = "(it holds no readable photo)."; // how the message ends
    };
    std::vector<Case> cases;
    // Writing no bytes removes the file.
    cases.push_back({"empty", {}, "projectOpenFailedAlert", "(the file cannot be read)."});
    cases.push_back({"three bytes", juce::MemoryBlock("VER", 3), "projectOpenFailedAlert", "(the file is too short)."});
    // The first half still begins with a good tag. The default reason applies: what the reader
    // finds missing is the photo.
    cases.push_back(
        {"cut stream", juce::MemoryBlock(good.getData(), good.getDataSize() / 2), "projectOpenFailedAlert"});
    {
        juce::MemoryOutputStream out;
        out.writeInt(projectFileTag);
        // Claims 2147483647 pairs, while the 21 bytes hold just one: 15 for the key, a zero, four
        // for the value and a zero. The expected reason is the unreadable photo and not the bound
        // on pairs, and a reader that reserved memory by the count would fail the allocation
        // check.
        out.writeInt(0x7fffffff);
        out.write("ORIG_IMAGE_data\0AAAA\0", 21);
        cases.push_back({"forged pair count", out.getMemoryBlock(), "projectOpenFailedAlert"});
    }
    // Claims 2147483632 bytes and delivers 8. Reserving the claimed size up front would break the
    // 64 MB limit checked in the loop.
    cases.push_back({"huge IMAG size", withPictureBlock(0x7ffffff0, "xxxxxxxx", 8), "projectOpenFailedAlert"});
    {
        // A picture block whose sides pass their 16 bits but whose pixels pass the bound.
        juce::MemoryOutputStream packed;
        {
            // The inner block matters: the compressor writes its last bytes when it is destroyed,
            // so `packed` is complete only after the closing brace.
            juce::GZIPCompressorOutputStream zipped(packed);
            // The sides are stored low byte first: ff 7f is 0x7fff, or 32767, the largest signed
            // 16-bit value. 32767 x 32767 is 1073676289 pixels, about eight times the bound. No
            // pixels follow, so the header alone has to be enough for the refusal.
            const char header[] = {0, '\xff', '\x7f', '\xff', '\x7f'}; // flag, 32767, 32767
            zipped.write(header, sizeof(header));
        }
        cases.push_back({"picture past the bound",
                         withPictureBlock((int)packed.getDataSize(), packed.getData(), packed.getDataSize()),
                         "projectOpenFailedAlert",
                         "(its photo: the stored picture is 32767 x 32767 pixels, more than 134217728)."});
    }
    {
        // A photo larger than any photo file opens: refused before a byte is inflated.
        juce::MemoryOutputStream packed;
        {
            juce::GZIPCompressorOutputStream zipped(packed);
            // 00 40 is 0x4000, or 16384, and 16384 x 16384 is 268435456 pixels, exactly twice the
            // bound.
            const char header[] = {0, '\x00', '\x40', '\x00', '\x40'}; // flag, 16384, 16384
            zipped.write(header, sizeof(header));
            zipped.writeRepeatedByte(0, 1 << 20);
        }
        cases.push_back({"photo past the decoders' bound",
                         withPictureBlock((int)packed.getDataSize(), packed.getData(), packed.getDataSize()),
                         "projectOpenFailedAlert",
                         "(its photo: the stored picture is 16384 x 16384 pixels, more than 134217728)."});
    }
    {
        juce::MemoryOutputStream out;
        out.writeInt(projectFileTag);
        out.writeInt(SxPropertySet::maxStoredPairs + 1);
        // Runs up to and including the bound, so 65537 pairs are really there and the count is
        // true, unlike in the forged case. The numbered keys keep the pairs distinct.
        for (int i = 0; i <= SxPropertySet::maxStoredPairs; ++i)
        {
            out.writeString("k" + juce::String(i));
            out.writeString("");
        }
        cases.push_back({"more pairs than any project holds", out.getMemoryBlock(), "projectOpenFailedAlert",
                         "(the file holds more than 65536 pairs)."});
    }
    // The declared 12 matches the bytes written, so only the unpacking can fail.
    cases.push_back({"bad zlib", withPictureBlock(12, "not zlib at all!", 12), "projectOpenFailedAlert"});
    {
        juce::MemoryOutputStream out;
        out.writeInt(1);
        // Uses write() and not writeString(), which would add the missing zero byte.
        out.write("<plist><dict><key>x", 19); // no zero byte, no end
        cases.push_back({"endless old text", out.getMemoryBlock(), "projectOpenFailedAlert",
                         "(its layer text is not UTF-8 or has no end)."});
    }
    {
        juce::MemoryOutputStream out;
        out.writeInt(1);
        out.writeString("<plist><dict></plist>");
        cases.push_back({"unclosed old text", out.getMemoryBlock(), "projectOpenFailedAlert",
                         "(its layer text: not well-formed XML (mismatched tag at line 1))."});
    }
    {
        juce::MemoryOutputStream out;
        out.writeInt(projectFileTag);
        out.writeInt(1);
        // Sixteen bytes of key with its zero, then the value ff and its zero. The byte ff occurs
        // nowhere in valid UTF-8.
        out.write("ORIG_IMAGE_data\0\xff\0", 18);
        cases.push_back(
            {"value not UTF-8", out.getMemoryBlock(), "projectOpenFailedAlert", "(a key or value is not UTF-8 text)."});
    }
    {
        juce::MemoryOutputStream out;
        out.write("VER3", 4);
        // The body is the valid one; only the last character of the tag differs, so the version
        // alone decides.
        valid.writeToStream(out);
        cases.push_back({"newer version", out.getMemoryBlock(), "projectOpenFailedAlert", "cannot be opened here."});
    }

    for (auto& c : cases)
    {
        const auto file = folders.scratch.file("hostile.hhp");
        file.replaceWithData(c.bytes.getData(), c.bytes.getSize());
        test_support::keepAsFuzzSeed("project_file", c.what, c.bytes.getData(), c.bytes.getSize());
        // Made after the file is written, so that the case's own buffers stay out of the
        // measurement and only the opening counts.
        LargestAllocationProbe probe;
        component.openProject(file);
        if (LargestAllocationProbe::isAvailable())
        {
            EXPECT_LT(probe.largest(), (size_t)64 << 20) << c.what;
        }
        EXPECT_EQ(component.getSourceImage(), source) << c.what;
        EXPECT_EQ(describeStack(component), stack) << c.what;
        auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, c.alert));
        ASSERT_NE(alert, nullptr) << c.what;
        const bool newer = juce::String(c.what) == "newer version";
        EXPECT_TRUE(alert->getMessage().mText.contains(newer ? "newer version" : "This project could not be opened"))
            << c.what << ": " << alert->getMessage().mText;
        EXPECT_TRUE(alert->getMessage().mText.endsWith(c.reason)) << c.what << ": " << alert->getMessage().mText;
        // The alert has to go before the next pass, or findAlert() could return this one for a
        // case that showed none.
        delete alert;
        component.removeModalChild(nullptr);
    }
}

// Reports a length one byte past the bound without needing such a file. It never says it is
// exhausted and counts its reads, so the refusal has to rest on the reported length alone.
TEST(ProjectFiles, AStreamLongerThanTheBoundIsRefusedBeforeItIsRead)
{
    class HugeStream : public juce::InputStream
    {
    public:
        juce::int64 getTotalLength() override { return maxProjectFileSize + 1; }
        bool isExhausted() override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool setPosition(juce::int64) override { return false; }
        int read(void*, int) override
        {
            ++reads;
            return 0;
        }
        int reads = 0;
    };
    HugeStream huge;
    ProjectContents contents;
    EXPECT_EQ(readProjectStream(huge, contents), ProjectReadStatus::unreadable);
    EXPECT_EQ(contents.problem, "the file is larger than 2048 MB");
    EXPECT_EQ(huge.reads, 0);
}

// Damages one layer of a good stack at a time. Unlike the hostile files, these projects still
// open, and an alert tells which layer suffered.
TEST(ProjectFiles, LayersLeftOutOrNotReadAsStoredAreToldAndTheRestOpens)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();
    component.selectEffect(1, false);
    ASSERT_TRUE(shell_test::waitForPreview(component));
    SxPropertySet stored;
    component.getLayerManager()->saveLayerStack(stored, LayerPersistOptions{});
    const int count = stored.getIntValue("LayerCount");
    // Two stored layers are needed because one case damages the top and the other the one below
    // it. The keys count from 1 at the bottom: with a count of 2 the top is "ClassName2" and the
    // one below has "EffectDictionary1".
    ASSERT_GE(count, 2);
    const auto top = juce::String(count), below = juce::String(count - 1);
    // The project stores class names but the alert shows type names, so a short-lived layer is
    // made to translate. An unknown class gives an empty text.
    const auto typeOf = [&](const juce::String& index)
    {
        std::unique_ptr<Layer> layer(createLayerByClassName(stored.getValue("ClassName" + index)));
        return layer != nullptr ? layer->getTypeName() : juce::String();
    };

    struct Case
    {
        const char* what;
        std::function<void(SxPropertySet&)> damage;
        int layersAfter;
        const char* alert;
        juce::String told;
    };
    // The program holds one layer more than LayerCount says. With a count of 2, unreadable
    // settings lose no layer and leave 3, while an unknown class loses its layer and leaves 2.
    const Case cases[] = {
        {"an unknown class of the top layer",
         [&](SxPropertySet& set) { set.setValue("ClassName" + top, "EffectFromTheFuture"); }, count,
         "projectLayersSkippedAlert", "(EffectFromTheFuture); they were left out."},
        {"a typo in a layer's settings",
         [&](SxPropertySet& set)
         {
             const auto key = "EffectDictionary" + below;
             set.setValue(key, set.getValue(key).replaceFirstOccurrenceOf("</key>", "</kye>"));
         },
         count + 1, "projectLayerSettingsUnreadAlert",
         "The settings of layer " + below + " from the bottom (" + typeOf(below) +
             ") could not be read: not well-formed XML"},
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case, so that the first damage is not carried into the second.
        SxPropertySet set = stored;
        c.damage(set);
        // The photo is 20 pixels wide, unlike the one the program started with, so the width
        // checked below shows that the project was really opened.
        writeProjectDocumentProperties(set, *gradientImage(20, 20), {72.0f, 72.0f});
        const auto file = folders.scratch.file("damaged layers.hhp");
        ASSERT_TRUE(writeProjectFile(file, set)) << c.what;

        component.openProject(file);
        ASSERT_TRUE(shell_test::waitForPreview(component)) << c.what;
        EXPECT_EQ(component.getSourceImage()->width, 20) << c.what;
        EXPECT_EQ(component.getLayerManager()->getNumLayers(), c.layersAfter) << c.what;
        auto* alert = dynamic_cast<SxAlertComponent*>(shell_test::findAlert(component, c.alert));
        // Reports the failure and goes on, where an ASSERT would end the test before the remaining
        // case.
        if (alert == nullptr)
        {
            ADD_FAILURE() << c.what << ": nothing told";
            continue;
        }
        EXPECT_TRUE(alert->getMessage().mText.contains(c.told))
            << c.what << ": " << alert->getMessage().mText.toStdString();
        delete alert;
        component.removeModalChild(nullptr);
    }
}

TEST(ProjectFiles, WideSourcesUseThePlainFormAndResolutionsAreChecked)
{
    // 40000 wide does not fit the compressed form's 16-bit sizes.
    SxPropertySet set;
    // 40000 would fit an unsigned 16-bit number; the limit is the signed one, 32767. Two rows keep
    // the picture small in spite of its width.
    writeProjectDocumentProperties(set, *gradientImage(40000, 2), {150.0f, 96.0f});
    EXPECT_TRUE(set.containsKey("ORIG_IMAGE_width"));
    SxOwned<SxImageRgbaBytes> back(readProjectImage(set));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(samePixels(*back, *gradientImage(40000, 2)));

    SxPropertySet small;
    // The two resolutions differ, so a mix-up of width and height would show.
    writeProjectDocumentProperties(small, *gradientImage(8, 8), {150.0f, 96.0f});
    EXPECT_FALSE(small.containsKey("ORIG_IMAGE_width"));
    EXPECT_FLOAT_EQ(readProjectResolution(small, "doc_WidthDPI"), 150.0f);
    EXPECT_FLOAT_EQ(readProjectResolution(small, "doc_HeightDPI"), 96.0f);
    // "-300" and "inf" can be read as numbers and still have to be refused, and "nan" would slip
    // through a check that only looks for values of zero or less. All of them fall back to 72.
    for (const char* text : {"0", "-300", "nan", "abc", "inf", ""})
    {
        small.setValue("doc_WidthDPI", text);
        EXPECT_FLOAT_EQ(readProjectResolution(small, "doc_WidthDPI"), 72.0f) << text;
    }
    // A missing key is a case of its own, apart from the empty value tried in the loop.
    small.removeValue("doc_WidthDPI");
    EXPECT_FLOAT_EQ(readProjectResolution(small, "doc_WidthDPI"), 72.0f);
}

TEST(ProjectFiles, SaveDialogNamesAndSavingInPlace)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();

    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // Another ending is replaced, a missing one added and capitals are turned into the plain
    // ".hhp". The last case needs a file system that tells capitals apart, as the check at the end
    // of the loop wants no file under the chosen name.
    for (const Case c : {Case{"My Picture.jpg", "My Picture.hhp"}, Case{"study", "study.hhp"},
                         Case{"keep.hhp", "keep.hhp"}, Case{"Upper.HHP", "Upper.hhp"}})
    {
        DialogAnswer answer(folders.scratch.file(c.chosen));
        component.saveProjectAs(false);
        EXPECT_EQ(answer.requests, juce::StringArray{"Save Project Location"});
        const auto written = folders.scratch.file(c.written);
        // With a dialog the file may appear only after saveProjectAs() has returned, so the
        // message loop is run until it is there.
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return written.existsAsFile(); }, 20000)) << c.chosen;
        EXPECT_TRUE(component.getSettings()->getBoolValue("freshProject"));
        EXPECT_FALSE(folders.scratch.file(c.chosen).existsAsFile() && juce::String(c.chosen) != c.written);
    }

    // A document opened from a project goes back into it without a dialog.
    const auto work = folders.scratch.file("work.hhp");
    component.openProject(folders.scratch.file("study.hhp"));
    ASSERT_TRUE(shell_test::waitForPreview(component));
    folders.scratch.file("study.hhp").moveFileTo(work);
    // The file was moved after opening, so this setting is what leads the save to "work.hhp".
    component.getSettings()->setValue("ImagePath", work.getFullPathName());
    const auto before = work.getLastModificationTime();
    // Some file systems keep times in whole seconds. Waiting longer than one makes sure that a new
    // write gets a later time.
    juce::Thread::sleep(1100);
    DialogAnswer none(juce::File{});
    component.saveProjectAs(false);
    EXPECT_TRUE(none.requests.isEmpty());
    EXPECT_GT(work.getLastModificationTime(), before);

    // Cancelled: nothing is written.
    component.getSettings()->setValue("ImagePath", juce::String());
    component.saveProjectAs(false);
    widgets_test::pumpUntil([&] { return !none.requests.isEmpty(); }, 10000);
    EXPECT_EQ(none.requests.size(), 1);
}

// Makes the disk write fail under a real save and checks that the old content survives, the user
// is told and no half-written file stays in the folder.
TEST(ProjectFiles, AFailedWriteKeepsTheOldFileAndIsReported)
{
    shell_test::ProgramWithPhoto program;
    ASSERT_TRUE(program.start());
    auto& folders = program.folders;
    auto& component = program.running.component();
    const auto target = folders.scratch.file("kept.hhp");
    target.replaceWithText("the old project");

    // Files may not grow past 512 bytes meanwhile: the write fails half-way, even for root.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // The default action of SIGXFSZ ends the process. When it is ignored, the write that passes
    // the limit returns an error instead, which is the path under test.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    component.getSettings()->setValue("ImagePath", target.getFullPathName());
    component.saveProjectAs(false);
    // The limit holds for every file the process writes, so it is lifted before the checks, whose
    // output may go to a file as well.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(component.lastProjectWriteSucceeded());
    EXPECT_EQ(target.loadFileAsString(), "the old project");
    EXPECT_NE(shell_test::findAlert(component, "projectSaveFailedAlert"), nullptr);
    juce::Array<juce::File> leftovers;
    folders.scratch.folder.findChildFiles(leftovers, juce::File::findFiles, false, "*kept*");
    // The one match is the target itself; a temporary file with "kept" in its name would make it
    // two.
    EXPECT_EQ(leftovers.size(), 1) << "no temporary file left behind";
}

TEST(ProjectFiles, ASecondLaunchHandsAProjectToTheRunningProgram)
{
    ScratchUserFolders folders;
    app_test::RealOpens real;
    RunningApp running;
    ASSERT_TRUE(running.waitForStartUp());
    auto& component = running.component();
    SxPropertySet set;
    writeProjectDocumentProperties(set, *gradientImage(51, 17), {72.0f, 72.0f});
    // The space and the capital ending test that the path survives the command line and the
    // hand-over unchanged.
    const auto project = folders.scratch.file("Handed Over.HRP");
    ASSERT_TRUE(writeProjectFile(project, set));
    component.workingSizeLimit = 51.0f;

    juce::ChildProcess second;
    ASSERT_TRUE(second.start(juce::StringArray{TAMSOR_EXE, project.getFullPathName()}));
    // The second process has to end by itself, having passed its project on. Only then is the
    // first one's message loop run until the 51 pixel wide photo appears; no picture need be open
    // before that, hence the check for null.
    ASSERT_TRUE(second.waitForProcessToFinish(20000));
    ASSERT_TRUE(widgets_test::pumpUntil(
        [&] { return component.getSourceImage() != nullptr && component.getSourceImage()->width == 51; }, 20000));
    EXPECT_EQ(component.getSourceImage()->height, 17);
}
