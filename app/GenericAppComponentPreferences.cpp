// The preferences page's entry points, the about box, the interface lock and the small operations
// of the application component.
#include "app/GenericAppComponent.h"

#include "app/PreferencesPage.h"
#include "foundation/SxCatalogues.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/ShellFolders.h"
#include "widgets/SxInputCloseComponent.h"
#include "widgets/SxRoundedComponent.h"
#include "widgets/SxToolTabController.h"

#include <filesystem>
#include <system_error>

namespace
{
/** The about box: closes on a click inside as well as outside, and on Escape. */
class AboutBox : public SxInputCloseComponent
{
public:
    AboutBox() : SxInputCloseComponent("aboutBox") { setComponentID("aboutBox"); }
    void mouseUp(const juce::MouseEvent&) override { closeSoon(); }
    bool keyPressed(const juce::KeyPress& key) override
    {
        if (key != juce::KeyPress::escapeKey)
            return false;
        closeSoon();
        return true;
    }

private:
    void closeSoon()
    {
        // It deletes itself: not inside the framework's own mouse or key handling.
        juce::Component::SafePointer<AboutBox> self(this);
        juce::MessageManager::callAsync(
            [self]
            {
                if (auto* box = self.getComponent())
                    box->inputAttemptOutsideModal();
            });
    }
};

juce::Image loadApplicationIcon()
{
    int size = 0;
    const void* data = getNamedResource("icon_png", size);
    return data != nullptr && size > 0 ? juce::ImageFileFormat::loadFrom(data, (size_t)size) : juce::Image();
}

std::unique_ptr<juce::Label> makeAboutLabel(const juce::String& text, float height, int y)
{
    auto label = std::make_unique<juce::Label>(text, text);
    label->setFont(juce::Font(height, height > 20.0f ? juce::Font::bold : juce::Font::plain));
    label->setColour(juce::Label::textColourId, juce::Colours::white);
    label->setInterceptsMouseClicks(false, false);
    label->setBounds(180, y, 200, (int)height + 8);
    return label;
}

/** A name that stays one folder below its parent. */
bool isSafeFolderName(const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && !name.containsAnyOf("/\\") && !name.containsChar(0);
}
} // namespace

void GenericAppComponent::showPreferences()
{
    mPreferencesPage->show();
}

void GenericAppComponent::closePreferences()
{
    mPreferencesPage->close();
}

void GenericAppComponent::removePreferencePage()
{
    mPreferencesPage->remove();
}

juce::Component* GenericAppComponent::getPreferencePage() const
{
    return mPreferencesPage->get();
}

void GenericAppComponent::showAboutBox()
{
    auto box = std::make_unique<AboutBox>();
    auto* shown = box.release(); // deletes itself when it closes
    addAndMakeVisible(shown);
    shown->toFront(false);
    // As high as the icon with its margin above and below: no empty half under the text.
    sx::setBounds(*shown, "((effectControlComponent.left) / 2) - 200, ((presetControlComponent.top) / 2) - 98, "
                          "left + 400, top + 196");
    mAboutBox = shown;

    SxRoundedComponentStyle style;
    style.name = "aboutBoxRounded";
    style.size = 4;
    auto rounded = std::make_unique<SxRoundedComponent>(style);
    rounded->setInterceptsMouseClicks(false, false);
    auto* panel = rounded.get();
    shown->addAndMakeVisible(rounded.release());
    sx::setBounds(*panel, "0, 0, left + parent.width, top + parent.height");

    auto icon = std::make_unique<juce::ImageComponent>("aboutBoxIcon");
    icon->setImage(loadApplicationIcon(), juce::RectanglePlacement::stretchToFit);
    icon->setInterceptsMouseClicks(false, false);
    icon->setBounds(34, 33, 130, 130);
    panel->addAndMakeVisible(icon.release());

    auto* app = juce::JUCEApplication::getInstance();
    const juce::String version = app != nullptr ? app->getApplicationVersion() : juce::String("1.1.7");
    panel->addAndMakeVisible(makeAboutLabel(getAppName(), 30.0f, 58).release());
    panel->addAndMakeVisible(makeAboutLabel("Version " + version, 16.0f, 100).release());
    panel->addAndMakeVisible(makeAboutLabel(getMakerName(), 16.0f, 126).release());
    // The box deletes its own children.
    for (auto* child : panel->getChildren())
        child->setComponentID(child->getName());
}

void GenericAppComponent::restoreFactoryPresets()
{
    // Layered documents keep every built-in preset in the preset folders.
    if (isLayerBased())
        setUpPresetFolders(true);
    if (auto* list = mPresetPanel != nullptr ? mPresetPanel->getImageList() : nullptr)
        list->rebuild();
}

void GenericAppComponent::lockInterface(int mode)
{
    disableTopBarButtons();
    mInterfaceLockMode = mode;
    mModalOverlayFlag = false;
    mInterfaceLocked = true;
    if (centresToolButtons() && mToolTabController != nullptr)
        sx::setEnabled(*mToolTabController, false);
    if (mPresetPanel != nullptr)
        sx::setEnabled(*mPresetPanel, false);
}

void GenericAppComponent::unlockInterface()
{
    enableTopBarButtons();
    mModalOverlayFlag = false;
    mInterfaceLocked = false;
    mInterfaceLockMode = 0;
    if (centresToolButtons() && mToolTabController != nullptr)
        sx::setEnabled(*mToolTabController, true);
    if (mPresetPanel != nullptr)
        sx::setEnabled(*mPresetPanel, true);
}

juce::File GenericAppComponent::getPresetsRootFolder() const
{
    return platform::roamingAppDataFolder().getChildFile(getAppName()).getChildFile("EffectPresets");
}

void GenericAppComponent::clearApplicationData()
{
    const auto name = getAppName();
    if (!isSafeFolderName(name))
        return;
    namespace fs = std::filesystem;
    const fs::path folder = platform::roamingAppDataFolder().getChildFile(name).getFullPathName().toStdString();
    std::error_code error;
    // The folder itself may not be a link: what it points to is not ours to empty.
    if (fs::is_symlink(fs::symlink_status(folder, error)) || !fs::is_directory(fs::symlink_status(folder, error)))
        return;
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind('.', 0) != 0)
            doomed.push_back(it->path());
    // remove_all deletes a link as a link and never descends through one.
    for (const auto& path : doomed)
        fs::remove_all(path, error);
}
