#include "app/FileDialogTypes.h"

juce::String SxFileDialogTypes::allPatterns() const
{
    juce::StringArray patterns;
    for (const auto& type : types)
        for (const auto& pattern : juce::StringArray::fromTokens(type.patterns, ";", {}))
            patterns.addIfNotAlreadyThere(pattern);
    return patterns.joinIntoString(";");
}

juce::Array<SxFileType> imageSaveFileTypes()
{
    juce::Array<SxFileType> types;
    types.add({"JPG", "*.jpg;*.JPG;*.JPEG;*.jpeg"});
    types.add({"PNG", "*.png;*.PNG"});
    types.add({"TIFF", "*.tiff;*.tif;*.TIFF"});
    return types;
}

juce::Array<SxFileType> imageOpenFileTypes()
{
    auto types = imageSaveFileTypes();
    types.insert(0, SxFileType{"All", "*.jpg;*.JPG;*.JPEG;*.jpeg;*.png;*.PNG;*.tiff;*.tif;*.TIFF"});
    return types;
}

SxFileDialogTypes chooseFileDialogTypes(bool isSaveDialog, const juce::File& currentFile, const juce::String& pattern)
{
    SxFileDialogTypes result;
    result.types = isSaveDialog ? imageSaveFileTypes() : imageOpenFileTypes();
    result.typeIndex = 1;
    if (isSaveDialog)
    {
        const auto extension = currentFile.getFileExtension().toLowerCase();
        if (extension == ".jpg" || extension == ".jpeg")
            result.typeIndex = 1;
        else if (extension == ".tiff" || extension == ".tif")
            result.typeIndex = 3;
        else
            result.typeIndex = 2;
    }

    const std::pair<const char*, SxFileType> overrides[] = {
        {"hhp", {"Project", "*.hhp"}},
        {"hrp", {"Project", "*.hrp"}},
        {"hpl", {"Color Palette", "*.hpl"}},
        {"hvpp", {"Project", "*.hvpp"}},
        {"binproj", {"Bin Project", "*.binproj"}},
        {"*.*", {"Anything", "*.*"}},
    };
    for (const auto& [needle, type] : overrides)
    {
        if (pattern.contains(needle))
        {
            result.types.clearQuick();
            result.types.add(type);
            result.typeIndex = 1;
            break;
        }
    }

    result.defaultExtension = "png";
    if (isSaveDialog)
    {
        // Pieces split at ';' and ',', a quoted stretch kept whole.
        juce::StringArray pieces;
        pieces.addTokens(pattern, ";,", "\"'");
        pieces.trim();
        pieces.removeEmptyStrings();
        if (pieces.size() == 1 && pieces[0].removeCharacters("*.").isNotEmpty())
            result.defaultExtension = pieces[0].fromFirstOccurrenceOf(".", false, false);
    }
    return result;
}

std::string joinRelativePath(const std::string& path, std::string base)
{
    std::string normalised;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (path[i] == '\\')
        {
            if (i + 1 < path.size() && path[i + 1] == '\\')
                ++i;
            normalised += '/';
        }
        else
        {
            normalised += path[i];
        }
    }
    size_t start = 0;
    if (normalised.rfind("..", 0) == 0)
    {
        base = removeLastPathComponent(base);
        start = 2;
    }
    else if (normalised.rfind(".", 0) == 0)
    {
        start = 1;
    }
    else if (!base.empty() && base.back() != '/')
    {
        base += '/';
    }
    std::string rest = normalised.substr(start);
    if (!rest.empty() && rest.front() == '/' && !base.empty() && base.back() == '/')
        rest.erase(0, 1);
    return base + rest;
}

std::string removeLastPathComponent(const std::string& text)
{
    long i = (long)text.size() - 1;
    while (i >= 0 && text[(size_t)i] == '/')
        --i;
    while (i >= 0 && text[(size_t)i] != '/')
        --i;
    while (i >= 0 && text[(size_t)i] == '/')
        --i;
    if (i < 0)
        return text;
    return text.substr(0, (size_t)i + 1);
}

namespace
{
std::function<juce::File(const SxFileDialogRequest&)>& fileDialogTestAnswer()
{
    static std::function<juce::File(const SxFileDialogRequest&)> answer;
    return answer;
}
} // namespace

void setFileDialogTestAnswer(std::function<juce::File(const SxFileDialogRequest&)> answer)
{
    fileDialogTestAnswer() = std::move(answer);
}

juce::File withDefaultExtension(const juce::File& file, const juce::String& extension)
{
    if (file == juce::File() || extension.isEmpty() || file.getFileExtension().isNotEmpty())
        return file;
    return file.getSiblingFile(file.getFileName() + "." + extension);
}

juce::File browseForFile(const juce::String& title, const juce::File& start, const juce::String& patterns, bool saving,
                         bool native, const juce::String& defaultExtension)
{
    if (const auto& answer = fileDialogTestAnswer())
    {
        const juce::File chosen = answer({title, start, patterns, saving});
        return saving ? withDefaultExtension(chosen, defaultExtension) : chosen;
    }
    juce::FileChooser chooser(title, start, patterns, native);
    const bool chosen = saving ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    if (!chosen)
        return {};
    if (!saving)
        return chooser.getResult();
    // The dialog asked about the name as typed; the name written is the one with the extension.
    const juce::File typed = chooser.getResult();
    const juce::File named = withDefaultExtension(typed, defaultExtension);
    if (named != typed && named.exists() &&
        !juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::WarningIcon, "File already exists",
                                            "There's already a file called: " + named.getFullPathName() +
                                                "\n\nAre you sure you want to overwrite it?",
                                            "Overwrite", "Cancel"))
        return {};
    return named;
}

juce::File browseForImageSaveFile(const juce::File& defaultFile)
{
    const juce::String pattern = "*.jpg;*.jpeg;*.png;*.tif";
    const auto types = chooseFileDialogTypes(true, defaultFile, pattern);
    return browseForFile("Save Image Location", defaultFile, types.allPatterns(), true, false, types.defaultExtension);
}

juce::File browseForImageToOpen()
{
    return browseForFile("Image Selection", juce::File(), "*.jpg;*.jpeg;*.png;*.tiff;*.tif", false, true);
}
