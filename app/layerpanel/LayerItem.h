#pragma once
// A row of the layer panel: one layer's name (editable), visibility box, selection background, the
// paper layer's lock, an optional opacity slider and the rows of its sub-layers. The panel places,
// selects and drags the rows; a row turns its clicks and controls into changes of its layer.
// Message thread only.
#include "layers/LayerCallbacks.h"
#include "widgets/EaseComponentAnimator.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class Layer;
class LayerController;
class LayerItem;
class SxImageButton;
class SxImageComponent;
class SxLabel;
class SxSliderBase;
class SubLayerItem;

/** Removes the layout expressions of every descendant (before they are deleted). */
void dropLayoutExpressions(juce::Component& component);

/** Of slots stacked from the top of a list down (`slotHeights` lowest slot first, `gap` pixels
    between them), the index whose slot centre is nearest the centre of `moving`; ties go to the
    higher slot; -1 when none lies within 10000 pixels. */
int nearestSlotIndex(const std::vector<int>& slotHeights, int gap, const juce::Component& moving);

/** How long the panel's rows take to move or fade. */
inline constexpr int layerPanelAnimationMs = 150;

/** Animates `items` (lowest first) over layerPanelAnimationMs to their places in a list shown from the top down:
    the last item at y `firstTop`, each next one `gap` pixels below the one above. `except` stays
    where it is; a negative `alpha` keeps each item's own. Each item is laid out at its own height
    (`getItemHeight`): one caught mid-move is a pixel taller, as the animator rounds the moving
    bottom edge up and the top edge down, and a list laid out again from that height would keep
    the extra pixel. */
template <typename Item, typename Deleter>
void animateStackFromTop(EaseComponentAnimator& animator, const std::vector<std::unique_ptr<Item, Deleter>>& items,
                         int firstTop, int gap, const juce::Component* except, float alpha)
{
    int y = firstTop;
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        auto& item = **it;
        const int height = item.getItemHeight();
        if (&item != except)
            animator.animateComponent(&item, {0, y, item.getWidth(), height}, alpha < 0.0f ? item.getAlpha() : alpha,
                                      layerPanelAnimationMs, false, 0.0, 0.0, 0);
        y += height + gap;
    }
}

/** Hears the new text of a row's name label. */
class LayerCenterItemCallback
{
public:
    virtual ~LayerCenterItemCallback() = default;
    virtual void renameLayer(const juce::String& text) = 0;
};

/** The name of a row: a label over its background picture. A release on the label selects the
    row when its layer is not selected yet; once it is, a click edits the name instead. */
class LayerCenterItem : public SxComponent, public juce::Button::Listener, public juce::Label::Listener
{
public:
    /** `callback` (not owned) hears renames. */
    LayerCenterItem(const juce::String& nameText, LayerCenterItemCallback* callback);
    ~LayerCenterItem() override;

    /** Makes the background picture and the label. */
    virtual void buildItem();

    /** The row holding this item; not owned, set by the row after construction. */
    LayerItem* ownerRow = nullptr;

    SxLabel* getLabel() const { return mLabel.get(); }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    /** From the label: selects the owner row (scrolling to it) unless it is dragged or selected. */
    void mouseUp(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button*) override {}
    void labelTextChanged(juce::Label* label) override;

protected:
    LayerCenterItemCallback* mCallback;
    juce::String mNameText;
    std::unique_ptr<SxImageComponent> mBackground;
    std::unique_ptr<SxLabel> mLabel;
};

/** The name item of a sub-row: only its label, darker text. */
class SubLayerCenterItem : public LayerCenterItem
{
public:
    using LayerCenterItem::LayerCenterItem;
    void buildItem() override;
};

class LayerItem : public SxComponent,
                  public juce::Button::Listener,
                  public SxControlChangedCallback,
                  public juce::MultiTimer,
                  public LayerCenterItemCallback,
                  public juce::Slider::Listener,
                  public juce::ComboBox::Listener
{
public:
    static constexpr int baseHeight = 41;
    static constexpr int subItemHeight = 26;

    /** The row of `layer` (not owned; it outlives the row). `showVisibilityButton` is false for
        layers that render even when hidden. */
    LayerItem(Layer& layer, bool showVisibilityButton);
    ~LayerItem() override;

    virtual int getBaseHeight() const { return baseHeight; }
    /** 41, plus 26 per sub-layer when the layer shows its sub-layers. */
    virtual int getItemHeight() const;
    virtual bool hasSelectedSubItem() const;
    /** Makes the row's children (run by the panel right after it adds the row). */
    virtual void buildItem();
    /** "layer_layer_selected" or "layer_layer_inactive". */
    virtual juce::Image getBackgroundImage(bool selected) const;
    virtual int getSubItemCount() const;
    /** Adds `subLayer` to the layer after sub-layer `index` (-1: at the end) with its sub-row. */
    virtual void addSubItem(Layer* subLayer, int index);
    /** Moves the sub-row and its sub-layer to `index`. */
    virtual void moveSubItem(int index, SubLayerItem* subRow);
    /** Animates the sub-rows to their places, the last one at the top. */
    virtual void layoutSubItems();
    /** The sub-row index whose place is nearest to where `subRow` is now. */
    virtual int nearestSubItemIndex(SubLayerItem* subRow) const;
    virtual void setVisibilityBoxShown(bool shown);

    Layer& getLayer() const { return mLayer; }
    /** The layer was the paper layer when the row was made. */
    bool isPaperRow() const { return mPaperRow; }
    /** The panel that shows the row; not owned. */
    LayerController* controller = nullptr;
    /** Set by the panel while a drag moves or scrolls the row: its release selects nothing. */
    bool beingDragged = false;

    const std::vector<std::unique_ptr<SubLayerItem>>& getSubItems() const { return mSubItems; }
    /** Takes the sub-row out of the list, handing it to the caller; null when it is not there. */
    std::unique_ptr<SubLayerItem> releaseSubItem(SubLayerItem* subRow);
    LayerCenterItem* getNameItem() const { return mNameItem.get(); }
    SxImageButton* getVisibilityBox() const { return mVisibilityBox.get(); }
    SxSliderBase* getOpacitySlider() const { return mOpacitySlider.get(); }
    SxImageComponent* getLockIcon() const { return mLockIcon.get(); }
    SxImageComponent* getBackground() const { return mBackground.get(); }

    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDrag(const juce::MouseEvent&) override {}
    /** Unless dragged, the panel selects the row (Ctrl toggles), without scrolling. */
    void mouseUp(const juce::MouseEvent& e) override;
    /** Check-box pictures and background by the layer's state; the name is editable while the
        layer is selected. */
    void update() override;
    /** applyControl at once, or, while a render reads the settings (SxSettingsGate closed), once it
        has ended; dropped if the row or the control is gone by then. */
    void controlChanged(juce::Component* control) final;
    /** The layer's name becomes `text`; no undo snapshot, no render. */
    void renameLayer(const juce::String& text) override;
    void timerCallback(int timerId) override;
    void buttonClicked(juce::Button* button) override { controlChanged(button); }
    /** controlChanged. */
    void sliderValueChanged(juce::Slider* slider) override { controlChanged(slider); }
    void comboBoxChanged(juce::ComboBox* box) override { controlChanged(box); }

protected:
    /** What a control of the row does to its layer (visibility, opacity), then the layer's own. */
    virtual void applyControl(juce::Component* control);

    /** The background picture (the base height) and the name item, centred at (130, y). */
    void buildBackgroundAndName(std::unique_ptr<LayerCenterItem> nameItem, int nameCentreY);
    /** The "layerVisibleCheckbox" button at `bounds`, the row its listener. */
    void buildVisibilityBox(const juce::String& bounds);
    /** Shows `visible`'s pictures on the check box: "layer_show" or "layer_hide" (and their
        reverse while pressed); sub-rows add "layer_dim". */
    void setCheckboxImages(const juce::String& normal, const juce::String& down);
    /** The flags timers 100 and 500 set (no caller starts those timers in this program). */
    bool mFlag100 = false, mFlag500 = false;

    EaseComponentAnimator mAnimator;
    bool mPaperRow;
    Layer& mLayer;
    bool mShowVisibilityButton;
    // Declared before the sub-rows: members go in reverse order, the sub-rows leave it first.
    std::unique_ptr<SxComponent> mSubItemContainer;
    std::vector<std::unique_ptr<SubLayerItem>> mSubItems;
    std::unique_ptr<SxImageComponent> mBackground;
    std::unique_ptr<LayerCenterItem> mNameItem;
    std::unique_ptr<SxSliderBase> mOpacitySlider;
    std::unique_ptr<SxImageComponent> mLockIcon;
    std::unique_ptr<SxImageButton> mVisibilityBox;
};

/** A plain row for the layer, with the deleter the layers cannot write themselves. */
LayerItemPtr makeLayerItem(Layer& layer, bool showVisibilityButton);

/** The row of a sub-layer inside its parent row: 26 pixels high. */
class SubLayerItem : public LayerItem
{
public:
    SubLayerItem(Layer& subLayer, LayerItem& parentRow);

    int getBaseHeight() const override { return subItemHeight; }
    int getItemHeight() const override { return subItemHeight; }
    juce::Image getBackgroundImage(bool selected) const override;
    void buildItem() override;
    void update() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    LayerItem& getParentRow() const { return mParentRow; }

protected:
    /** The sub-layer's visibility check box shows or hides it alone; the rest as a row's. */
    void applyControl(juce::Component* control) override;

private:
    LayerItem& mParentRow;
};
