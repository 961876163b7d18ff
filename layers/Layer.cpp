/*
 * Gives a stack element its cached output image, its panel and tools, and its saved settings. A
 * control's change goes from controlChanged through SxSettingsGate to applyControl, which hands it
 * to the add-ons. Rendering goes through renderIfNeeded, which returns the cached output or clears
 * the dirty flag and calls render. Loading reads the saved values, clamps the bound ones and marks
 * the layer dirty. The raw pointers in tools and subLayers only list objects, while ownedTools and
 * ownedToolPanel hold what gets deleted. clearControls belongs before a second buildControlPanel,
 * since pages are only appended.
 */
#include "layers/Layer.h"
#include "layers/AddonCallback.h"
#include "layers/LayerManager.h"
#include "layers/SubLayer.h"

#include "foundation/SxAppDelegate.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxPropertySet.h"
#include "platform/KeptFile.h"
#include "widgets/SxComboBox.h"
#include "widgets/SxComponent.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxTabControllers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
// Gives up one reference and nulls the caller's own pointer, so a repeated call does nothing and
// no field keeps a stale address.
void releaseImage(SxImageRgbaBytes*& image)
{
    if (image != nullptr)
        image->release();
    image = nullptr;
}

/** Keeps the image when it has the size of the context's input; else replaces it by a cleared
    image of that size. Without an input there is no size to take, and the image stays. */
void allocateLikeInput(SxImageRgbaBytes*& image, const RenderContext* context)
{
    const SxImageRgbaBytes* input = context != nullptr ? context->inputImage : nullptr;
    if (input == nullptr)
        return;
    if (image != nullptr && image->width == input->width && image->height == input->height)
        return;
    // The old image goes first, which leaves the field null: should the allocation below throw,
    // the field holds no released image.
    releaseImage(image);
    image = new SxImageRgbaBytes(input->width, input->height);
}

/** A name that stays one file or folder inside its parent. */
bool isPlainName(const juce::String& name)
{
    // The ".." test looks anywhere in the name, so "a..b" is refused as well as "..". An empty
    // name is refused because it would stand for the parent folder itself.
    return name.isNotEmpty() && !name.containsAnyOf("/\\") && !name.contains("..") &&
           !name.containsChar(juce::juce_wchar(0));
}

/** Shows the layer's tools without owning them: they stay the layer's when the panel goes. */
class LayerToolPanel : public SxComponent
{
public:
    // Runs before the base destructor, so SxComponent finds no tools left among its children.
    ~LayerToolPanel() override { removeAllChildren(); }
};
} // namespace

Layer::Layer() : ownedToolPanel(std::make_unique<LayerToolPanel>())
{
    // toolPanel only observes the panel: as a SafePointer it turns null by itself when the
    // component is deleted.
    toolPanel = ownedToolPanel.get();
}

Layer::~Layer()
{
    releaseImage(outputImage);
    releaseImage(finishingImage);
    releaseImage(auxImage);

    // An add-on detaches itself while it is deleted; work on a copy so the walk is not disturbed.
    const auto attached = addons;
    addons.clear();
    for (auto* addon : attached)
        delete addon;

    // Inside a destructor this virtual call runs Layer's own version; an override in a subclass is
    // not reached.
    deleteTools();
    // Tools that left the list are still the layer's.
    while (!ownedTools.empty())
        deleteOwnedTool(ownedTools.back().get());

    controlParts.clear();
    tabPages.clear();
    deleteToolPanel();
}

bool Layer::ownsTool(const SxKitTool* tool) const
{
    return tool != nullptr &&
           std::any_of(ownedTools.begin(), ownedTools.end(), [tool](const auto& owned) { return owned.get() == tool; });
}

// A pointer the layer does not own deletes nothing, though an owner that holds it as its current
// tool still forgets it.
void Layer::deleteOwnedTool(SxKitTool* tool)
{
    if (layerCallback != nullptr && layerCallback->getCurrentTool() == tool)
        layerCallback->forgetCurrentTool();
    const auto it =
        std::find_if(ownedTools.begin(), ownedTools.end(), [tool](const auto& owned) { return owned.get() == tool; });
    if (it == ownedTools.end())
        return;
    // Out of the list before it goes: a tool's end may reach back into the layer.
    std::unique_ptr<SxKitTool> doomed = std::move(*it);
    ownedTools.erase(it);
}

void Layer::deleteToolPanel()
{
    if (ownedToolPanel != nullptr)
        if (auto* parent = ownedToolPanel->getParentComponent())
            parent->removeChildComponent(ownedToolPanel.get());
    ownedToolPanel.reset();
    toolPanel = nullptr;
}

void Layer::deleteTools()
{
    // A tool listed twice is deleted at its first entry; ownsTool compares addresses only, so the
    // second entry is skipped without touching the deleted object.
    const auto listed = tools;
    tools.clear();
    currentTool = nullptr;
    for (auto* tool : listed)
        if (ownsTool(tool))
            deleteOwnedTool(tool);
}

// A layer that is in no stack yet passes the check.
void Layer::checkControlsAllowed() const
{
    if (manager != nullptr && manager->controls == LayerManager::Controls::none)
        throw std::logic_error("A control was made for a layer of a stack that renders without the settings gate.");
}

bool Layer::hasControls() const
{
    // Every layer has a tool panel from the start; it holds tools once they were built.
    return !tabPages.empty() || (toolPanel != nullptr && toolPanel->getNumChildComponents() > 0);
}

LayerItemPtr Layer::createLayerItem()
{
    checkControlsAllowed();
    if (layerCallback == nullptr)
        return {nullptr, nullptr};
    return layerCallback->createLayerItem(*this, !alwaysRender());
}

void Layer::clearControls()
{
    for (auto* addon : addons)
        addon->clearControls();

    // Switching off happens while the tools and their panel still exist. The tools list and
    // currentTool stay as they are; buildControlPanel or deleteTools empties them.
    if (layerCallback != nullptr && layerCallback->hasCanvasTools())
        for (auto* tool : tools)
            if (tool != nullptr && layerCallback->getCurrentTool() == tool)
                layerCallback->activateTool(nullptr);

    // The controls leave their pages before the pages go.
    controlParts.clear();
    tabPages.clear();
    // These pointers are not owned and may point at controls deleted just above, so updateControls
    // must not find them again.
    updateComponents.clear();

    // The tools in the panel stay the layer's.
    deleteToolPanel();
}

juce::Array<SxKitTool*> Layer::getLayerTools()
{
    return tools;
}

SxKitTool* Layer::getLayerCurrentTool()
{
    return currentTool;
}

juce::String Layer::getLayerName() const
{
    return name.isEmpty() ? getTypeName() : name;
}

// There is no check for a tool that is already listed: adding it again gives it a second entry,
// and removeTool takes out both.
void Layer::addTool(SxKitTool* tool)
{
    if (!ownsTool(tool))
        return;
    tools.add(tool);
    currentTool = tools.getFirst();
}

void Layer::adoptTool(std::unique_ptr<SxKitTool> tool)
{
    SxKitTool* adopted = tool.get();
    if (adopted == nullptr)
        return;
    if (!ownsTool(adopted))
        ownedTools.push_back(std::move(tool));
    tools.add(adopted);
    currentTool = tools.getFirst();
}

// currentTool goes back to the first tool even when another one was removed: with A, B, C listed
// and B current, removing C makes A current.
void Layer::removeTool(SxKitTool* tool)
{
    tools.removeAllInstancesOf(tool);
    currentTool = tools.isEmpty() ? nullptr : tools.getFirst();
}

SxComponent* Layer::buildToolPanel()
{
    checkControlsAllowed();
    // Null after clearControls, or when something else deleted the panel; the add-ons below need a
    // live one to build into.
    if (toolPanel == nullptr)
    {
        ownedToolPanel = std::make_unique<LayerToolPanel>();
        toolPanel = ownedToolPanel.get();
    }
    for (auto* addon : addons)
        addon->buildToolPanel(this);
    return toolPanel.getComponent();
}

void Layer::setCurrentTool(SxKitTool* tool)
{
    // A tool that is active already is not activated a second time; only currentTool changes. The
    // tool must be alive, since isActive is called on it.
    if (layerCallback != nullptr && (tool == nullptr || !tool->isActive()))
        layerCallback->activateTool(tool);
    currentTool = tool;
}

// An add-on may be attached only once, because the destructor deletes each entry of the list.
void Layer::addAddon(AddonCallback* addon)
{
    addons.add(addon);
}

void Layer::removeAddon(AddonCallback* addon)
{
    addons.removeFirstMatchingValue(addon);
}

void Layer::buildControlPanel()
{
    checkControlsAllowed();
    // The list starts again; a tool that no component shows any more is of no further use.
    const auto listed = tools;
    tools.clear();
    currentTool = nullptr;
    for (auto* tool : listed)
    {
        // A tool that is not a juce::Component has no parent to look at, so it leaves the list but
        // stays owned. The same holds for one that a parent still shows.
        auto* component = dynamic_cast<juce::Component*>(tool);
        if (component == nullptr || component->getParentComponent() != nullptr || !ownsTool(tool))
            continue;
        deleteOwnedTool(tool);
    }
    buildTabs();
}

// Pages are appended to whatever tabPages holds, with names starting again at "0". Without
// clearControls before a rebuild, the old pages would stay in front of the new ones.
void Layer::buildTabs()
{
    const int count = juce::jmax(getTabCount(), 1);
    for (int k = 0; k < count; ++k)
    {
        auto page = std::make_unique<SxMainTabComponent>(false, showsPanelScrollBar());
        page->setName(juce::String(k));
        page->setBounds(0, 0, 256, 1000);
        page->setVisible(k == 0);
        tabPages.push_back(std::move(page));
    }
}

juce::Array<SxMainTabComponent*> Layer::getControlComponents()
{
    juce::Array<SxMainTabComponent*> pages;
    for (const auto& page : tabPages)
        pages.add(page.get());
    return pages;
}

void Layer::updateControls()
{
    for (const auto& page : tabPages)
        page->update();
    for (auto* component : updateComponents)
        component->update();
    for (auto* addon : addons)
        addon->controlsUpdated();
}

void Layer::notifyOwner()
{
    if (layerCallback != nullptr)
        layerCallback->recordUndoSnapshot();
}

SxKitTool* Layer::getPanTool()
{
    return layerCallback != nullptr ? layerCallback->getPanTool() : nullptr;
}

juce::File Layer::getUserPresetFolder(const juce::String& subFolder) const
{
    const juce::File appFolder = getSxAppDataFolder();
    const juce::String folderName = subFolder.isNotEmpty() ? subFolder : getTypeNameCopy();
    // An empty result is the failure value that hasUserPresets and writeUserPresetFile test for.
    // For the type name "Pencil" the folder is EffectPresets/Pencil.
    if (appFolder == juce::File() || !isPlainName(folderName))
        return {};
    return appFolder.getChildFile("EffectPresets").getChildFile(folderName);
}

bool Layer::hasUserPresets()
{
    const juce::File folder = getUserPresetFolder();
    if (folder == juce::File() || !folder.isDirectory())
        return false;
    return folder.getNumberOfChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, "*") > 1;
}

bool Layer::writeUserPresetFile(const juce::String& fileName, const void* data, size_t size,
                                const juce::String& subFolder)
{
    const juce::File folder = getUserPresetFolder(subFolder);
    // Null data is accepted only together with size 0.
    if (folder == juce::File() || !isPlainName(fileName) || (data == nullptr && size > 0))
        return false;
    const juce::File file = folder.getChildFile(fileName);
    // The folder may not exist before the first preset is saved, so it is made here and not when
    // its path is asked for.
    if (!platform::makeFolders(file.getParentDirectory()).wasOk())
        return false;
    return platform::writeKeptFile(file, data, size).succeeded();
}

void Layer::saveToPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    for (auto* addon : addons)
        addon->saveToPropertySet(set, options);
    set.setString("layerName", name);
    set.setFloat("layerOpacity", opacity);
    set.setBool("visible", visible);
}

void Layer::loadFromPropertySet(SxPropertySet& set, const LayerPersistOptions& options)
{
    releaseImage(auxImage);
    for (auto* addon : addons)
        addon->loadFromPropertySet(set, options);
    name = set.getValue("layerName", {});
    opacity = set.getFloatValue("layerOpacity", 1.0f);
    visible = set.getIntValue("visible", 1) != 0;
    // The lists are virtual, so this reaches the subclass's fields too; a field the subclass read
    // after this call would escape the clamp.
    holdBoundFloatsInRange();
    holdBoundIntsInRange();
    setDirty(true);
}

void Layer::listBoundFloats(std::vector<BoundFloatSetting>& settings)
{
    settings.push_back({"layerOpacity", &opacity, 0.0f, 1.0f});
}

void Layer::holdBoundFloatsInRange()
{
    std::vector<BoundFloatSetting> settings;
    listBoundFloats(settings);
    for (const auto& setting : settings)
    {
        float& value = *setting.field;
        // std::clamp lets NaN through, because each comparison with it is false, hence the
        // separate test. For "layerOpacity" 1.7 becomes 1, while NaN and infinity become 0.
        value = std::isfinite(value) ? std::clamp(value, setting.minValue, setting.maxValue) : setting.minValue;
    }
}

// Keys are compared as text, since equal literals need not share an address. If a base lists a key
// with 0 to 5 and its subclass lists it with 0 to 2, the entry keeps its place and only 0 to 2
// applies. Floats have no such replacement: a key listed twice is clamped to both ranges.
void listBoundInt(std::vector<BoundIntSetting>& settings, const BoundIntSetting& setting)
{
    for (auto& listed : settings)
        if (std::strcmp(listed.key, setting.key) == 0)
        {
            listed = setting;
            return;
        }
    settings.push_back(setting);
}

void Layer::listBoundInts(std::vector<BoundIntSetting>&)
{
}

void Layer::holdBoundIntsInRange()
{
    std::vector<BoundIntSetting> settings;
    listBoundInts(settings);
    // std::clamp requires minValue not to exceed maxValue, so each listed range must be in order.
    for (const auto& setting : settings)
        *setting.field = std::clamp(*setting.field, setting.minValue, setting.maxValue);
}

// The dirty flag is not touched: with the output gone, renderIfNeeded renders even a layer that
// counts as clean.
void Layer::sourceImageChanged(SxImageRgbaBytes* image, int value)
{
    releaseImage(auxImage);
    for (auto* addon : addons)
        addon->sourceImageChanged(image, value);
    releaseOutputImage();
}

void Layer::releaseCachedImages()
{
    releaseImage(auxImage);
    releaseOutputImage();
}

// Sub-layers are not reached from here; forwardImagesSwapped passes the call on to them.
void Layer::sourceImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* addon : addons)
        addon->imagesBroadcast(first, second);
}

void Layer::sourceImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* addon : addons)
        addon->imagesRestoredBroadcast(first, second);
}

void Layer::invalidate(const SxRect* region)
{
    // Without a stack the layer and its sub-layers are still marked dirty, but no listener is
    // told.
    if (manager == nullptr)
    {
        setDirty(true);
        return;
    }
    if (region == nullptr)
    {
        manager->invalidateFrom(this, true);
        return;
    }
    manager->invalidateFrom(this, false);
    manager->notifyListener(region);
}

int Layer::getCurrentTabIndex()
{
    return currentTabIndex == -1 ? getDefaultTabIndex() : currentTabIndex;
}

// The call recurses through nested sub-layers, so their lists must never form a loop. Clearing the
// flag clears it on the sub-layers too.
void Layer::setDirty(bool shouldBeDirty)
{
    dirty = shouldBeDirty;
    for (auto* sub : subLayers)
        sub->setDirty(shouldBeDirty);
}

void Layer::render(RenderContext* context)
{
    // Add-ons run before the output is allocated, so on a first render outputImage can still be
    // null for them.
    for (auto* addon : addons)
        addon->render(context);
    allocateOutputImage(context);
}

SxImageRgbaBytes* Layer::renderIfNeeded(RenderContext* context)
{
    const SxImageRgbaBytes* input = context != nullptr ? context->inputImage : nullptr;
    // Reading and clearing in one atomic step loses no mark set from another thread. Only this
    // layer's flag is cleared, not those of its sub-layers.
    const bool wasDirty = dirty.exchange(false);
    // A clean flag alone is not enough: an output of 800 x 600 is rendered again when the input is
    // now 1600 x 1200.
    if (!wasDirty && outputImage != nullptr && input != nullptr && outputImage->width == input->width &&
        outputImage->height == input->height)
        return outputImage;
    renderMarkingDirtyOnFailure(context);
    return outputImage;
}

void Layer::renderMarkingDirtyOnFailure(RenderContext* context)
{
    try
    {
        render(context);
    }
    catch (...)
    {
        // renderIfNeeded has cleared the flag by now; without setting it again, the next call
        // could return a half-finished image as current.
        dirty = true;
        throw;
    }
}

void Layer::sliderValueChanged(juce::Slider* slider)
{
    controlChanged(slider);
}

// An output of the right size keeps the pixels of the last render; only a new image starts
// cleared, so a render must not count on an empty one.
void Layer::allocateOutputImage(RenderContext* context)
{
    allocateLikeInput(outputImage, context);
}

void Layer::releaseOutputImage()
{
    releaseImage(outputImage);
}

void Layer::releaseFinishingImage()
{
    releaseImage(finishingImage);
}

void Layer::allocateAuxImage(RenderContext* context)
{
    allocateLikeInput(auxImage, context);
}

void Layer::allocateFinishingImage(RenderContext* context)
{
    allocateLikeInput(finishingImage, context);
}

void Layer::requestRegionRender(SxRect region, bool regionRequestFlag)
{
    if (layerCallback != nullptr)
        layerCallback->renderRegionNow(region, regionRequestFlag);
}

void Layer::requestFullRender(bool regionRequestFlag)
{
    if (outputImage == nullptr)
        return;
    // The last two values are one less than the size: an output of 800 x 600 asks for {0, 0, 799,
    // 599}.
    requestRegionRender({0.0f, 0.0f, float(outputImage->width - 1), float(outputImage->height - 1)}, regionRequestFlag);
}

// Only the list changes: parentLayer is not set here, and nothing is marked dirty.
void Layer::addSubLayer(Layer* layer)
{
    subLayers.add(layer);
}

void Layer::insertSubLayerAfter(Layer* layer, int index)
{
    // Index 0 puts the layer second, and -1 puts it first.
    subLayers.insert(index + 1, layer);
}

// The list holds plain pointers, so a sub-layer has to be removed before it is deleted; otherwise
// setDirty and the forwards would call into a dead object.
void Layer::removeSubLayer(Layer* layer)
{
    subLayers.removeFirstMatchingValue(layer);
}

void Layer::forwardImagesSwapped(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* sub : subLayers)
        sub->sourceImagesSwapped(first, second);
}

void Layer::forwardImagesRestored(SxImageRgbaBytes* first, SxImageRgbaBytes* second)
{
    for (auto* sub : subLayers)
        sub->sourceImagesRestored(first, second);
}

// Hidden sub-layers receive the pair as well, unlike in the two forwards below.
void Layer::forwardPairToSubLayers(void* first, void* second)
{
    for (auto* sub : subLayers)
        if (auto* nested = dynamic_cast<SubLayer*>(sub))
            nested->receivePair(first, second);
}

void Layer::forwardToVisibleSubLayers(void* a, void* b, void* c, void* d, void* e)
{
    for (auto* sub : subLayers)
        if (auto* nested = dynamic_cast<SubLayer*>(sub); nested != nullptr && nested->isVisible())
            nested->receiveFromParent(a, b, c, d, e);
}

void Layer::forwardToVisibleSubLayersEx(void* a, void* b, void* c, void* d, void* e, void* f)
{
    for (auto* sub : subLayers)
        if (auto* nested = dynamic_cast<SubLayer*>(sub); nested != nullptr && nested->isVisible())
            nested->receiveFromParentEx(a, b, c, d, e, f);
}

void Layer::controlChanged(juce::Component* control)
{
    // A render on another thread reads what applyControl writes. The layer owns its controls, so
    // while the control lives, so does the layer.
    SxSettingsGate::hold(
        [layer = juce::WeakReference<Layer>(this), control = juce::Component::SafePointer<juce::Component>(control),
         hadControl = control != nullptr]
        {
            if (layer != nullptr && (control != nullptr || !hadControl))
                layer->applyControl(control.getComponent());
        });
}

void Layer::holdSettingChange(std::function<void()> change)
{
    SxSettingsGate::hold(
        [layer = juce::WeakReference<Layer>(this), change = std::move(change)]
        {
            // Only the layer's life is checked, so the change itself must not rely on a control or
            // panel that may be gone by then.
            if (layer != nullptr)
                change();
        });
}

// The control can be null, when controlChanged was called without one.
void Layer::applyControl(juce::Component* control)
{
    for (auto* addon : addons)
        addon->controlChanged(control);
}

void Layer::comboBoxChanged(SxComboBox* comboBox)
{
    controlChanged(comboBox);
}
