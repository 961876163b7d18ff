// The picture-from-file row and the strip of picture buttons in a real window: choosing, dropping,
// cancelling and removing a picture, what the listeners hear, files that do not load, and the
// strip's layout across rebuilds.
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/SnapshotFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetTestWindow.h"

#include "widgets/SxCustomImageComponent.h"
#include "widgets/SxInterfaceArt.h"

#include <gtest/gtest.h>
#include <zlib.h>

using widgets_test::TestAppHost;
using widgets_test::TestWindow;

namespace
{
// Painted beneath the row before its snapshot, so the golden picture depends on this value.
const juce::Colour column(52, 52, 52);

// Writes each callback down as a line of text, so one comparison covers which calls came, in what
// order and with what content. The load flag is the answer to whether this listener wants the
// decoded picture.
class RowListener : public SxCustomImageComponentListener
{
public:
    explicit RowListener(bool load = true) : load(load) {}
    bool shouldLoadImage() override { return load; }
    // The picture is null for a listener that declined loading and when the row is cleared. A
    // cleared row also passes an empty file, which leaves "chosen null " with a blank at the end.
    void imageChosen(SxImageRgbaBytes* image, juce::File file) override
    {
        calls.add(
            juce::String("chosen ") +
            (image != nullptr ? juce::String(image->width) + "x" + juce::String(image->height) : juce::String("null")) +
            " " + file.getFileName());
    }
    void browseCancelled() override { calls.add("cancelled"); }
    void imageRemoved() override { calls.add("removed"); }

    bool load;
    juce::StringArray calls;
};

// A picture file: the left half red, the right half blue.
juce::File writePicture(const test_support::TempFolder& folder, const juce::String& name, int w, int h)
{
    juce::Image image(juce::Image::RGB, w, h, true);
    image.clear({0, 0, w / 2, h}, juce::Colours::red);
    // Taking w - w / 2 instead of w / 2 covers the last column of an odd width: 5 splits into 2
    // and 3.
    image.clear({w / 2, 0, w - w / 2, h}, juce::Colours::blue);
    auto file = folder.file(name);
    // A juce::FileOutputStream appends to a file that exists, so the name must be new in the
    // folder. The stream is closed on return, and callers get the complete file.
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
    return file;
}

// Writes one PNG chunk: the data length, the four-letter type, the data and a CRC, with the
// numbers big-endian.
void appendChunk(juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    // The length counts the data alone, so an empty chunk such as IEND writes 0 here and still
    // takes 12 bytes in all.
    out.writeIntBigEndian((int)data.getSize());
    juce::MemoryBlock typeAndData(type, 4);
    typeAndData.append(data.getData(), data.getSize());
    out.write(typeAndData.getData(), typeAndData.getSize());
    // The CRC covers the type and the data but not the length, which is why those two were joined
    // in one block first.
    out.writeIntBigEndian((int)crc32(0, static_cast<const Bytef*>(typeAndData.getData()), (uInt)typeAndData.getSize()));
}

// A well-formed PNG header claiming 70000 x 70000 pixels, with a few bytes of data.
juce::File writeOversizedPng(const test_support::TempFolder& folder)
{
    juce::MemoryOutputStream out;
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.write(signature, sizeof(signature));
    juce::MemoryOutputStream header;
    // Width, then height. At three bytes a pixel this claims 14.7 billion bytes, more than a
    // 32-bit size can hold.
    header.writeIntBigEndian(70000);
    header.writeIntBigEndian(70000);
    const unsigned char rest[] = {8, 2, 0, 0, 0}; // 8-bit RGB
    header.write(rest, sizeof(rest));
    appendChunk(out, "IHDR", header.getMemoryBlock());
    // Sixteen zero bytes. The chunk's own CRC is right, so a reader gets past the checksums and
    // has to deal with the claimed size or the unusable data.
    appendChunk(out, "IDAT", juce::MemoryBlock(16, true));
    appendChunk(out, "IEND", {});
    auto file = folder.file("huge.png");
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

// Puts the row into a real window and replaces the file chooser by a fixed answer, so a click on
// the picture button opens no dialog. The chooser is a static shared by all rows, which is why the
// scene puts the previous one back when it ends.
struct RowScene
{
    RowScene()
    {
        window.root.addAndMakeVisible(panel);
        panel.setBounds(0, 0, 256, 80);
        panel.addAndMakeVisible(row);
        // Captures this and reads chooserAnswer at the time of the click, so a test can set the
        // answer after building the scene. Left in place, it would point to a scene that is gone.
        SxCustomImageComponent::chooseImageFile = [this] { return chooserAnswer; };
    }
    ~RowScene() { SxCustomImageComponent::chooseImageFile = previousChooser; }

    // Clicks and drops are given in the coordinates of the window's root, not of the component
    // they aim at.
    juce::Point<float> centreOf(juce::Component& c) const
    {
        return window.root.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }
    juce::Image thumbnail() { return row.getImageButton().getNormalImage(); }
    // A drop through the window, as the desktop delivers it; answers whether the row took it.
    bool drop(const juce::File& file)
    {
        juce::ComponentPeer::DragInfo info;
        info.files.add(file.getFullPathName());
        // The position decides which component under the window is offered the files, so it has to
        // lie inside the row.
        info.position = centreOf(row).toInt();
        const bool taken = window.peer().handleDragDrop(info);
        if (!taken)
            window.peer().handleDragExit(info); // a refused drag leaves the window
        test_support::flushMessages();          // the framework delivers drops asynchronously
        return taken;
    }

    // The order of the members matters: the host needs the window's root, and the row and its
    // panel are destroyed before the window they sit in.
    TestWindow window{300, 100};
    TestAppHost host{window.root};
    test_support::TempFolder folder;
    // An empty file, the default, stands for a cancelled chooser.
    juce::File chooserAnswer;
    // Copied while the members are set up, before the constructor body replaces the chooser; a
    // copy taken later would save the replacement.
    std::function<juce::File()> previousChooser = SxCustomImageComponent::chooseImageFile;
    juce::Component panel;
    SxCustomImageComponent row{"ignored name", "Texture Image"};
};
} // namespace

TEST(CustomImageComponent, BuildsACaptionedRowWithThePlaceholder)
{
    RowScene scene;
    auto& row = scene.row;
    // The name given to the constructor is not kept as the component's name.
    EXPECT_EQ(row.getName(), "");
    // The scene never sizes the row. It takes the panel's width of 256 by itself when added, but
    // its own height of 60 rather than the panel's 80.
    EXPECT_EQ(row.getBounds(), juce::Rectangle<int>(0, 0, 256, 60));
    // Runs from 201 to 251, which leaves 5 pixels at the right edge.
    EXPECT_EQ(row.getImageButton().getBounds(), juce::Rectangle<int>(256 - 55, 10, 50, 50));
    EXPECT_EQ(row.getCaptionLabel().getBounds(), juce::Rectangle<int>(256 - 220, 25, 150, 23));
    EXPECT_EQ(row.getCaptionLabel().getName(), "SxLabelColorPickerLabel");
    EXPECT_FALSE(row.hasImage());
    EXPECT_FALSE(row.getCloseButton().isVisible());
    EXPECT_EQ(row.getCloseButton().getParentComponent(), &row);
    // 228 + 23 = 251, the same right edge as the picture button, and both start at 10 from the
    // top.
    EXPECT_EQ(row.getCloseButton().getBounds(), juce::Rectangle<int>(256 - 28, 10, 23, 23))
        << "in the picture button's top-right corner";
    // The placeholder is recognised by its width alone.
    EXPECT_EQ(scene.thumbnail().getWidth(), getInterfaceArt("box_big_drag_here").getWidth());
}

TEST(CustomImageComponent, FileDragsAreAcceptedByTheirExtension)
{
    RowScene scene;
    const struct
    {
        // The paths name no real files; the extension alone decides, in upper or lower case. One
        // fitting file among others is enough, and an empty list is refused.
        juce::StringArray paths;
        bool accepted;
    } cases[] = {
        {{"/p/a.PNG"}, true},
        {{"/p/a.png"}, true},
        {{"/p/a.Jpeg"}, true},
        {{"/p/a.tif"}, true},
        {{"/p/a.TIFF"}, true},
        {{"/p/notes.txt"}, false},
        {{"/p/notes.txt", "/p/b.jpg", "/p/c.doc"}, true},
        {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scene.row.isInterestedInFileDrag(c.paths), c.accepted) << c.paths.joinIntoString(",");
}

TEST(CustomImageComponent, LoadedPicturesAreFittedInto300Square)
{
    // The expected sides are the scaled ones plus one: 600 x 300 halves to 300 x 150 and gives 301
    // x 151. For 1 x 100000 the width scales to 0.003, is cut to 0 and becomes 1, so a very thin
    // picture keeps a visible side. A picture with an empty side gives 0 x 0 instead.
    const struct
    {
        int w, h;
        juce::Point<int> fitted;
    } cases[] = {
        {600, 300, {301, 151}}, {300, 600, {151, 301}}, {300, 300, {301, 301}},
        {1, 100000, {1, 301}},  {100000, 1, {301, 1}},  {0, 5, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SxCustomImageComponent::fittedPictureSize(c.w, c.h), c.fitted) << c.w << "x" << c.h;
}

TEST(CustomImageComponent, AChosenFileIsShownCroppedToFillAndReportedWhole)
{
    RowScene scene;
    // One listener asks for the picture and the other declines. The row shows it as soon as one
    // wants it, and each gets the report that fits its own answer.
    RowListener loader, reporter(false);
    scene.row.mListeners.add(&loader);
    scene.row.mListeners.add(&reporter);
    const auto file = writePicture(scene.folder, "wide.png", 600, 300);
    scene.chooserAnswer = file;

    scene.window.click(scene.centreOf(scene.row.getImageButton()));
    // The size is that of the file, not of the thumbnail.
    EXPECT_EQ(loader.calls, juce::StringArray{"chosen 600x300 wide.png"});
    EXPECT_EQ(reporter.calls, juce::StringArray{"chosen null wide.png"});
    EXPECT_TRUE(scene.row.hasImage());
    EXPECT_TRUE(scene.row.getCloseButton().isVisible());

    // The 200 x 200 thumbnail covers with the middle of the picture: red left, blue right.
    const auto thumbnail = scene.thumbnail();
    // The 600 x 300 picture shrinks to 400 x 200 and loses 100 pixels on each side. Thumbnail
    // column 50 therefore comes from source column 225, in the red half, and column 150 from 375,
    // in the blue half.
    ASSERT_EQ(thumbnail.getBounds(), juce::Rectangle<int>(0, 0, 200, 200));
    EXPECT_EQ(thumbnail.getPixelAt(50, 100), juce::Colours::red);
    EXPECT_EQ(thumbnail.getPixelAt(150, 100), juce::Colours::blue);
    EXPECT_EQ(thumbnail.getPixelAt(2, 2), juce::Colours::red) << "no border: the picture fills the square";

    juce::Image image(juce::Image::ARGB, 256, 60, true);
    {
        // The inner scope ends the drawing before the picture is written out and compared.
        juce::Graphics g(image);
        g.fillAll(column);
        scene.row.paintEntireComponent(g, true);
    }
    test_support::writeSnapshot(image, "widgets_custom_image_row.png");
    EXPECT_TRUE(test_support::matchesGolden(image, "widgets/custom_image_row", test_support::golden::textRendering));

    // The close button removes it: first imageRemoved, then the cleared report.
    loader.calls.clear();
    scene.window.click(scene.centreOf(scene.row.getCloseButton()));
    // The reporter's log is not cleared or checked again; the order of the two calls is tested on
    // the loader alone.
    EXPECT_EQ(loader.calls, (juce::StringArray{"removed", "chosen null "}));
    EXPECT_FALSE(scene.row.hasImage());
    EXPECT_FALSE(scene.row.getCloseButton().isVisible());
    EXPECT_EQ(scene.thumbnail().getWidth(), getInterfaceArt("box_big_drag_here").getWidth());
}

TEST(CustomImageComponent, CancellingTheChooserTellsEveryListenerAndChangesNothing)
{
    RowScene scene;
    RowListener first, second(false);
    scene.row.mListeners.add(&first);
    scene.row.mListeners.add(&second);
    // Takes a new snapshot on every call, so the same golden picture can be compared before and
    // after the cancelled choice.
    const auto empty = [&] { return scene.row.createComponentSnapshot(scene.row.getLocalBounds()); };
    // Stops the test if the untouched row already differs, because the second comparison would
    // then say nothing about cancelling.
    ASSERT_TRUE(
        test_support::matchesGolden(empty(), "widgets/custom_image_row_empty", test_support::golden::textRendering));
    scene.chooserAnswer = juce::File();
    scene.window.click(scene.centreOf(scene.row.getImageButton()));
    EXPECT_EQ(first.calls, juce::StringArray{"cancelled"});
    // Cancelling is reported to a listener that declines loading as well.
    EXPECT_EQ(second.calls, juce::StringArray{"cancelled"});
    EXPECT_FALSE(scene.row.hasImage());
    EXPECT_TRUE(
        test_support::matchesGolden(empty(), "widgets/custom_image_row_empty", test_support::golden::textRendering));
}

TEST(CustomImageComponent, FilesThatDoNotLoadLeaveTheRowAsItWas)
{
    RowScene scene;
    RowListener loader;
    scene.row.mListeners.add(&loader);
    auto corrupt = scene.folder.file("corrupt.png");
    corrupt.replaceWithText("not a picture at all");
    // Three ways to fail behind a fitting extension: content that is no picture, a header with a
    // huge size, and a file that does not exist.
    const juce::File files[] = {corrupt, writeOversizedPng(scene.folder), scene.folder.file("missing.png")};
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        // The drop is accepted because only the extension is looked at by then; the failure comes
        // later, while loading, and reaches no listener.
        EXPECT_TRUE(scene.drop(file));
        EXPECT_FALSE(scene.row.hasImage());
        EXPECT_FALSE(scene.row.getCloseButton().isVisible());
        EXPECT_TRUE(loader.calls.isEmpty());
    }

    EXPECT_FALSE(scene.drop(scene.folder.file("notes.txt"))) << "refused by its extension";

    // A picture already shown stays when the next file fails.
    EXPECT_TRUE(scene.drop(writePicture(scene.folder, "tall.png", 300, 600)));
    EXPECT_EQ(loader.calls, juce::StringArray{"chosen 300x600 tall.png"});
    const auto shown = scene.thumbnail();
    EXPECT_TRUE(scene.drop(corrupt));
    EXPECT_TRUE(scene.row.hasImage());
    EXPECT_TRUE(scene.row.getCloseButton().isVisible());
    // Comparing two juce::Image objects asks whether they share the same pixel data, so this shows
    // that the thumbnail was not even rebuilt.
    EXPECT_EQ(scene.thumbnail(), shown);
    EXPECT_EQ(loader.calls.size(), 1);
}

TEST(CustomImageComponent, SetImageFileClearsForFoldersAndMissingPaths)
{
    RowScene scene;
    RowListener loader;
    scene.row.mListeners.add(&loader);
    const auto picture = writePicture(scene.folder, "p.png", 40, 40);
    // A folder, a missing file, a relative path and an empty text all have to clear the row.
    for (const auto& path : {scene.folder.folder.getFullPathName(), scene.folder.file("none.png").getFullPathName(),
                             juce::String("relative/p.png"), juce::String()})
    {
        // Each round starts with a picture shown, since clearing an empty row would prove nothing.
        scene.row.setImageFile(picture.getFullPathName(), false);
        EXPECT_TRUE(scene.row.hasImage());
        EXPECT_TRUE(loader.calls.isEmpty()) << "loaded without notifying";
        scene.row.setImageFile(path, true);
        EXPECT_FALSE(scene.row.hasImage()) << path;
        EXPECT_FALSE(scene.row.getCloseButton().isVisible());
        // The report carries an empty file, not the path that was asked for. Unlike the close
        // button, this way of clearing sends no "removed" first.
        EXPECT_EQ(loader.calls, juce::StringArray{"chosen null "}) << path;
        // The next round expects an empty log after its silent load.
        loader.calls.clear();
    }
}

TEST(CustomImageComponent, MasksShowAsGreyAndNoListenerOnlyShowsTheCloseButton)
{
    RowScene scene;
    MaskRef mask(new SxImageAlphaByte(100, 50));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            mask->data[y * mask->width + x] = (uint8_t)(x < 50 ? 40 : 220);
    scene.row.setMaskImage(mask.get());
    EXPECT_TRUE(scene.row.hasImage());
    const auto thumbnail = scene.thumbnail();
    // Each mask byte becomes red, green and blue alike and fully opaque. The two columns read lie
    // well away from the edge between the halves.
    EXPECT_EQ(thumbnail.getPixelAt(20, 100), juce::Colour(40, 40, 40));
    EXPECT_EQ(thumbnail.getPixelAt(180, 100), juce::Colour(220, 220, 220));

    scene.row.clearImage();
    EXPECT_FALSE(scene.row.hasImage());
    // No listener is registered in this test, so nobody asks for the picture to be loaded.
    scene.row.loadImageFile(writePicture(scene.folder, "p.png", 40, 40), true);
    // Here hasImage means that a file was taken, not that its picture is on show: the button still
    // has the placeholder.
    EXPECT_TRUE(scene.row.hasImage());
    EXPECT_TRUE(scene.row.getCloseButton().isVisible());
    EXPECT_EQ(scene.thumbnail().getWidth(), getInterfaceArt("box_big_drag_here").getWidth()) << "nothing loaded";
}

//==============================================================================
namespace
{
// Twice the 60 x 40 size of a button. The rounded shape leaves 4 pixels free on each side (4 + 112
// + 4 = 120), so the corners stay transparent.
juce::Image tilePicture(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 120, 80, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillRoundedRectangle(4.0f, 4.0f, 112.0f, 72.0f, 12.0f);
    return image;
}

// Only adds the buttons; a test calls buildButtons itself, so it can also look at what a second
// call does.
struct StripScene
{
    explicit StripScene(int buttons, bool centred = true) : strip(centred)
    {
        window.root.addAndMakeVisible(strip);
        strip.setBounds(0, 0, 400, 60);
        const juce::Colour colours[] = {juce::Colour(75, 75, 75), juce::Colour(81, 196, 212),
                                        juce::Colour(61, 176, 192)};
        for (int i = 0; i < buttons; ++i)
        {
            const auto picture = tilePicture(colours[i % 3]);
            // The same picture serves all three states, so the golden picture does not depend on
            // the state a button is in.
            strip.addButton(picture, picture, picture, "Tile " + juce::String(i + 1));
        }
    }
    // Declared before the strip, so the strip is destroyed first, while the window's root still
    // exists.
    TestWindow window{400, 60};
    SxTiledButtons strip;
};

// Counts by component name, so a caption left over from an earlier build would be counted too.
int captionsOn(juce::Component& button)
{
    int count = 0;
    for (auto* child : button.getChildren())
        count += child->getName() == "SxTiledButtonsLabel" ? 1 : 0;
    return count;
}
} // namespace

TEST(TiledButtons, LaysOutEqualButtonsWithCaptionsCentredInTheComponent)
{
    for (bool centred : {true, false})
    {
        SCOPED_TRACE(centred);
        StripScene scene(3, centred);
        scene.strip.buildButtons();
        auto* strip = scene.strip.getStrip();
        ASSERT_NE(strip, nullptr);
        // Three buttons of 60 make 180, and (400 - 180) / 2 = 110 is the centred start; without
        // centring the strip begins at 0.
        EXPECT_EQ(strip->getBounds(), juce::Rectangle<int>(centred ? 110 : 0, 0, 180, 60));
        for (int i = 0; i < 3; ++i)
        {
            auto* button = scene.strip.getButton(i);
            // Names count from 0 while the captions count from 1, so button "0" reads "Tile 1".
            EXPECT_EQ(button->getName(), juce::String(i));
            EXPECT_EQ(button->getParentComponent(), strip);
            EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(i * 60, 0, 60, 40));
            ASSERT_EQ(captionsOn(*button), 1);
            // Relies on the caption being the button's first child.
            auto* caption = dynamic_cast<juce::Label*>(button->getChildComponent(0));
            EXPECT_EQ(caption->getText(), "Tile " + juce::String(i + 1));
            EXPECT_EQ(caption->getBounds().getCentre(), button->getLocalBounds().getCentre());
        }
        if (centred)
        {
            const auto image = scene.strip.createComponentSnapshot(scene.strip.getLocalBounds());
            test_support::writeSnapshot(image, "widgets_tiled_buttons.png");
            EXPECT_TRUE(
                test_support::matchesGolden(image, "widgets/tiled_buttons", test_support::golden::textRendering));
        }
    }
}

TEST(TiledButtons, ARebuildReplacesTheStripAndAddsNoSecondCaption)
{
    StripScene scene(2);
    scene.strip.buildButtons();
    // This pointer turns null when its component is deleted. A raw pointer could not tell, as the
    // new strip may get the same address.
    juce::Component::SafePointer<juce::Component> first(scene.strip.getStrip());
    scene.strip.buildButtons();
    EXPECT_EQ(first.getComponent(), nullptr) << "the old strip is deleted";
    EXPECT_EQ(scene.strip.getNumChildComponents(), 1);
    // Adding a caption on each build without dropping the earlier one would give 2 here.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(captionsOn(*scene.strip.getButton(i)), 1);

    // Without buttons nothing is built.
    SxTiledButtons empty(true);
    empty.buildButtons();
    EXPECT_EQ(empty.getStrip(), nullptr);
    EXPECT_EQ(empty.getNumChildComponents(), 0);
}

TEST(TiledButtons, PressingAButtonReportsNothingAndKeptPicturesAreFreed)
{
    StripScene scene(3);
    scene.strip.buildButtons();
    // Listens to the button directly and notes its name, which is its index as text.
    struct Owner : juce::Button::Listener
    {
        void buttonClicked(juce::Button* b) override { clicked.add(b->getName()); }
        juce::StringArray clicked;
    } owner;
    scene.strip.getButton(1)->addListener(&owner);
    const auto layoutBefore = scene.strip.getStrip()->getBounds();
    auto* button = scene.strip.getButton(1);
    // The button sits inside the strip, so its centre is converted to the root's coordinates
    // before the click.
    scene.window.click(scene.window.root.getLocalPoint(button, button->getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ(owner.clicked, juce::StringArray{"1"}) << "owners listen to the buttons themselves";
    EXPECT_EQ(scene.strip.getStrip()->getBounds(), layoutBefore);
    EXPECT_EQ(scene.strip.getNumChildComponents(), 1);
    // The listener is a local object destroyed before the scene, so it leaves the button's list
    // first.
    scene.strip.getButton(1)->removeListener(&owner);

    juce::Image kept(juce::Image::ARGB, 8, 8, true);
    // Copies of a juce::Image share their pixels and count their users; this is the count before
    // the holder takes any.
    const int references = kept.getReferenceCount();
    {
        SxTiledButtons holder(false);
        holder.addImage(kept);
        holder.addImage(kept);
        // Adding the same picture twice keeps two entries.
        EXPECT_EQ(holder.getNumImages(), 2);
        // Asks only for more references than before, not for an exact number.
        EXPECT_GT(kept.getReferenceCount(), references);
        EXPECT_EQ(holder.getNumChildComponents(), 0) << "never shown";
    }
    // The holder's end has to release every reference it took, which brings the count back to the
    // start.
    EXPECT_EQ(kept.getReferenceCount(), references);
}
