// A stand-in image editor: loads the filter plug-in, keeps a picture, a selection and the output
// in the host's layouts, runs the selectors and writes the output as a PNG.
//
//   tamsor_testhost --plugin <module> [--input a.png | --size WxH] [--mode 1|3|10|11] [--planes N]
//       [--selection left,top,right,bottom] [--play-info N] [--stored-text file] [--extra-key]
//       [--cancel-after ms] [--cancel-when-exists file] [--refuse-once] [--refuse-always] [--omit
//       abort|progress|advance|display]
//       [--no-handle-procs] [--no-descriptors] [--no-in-data] [--row-padding N] [--output out.png]
//       [--record file] [--second-continue]
//
// It prints "result <code>" per selector, "keys <list>" of the descriptor after the run and
// "recorded <bytes>"; --record writes the recorded text.
#include "plugin/HostInterface.h"

#include <dlfcn.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// ---- handles: a byte vector behind an opaque pointer ------------------------------------------
struct Handle
{
    std::vector<char> bytes;
};

Handle* asHandle(HostHandle handle)
{
    return reinterpret_cast<Handle*>(handle);
}

// A size of 0 gives a real handle with no bytes; null is returned for negative sizes only. The
// caller owns the handle until disposeHandle.
HostHandle newHandle(int32_t size)
{
    if (size < 0)
        return nullptr;
    auto* handle = new Handle;
    handle->bytes.assign(size_t(size), '\0');
    return reinterpret_cast<HostHandle>(handle);
}

void disposeHandle(HostHandle handle)
{
    delete asHandle(handle);
}

int32_t handleSize(HostHandle handle)
{
    return handle != nullptr ? int32_t(asHandle(handle)->bytes.size()) : 0;
}

HostError setHandleSize(HostHandle handle, int32_t size)
{
    // Resizing keeps the old bytes and fills new ones with zero, but it may move the buffer, so a
    // pointer from lockHandle must be fetched again afterwards.
    asHandle(handle)->bytes.resize(size_t(size));
    return hostNoError;
}

char* lockHandle(HostHandle handle, uint8_t)
{
    auto& bytes = asHandle(handle)->bytes;
    // An empty vector may have a null data pointer, which a caller could take for a failed lock.
    // The address of the vector object serves as a non-null result instead; with size 0 there is
    // nothing to read or write through it.
    return bytes.empty() ? reinterpret_cast<char*>(&bytes) : bytes.data();
}

void unlockHandle(HostHandle)
{
}

HostHandleProcs handleProcs{
    1, 8, newHandle, disposeHandle, handleSize, setHandleSize, lockHandle, unlockHandle, nullptr, nullptr};

// ---- descriptors: a list of (key, text) kept as bytes in a handle -------------------------------
struct Entry
{
    HostKey key;
    std::string text;
};

// Each entry is a 4-byte key, a 4-byte length in the machine's byte order, then the text without a
// terminator, so a text of 5 characters takes 13 bytes. A null handle gives an empty list.
std::vector<Entry> parseDescriptor(HostHandle handle)
{
    std::vector<Entry> entries;
    if (handle == nullptr)
        return entries;
    const auto& bytes = asHandle(handle)->bytes;
    size_t at = 0;
    while (at + 8 <= bytes.size())
    {
        uint32_t key = 0, length = 0;
        std::memcpy(&key, bytes.data() + at, 4);
        std::memcpy(&length, bytes.data() + at + 4, 4);
        at += 8;
        // Comparing with the bytes that remain avoids the overflow that adding a huge length to
        // the position could cause. An entry cut short ends the parse, and the entries before it
        // are kept.
        if (length > bytes.size() - at)
            break;
        entries.push_back({key, std::string(bytes.data() + at, length)});
        at += length;
    }
    return entries;
}

// Writes the layout that parseDescriptor reads. An empty list still yields a handle, of size 0,
// and the caller owns it.
HostHandle makeDescriptor(const std::vector<Entry>& entries)
{
    std::vector<char> bytes;
    for (const auto& entry : entries)
    {
        const uint32_t length = uint32_t(entry.text.size());
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&entry.key),
                     reinterpret_cast<const char*>(&entry.key) + 4);
        bytes.insert(bytes.end(), reinterpret_cast<const char*>(&length), reinterpret_cast<const char*>(&length) + 4);
        bytes.insert(bytes.end(), entry.text.begin(), entry.text.end());
    }
    auto* handle = new Handle;
    handle->bytes = std::move(bytes);
    return reinterpret_cast<HostHandle>(handle);
}

// next is the entry that getKey will deliver, current the one it delivered last; getText reads
// current, so both are kept.
struct ReadToken
{
    std::vector<Entry> entries;
    size_t next = 0;
    size_t current = 0;
};

HostReadToken openRead(HostHandle descriptor, HostKey*)
{
    auto* token = new ReadToken;
    // The token works on its own copy of the entries, so the descriptor handle may be changed or
    // freed while reading goes on.
    token->entries = parseDescriptor(descriptor);
    return reinterpret_cast<HostReadToken>(token);
}

HostError closeRead(HostReadToken token)
{
    delete reinterpret_cast<ReadToken*>(token);
    return hostNoError;
}

uint8_t getKey(HostReadToken token, HostKey* key, uint32_t* type, int32_t* flags)
{
    auto* reader = reinterpret_cast<ReadToken*>(token);
    // A return of 0 marks the end of the list and leaves key, type and flags untouched.
    if (reader->next >= reader->entries.size())
        return 0;
    reader->current = reader->next++;
    *key = reader->entries[reader->current].key;
    *type = hostKey("TEXT");
    *flags = 0;
    return 1;
}

HostError getText(HostReadToken token, HostHandle* text)
{
    auto* reader = reinterpret_cast<ReadToken*>(token);
    // Gives the text of the last key delivered, so a getKey that returned 1 has to come first.
    // Repeated calls return the same text, each time in a new handle owned by the caller.
    const auto& value = reader->entries[reader->current].text;
    auto* handle = new Handle;
    handle->bytes.assign(value.begin(), value.end());
    *text = reinterpret_cast<HostHandle>(handle);
    return hostNoError;
}

struct WriteToken
{
    std::vector<Entry> entries;
};

HostWriteToken openWrite()
{
    return reinterpret_cast<HostWriteToken>(new WriteToken);
}

// Turns the collected entries into a new descriptor for the caller and frees the token, which must
// not be used afterwards.
HostError closeWrite(HostWriteToken token, HostHandle* descriptor)
{
    auto* writer = reinterpret_cast<WriteToken*>(token);
    *descriptor = makeDescriptor(writer->entries);
    delete writer;
    return hostNoError;
}

HostError putText(HostWriteToken token, HostKey key, HostHandle text)
{
    const auto& bytes = asHandle(text)->bytes;
    // The text is copied, so the caller keeps its handle. A key put twice is stored twice, in the
    // order of the calls.
    reinterpret_cast<WriteToken*>(token)->entries.push_back({key, std::string(bytes.begin(), bytes.end())});
    return hostNoError;
}

HostReadDescriptorProcs readProcs{0, 18, openRead, closeRead, getKey, getText, {}};
HostWriteDescriptorProcs writeProcs{0, 16, openWrite, closeWrite, putText, {}};

// ---- the picture in the host's layout ---------------------------------------------------------
struct Options
{
    std::string plugin, input, output, storedText, record, omit, cancelWhenExists;
    // Zero planes means that main chooses the count from the mode, and a cancelAfter below zero
    // means no timed cancel.
    int width = 64, height = 48, mode = 3, planes = 0, playInfo = 1, cancelAfter = -1, rowPadding = 0;
    bool haveSelection = false, extraKey = false, refuseOnce = false, refuseAlways = false, noHandleProcs = false,
         noDescriptors = false, noInData = false, secondContinue = false;
    HostRect selection{0, 0, 0, 0};
};

Options options;
// The host callbacks get no context argument, so the record, the buffers and the counters live
// here, where advanceState and main both reach them.
HostFilterRecord record{};
std::vector<uint8_t> picture, output, mask;
int advanceCalls = 0, refusals = 0;

int sampleBytes()
{
    return (options.mode == 10 || options.mode == 11) ? 2 : 1;
}

int bytesPerPixel()
{
    // Reads the plane count from the record, not from the options, so it follows a plug-in that
    // changes the planes during the run.
    return record.planes * sampleBytes();
}

int32_t rowBytes()
{
    // With the default width of 64, three planes and no padding, a row takes 192 bytes in mode 3
    // and 384 in mode 11.
    return int32_t(options.width * bytesPerPixel() + options.rowPadding);
}

void storeSample(uint8_t* at, uint8_t value)
{
    if (sampleBytes() == 1)
    {
        *at = value;
        return;
    }
    // The 16-bit samples run from 0 to 32768, not 65535: 255 becomes exactly 32768, stored as the
    // bytes 0 and 128 because the low byte goes first.
    const uint32_t wide = uint32_t(value) * 32768u / 255u;
    at[0] = uint8_t(wide);
    at[1] = uint8_t(wide >> 8);
}

uint8_t loadSample(const uint8_t* at)
{
    if (sampleBytes() == 1)
        return *at;
    const uint32_t wide = uint32_t(at[0]) | (uint32_t(at[1]) << 8);
    // A plug-in may write values above 32768; 65535 would come out as 509, so the result is capped
    // at 255 before it is narrowed.
    return uint8_t(std::min<uint32_t>(255u, wide * 255u / 32768u));
}

/** RGBA 8-bit rows of the input: the PNG, or a pattern of colour ramps with a soft alpha edge. */
std::vector<uint8_t> loadInputRgba()
{
    std::vector<uint8_t> rgba;
    if (!options.input.empty())
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, options.input.c_str()))
        {
            std::fprintf(stderr, "testhost: cannot read %s\n", options.input.c_str());
            std::exit(2);
        }
        // The format is set between the two libpng calls: the header has been read, and the pixels
        // are then converted to RGBA. PNG_IMAGE_SIZE depends on it too.
        image.format = PNG_FORMAT_RGBA;
        rgba.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
        // The file's dimensions replace those from --size, so sizes derived from the options are
        // right only after this function has run.
        options.width = int(image.width);
        options.height = int(image.height);
        return rgba;
    }
    rgba.resize(size_t(options.width) * size_t(options.height) * 4);
    for (int y = 0; y < options.height; ++y)
        for (int x = 0; x < options.width; ++x)
        {
            uint8_t* p = rgba.data() + (size_t(y) * size_t(options.width) + size_t(x)) * 4;
            // The ramp reaches 255 in the last column: with width 64, column 63 gives 63 * 255 /
            // 63. The lower bound of 1 avoids a division by zero for a picture one pixel wide.
            p[0] = uint8_t(x * 255 / std::max(1, options.width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, options.height - 1));
            // The conversion wraps at 256, which makes a repeating diagonal: at x + y = 40 the
            // product 280 is stored as 24.
            p[2] = uint8_t((x + y) * 7);
            p[3] = uint8_t(x < 4 ? 128 : 255);
        }
    return rgba;
}

/** The picture in the layout of the current mode and planes. */
void buildPicture(const std::vector<uint8_t>& rgba)
{
    // Starting from zero also gives the padding at the end of each row a fixed value.
    picture.assign(size_t(rowBytes()) * size_t(options.height), 0);
    const int step = sampleBytes();
    const bool grey = options.mode == 1 || options.mode == 10;
    for (int y = 0; y < options.height; ++y)
        for (int x = 0; x < options.width; ++x)
        {
            const uint8_t* p = rgba.data() + (size_t(y) * size_t(options.width) + size_t(x)) * 4;
            uint8_t* out = picture.data() + size_t(y) * size_t(rowBytes()) + size_t(x) * size_t(bytesPerPixel());
            const uint8_t values[4] = {grey ? uint8_t((p[0] + p[1] + p[2]) / 3) : p[0], p[1], p[2], p[3]};
            for (int plane = 0; plane < record.planes; ++plane)
            {
                // In a grey picture the planes after the first take alpha; in a colour picture the
                // fourth and later ones do, because the index stops at 3.
                const uint8_t value = grey ? (plane == 0 ? values[0] : p[3]) : values[std::min(plane, 3)];
                storeSample(out + plane * step, value);
            }
        }
    // The output begins as a copy of the input, so pixels that the plug-in leaves alone show up
    // unchanged in the PNG.
    output = picture;
}

void buildMask()
{
    const HostRect& s = options.selection;
    const int w = s.right - s.left, h = s.bottom - s.top;
    record.maskRowBytes = w;
    // An empty or reversed selection gives a mask of no bytes, and the loops below then do not
    // run.
    mask.assign(size_t(std::max(0, w)) * size_t(std::max(0, h)), 0);
    // An ellipse fully selected inside, feathered towards its rim.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Pixel centres are scaled so that the selection's edges lie at -1 and 1; r is the
            // squared distance from the middle and reaches 1 on the ellipse.
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double r = dx * dx + dy * dy;
            // Between r 0.8 and 1.0 the value falls evenly from 255 to 0: r = 0.9 gives 0.1 / 0.2
            // * 255, stored as 127.
            mask[size_t(y) * size_t(w) + size_t(x)] = r <= 0.8 ? 255 : r >= 1.0 ? 0 : uint8_t((1.0 - r) / 0.2 * 255);
        }
}

// Serves the plug-in's request for pixels by pointing the record at the host's buffers. An empty
// input rectangle succeeds and changes nothing; a refusal returns before any pointer is set.
HostError advanceState()
{
    ++advanceCalls;
    // The first call of a start is the plug-in's unconditional one; requests follow.
    const bool wholeImageRequest =
        record.inRect.bottom > record.inRect.top && record.inData == nullptr && record.outData == nullptr;
    // refusals is still 0 at the first such request, so --refuse-once turns down that one and lets
    // the retry through, while --refuse-always turns down each.
    if (wholeImageRequest && (options.refuseAlways || (options.refuseOnce && refusals == 0)))
    {
        ++refusals;
        return -1;
    }
    if (record.inRect.bottom > record.inRect.top)
    {
        // Planes may have changed for the retry: rebuild the layouts.
        if (size_t(rowBytes()) * size_t(options.height) != picture.size())
        {
            static std::vector<uint8_t> rgba;
            rgba = loadInputRgba();
            buildPicture(rgba);
        }
        record.inRowBytes = rowBytes();
        record.outRowBytes = rowBytes();
        record.inData = options.noInData ? nullptr : picture.data();
        record.outData = output.data();
        // A null mask tells the plug-in that no selection was given; the mask's own row size was
        // set in buildMask.
        record.maskData = record.haveMask ? mask.data() : nullptr;
    }
    return hostNoError;
}

uint8_t abortProc()
{
    // This host does not ask for an abort through the callback; its cancels go through
    // PluginSendCommand.
    return 0;
}
void progressProc(int32_t, int32_t)
{
}
HostError displayPixels(const void*, const HostRect*, int32_t, int32_t, void*)
{
    return hostNoError;
}

void writeOutputPng()
{
    std::vector<uint8_t> rgba(size_t(options.width) * size_t(options.height) * 4);
    const bool grey = options.mode == 1 || options.mode == 10;
    const int step = sampleBytes();
    for (int y = 0; y < options.height; ++y)
        for (int x = 0; x < options.width; ++x)
        {
            // Rows are stepped with the current row size, so the padding is skipped and a plane
            // count changed by the plug-in is followed.
            const uint8_t* in = output.data() + size_t(y) * size_t(rowBytes()) + size_t(x) * size_t(bytesPerPixel());
            uint8_t* p = rgba.data() + (size_t(y) * size_t(options.width) + size_t(x)) * 4;
            if (grey)
            {
                p[0] = p[1] = p[2] = loadSample(in);
                // Without an alpha plane the pixel is written as opaque.
                p[3] = record.planes > 1 ? loadSample(in + step) : 255;
            }
            else
            {
                for (int c = 0; c < 3; ++c)
                    p[c] = loadSample(in + c * step);
                p[3] = record.planes > 3 ? loadSample(in + 3 * step) : 255;
            }
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(options.width);
    image.height = png_uint_32(options.height);
    image.format = PNG_FORMAT_RGBA;
    // The zero after the buffer tells libpng that the rows are packed, which holds because rgba
    // was sized without padding.
    if (!png_image_write_to_file(&image, options.output.c_str(), 0, rgba.data(), 0, nullptr))
        std::fprintf(stderr, "testhost: cannot write %s\n", options.output.c_str());
}

std::string readWholeFile(const std::string& path)
{
    std::string text;
    // A file that cannot be opened reads the same as an empty one: the result is an empty text.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

std::string keyText(HostKey key)
{
    // The highest byte comes first, so 0x41424344 prints as ABCD.
    return {char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
}

bool parseOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // At the end of the line it gives an empty text, which atoi turns into 0.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (name == "--plugin")
            options.plugin = value();
        else if (name == "--input")
            options.input = value();
        else if (name == "--output")
            options.output = value();
        else if (name == "--size")
            std::sscanf(value().c_str(), "%dx%d", &options.width, &options.height);
        else if (name == "--mode")
            options.mode = std::atoi(value().c_str());
        else if (name == "--planes")
            options.planes = std::atoi(value().c_str());
        else if (name == "--selection")
        {
            int l = 0, t = 0, r = 0, b = 0;
            std::sscanf(value().c_str(), "%d,%d,%d,%d", &l, &t, &r, &b);
            // The command line gives left, top, right, bottom, but the rectangle is filled as top,
            // left, bottom, right, hence the crossed order.
            options.selection = HostRect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)};
            options.haveSelection = true;
        }
        else if (name == "--play-info")
            options.playInfo = std::atoi(value().c_str());
        else if (name == "--stored-text")
            options.storedText = value();
        else if (name == "--extra-key")
            options.extraKey = true;
        else if (name == "--cancel-after")
            options.cancelAfter = std::atoi(value().c_str());
        else if (name == "--cancel-when-exists")
            options.cancelWhenExists = value();
        else if (name == "--refuse-once")
            options.refuseOnce = true;
        else if (name == "--refuse-always")
            options.refuseAlways = true;
        else if (name == "--omit")
            options.omit = value();
        else if (name == "--no-handle-procs")
            options.noHandleProcs = true;
        else if (name == "--no-descriptors")
            options.noDescriptors = true;
        else if (name == "--no-in-data")
            options.noInData = true;
        else if (name == "--row-padding")
            options.rowPadding = std::atoi(value().c_str());
        else if (name == "--record")
            options.record = value();
        else if (name == "--second-continue")
            options.secondContinue = true;
        else
        {
            std::fprintf(stderr, "testhost: unknown option %s\n", name.c_str());
            return false;
        }
    }
    return !options.plugin.empty();
}
} // namespace

int main(int argc, char** argv)
{
    // The program the plug-in starts writes to the same output: lines stay whole and in order.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!parseOptions(argc, argv))
    {
        std::fprintf(stderr, "usage: tamsor_testhost --plugin <module> [options]\n");
        return 2;
    }
    // The module and the libraries it brought stay mapped after dlclose: the leak checker at exit
    // then still names their frames (system libraries' caches are suppressed by library name;
    // unnamed frames would all be reported, at seconds of symbolising per run).
    void* module = dlopen(options.plugin.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr)
    {
        std::fprintf(stderr, "testhost: %s\n", dlerror());
        return 2;
    }
    auto pluginMain = reinterpret_cast<HostPluginMainProc>(dlsym(module, "PluginMain"));
    auto sendCommand = reinterpret_cast<HostPluginCommandProc>(dlsym(module, "PluginSendCommand"));
    const auto* description = static_cast<const HostPluginDescription*>(dlsym(module, "TamsorPluginDescription"));
    // All four entry points are required before any is called, so a module lacking one ends here
    // with code 2 and not in the middle of a run.
    if (pluginMain == nullptr || sendCommand == nullptr || description == nullptr ||
        dlsym(module, "PluginProc") == nullptr)
    {
        std::fprintf(stderr, "testhost: the module lacks an entry point\n");
        return 2;
    }
    std::printf("filter %s in %s\n", description->name + 1, description->category + 1);

    const int defaultPlanes = options.mode == 3 || options.mode == 11 ? 3 : 1;
    // Has to be set before buildPicture, which takes the pixel size from it. A count from --planes
    // wins over the mode's default, such as 4 in mode 3 to add alpha.
    record.planes = int16_t(options.planes > 0 ? options.planes : defaultPlanes);
    // Loading comes before the size, the rectangle and the layouts below, because a PNG input
    // replaces the width and height in the options.
    const auto rgba = loadInputRgba();
    record.imageMode = int16_t(options.mode);
    record.imageSize = HostPoint{int16_t(options.height), int16_t(options.width)};
    buildPicture(rgba);
    record.haveMask = options.haveSelection ? 1 : 0;
    record.filterRect =
        options.haveSelection ? options.selection : HostRect{0, 0, int16_t(options.height), int16_t(options.width)};
    if (options.haveSelection)
        buildMask();

    // omit holds a single name, so one run leaves out at most one of these four callbacks, and a
    // later --omit replaces an earlier one.
    record.abortProc = options.omit == "abort" ? nullptr : abortProc;
    record.progressProc = options.omit == "progress" ? nullptr : progressProc;
    record.advanceState = options.omit == "advance" ? nullptr : advanceState;
    record.displayPixels = options.omit == "display" ? nullptr : displayPixels;
    // A window of 0 means that the host names none, so the wait window is placed over the whole
    // screen.
    HostPlatformData platform{0};
    record.platformData = &platform;
    record.handleProcs = options.noHandleProcs ? nullptr : &handleProcs;

    HostDescriptorParameters descriptors{0, int16_t(options.playInfo), 1, nullptr, &writeProcs, &readProcs};
    std::vector<Entry> stored;
    // The foreign key is stored ahead of the action text, so a plug-in that reads the list in
    // order meets it first and has to go past it.
    if (options.extraKey)
        stored.push_back({hostKey("junk"), "not an action"});
    if (!options.storedText.empty())
        stored.push_back({hostKey("aeSA"), readWholeFile(options.storedText)});
    // The handle belongs to the host, and the plug-in may put another in its place during the run;
    // whichever is there at the end is read and freed.
    descriptors.descriptor = stored.empty() ? nullptr : makeDescriptor(stored);
    // Descriptor handles are host handles: without handle procedures the plug-in could not free them.
    record.descriptorParameters = options.noDescriptors || options.noHandleProcs ? nullptr : &descriptors;

    // The plug-in's data word lives as long as the host, as in a real host that keeps it from run to
    // run: whatever the plug-in hangs on it (its own memory when the host has no handle procedures)
    // is still reachable at exit.
    static intptr_t data = 0;
    int16_t result = 0;
    HostAboutRecord about{&platform, nullptr};
    // This selector gets the about record in place of the filter record, while the data word and
    // the result are shared by all selectors.
    pluginMain(filterSelectorAbout, &about, &data, &result);
    std::printf("result about %d\n", result);
    pluginMain(filterSelectorParameters, &record, &data, &result);
    std::printf("result parameters %d\n", result);
    // The results up to here are printed and not acted on: start is called whatever they were.
    pluginMain(filterSelectorPrepare, &record, &data, &result);
    std::printf("result prepare %d\n", result);

    std::thread canceller;
    // Written by this thread and read by the canceller, hence atomic. It is declared outside the
    // branches because the thread holds a reference to it until the join.
    std::atomic<bool> startReturned{false};
    if (options.cancelAfter >= 0)
        canceller = std::thread(
            [sendCommand]
            {
                // The time counts from just before the start selector. RunWaitDialog clears the
                // pending command when it begins, so a cancel sent before that has no effect.
                std::this_thread::sleep_for(std::chrono::milliseconds(options.cancelAfter));
                sendCommand(2);
            });
    else if (!options.cancelWhenExists.empty())
        // Cancels once the launched program says it is ready, however long its start takes on a busy
        // machine; a start that returns first needs no cancel.
        canceller = std::thread(
            [sendCommand, &startReturned]
            {
                // Two things end this loop: the file appearing or start returning. The second
                // keeps the thread from waiting forever for a file that is never written.
                while (!startReturned && access(options.cancelWhenExists.c_str(), F_OK) != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!startReturned)
                    sendCommand(2);
            });
    pluginMain(filterSelectorStart, &record, &data, &result);
    // Set before the join below, which would otherwise hang while the canceller still looks for
    // its file.
    startReturned = true;
    std::printf("result start %d\n", result);
    std::printf("planes %d\n", record.planes);
    // A thread that is still joinable when destroyed ends the process. After --cancel-after the
    // join also waits out what is left of the delay.
    if (canceller.joinable())
        canceller.join();
    std::fflush(stdout);

    // Continue and finish follow only a start that succeeded; after a cancel or a failure the run
    // goes straight to the output.
    if (result == 0)
    {
        // Continue until the plug-in leaves the request empty.
        for (int call = 0; call < (options.secondContinue ? 2 : 1) && result == 0; ++call)
        {
            pluginMain(filterSelectorContinue, &record, &data, &result);
            std::printf("result continue %d\n", result);
        }
        // Finish gets its own result, so the last line printed still shows how start or continue
        // ended.
        int16_t finishResult = 0;
        pluginMain(filterSelectorFinish, &record, &data, &finishResult);
        std::printf("result finish %d\n", finishResult);
    }
    // The picture is written after a failed run too; if the plug-in wrote nothing, it is the input
    // passed through the host's layout.
    if (!options.output.empty())
        writeOutputPng();

    std::string keys, recorded;
    // Reads the descriptor now in place, either the stored one or the one the plug-in left. If the
    // text key occurs twice, the later entry is reported.
    for (const auto& entry : parseDescriptor(descriptors.descriptor))
    {
        keys += (keys.empty() ? "" : ",") + keyText(entry.key);
        if (entry.key == hostKey("aeSA"))
            recorded = entry.text;
    }
    std::printf("keys %s\n", keys.c_str());
    std::printf("recorded %zu\n", recorded.size());
    if (!options.record.empty())
        if (std::FILE* file = std::fopen(options.record.c_str(), "wb"))
        {
            // With nothing recorded the file is still created, with no bytes in it.
            std::fwrite(recorded.data(), 1, recorded.size(), file);
            std::fclose(file);
        }
    std::printf("advance calls %d, refusals %d\n", advanceCalls, refusals);
    std::printf("result %d\n", result);
    if (descriptors.descriptor != nullptr)
        disposeHandle(descriptors.descriptor);
    // The plug-in keeps its globals in a handle that a host holds for it from run to run; this
    // host's one run ends here.
    if (data != 0 && record.handleProcs != nullptr)
        disposeHandle(reinterpret_cast<HostHandle>(data));
    dlclose(module);
    // The exit code is 0 even when a selector reported an error: the printed lines carry the
    // plug-in's results, and code 2 is kept for the host's own failures.
    return 0;
}
