#pragma once
// The application started inside a test process: a fresh settings folder and runtime folder per
// test, the real TamsorApp with a component that records what it was asked to open.
#include "app/GenericApplication.h"
#include "app/HostDetection.h"
#include "app/TamsorAppComponent.h"
#include "app/presets/PresetFile.h"
#include "app/presets/PresetImageList.h"
#include "app/presets/PresetImageListButton.h"
#include "app/presets/PresetManager.h"
#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageRgbaBytes.h"
#include "tests/support/InProcessApp.h"
#include "tests/support/WidgetTestWindow.h"
#include "tests/support/XWindowTitle.h"
#include "widgets/SxBorderComponents.h"
#include "widgets/SxScroller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace app_test
{
/** The product's names while it lives, so that its settings and its content bundle ("Tamsor.bin")
    are found without the application. */
struct TamsorNames : SxAppDelegate
{
    TamsorNames() { SxAppDelegate::setInstance(this); }
    ~TamsorNames() override { SxAppDelegate::setInstance(nullptr); }
    juce::String getAppName() const override { return "Tamsor"; }
};

using test_support::ScratchUserFolders;

/** The product component, recording the pictures and projects it was asked to open. */
class RecordingComponent : public TamsorAppComponent
{
public:
    void initializeComplete() override
    {
        ++startUpCompletions;
        TamsorAppComponent::initializeComplete();
    }
    int startUpCompletions = 0;

    bool openImage(const juce::File& file, bool fitLater) override
    {
        openedImages.add(file.getFullPathName());
        opened.add(file.getFullPathName());
        return opensForReal ? TamsorAppComponent::openImage(file, fitLater) : true;
    }
    /** Quits asked of the component; refused while quitsForReal is off, and the program runs on. */
    bool quitRequested() override
    {
        ++quitRequests;
        return quitsForReal && TamsorAppComponent::quitRequested();
    }
    int quitRequests = 0;
    bool quitsForReal = true;
    /** Dialogs answer with these instead of asking. */
    juce::File chooseImageToOpen() override
    {
        ++openDialogs;
        return usesDialogHelper ? TamsorAppComponent::chooseImageToOpen() : fileToOpen;
    }
    juce::File chooseSaveTarget(const juce::File& defaultFile) override
    {
        proposedSaveFiles.add(defaultFile.getFullPathName());
        return usesDialogHelper ? TamsorAppComponent::chooseSaveTarget(defaultFile) : saveTarget;
    }
    /** Set before the application starts: dialogs go to the dialog helper (and its test answer). */
    static inline bool usesDialogHelper = false;

    /** Set before the application starts: opens really open. */
    static inline bool opensForReal = false;
    juce::File fileToOpen, saveTarget;
    int openDialogs = 0;
    juce::StringArray proposedSaveFiles;
    void openProject(const juce::File& file) override
    {
        openedProjects.add(file.getFullPathName());
        opened.add(file.getFullPathName());
        if (opensForReal)
            TamsorAppComponent::openProject(file);
    }

    /** The writers note what they were asked to write and whether that was on the message thread. */
    void writeProjectFile(juce::File file) override
    {
        if (duringWrites)
            duringWrites();
        noteWrite("project " + file.getFullPathName());
        if (opensForReal)
            TamsorAppComponent::writeProjectFile(file);
    }
    bool writePresetFile(const juce::String& name, int kind) override
    {
        if (duringWrites)
            duringWrites();
        noteWrite("preset " + name + " " + juce::String(kind));
        return writesPresetsForReal ? TamsorAppComponent::writePresetFile(name, kind) : true;
    }
    /** Set by tests of presets: the preset writer writes for real. */
    static inline bool writesPresetsForReal = false;
    /** Set before the application starts: the shell's switches of other products of the maker
        (projects on, no save menu, tools not centred). */
    bool supportsProjects() const override { return supportsProjectsForTests; }
    bool hasSaveMenu() const override { return hasSaveMenuForTests; }
    bool centresToolButtons() const override { return centresToolButtonsForTests; }
    static inline bool supportsProjectsForTests = false;
    static inline bool hasSaveMenuForTests = true;
    static inline bool centresToolButtonsForTests = true;
    /** The working image's size limit, set before a photo opens; 0 keeps the program's 1350. A test
        whose point is not that size sets it small: every preview renders the stack at it. */
    float workingSizeLimit = 0.0f;
    SxRect getThumbnailSizeLimit() override
    {
        return workingSizeLimit > 0.0f ? SxRect(0.0f, 0.0f, workingSizeLimit, workingSizeLimit)
                                       : TamsorAppComponent::getThumbnailSizeLimit();
    }
    /** Set by tests of the preset thumbnail renderer: the product's gate is opened. */
    bool rendersPresetPreviews() const override { return rendersPresetPreviewsForTests; }
    static inline bool rendersPresetPreviewsForTests = false;
    /** Off: each test opens its own photo at once, and the warm-up would only share the processor. */
    bool warmsUpRenderers() const override { return warmsUpRenderersForTests; }
    static inline bool warmsUpRenderersForTests = false;
    void noteWrite(const juce::String& what)
    {
        const juce::ScopedLock lock(writeLock);
        writes.add(what);
        writesOnMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 1 : 0;
    }
    juce::CriticalSection writeLock;
    juce::StringArray writes;
    int writesOnMessageThread = 0;

    juce::StringArray openedImages, openedProjects;
    /** The pictures and projects both, in the order they were opened. */
    juce::StringArray opened;
    /** Runs on the worker of a project or preset write, before it writes. */
    std::function<void()> duringWrites;

    /** The main window's title the first time the server had it mapped, as seen whenever the window
        was shown, raised, moved, resized or given a new native window. */
    std::string titleWhenFirstMapped;
    ~RecordingComponent() override
    {
        if (watchedWindow != nullptr)
            watchedWindow->removeComponentListener(&mapWatch);
    }
    void parentHierarchyChanged() override
    {
        TamsorAppComponent::parentHierarchyChanged();
        auto* window = getTopLevelComponent();
        if (window == this || window == watchedWindow.getComponent())
            return;
        watchedWindow = window;
        window->addComponentListener(&mapWatch);
    }
    struct MapWatch : juce::ComponentListener
    {
        explicit MapWatch(RecordingComponent& owner) : owner(owner) {}
        void look(juce::Component& window)
        {
            if (auto* peer = window.getPeer(); peer != nullptr && owner.titleWhenFirstMapped.empty())
                owner.titleWhenFirstMapped = test_support::titleWhileMapped((unsigned long)peer->getNativeHandle());
        }
        void componentBroughtToFront(juce::Component& window) override { look(window); }
        void componentVisibilityChanged(juce::Component& window) override { look(window); }
        void componentMovedOrResized(juce::Component& window, bool, bool) override { look(window); }
        void componentParentHierarchyChanged(juce::Component& window) override { look(window); }
        RecordingComponent& owner;
    };
    MapWatch mapWatch{*this};
    juce::Component::SafePointer<juce::Component> watchedWindow;

    /** Pages and mails are noted instead of opened. */
    void openWebPage(const juce::String& address) override { openedPages.add(address); }
    juce::StringArray openedPages;

    /** The start-up tips (their setting decides) only when a test asks for them; asked for, they
        always open. */
    void showStartupTips(bool forced) override
    {
        if (forced || startupTipsShown)
            TamsorAppComponent::showStartupTips(forced);
    }
    static inline bool startupTipsShown = false;

    /** Set by a test: the component answers as if this host had started it (the program reads the
        host from its parent process, here the test program). */
    std::optional<int> hostTypeForTests;
    bool isHostType(int type) const override
    {
        return hostTypeForTests ? hostTypeMatches(*hostTypeForTests, type) : TamsorAppComponent::isHostType(type);
    }
};

/** Opens for real (the recording component otherwise only notes what it was asked to open). */
struct RealOpens
{
    RealOpens() { RecordingComponent::opensForReal = true; }
    ~RealOpens() { RecordingComponent::opensForReal = false; }
};

using test_support::WindowMouse;

class RecordingApp : public TamsorApp
{
public:
    std::unique_ptr<GenericAppComponent> createAppComponent() override
    {
        return std::make_unique<RecordingComponent>();
    }
    /** Paths handed on to a program of their own, noted instead of starting one unless a test
        asks for the program. */
    void openInProgramOfItsOwn(const juce::String& path) override
    {
        handedOn.add(path);
        if (startsProgramsOfTheirOwn)
            TamsorApp::openInProgramOfItsOwn(path);
    }
    juce::StringArray handedOn;
    bool startsProgramsOfTheirOwn = false;
};

/** Writes a photo of the given size as JPEG: an orange-to-blue gradient with a white disc. */
inline juce::File writeTestPhoto(const juce::File& file, int width, int height)
{
    juce::Image picture(juce::Image::RGB, width, height, true);
    {
        juce::Graphics g(picture);
        g.setGradientFill(juce::ColourGradient(juce::Colours::orange, 0, 0, juce::Colours::darkblue, (float)width,
                                               (float)height, false));
        g.fillAll();
        g.setColour(juce::Colours::white);
        g.fillEllipse(width * 0.3f, height * 0.25f, width * 0.4f, height * 0.5f);
    }
    juce::MemoryOutputStream out;
    SxJPEGImageFormat().writeImageToStream(picture, out);
    file.replaceWithData(out.getData(), out.getDataSize());
    return file;
}

/** The application with the recording component, started as the framework would start it. */
class RunningApp : public test_support::InProcessApp<RecordingApp>
{
public:
    using InProcessApp::InProcessApp;
    RecordingComponent& component() { return *dynamic_cast<RecordingComponent*>(app->getAppComponent()); }
};
/** Puts one fixed picture on every thumbnail of the browser's row, as a rendered preview would:
    pictures of the browser's layout then do not change with what the effects draw. */
inline void showFixedThumbnails(PresetManager& browser)
{
    SxImageRgbaBytes fixed(80, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            fixed.setPixel(0xffu | ((juce::uint32)(x * 3) << 8) | ((juce::uint32)(120 + y) << 16) | (200u << 24), x, y);
    for (auto* button : browser.getImageList()->getButtons())
        browser.presetPreviewRendered(button->mPresetFile, &fixed);
}
/** Whether the browser has ended its slide and its tile scroll, and no selection frame is still
    fading in. */
inline bool browserSettled(PresetManager& browser)
{
    if (browser.isSliding())
        return false;
    for (int id : {PresetManager::slidOutTimer, PresetManager::slidInTimer, PresetManager::effectTileTimer,
                   PresetManager::appTileTimer})
        if (browser.isTimerRunning(id))
            return false;
    if (auto* tiles = browser.getTileScroller(); tiles != nullptr && (tiles->isTimerRunning(SxScroller::easeTimerId) ||
                                                                      tiles->isTimerRunning(SxScroller::glideTimerId)))
        return false;
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(browser, all);
    for (auto* child : all)
        if (dynamic_cast<WhiteTurquoiseThickBorderComponent*>(child) != nullptr && child->isVisible() &&
            child->getAlpha() < 1.0f)
            return false;
    return true;
}

/** Whether the right column and the preset browser have ended their slides and the steps that
    follow them. */
inline bool panelsSettled(GenericAppComponent& component)
{
    if (component.arePanelsSliding())
        return false;
    for (int id : {GenericAppComponent::hideControlColumnTimer, GenericAppComponent::showControlColumnTimer})
        if (component.isTimerRunning(id))
            return false;
    auto* browser = component.getPresetManager();
    return browser == nullptr || browserSettled(*browser);
}

/** Clicks the "User Presets" tile when the browser has one (the first start adds the factory
    categories before it); true when it is then the current category. */
inline bool chooseUserPresets(PresetManager& browser)
{
    auto* tiles = browser.getTileController();
    const int user = tiles != nullptr ? tiles->getNames().indexOf(presets::userPresetsCategory) : -1;
    if (user < 0)
        return false;
    tiles->buttonClicked(tiles->getTile(user));
    // The choice is reported once the strip has scrolled the tile into the middle.
    return widgets_test::pumpUntil(
        [&] { return browser.getCurrentPresetFolder().getFileName() == presets::userPresetsCategory; }, 10000);
}

} // namespace app_test
