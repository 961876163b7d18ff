#include "app/SavedPictureNames.h"

namespace
{
/** The ending of the name without its dot, lower case; empty for a name without a dot. */
juce::String endingOf(const juce::File& file)
{
    return file.getFileExtension().fromFirstOccurrenceOf(".", false, false).toLowerCase();
}
} // namespace

SxPictureNameEnding pictureNameEndingOf(const juce::File& file)
{
    const auto ending = endingOf(file);
    if (juce::StringArray{"jpg", "jpeg", "png", "tif", "tiff"}.contains(ending))
        return SxPictureNameEnding::written;
    // Picture types a user may well ask for, none of which the program writes: refused rather than
    // given another ending, since the user asked for that type, and written under the name, a PNG
    // would lie about its type.
    static const juce::StringArray otherPictureTypes{
        "bmp", "dib", "gif", "webp", "heic", "heif", "avif", "jxl", "jp2", "j2k", "jpx", "jpe", "jfif",
        "ico", "cur", "psd", "psb",  "xcf",  "tga",  "pcx",  "ppm", "pgm", "pbm", "pnm", "pam", "exr",
        "hdr", "svg", "eps", "raw",  "dng",  "cr2",  "cr3",  "nef", "arw", "orf", "rw2", "raf", "apng"};
    return otherPictureTypes.contains(ending) ? SxPictureNameEnding::refused : SxPictureNameEnding::none;
}

juce::File withPictureEnding(const juce::File& file, const juce::String& extension)
{
    if (file == juce::File() || extension.isEmpty() || pictureNameEndingOf(file) != SxPictureNameEnding::none)
        return file;
    // "drawing." ends in a dot already.
    const auto name = file.getFileName();
    return file.getSiblingFile(name + (name.endsWithChar('.') ? "" : ".") + extension);
}

juce::String pictureNameProblem(const juce::File& target)
{
    const auto ending = pictureNameEndingOf(target);
    if (ending == SxPictureNameEnding::written)
        return {};
    juce::String text = "The picture could not be saved as \"" + target.getFullPathName() + "\": ";
    if (ending == SxPictureNameEnding::refused)
        text << target.getFileExtension() << " is not a type it can be saved as.";
    else
        text << "its name does not end in a picture type.";
    return text + " Pictures are saved as JPEG (.jpg, .jpeg), PNG (.png) or TIFF (.tif, .tiff).";
}
