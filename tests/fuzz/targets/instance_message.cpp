// A later launch's message on the single-instance socket, which any process of the user can write:
// decoded as the channel decodes it, then read as the main window reads a handed-over path (a
// quoted path, a project or a picture).
#include "tests/fuzz/FuzzSupport.h"

#include "app/CommandLineParsing.h"
#include "platform/SingleInstanceChannel.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string message(reinterpret_cast<const char*>(data), size);
    const juce::String text = platform::SingleInstanceChannel::messageText(message);
    if (text.isEmpty())
        return 0;
    FUZZ_CHECK((size_t)text.getNumBytesAsUTF8() == size);

    const juce::String path = unquoteCommandLinePath(text, text);
    FUZZ_CHECK(path.length() <= text.length());
    if (juce::File::isAbsolutePath(path))
    {
        isProjectPath(path, "hhp");
        juce::File(path).existsAsFile();
    }
    absoluteArguments(juce::StringArray::fromTokens(text, true), juce::File("/tmp"));
    return 0;
}
