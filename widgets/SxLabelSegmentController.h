#pragma once
// The control-panel row for a choice among a few named options: a caption above (or beside) a row
// of segments, bound to an int field of its owner. A choice writes the field, then tells the
// owner; update() shows the field without telling anybody. Message thread only.
#include "widgets/SegmentController.h"
#include "widgets/SxLabel.h"

#include <memory>

class SxLabelSegmentController : public SxComponent, public SegmentControllerCallback
{
public:
    /** value: the owner's field (may be null; the owner keeps it alive). compact: 22-pixel
        segments instead of 27. The owner sizes the row (panels give it 53 pixels). */
    SxLabelSegmentController(const juce::String& name, const juce::String& caption, int* value, bool inlineCaption,
                             bool compact);

    /** The segments, a child named "presetSegmentController". */
    SegmentController* getSegmentController() const noexcept { return mSegmentController.get(); }
    /** Told after every choice; not owned, may be null. */
    void setControlChangedCallback(SxControlChangedCallback* callback) { mCallback = callback; }
    bool mInlineCaption;
    /** The index last chosen or read back. */
    int mSelectedIndex = 0;
    /** The caption, a child named "SxLabelSegmentControllerLabel". */
    SxLabel* getLabel() const noexcept { return mLabel.get(); }

    void setSize(int width, int height) override;
    /** The caption never reaches past a row narrower than it. */
    void resized() override;

    /** Every segment's tooltip unless per-segment tooltips were added. */
    void setTooltip(const juce::String& text);
    void addSegmentTooltip(const juce::String& text);
    /** Appends count segments titled `title` (an empty title: the 1-based position). */
    void addSegments(const juce::String& title, int count);
    /** Makes the buttons (call after sizing the row) and selects segment 0. */
    void buildSegments();
    /** Caption height of the segments; takes effect at the next buildSegments. */
    void setSegmentFontSize(int height);
    /** Replaces the binding; no refresh. */
    void setValuePointer(int* value);
    /** The bound field, or null. */
    int* getValuePointer() const noexcept { return mValue; }
    void clearSegments();
    /** Selects without notifying anybody; clamped to the last segment. */
    void setSelectedIndex(int index);
    /** Rebuilds the segments from comma-separated titles; fewer than two titles get two blank
        (" ") segments added. */
    void setSegmentsFromList(const juce::String& text);
    /** The titles joined by commas. */
    juce::String getSegmentsAsList() const;

    /** Selects the bound value's segment (clamped) and keeps the value; without a binding only
        resets mSelectedIndex to 0. */
    void update() override;
    /** Writes the chosen index to the bound field, then tells mCallback. */
    void segmentChanged(int index, juce::Component* controller) override;

private:
    SxControlChangedCallback* mCallback = nullptr;
    int* mValue;
    std::unique_ptr<SxLabel> mLabel;
    std::unique_ptr<SegmentController> mSegmentController;
};
