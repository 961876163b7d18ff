// Generates the pictures compiled into the program: the user-interface art, the first-run tips
// pages, the placed-item art and the application icon, each group with a list for the catalogue
// embedder ("name<TAB>file", in catalogue order).
//
// Usage: tamsor_art OUTPUT_DIR [--contact-sheets DIR]
// With --contact-sheets, also renders every user-interface picture onto numbered sheets for
// looking at. Exits with 1 when a name has no picture.
#include "ArtCommon.h"
#include "platform/OutsideBytes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>

namespace
{
bool writeArt(const art::Art& art, const juce::File& file)
{
    // JUCE opens an existing file for appending, so an old picture has to go first. It also makes
    // the stream's position equal the file's whole size, which the final check relies on.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk())
        return false;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.92f);
    const bool encoded =
        art.jpeg ? jpeg.writeImageToStream(art.image, out) : juce::PNGImageFormat().writeImageToStream(art.image, out);
    // The stream lets a write that came up short (a full disk) pass: the size tells.
    out.flush();
    // Three things must hold: the encoder succeeded, the stream reports no error, and the bytes on
    // disk match the bytes written.
    return encoded && out.getStatus().wasOk() && file.getSize() == out.getPosition();
}

// The folder name serves twice: "ui" is the directory for the pictures and "ui.list" is the list
// beside it. Lines keep the order in which pictures were added, which becomes the catalogue order.
struct Group
{
    juce::String folder;
    juce::StringArray listLines;
};

// A line joins the list only after its picture has been written, so a list does not name a picture
// that failed. Both failures are reported by name and returned as false, and the caller carries
// on.
bool addArt(Group& group, const juce::File& root, const juce::String& name, const art::Art& art)
{
    if (!art.image.isValid())
    {
        std::fprintf(stderr, "tamsor_art: no picture for \"%s\"\n", name.toRawUTF8());
        return false;
    }
    // The path is relative to the output root. "icon_png" in the group "resources", stored as PNG,
    // becomes "resources/icon_png.png", and its list line is the name, a tab and that path.
    const juce::String file = group.folder + "/" + name + (art.jpeg ? ".jpg" : ".png");
    if (!writeArt(art, root.getChildFile(file)))
    {
        std::fprintf(stderr, "tamsor_art: cannot write %s\n", file.toRawUTF8());
        return false;
    }
    group.listLines.add(name + "\t" + file);
    return true;
}

bool writeList(const Group& group, const juce::File& root)
{
    return root.getChildFile(group.folder + ".list").replaceWithText(group.listLines.joinIntoString("\n") + "\n");
}

// Renders the picture afresh on each call. An unknown name gives an invalid image, which JUCE does
// not draw, so the sheet shows a gap there.
juce::Image piece(const char* name)
{
    return art::renderInterfaceArt(name).image;
}

/** Draws three pieces across a width: left and right at their size, the centre stretched. */
void threePiece(juce::Graphics& g, const juce::Image& l, const juce::Image& c, const juce::Image& r, float x, float y,
                float w)
{
    // The left piece sets the height for the three of them. The centre gets what the two ends
    // leave over, so `w` must be at least the sum of their widths.
    const float h = (float)l.getHeight();
    g.drawImage(l, {x, y, (float)l.getWidth(), h});
    g.drawImage(c, {x + (float)l.getWidth(), y, w - (float)l.getWidth() - (float)r.getWidth(), h},
                juce::RectanglePlacement::stretchToFit);
    g.drawImage(r, {x + w - (float)r.getWidth(), y, (float)r.getWidth(), h});
}

/** The stretched and joined pieces put together as the interface joins them, to check the seams. */
void writeAssembledSheet(const juce::File& folder)
{
    juce::Image image(juce::Image::RGB, 1400, 1000, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff2e2e2e));

    // A framed panel of nine pieces with an inset.
    const float px = 40, py = 40, pw = 560, ph = 420;
    threePiece(g, piece("ui_rpanel-top-left"), piece("ui_rpanel-top-center"), piece("ui_rpanel-top-right"), px, py, pw);
    // The middle rows start at 94 and step by 54 up to 364, six in all. The last one reaches 418,
    // while the bottom row starts at 406; the bottom is drawn afterwards and covers the 12 pixels
    // of overlap.
    for (float y = py + 54; y < py + ph - 54; y += 54)
        threePiece(g, piece("ui_bpanel-left"), piece("ui_bpanel-center"), piece("ui_bpanel-right"), px, y, pw);
    threePiece(g, piece("ui_rpanel-bottom-left"), piece("ui_rpanel-bottom-center"), piece("ui_rpanel-bottom-right"), px,
               py + ph - 54, pw);
    // The inset is 57 in from both sides, and 560 - 114 gives its width of 446. Its parts meet
    // without a gap: 60 + 54 = 114, and 114 + 160 = 274.
    g.drawImage(piece("ui_inset-rpanel-top"), {px + 57, py + 60, 446, 54});
    g.drawImage(piece("ui_inset-rpanel-center"), {px + 57, py + 114, 446, 160}, juce::RectanglePlacement::stretchToFit);
    g.drawImage(piece("ui_inset-rpanel-bottom"), {px + 57, py + 274, 446, 54});

    // A slider: the filled part, the rest of the track and the thumb.
    const float sx = 700, sy = 60;
    // The dark track is drawn at full length and the blue part over its first 360 pixels. The blue
    // centre piece also stands in as the right end, so the fill stops flat, and the thumb,
    // starting 22 pixels before that point, hides the join.
    threePiece(g, piece("ui_slider-drk-l"), piece("ui_slider-drk-c"), piece("ui_slider-drk-r"), sx, sy, 600);
    threePiece(g, piece("ui_slider-blue-l"), piece("ui_slider-blue-c"), piece("ui_slider-blue-c"), sx, sy, 360);
    g.drawImageAt(piece("ui_slider-thumb"), (int)sx + 360 - 22, (int)sy - 12);

    // A segmented control: left chosen, centre, right.
    float x = 700;
    for (const char* seg : {"L", "C", "R"})
    {
        // The chosen segment's names mix two separators: the ends take "-active" and the centre
        // "_active". For L this gives "seg_L_left-active", "seg_center_active" and
        // "seg_L_right-active"; for C it gives "seg_C_left", "seg_center" and "seg_C_right".
        const juce::String active = juce::String(seg) == "L" ? "_active" : "";
        const juce::String l = juce::String("seg_") + seg + "_left" +
                               (juce::String(seg) == "L" ? (active.isEmpty() ? "" : "-active") : active);
        const juce::String r = juce::String("seg_") + seg + "_right" +
                               (juce::String(seg) == "L" ? (active.isEmpty() ? "" : "-active") : active);
        threePiece(g, art::renderInterfaceArt(l).image, art::renderInterfaceArt("seg_center" + active).image,
                   art::renderInterfaceArt(r).image, x, 140, 200);
        x += 200;
    }

    // Three-piece buttons, plain and cyan, normal and active.
    const char* sets[][3] = {{"Button_Left", "Button_Center", "Button_Right"},
                             {"Button_Left_Active", "Button_Center_Active", "Button_Right_Active"},
                             {"Button_Cyan_Left", "Button_Cyan_Center", "Button_Cyan_Right"},
                             {"Button_Cyan_Left_Active", "Button_Cyan_Center_Active", "Button_Cyan_Right_Active"}};
    // The four sets start 150 apart and are 130 wide, which leaves 20 pixels between them.
    for (int i = 0; i < 4; ++i)
        threePiece(g, piece(sets[i][0]), piece(sets[i][1]), piece(sets[i][2]), 700.0f + 150.0f * (float)i, 240, 130);

    // The style-tile strip.
    g.drawImage(piece("butn-style-bar-stretch"), {700, 330, 600, 56}, juce::RectanglePlacement::stretchToFit);
    // The ends and tiles go over the stretched background. The tiles touch, from 736 to 856 and
    // 856 to 976, and the right end starts at 976, so a bad seam would show at those places.
    g.drawImageAt(piece("butn-style-bar-l"), 700, 330);
    g.drawImage(piece("butn-style-bar-active"), {736, 330, 120, 56}, juce::RectanglePlacement::stretchToFit);
    g.drawImage(piece("butn-style-bar"), {856, 330, 120, 56}, juce::RectanglePlacement::stretchToFit);
    g.drawImageAt(piece("butn-style-bar-r"), 976, 330);

    // A document with its shadow pieces around it.
    const juce::Rectangle<float> doc(80, 560, 420, 300);
    // The shadow pieces lie outside the document in a band of 24 pixels: corners first, then the
    // sides stretched to the document's width or height. The page is filled last, so it covers
    // anything that reaches inside.
    g.drawImageAt(piece("doc_shadow-up-L"), (int)doc.getX() - 24, (int)doc.getY() - 24);
    g.drawImageAt(piece("doc_shadow-up-R"), (int)doc.getRight(), (int)doc.getY() - 24);
    g.drawImageAt(piece("doc_shadow-low-L"), (int)doc.getX() - 24, (int)doc.getBottom());
    g.drawImageAt(piece("doc_shadow-low-R"), (int)doc.getRight(), (int)doc.getBottom());
    g.drawImage(piece("doc_shadow-cntr-T"), {doc.getX(), doc.getY() - 24, doc.getWidth(), 24},
                juce::RectanglePlacement::stretchToFit);
    g.drawImage(piece("doc_shadow-cntr-B"), {doc.getX(), doc.getBottom(), doc.getWidth(), 24},
                juce::RectanglePlacement::stretchToFit);
    g.drawImage(piece("doc_shadow-cntr-L"), {doc.getX() - 24, doc.getY(), 24, doc.getHeight()},
                juce::RectanglePlacement::stretchToFit);
    g.drawImage(piece("doc_shadow-cntr-R"), {doc.getRight(), doc.getY(), 24, doc.getHeight()},
                juce::RectanglePlacement::stretchToFit);
    g.setColour(juce::Colour(0xfff2eee6));
    g.fillRect(doc);

    // Dialog buttons with their captions.
    const char* buttons[] = {"butn_blu-dialog-r", "butn_blk-dialog-r", "butn_blu-dialog-r-down", "butn_iphone-dialog"};
    // Lays the buttons out two by two: i % 2 is the column and i / 2 the row. Columns are 170 *
    // 1.2 = 204 apart for a width of 194, and rows 80 apart for a height of 62. Button 3 lands at
    // (904, 530).
    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<float> b(700.0f + 170.0f * (float)(i % 2) * 1.2f, 450.0f + 80.0f * (float)(i / 2), 194,
                                       62);
        g.drawImage(piece(buttons[i]), b);
        g.setColour(juce::Colours::white);
        g.setFont(art::uiFont(22, true));
        g.drawText(i % 2 == 0 ? "OK" : "Cancel", b, juce::Justification::centred);
    }
    // The divider is drawn before the two brush buttons because they sit on top of it.
    g.drawImage(piece("tool_divider_2or4"), {700, 640, 508, 94});
    g.drawImageAt(piece("tool_brush-on-active"), 720, 640);
    g.drawImageAt(piece("tool_brush-off"), 960, 640);
    // The tile is kept at its own size in the top left of the area, not stretched. The second copy
    // starts 128 to the right, so a tile of that width shows the seam between repeats.
    g.drawImage(piece("BackgroundTile"), {700, 760, 256, 200},
                juce::RectanglePlacement::doNotResize | juce::RectanglePlacement::xLeft |
                    juce::RectanglePlacement::yTop);
    g.drawImageAt(piece("BackgroundTile"), 828, 760);
    g.drawImageAt(piece("share_brushed_metal"), 1000, 740);

    juce::FileOutputStream out(folder.getChildFile("assembled.png"));
    // An existing file is opened at its end, so the stream goes back to the start and cuts off the
    // old contents. Without this a second run would append its picture to the first.
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(image, out);
}

void writeContactSheets(const juce::File& folder)
{
    // The folder must exist before any sheet is opened, since opening a file does not create its
    // directory. writeAssembledSheet() relies on it too.
    folder.createDirectory();
    const auto& names = art::interfaceArtNames();
    constexpr int columns = 8, rows = 10, cellW = 200, cellH = 160;
    // A sheet holds 8 * 10 = 80 pictures, and the last one may be partly empty: 170 names would
    // give sheets of 80, 80 and 10.
    for (int first = 0, sheet = 1; first < names.size(); first += columns * rows, ++sheet)
    {
        juce::Image image(juce::Image::RGB, columns * cellW, rows * cellH, true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff262626));
        for (int i = first; i < juce::jmin(names.size(), first + columns * rows); ++i)
        {
            // Cells fill row by row. Cell 13 is column 5 of row 1, so its box starts at (1000,
            // 160).
            const int cell = i - first;
            const juce::Rectangle<float> box((float)(cell % columns * cellW), (float)(cell / columns * cellH),
                                             (float)cellW, (float)cellH);
            g.setColour(juce::Colour(0xff2f2f2f));
            g.fillRect(box.reduced(3));
            const art::Art piece = art::renderInterfaceArt(names[i]);
            // A 200 x 160 cell leaves 180 x 110 for the picture, with the strip below kept for the
            // caption. A picture of 360 x 110 is scaled by 0.5 to 180 x 55, while a smaller one
            // keeps a factor of 1 and is never enlarged.
            const auto area = box.reduced(10).withTrimmedBottom(30);
            // Pixel for pixel where it fits, so the detail shows; larger pictures are fitted.
            const float fit = juce::jmin(1.0f, area.getWidth() / (float)piece.image.getWidth(),
                                         area.getHeight() / (float)piece.image.getHeight());
            g.drawImage(
                piece.image,
                area.withSizeKeepingCentre((float)piece.image.getWidth() * fit, (float)piece.image.getHeight() * fit),
                juce::RectanglePlacement::centred);
            g.setColour(juce::Colour(0xff9a9a9a));
            g.setFont(art::uiFont(11));
            // The caption gives the picture's real size, since the drawing above may be reduced.
            // It has 30 pixels of height and may take two lines, which makes room for long names.
            g.drawFittedText(names[i] + " (" + juce::String(piece.image.getWidth()) + "x" +
                                 juce::String(piece.image.getHeight()) + ")",
                             box.reduced(4).withTop(box.getBottom() - 34).toNearestInt(), juce::Justification::centred,
                             2);
        }
        // Sheet numbers are padded to two digits, as in "interface-01.png", so that files sort in
        // sheet order up to 99.
        juce::FileOutputStream out(folder.getChildFile("interface-" + juce::String(sheet).paddedLeft('0', 2) + ".png"));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    writeAssembledSheet(folder);
}
} // namespace

int main(int argc, char** argv)
{
    // Wrong usage returns 2, which a build script can tell from the 1 returned when a picture or a
    // list failed.
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tamsor_art OUTPUT_DIR [--contact-sheets DIR]\n");
        return 2;
    }
    // The framework's caches of fonts and glyphs are released when this goes.
    const juce::ScopedJuceInitialiser_GUI framework;
    // Arguments are bytes: a folder name that is not UTF-8 is reached through its alias.
    const juce::File root = platform::fileFromOutside(argv[1]);
    Group ui{"ui", {}}, wizard{"wizard", {}}, placed{"placed", {}}, resources{"resources", {}};
    // The folders are made up front because writing a picture does not create them.
    for (const Group* group : {&ui, &wizard, &placed, &resources})
        root.getChildFile(group->folder).createDirectory();

    bool ok = true;
    // The call stands left of `&& ok`, so it runs even after an earlier failure. One run therefore
    // reports every picture that failed, and `ok` stays false once it has become false.
    for (const juce::String& name : art::interfaceArtNames())
        ok = addArt(ui, root, name, art::renderInterfaceArt(name)) && ok;
    const auto pages = art::wizardPageNames();
    // Names and pictures are matched by position, so the order of the names must follow
    // renderWizardPage()'s index: "wizard-qov-1" belongs to index 0.
    for (int i = 0; i < pages.size(); ++i)
        ok = addArt(wizard, root, pages[i], art::renderWizardPage(i)) && ok;
    for (const juce::String& name : art::placedItemNames())
        ok = addArt(placed, root, name, art::renderPlacedItem(name)) && ok;
    ok = addArt(resources, root, "icon_png", art::renderApplicationIcon()) && ok;

    // The lists are written even when pictures failed and then hold only those that succeeded; the
    // exit code is what marks the output as incomplete.
    for (const Group* group : {&ui, &wizard, &placed, &resources})
        ok = writeList(*group, root) && ok;
    // The option is recognised only as the second argument and with a folder after it; otherwise
    // it is ignored. The sheets are extra output and do not affect the exit code.
    if (argc >= 4 && std::string(argv[2]) == "--contact-sheets")
        writeContactSheets(platform::fileFromOutside(argv[3]));
    return ok ? 0 : 1;
}
