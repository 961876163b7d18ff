/*
 * Moves property sets and pictures between feed answers, kept files and memory, and reports
 * failure by a false or empty result rather than an exception of its own. The property-set readers
 * and the fetch share one pattern: clear the caller's set, get the text or file, parse it, then
 * restore the set from the XML. Pictures arrive as image bytes from the web or as counted base-64
 * text inside a property set, and both ways end in SxImageFormatList::loadFrom. The functions keep
 * no state between calls, so they need no particular order.
 */
#include "services/online/OnlineFiles.h"

#include "foundation/SxImageFormats.h"
#include "foundation/SxXmlReader.h"
#include "platform/KeptFile.h"
#include "platform/ShellFolders.h"
#include "services/WebRequest.h"
#include "services/online/OnlineShell.h"
#include "widgets/SxImageComponents.h"

namespace services
{
juce::File SxOnlineShell::getRoamingFolder() const
{
    return platform::roamingAppDataFolder();
}

bool isSafeFeedName(const juce::String& name)
{
    // ".." is refused anywhere, so "a..b" fails too, while a single leading dot as in ".cache"
    // passes.
    if (name.isEmpty() || name == "." || name.contains("..") || name.startsWithChar('~'))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '/' || c == '\\' || c < 32 || c == 127)
            return false;
    }
    return true;
}

juce::File feedFileIn(const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    if (folder == juce::File() || !isSafeFeedName(name))
        return {};
    // The suffix is not covered by the name check, so the finished path is compared with the
    // folder as well. Callers must expect an empty juce::File.
    const auto file = folder.getChildFile(name + suffix);
    return file.getParentDirectory() == folder ? file : juce::File();
}

bool readPropertySetFile(const juce::File& file, SxPropertySet& set)
{
    // Cleared before the first early return, so a missing or damaged file cannot leave the caller
    // with values from an earlier read.
    set.clear();
    if (!file.existsAsFile())
        return false;
    // The checked reader: the framework's own parser hangs on some damaged texts.
    auto xml = parseXmlFile(file);
    if (xml == nullptr)
        return false;
    return set.restoreFromXml(*xml);
}

bool readPropertySetText(const juce::String& text, SxPropertySet& set)
{
    set.clear();
    auto xml = parseXmlText(text);
    if (xml == nullptr)
        return false;
    return set.restoreFromXml(*xml);
}

bool writePropertySetFile(const juce::File& file, const SxPropertySet& set)
{
    auto xml = set.createXml();
    if (xml == nullptr || !platform::makeFolders(file.getParentDirectory()).wasOk())
        return false;
    auto format = juce::XmlElement::TextFormat();
    format.lineWrapLength = 60;
    juce::MemoryOutputStream bytes;
    xml->writeTo(bytes, format);
    // The framework's file writer deletes the old file before a rename that can fail.
    return platform::writeKeptFile(file, bytes.getData(), bytes.getDataSize()).replaced();
}

bool decodeBase64Block(const juce::String& text, juce::MemoryBlock& data)
{
    data.reset();
    const int dot = text.indexOfChar('.');
    // At least one and at most nine digits may stand before the dot, which keeps the count well
    // inside the range of the conversion below.
    if (dot <= 0 || dot > 9 || !text.substring(0, dot).containsOnly("0123456789"))
        return false;
    const auto count = (size_t)text.substring(0, dot).getLargeIntValue();
    const auto characters = (size_t)(text.length() - dot - 1);
    // Every byte takes 8 of the 6-bit characters' bits; a count the text cannot fill is refused
    // before the block is sized.
    if (count == 0 || count > maxStoredPictureBytes || characters * 6 < count * 8 || characters > count * 8 / 6 + 2)
        return false;
    if (!data.fromBase64Encoding(text))
    {
        data.reset();
        return false;
    }
    return true;
}

juce::Image decodeBase64Picture(const juce::String& text)
{
    juce::MemoryBlock data;
    if (!decodeBase64Block(text, data))
        return {};
    return SxImageFormatList::loadFrom(data.getData(), data.getSize());
}

juce::String encodeBase64Picture(const juce::Image& picture)
{
    if (!picture.isValid())
        return {};
    // A quarter of a byte per pixel is only the starting size; the stream grows when the JPEG
    // needs more.
    juce::MemoryOutputStream out((size_t)picture.getWidth() * (size_t)picture.getHeight() / 4);
    SxJPEGImageFormat jpeg;
    jpeg.setQuality(0.8f);
    if (!jpeg.writeImageToStream(picture, out))
        return {};
    return out.getMemoryBlock().toBase64Encoding();
}

bool fetchPropertySet(const juce::String& address, SxPropertySet& set, const std::atomic<bool>* abort)
{
    set.clear();
    if (address.isEmpty())
        return false;
    WebRequestLimits limits;
    limits.abort = abort;
    juce::String text;
    return readWebText(address, text, limits) && readPropertySetText(text, set);
}

bool writePngFile(const juce::Image& picture, const juce::File& file)
{
    if (!picture.isValid())
        return false;
    platform::KeptFileOutputStream out(file);
    // An encoder failure is handed to the stream before finish, because finish alone decides the
    // result returned here.
    if (!SxPNGImageFormat().writeImageToStream(picture, out))
        out.fail(EIO);
    return out.finish().succeeded();
}

juce::Image fetchPicture(const juce::String& address, const std::atomic<bool>* abort)
{
    if (address.isEmpty())
        return {};
    WebRequestLimits limits{maxWebPictureBytes};
    limits.abort = abort;
    juce::MemoryBlock data;
    if (!readWebData(address, data, limits))
        return {};
    return SxImageFormatList::loadFrom(data.getData(), data.getSize());
}

juce::StringArray splitProductList(const juce::String& text)
{
    juce::StringArray entries;
    if (text.isEmpty())
        return entries;
    entries.addTokens(text, ",", "");
    // Trimming shortens entries but removes none: "a, ,b" stays three entries, the middle one
    // empty.
    entries.trim();
    return entries;
}

bool bundleIdMatchesAny(const juce::String& bundleId, const juce::StringArray& entries)
{
    const auto identifier = bundleId.toLowerCase().trim();
    // This is a substring test, so the entry "Foo" matches both "com.example.foo" and
    // "com.example.foobar".
    for (const auto& entry : entries)
        if (identifier.contains(entry.toLowerCase().trim()))
            return true;
    return false;
}

juce::String addressFileName(const juce::String& address)
{
    // "pics/a.b.png" gives "a.b"; a text without "/" is taken whole, and one ending in "/" gives
    // an empty name.
    const auto file = address.fromLastOccurrenceOf("/", false, false);
    return file.containsChar('.') ? file.upToLastOccurrenceOf(".", false, false) : file;
}

std::unique_ptr<SxImageButton> makePictureButton(const juce::Image& picture)
{
    // The button is returned without bounds or listener; the caller sets both.
    auto button = std::make_unique<SxImageButton>("mainImageButton");
    button->setImages(false, true, true, picture, 1.0f, juce::Colours::transparentBlack, picture, 1.0f,
                      juce::Colours::transparentBlack, picture, 1.0f, juce::Colours::transparentBlack);
    return button;
}
} // namespace services
