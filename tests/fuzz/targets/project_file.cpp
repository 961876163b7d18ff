// A project file, current or older form, read as the program reads one handed over by a second
// launch: everything is read before a document would change. Its layers then load onto a stack
// of the program's ten layer classes over a small picture, their settings within their controls'
// ranges.
#include "tests/fuzz/LayerStackShell.h"

#include "app/ProjectFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& program = fuzz::LayerProgram::get();
    juce::MemoryInputStream input(data, size, false);
    ProjectContents contents;
    const auto status = readProjectStream(input, contents);
    FUZZ_CHECK((status == ProjectReadStatus::opened) == (contents.source != nullptr));
    if (contents.source != nullptr)
        FUZZ_CHECK(contents.source->width > 0 && contents.source->height > 0 && contents.source->data != nullptr);
    FUZZ_CHECK(contents.resolution.x > 0.0f && contents.resolution.y > 0.0f);
    FUZZ_CHECK(contents.set.getAllProperties().size() <= SxPropertySet::maxStoredPairs);
    fuzz::readEveryValue(contents.set);
    if (status == ProjectReadStatus::opened)
        fuzz::LoadedStack loaded(program.picture, contents.set);
    return 0;
}
