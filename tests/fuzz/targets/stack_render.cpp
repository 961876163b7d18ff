// A stored layer stack (the XML form kept in projects, presets and the settings) loaded over a
// 24 x 16 picture with the program's ten layer classes and rendered: whatever the file holds, the
// render ends with a picture of the input's size or with none.
#include "tests/fuzz/LayerStackShell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& program = fuzz::LayerProgram::get();
    SxPropertySet stack = fuzz::propertySetFromXmlBytes(data, size);
    if (stack.getAllProperties().size() == 0)
        return 0;
    fuzz::LoadedStack loaded(program.picture, stack);
    const SxImageRgbaBytes* result = loaded.manager.renderStack(nullptr, false, false);
    FUZZ_CHECK(result == nullptr ||
               (result->width == program.picture->width && result->height == program.picture->height));
    return 0;
}
