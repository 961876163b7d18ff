// The document's main road: a photo opens into an upright working image and a rebuilt stack, each
// effect previews on the render thread, and the full-resolution drawing is saved as JPEG, PNG or
// TIFF with the photo's resolution.
#include "AppTestSupport.h"

#include "app/FileDialogTypes.h"
#include "app/RenderThreads.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "layers/StaticImageLayer.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"
#include "tests/support/DiskSyncs.h"
#include "tests/support/FifoWatch.h"
#include "tests/support/GoldenImages.h"
#include "tests/support/ImageRefs.h"
#include "tests/support/LeaseHolder.h"
#include "tests/support/RenderFaults.h"
#include "tests/support/SnapshotFiles.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxMenuButtons.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>

using app_test::RealOpens;
using app_test::RunningApp;
using app_test::ScratchUserFolders;

namespace
{
/** Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white. */
juce::Colour quadrant(int x, int y, int width, int height)
{
    // Integer halves: with an odd width of 3 the border is at 1, so column 0 is left and columns 1
    // and 2 are right.
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!right && !bottom)
        return juce::Colours::red;
    if (right && !bottom)
        return juce::Colours::lime;
    if (!right)
        return juce::Colours::blue;
    return juce::Colours::white;
}

juce::Image quadrantPicture(int width, int height)
{
    // Not cleared at creation, because the loop below writes each pixel. RGB has no alpha, so the
    // encoders get an opaque picture.
    juce::Image picture(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt(x, y, quadrant(x, y, width, height));
    return picture;
}

juce::MemoryBlock encode(juce::ImageFileFormat& format, const juce::Image& picture)
{
    // Encoding into memory lets the tests cut the bytes short or patch a header before they become
    // a file. Properties set on the picture, such as its resolution, travel with it into the
    // format's writer.
    juce::MemoryOutputStream out;
    format.writeImageToStream(picture, out);
    return out.getMemoryBlock();
}

/** A JPEG of the quadrant picture carrying an Exif block with the given orientation. */
void writeJpegWithOrientation(const juce::File& file, int width, int height, int orientation)
{
    SxJPEGImageFormat format;
    // High quality keeps the flat colours close to the originals, within the default tolerance of
    // near().
    format.setQuality(0.95f);
    const auto plain = encode(format, quadrantPicture(width, height));
    // "Exif\0\0", a big-endian TIFF header, one directory with the Orientation short.
    const uint8_t exif[] = {'E', 'x', 'i', 'f',  0,    0, 'M', 'M', 0, 42, 0, 0, 0,
                            8,   0,   1,   0x01, 0x12, 0, 3,   0,   0, 0,  1, 0, (uint8_t)orientation,
                            0,   0,   0,   0,    0,    0};
    juce::MemoryOutputStream out;
    out.write(plain.getData(), 2); // SOI
    // The length of a JPEG segment counts its own two bytes but not the marker before them: 32
    // bytes of Exif plus 2 give 34, written high byte first as 0 and 34.
    const int length = (int)sizeof(exif) + 2;
    const uint8_t header[] = {0xFF, 0xE1, (uint8_t)(length >> 8), (uint8_t)length};
    out.write(header, sizeof(header));
    out.write(exif, sizeof(exif));
    // The rest of the JPEG follows from its third byte on, since the start marker has been written
    // already. The Exif segment thus stands directly behind that marker, ahead of the other
    // segments.
    out.write(static_cast<const char*>(plain.getData()) + 2, plain.getSize() - 2);
    file.replaceWithData(out.getData(), out.getDataSize());
}

juce::Colour pixelOf(const SxImageRgbaBytes& image, int x, int y)
{
    // Converts the whole image for a single pixel. That is fine for the few probes and small
    // pictures here, but a loop over a large image would be slow.
    return image.createJuceImage().getPixelAt(x, y);
}

bool near(juce::Colour a, juce::Colour b, int tolerance = 24)
{
    // Alpha is not compared. The default tolerance allows for JPEG's losses; tests of lossless
    // pictures pass 2.
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

/** Waits for the preview thread to hand its result back. */
/** While it lives, answers each question box that comes (in its own loop, where the test does not
    run) with the button `caption`, telling `asked` first. */
class QuestionAnswerer : private juce::Timer
{
public:
    QuestionAnswerer(const juce::String& caption, std::function<void(juce::AlertWindow&)> asked)
        : mCaption(caption), mAsked(std::move(asked))
    {
        // A timer, because it also ticks in the message loop a modal question runs, while the test
        // itself is stuck inside the call that asked.
        startTimer(20);
    }
    ~QuestionAnswerer() override { stopTimer(); }

private:
    void timerCallback() override
    {
        auto* question = widgets_test::currentAlert();
        // Ticks keep coming while an answered box is still closing, so the last one answered is
        // remembered and skipped. The safe pointer becomes null when that box is deleted, so a
        // later box that happens to get the same address is still answered.
        if (question == nullptr || question == mAnswered.getComponent())
            return;
        // Marked before the callback and the answer, so that a tick arriving during either does
        // not answer the same box again.
        mAnswered = question;
        mAsked(*question);
        widgets_test::answerAlert(*question, mCaption);
    }
    juce::String mCaption;
    std::function<void(juce::AlertWindow&)> mAsked;
    juce::Component::SafePointer<juce::AlertWindow> mAnswered;
};

bool waitForPreview(GenericAppComponent& component, int maxMs = 400000)
{
    // Returns true at once when no preview is running, so it does not prove that one ran. A test
    // that needs this checks the thread or the composite as well.
    return widgets_test::pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, maxMs);
}

juce::Component* findAlert(GenericAppComponent& component, const juce::String& identifier)
{
    // Alerts may sit deeper than the direct children, so the whole tree is searched. The first
    // match wins, which is why tests delete an alert they have checked before they provoke another
    // of the same name.
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(component, all);
    for (auto* child : all)
        if (dynamic_cast<SxAlertComponent*>(child) != nullptr && child->getName() == identifier)
            return child;
    return nullptr;
}
} // namespace

TEST(Document, RotatedJpegOpensUprightAndFittedToTheWorkingSize)
{
    // The folders come first because the program reads its settings from them as it starts, and
    // they must still be there when it shuts down. RealOpens lets openImage do its real work; the
    // open dialog's test goes without it and looks at the recorded names instead.
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    const auto photo = folders.scratch.file("turned.jpg");
    // Orientation 6 asks for a quarter turn clockwise when shown, so the stored 40 x 20 becomes 20
    // x 40.
    writeJpegWithOrientation(photo, 40, 20, 6);

    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));
    auto* source = component.getSourceImage();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->width, 20); // turned a quarter clockwise: the sides swap
    EXPECT_EQ(source->height, 40);
    // The stored bottom-left (blue) is now the top-left, the top-left (red) the top-right.
    EXPECT_TRUE(near(pixelOf(*source, 2, 2), juce::Colours::blue));
    EXPECT_TRUE(near(pixelOf(*source, 17, 2), juce::Colours::red));

    // The inclusive rectangle (0, 0, 19, 39) fitted into 1350 x 1350, truncated, plus one.
    auto* working = component.getWorkingImage();
    ASSERT_NE(working, nullptr);
    // The height decides the scale: 1350 / 39 is about 34.615. The width is 19 x 34.615 = 657.7,
    // truncated to 657, plus one, and the height 1350 plus one.
    EXPECT_EQ(working->width, 658);
    EXPECT_EQ(working->height, 1351);
    // The picture layer points at the component's working image itself, not at a copy, so both
    // have to change together whenever a photo is opened.
    EXPECT_EQ(component.getLayerManager()->getImageLayer()->picture, working);
    EXPECT_EQ(running.window().getName(), "turned.jpg");
    EXPECT_EQ(component.getSettings()->getValue("ImagePath"), photo.getFullPathName());
    EXPECT_TRUE(component.getRawCopyFile().existsAsFile());
    EXPECT_TRUE(component.areControlsEnabled());
}

TEST(Document, TiffAndPngOpenAndAnUnreadableFileLeavesTheDocumentAsItWas)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 64.0f; // the previews of the small pictures stay small

    // A TIFF opens top-down in its own colours, with its resolution.
    ImageRef tiffPicture(new SxImageRgbaBytes(quadrantPicture(30, 24)));
    // The upper-case extension also checks that the type is recognised whatever the case of its
    // letters.
    const auto tiff = folders.scratch.file("scan.TIFF");
    // The two resolutions differ so that swapped axes would be noticed.
    ASSERT_TRUE(saveTiffFile(*tiffPicture, tiff, 300.0f, 150.0f));
    ASSERT_TRUE(component.openImage(tiff, false));
    ASSERT_TRUE(waitForPreview(component));
    EXPECT_EQ(component.getSourceImage()->width, 30);
    EXPECT_TRUE(near(pixelOf(*component.getSourceImage(), 1, 1), juce::Colours::red, 2));
    // Row 22 of 24 lies in the lower half. In a picture read bottom-up this point would be red and
    // the one above blue.
    EXPECT_TRUE(near(pixelOf(*component.getSourceImage(), 1, 22), juce::Colours::blue, 2));
    EXPECT_EQ(component.getResolution(), juce::Point<float>(300.0f, 150.0f));

    // A PNG without a density says 72.
    SxPNGImageFormat pngFormat;
    const auto png = folders.scratch.file("drawing.png");
    const auto pngBytes = encode(pngFormat, quadrantPicture(16, 12));
    png.replaceWithData(pngBytes.getData(), pngBytes.getSize());
    ASSERT_TRUE(component.openImage(png, false));
    ASSERT_TRUE(waitForPreview(component));
    EXPECT_EQ(component.getSourceImage()->width, 16);
    // The pointer and the layer count stand for the document as it is now. After each failed open
    // below they must be the same, which shows that a file is read completely before anything of
    // the old document is given up.
    const auto* working = component.getWorkingImage();
    const int layers = component.getLayerManager()->getNumLayers();

    // A file that is not a picture: the document, its stack and its images stay; the user is told.
    const auto broken = folders.scratch.file("broken.jpg");
    broken.replaceWithText("this is no photo");
    // The extension says JPEG but the content is text, so the refusal has to come from reading the
    // bytes, not from the name.
    EXPECT_FALSE(component.openImage(broken, false));
    EXPECT_EQ(component.getWorkingImage(), working);
    EXPECT_EQ(component.getSourceImage()->width, 16);
    EXPECT_EQ(component.getLayerManager()->getNumLayers(), layers);
    EXPECT_EQ(component.getLayerManager()->getImageLayer()->picture, working);
    EXPECT_EQ(component.getCurrentImageFile(), png);
    auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, "openFailedAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getMessage().mText,
              "\"broken.jpg\" could not be read as a picture (it is no picture this program reads, or a damaged one).");
    // Deleted by hand so that the next search for an alert of this name finds the new one and not
    // this one.
    delete alert;
    component.removeModalChild(nullptr);

    // A PNG whose header claims 60000 x 60000 pixels (checksum mended): the alert names the bound.
    juce::MemoryBlock hugeBytes = pngBytes;
    auto* header = static_cast<uint8_t*>(hugeBytes.getData());
    // A PNG starts with 8 signature bytes, then 4 of length and 4 of chunk type, so the width is
    // at byte 16 and the height at 20. Both are big-endian: 0x0000EA60 is 234 x 256 + 96 = 60000.
    for (int at : {16, 20})
        header[at] = 0, header[at + 1] = 0, header[at + 2] = 0xEA, header[at + 3] = 0x60;
    // The chunk's checksum covers its type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right behind them at 29. Were it not mended, the reader could refuse the file as
    // damaged before looking at its size.
    const uLong crc = crc32(crc32(0, nullptr, 0), header + 12, 17);
    for (int i = 0; i < 4; ++i)
        header[29 + i] = uint8_t(crc >> (24 - 8 * i));
    const auto huge = folders.scratch.file("huge.png");
    huge.replaceWithData(hugeBytes.getData(), hugeBytes.getSize());
    EXPECT_FALSE(component.openImage(huge, false));
    EXPECT_EQ(component.getWorkingImage(), working);
    auto* hugeAlert = dynamic_cast<SxAlertComponent*>(findAlert(component, "openFailedAlert"));
    ASSERT_NE(hugeAlert, nullptr);
    // The pixel count is what is exceeded here: 60000 a side is under 65535, but 60000 x 60000 is
    // 3.6 thousand million pixels. The size has to be judged from the header, before memory is
    // reserved for it.
    EXPECT_EQ(hugeAlert->getMessage().mText, "\"huge.png\" could not be read as a picture (the picture is 60000 x "
                                             "60000 pixels, more than 134217728 pixels or 65535 a side).");
    // The snapshot waits until the alert has settled. Taken earlier, it could catch a passing
    // state and differ from the golden picture from run to run.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !hugeAlert->isTimerRunning(SxAlertComponent::settledTimer); }));
    const auto image = hugeAlert->createComponentSnapshot(hugeAlert->getLocalBounds().withTrimmedTop(25), true, 1.0f);
    EXPECT_TRUE(test_support::writeSnapshot(image, "app_open_failed_alert.png"));
    EXPECT_TRUE(test_support::matchesGolden(image, "app/open_failed_alert", test_support::golden::textRendering));
}

TEST(Document, ASmallPhotoFillsItsWorkingImageToTheLastColumnAndRow)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 64.0f;
    // Every pixel its own colour: the last column and the last row are the ones a scale drops.
    const juce::Colour colours[2][3] = {{juce::Colours::red, juce::Colours::lime, juce::Colours::blue},
                                        {juce::Colours::yellow, juce::Colours::magenta, juce::Colours::cyan}};
    juce::Image picture(juce::Image::RGB, 3, 2, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            picture.setPixelAt(x, y, colours[y][x]);
    SxPNGImageFormat format;
    const auto photo = folders.scratch.file("tiny.png");
    // Stored as PNG, which loses nothing, so six single pixels keep their exact colours. JPEG
    // would blend neighbours this small.
    const auto bytes = encode(format, picture);
    ASSERT_TRUE(photo.replaceWithData(bytes.getData(), bytes.getSize()));
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    const auto* working = component.getWorkingImage();
    ASSERT_NE(working, nullptr);
    // The inclusive rectangle is 2 x 1, scaled by 64 / 2 = 32 to 64 x 32, plus one each way. A
    // scale that forgets the plus one leaves the last column and row unpainted.
    ASSERT_EQ(working->width, 65);
    ASSERT_EQ(working->height, 33);
    const int right = working->width - 1, bottom = working->height - 1;
    // Opaque to the edges, where the photo's edge shows, not the paper.
    int seeThrough = 0;
    for (int y = 0; y <= bottom; ++y)
        seeThrough += pixelOf(*working, right, y).getAlpha() != 255 ? 1 : 0;
    // Stops short of the corner, which the loop over the column has counted already: 33 + 64 = 97
    // pixels, the same as 65 + 33 - 1.
    for (int x = 0; x < right; ++x)
        seeThrough += pixelOf(*working, x, bottom).getAlpha() != 255 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0) << "of the " << working->width + working->height - 1
                             << " pixels of the last column and row";
    const struct
    {
        // Positions are in the working image, the colours are those of the photo's pixels
        // stretched there. Column 32, the middle of 65, falls inside the photo's middle pixel, and
        // the point in row 2 checks the last column away from its corner.
        int x, y;
        juce::Colour expected;
    } corners[] = {{0, 0, juce::Colours::red},           {right, 0, juce::Colours::blue},
                   {0, bottom, juce::Colours::yellow},   {right / 2, bottom, juce::Colours::magenta},
                   {right, bottom, juce::Colours::cyan}, {right, 2, juce::Colours::blue}};
    for (const auto& corner : corners)
        EXPECT_TRUE(near(pixelOf(*working, corner.x, corner.y), corner.expected, 2))
            << corner.x << ", " << corner.y << ": " << pixelOf(*working, corner.x, corner.y).toDisplayString(true);
}

TEST(Document, AFifoIsRefusedAtOnceAndAPhotoCutShortOpensWithAWord)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 64.0f;

    // Noise, so that the pixel data fills most of each file and a cut lands inside it.
    juce::Image noise(juce::Image::RGB, 160, 120, false);
    // A fixed seed gives the same noise, and so the same place of the cut, in each run.
    juce::Random random(7);
    for (int y = 0; y < noise.getHeight(); ++y)
        for (int x = 0; x < noise.getWidth(); ++x)
            noise.setPixelAt(x, y, juce::Colour(random.nextInt(256) * 0x10101u | 0xff000000u));
    SxPNGImageFormat pngFormat;
    SxJPEGImageFormat jpegFormat;
    const auto pngBytes = encode(pngFormat, noise), jpegBytes = encode(jpegFormat, noise);
    const auto whole = folders.scratch.file("whole.png");
    ASSERT_TRUE(whole.replaceWithData(pngBytes.getData(), pngBytes.getSize()));
    ASSERT_TRUE(component.openImage(whole, false));
    ASSERT_TRUE(waitForPreview(component));
    // The whole file has to open without the alert first. Otherwise its appearance for the cut
    // ones would prove nothing.
    EXPECT_EQ(findAlert(component, "incompletePhotoAlert"), nullptr);

    // What there is opens at the photo's size, and the user is told it is not all.
    for (const auto& [name, bytes] : {std::pair{"cut.png", &pngBytes}, std::pair{"cut.jpg", &jpegBytes}})
    {
        SCOPED_TRACE(name);
        const auto cut = folders.scratch.file(name);
        // Half of the bytes: the header is intact, so the size is known, but the pixel data breaks
        // off in the middle.
        ASSERT_TRUE(cut.replaceWithData(bytes->getData(), bytes->getSize() / 2));
        ASSERT_TRUE(component.openImage(cut, false));
        ASSERT_TRUE(waitForPreview(component));
        // The full width although rows are lost: the image keeps the size the header gives and is
        // not shrunk to the part that could be read.
        EXPECT_EQ(component.getSourceImage()->width, 160);
        EXPECT_EQ(component.getCurrentImageFile(), cut);
        auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, "incompletePhotoAlert"));
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->getMessage().mText, "\"" + juce::String(name) +
                                                 "\" is incomplete: its data ends before the whole photo, so only the "
                                                 "part before the break is shown.");
        delete alert;
        component.removeModalChild(nullptr);
    }
    // A JPEG that lacks only its end marker holds every row: it opens without a word.
    const auto noEnd = folders.scratch.file("no-end.jpg");
    // The end marker of a JPEG is its last two bytes, so this cuts nothing of the picture itself.
    ASSERT_TRUE(noEnd.replaceWithData(jpegBytes.getData(), jpegBytes.getSize() - 2));
    ASSERT_TRUE(component.openImage(noEnd, false));
    ASSERT_TRUE(waitForPreview(component));
    EXPECT_EQ(component.getCurrentImageFile(), noEnd);
    EXPECT_EQ(findAlert(component, "incompletePhotoAlert"), nullptr);

    // A FIFO named as a photo or a project is refused with the reason, and nothing waits on it.
    const auto* working = component.getWorkingImage();
    const auto fifoPhoto = folders.scratch.file("fifo.jpg"), fifoProject = folders.scratch.file("fifo.hhp");
    ASSERT_TRUE(test_support::makeFifo(fifoPhoto));
    ASSERT_TRUE(test_support::makeFifo(fifoProject));
    {
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, and here
        // nobody would. The watches start before the opens and free a reader that got stuck, so a
        // wait shows up as a count above zero and not as a hanging test.
        test_support::FifoWatch photoWatch(fifoPhoto), projectWatch(fifoProject);
        EXPECT_FALSE(component.openImage(fifoPhoto, false));
        // The call gives no result to check, so whether the project was refused is read from its
        // alert below.
        component.openProject(fifoProject);
        EXPECT_EQ(photoWatch.readersLetGo(), 0) << "the photo's open waited for a writer";
        EXPECT_EQ(projectWatch.readersLetGo(), 0) << "the project's open waited for a writer";
    }
    EXPECT_EQ(component.getWorkingImage(), working);
    auto* photoAlert = dynamic_cast<SxAlertComponent*>(findAlert(component, "openFailedAlert"));
    ASSERT_NE(photoAlert, nullptr);
    EXPECT_EQ(photoAlert->getMessage().mText,
              "\"fifo.jpg\" could not be read as a picture (it is a named pipe (FIFO), not a file).");
    delete photoAlert;
    auto* projectAlert = dynamic_cast<SxAlertComponent*>(findAlert(component, "projectOpenFailedAlert"));
    ASSERT_NE(projectAlert, nullptr);
    // Only the end is compared, which is the reason in brackets; what stands before it is the
    // wording for projects.
    EXPECT_TRUE(projectAlert->getMessage().mText.endsWith("(it is a named pipe (FIFO), not a file)."))
        << projectAlert->getMessage().mText;
    delete projectAlert;
    component.removeModalChild(nullptr);

    // A drawing run makes no drawing of a photo cut short, and says which.
    component.setAutomation(folders.scratch.file("cut.png").getFullPathName(),
                            folders.scratch.file("drawing.png").getFullPathName());
    // The very file that opened with a notice above is refused now that the component is a drawing
    // run, and the alert has a shorter text. This part comes last because the component stays a
    // drawing run once set.
    EXPECT_FALSE(component.openImage(folders.scratch.file("cut.png"), false));
    EXPECT_EQ(component.getWorkingImage(), working);
    auto* runAlert = dynamic_cast<SxAlertComponent*>(findAlert(component, "openFailedAlert"));
    ASSERT_NE(runAlert, nullptr);
    EXPECT_EQ(runAlert->getMessage().mText, "\"cut.png\" is incomplete: its data ends before the whole photo.");
    delete runAlert;
    component.removeModalChild(nullptr);
}

TEST(Document, AFitPutOffAtTheStartLeavesAZoomTheUserChoseMeanwhile)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 64.0f;
    const auto photo = app_test::writeTestPhoto(folders.scratch.file("photo.jpg"), 96, 64);
    // The same steps with and without a zoom in between. The pass without it shows that the resize
    // does fit the photo, so the unchanged zoom of the other pass is not just a fit that no longer
    // happens.
    for (const bool zoomedMeanwhile : {false, true})
    {
        SCOPED_TRACE(zoomedMeanwhile ? "zoomed meanwhile" : "left alone");
        ASSERT_TRUE(component.openImage(photo, true));
        ASSERT_TRUE(waitForPreview(component));
        auto* view = component.getDocumentView();
        ASSERT_NE(view, nullptr);
        // As a view that had no size yet at the open shows it: not fitted.
        view->zoom = 1.0f;
        if (zoomedMeanwhile)
            view->zoomIn();
        // The zoom before the resize: 1 in the pass left alone, and what zoomIn made of it in the
        // other.
        const float chosen = view->zoom;
        // The window takes its size, at load long after the first drawing.
        view->setSize(view->getWidth() - 40, view->getHeight() - 30);
        if (zoomedMeanwhile)
        {
            // Compared exactly: the user's zoom must not be touched at all, not even by a fit that
            // comes close to it.
            EXPECT_EQ(view->zoom, chosen);
        }
        else
        {
            EXPECT_NE(view->zoom, chosen);
            const auto shown = view->getImageBoundsOnScreen();
            EXPECT_TRUE(shown.left >= 0.0f && shown.top >= 0.0f && shown.right <= (float)view->getWidth() &&
                        shown.bottom <= (float)view->getHeight())
                << "fitted into the view";
            // The tighter direction decides a fit, so the larger of the two shares is the one to
            // look at. A photo covering 0.95 of the width and 0.84 of the height gives 0.95.
            const float across = juce::jmax((shown.right - shown.left) / (float)view->getWidth(),
                                            (shown.bottom - shown.top) / (float)view->getHeight());
            EXPECT_NEAR(across, 0.95f, 0.02f) << "as large as the view lets it be";
        }
    }
}

TEST(Document, ASettingsFileLeasedAtStartIsToldOverTheWindowAndReadOnceLetGo)
{
    ScratchUserFolders folders;
    // The file is written and leased before the program is created further down, because the
    // settings are read as it starts. Created later, the program would find no holder to wait for.
    const auto file = folders.config.getChildFile("Tamsor").getChildFile("Tamsor.plist");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                     "  <VALUE name=\"userMark\" val=\"the user's\"/>\n</PROPERTIES>\n"));
    test_support::LeaseHolder holder(file, F_WRLCK, test_support::LeaseHolder::untilTold);
    if (!holder.held)
        GTEST_SKIP() << "this file system or process cannot take leases";
    RunningApp running;
    auto& component = running.component();
    // The settings have a wait of their own, separate from the one for photos and projects that
    // getLeaseWait returns.
    const auto& wait = component.getSettingsLeaseWait();
    // Once the start's last step ran.
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return wait.isWaiting(); }));
    // The lease still being held shows the start went on without it. Had the start opened the file
    // the ordinary way, it would have come back only after the lease was broken.
    EXPECT_TRUE(platform::isLeaseHeldElsewhere(file)) << "the start waited for the holder";
    // Until the file can be read the program runs with a value that is empty for this name.
    EXPECT_EQ(component.getSettings()->getValue("userMark"), "");
    EXPECT_EQ(wait.getFile(), file);
    auto* notice = wait.getNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isShowing());
    EXPECT_TRUE(component.getLocalBounds().contains(notice->getBoundsInParent()));

    holder.letGo();
    ASSERT_TRUE(widgets_test::pumpUntil([&] { return !wait.isWaiting(); }));
    EXPECT_EQ(wait.getNotice(), nullptr);
    // The value arrives in the settings of the running program without a restart. The apostrophe
    // in it also has to survive the reading.
    EXPECT_EQ(component.getSettings()->getValue("userMark"), "the user's");
    EXPECT_EQ(holder.end(), 0);
}

TEST(Document, ALeasedPhotoOrProjectWaitsInTheWindowAndOpensOnceLetGoUnlessANewerChoiceCame)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 64.0f;
    // The three photos have different sizes, so the source image's width tells which one is really
    // open, apart from the remembered file name.
    const auto first = app_test::writeTestPhoto(folders.scratch.file("first.jpg"), 96, 64);
    const auto leased = app_test::writeTestPhoto(folders.scratch.file("leased.jpg"), 80, 60);
    const auto later = app_test::writeTestPhoto(folders.scratch.file("later.jpg"), 72, 48);
    ASSERT_TRUE(component.openImage(first, false));
    ASSERT_TRUE(waitForPreview(component));
    const auto& wait = component.getLeaseWait();

    // A holder that does not let go: the open returns at once (the lease is still held, so it did
    // not wait for the kernel to break it) and the window says what it waits for.
    {
        test_support::LeaseHolder holder(leased, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        // False means not opened yet, not failed: the wait keeps the file and tries it again by
        // itself. A caller cannot tell the two apart from the result alone, only from the wait or
        // the alert.
        EXPECT_FALSE(component.openImage(leased, false));
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(leased)) << "the open waited for the holder";
        EXPECT_EQ(component.getCurrentImageFile(), first);
        ASSERT_TRUE(wait.isWaiting());
        EXPECT_EQ(wait.getFile(), leased);
        auto* notice = wait.getNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isShowing());
        EXPECT_EQ(notice->getParentComponent(), &component);
        EXPECT_TRUE(component.getLocalBounds().contains(notice->getBoundsInParent()));
        EXPECT_EQ(LeaseWait::describe(leased), "Waiting for another program to let go of \"leased.jpg\"");
        EXPECT_EQ(findAlert(component, "openFailedAlert"), nullptr) << "a wait is no failure";
        // Long enough for attempts to be made while the lease is held. They must leave both the
        // open photo and the wait as they are.
        widgets_test::pump(300);
        EXPECT_EQ(component.getCurrentImageFile(), first) << "opened while still leased";
        EXPECT_TRUE(wait.isWaiting());

        holder.letGo();
        // Nobody calls openImage again; the wait's own retry does it once the holder is gone.
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.getCurrentImageFile() == leased; }, 60000));
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(wait.getNotice(), nullptr);
        EXPECT_EQ(holder.end(), 0);
        ASSERT_TRUE(waitForPreview(component));
        EXPECT_EQ(component.getSourceImage()->width, 80);
    }

    // A photo chosen while another is waited for wins: the first is not opened once let go.
    {
        test_support::LeaseHolder holder(first, F_WRLCK, test_support::LeaseHolder::untilTold);
        ASSERT_TRUE(holder.held);
        EXPECT_FALSE(component.openImage(first, false));
        ASSERT_TRUE(wait.isWaiting());
        // Any successful open of another file ends the wait, and it does so within the call: the
        // next lines check this without pumping.
        ASSERT_TRUE(component.openImage(later, false));
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(wait.getNotice(), nullptr);
        holder.letGo();
        EXPECT_EQ(holder.end(), 0);
        // Time for a retry that should no longer happen. With the file now free, a wait that was
        // merely hidden would open it here and replace the newer photo.
        widgets_test::pump(500);
        EXPECT_EQ(component.getCurrentImageFile(), later);
    }

    // A project waits alike, and with unsaved changes asks nothing until it can be read: the
    // question (answered No) comes once, after the holder let go.
    const auto project = folders.scratch.file("leased.hhp");
    component.writeProjectFile(project);
    ASSERT_TRUE(project.existsAsFile());
    ASSERT_TRUE(component.openImage(first, false));
    // Marks the document as having unsaved changes, which is what makes opening a project ask
    // whether to save.
    component.getSettings()->setValue("freshProject", false);
    {
        test_support::LeaseHolder holder(project, F_WRLCK, test_support::LeaseHolder::untilTold);
        ASSERT_TRUE(holder.held);
        bool letGo = false;
        juce::StringArray asked;
        // Notes for each question whether the lease was still held when it came. One list then
        // proves three things at once: that the question came, that it came once, and that it came
        // after the holder let go.
        QuestionAnswerer answerer("No", [&](juce::AlertWindow& question)
                                  { asked.add(question.getName() + (letGo ? " once let go" : " while leased")); });
        component.openProject(project);
        EXPECT_TRUE(platform::isLeaseHeldElsewhere(project)) << "the open waited for the holder";
        ASSERT_TRUE(wait.isWaiting());
        EXPECT_EQ(wait.getFile(), project);
        EXPECT_EQ(widgets_test::currentAlert(), nullptr);
        const auto openedProject = [&]
        { return component.getSettings()->getValue("ImagePath") == project.getFullPathName(); };
        EXPECT_FALSE(openedProject());
        // Set before the holder is told, so that a question coming right after it is not noted as
        // one asked while leased.
        letGo = true;
        holder.letGo();
        ASSERT_TRUE(widgets_test::pumpUntil(openedProject, 60000));
        EXPECT_EQ(asked, juce::StringArray("Save Image? once let go"));
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(holder.end(), 0);
    }

    // A drawing run, which nobody watches, waits for the holder in the open itself.
    component.setAutomation(leased.getFullPathName(), folders.scratch.file("drawing.png").getFullPathName());
    {
        // Without untilTold this holder lets go as soon as it is asked to. The open therefore
        // comes back with the photo and has nothing to report to the window.
        test_support::LeaseHolder holder(leased, F_WRLCK);
        ASSERT_TRUE(holder.held);
        EXPECT_TRUE(component.openImage(leased, false));
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(component.getCurrentImageFile(), leased);
        // A status of 0 means the holder was asked, so the open really met the lease and did not
        // come after it had ended.
        EXPECT_EQ(holder.end(), 0) << "the holder was never asked to let go";
    }
}

TEST(Document, APhotoLetGoDuringASaveAQuestionOrADialogOpensOnceTheyEndUnlessANewerChoiceCame)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    // The cases below are about the order of opens, so no previews are drawn and none has to be
    // waited for.
    component.suppressRenders();
    component.workingSizeLimit = 64.0f;
    const auto first = app_test::writeTestPhoto(folders.scratch.file("first.jpg"), 96, 64);
    const auto leased = app_test::writeTestPhoto(folders.scratch.file("leased.jpg"), 80, 60);
    const auto later = app_test::writeTestPhoto(folders.scratch.file("later.jpg"), 72, 48);
    const auto& wait = component.getLeaseWait();
    auto& gate = component.getBusyGate();

    // What keeps the program busy while the file becomes free, and whether another photo is chosen
    // in that time.
    struct Case
    {
        const char* during;
        bool newerChoice;
    };
    const Case cases[] = {{"a save", false}, {"a question", false}, {"a file dialog", false}, {"a save", true}};
    for (const auto& each : cases)
    {
        SCOPED_TRACE(juce::String(each.during) + (each.newerChoice ? ", a newer choice meanwhile" : ""));
        // Each case starts from the first photo again. Otherwise the leased one would still be
        // open from the case before, and its opening could not be seen.
        ASSERT_TRUE(component.openImage(first, false));
        test_support::LeaseHolder holder(leased, F_WRLCK, test_support::LeaseHolder::untilTold);
        if (!holder.held)
            GTEST_SKIP() << "this file system or process cannot take leases";
        EXPECT_FALSE(component.openImage(leased, false));
        ASSERT_TRUE(wait.isWaiting());
        {
            // Both the hold and the dialog live in this block, and leaving it ends them. That is
            // the moment from which a photo held back may open.
            std::optional<BusyGate::Scope> held;
            juce::Component dialog;
            if (juce::String(each.during) == "a save")
                held.emplace(gate, BusyGate::Hold::work);
            else if (juce::String(each.during) == "a question")
                held.emplace(gate, BusyGate::Hold::question);
            else
            {
                // Any modal window on the desktop stands in for a file dialog here. Unlike the
                // other two cases it takes no hold on the gate, so the wait has to notice modal
                // components as well.
                dialog.setBounds(100, 100, 200, 100);
                dialog.addToDesktop(0);
                dialog.setVisible(true);
                dialog.enterModalState(false);
            }
            if (each.newerChoice)
            {
                // Handed over meanwhile: it waits for the end as any hand-over does.
                gate.runWhenFree([&] { component.openImage(later, false); });
            }
            // Let go while the program is still busy: the file could be read from here on, so it
            // is the save, question or dialog alone that holds it back.
            holder.letGo();
            EXPECT_EQ(holder.end(), 0);
            // Tries of the let-go file come and go: none opens it meanwhile.
            widgets_test::pump(4 * LeaseWait::retryMilliseconds);
            EXPECT_NE(component.getCurrentImageFile(), leased) << "opened during " << each.during;
            // The modal state is ended before the component goes out of scope, as a dialog that
            // closes does.
            if (dialog.isCurrentlyModal())
                dialog.exitModalState(0);
        }
        const auto expected = each.newerChoice ? later : leased;
        ASSERT_TRUE(widgets_test::pumpUntil([&] { return component.getCurrentImageFile() == expected; }, 60000));
        EXPECT_FALSE(wait.isWaiting());
        EXPECT_EQ(wait.getNotice(), nullptr);
        if (each.newerChoice)
        {
            // Gives the older wait several more chances. It must have been dropped by the newer
            // open, not just overtaken by it.
            widgets_test::pump(4 * LeaseWait::retryMilliseconds);
            EXPECT_EQ(component.getCurrentImageFile(), later) << "the older choice opened after the newer";
        }
    }
}

TEST(Document, EachRegisteredEffectAddsItsLayerAndPreviews)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();

    // Before a picture is open there is nothing to render.
    component.requestPreviewRender(true, nullptr);
    // Asking for a preview without a picture is allowed and does nothing: no thread, no busy
    // state.
    EXPECT_EQ(component.getPreviewRenderThread(), nullptr);
    EXPECT_FALSE(component.isRenderInProgress());

    // Every effect renders the whole stack: a working image of the photo's size keeps that cheap.
    component.workingSizeLimit = 64.0f;
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 64, 48, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));
    // The default stack: effect 0 of the list on top of the picture.
    auto& manager = *component.getLayerManager();
    auto* category = component.getEffectList().current();
    ASSERT_NE(category, nullptr);
    // The picture itself at the bottom and at least one effect above it.
    ASSERT_GE(manager.getNumLayers(), 2);
    EXPECT_EQ(manager.getLayers().getLast()->getClassName(), category->effects[0]->getClassName());
    EXPECT_NE(component.getLastComposite(), nullptr);
    // The view shows the composite object itself, so a new composite has to be handed to the view
    // whenever the old one is replaced.
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());

    // The layers pile up, one more for each effect, so the later rounds render a longer stack.
    // This is also a check that the effects work on top of one another.
    for (int index = 0; index < category->effects.size(); ++index)
    {
        const int before = manager.getNumLayers();
        component.selectEffect(index, true);
        ASSERT_EQ(manager.getNumLayers(), before + 1);
        auto* added = manager.getLayers().getLast();
        EXPECT_EQ(manager.getSelectedLayer(), added);
        EXPECT_EQ(added->getClassName(), category->effects[index]->getClassName());
        // The thread is looked at before any messages are pumped, right after the selection.
        // waitForPreview alone would also succeed if no preview had been started.
        EXPECT_NE(component.getPreviewRenderThread(), nullptr) << "the change starts a preview";
        EXPECT_TRUE(component.isRenderInProgress());
        ASSERT_TRUE(waitForPreview(component));
        EXPECT_FALSE(component.isRenderInProgress());
        EXPECT_EQ(component.getActivityIndicator(), nullptr);
        // The render clears the mark on the layers it has drawn. A mark left standing would have
        // the layer drawn again without need.
        EXPECT_FALSE(added->isDirty());
        EXPECT_NE(component.getLastComposite(), nullptr);
    }
    EXPECT_TRUE(test_support::writeSnapshot(running.window().createComponentSnapshot(running.window().getLocalBounds()),
                                            "app_document_preview.png"));
}

TEST(Document, PreviewRequestsClipTheirRegionAndAreDroppedWhileOneRenders)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    const auto photo = folders.scratch.file("wide.jpg");
    writeJpegWithOrientation(photo, 100, 80, 1); // working image 1351 x 1078
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));
    ASSERT_EQ(component.getWorkingImage()->width, 1351);
    ASSERT_EQ(component.getWorkingImage()->height, 1078);

    // Reaches beyond the top left corner. Clipped to the working image it becomes (0, 0, 50, 50):
    // the outer edges move to 0 and the inner ones stay.
    const SxRect partial(-20.0f, -20.0f, 50.0f, 50.0f);
    // Gives the partial render something to do, since the layer was left up to date by the preview
    // before.
    component.getLayerManager()->getLayers().getLast()->setDirty(true);
    component.requestPreviewRender(false, &partial);
    auto* thread = component.getPreviewRenderThread();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->getRegion().left, 0.0f);
    EXPECT_EQ(thread->getRegion().top, 0.0f);
    EXPECT_EQ(thread->getRegion().right, 50.0f);
    EXPECT_EQ(thread->getRegion().bottom, 50.0f);
    // The busy box is modal even when it is not on screen.
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(),
              static_cast<juce::Component*>(component.getActivityIndicator()));
    component.requestPreviewRender(true, nullptr); // dropped, not queued
    // The same thread object: the second request neither replaced it nor widened its region.
    // Whoever changes something during a render has to ask again once it has ended.
    EXPECT_EQ(component.getPreviewRenderThread(), thread);
    ASSERT_TRUE(waitForPreview(component));

    component.requestPreviewRender(false, nullptr);
    ASSERT_NE(component.getPreviewRenderThread(), nullptr);
    // No region means the whole working image, as an inclusive rectangle: 1351 columns end at 1350
    // and 1078 rows at 1077.
    EXPECT_EQ(component.getPreviewRenderThread()->getRegion().right, 1350.0f);
    EXPECT_EQ(component.getPreviewRenderThread()->getRegion().bottom, 1077.0f);
    // Closing while the worker runs joins it before the stack and the images go (the sanitizers
    // would catch a worker touching freed layers).
}

TEST(Document, SavesTheFullResolutionDrawingInEachFormatWithTheResolution)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();

    // A photo of 300 dpi (its JFIF density), bigger than the working size.
    SxJPEGImageFormat format;
    juce::Image picture = quadrantPicture(480, 360);
    // The JPEG writer takes the density it stores in the file from these two properties of the
    // picture.
    picture.getProperties()->set("resX", 300.0);
    picture.getProperties()->set("resY", 300.0);
    const auto bytes = encode(format, picture);
    const auto photo = folders.scratch.file("big.jpg");
    photo.replaceWithData(bytes.getData(), bytes.getSize());
    // It also separates the two sizes: the working image is at most 161 pixels wide, so a saved
    // width of 480 can only come from drawing at the photo's own size.
    component.workingSizeLimit = 160.0f; // the previews between the saves stay cheap
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));
    EXPECT_EQ(component.getResolution(), juce::Point<float>(300.0f, 300.0f));

    struct Case
    {
        const char* name;
    };
    for (const Case c : {Case{"out.jpg"}, Case{"out.png"}, Case{"out.tif"}})
    {
        const auto target = folders.scratch.file(c.name);
        // Stands in for the user's answer to the save dialog, which does not appear in this test.
        component.saveTarget = target;
        component.saveImage();
        ASSERT_TRUE(target.existsAsFile()) << c.name;
        EXPECT_EQ(component.getLastWrittenPicture(), target);
        // Read back through the program's own loader, so that the file is proven to be a whole
        // picture of that type and not just present.
        ImageRef saved(loadImageFile(target));
        ASSERT_NE(saved, nullptr) << c.name;
        EXPECT_EQ(saved->width, 480) << c.name;
        EXPECT_EQ(saved->height, 360) << c.name;
        const juce::Image decoded = SxImageFormatList::loadFrom(target);
        const auto resolution = getPhotoResolution(target, decoded);
        EXPECT_NEAR(resolution.x, 300.0f, 0.01f) << c.name; // TIFF keeps it as a rational
        EXPECT_NEAR(resolution.y, 300.0f, 0.01f) << c.name;
    }
    // The dialog was proposed the opened photo.
    EXPECT_EQ(component.proposedSaveFiles[0], photo.getFullPathName());
    // After the save the preview is back at the working size.
    EXPECT_EQ(component.getLayerManager()->getImageLayer()->picture, component.getWorkingImage());
    // A save draws into images of its own size. Afterwards both the layer and the view must point
    // at the working-size images again, or they would refer to images that belong to the save.
    EXPECT_EQ(component.getDocumentView()->getDocumentImage(), component.getLastComposite());

    // The automated run never overwrites: out.jpg exists, so it writes "out (1).jpg".
    component.setAutomation(photo.getFullPathName(), folders.scratch.file("out.jpg").getFullPathName());
    // The save dialog's answer is still set from the loop above, but an automated run goes by the
    // path it was given.
    component.saveImage();
    EXPECT_TRUE(folders.scratch.file("out (1).jpg").existsAsFile());
    EXPECT_EQ(component.getLastWrittenPicture(), folders.scratch.file("out (1).jpg"));
    // The number counts up until a name is free: out.jpg and "out (1).jpg" are both taken by now.
    // A name that is free from the start comes back unchanged.
    EXPECT_EQ(GenericAppComponent::findFreeSavePath(folders.scratch.file("out.jpg")),
              folders.scratch.file("out (2).jpg"));
    EXPECT_EQ(GenericAppComponent::findFreeSavePath(folders.scratch.file("new.png")), folders.scratch.file("new.png"));

    ImageRef drawing(loadImageFile(folders.scratch.file("out.png")));
    ImageRef small(new SxImageRgbaBytes(600, 450));
    // Enlarged by 1.25, from 480 x 360 to 600 x 450, just for the picture written out for looking
    // at.
    small->drawScaled(*drawing, SxRect(0, 0, 480, 360), SxRect(0, 0, 600, 450), 1);
    EXPECT_TRUE(test_support::writeSnapshot(small->createJuceImage(), "app_saved_drawing.png"));
}

TEST(Document, APictureWithoutAVisibleEffectLayerIsNotSaved)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 32.0f;
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 32, 24, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    // Hides whatever lies above the picture, which is layer 0, and leaves the picture itself
    // visible. The save must therefore look at the effect layers and not just for something
    // visible.
    for (auto* layer : component.getLayerManager()->getLayers())
        if (layer != component.getLayerManager()->getLayer(0))
            layer->setVisible(false);
    const auto target = folders.scratch.file("never.png");
    component.saveTarget = target;
    component.saveImage();
    EXPECT_FALSE(target.exists());
    // The refusal is told to the user; without the alert a save that does nothing would look like
    // one that worked.
    EXPECT_NE(findAlert(component, "NoLayerAlert"), nullptr);
}

namespace
{
/** One fsync the program made: what it synced, and whether the watched file still held its old
    bytes then. */
struct DiskSync
{
    // The path the synced descriptor stood for at that moment, or empty if it could not be found
    // out.
    std::string path;
    bool watchedFileAsBefore;
};
} // namespace

TEST(Document, ASavedPictureIsOnTheDiskBeforeItReplacesTheOldOneAndItsFolderAfter)
{
    // A power loss soon after a save over an older drawing must leave one of the two whole: the new
    // file's bytes reach the disk before the rename, the folder's entry after it.
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 32.0f;
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 32, 24, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    const auto folder = folders.scratch.folder.getChildFile("drawings");
    ASSERT_TRUE(folder.createDirectory());
    for (const char* name : {"drawing.png", "drawing.jpg", "drawing.tif"})
    {
        SCOPED_TRACE(name);
        const auto target = folder.getChildFile(name);
        // There has to be an older file: the watcher tells before from after the rename by whether
        // the target still holds these bytes.
        ASSERT_TRUE(target.replaceWithText("an older drawing"));
        juce::MemoryBlock before;
        target.loadFileAsData(before);
        std::vector<DiskSync> syncs;
        {
            // Notes every fsync the save makes.
            test_support::ScopedDiskSyncWatcher watcher(
                [&](int descriptor)
                {
                    // On Linux the links in /proc/self/fd name the file behind a descriptor.
                    // readlink adds no terminating zero, so the returned length is what delimits
                    // the path.
                    char path[PATH_MAX] = {};
                    const auto link = "/proc/self/fd/" + std::to_string(descriptor);
                    const auto length = ::readlink(link.c_str(), path, sizeof path - 1);
                    juce::MemoryBlock now;
                    // Reads the target during the sync itself, so the note describes the state on
                    // either side of the rename as it was, not as it is after the save.
                    target.loadFileAsData(now);
                    syncs.push_back({length > 0 ? std::string(path, (size_t)length) : std::string(), now == before});
                });
            component.saveTarget = target;
            component.saveImage();
        }
        // Checked before the syncs are examined, so that a failed save reports its own reason and
        // not a confusing lack of syncs.
        ASSERT_EQ(component.getLastWrittenPicture(), target) << component.getLastSaveProblem();

        const auto folderPath = folder.getFullPathName().toStdString();
        // Looks for the temporary file: something directly inside the folder under another name
        // than the target's. The folder's own sync does not match, since its parent is the scratch
        // folder.
        const auto newFileSynced = std::find_if(syncs.begin(), syncs.end(),
                                                [&](const DiskSync& sync)
                                                {
                                                    return juce::File(sync.path).getParentDirectory() == folder &&
                                                           sync.path != target.getFullPathName().toStdString();
                                                });
        ASSERT_NE(newFileSynced, syncs.end()) << "the new file was never written to the disk";
        EXPECT_TRUE(newFileSynced->watchedFileAsBefore) << "synced only after it replaced the old one";
        const auto folderSynced =
            std::find_if(newFileSynced, syncs.end(), [&](const DiskSync& sync) { return sync.path == folderPath; });
        ASSERT_NE(folderSynced, syncs.end()) << "the folder's entry was never written to the disk";
        // By now the target must hold the new bytes. A folder synced before the rename would not
        // have the new entry secured.
        EXPECT_FALSE(folderSynced->watchedFileAsBefore) << "the folder was synced before the rename";
    }
}

TEST(Document, AFileThatTakesTheChosenNameDuringTheWriteStaysAndTheDrawingTakesTheNextFreeName)
{
    // Two drawing runs to one name: each found it free, and the one that renames second must not
    // replace the other's drawing. So too a save to a name the user chose where no file was.
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 32.0f;
    component.setUseImageLocation(false);
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 32, 24, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    // The ways a file can be saved, through the dialog or by a drawing run, crossed with what the
    // folder's file system can do.
    struct Case
    {
        const char* name;
        bool drawingRun;
        /** The folder's file system has neither a rename that never replaces nor hard links (FAT). */
        bool neitherCall;
    };
    // The dialog's save first: a drawing run stays one.
    for (const Case c :
         {Case{"chosen.png", false, false}, Case{"chosen on FAT.png", false, true}, Case{"run.png", true, false},
          Case{"run.tif", true, false}, Case{"run on FAT.tif", true, true}})
    {
        SCOPED_TRACE(c.name);
        const auto target = folders.scratch.file(c.name);
        // For "run.png" this is "run (1).png": the number goes between the name and the extension.
        const auto next =
            target.getSiblingFile(target.getFileNameWithoutExtension() + " (1)" + target.getFileExtension());
        const std::string theirs = "another run's drawing";
        // The picture is first written to a hidden file beside the target, such as ".run.png_temp"
        // with something after it. The prefix is enough to recognise it among the synced files.
        const auto temporaryPrefix = folders.scratch.folder.getFullPathName().toStdString() + "/." +
                                     target.getFileName().toStdString() + "_temp";
        bool appeared = false;
        juce::String told;
        {
            // The other file appears as the written picture goes to the disk, just before its rename.
            test_support::ScopedDiskSyncWatcher watcher(
                [&](int descriptor)
                {
                    char path[PATH_MAX] = {};
                    const auto link = "/proc/self/fd/" + std::to_string(descriptor);
                    const auto length = ::readlink(link.c_str(), path, sizeof path - 1);
                    // Other files may be synced too, and the temporary one more than once. The
                    // intruder is put in place a single time, at the first sync of the temporary
                    // file.
                    if (appeared || length <= 0 || std::string(path, (size_t)length).rfind(temporaryPrefix, 0) != 0)
                        return;
                    appeared = true;
                    // O_EXCL makes this fail if the name is taken already, so the test would
                    // notice a picture that had been moved to its name before it was synced.
                    const int file = ::open(target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                    ASSERT_GE(file, 0);
                    ASSERT_EQ(::write(file, theirs.data(), theirs.size()), (ssize_t)theirs.size());
                    ::close(file);
                });
            // Makes both calls fail with the errors Linux gives where a file system lacks them:
            // EINVAL for a rename told not to replace, EPERM for a hard link. The save then needs
            // a third way of not overwriting.
            std::optional<test_support::ScopedNoReplaceRefused> fat;
            if (c.neitherCall)
                fat.emplace(EINVAL, EPERM);
            ::testing::internal::CaptureStderr();
            if (c.drawingRun)
            {
                component.setAutomation(photo.getFullPathName(), target.getFullPathName());
                component.runAutomation();
            }
            else
            {
                component.saveTarget = target;
                component.saveImage();
            }
            // The capture ends in the same round it began in. What was printed is kept because a
            // drawing run reports its failures there.
            told = ::testing::internal::GetCapturedStderr();
        }
        ASSERT_TRUE(appeared) << "the written picture was never synced";
        EXPECT_EQ(target.loadFileAsString().toStdString(), theirs) << "the file that appeared was replaced";
        // The picture that was made is not thrown away: it goes to the next free name, and the
        // component reports the name really used.
        EXPECT_EQ(component.getLastWrittenPicture(), next) << component.getLastSaveProblem();
        ImageRef saved(loadImageFile(next));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->width, 32);
        EXPECT_EQ(saved->height, 24);
        // The remembered path follows the file that was written, so it must not point at the other
        // run's drawing.
        EXPECT_EQ(component.getSettings()->getValue("ImagePath"), next.getFullPathName());
        // Taking the next name is a success. Neither the standard error nor an alert may call it a
        // failure.
        EXPECT_FALSE(told.contains("Tamsor:")) << told;
        EXPECT_EQ(findAlert(component, "saveFailedAlert"), nullptr);
        EXPECT_EQ(folders.scratch.folder.getNumberOfChildFiles(juce::File::findFiles, ".*_temp*"), 0)
            << "a temporary file was left";
    }
}

TEST(Document, AFailedSaveSaysSoNamingTheFileAndLeavesAnExistingFileAsItWas)
{
    ScratchUserFolders folders;
    RealOpens real;
    RunningApp running;
    auto& component = running.component();
    // Every save draws the stack at full size, then the preview again at the working size.
    component.workingSizeLimit = 96.0f;
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 96, 72, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    // Each message gives the system's own reason. These failures meet root too, which may write
    // into any folder.
    const auto plainFile = folders.scratch.file("plain.txt");
    plainFile.replaceWithText("a file, not a folder");
    const auto folderInTheWay = folders.scratch.file("a folder.png");
    ASSERT_TRUE(folderInTheWay.createDirectory());
    const auto readOnly = folders.scratch.file("read-only");
    ASSERT_TRUE(readOnly.createDirectory());
    // The owner may list and enter the folder but not create anything in it. The permission is
    // given back at the end of the test, so that the scratch folder can be cleared.
    ASSERT_EQ(::chmod(readOnly.getFullPathName().toRawUTF8(), 0500), 0);
    // Where the save is sent, and the error the system is expected to give for it.
    struct Case
    {
        juce::File target;
        int error;
    };
    std::vector<Case> cases = {
        {plainFile.getChildFile("drawing.png"), ENOTDIR},
        {folders.scratch.file("missing").getChildFile("drawing.jpg"), ENOENT},
        {plainFile.getChildFile("drawing.tif"), ENOTDIR},
        {folderInTheWay, EISDIR},
    };
    // Root is not bound by the permission bits and would succeed in writing there, so this case is
    // left out for it.
    if (::geteuid() != 0)
        cases.push_back({readOnly.getChildFile("drawing.png"), EACCES});
    for (const auto& c : cases)
    {
        component.saveTarget = c.target;
        component.saveImage();
        EXPECT_FALSE(c.target.existsAsFile()) << c.target.getFullPathName();
        // The file written last is cleared by a failed save. A caller would otherwise take an
        // earlier picture for the result of this one.
        EXPECT_EQ(component.getLastWrittenPicture(), juce::File());
        auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, "saveFailedAlert"));
        ASSERT_NE(alert, nullptr) << c.target.getFullPathName();
        EXPECT_TRUE(alert->getMessage().mText.contains("\"" + c.target.getFullPathName() + "\""))
            << alert->getMessage().mText;
        // The system's reason stands in brackets in its own words, so ENOENT and ENOTDIR can be
        // told apart although both are about a folder that is not there.
        EXPECT_TRUE(alert->getMessage().mText.contains("(" + juce::String(std::strerror(c.error)) + ")"))
            << alert->getMessage().mText;
        EXPECT_FALSE(alert->getMessage().mText.contains("unchanged")) << "nothing was there";
        // Taken away at once, because the next round looks for an alert of the same name and has
        // to find its own.
        delete alert;
        component.removeModalChild(nullptr);
    }

    // A name that asks for a picture type the program does not write is refused, naming the types it
    // writes, and nothing is written under any name; one that ends in no picture type takes the
    // type the dialog proposed (the photo's).
    for (const char* name : {"weird.bmp", "final.WEBP"})
    {
        const auto target = folders.scratch.file(name);
        component.saveTarget = target;
        component.saveImage();
        EXPECT_EQ(component.getLastWrittenPicture(), juce::File());
        // Searches by the name without its extension, so that a file saved under a substitute such
        // as weird.jpg would be found too.
        EXPECT_EQ(folders.scratch.folder
                      .findChildFiles(juce::File::findFiles, false, target.getFileNameWithoutExtension() + "*")
                      .size(),
                  0)
            << name;
        auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, "saveFailedAlert"));
        ASSERT_NE(alert, nullptr) << name;
        // The extension is quoted as it was typed, so "final.WEBP" is answered with ".WEBP" in
        // capitals.
        EXPECT_EQ(alert->getMessage().mText, "The picture could not be saved as \"" + target.getFullPathName() +
                                                 "\": " + target.getFileExtension() +
                                                 " is not a type it can be saved as. Pictures are saved as JPEG (.jpg, "
                                                 ".jpeg), PNG (.png) or TIFF (.tif, .tiff).");
        delete alert;
        component.removeModalChild(nullptr);
    }
    // The dot in this name is followed by words that are no picture type, so they belong to the
    // name. The extension has to be added behind them and must not replace them.
    component.saveTarget = folders.scratch.file("Mr. Smith portrait");
    component.saveImage();
    EXPECT_EQ(component.getLastWrittenPicture(), folders.scratch.file("Mr. Smith portrait.jpg"))
        << component.getLastSaveProblem();

    // A write that fails part way (files may grow to 256 bytes only, as on a full disk) leaves the picture
    // saved before untouched, and no partial file beside it.
    for (const char* name : {"kept.png", "kept.jpg", "kept.tif"})
    {
        const auto existing = folders.scratch.file(name);
        component.saveTarget = existing;
        // The first save has to succeed. Its file is the one the failing save then tries to
        // replace.
        component.saveImage();
        ASSERT_TRUE(existing.existsAsFile()) << name;
        juce::MemoryBlock before;
        ASSERT_TRUE(existing.loadFileAsData(before));

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Growing a file past the limit sends this signal, which would end the process. With the
        // signal ignored the write fails with EFBIG instead, which the program can handle.
        auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again afterwards.
        small.rlim_cur = 256;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        component.saveImage();
        // Put back before anything is checked: the limit applies to the whole process, so a log or
        // a snapshot written in the meantime would fail as well.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        juce::MemoryBlock after;
        ASSERT_TRUE(existing.loadFileAsData(after));
        EXPECT_EQ(after, before) << name;
        // The half-written temporary file has to be removed by the failing save itself, or such
        // files would pile up beside the user's pictures.
        EXPECT_EQ(folders.scratch.folder.findChildFiles(juce::File::findFiles, false, "*_temp*").size(), 0) << name;
        auto* alert = dynamic_cast<SxAlertComponent*>(findAlert(component, "saveFailedAlert"));
        ASSERT_NE(alert, nullptr) << name;
        EXPECT_TRUE(alert->getMessage().mText.contains(existing.getFullPathName())) << alert->getMessage().mText;
        EXPECT_TRUE(alert->getMessage().mText.contains("(" + juce::String(std::strerror(EFBIG)) + ")"))
            << alert->getMessage().mText;
        EXPECT_TRUE(alert->getMessage().mText.contains("The file that was there is unchanged."))
            << alert->getMessage().mText;
        delete alert;
        component.removeModalChild(nullptr);
    }
    // The refused save must not have removed the folder to make room for the file.
    EXPECT_TRUE(folderInTheWay.isDirectory());
    ::chmod(readOnly.getFullPathName().toRawUTF8(), 0700);
}

namespace
{
/** Started by a file host, the program opens `photoName`, applies the drawing to it (with the render
    failing at `failingStep` when given) and ends with the status the application was left with,
    after it told whether the photo was replaced. In a process of its own: the quit it asks for
    would end every later test's message loop. */
[[noreturn]] void applyToPhotoOfAFileHost(const char* photoName, const char* failingStep = nullptr)
{
    // The status for a preparation that went wrong. It is replaced by the application's own once
    // the message loop has ended.
    int status = 100;
    {
        ScratchUserFolders folders;
        RealOpens real;
        RunningApp running;
        auto& component = running.component();
        component.workingSizeLimit = 96.0f;
        const auto photo = folders.scratch.file(photoName);
        // The content is a JPEG whatever the name says, so a photo named .gif opens well and the
        // failure comes at the save, where the name decides.
        writeJpegWithOrientation(photo, 96, 72, 1); // the content decides the type it is read as
        juce::MemoryBlock before, after;
        // Ends at once if the photo could not be prepared, so that such a failure is not mistaken
        // for the one under test.
        if (!photo.loadFileAsData(before) || !component.openImage(photo, false) || !waitForPreview(component))
            std::_Exit(100);
        component.hostTypeForTests = hostLightroom;
        // Kept in a pointer so that it can be left out. It is declared outside the condition
        // because the fault has to last through the save and the loop after it.
        std::unique_ptr<test_support::ScopedRenderFault> fault;
        if (failingStep != nullptr)
            fault =
                std::make_unique<test_support::ScopedRenderFault>(failingStep, test_support::RenderFault::outOfMemory);
        component.saveImage();
        juce::MessageManager::getInstance()->runDispatchLoop(); // until the quit it asked for
        // Read while the program still exists; it is gone at the end of this block.
        status = running.app->getApplicationReturnValue();
        // The bytes are compared, not the file's time: a photo rewritten with the same content
        // would count as left alone. A photo that can no longer be read counts so too.
        const bool replaced = photo.loadFileAsData(after) && after != before;
        // Goes to the standard error because that is the output a death test matches its pattern
        // against.
        std::fprintf(stderr, "the photo was %s\n", replaced ? "replaced" : "left as it was");
    }
    // Stands outside the block, so the program and the scratch folders have been taken down in the
    // ordinary way. It skips the handlers and static destructors an ordinary exit would run.
    std::_Exit(status);
}
} // namespace

TEST(Document, AFileHostLearnsFromTheStandardErrorAndTheExitStatusThatItsPhotoWasNotReplaced)
{
    // In this style the child starts the test program anew and runs to this point, where the fast
    // style forks. A fork copies just the calling thread, which does not go well with a program
    // that has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A type the program does not write: unlike a folder it may not write into, it stops root too.
    EXPECT_EXIT(applyToPhotoOfAFileHost("handed over.gif"),
                testing::ExitedWithCode(GenericAppComponent::automationFailedExitCode),
                "Tamsor: The picture could not be saved as \"[^\"]*/handed over\\.gif\": \\.gif is not a type it "
                "can be saved as\\..*the photo was left as it was");
    // Here the name is of a type that can be saved, and the render is made to run out of memory at
    // the named step. The pattern wants the program's message first and the untouched photo after
    // it.
    EXPECT_EXIT(applyToPhotoOfAFileHost("handed over.jpg", "pastel underpainting"),
                testing::ExitedWithCode(GenericAppComponent::automationFailedExitCode),
                "Tamsor: the drawing could not be made: .*memory.*the photo was left as it was");
}

namespace
{
/** Acts in the place of the user while a modal dialog runs its own message loop. */
struct DialogUser : juce::Timer
{
    // Has to be created before the call that opens the dialog, because that call does not return
    // until the dialog has closed. The steps then run from the dialog's own message loop, one
    // about each 50 ms.
    explicit DialogUser(std::function<bool()> stepUntilDone) : step(std::move(stepUntilDone)) { startTimer(50); }
    void timerCallback() override
    {
        // The step is called again and again until it returns true. It therefore has to cope with
        // being called before the dialog is there and after it has gone.
        if (step())
            stopTimer();
    }
    std::function<bool()> step;
};

template <typename Type> Type* findDescendant(juce::Component& root, const std::function<bool(Type&)>& matches = {})
{
    // Returns the first descendant of the type that the condition accepts. Without a condition the
    // type alone decides, and nullptr means there was none.
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(root, all);
    for (auto* child : all)
        if (auto* typed = dynamic_cast<Type*>(child); typed != nullptr && (!matches || matches(*typed)))
            return typed;
    return nullptr;
}

/** The file dialog on the screen, or nullptr while none shows. */
juce::FileChooserDialogBox* shownFileChooser()
{
    // A dialog is a window of its own on the desktop and no child of the main window, so it has to
    // be looked for there. The first file dialog found decides, even if it is not showing.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(desktop.getComponent(i)))
            return box->isShowing() ? box : nullptr;
    return nullptr;
}

/** A left click through the window's peer, as the system sends it. */
void clickThroughPeer(juce::Component& window, juce::Component& target)
{
    // The peer expects positions in its window's coordinates, so the middle of the target is
    // converted first.
    const auto at = window.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    // Press and release are two events, 30 ms apart by their time stamps. The button is held in
    // the modifiers of the first and not in the second, which is how JUCE recognises the release.
    for (const bool down : {true, false})
        window.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                                           down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)
                                                : juce::ModifierKeys(),
                                           juce::MouseInputSource::defaultPressure,
                                           juce::MouseInputSource::defaultOrientation, time + (down ? 0 : 30));
}
} // namespace

TEST(Document, TheOpenAndSaveDialogsTakeATypedNameAtOnce)
{
    ScratchUserFolders folders;
    const auto folder = folders.scratch.file("pictures");
    ASSERT_TRUE(folder.createDirectory());
    // A single letter is enough as content: the dialog goes by names and the file is not read
    // here.
    ASSERT_TRUE(folder.getChildFile("a photo.png").replaceWithText("x"));
    for (const bool saving : {false, true})
    {
        const juce::String typed = saving ? "drawing" : "a photo.png";
        // Generous limits, so that a loaded machine waits for the focus instead of typing early;
        // they only keep a broken dialog from hanging the test.
        const auto start = juce::Time::getMillisecondCounter();
        juce::uint32 returnedAt = 0;
        auto askedAt = start;
        // Also tells the two cases without a dialog apart: before it has opened this is false and
        // the timer goes on, after it has closed it is true and the timer stops.
        bool typedIn = false;
        juce::String focusedAtStart;
        DialogUser user(
            [&]
            {
                auto* box = shownFileChooser();
                if (box == nullptr)
                    return typedIn;
                if (typedIn)
                {
                    // Return chose nothing: the dialog is closed as cancelled.
                    if (juce::Time::getMillisecondCounter() - returnedAt > 10000)
                        box->exitModalState(0);
                    // Still waiting for Return to take effect. The name must not be typed a second
                    // time.
                    return false;
                }
                // The window takes the system's focus a moment after it shows. The tests share a
                // display without a window manager, and a window of a test beside this one may
                // take the focus meanwhile: then the dialog is brought forward again about once a
                // second, as the user clicks a window that lost it.
                auto* focused = juce::Component::getCurrentlyFocusedComponent();
                // An unsigned counter, so the differences taken from it stay right even when it
                // wraps around.
                const auto now = juce::Time::getMillisecondCounter();
                // Waits until something inside the dialog has the focus, but no longer than 30
                // seconds. After that it types anyway, and the result shows whether the dialog
                // took the keys.
                if ((focused == nullptr || !box->isParentOf(focused)) && now - start < 30000)
                {
                    if (now - askedAt > 1000)
                    {
                        askedAt = now;
                        if (focused == nullptr || (focused != box && !box->isParentOf(focused)))
                            box->toFront(true);
                    }
                    return false;
                }
                focusedAtStart = focused != nullptr ? juce::String(typeid(*focused).name()) : "nothing";
                // Typed as the user types, then Return: keys to the dialog's window, whichever
                // control has the focus.
                for (int i = 0; i < typed.length(); ++i)
                    box->getPeer()->handleKeyPress(juce::KeyPress((int)typed[i], {}, typed[i]));
                // Return stands for the dialog's button, which is how the test sees that a typed
                // name can be confirmed without the mouse.
                box->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
                typedIn = true;
                returnedAt = juce::Time::getMillisecondCounter();
                return false;
            });
        // Blocks in the dialog's loop until it is closed, while the timer above does the typing.
        // The last argument is the extension for a name typed without one, so "drawing" comes back
        // as "drawing.png".
        const auto chosen = browseForFile("Pictures", folder, "*.png", saving, false, "png");
        EXPECT_EQ(chosen.getFullPathName(),
                  folder.getChildFile(saving ? "drawing.png" : "a photo.png").getFullPathName())
            << (saving ? "save" : "open") << ", focus at start in " << focusedAtStart;
    }
}

TEST(Document, TheSaveDialogOffersTheTypesByNameAndTheChosenTypeGivesTheExtension)
{
    ScratchUserFolders folders;
    RealOpens real;
    // A static switch, so it would stay on for later tests. The object below turns it off again
    // even when an ASSERT leaves the test early.
    app_test::RecordingComponent::usesDialogHelper = true;
    struct Restore
    {
        ~Restore() { app_test::RecordingComponent::usesDialogHelper = false; }
    } restore;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 96.0f;
    const auto photo = folders.scratch.file("photo.jpg");
    writeJpegWithOrientation(photo, 96, 72, 1);
    ASSERT_TRUE(component.openImage(photo, false));
    ASSERT_TRUE(waitForPreview(component));

    juce::StringArray offered;
    // Zero until the dialog has been seen. The types count from 1, so a dialog that never came
    // cannot pass for one that had a type selected.
    int preselected = 0;
    juce::String nameAfterChoosingTiff;
    juce::Image shot;
    DialogUser user(
        [&]
        {
            // On the first ticks there may be no dialog yet, and the timer has to go on.
            auto* box = shownFileChooser();
            if (box == nullptr)
                return false;
            auto* types = findDescendant<SxFileTypeChooser>(*box);
            auto* browser = findDescendant<juce::FileBrowserComponent>(*box);
            auto* save = findDescendant<juce::TextButton>(*box, [](juce::TextButton& button)
                                                          { return button.getButtonText() == "Save"; });
            // If a control cannot be found, the dialog is cancelled so that saveImage returns. The
            // checks below then fail, where the test would otherwise hang.
            if (types == nullptr || browser == nullptr || save == nullptr)
            {
                box->exitModalState(0);
                return true;
            }
            for (int i = 0; i < types->getTypeBox().getNumItems(); ++i)
                offered.add(types->getTypeBox().getItemText(i));
            preselected = types->getChosenType();
            shot = box->createComponentSnapshot(box->getLocalBounds());
            // The third type is TIFF. The name is read right after the choice and before another
            // is typed, since what matters is what the choice did to the proposed "photo.jpg".
            types->chooseType(3);
            nameAfterChoosingTiff = browser->getSelectedFile(0).getFileName();
            // Typed without an extension: the file has to become "drawing.tiff" through the chosen
            // type alone, although the open photo is a JPEG.
            browser->setFileName("drawing");
            clickThroughPeer(*box, *save);
            return true;
        });
    // Runs the real dialog and returns after the step above has clicked Save and the file is
    // written. The lists and the snapshot are filled by then.
    component.saveImage();

    EXPECT_EQ(offered, juce::StringArray({"JPG", "PNG", "TIFF"}));
    EXPECT_EQ(preselected, 1) << "the opened JPEG's type";
    EXPECT_EQ(nameAfterChoosingTiff, "photo.tiff") << "the typed name follows the chosen type";
    const auto written = folders.scratch.file("drawing.tiff");
    EXPECT_EQ(component.getLastWrittenPicture(), written);
    ImageRef saved(loadImageFile(written));
    ASSERT_NE(saved, nullptr);
    // The program's loader has to read it as a picture of the photo's width; the extension alone
    // would not show that the drawing was made.
    EXPECT_EQ(saved->width, 96);
    EXPECT_TRUE(test_support::writeSnapshot(shot, "app_save_dialog.png"));
}

TEST(Document, TheOpenDialogOffersAllPicturesAndEachTypeByName)
{
    ScratchUserFolders folders;
    app_test::RecordingComponent::usesDialogHelper = true;
    struct Restore
    {
        ~Restore() { app_test::RecordingComponent::usesDialogHelper = false; }
    } restore;
    RunningApp running;
    auto& component = running.component();
    const auto& folder = folders.scratch.folder;
    // The text file is there to be left out of each list, also of "All", which means all pictures.
    // The upper-case TIF checks that the filter ignores case.
    for (const char* name : {"photo.jpg", "scan.TIF", "drawing.png", "notes.txt"})
        folder.getChildFile(name).replaceWithText("x");

    juce::StringArray offered;
    int preselected = 0;
    // Keyed by the type's number in the dialog, which counts from 1. A type that was never listed
    // gives an empty array and fails its comparison.
    std::map<int, juce::StringArray> listedByType; // the file names the list shows for each choice
    int stage = 0;
    const auto listed = [](juce::FileBrowserComponent& browser)
    {
        // The list behind the browser is asked directly, so the names are those that passed the
        // type's filter, whatever is scrolled into view.
        auto& list = browser.getDisplayComponent()->directoryContentsList;
        juce::StringArray names;
        for (int i = 0; i < list.getNumFiles(); ++i)
            if (!list.getFile(i).isDirectory())
                names.add(list.getFile(i).getFileName());
        // Sorted without regard to case, so that the comparisons do not depend on the order the
        // folder was read in.
        names.sort(true);
        return names;
    };
    DialogUser user(
        [&]
        {
            auto* box = shownFileChooser();
            // No dialog means not yet at stage 0 and finished afterwards, so the timer stops one
            // tick after the dialog has closed.
            if (box == nullptr)
                return stage > 0;
            auto* types = findDescendant<SxFileTypeChooser>(*box);
            auto* browser = findDescendant<juce::FileBrowserComponent>(*box);
            auto* open = findDescendant<juce::TextButton>(*box, [](juce::TextButton& button)
                                                          { return button.getButtonText() == "Open"; });
            if (types == nullptr || browser == nullptr || open == nullptr)
            {
                box->exitModalState(0);
                return true;
            }
            if (stage == 0)
            {
                for (int i = 0; i < types->getTypeBox().getNumItems(); ++i)
                    offered.add(types->getTypeBox().getItemText(i));
                preselected = types->getChosenType();
                // Points the browser at the test's folder. Its content is read in the background,
                // so the step returns and the listing is left to a later tick.
                browser->setRoot(folder);
                stage = 1;
                return false;
            }
            // A list still being filled would show too few names, so this tick is passed over.
            if (browser->getDisplayComponent()->directoryContentsList.isStillLoading())
                return false;
            // Each type in turn, then JPG again to open the photo.
            const int type = types->getChosenType();
            listedByType[type] = listed(*browser);
            // With four types the dialog walks from 1 to 4, one a tick: note the list, choose the
            // next type, come back. At 4 there is no next one and the photo is chosen.
            if (type < types->getTypeBox().getNumItems())
            {
                types->chooseType(type + 1);
                return false;
            }
            types->chooseType(2);
            browser->setFileName("photo.jpg");
            clickThroughPeer(*box, *open);
            // The dialog closes only after this step has returned. The next tick finds it gone and
            // ends the timer.
            return false;
        });
    component.getPhoto();

    EXPECT_EQ(offered, juce::StringArray({"All", "JPG", "PNG", "TIFF"}));
    EXPECT_EQ(preselected, 1) << "All";
    EXPECT_EQ(listedByType[1], juce::StringArray({"drawing.png", "photo.jpg", "scan.TIF"}));
    EXPECT_EQ(listedByType[2], juce::StringArray({"photo.jpg"}));
    EXPECT_EQ(listedByType[3], juce::StringArray({"drawing.png"}));
    EXPECT_EQ(listedByType[4], juce::StringArray({"scan.TIF"}));
    // The files hold no pictures, and this test goes without RealOpens: what counts is the path
    // handed on to be opened, and that it was handed on once.
    EXPECT_EQ(component.openedImages, juce::StringArray(folder.getChildFile("photo.jpg").getFullPathName()));
}

TEST(Document, TheSaveDialogStartsBesideTheOpenPhotoAlsoForANameThatIsNotUtf8OrAfterACancelledGetPhoto)
{
    // A photo named in Latin-1 (old cards) is opened through an alias in the runtime folder, which
    // logout clears: a drawing saved into the alias's folder would be lost.
    ScratchUserFolders folders;
    RealOpens real;
    app_test::RecordingComponent::usesDialogHelper = true;
    struct Restore
    {
        // The answer function captures variables of the test, so it is taken away together with
        // the switch. Left in place, it would be called by a later test with those variables gone.
        ~Restore()
        {
            app_test::RecordingComponent::usesDialogHelper = false;
            setFileDialogTestAnswer(nullptr);
        }
    } restore;
    RunningApp running;
    auto& component = running.component();
    component.workingSizeLimit = 32.0f;
    // Paths are kept as plain bytes throughout this test. A juce::File holds Unicode text and
    // could not carry names that are not UTF-8.
    const std::string base = folders.scratch.folder.getFullPathName().toStdString();
    struct Case
    {
        const char* name;
        // The folder and the stem are the bytes on the disk, while shownStem is how the program
        // shows the same stem, in valid UTF-8.
        std::string folder, stem, shownStem;
    };
    // The byte E0 is "à" in Latin-1, which is C3 A0 in UTF-8. In the third name C3 would start a
    // pair, but "(" cannot follow it, so it is taken as the Latin-1 letter "Ã", C3 83. The folder
    // of that case is not valid UTF-8 either.
    const Case cases[] = {
        {"UTF-8 name", base, "photo", "photo"},
        {"Latin-1 name", base, "voil\xe0-photo", "voil\xc3\xa0-photo"},
        {"invalid UTF-8 name in a folder of such a name", base + "/d\xff\xfessins", "x\xc3(-photo", "x\xc3\x83(-photo"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::mkdir(c.folder.c_str(), 0700);
        const std::string photo = c.folder + "/" + c.stem + ".jpg";
        const auto written = folders.scratch.file("written.jpg");
        // Written under a plain name first and then renamed by its bytes, since the helper takes a
        // juce::File.
        writeJpegWithOrientation(written, 32, 24, 1);
        ASSERT_EQ(::rename(written.getFullPathName().toRawUTF8(), photo.c_str()), 0);
        // fileFromOutside turns the raw bytes into a file the program can work with. pathBytesOf
        // goes the other way, and the checks below use it to get real paths back.
        ASSERT_TRUE(component.openImage(platform::fileFromOutside(photo), false));
        ASSERT_TRUE(waitForPreview(component));

        for (const bool afterCancelledGetPhoto : {false, true})
        {
            SCOPED_TRACE(afterCancelledGetPhoto ? "after Get Photo was cancelled" : "after the open");
            if (afterCancelledGetPhoto)
            {
                // An empty file is what a cancelled dialog gives. The cancelled open must not
                // change where the next save starts.
                setFileDialogTestAnswer([](const SxFileDialogRequest&) { return juce::File(); });
                component.getPhoto();
                setFileDialogTestAnswer(nullptr);
            }
            // The user types a bare name and saves: it goes into the folder the dialog started in.
            // (Answered here for brevity: the framework's own file list reads and draws names that
            // are not UTF-8 safely since its patch, FrameworkText checks it.)
            juce::File proposed;
            // Notes where the dialog would have started and answers with a bare name in the same
            // folder. That file inherits its folder from the proposal, so a start in the wrong
            // folder would lead the drawing there.
            setFileDialogTestAnswer(
                [&](const SxFileDialogRequest& request)
                {
                    proposed = request.start;
                    return request.start.getSiblingFile("typed drawing");
                });
            component.saveImage();
            // The answer refers to a variable of this round, so it is removed before the round
            // ends.
            setFileDialogTestAnswer(nullptr);

            // The folder has to keep its original bytes, because it must lead to the real place on
            // the disk. The stem alone appears in its readable form, as it is merely a proposed
            // name.
            EXPECT_EQ(platform::pathBytesOf(proposed), c.folder + "/" + c.shownStem + ".jpg");
            const std::string drawing = c.folder + "/typed drawing.jpg";
            struct stat info
            {
            };
            // Asks the system with the raw bytes and not through the program, so the drawing is
            // proven to be in the real folder and not in one that looks the same. It is deleted
            // afterwards, so the second round has to write its own.
            EXPECT_EQ(::stat(drawing.c_str(), &info), 0) << "the drawing lies beside the photo";
            EXPECT_EQ(platform::pathBytesOf(component.getLastWrittenPicture()), drawing);
            ::unlink(drawing.c_str());
        }
        ::unlink(photo.c_str());
    }
    ::rmdir(cases[2].folder.c_str());
}
