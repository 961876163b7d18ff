// Generates the drawing media the effects load from the content bundle: brush atlases, paper and
// canvas grains, artistic overlays, edge masks and paper backgrounds, one folder per bundle.
//
// Usage: tamsor_media OUTPUT_DIR [--contact-sheets DIR]
// Every byte depends only on the fixed seeds below, so two builds produce identical files.
#include "MediaBrushes.h"
#include "MediaPaintTextures.h"
#include "MediaPapers.h"
#include "MediaSheets.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace media;

namespace
{
struct GeneratedAtlas
{
    const char* imageName;       // e.g. "charcoal_brushes"
    const char* descriptionName; // e.g. "Charcoal_brushes_atlas"
    MarkKind kind;
    int count;
    uint32_t seed;
};

const GeneratedAtlas atlases[] = {
    {"charcoal_brushes", "Charcoal_brushes_atlas", MarkKind::charcoal, 28, 1001},
    {"charcoal_detail_brushes", "Charcoal_detail_brushes_atlas", MarkKind::detail, 28, 1002},
    {"charcoal_diaganol_brushes", "Charcoal_diaganol_brushes_atlas", MarkKind::diagonal, 20, 1003},
    {"charcoal_scumble_1_brushes", "Charcoal_scumble_1_brushes_atlas", MarkKind::scumbleLoops, 16, 1004},
    {"charcoal_scumble_2_brushes", "Charcoal_scumble_2_brushes_atlas", MarkKind::scumbleZigzag, 16, 1005},
    {"charcoal_background_brushes", "Charcoal_background_brushes_atlas", MarkKind::background, 18, 1006},
};

struct GeneratedPaper
{
    const char* bundle;
    const char* name;
    PaperKind kind;
    uint32_t seed;
    /** Tile side. A paper the effects lay at about its own size (the grains, at a quarter of the
        render scale) needs a tile about as wide as the picture, or the tooth is seen to repeat;
        the reliefs are laid larger and need less. */
    int size;
    /** Papers raised in relief under a light are stored softened (reliefTexture) with slopes this
        steep; the grains that break strokes (0) keep their full range. The paper layer lays each
        relief at a scale and depth of its own: the slopes keep the shadows of its steepest slopes,
        at the middle depth, within about a sixth of the light (40 grey levels on white paper), so
        that chalk over a bright sky catches the tooth instead of showing dirt. */
    float steepSlope;
    /** The relief's middle grey. The charcoal paper's relief also tones the sheet (the paper layer
        multiplies it in), so its middle sets how grey the sheet is. */
    float middleGrey = 0.5f;
};

const GeneratedPaper papers[] = {
    {"Canvas", "Charcoal_Uneven_t", PaperKind::unevenCharcoal, 2001, 4096, 0.0f},
    {"Canvas", "SketchPaper_t", PaperKind::sketch, 2002, 4096, 0.0f},
    {"Canvas", "Canvas_2_Large_t", PaperKind::canvasLarge, 2003, 2048, 0.011f},
    {"Canvas", "Parchment_t", PaperKind::parchment, 2004, 4096, 0.0033f},
    {"Canvas", "Charcoal_Course_t", PaperKind::coarseCharcoal, 2005, 2560, 0.02f, 0.6f},
    // The paper layer lays the watercolour smaller than any other paper (0.16 of the render scale at
    // the default paper scale): its tile must be 6425 pixels wide to span the picture, and its slopes,
    // steepened by the reduction, are stored gentler.
    {"Canvas", "Watercolor_Large_t", PaperKind::watercolour, 2006, 6656, 0.0012f},
    {"Canvas", "Canvas_Small_t", PaperKind::canvasSmall, 2007, 1280, 0.015f},
    {"Canvas", "Newsprint_t", PaperKind::newsprint, 2008, 1024, 0.0f},
    // The torn-paper relief of the image library lights its edge with the same newsprint.
    {"Generic_Shared_Content", "Newsprint_t", PaperKind::newsprint, 2008, 1024, 0.0f},
    {"General_Quessel_Studio_Content", "GrainF_t", PaperKind::fineGrain, 2009, 1024, 0.0f},
    // The paint textures' oil displacement reads a canvas, their fibre overlay pulp fibres.
    {"Oil_Effect_General", "Canvas", PaperKind::paintCanvas, 2010, 1024, 0.0f},
    {"Paint_Textures", "Fibers", PaperKind::newsprint, 2011, 1024, 0.0f},
};

/** Impasto stroke sizes and canvas thread periods (1024 / period whole, so the weave tiles). */
const float impastoScales[] = {1.0f, 0.75f, 1.3f, 0.9f};
const float canvasPeriods[] = {8.0f, 6.4f, 5.12f, 1024.0f / 144.0f};

constexpr int paperSize = 1024;
constexpr int overlayWidth = 1600, overlayHeight = 1200;
constexpr int edgeWidth = 1600, edgeHeight = 1200;
constexpr int backgroundWidth = 2000, backgroundHeight = 1500;
constexpr int thumbnailFactor = 8;

bool failed = false;

void check(bool ok, const fs::path& path)
{
    if (!ok)
    {
        std::fprintf(stderr, "tamsor_media: could not write %s\n", path.c_str());
        failed = true;
    }
}

fs::path bundleDir(const fs::path& root, const char* bundle)
{
    fs::path dir = root / bundle;
    fs::create_directories(dir);
    return dir;
}

void writeAtlas(const fs::path& root, const GeneratedAtlas& spec, const fs::path& sheets)
{
    const BrushAtlas atlas = packAtlas(makeBrushMarks(spec.kind, spec.count, spec.seed, spec.imageName), 2048);
    const std::string image = std::string(spec.imageName) + ".png";
    const std::string description = std::string(spec.descriptionName) + ".xml";
    for (const char* bundle : {"Charcoal", "Charcoal_Small"})
    {
        const fs::path dir = bundleDir(root, bundle);
        check(writeText((dir / description).string(), atlas.description), dir / description);
    }
    check(writeRgbaPng((bundleDir(root, "Charcoal") / image).string(), atlas.red, atlas.green, atlas.blue, atlas.alpha),
          root / "Charcoal" / image);
    // The small bundle is read at scale 0.25 with the same description.
    check(writeRgbaPng((bundleDir(root, "Charcoal_Small") / image).string(), reduced(atlas.red, 4),
                       reduced(atlas.green, 4), reduced(atlas.blue, 4), reduced(atlas.alpha, 4)),
          root / "Charcoal_Small" / image);
    if (!sheets.empty())
    {
        // Dark marks on paper white, as a painter would see them.
        RgbImage view(atlas.alpha.width, atlas.alpha.height);
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x)
            {
                const float a = atlas.alpha.at(x, y), g = 0.1f + 0.25f * (1.0f - atlas.red.at(x, y));
                float* p = view.px(x, y);
                p[0] = 0.96f * (1 - a) + g * a;
                p[1] = 0.95f * (1 - a) + g * a;
                p[2] = 0.91f * (1 - a) + g * a;
            }
        check(writeRgbPng((sheets / (std::string(spec.imageName) + "_sheet.png")).string(), reduced(view, 2)), sheets);
    }
}

/** Raking light over the tile's corner at full size, 1024 pixels a side: shows the relief and any
    seam (the tile's edges cross in the middle). */
void writeRakingSheet(const fs::path& sheets, const std::string& name, const Plane& height)
{
    const int size = height.width, side = 1024;
    RgbImage view(side, side);
    for (int y = 0; y < view.height; ++y)
        for (int x = 0; x < view.width; ++x)
        {
            const int sx = (x + size - side / 2 % size) % size, sy = (y + size - side / 2 % size) % size;
            const float dx = height.at((sx + 1) % size, sy) - height.at((sx + size - 1) % size, sy);
            const float dy = height.at(sx, (sy + 1) % size) - height.at(sx, (sy + size - 1) % size);
            const float shade = 0.86f + 0.08f * height.at(sx, sy) - 0.9f * (dx + dy);
            float* p = view.px(x, y);
            p[0] = shade * 0.97f;
            p[1] = shade * 0.95f;
            p[2] = shade * 0.9f;
        }
    check(writeRgbPng((sheets / (name + "_sheet.png")).string(), view), sheets);
}

void writePaper(const fs::path& root, const GeneratedPaper& spec, const fs::path& sheets)
{
    const Plane height = makePaperHeight(spec.kind, spec.size, spec.seed);
    const fs::path file = bundleDir(root, spec.bundle) / (std::string(spec.name) + ".png");
    check(writeGreyPng(file.string(), spec.steepSlope > 0.0f ? reliefTexture(height, spec.steepSlope, spec.middleGrey)
                                                             : paperTexture(height)),
          file);
    if (!sheets.empty())
        writeRakingSheet(sheets, spec.name, height);
}

/** The paint reliefs: impasto strokes "Gouche1" to "Gouche4" and fine canvas "Realism-1" to
    "Realism-4", stored inverted like the papers (the overlays invert them back). */
void writePaintTexture(const fs::path& root, const std::string& name, const Plane& height, const fs::path& sheets)
{
    const fs::path file = bundleDir(root, "Paint_Textures") / (name + ".png");
    check(writeGreyPng(file.string(), paperTexture(height)), file);
    if (!sheets.empty())
        writeRakingSheet(sheets, name, height);
}

void writeOverlays(const fs::path& root)
{
    for (const NamedRgb& overlay : makeArtisticOverlays(overlayWidth, overlayHeight, 3001))
    {
        const std::string file = overlay.name + ".jpg";
        check(writeRgbJpeg((bundleDir(root, "Artistic_Overlay") / file).string(), overlay.image, 92), root / file);
        check(writeRgbJpeg((bundleDir(root, "Thumbnail_Artistic_Overlay") / file).string(),
                           reduced(overlay.image, thumbnailFactor), 90),
              root / file);
    }
}

void writeEdges(const fs::path& root)
{
    const fs::path full = bundleDir(root, "Edges"), thumbs = bundleDir(root, "Thumbnail_Edges");
    for (const NamedPlane& edge : makeEdgeMasks(edgeWidth, edgeHeight, 4001))
    {
        const std::string file = edge.name + ".png";
        check(writeGreyPng((full / file).string(), edge.plane), full / file);
        // Thumbnails are stored inverted; the paper effect turns them back.
        Plane small = reduced(edge.plane, thumbnailFactor);
        for (float& v : small.v)
            v = 1.0f - v;
        check(writeGreyPng((thumbs / file).string(), small), thumbs / file);
    }
    // "aNone" heads the chooser: no edge, the drawing covers the whole paper.
    Plane none(edgeWidth / thumbnailFactor, edgeHeight / thumbnailFactor, 0.0f);
    check(writeGreyPng((thumbs / "aNone.png").string(), none), thumbs / "aNone.png");
}

void writeBackgrounds(const fs::path& root)
{
    for (const NamedRgb& paper : makePaperBackgrounds(backgroundWidth, backgroundHeight, 5001))
    {
        const std::string file = paper.name + ".jpg";
        check(writeRgbJpeg((bundleDir(root, "Corbenstudio_CanvasPapers") / file).string(), paper.image, 92),
              root / file);
        check(writeRgbJpeg((bundleDir(root, "Corbenstudio_Thumbnail_CanvasPapers") / file).string(),
                           reduced(paper.image, thumbnailFactor), 90),
              root / file);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tamsor_media OUTPUT_DIR [--contact-sheets DIR]\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::path sheets;
    if (argc >= 4 && std::string(argv[2]) == "--contact-sheets")
        sheets = argv[3];
    fs::create_directories(root);
    if (!sheets.empty())
        fs::create_directories(sheets);

    // Bundle folders are made up front so the parallel jobs never race on them.
    for (const char* bundle :
         {"Charcoal", "Charcoal_Small", "Canvas", "General_Quessel_Studio_Content", "Artistic_Overlay",
          "Thumbnail_Artistic_Overlay", "Edges", "Thumbnail_Edges", "Corbenstudio_CanvasPapers",
          "Corbenstudio_Thumbnail_CanvasPapers", "Oil_Effect_General", "Paint_Textures"})
        bundleDir(root, bundle);

    std::vector<std::function<void()>> jobs;
    for (const GeneratedAtlas& spec : atlases)
        jobs.push_back([&, spec] { writeAtlas(root, spec, sheets); });
    // The papers run one after another, each over all cores: side by side their large tiles would
    // hold gigabytes.
    jobs.push_back(
        [&]
        {
            for (const GeneratedPaper& spec : papers)
                writePaper(root, spec, sheets);
        });
    for (int n = 1; n <= 4; ++n)
    {
        jobs.push_back(
            [&, n]
            {
                writePaintTexture(root, "Gouche" + std::to_string(n),
                                  makeImpastoHeight(paperSize, 6000U + uint32_t(n), impastoScales[n - 1]), sheets);
            });
        jobs.push_back(
            [&, n]
            {
                writePaintTexture(root, "Realism-" + std::to_string(n),
                                  makeFineCanvasHeight(paperSize, 6100U + uint32_t(n), canvasPeriods[n - 1]), sheets);
            });
    }
    jobs.push_back([&] { writeOverlays(root); });
    jobs.push_back([&] { writeEdges(root); });
    jobs.push_back([&] { writeBackgrounds(root); });

    std::vector<std::future<void>> running;
    for (auto& job : jobs)
        running.push_back(std::async(std::launch::async, job));
    for (auto& r : running)
        r.get();
    return failed ? 1 : 0;
}
