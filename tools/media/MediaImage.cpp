/*
 * Resamples, blurs and shrinks float pictures and writes them out as 8-bit PNG or JPEG files.
 * Samples stay floats, nominally 0 to 1, until just before encoding, where they are clamped and
 * rounded to bytes. A PNG is encoded whole in memory and then written in one go, which lets the
 * grey writer judge an encoding by its size before keeping it; the JPEG writer streams row by row
 * into the open file. The two bilinear readers blend alike and differ only in what they read past
 * an edge. The writers return false when their file cannot be opened.
 */
#include "MediaImage.h"

#include "MediaNoise.h"
#include "foundation/SxParallel.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace media
{
namespace
{
// Rounds to the nearest byte instead of truncating: 0.5 becomes 127.5 and so 128, and values
// outside the range end at 0 or 255.
uint8_t toByte(float v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};

/** The PNG of the rows as bytes in memory: every row with the given filter (or libpng's choice per
    row), deflated at the given level (0 stores the rows as they are). Empty when libpng failed. */
std::vector<uint8_t> encodePng(int w, int h, int colourType, int channels, const std::vector<uint8_t>& bytes,
                               int filters, int level)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        // Reached when either allocation failed; if only the info struct did, png still has to be
        // released here.
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng reports an error by jumping back to this point, so it has to be set before the calls
    // below that can fail. out is declared above it and survives the jump; whatever it had
    // gathered is dropped for an empty result.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The encoded stream arrives in pieces and in order, so appending each one builds the finished
    // file.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size)
        {
            auto* target = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            target->insert(target->end(), data, data + size);
        },
        nullptr);
    png_set_compression_level(png, level);
    // With 0 libpng keeps its own choice of filters. PNG_FILTER_NONE is a nonzero flag, so a
    // request for unfiltered rows still goes through this call.
    if (filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The rows must be packed without padding, w * channels bytes each.
    for (int y = 0; y < h; ++y)
        png_write_row(png, bytes.data() + size_t(y) * size_t(w) * size_t(channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The flush brings out write errors while they can still be returned, since the deleter ignores
// what fclose reports. An empty vector, encodePng's sign of failure, gives false.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    return file && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
           std::fflush(file.get()) == 0;
}

bool writePng(const std::string& path, int w, int h, int colourType, int channels, const std::vector<uint8_t>& bytes)
{
    return writeFile(path, encodePng(w, h, colourType, channels, bytes, 0, 6));
}

float bilinearWrapped(const float* data, int w, int h, int stride, int channel, float x, float y)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    // The second modulo lifts negative remainders into the tile. With w = 4 and x = -0.25, the
    // floor is -1, x0 is 3, x1 is 0 and tx is 0.75, so the read blends the last column into the
    // first.
    const int x0 = ((int(fx) % w) + w) % w, y0 = ((int(fy) % h) + h) % h;
    const int x1 = (x0 + 1) % w, y1 = (y0 + 1) % h;
    auto at = [&](int xx, int yy)
    { return data[(size_t(yy) * size_t(w) + size_t(xx)) * size_t(stride) + size_t(channel)]; };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}

float bilinearClamped(const float* data, int w, int h, int stride, int channel, float x, float y)
{
    // Clamping comes first so that the int casts below act as a floor. At x = w - 1 both columns
    // are the last one and tx is 0, so nothing beyond the picture is read.
    x = std::clamp(x, 0.0f, float(w - 1));
    y = std::clamp(y, 0.0f, float(h - 1));
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float tx = x - x0, ty = y - y0;
    auto at = [&](int xx, int yy)
    { return data[(size_t(yy) * size_t(w) + size_t(xx)) * size_t(stride) + size_t(channel)]; };
    return (at(x0, y0) * (1 - tx) + at(x1, y0) * tx) * (1 - ty) + (at(x0, y1) * (1 - tx) + at(x1, y1) * tx) * ty;
}
} // namespace

float Plane::sampleWrapped(float x, float y) const
{
    return bilinearWrapped(v.data(), width, height, 1, 0, x, y);
}

void forRowBands(int height, const std::function<void(int, int)>& rowsOf)
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    static const int processors = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    sxParallelBandsOn(processors, height, 1, rowsOf);
}

void blurPlane(Plane& p, float sigma, BlurEdges edges)
{
    // Three sigmas to each side hold nearly all of the Gaussian: sigma 2 gives radius 6 and 13
    // weights. sigma must be above zero, as the weights divide by its square.
    const int radius = std::max(1, int(std::ceil(sigma * 3.0f)));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float total = 0.0f;
    for (int k = -radius; k <= radius; ++k)
        total += kernel[size_t(k + radius)] = std::exp(-0.5f * float(k * k) / (sigma * sigma));
    // Cutting off the tails leaves a sum that is not 1; dividing by it keeps a flat area at its
    // value.
    for (float& k : kernel)
        k /= total;
    const int w = p.width, h = p.height;
    const auto beyond = [edges](int v, int size)
    { return edges == BlurEdges::wrap ? wrap(v, size) : std::clamp(v, 0, size - 1); };
    // The horizontal pass needs its own target, because writing into p would feed blurred pixels
    // to the neighbours still to be read.
    Plane across(w, h);
    forRowBands(h,
                [&](int begin, int end)
                {
                    for (int y = begin; y < end; ++y)
                        for (int x = 0; x < w; ++x)
                        {
                            float v = 0.0f;
                            for (int k = -radius; k <= radius; ++k)
                                v += kernel[size_t(k + radius)] * p.at(beyond(x + k, w), y);
                            across.at(x, y) = v;
                        }
                });
    // The vertical pass reads rows that other bands produced, so the whole of across must be
    // finished before it starts. Only now may p be overwritten.
    forRowBands(h,
                [&](int begin, int end)
                {
                    for (int y = begin; y < end; ++y)
                        for (int x = 0; x < w; ++x)
                        {
                            float v = 0.0f;
                            for (int k = -radius; k <= radius; ++k)
                                v += kernel[size_t(k + radius)] * across.at(x, beyond(y + k, h));
                            p.at(x, y) = v;
                        }
                });
}

Plane reduced(const Plane& p, int factor)
{
    // Integer division drops the remainder: a width of 10 with factor 4 gives 2 pixels, made from
    // columns 0 to 7. A factor larger than the picture gives an empty plane.
    Plane out(p.width / factor, p.height / factor);
    const float norm = 1.0f / float(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            float s = 0;
            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                    s += p.at(x * factor + i, y * factor + j);
            out.at(x, y) = s * norm;
        }
    return out;
}

RgbImage reduced(const RgbImage& p, int factor)
{
    RgbImage out(p.width / factor, p.height / factor);
    const float norm = 1.0f / float(factor * factor);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                // Each channel is averaged by itself. p.v is indexed directly because px has no
                // const form.
                float s = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        s += p.v[(size_t(y * factor + j) * size_t(p.width) + size_t(x * factor + i)) * 3 + size_t(c)];
                out.px(x, y)[c] = s * norm;
            }
    return out;
}

Plane resizedBilinear(const Plane& p, int w, int h)
{
    Plane out(w, h);
    // Pixel centres are matched, not corners. Going from 4 to 2 columns, sx is 2 and column 0
    // reads at 0.5, the mean of the first two pixels; going from 2 to 4 it reads at -0.25, which
    // clamps to 0. At most four source pixels are read per output pixel, so a strong reduction
    // skips the rest.
    const float sx = float(p.width) / w, sy = float(p.height) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) =
                bilinearClamped(p.v.data(), p.width, p.height, 1, 0, (x + 0.5f) * sx - 0.5f, (y + 0.5f) * sy - 0.5f);
    return out;
}

RgbImage resizedBilinear(const RgbImage& p, int w, int h)
{
    RgbImage out(w, h);
    const float sx = float(p.width) / w, sy = float(p.height) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                out.px(x, y)[c] = bilinearClamped(p.v.data(), p.width, p.height, 3, c, (x + 0.5f) * sx - 0.5f,
                                                  (y + 0.5f) * sy - 0.5f);
    return out;
}

bool writeGreyPng(const std::string& path, const Plane& p)
{
    std::vector<uint8_t> bytes(p.v.size());
    std::transform(p.v.begin(), p.v.end(), bytes.begin(), toByte);
    // The papers and grains are decoded on the way to the first drawing, so they are written for a
    // fast decode of the same pixels: "up" rows undo with one add per byte (libpng's per-row choice,
    // mostly Paeth, took three times as long on the 2048 x 2048 paper), and a noise that deflate
    // barely shrinks is stored as it is (the 4096 x 4096 grain: 28 ms to decode instead of 200).
    std::vector<uint8_t> png = encodePng(p.width, p.height, PNG_COLOR_TYPE_GRAY, 1, bytes, PNG_FILTER_UP, 6);
    // The limit is about three quarters of the raw size: 1000 pixels are stored unfiltered once
    // the deflated PNG passes 750 bytes. A failed first encode has size 0, stays under the limit
    // and is reported by writeFile.
    if (png.size() > bytes.size() / 4 * 3)
        png = encodePng(p.width, p.height, PNG_COLOR_TYPE_GRAY, 1, bytes, PNG_FILTER_NONE, 0);
    return writeFile(path, png);
}

// The size comes from a, and r, g and b are read at the same indices, so they must hold at least
// as many values. Colours are stored as given, not multiplied by alpha.
bool writeRgbaPng(const std::string& path, const Plane& r, const Plane& g, const Plane& b, const Plane& a)
{
    std::vector<uint8_t> bytes(a.v.size() * 4);
    for (size_t i = 0; i < a.v.size(); ++i)
    {
        bytes[i * 4 + 0] = toByte(r.v[i]);
        bytes[i * 4 + 1] = toByte(g.v[i]);
        bytes[i * 4 + 2] = toByte(b.v[i]);
        bytes[i * 4 + 3] = toByte(a.v[i]);
    }
    return writePng(path, a.width, a.height, PNG_COLOR_TYPE_RGB_ALPHA, 4, bytes);
}

bool writeRgbPng(const std::string& path, const RgbImage& img)
{
    std::vector<uint8_t> bytes(img.v.size());
    std::transform(img.v.begin(), img.v.end(), bytes.begin(), toByte);
    return writePng(path, img.width, img.height, PNG_COLOR_TYPE_RGB, 3, bytes);
}

bool writeRgbJpeg(const std::string& path, const RgbImage& img, int quality)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file.get());
    cinfo.image_width = JDIMENSION(img.width);
    cinfo.image_height = JDIMENSION(img.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set above. They also reset quality
    // and density, which is why both follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Unit 1 means dots per inch.
    cinfo.density_unit = 1;
    cinfo.X_density = cinfo.Y_density = 72;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(img.width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what moves this loop on; one row
    // buffer serves the whole picture.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const float* src = &img.v[size_t(cinfo.next_scanline) * size_t(img.width) * 3];
        std::transform(src, src + row.size(), row.begin(), toByte);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Binary mode keeps line ends as they are in text. Empty text succeeds and leaves an empty file,
// unlike writeFile.
bool writeText(const std::string& path, const std::string& text)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    return file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
}
} // namespace media
