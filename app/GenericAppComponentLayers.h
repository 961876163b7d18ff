#pragma once
// The application component for documents that are layer stacks: completion of start-up through
// its timer, the final tooltips, and the timer steps of project saving.
#include "app/GenericAppComponent.h"

class GenericAppComponentLayers : public GenericAppComponent, public SxPopoverComboBoxCallback
{
public:
    GenericAppComponentLayers();

    bool isLayerBased() const override { return true; }
    virtual bool asksToSaveBeforeOpen() const { return false; }

    /** Starts the completion timer (100 ms), whose step runs GenericAppComponent::initializeComplete. */
    void initializeComplete() override;
    /** The top bar's final tooltips. */
    void setTooltipTexts() override;
    void timerCallback(int timerId) override;
    /** Selects every layer in the layer panel. */
    void selectAll() override;

    /** Writes the document as a project file. Runs on a SaveProjectActivityWindow's worker while
        the overlay blocks the user. Projects come with the project files; nothing is written here
        yet. */
    virtual void writeProjectFile(juce::File file) {}

protected:
    /** Called first by setTooltipTexts; empty here. */
    virtual void beforeTooltipTexts() {}
    /** Sets the tooltip of the direct child button or tool called `name`, when there is one. */
    void setChildTooltip(const juce::String& name, const juce::String& tooltip);
};
