/*
 * Lays out a row of tool buttons, a divider and an area for the current tool's options. Buttons
 * and option panels are borrowed from the tools, so they are detached before anything that holds
 * them is destroyed. rebuildTools collects the application's tools and those of a single selected
 * layer, chooses the current tool and activates it; later changes arrive through
 * toolActiveChanged, which swaps the option panel. Mouse events on the strip are matched to a
 * button by position and passed on as a click of that button.
 */
#include "widgets/SxToolTabController.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"

#include <utility>

SxToolTabController::SxToolTabController(SxKitLayerManager* layerManager) : SxComponent(), mLayerManager(layerManager)
{
}

SxToolTabController::~SxToolTabController()
{
    // Done before the release below, which empties mPlacedTools; the tools outlive this strip and
    // must not call it.
    for (auto* tool : mPlacedTools)
        tool->setToolCallback(nullptr);
    releaseBorrowedChildren();
}

// The tools' buttons and option panels belong to the tools: take them out before children are
// deleted.
void SxToolTabController::releaseBorrowedChildren()
{
    if (mToolPanel != nullptr)
        mToolPanel->removeAllChildren();
    for (auto* tool : mPlacedTools)
    {
        auto& button = tool->getToolButton();
        // A button that has since moved to another parent is left alone.
        if (button.getParentComponent() == this)
        {
            button.setPositioner(nullptr);
            removeChildComponent(&button);
        }
    }
    mPlacedTools.clear();
    mPressedTool = nullptr;
}

void SxToolTabController::setEnabled(bool shouldBeEnabled)
{
    // Dropping the old cover first keeps repeated disabling from stacking several. The new one is
    // added last, so it lies above the buttons and takes their clicks.
    mBlockingComponent.reset();
    if (!shouldBeEnabled)
    {
        mBlockingComponent = std::make_unique<SxComponent>("blockingComponent");
        addAndMakeVisible(mBlockingComponent.get(), -1);
        mBlockingComponent->setBounds("0, 0, left + parent.width, top + parent.height");
    }
    SxComponent::setEnabled(shouldBeEnabled);
}

void SxToolTabController::toolActiveChanged(SxKitTool* tool, bool active)
{
    // Emptied whichever tool reports, so when tools change, the old tool's inactive message must
    // come before the new tool's active one. The panels are only detached, not deleted.
    if (mToolPanel != nullptr)
        mToolPanel->removeAllChildren();
    if (!active || tool == nullptr)
        return;
    auto* host = SxAppHost::getInstance();
    // Only an application tool is recorded as current; a layer's tool just gets its panel shown.
    if (host != nullptr && host->getAppTools().contains(tool))
        mCurrentTool = tool;
    if (mToolPanel != nullptr)
        mToolPanel->addAndMakeVisible(tool->getToolPanel(), -1);
}

SxKitTool* SxToolTabController::getToolAt(juce::Point<int> position) const
{
    for (auto* tool : mPlacedTools)
    {
        const auto& button = tool->getToolButton();
        if (button.getParentComponent() == this && button.isVisible() && button.getBounds().contains(position))
            return tool;
    }
    return nullptr;
}

void SxToolTabController::mouseDown(const juce::MouseEvent& e)
{
    // A press with another button, or between the tools, clears any earlier press.
    mPressedTool = e.mods.isLeftButtonDown() ? getToolAt(e.getPosition()) : nullptr;
}

void SxToolTabController::mouseUp(const juce::MouseEvent& e)
{
    // Cleared on each release, so a press counts once, and only when it ends on the tool where it
    // began.
    auto* pressed = std::exchange(mPressedTool, nullptr);
    if (pressed == nullptr || getToolAt(e.getPosition()) != pressed)
        return;
    // Through the button's own click, as a click made by code: it does nothing once the button
    // (with the strip) is disabled by the time it arrives.
    if (auto* button = dynamic_cast<juce::Button*>(&pressed->getToolButton()))
        button->triggerClick();
}

void SxToolTabController::mouseEnter(const juce::MouseEvent& e)
{
    mLastMousePosition = e.getPosition();
}

void SxToolTabController::mouseMove(const juce::MouseEvent& e)
{
    mLastMousePosition = e.getPosition();
}

// Where the last event put the mouse, not where the pointer is now: the tip belongs to the
// component the framework counts the mouse over, which it learnt from the same events.
juce::String SxToolTabController::getTooltip()
{
    if (auto* tool = getToolAt(mLastMousePosition))
        if (auto* client = dynamic_cast<juce::TooltipClient*>(&tool->getToolButton()))
            return client->getTooltip();
    return {};
}

void SxToolTabController::rebuildTools(bool includeLayerTools, bool showToolPanel)
{
    auto* host = SxAppHost::getInstance();
    // Must come before the panel is reset: an SxComponent deletes its children, and the option
    // panel inside belongs to a tool.
    releaseBorrowedChildren();
    // Everything else the strip made itself goes: the divider and the old panel area. The cover
    // of a disabled strip stays.
    mDivider.reset();
    mToolPanel.reset();

    const auto appTools = host != nullptr ? host->getAppTools() : juce::Array<SxKitTool*>();
    SxKitLayer* layer = nullptr;
    if (mLayerManager != nullptr && mLayerManager->getSelectedLayerCount() == 1)
        layer = mLayerManager->getSelectedKitLayer();
    const auto layerTools = layer != nullptr ? layer->getLayerTools() : juce::Array<SxKitTool*>();

    // With no tools the strip stays empty and mToolPanel null, which is why the other methods test
    // it.
    if (appTools.isEmpty() && layerTools.isEmpty())
        return;

    if (mCurrentTool != nullptr)
    {
        // A layer's tool stays current unless it is the last in the list. With layer tools A, B
        // and C, A and B are kept, while C is dropped unless the application has it too.
        const bool keptByLayer = layerTools.contains(mCurrentTool) && layerTools.getLast() != mCurrentTool;
        if (!appTools.contains(mCurrentTool) && !keptByLayer)
            mCurrentTool = nullptr;
    }
    // The layer's own choice replaces a missing or inactive tool, never an active one. After it
    // come the host's default tool and then the layer's first tool.
    if (layer != nullptr && layer->getLayerCurrentTool() != nullptr &&
        (mCurrentTool == nullptr || !mCurrentTool->isActive()))
        mCurrentTool = layer->getLayerCurrentTool();
    if (mCurrentTool == nullptr && host != nullptr)
        mCurrentTool = host->getDefaultTool();
    if (mCurrentTool == nullptr && layer != nullptr && !layerTools.isEmpty())
        mCurrentTool = layerTools.getFirst();

    int x = 0;
    auto place = [&](SxKitTool* tool)
    {
        auto& button = tool->getToolButton();
        addAndMakeVisible(&button, -1);
        tool->setToolCallback(this);
        // Buttons are 24 pixels wide at steps of 39, so they start at 0, 39, 78 with 15 pixels
        // between them.
        sx::setBounds(button, juce::String::formatted("%d, 3, left + 24, top + 24", x));
        mPlacedTools.add(tool);
        x += 39;
    };
    for (auto* tool : appTools)
        place(tool);
    if (includeLayerTools)
        for (auto* tool : layerTools)
            place(tool);

    // After three tools x is 117, which puts the divider at 120 and the option area at 140.
    x += 3;
    mDivider = std::make_unique<SxImageComponent>(juce::String());
    mDivider->setImage(getInterfaceArt("icon_vert_divider"), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible(mDivider.get(), -1);
    sx::setBounds(*mDivider, juce::String::formatted("%d, 3, left + 2, top + 23", x));

    x += 20;
    mToolPanel = std::make_unique<SxComponent>("toolInsideUIComponent");
    // Added first: its expression names the parent.
    addAndMakeVisible(mToolPanel.get(), -1);
    mToolPanel->setBounds(juce::String::formatted("%d, 0, left + parent.width, top + 24 + 3", x));
    mToolPanel->setVisible(showToolPanel);

    // The children just added lie above an existing cover, so it is raised again to keep a
    // disabled strip blocked.
    if (mBlockingComponent != nullptr)
        mBlockingComponent->toFront(false);

    if (mCurrentTool != nullptr)
    {
        if (host != nullptr)
            host->setActiveTool(mCurrentTool);
        // Added here as well, so the panel appears even if activating the tool sends no
        // toolActiveChanged. Adding a child to the parent it already has does not duplicate it.
        mToolPanel->addAndMakeVisible(mCurrentTool->getToolPanel(), -1);
    }
}
