#pragma once
// The strip of canvas-tool buttons: the application's own tools, then the selected layer's, a
// divider, and the current tool's option panel to their right. The tools' buttons let the mouse
// through to the strip, which turns a click on one into that button's click and offers its
// tooltip. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxKitInterfaces.h"

#include <memory>

class SxImageComponent;

class SxToolTabController : public SxComponent,
                            public SxToolCallback,
                            public SxControlChangedCallback,
                            public SxMainTabControllerCallback,
                            public juce::TooltipClient
{
public:
    /** layerManager: the source of the selected layer and its tools; not owned, may be null. */
    explicit SxToolTabController(SxKitLayerManager* layerManager);
    /** Leaves the tools and their option panels to their owners. */
    ~SxToolTabController() override;

    /** Covers the strip while it is disabled; a child, or null. */
    SxComponent* getBlockingComponent() const noexcept { return mBlockingComponent.get(); }
    /** "toolInsideUIComponent": holds the current tool's option panel; a child, or null. */
    SxComponent* getToolPanel() const noexcept { return mToolPanel.get(); }
    /** The remembered tool; not owned. */
    SxKitTool* getCurrentTool() const noexcept { return mCurrentTool; }

    /** Disabled, the strip is covered by "blockingComponent"; enabled, the cover goes. */
    void setEnabled(bool shouldBeEnabled) override;
    /** Shows the tool's option panel while it is active; an application tool becomes the
        remembered tool. */
    void toolActiveChanged(SxKitTool* tool, bool active) override;

    /** Builds the strip from scratch: the application's tools, the selected layer's tools when
        asked, the divider and the option panel area (visible when asked), and activates the
        remembered tool (or the application's default tool). */
    virtual void rebuildTools(bool includeLayerTools, bool showToolPanel);

    /** The placed tool whose button lies under `position` (strip coordinates), or null. */
    SxKitTool* getToolAt(juce::Point<int> position) const;

    /** A press and release of the left button on the same tool's button click that button. */
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    /** The tooltip of the tool's button the mouse last moved over; empty elsewhere. */
    juce::String getTooltip() override;

private:
    void releaseBorrowedChildren();

    SxKitLayerManager* mLayerManager;
    SxKitTool* mCurrentTool = nullptr;
    juce::Array<SxKitTool*> mPlacedTools;
    SxKitTool* mPressedTool = nullptr; ///< the tool the left button went down on; one of mPlacedTools
    juce::Point<int> mLastMousePosition;

    std::unique_ptr<SxComponent> mBlockingComponent;
    std::unique_ptr<SxImageComponent> mDivider;
    std::unique_ptr<SxComponent> mToolPanel;
};
