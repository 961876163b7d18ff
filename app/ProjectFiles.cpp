/*
 * Reads and writes project files. readProjectStream tells the form from the first four bytes: a
 * tagged property set, which holds photo and resolution as pairs, or an older form of zero-ended
 * XML text with the image behind it. Both end in the same check of the photo, so a project counts
 * as opened only with pixels in it. For writing, writeProjectDocumentProperties puts the photo and
 * resolution into a set, which writeProjectFile then stores.
 */
#include "app/ProjectFiles.h"

#include "foundation/SxCheckedInput.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"

#include <cmath>

namespace
{
bool isNewerVersionTag(const char tag[4])
{
    // VER3 to VER9 count as newer; VER2 and below go on to the older form.
    return tag[0] == 'V' && tag[1] == 'E' && tag[2] == 'R' && tag[3] > '2' && tag[3] <= '9';
}

/** The zero-ended text at the stream's position, read no further than the stream's end. */
bool readZeroEndedText(juce::InputStream& input, juce::String& text)
{
    // Collects the pieces of a text longer than the buffer, so that a UTF-8 character split
    // between two reads is whole again when it is converted.
    juce::MemoryOutputStream bytes;
    char buffer[4096];
    for (;;)
    {
        const int got = input.read(buffer, (int)sizeof(buffer));
        if (got <= 0)
            break;
        const void* zero = std::memchr(buffer, 0, (size_t)got);
        if (zero != nullptr)
        {
            // Counted from the start of this buffer. With 4096 bytes read from position 4 and
            // length 100, the stream stands at 4100 and is set back to 105, just behind the zero
            // byte at 104.
            const int length = (int)(static_cast<const char*>(zero) - buffer);
            bytes.write(buffer, (size_t)length);
            // The image follows the zero byte.
            input.setPosition(input.getPosition() - got + length + 1);
            return stringFromUtf8(static_cast<const char*>(bytes.getData()), bytes.getDataSize(), text);
        }
        bytes.write(buffer, (size_t)got);
    }
    return false;
}

ProjectReadStatus unreadable(ProjectContents& contents, const juce::String& problem)
{
    contents.problem = problem;
    return ProjectReadStatus::unreadable;
}

ProjectReadStatus readOlderForm(juce::InputStream& input, ProjectContents& contents)
{
    input.setPosition(4);
    juce::String text;
    if (!readZeroEndedText(input, text))
        return unreadable(contents, "its layer text is not UTF-8 or has no end");
    juce::String error;
    const auto xml = parseXmlText(text, error);
    if (xml == nullptr)
        return unreadable(contents, "its layer text: " + error);
    if (!contents.set.restoreFromXml(*xml))
        return unreadable(contents,
                          "its layer text holds more than " + juce::String(SxPropertySet::maxStoredPairs) + " pairs");
    // Reads on from where the text ended. The image may be null or empty even though opened is
    // returned: readProjectStream checks it afterwards.
    contents.source.reset(SxImageRgbaBytes::readFromStream(input));
    contents.hasResolution = false;
    return ProjectReadStatus::opened;
}
} // namespace

ProjectReadStatus readProjectStream(juce::InputStream& input, ProjectContents& contents)
{
    contents = ProjectContents();
    // Drops a refusal left by an earlier image, so that the one taken below belongs to this read.
    takeImageRefusal();
    const auto total = input.getTotalLength();
    if (total > maxProjectFileSize)
        return unreadable(contents, "the file is larger than " + juce::String(maxProjectFileSize >> 20) + " MB");
    char tag[4] = {};
    if (input.read(tag, 4) != 4)
        return unreadable(contents, "the file is too short");
    // Compared as little-endian, the order in which writeInt stores the tag.
    if (juce::ByteOrder::littleEndianInt(tag) == (juce::uint32)projectFileTag)
    {
        juce::String error;
        // The pairs read before a damaged one still give the photo when it came first.
        if (!contents.set.readFromStream(input, error))
            contents.problem = error;
        contents.source.reset(readProjectImage(contents.set));
        contents.resolution = {readProjectResolution(contents.set, "doc_WidthDPI"),
                               readProjectResolution(contents.set, "doc_HeightDPI")};
        contents.hasResolution = true;
    }
    else if (isNewerVersionTag(tag))
    {
        // The problem text stays empty here; the status alone tells the caller.
        return ProjectReadStatus::newerVersion;
    }
    else if (readOlderForm(input, contents) != ProjectReadStatus::opened)
    {
        return ProjectReadStatus::unreadable;
    }
    if (contents.source == nullptr || contents.source->width <= 0 || contents.source->height <= 0 ||
        contents.source->data == nullptr)
    {
        contents.source.reset();
        const juce::String refusal = takeImageRefusal();
        // An error from reading the pairs comes first, then the image's refusal, then the general
        // text.
        if (contents.problem.isEmpty())
            contents.problem =
                refusal.isNotEmpty() ? "its photo: " + refusal : juce::String("it holds no readable photo");
        return ProjectReadStatus::unreadable;
    }
    // A damaged pair behind a readable photo is not reported, as the project still opens.
    contents.problem = {};
    return ProjectReadStatus::opened;
}

ProjectReadStatus readProjectFile(const juce::File& file, ProjectContents& contents)
{
    // A FIFO named as a project is refused, never waited on.
    platform::RegularFileInputStream input(file);
    if (!input.openedOk())
    {
        contents = ProjectContents();
        const auto kind = platform::notRegularFileProblem(file);
        return unreadable(contents, kind.isNotEmpty() ? kind : juce::String("the file cannot be read"));
    }
    // Reads 64 KB at a time, so the many small reads of the pairs do not each go to the file.
    juce::BufferedInputStream buffered(input, 65536);
    return readProjectStream(buffered, contents);
}

bool writeProjectFile(const juce::File& target, const SxPropertySet& set)
{
    // A target that stands for a name that is not UTF-8 is written beside the file it stands for.
    const auto folder = platform::reachableFolderOf(target);
    if (!folder.createDirectory())
        return false;
    platform::KeptFileOutputStream output(target);
    output.writeInt(projectFileTag);
    set.writeToStream(output);
    // The results of the single writes are not looked at; success is judged by finish alone.
    return output.finish().succeeded();
}

void writeProjectDocumentProperties(SxPropertySet& set, const SxImageRgbaBytes& source, juce::Point<float> resolution)
{
    // The compressed form keeps 16-bit sizes: larger photos go in the plain form.
    const bool plain = source.width > maxCompressedImageSide || source.height > maxCompressedImageSide;
    source.saveToPropertySet(set, projectImagePrefix, plain);
    set.setValue("doc_WidthDPI", (double)resolution.x);
    set.setValue("doc_HeightDPI", (double)resolution.y);
}

SxImageRgbaBytes* readProjectImage(const SxPropertySet& set)
{
    const juce::String prefix(projectImagePrefix);
    // The form is told by the key alone: a set with a _width entry under the prefix is read as
    // plain.
    const bool plain = set.containsKey(prefix + "_width");
    auto* image = SxImageRgbaBytes::loadFromPropertySet(set, prefix, plain);
    if (image != nullptr && (image->width <= 0 || image->height <= 0 || image->data == nullptr))
    {
        // Released here because the caller gets null and could not do it; an image that is
        // returned is the caller's to release.
        image->release();
        image = nullptr;
    }
    return image;
}

float readProjectResolution(const SxPropertySet& set, const char* key)
{
    const double value = set.getDoubleValue(key, 72.0);
    // A missing, zero, negative or non-finite value gives 72, as does 1000000 or more; 300 is
    // kept.
    return std::isfinite(value) && value > 0.0 && value < 1.0e6 ? (float)value : 72.0f;
}

juce::File projectFileForChoice(const juce::File& chosen, const juce::String& extension)
{
    const juce::String suffix = "." + extension;
    // The comparison is case-sensitive. Otherwise only the last extension is replaced: with "abc",
    // "trip.2.jpg" becomes "trip.2.abc".
    if (chosen.getFileExtension() == suffix)
        return chosen;
    return chosen.getSiblingFile(chosen.getFileNameWithoutExtension() + suffix);
}
