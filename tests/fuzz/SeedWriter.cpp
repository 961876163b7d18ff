// Writes the fuzz targets' seed corpora: small valid files made by the program's own writers (and,
// where the program writes none, by the photo fixtures of the tests), plus the inputs that once
// showed the readers' faults.
//   fuzz_seed_writer FOLDER     (FOLDER/<target>/<name>; tests/fuzz/corpus in the repository)
#include "BundlePacker.h"
#include "app/AppSettingsFile.h"
#include "app/HandOverFile.h"
#include "app/ProjectFiles.h"
#include "app/StartupLayerSettings.h"
#include "app/presets/PresetFile.h"
#include "foundation/PointList.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPlacement.h"
#include "foundation/SxPlistDictionary.h"
#include "foundation/SxPropertySet.h"
#include "foundation/SxRawImageFormat.h"
#include "foundation/SxSegment.h"
#include "foundation/SxTextCipher.h"
#include "imaging/SxStroke.h"
#include "layers/CanvasEffectV2.h"
#include "layers/ChalkEffect.h"
#include "layers/LayerManager.h"
#include "layers/LayerRegistry.h"
#include "layers/PastelEffect.h"
#include "layers/StaticImageLayer.h"
#include "services/online/OnlineFiles.h"
#include "services/online/SxAdvertisement.h"
#include "services/online/SxNews.h"
#include "services/updater/UpdaterSettings.h"
#include "tests/foundation/PhotoFixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>

namespace
{
using fixtures::Bytes;

// The corpus folder. It is set in main before the first seed call, and the seed overloads write
// below it.
juce::File root;

// The other overloads end here. A seed of the same name is replaced, so a second run refreshes the
// corpus in place. JUCE deletes the target when the size is zero, so an empty block, such as
// fileBytes gives for an unreadable file, leaves no seed.
void seed(const char* target, const juce::String& name, const void* data, size_t size)
{
    const juce::File folder = root.getChildFile(target);
    folder.createDirectory();
    folder.getChildFile(name).replaceWithData(data, size);
}

void seed(const char* target, const juce::String& name, const Bytes& bytes)
{
    seed(target, name, bytes.data(), bytes.size());
}

void seed(const char* target, const juce::String& name, const juce::String& text)
{
    // Stores the UTF-8 bytes without the terminating zero, so the target sees just the text.
    seed(target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void seed(const char* target, const juce::String& name, const juce::MemoryBlock& block)
{
    seed(target, name, block.getData(), block.getSize());
}

// Each channel is cut to eight bits: (2, 1) gives 80, 50, 160, 225, while x = 7 gives a red of 280
// - 256 = 24. Alpha falls by 30 a row, so rows below the first are translucent and the seeds
// exercise the alpha paths.
juce::Colour gradient(int x, int y)
{
    return juce::Colour(uint8_t(x * 40), uint8_t(y * 50), uint8_t(200 - x * 20), uint8_t(255 - y * 30));
}

juce::Image smallPicture(int w, int h)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y, gradient(x, y));
    return image;
}

juce::MemoryBlock encoded(juce::ImageFileFormat& format, const juce::Image& image)
{
    // The block returned is a copy of just the bytes written, without the spare room the stream
    // keeps.
    juce::MemoryOutputStream out;
    format.writeImageToStream(image, out);
    return out.getMemoryBlock();
}

// The result of the load is not passed on: a file that cannot be read gives an empty block.
juce::MemoryBlock fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

// The caller owns the result and must release it. The bytes follow a fixed pattern, four to a
// pixel, and wrap at 256 (i = 7 gives 259 - 256 = 3), so each run writes the same seed.
SxImageRgbaBytes* colourImage(int w, int h)
{
    auto* image = new SxImageRgbaBytes(w, h);
    for (int i = 0; i < w * h * 4; ++i)
        image->data[i] = uint8_t(i * 37);
    return image;
}

// Like colourImage, but with one byte to a pixel; the caller releases this one too.
SxImageAlphaByte* alphaImage(int w, int h)
{
    auto* image = new SxImageAlphaByte(w, h);
    for (int i = 0; i < w * h; ++i)
        image->data[i] = uint8_t(i * 53);
    return image;
}

/** The text after a first byte that the target reads as a choice (form, fitting mode). */
juce::MemoryBlock afterChoice(uint8_t choice, const juce::String& text)
{
    juce::MemoryBlock block(&choice, 1);
    block.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return block;
}

juce::String xmlText(const SxPropertySet& set)
{
    return set.createXml()->toString();
}

// One Exif block is used three times: alone for the Exif reader, and inside a JPEG for both the
// section reader and the decoder. Formats whose writers need a path go through one scratch file,
// which is read back before the next write.
void writePhotoSeeds(const juce::File& scratch)
{
    fixtures::ExifBuilder intel(false);
    const int ifd0 = intel.addDirectory();
    intel.addShorts(ifd0, 0x0112, {6});
    intel.addRationals(ifd0, 0x011A, {{300, 1}});
    intel.addRationals(ifd0, 0x011B, {{300, 1}});
    intel.addShorts(ifd0, 0x0128, {2});
    intel.addText(ifd0, 0x010F, "Camera");
    const int exifDir = intel.addDirectory();
    // The second directory is reached only through this link, so its number must be known before
    // the link is added.
    intel.addLink(ifd0, 0x8769, exifDir);
    intel.addRationals(exifDir, 0x829A, {{1, 125}});
    intel.addShorts(exifDir, 0x8827, {200});
    seed("exif", "intel-orientation-6", intel.section());
    fixtures::ExifBuilder motorola(true);
    const int first = motorola.addDirectory();
    motorola.addShorts(first, 0x0112, {3});
    motorola.addText(first, 0x0132, "2024:01:02 03:04:05");
    seed("exif", "motorola-orientation-3", motorola.section());

    const auto quadrants = [](int x, int y) { return fixtures::quadrantColour(x, y, 8, 8); };
    const Bytes jpeg = fixtures::writeJpeg(8, 8, quadrants);
    // Built from the plain JPEG, so the two files differ only in the inserted segments: the Exif
    // payload and a comment.
    const Bytes withExif = fixtures::insertSegments(
        jpeg, {fixtures::segment(0xE1, intel.payload()), fixtures::segment(0xFE, fixtures::textBytes("note"))});
    seed("jpeg_sections", "exif-and-comment.jpg", withExif);
    seed("jpeg_sections", "plain.jpg", jpeg);
    seed("image_jpeg", "exif-orientation-6.jpg", withExif);
    seed("image_jpeg", "progressive.jpg", fixtures::writeJpeg(16, 8, quadrants, 80, true));
    seed("image_jpeg", "cmyk.jpg", fixtures::writeCmykJpeg(8, 8, 10, 200, 30, 0));
    seed("image_jpeg", "ycck.jpg", fixtures::writeCmykJpeg(8, 8, 10, 200, 30, 20, fixtures::CmykStorage::adobeYcck));
    SxJPEGImageFormat jpegFormat;
    seed("image_jpeg", "written.jpg", encoded(jpegFormat, smallPicture(9, 7)));

    SxPNGImageFormat pngFormat;
    seed("image_png", "written.png", encoded(pngFormat, smallPicture(5, 4)));
    fixtures::PngWriteOptions palette;
    palette.colourType = 3; // palette
    palette.interlaced = true;
    palette.transparentPaletteEntry = true;
    palette.writePhys = true;
    // PNG counts pixels per metre: 300 dpi is 300 / 0.0254, about 11811.
    palette.physX = palette.physY = 11811;
    seed("image_png", "palette-interlaced-phys.png", fixtures::writePng(palette, gradient));
    fixtures::PngWriteOptions grey;
    grey.colourType = 0;
    grey.bitDepth = 16;
    seed("image_png", "grey-16.png", fixtures::writePng(grey, gradient));

    seed("image_gif", "plain.gif", fixtures::writeGif(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}));
    seed("image_gif", "transparent.gif", fixtures::writeGif(3, 3, {0, 1, 2, 3, 0, 1, 2, 3, 0}, 3));

    const juce::File tiff = scratch.getChildFile("seed.tif");
    auto* tiffImage = colourImage(6, 5);
    saveTiffFile(*tiffImage, tiff, 300, 300);
    tiffImage->release();
    seed("image_tiff", "written.tif", fileBytes(tiff));
    fixtures::TiffWriteOptions lzw;
    lzw.bigEndian = true;
    lzw.compression = 5; // LZW
    lzw.orientation = 8;
    lzw.resolutionUnit = 3;
    // With unit 3, which TIFF defines as the centimetre, 118 comes to 118 x 2.54, about 299.7 dpi.
    lzw.xResolution = lzw.yResolution = 118;
    // Overwrites the scratch file of the seed above, whose bytes have already been copied out.
    fixtures::writeTiff(tiff, 7, 4, gradient, lzw);
    seed("image_tiff", "big-endian-lzw-orientation-8.tif", fileBytes(tiff));

    RAWJuceImageFormat raw;
    seed("image_jra", "written.jra", encoded(raw, smallPicture(4, 3)));
    // The conversion to RGB drops the alpha channel, so the writer also gets a picture without
    // one.
    seed("image_jra", "opaque.jra", encoded(raw, smallPicture(3, 3).convertedToFormat(juce::Image::RGB)));
}

// Makes one stack and stores it in each form: the current file with and without a thumbnail, the
// version 2 pair stream and a plain property list. The damaged files come last, because one of
// them is made from the first good one.
void writePresetSeeds(const juce::File& scratch)
{
    SxPropertySet stack;
    stack.setInt("LayerCount", 1);
    stack.setInt("SelectedLayer", 1);
    stack.setString("ClassName1", "ChalkEffect");
    stack.setString("EffectDictionary1", "<plist><dict><key>size</key><string>4</string></dict></plist>");
    stack.setInt("SubLayerCount1", 0);

    // A small thumbnail keeps the seed short; the reader does not care about its size.
    SxImageRgbaBytes render(24, 16);
    render.fill(0x3060a0ffu);
    const juce::Image thumbnail = presets::makePresetThumbnail(render).rescaled(40, 40);
    const juce::File folder = scratch.getChildFile("presets");
    // The preset's name becomes the file name, with .pre for an effect and .prel for a layer
    // preset. A failed save writes no seed.
    if (presets::savePresetFile(folder, "Chalk 01", presets::effectPreset, stack, thumbnail))
        seed("preset_file", "version-3.pre", fileBytes(folder.getChildFile("Chalk 01.pre")));
    if (presets::savePresetFile(folder, "Layers", presets::layerPreset, stack, {}))
        seed("preset_file", "version-3-no-thumbnail.prel", fileBytes(folder.getChildFile("Layers.prel")));

    // Put together by hand: the magic number, then the pairs as the set streams them.
    juce::MemoryOutputStream version2;
    version2.writeInt(presets::version2Magic);
    stack.writeToStream(version2);
    seed("preset_file", "version-2.pre", version2.getMemoryBlock());
    seed("preset_file", "plist.pre", stack.createXml()->toString());
    // A thumbnail offset far past the end, and a pair count far beyond the data.
    juce::MemoryBlock pastEnd = fileBytes(folder.getChildFile("Chalk 01.pre"));
    // The block is empty if the save above failed, and the changes below would then write outside
    // it.
    if (pastEnd.getSize() > 12)
    {
        // Sets the lowest and highest bytes of the little-endian offset in bytes 4 to 7. Whatever
        // the two middle bytes hold, the offset is then at least 0x7F0000FF, more than two
        // thousand million.
        pastEnd[4] = (char)0xff;
        pastEnd[7] = (char)0x7f;
        seed("preset_file", "fault-offset-past-end.pre", pastEnd);
    }
    // The count bytes FF FF FF 7F are 2147483647 in little-endian order, but only the pair k, v
    // follows. A reader that reserves room by the count fails here.
    const uint8_t hugeCount[] = {'V', 'E', 'R', '2', 0xff, 0xff, 0xff, 0x7f, 'k', 0, 'v', 0};
    seed("preset_file", "fault-huge-count.pre", hugeCount, sizeof(hugeCount));
}

// Packs a small tree with a picture, a text file and an options file that lies beside the folder
// it is named after.
void writeBundleSeeds(const juce::File& scratch)
{
    const juce::File tree = scratch.getChildFile("bundles");
    const juce::File paper = tree.getChildFile("Paper");
    paper.createDirectory();
    SxPNGImageFormat png;
    const juce::MemoryBlock grain = encoded(png, smallPicture(4, 4));
    paper.getChildFile("Grain.png").replaceWithData(grain.getData(), grain.getSize());
    paper.getChildFile("Notes.txt").replaceWithText("plain entry");
    tree.getChildFile("Paper_optionData.txt").replaceWithText("grain 0.5 name \"Rough paper\"");
    const juce::File bundle = scratch.getChildFile("bundle.bin");
    // Both versions are packed to the same path, so each is copied into the corpus before the next
    // pass. A packing problem is printed and the loop goes on.
    for (const int version : {0, 1})
    {
        const std::string problem = bundle::packBundles({tree.getFullPathName().toStdString()},
                                                        bundle.getFullPathName().toStdString(), version);
        if (!problem.empty())
            std::fprintf(stderr, "bundle: %s\n", problem.c_str());
        seed("content_bundle", "version-" + juce::String(version) + ".bin", fileBytes(bundle));
    }
}

// Stores one set in its stream, file and XML forms, so that their readers start from the same
// pairs. The set covers text beyond ASCII, a negative number, a fraction, a flag, a colour and a
// nested set.
void writePropertySetSeeds(const juce::File& scratch)
{
    SxPropertySet set;
    set.setString("name", juce::String::fromUTF8("Kr\xc3\xa9ta \xe2\x9c\x8e"));
    set.setInt("count", -12);
    set.setFloat("opacity", 0.75f);
    set.setBool("visible", true);
    set.setColour("paper", 0xfff0e8d0u);
    SxPropertySet nested;
    nested.setFloat("x", 3.5f);
    set.setPropertySetValue("nested", nested);

    juce::MemoryOutputStream stream;
    set.writeToStream(stream);
    seed("property_stream", "pairs", stream.getMemoryBlock());
    // A value that is not UTF-8 after a good pair, and a count far beyond the data.
    const uint8_t badText[] = {1, 0, 0, 0, 1, 0, 0, 0, 'k', 2, 0, 0, 0, 0xc3, 0x28};
    // The value's length of 2 is right, but its bytes are C3 28: C3 opens a two-byte sequence and
    // 28 is not a continuation byte (80 to BF). Only the check of the text can refuse it.
    seed("property_stream", "fault-value-not-utf8", badText, sizeof(badText));
    // Both numbers are 2147483647 and a single byte follows, so neither can be met by the data.
    const uint8_t hugeCount[] = {0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f, 'k'};
    seed("property_stream", "fault-huge-counts", hugeCount, sizeof(hugeCount));

    const juce::File prop = scratch.getChildFile("record.prop");
    for (const bool compress : {false, true})
    {
        set.writePropFile(prop, compress);
        seed("prop_file", compress ? "compressed.prop" : "plain.prop", fileBytes(prop));
    }

    // A copy, so the images do not get into the set that the other forms were made from.
    SxPropertySet withImages = set;
    auto* colour = colourImage(3, 2);
    auto* alpha = alphaImage(2, 2);
    withImages.addImage(colour, "colour.png");
    withImages.addAlphaImage(alpha, "alpha.png");
    // These references are given up once both images are added; the XML below is made from the set
    // alone.
    colour->release();
    alpha->release();
    seed("property_xml", "pairs-and-images.xml", xmlText(withImages));
    // The framework's parser looped for ever on the first and read past the end of the second.
    seed("property_xml", "fault-endless-parse.xml",
         juce::String("<c><?"
                      "?>t"));
    seed("property_xml", "fault-open-character-reference.xml", juce::String("<x>&#x"));
    // The number before the dot is the byte count of the base-64 data. A count of -1 turns into a
    // huge size if it is taken as unsigned.
    seed("property_xml", "fault-base64-count.xml",
         juce::String("<plist><dict><key>propertyImageCount</key><string>1</string>"
                      "<key>propertyImage0_data</key><string>-1.AAAA</string></dict></plist>"));

    SxPlistDictionary dictionary;
    dictionary.addString("name", "Tamsor");
    dictionary.addInteger("launches", 7);
    dictionary.addFloat("zoom", 1.5f);
    dictionary.addBool("firstRun", false);
    const juce::File plist = scratch.getChildFile("list.plist");
    // This writer works on a path, so the seed is read back from the scratch file.
    dictionary.saveToFile(plist);
    seed("plist", "written.plist", fileBytes(plist));
}

// The first byte of each seed chooses the reader: 0 for the image block, 1 for a raw file, 2 for a
// swap file and 3 for a property set as XML. The image data behind it comes from the same 4 x 3
// picture, except in the forged set.
void writeStoredImageSeeds()
{
    auto* colour = colourImage(4, 3);
    juce::MemoryOutputStream block;
    block.writeByte(0);
    colour->writeToStream(block);
    seed("stored_images", "imag-block", block.getMemoryBlock());

    colour->saveRawFile("seed.raw");
    // saveRawFile takes a bare name and puts the file in the process folder, so it is read back
    // from there.
    const juce::MemoryBlock stored = fileBytes(getSxProcessFolder().getChildFile("seed.raw"));
    juce::MemoryBlock rawFile;
    rawFile.append("\x01", 1);
    rawFile.append(stored.getData(), stored.getSize());
    seed("stored_images", "raw-file", rawFile);
    // Only the choice byte changes: the same stored bytes now go through the swap-file reader.
    rawFile[0] = 2;
    seed("stored_images", "swap-file", rawFile);

    for (const bool plain : {false, true})
    {
        SxPropertySet set;
        colour->saveToPropertySet(set, "image", plain);
        seed("stored_images", plain ? "set-plain" : "set-compressed", afterChoice(3, xmlText(set)));
    }
    // Width times height times four bytes is 1.6e19, past the signed 64-bit limit of about 9.2e18,
    // so a size computed without a check overflows. The data text claims 2000000000 bytes and has
    // four characters.
    SxPropertySet forged;
    forged.setString("image_width", "2000000000");
    forged.setString("image_height", "2000000000");
    forged.setString("image_data", "2000000000.AAAA");
    seed("stored_images", "fault-forged-sizes", afterChoice(3, xmlText(forged)));
    colour->release();
    // Removes the whole application data folder, with the raw file in it, so nothing kept there
    // outlasts this function.
    getSxAppDataFolder().deleteRecursively();
}

// Covers points, placements, segments and strokes. Most records are saved into a parent set under
// a key and then taken out as the text the parent holds, which is what the readers are given.
void writeGeometrySeeds()
{
    PointList points;
    // x grows by 7.5 while y repeats every three points: i = 4 gives (40, 24).
    for (int i = 0; i < 6; ++i)
        points.add(SxPoint(10.0f + i * 7.5f, 20.0f + (i % 3) * 4.0f));
    SxPropertySet parent;
    points.saveToPropertySet(parent, "points");
    seed("point_list", "blob", parent.getValue("points", {}));
    // The second form of a point list: a count and a numbered key for each coordinate, in place of
    // one encoded value.
    SxPropertySet items;
    items.setInt("Count", 2);
    items.setFloat("Item=0ValueX", 1.0f);
    items.setFloat("Item=0ValueY", 2.0f);
    items.setFloat("Item=1ValueX", 30.0f);
    items.setFloat("Item=1ValueY", 40.0f);
    seed("point_list", "numbered-items.xml", xmlText(items));
    // Forged byte counts the framework's base-64 decoder took as they stood (2^64 and 2 GB).
    seed("point_list", "fault-negative-count", juce::String("-1."));
    seed("point_list", "fault-two-gigabytes", juce::String("2000000000.A"));
    // Each coordinate fits a float, whose limit is about 3.4e38, but the width between them is
    // 6e38. A bounding box computed in float becomes infinite.
    PointList far;
    far.add(SxPoint(-3.0e38f, 0.0f));
    far.add(SxPoint(3.0e38f, 1.0e30f));
    SxPropertySet farParent;
    far.saveToPropertySet(farParent, "points");
    seed("point_list", "fault-far-apart-points", farParent.getValue("points", {}));

    SxPlacement placement(300, 200, 120, 80);
    placement.orientation = 0.4;
    SxPropertySet placed;
    placement.saveToPropertySet(placed, "record", 640, 480, 1);
    // The first byte repeats the last argument of the save, 1 here and 0 below, so the target
    // reads each record in the form it was written in. The next save uses the same key, so this
    // record is taken out first.
    seed("placement", "normalised.xml", afterChoice(1, placed.getValue("record", {})));
    placement.saveToPropertySet(placed, "record", 640, 480, 0);
    seed("placement", "canvas-size.xml", afterChoice(0, placed.getValue("record", {})));
    // 1e300 and 1e40 fit a double but not a float, nan fails every comparison, and the twenty
    // nines are past the 64-bit integers.
    SxPropertySet wild;
    wild.setString("transform.center.x", "1e300");
    wild.setString("transform.scale.x", "nan");
    wild.setString("transform.scale.y", "1e40");
    wild.setString("origImageSize.x", "99999999999999999999");
    seed("placement", "fault-numbers-past-float.xml", afterChoice(2, xmlText(wild)));
    SxPropertySet segmentParent;
    SxSegment(1, 2, 300, 400).saveToPropertySet(segmentParent, "record");
    seed("placement", "segment.xml", afterChoice(0, segmentParent.getValue("record", {})));

    SxStroke stroke(points, SxPixel{255, 200, 40, 30}, 0.8f);
    stroke.setDiameter(12.0f);
    SxPropertySet strokeParent;
    stroke.saveToPropertySet(strokeParent, "stroke");
    seed("stroke_record", "stroke.xml", strokeParent.getValue("stroke", {}));
    // A square of this side has 46000 x 46000 = 2116000000 pixels, just under 2^31, so a 32-bit
    // size overflows as soon as a pixel takes more than one byte. The record replaces the one
    // saved above under the same key.
    stroke.setDiameter(46000.0f);
    stroke.saveToPropertySet(strokeParent, "stroke");
    seed("stroke_record", "fault-huge-diameter.xml", strokeParent.getValue("stroke", {}));
}

void writeSpriteAndCipherSeeds()
{
    SxPropertySet sheet;
    sheet.setInt("count", 2);
    const char* names[] = {"stroke-a", "stroke-b"};
    // Entries are numbered from 1, while the array starts at 0: "1_" is stroke-a at x = 0 and "2_"
    // is stroke-b at x = 32.
    for (int i = 1; i <= 2; ++i)
    {
        const juce::String prefix = juce::String(i) + "_";
        sheet.setString(prefix + "name", names[i - 1]);
        sheet.setInt(prefix + "x", (i - 1) * 32);
        sheet.setInt(prefix + "y", 0);
        sheet.setInt(prefix + "width", 32);
        sheet.setInt(prefix + "height", 32);
    }
    seed("sprite_sheet", "two-entries.xml", xmlText(sheet));
    // 3.1e9 is past the largest 32-bit int, 2147483647, and inf and nan have no integer value at
    // all. Only the count changes; the two good entries stay in the sheet.
    for (const char* count : {"3.1e9", "inf", "nan"})
    {
        sheet.setString("count", count);
        seed("sprite_sheet", juce::String("fault-count-") + count + ".xml", xmlText(sheet));
    }

    const juce::String key = "k3y";
    const juce::String shader = "uniform sampler2D tex;\nvoid main() { gl_FragColor = texture2D(tex, vec2(0.5)); }\n";
    const juce::String stored = encipherString(key, shader);
    // The layout that splitAtFirstZero takes apart: the key, a zero byte, then the enciphered
    // text. The zero is appended with its length, because as a C string it would be empty.
    juce::MemoryBlock keyAndText;
    keyAndText.append(key.toRawUTF8(), key.getNumBytesAsUTF8());
    keyAndText.append("\0", 1);
    keyAndText.append(stored.toRawUTF8(), stored.getNumBytesAsUTF8());
    seed("text_decipher", "shader", keyAndText);
}

void writeOnlineSeeds(const juce::File& scratch)
{
    // Each feed's answer and cache file is a property set's XML form, as the caches are written.
    const auto feedSeed = [&](const char* target, const char* name, const SxPropertySet& set)
    {
        // The scratch file has the seed's name, so a later feed with the same name replaces it;
        // its bytes are copied at once.
        const juce::File file = scratch.getChildFile(name);
        services::writePropertySetFile(file, set);
        seed(target, name, fileBytes(file));
    };

    services::SxHalvNotification notification("https://example.com/notification.plist");
    notification.notificationId = "spring-2026";
    notification.picture = smallPicture(6, 4);
    notification.productListText = "com.halvane.other, com.halvane.third";
    notification.pictureAddress = "https://example.com/spring.jpg";
    notification.targetAddress = "https://example.com/spring";
    // One set serves all the feeds below. It is cleared before each new record, or pairs of the
    // last one would end up in the next seed.
    SxPropertySet set;
    notification.saveToPropertySet(set);
    feedSeed("notification_feed", "reminder.plist", set);

    services::SxNewsObject item("https://example.com/news/12-brushes.plist");
    item.newsNumber = 12;
    item.inclusionText = "com.halvane.tamsor";
    item.pictureAddress = "https://example.com/news/12.jpg";
    item.targetAddress = "https://example.com/brushes";
    item.picture = smallPicture(5, 3);
    set.clear();
    item.saveToPropertySet(set);
    feedSeed("news_feed", "12-brushes.newsObject", set);
    // Mixes CRLF and LF line ends as well as https and http addresses, so the list reader meets
    // both kinds in one file.
    seed("news_feed", "list.txt",
         juce::String("https://example.com/news/12-brushes.plist\r\nhttp://example.com/news/13-paper.plist\n"));

    set.clear();
    set.setInt("amountOfRecommendedApps", 2);
    feedSeed("recommended_apps", "list.plist", set);
    set.clear();
    set.setString("bundleID", "com.halvane.other");
    set.setString("productName", "Other");
    set.setString("IconURL", "https://example.com/other.png");
    set.setString("itunesURL", "https://example.com/ios");
    set.setString("DROIDURL", "https://example.com/android");
    set.setString("blacklistString", "com.halvane.tamsor");
    feedSeed("recommended_apps", "0.plist", set);
}

void writeUpdaterSeeds()
{
    // These calls write to the settings file at UserFilePath, not to the scratch folder.
    updater::UpdaterSettings::WriteBool("CheckForUpdates", true);
    updater::UpdaterSettings::WriteValue("LastCheckTime", std::int64_t(1765500000));
    updater::UpdaterSettings::WriteValue("UpdateInterval", std::int64_t(86400));
    updater::UpdaterSettings::WriteValue("SkipThisVersion", std::string("1.2.0b1"));
    const juce::File settings(updater::UpdaterSettings::UserFilePath());
    seed("updater_settings", "Updater.conf", fileBytes(settings));
    // Deleted after its bytes are copied, so the settings made up here do not stay on the machine.
    settings.deleteFile();

    // The checker has no writer of feeds: the server writes them.
    seed("appcast", "feed.xml",
         juce::String("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                      "xmlns:sparkle=\"http://www.halvane.com/xml-namespaces/appcast\"><channel><title>Tamsor</title>"
                      "<item><title>1.2.0</title><sparkle:releaseNotesLink>https://example.com/notes"
                      "</sparkle:releaseNotesLink><sparkle:minimumSystemVersion>4.19</sparkle:minimumSystemVersion>"
                      "<enclosure url=\"https://example.com/t.run\" sparkle:version=\"1.2.0\" "
                      "sparkle:shortVersionString=\"1.2\" sparkle:os=\"linux\" length=\"1234\" "
                      "sparkle:installerArguments=\"--quiet\"/></item>"
                      "<item><title>1.2.0b1</title><link>https://example.com/</link>"
                      "<description><![CDATA[<b>new</b>]]></description>"
                      "<enclosure url=\"https://example.com/w.exe\" sparkle:version=\"1.2.0b1\" "
                      "sparkle:os=\"windows\"/></item></channel></rss>\n"));
}

class SeedAppDelegate : public SxAppDelegate
{
public:
    juce::String getAppName() const override { return "TamsorSeeds"; }
};
} // namespace

// Writes the three forms of a project file. The first goes through the program's own writers; the
// other two are streamed by hand.
void writeProjectSeeds(const juce::File& scratch)
{
    // A current-form project as the program writes it: two layers' keys, two colours, a photo.
    SxPropertySet set;
    set.setInt("LayerCount", 1);
    set.setInt("SelectedLayer", 0);
    set.setString("ClassName0", "ChalkEffect");
    set.setString("EffectDictionary0", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist><dict><key>layerName</key>"
                                       "<string>Chalk</string></dict></plist>");
    set.setInt("totalColors", 2);
    // Makes the keys ColorRed0 to ColorAlpha1; the four channels of a colour share one value, 40
    // for the first and 80 for the second.
    for (int i = 0; i < 2; ++i)
        for (const char* channel : {"ColorRed", "ColorGreen", "ColorBlue", "ColorAlpha"})
            set.setInt(channel + juce::String(i), 40 * (i + 1));
    SxImageRgbaBytes photo(smallPicture(6, 4));
    writeProjectDocumentProperties(set, photo, {300.0f, 300.0f});
    const auto current = scratch.getChildFile("current.hhp");
    writeProjectFile(current, set);
    juce::MemoryBlock bytes;
    current.loadFileAsData(bytes);
    seed("project_file", "current.hhp", bytes);

    // The older form: an int32, the stack as XML text, a zero byte, an image block.
    juce::MemoryOutputStream old;
    // JUCE's writeString ends the text with the zero byte that separates it from the image block.
    // The set already holds the photo's properties here, so the XML has them too.
    old.writeInt(1);
    old.writeString(set.createXml()->toString());
    photo.writeToStream(old);
    seed("project_file", "older.hhp", old.getMemoryBlock());

    // A wide photo in the plain form.
    SxPropertySet wide;
    writeProjectDocumentProperties(wide, SxImageRgbaBytes(smallPicture(3, 2)), {72.0f, 72.0f});
    // The photo's data value is taken out before the same name is saved in the plain form, so that
    // the plain save alone supplies the pixels.
    wide.removeValue("ORIG_IMAGE_data");
    SxImageRgbaBytes(smallPicture(3, 2)).saveToPropertySet(wide, "ORIG_IMAGE", true);
    juce::MemoryOutputStream plain;
    plain.writeInt(projectFileTag);
    wide.writeToStream(plain);
    seed("project_file", "plain image.hhp", plain.getMemoryBlock());
}

/** A stack of the program's effects as the application keeps it: the paper and a chalk layer over
    a small picture, saved by the layer manager. */
SxPropertySet savedEffectStack()
{
    // The registry is given the addresses of these locals, so clearLayerRegistries must run before
    // the function returns. The layers are created by class name, which needs the prototypes
    // registered first.
    CanvasEffectV2 paper;
    ChalkEffect chalk;
    PastelEffect pastel;
    registerLayerPrototype(&paper);
    registerLayerPrototype(&chalk);
    registerLayerPrototype(&pastel);
    SxPropertySet saved;
    {
        // The inner block ends the manager's life while the prototypes are still registered.
        LayerManager manager;
        auto* imageLayer = new StaticImageLayer();
        SxImageRgbaBytes picture(smallPicture(12, 8));
        imageLayer->picture = &picture;
        manager.appendLayer(imageLayer);
        for (const char* name : {"CanvasEffectV2", "ChalkEffect", "PastelEffect"})
            manager.appendLayer(createLayerByClassName(name));
        // The picture is layer 0 and the paper layer 1, so layer 2 is the chalk.
        manager.selectLayer(manager.getLayer(2), true);
        manager.saveLayerStack(saved, LayerPersistOptions{});
    }
    clearLayerRegistries();
    return saved;
}

// Both startup stacks come from one saved stack, and the chalk text goes into the settings file as
// well, so that file carries a whole XML document as a value.
void writeSettingsSeeds()
{
    const SxPropertySet stack = savedEffectStack();
    seed("startup_layers", "paper-chalk-pastel.xml", startupLayerSettingsText(stack));
    SxPropertySet chalkOnly;
    chalkOnly.setInt("LayerCount", 1);
    chalkOnly.setInt("SelectedLayer", 1);
    // Chalk is entry 2 in the full stack and becomes entry 1 here, because it is now the only
    // layer; class name and settings must move together.
    chalkOnly.setString("ClassName1", stack.getValue("ClassName2"));
    chalkOnly.setString("EffectDictionary1", stack.getValue("EffectDictionary2"));
    seed("startup_layers", "chalk.xml", startupLayerSettingsText(chalkOnly));

    // The settings file as the application writes it.
    const auto options = appSettingsOptions("TamsorSeeds");
    {
        // The block closes the settings object before the file is read back. saveIfNeeded puts the
        // values on disk, without which there might be no file to read.
        const auto settings = openAppSettings(options);
        auto* values = settings->getUserSettings();
        values->setValue("lastVersionNumber", 65799);
        values->setValue("freshProject", true);
        values->setValue("RenderSize", 2);
        values->setValue("layerSplitterBarSize", -0.25);
        values->setValue("presetFavString", "Chalk 01|Pastel 03|");
        values->setValue("ImagePath", "/home/someone/Pictures/photo.jpg");
        values->setValue("startupLayerSettings", startupLayerSettingsText(chalkOnly));
        settings->saveIfNeeded();
    }
    seed("settings_file", "settings.plist", fileBytes(options.getDefaultFile()));
    // The file lies where an application of that name keeps its settings, so it is removed once
    // copied.
    options.getDefaultFile().deleteFile();
}

/** Lines a later launch hands over: paths as launchers quote them, an automated run, a project. */
void writeLaunchSeeds()
{
    seed("instance_message", "path", juce::String("/home/someone/Pictures/photo.jpg"));
    // The path holds spaces, so the quotes are what keeps it one argument.
    seed("instance_message", "quoted-path", juce::String("\"/home/someone/My Pictures/photo one.jpg\""));
    seed("instance_message", "automated-run", juce::String("-r /tmp/in.jpg, /tmp/out.jpg"));
    seed("instance_message", "project", juce::String("/home/someone/Drawing.hhp"));

    seed("text_lines", "lines.txt", juce::String("first line\nsecond line\r\nthird\n"));
    // EF BB BF is the byte-order mark. fromUTF8 is needed because JUCE's plain constructor expects
    // ASCII; the seed then gets the same bytes back.
    seed("text_lines", "byte-order-mark.txt", juce::String::fromUTF8("\xef\xbb\xbf\xc3\xa9t\xc3\xa9\nhiver"));
    seed("text_lines", "xml.txt", juce::String("<?xml version=\"1.0\"?><list><item>a</item></list>"));
}

/** The result file as the application writes it for the plug-in: its name, the action document
    and the pixel block in the host's layout. */
void writeExchangeResultSeeds(const juce::File& scratch)
{
    // The name, the action document and the pixels must be written in this order, as the format
    // has it. The pixel pattern wraps at 256 and is the same in each run.
    const auto write = [&](const char* name, const juce::String& action, int pixelBytes)
    {
        const juce::File file = scratch.getChildFile(name);
        HandOverFile out(std::fopen(file.getFullPathName().toRawUTF8(), "w+b"));
        std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7);
        out.writeString("Tamsor");
        out.writeActionData(action);
        out.writeBlock(pixels.data(), int32_t(pixels.size()));
        // Closed before fileBytes opens the path, or bytes still in the stdio buffer would be
        // missing from the seed.
        out.close();
        seed("exchange_result", name, fileBytes(file));
    };
    SxPropertySet document;
    document.setString("ClassName1", "ChalkEffect");
    document.setInt("LayerCount", 1);
    // 32 x 16 pixels of four bytes make a block of 2048 bytes; the grey seed below has 12 x 5 = 60
    // bytes and an empty action.
    write("rgba-32x16.dat", document.createXml()->toString(), 32 * 16 * 4);
    write("no-action-grey.dat", {}, 12 * 5);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seed_writer FOLDER\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    // A relative folder is taken from the working directory; an absolute path is used as it
    // stands.
    root = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    root.createDirectory();
    SeedAppDelegate delegate;
    // Registered before the writers run, because some of them use the application's folders. The
    // delegate is a local, so the pointer is cleared again before main returns.
    SxAppDelegate::setInstance(&delegate);
    // Shared by the writers, which reuse some file names in it; each copies its bytes into the
    // corpus before it returns.
    fixtures::TempFolder scratch;

    writePhotoSeeds(scratch.folder);
    writeBundleSeeds(scratch.folder);
    writePropertySetSeeds(scratch.folder);
    writePresetSeeds(scratch.folder);
    writeStoredImageSeeds();
    writeGeometrySeeds();
    writeSpriteAndCipherSeeds();
    writeOnlineSeeds(scratch.folder);
    writeUpdaterSeeds();
    writeProjectSeeds(scratch.folder);
    writeSettingsSeeds();
    writeLaunchSeeds();
    writeExchangeResultSeeds(scratch.folder);
    SxAppDelegate::setInstance(nullptr);
    return 0;
}
