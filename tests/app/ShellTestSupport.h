#pragma once
// What the menu, preferences, project and exerciser tests share: a small photo opened for real,
// the wait for its preview, the command states as the menus see them and an alert looked up by name.
#include "AppTestSupport.h"

#include "foundation/SxImageRgbaBytes.h"
#include "widgets/SxAlerts.h"

namespace shell_test
{
/** A JPEG of w x h with a colour gradient. */
inline juce::File writePhoto(const juce::File& file, int w, int h)
{
    juce::Image picture(juce::Image::RGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixelAt(x, y, juce::Colour((juce::uint8)(x * 255 / w), (juce::uint8)(y * 255 / h), 90));
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(0.95f);
    jpeg.writeImageToStream(picture, out);
    return file;
}

/** How long a preview may take on a loaded machine under the thread sanitizer. */
constexpr int previewMaxMs = 400000;

inline bool waitForPreview(GenericAppComponent& component, int maxMs = previewMaxMs)
{
    return widgets_test::pumpUntil([&] { return component.getPreviewRenderThread() == nullptr; }, maxMs);
}

/** Opens a fresh 64 x 48 photo and waits for its first preview. The working image is kept small
    (the program would enlarge the photo to 1350 pixels, and every preview renders at that size);
    a test of many previews that looks at no picture keeps it at the photo's size. */
inline bool openSmallPhoto(app_test::RunningApp& running, app_test::ScratchUserFolders& folders,
                           float workingSizeLimit = 320.0f)
{
    const auto photo = writePhoto(folders.scratch.file("small photo.jpg"), 64, 48);
    running.component().workingSizeLimit = workingSizeLimit;
    return running.component().openImage(photo, false) && waitForPreview(running.component());
}

/** The program started in fresh folders with a photo opened for real. */
struct ProgramWithPhoto
{
    app_test::ScratchUserFolders folders;
    app_test::RealOpens real;
    app_test::RunningApp running;

    /** Waits for start-up, then opens the photo and waits for its preview. */
    bool start() { return running.waitForStartUp() && openSmallPhoto(running, folders); }
};

/** Whether the command is active, as the menus and the key mappings ask. */
inline bool isActive(GenericAppComponent& component, juce::CommandID id)
{
    juce::ApplicationCommandInfo info(id);
    component.getCommandInfo(id, info);
    return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
}

inline juce::Component* findAlert(juce::Component& root, const juce::String& identifier)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(root, all);
    for (auto* child : all)
        if (dynamic_cast<SxAlertComponent*>(child) != nullptr && child->getName() == identifier)
            return child;
    return nullptr;
}
} // namespace shell_test
