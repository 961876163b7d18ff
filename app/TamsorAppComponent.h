#pragma once
// The product's application component: its names, the effects it registers and lists, its
// factory presets and size limits.
#include "app/GenericAppComponentLayers.h"
#include "layers/Layer.h"
#include "layers/LayerTypes.h"

#include <memory>

class TamsorAppComponent : public GenericAppComponentLayers
{
public:
    TamsorAppComponent();
    ~TamsorAppComponent() override;

    juce::String getHashTag() const override { return "#TAMSOR"; }
    juce::String getDataFolderName() const override { return "Tamsor"; }
    bool supportsPluginHosts() const override { return true; }
    /** The layered completion, then the tips pages unless they were seen. */
    void initializeComplete() override;
    /** Registers the layer types (layers/LayerTypes.h) in their order and lists all but the paper. */
    void registerEffects() override;
    bool supportsDefaultSettings() const override { return true; }
    bool supportsProjects() const override { return false; }
    /** Writes the factory presets into "<appdata>/Tamsor/EffectPresets" on the first start (or
        again with `copyAgain`). */
    void setUpPresetFolders(bool copyAgain) override;
    juce::String getAppName() const override { return "Tamsor"; }
    juce::String getBundleId() const override { return "com.halvane.Tamsor"; }
    bool hasSaveMenu() const override { return true; }
    bool hasToolStrip() const override { return true; }
    /** 1.5 x the GPU's maximum texture size. */
    int getMaxRenderDimension() const override;
    /** By "RenderSize": 0 gives 850, 1 gives 1400, else 2000 (1600 on one processor). */
    SxRect getPreviewSizeLimit() override;
    SxRect getThumbnailSizeLimit() override { return SxRect(0.0f, 0.0f, 1350.0f, 1350.0f); }
    bool smoothsWorkingImage() const override { return true; }
    bool hasTipsPage() const override { return true; }
    /** The tips pages, forced: shown whether or not they were seen. */
    void showTipsPage() override { showStartupTips(true); }
    /** The document's first set-up, then the tips pages unless they were seen. */
    void showInfoPage() override;
    /** The product's information page on the maker's server. */
    void openProductInfoPage() override;
    /** The four tips pages of the catalogue, opened unless seen before or `forced`. While the
        settings wait for their file, whether they were seen is not known: they open once it is
        read, if it says they were not. */
    virtual void showStartupTips(bool forced);
    void followSettingsReadLate() override;
    void buildInterface() override { GenericAppComponentLayers::buildInterface(); }
    /** The layered tooltips, then the tool strip placed 10 pixels in from the left. */
    void setTooltipTexts() override;

    /** The paper (when registered) under effect 0 of the list, rendered. */
    void resetToDefaultEffect() override;
    /** The paper, then the first listed medium. */
    juce::Array<Layer*> getFreshDocumentPrototypes() override;
    /** Refuses with the "No Effect Layer" alert when no effect layer is visible; else saves. */
    void saveImage() override;
    /** The whole drawing goes back: the editor keeps what lies outside its selection itself. */
    void maskResultForHost(SxImageRgbaBytes&, const SxImageRgbaBytes&, const SxImageAlphaByte&) override {}

    /** A picture may be saved when some layer other than the image layer and the paper is visible
        (type names compared ignoring case). */
    static bool hasVisibleEffectLayer(const juce::Array<Layer*>& layers);

    /** The folder factory presets are written to. */
    juce::File getPresetRoot() const;

private:
    /** The registered paper prototype; null until its class is registered. */
    static Layer* paperPrototype();

    /** The layer prototypes registered at start-up; they live as long as this component. */
    std::unique_ptr<RegisteredLayerTypes> mLayerTypes;
    bool mStartupTipsOwed = false;
};
