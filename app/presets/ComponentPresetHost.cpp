/*
 * Forwards each question and request of the preset code to the application component. The adapter
 * keeps nothing but a reference, so an answer is always the component's state at the moment of the
 * call.
 */
#include "app/presets/ComponentPresetHost.h"

#include "app/GenericAppComponent.h"

namespace
{
class ComponentPresetHost final : public PresetHost
{
public:
    explicit ComponentPresetHost(GenericAppComponent& component) : component(component) {}

    juce::String getAppName() const override { return component.getAppName(); }
    juce::PropertiesFile* getSettings() override { return component.getSettings(); }
    bool isLayerBased() const override { return component.isLayerBased(); }
    bool isHostType(int type) const override { return component.isHostType(type); }
    // Only the presence of a working image counts; its size or content is not looked at.
    bool hasPicture() const override { return component.getWorkingImage() != nullptr; }
    juce::Array<Layer*> getCurrentEffects() const override
    {
        // Without a current category the list is empty. The caller gets its own array, but the
        // layers in it are the category's, not copies.
        auto* category = component.getCurrentEffectCategory();
        return category != nullptr ? category->effects : juce::Array<Layer*>();
    }
    Layer* getSelectedLayer() const override
    {
        // Null also covers a component without a layer manager, so callers must check the result.
        auto* manager = component.getLayerManager();
        return manager != nullptr ? manager->getSelectedLayer() : nullptr;
    }
    void showModalChild(juce::Component& child, int flag) override { component.showModalChild(child, flag); }
    void removeModalChild(juce::Component* child) override { component.removeModalChild(child); }
    juce::LookAndFeel& getMenuLookAndFeel() override { return component.getLookAndFeel(); }
    void showSavePresetDialog() override { component.showSavePresetDialog(); }

private:
    GenericAppComponent& component;
};
} // namespace

std::unique_ptr<PresetHost> makeComponentPresetHost(GenericAppComponent& component)
{
    return std::make_unique<ComponentPresetHost>(component);
}
