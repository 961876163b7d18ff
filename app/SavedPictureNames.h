#pragma once
// What a saved picture's name says about its type: the program writes JPEG, PNG and TIFF, chosen by
// the ending of the file's name. Every save path (the dialog, the writer, the automated run) reads
// the name here, so that none of them writes nothing without saying why.
#include <juce_core/juce_core.h>

/** The ending of a picture's file name (after its last dot, ignoring case), as a save reads it. */
enum class SxPictureNameEnding
{
    written, ///< .jpg, .jpeg, .png, .tif or .tiff: the picture is written in that type
    refused, ///< another picture type's ending (.bmp, .gif, .webp ...), which the program cannot write
    none     ///< no dot, or an ending that names no picture type ("Mr. Smith portrait", "out.v2", "mypng")
};

/** The ending of `file`'s name. */
SxPictureNameEnding pictureNameEndingOf(const juce::File& file);

/** `file` with "." + `extension` ("png", no dot) added to its name when the name ends in no
    picture type (SxPictureNameEnding::none); unchanged otherwise or when the file or extension is
    empty. A name that asks for a type the program cannot write is left for the save to refuse. */
juce::File withPictureEnding(const juce::File& file, const juce::String& extension);

/** Why no picture can be saved under `target`'s name, for the user ("The picture could not be
    saved as "PATH": ..." naming the types the program writes); empty when its ending is one the
    program writes. */
juce::String pictureNameProblem(const juce::File& target);
