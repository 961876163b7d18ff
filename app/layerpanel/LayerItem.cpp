/*
 * Builds and runs the rows of the layer panel, each showing one Layer that it refers to but does
 * not own. A row is constructed, given its controller and bounds, and then filled by buildItem,
 * which also makes a SubLayerItem for each sub-layer, in the order of the layer's subLayers,
 * lowest first. Clicks on the row or its name end in the controller's selectItem. Changes to the
 * controls go through controlChanged and the settings gate to applyControl, which writes to the
 * layer and, for visibility, informs the manager and the delegate. update() brings the pictures
 * back in line with the layer, and nearestSlotIndex serves the dragging of both rows and sub-rows.
 */
#include "app/layerpanel/LayerItem.h"

#include "app/layerpanel/LayerController.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/SubLayer.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxLabel.h"
#include "widgets/SxLookAndFeels.h"
#include "widgets/SxSettingsGate.h"
#include "widgets/SxSlider.h"

#include <cstdlib>

namespace
{
const juce::Colour clear = juce::Colours::white.withAlpha((juce::uint8)0);
const juce::Colour editHighlight(142, 210, 219);
// A timer id, not a duration; the delay is given where the timer is started.
constexpr int fadeInTimer = 150;
} // namespace

//==================================================================================================
// LayerCenterItem

LayerCenterItem::LayerCenterItem(const juce::String& nameText, LayerCenterItemCallback* callback)
    : mCallback(callback), mNameText(nameText)
{
}

// The children's expressions refer to this component, so they are dropped while it still exists.
LayerCenterItem::~LayerCenterItem()
{
    dropLayoutExpressions(*this);
}

void LayerCenterItem::buildItem()
{
    mBackground = std::make_unique<SxImageComponent>(juce::String());
    mBackground->setImage(getInterfaceArt("layer_name_bkgnd"), juce::RectanglePlacement::stretchToFit);
    addAndMakeVisible(mBackground.get());
    sx::setBounds(*mBackground, "0, 0, left + parent.width, top + parent.height");

    mLabel = std::make_unique<SxLabel>(juce::String(), mNameText);
    addAndMakeVisible(mLabel.get());
    sx::setBounds(*mLabel, "3, -1, left + 95, top + 22");
    mLabel->setFont(juce::Font(12.0f));
    mLabel->setJustificationType(juce::Justification::centred);
    mLabel->addListener(this);
    // The label takes the clicks on the name itself; listening to it, and to its children, brings
    // them to mouseUp.
    mLabel->addMouseListener(this, true);
    mLabel->setColour(juce::Label::textColourId, juce::Colours::white);
    mLabel->setColour(juce::Label::backgroundColourId, clear);
    mLabel->setColour(juce::Label::outlineColourId, clear);
    mLabel->setColour(juce::Label::backgroundWhenEditingColourId, clear);
    mLabel->setColour(juce::Label::outlineWhenEditingColourId, clear);
    mLabel->setColour(juce::Label::textWhenEditingColourId, juce::Colours::white);
    mLabel->setColour(juce::TextEditor::backgroundColourId, clear);
    mLabel->setColour(juce::TextEditor::focusedOutlineColourId, clear);
    mLabel->setColour(juce::TextEditor::shadowColourId, clear);
    mLabel->setColour(juce::TextEditor::textColourId, juce::Colours::white);
    mLabel->setColour(juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    mLabel->setColour(juce::CaretComponent::caretColourId, juce::Colours::white);
    mLabel->setColour(juce::TextEditor::highlightColourId, editHighlight);
}

// Clicking the name of an unselected row selects it. On a selected row the click is left to the
// label, which LayerItem::update has made editable by then, so the first click selects and a later
// one edits.
void LayerCenterItem::mouseUp(const juce::MouseEvent& e)
{
    if (e.eventComponent != mLabel.get() || ownerRow == nullptr || ownerRow->controller == nullptr)
        return;
    if (ownerRow->beingDragged || ownerRow->getLayer().isSelected())
        return;
    ownerRow->controller->selectItem(ownerRow, false, false);
}

void LayerCenterItem::labelTextChanged(juce::Label* label)
{
    if (mCallback != nullptr && label == mLabel.get())
        mCallback->renameLayer(label->getText());
}

// Unlike the base version this makes no background picture, so mBackground stays null and the dark
// text stands directly on the sub-row.
void SubLayerCenterItem::buildItem()
{
    mLabel = std::make_unique<SxLabel>(juce::String(), mNameText);
    addAndMakeVisible(mLabel.get());
    sx::setBounds(*mLabel, "0, 0, left + 95, top + 20");
    mLabel->setFont(juce::Font(12.0f));
    mLabel->setJustificationType(juce::Justification::centred);
    mLabel->setColour(juce::Label::textColourId, juce::Colour(52, 52, 52));
    mLabel->addListener(this);
    mLabel->addMouseListener(this, true);
}

//==================================================================================================
// LayerItem

LayerItem::LayerItem(Layer& layer, bool showVisibilityButton)
    : mPaperRow(layer.isPaperLayer()), mLayer(layer), mShowVisibilityButton(showVisibilityButton)
{
    setWantsKeyboardFocus(true);
}

void dropLayoutExpressions(juce::Component& component)
{
    // Children placed by expression would re-place themselves against a parent that is going.
    juce::Array<juce::Component*> descendants;
    sx::getAllDescendants(component, descendants);
    for (auto* each : descendants)
        sx::setPositioner(*each, nullptr);
}

LayerItem::~LayerItem()
{
    // dropLayoutExpressions deals with what lies inside the row, so the row's own positioner is
    // cleared separately.
    sx::setPositioner(*this, nullptr);
    dropLayoutExpressions(*this);
    mAnimator.cancelAllAnimations(false);
    // The sub-rows live in their container: they go before it.
    mSubItems.clear();
}

// Counts the layer's sub-layers, not the built sub-rows, so the height is already right before
// buildItem has made them. A layer that does not show its sub-layers takes baseHeight alone.
int LayerItem::getItemHeight() const
{
    return baseHeight + (mLayer.showsSubLayers ? subItemHeight * mLayer.subLayers.size() : 0);
}

// Looks at the built sub-rows, so the answer is false until buildItem or addSubItem has made one.
bool LayerItem::hasSelectedSubItem() const
{
    for (const auto& sub : mSubItems)
        if (sub->getLayer().isSelected())
            return true;
    return false;
}

int LayerItem::getSubItemCount() const
{
    return mLayer.subLayers.size();
}

juce::Image LayerItem::getBackgroundImage(bool selected) const
{
    return getInterfaceArt(selected ? "layer_layer_selected" : "layer_layer_inactive");
}

// The normal picture also serves for mouse-over. Callers pass the opposite state as the pressed
// picture, so holding the button down previews the result of the click. Before the box exists the
// call does nothing, which lets update() run on an unbuilt row.
void LayerItem::setCheckboxImages(const juce::String& normal, const juce::String& down)
{
    if (mVisibilityBox == nullptr)
        return;
    const auto normalImage = getInterfaceArt(normal);
    const auto downImage = getInterfaceArt(down);
    mVisibilityBox->setImages(false, true, true, normalImage, 1.0f, {}, normalImage, 1.0f, {}, downImage, 1.0f, {});
}

// Shared by rows and sub-rows; the virtual getBackgroundImage supplies the matching picture. The
// background is added first so that it lies behind the name.
void LayerItem::buildBackgroundAndName(std::unique_ptr<LayerCenterItem> nameItem, int nameCentreY)
{
    mBackground = std::make_unique<SxImageComponent>(juce::String());
    addAndMakeVisible(mBackground.get());
    sx::setBounds(*mBackground, "0, 0, left + parent.width, top + " + juce::String(getBaseHeight()));
    mBackground->setImage(getBackgroundImage(mLayer.isSelected()), juce::RectanglePlacement::stretchToFit);

    mNameItem = std::move(nameItem);
    mNameItem->ownerRow = this;
    addAndMakeVisible(mNameItem.get());
    // The size has to be set before the centre, which is worked out from it: 100 by 20 around
    // (130, 22) puts the top left corner at (80, 12).
    mNameItem->setSize(100, 20);
    mNameItem->setCentrePosition(130, nameCentreY);
    mNameItem->buildItem();
}

void LayerItem::buildVisibilityBox(const juce::String& bounds)
{
    mVisibilityBox = std::make_unique<SxImageButton>("layerVisibleCheckbox");
    // applyControl recognises the box by this name, so the two strings must stay the same.
    mVisibilityBox->setName("layerVisibleCheckbox");
    mVisibilityBox->addListener(this);
    addAndMakeVisible(mVisibilityBox.get());
    sx::setBounds(*mVisibilityBox, bounds);
}

// Call it once, after `controller` and the row's bounds are set: the sub-rows copy the controller
// while they are built, and the height is written into the existing bounds expression.
void LayerItem::buildItem()
{
    buildBackgroundAndName(std::make_unique<LayerCenterItem>(mLayer.getLayerName(), this), 22);
    // Clicks on the background fall through to the row, whose mouseUp does the selecting.
    mBackground->setInterceptsMouseClicks(false, false);
    mBackground->addMouseListener(this, false);

    if (mLayer.hasOpacitySlider())
    {
        mOpacitySlider = std::make_unique<SxSliderBase>("layerOpacitySlider");
        mOpacitySlider->setLookAndFeel(getSharedSliderLookAndFeel());
        mOpacitySlider->setSliderStyle(juce::Slider::LinearBar);
        mOpacitySlider->setRange(0.0, 1.0, 0.01);
        // Showing the stored opacity is not a user change, so the listener must not hear of it;
        // otherwise building a row would run controlChanged.
        mOpacitySlider->setValue(mLayer.opacity, juce::dontSendNotification);
        mOpacitySlider->setTextValueSuffix("%");
        mOpacitySlider->addListener(this);
        mOpacitySlider->setTooltip("Change the layers opacity click then drag left or right or click in the box "
                                   "then type the number.");
        mOpacitySlider->setColour(juce::Slider::thumbColourId, juce::Colour(65, 65, 65));
        mOpacitySlider->setColour(juce::Slider::backgroundColourId, juce::Colour(109, 109, 109));
        mOpacitySlider->setColour(juce::Slider::textBoxTextColourId, juce::Colours::white);
        mOpacitySlider->setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(109, 109, 109));
        mOpacitySlider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::black);
        mOpacitySlider->setColour(juce::Slider::textBoxHighlightColourId, editHighlight);
        addAndMakeVisible(mOpacitySlider.get());
        mOpacitySlider->setBounds(192, 15, 33, 14);
    }

    if (mPaperRow)
    {
        mLockIcon = std::make_unique<SxImageComponent>(juce::String());
        const auto lock = getInterfaceArt("layer_lock");
        mLockIcon->setImage(lock, juce::RectanglePlacement::stretchToFit);
        mLockIcon->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(mLockIcon.get());
        // Drawn at half its pixel size: a picture of 40 by 40 covers 20 by 20.
        mLockIcon->setBounds(190, 10, lock.getWidth() / 2, lock.getHeight() / 2);
    }

    buildVisibilityBox("6, 11, left + 20, top + 20");
    if (mLayer.isVisible())
        setCheckboxImages("layer_show", "layer_hide");
    else
        setCheckboxImages("layer_hide", "layer_show");
    // The box is built even when it is not wanted, so setVisibilityBoxShown can bring it in later.
    mVisibilityBox->setVisible(mShowVisibilityButton);

    // A row placed by a four-part expression takes its full height before the sub-rows go in.
    const auto expression = getBoundsExpression();
    // Only the last part, the bottom edge, is replaced. With an item height of 96, "0, 41, left +
    // parent.width, top + 40" ends in "top + 96". A row without an expression gives no parts and
    // keeps its bounds.
    auto parts = juce::StringArray::fromTokens(expression, ",", {});
    if (parts.size() == 4)
    {
        parts.set(3, " top + " + juce::String(getItemHeight()));
        setBounds(parts.joinIntoString(","));
    }

    mSubItemContainer = std::make_unique<SxComponent>("ItemLayerContainer");
    addAndMakeVisible(mSubItemContainer.get());
    // Sized for all sub-layers even when the layer does not show them; folding shows in
    // getItemHeight, which then leaves them out.
    sx::setBounds(*mSubItemContainer, juce::String::formatted("0, %d, left + parent.width, top + %d", 40,
                                                              subItemHeight * mLayer.subLayers.size()));
    const int count = mLayer.subLayers.size();
    // Going down while inserting at the front makes mSubItems[i] match subLayers[i]. The highest
    // index is shown on top: of three sub-rows, number 2 is at y 0 and number 0 at twice
    // subItemHeight.
    for (int i = count - 1; i >= 0; --i)
    {
        auto sub = std::make_unique<SubLayerItem>(*mLayer.subLayers[i], *this);
        sub->controller = controller;
        sub->setName("SubLayer" + juce::String(i));
        mSubItemContainer->addAndMakeVisible(sub.get());
        sub->setBounds("0, " + juce::String(subItemHeight * (count - 1 - i)) + ", left + parent.width, top + " +
                       juce::String(subItemHeight));
        sub->buildItem();
        mSubItems.insert(mSubItems.begin(), std::move(sub));
    }
    layoutSubItems();
}

void LayerItem::setVisibilityBoxShown(bool shown)
{
    mShowVisibilityButton = shown;
    if (mVisibilityBox != nullptr)
        mVisibilityBox->setVisible(shown);
}

// Reads the state anew from the layer, so it has to be called after a change of selection or
// visibility. Parts not built yet are skipped.
void LayerItem::update()
{
    if (mLayer.isVisible())
        setCheckboxImages("layer_show", "layer_hide");
    else
        setCheckboxImages("layer_hide", "layer_show");
    if (mBackground != nullptr)
        mBackground->setImage(getBackgroundImage(mLayer.isSelected()), juce::RectanglePlacement::stretchToFit);
    // A sub-row's box also depends on whether this layer is visible, so the sub-rows are refreshed
    // along with it.
    for (auto& sub : mSubItems)
        sub->update();
    // The first argument allows editing on a single click, and only while the row is selected;
    // otherwise the click meant to select the row would open the editor.
    if (mNameItem != nullptr && mNameItem->getLabel() != nullptr)
        mNameItem->getLabel()->setEditable(mLayer.isSelected(), false, false);
}

// A release that ends a scroll or a reorder arrives with beingDragged set and must not change the
// selection.
void LayerItem::mouseUp(const juce::MouseEvent& e)
{
    if (beingDragged || controller == nullptr)
        return;
    controller->selectItem(this, e.mods.isCtrlDown(), true);
}

void LayerItem::controlChanged(juce::Component* control)
{
    // A render on another thread reads the layer's visibility and opacity.
    SxSettingsGate::hold(
        [item = juce::Component::SafePointer<LayerItem>(this),
         safeControl = juce::Component::SafePointer<juce::Component>(control)]
        {
            // The safe pointers turn null when their component is deleted, so the lambda does
            // nothing if the row or the control has gone by the time it runs.
            if (item != nullptr && safeControl != nullptr)
                item->applyControl(safeControl.getComponent());
        });
}

// Tells the controls apart by name. The visibility box is dealt with completely here; other
// controls, the opacity slider included, are also passed on to the layer.
void LayerItem::applyControl(juce::Component* control)
{
    if (control == nullptr)
        return;
    const auto name = control->getName();
    if (name == "layerVisibleCheckbox")
    {
        mLayer.setVisible(!mLayer.isVisible());
        LayerManager* manager = mLayer.manager;
        const bool aboveNeedsRender = manager != nullptr && manager->invalidateAbove(&mLayer, false);
        auto* delegate = controller != nullptr ? controller->getDelegate() : nullptr;
        // The busy indicator is left out when no layer above needs rendering and this one is
        // either hidden now or not dirty. Hiding the topmost layer qualifies; showing a layer that
        // is still dirty does not. The request applies to the next render, so it is made before
        // the listener is told.
        if (!aboveNeedsRender && (!mLayer.isVisible() || !mLayer.isDirty()) && delegate != nullptr)
            delegate->skipNextRenderIndicator();
        if (manager != nullptr)
            manager->notifyListener(nullptr);
        update();
        // Taken after the switch, so the snapshot holds the new visibility.
        if (delegate != nullptr)
            delegate->recordUndoSnapshot();
        return;
    }
    // The opacity is stored first, so the layer already has the new value when its own
    // controlChanged runs.
    if (name == "layerOpacitySlider")
        if (auto* slider = dynamic_cast<juce::Slider*>(control))
            mLayer.opacity = (float)slider->getValue();
    mLayer.controlChanged(control);
}

void LayerItem::renameLayer(const juce::String& text)
{
    mLayer.name = text;
}

void LayerItem::timerCallback(int timerId)
{
    // A JUCE MultiTimer keeps firing until it is stopped, so stopping it first makes each timer
    // run once per start.
    stopTimer(timerId);
    switch (timerId)
    {
    case fadeInTimer:
        for (auto& sub : mSubItems)
            mAnimator.fadeIn(sub.get(), layerPanelAnimationMs);
        break;
    case 1000:
        if (mLayer.manager != nullptr)
            mLayer.manager->invalidateFrom(&mLayer, true);
        break;
    case 100:
        mFlag100 = true;
        break;
    case 500:
        mFlag500 = true;
        break;
    default:
        break;
    }
}

// Moves the sub-rows to their slots and starts the delayed fade. addSubItem relies on this, since
// its new row begins fully transparent.
void LayerItem::layoutSubItems()
{
    animateStackFromTop(mAnimator, mSubItems, 1, 0, nullptr, -1.0f);
    if (!mSubItems.empty())
        startTimer(fadeInTimer, 175);
}

void LayerItem::moveSubItem(int index, SubLayerItem* subRow)
{
    int current = -1;
    for (size_t i = 0; i < mSubItems.size(); ++i)
        if (mSubItems[i].get() == subRow)
            current = (int)i;
    // Leaves both lists as they are when the row does not belong here, is already at `index`, or
    // `index` is out of range.
    if (current < 0 || index == current || !juce::isPositiveAndBelow(index, (int)mSubItems.size()))
        return;

    Layer& moving = subRow->getLayer();
    Layer& anchor = mSubItems[(size_t)index]->getLayer();
    auto owned = std::move(mSubItems[(size_t)current]);
    mSubItems.erase(mSubItems.begin() + current);
    mLayer.removeSubLayer(&moving);
    // The list is one shorter after the erase, so `index` equals its size only for the top place:
    // with four sub-rows that is index 3.
    if (index == (int)mSubItems.size())
    {
        mLayer.addSubLayer(&moving);
        mSubItems.push_back(std::move(owned));
    }
    else
    {
        mLayer.insertSubLayerAfter(&moving, mLayer.subLayers.indexOf(&anchor) - 1);
        mSubItems.insert(mSubItems.begin() + index, std::move(owned));
    }

    animateStackFromTop(mAnimator, mSubItems, 1, 0, subRow, 1.0f);
}

// Returns the index of the slot whose centre is closest to that of `moving`, or -1 when there are
// no slots. With three slots 40 high, a gap of 1 and a component 40 high at y 50, its centre is
// 70; the distances from the top down are 49, 8 and 33, so the result is index 1.
int nearestSlotIndex(const std::vector<int>& slotHeights, int gap, const juce::Component& moving)
{
    // Slots are listed lowest first; the list shows them from the top down.
    const int centre = moving.getY() + moving.getHeight() / 2;
    int best = -1;
    // Also a limit: a slot 10000 pixels away or further is not considered, and the callers then
    // use the row's present index.
    int bestDistance = 10000;
    int top = 0;
    for (int i = (int)slotHeights.size() - 1; i >= 0; --i)
    {
        const int height = slotHeights[(size_t)i];
        const int distance = std::abs(top + height / 2 + 1 - centre);
        // The strict comparison lets the higher of two equally distant slots win.
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
        top += height + gap;
    }
    return best;
}

// The sub-rows touch, hence the gap of 0. Their positions are relative to the container, where the
// top slot starts at 0, as nearestSlotIndex expects.
int LayerItem::nearestSubItemIndex(SubLayerItem* subRow) const
{
    if (subRow == nullptr)
        return -1;
    const int best = nearestSlotIndex(std::vector<int>(mSubItems.size(), subItemHeight), 0, *subRow);
    if (best >= 0)
        return best;
    for (size_t i = 0; i < mSubItems.size(); ++i)
        if (mSubItems[i].get() == subRow)
            return (int)i;
    return -1;
}

// A negative `index` appends the sub-layer; otherwise it goes in after `index`. Before buildItem
// there is no container, and the call returns without touching the layer.
void LayerItem::addSubItem(Layer* subLayer, int index)
{
    if (subLayer == nullptr || mSubItemContainer == nullptr)
        return;
    if (index < 0)
        mLayer.addSubLayer(subLayer);
    else
        mLayer.insertSubLayerAfter(subLayer, index);
    // Read back from the layer, so the row goes where the sub-layer really ended up.
    const int position = mLayer.subLayers.indexOf(subLayer);

    auto sub = std::make_unique<SubLayerItem>(*subLayer, *this);
    sub->controller = controller;
    sub->setName("SubLayer" + juce::String(position));
    mSubItemContainer->addAndMakeVisible(sub.get());
    // Only a starting place at the top of the container; layoutSubItems at the end moves the row
    // to its slot and fades it in.
    sub->setBounds("0, 1, left + parent.width, top + " + juce::String(subItemHeight));
    sub->buildItem();
    sub->setAlpha(0.0f);
    // The limit keeps the insertion inside the list even if the layer holds more sub-layers than
    // there are rows.
    mSubItems.insert(mSubItems.begin() + juce::jlimit(0, (int)mSubItems.size(), position), std::move(sub));
    sx::setBounds(*mSubItemContainer, juce::String::formatted("0, %d, left + parent.width, top + %d", 40,
                                                              subItemHeight * mLayer.subLayers.size()));
    layoutSubItems();
}

// Hands the row over to the caller, or null if it is not in the list. The layer's subLayers are
// not changed, and the row remains a child component of the container until it is deleted or moved
// elsewhere.
std::unique_ptr<SubLayerItem> LayerItem::releaseSubItem(SubLayerItem* subRow)
{
    for (auto it = mSubItems.begin(); it != mSubItems.end(); ++it)
    {
        if (it->get() != subRow)
            continue;
        auto owned = std::move(*it);
        mSubItems.erase(it);
        return owned;
    }
    return nullptr;
}

// The deleter is supplied here, where LayerItem is a complete type, so the pointer carries its own
// way of deleting the row.
LayerItemPtr makeLayerItem(Layer& layer, bool showVisibilityButton)
{
    return {std::make_unique<LayerItem>(layer, showVisibilityButton).release(), [](LayerItem* row) { delete row; }};
}

//==================================================================================================
// SubLayerItem

SubLayerItem::SubLayerItem(Layer& subLayer, LayerItem& parentRow) : LayerItem(subLayer, true), mParentRow(parentRow)
{
}

juce::Image SubLayerItem::getBackgroundImage(bool selected) const
{
    return getInterfaceArt(selected ? "sublayer_fx_selected" : "sublayer_fx_inactive");
}

// Does not call the base version: a sub-row has no opacity slider, lock or sub-rows of its own.
// The closing update() gives the box its first pictures.
void SubLayerItem::buildItem()
{
    buildBackgroundAndName(std::make_unique<SubLayerCenterItem>(mLayer.getLayerName(), this), 14);
    buildVisibilityBox("43, 3, left + 20, top + 20");
    mVisibilityBox->setTooltip("Click to hide or show the chosen layer");
    update();
}

// There are three looks: hidden, shown, and dimmed for a sub-layer that is switched on under a
// hidden parent. The parent's update() calls this, so the dimming follows the parent's box.
void SubLayerItem::update()
{
    const bool parentVisible = mParentRow.getLayer().isVisible();
    if (!mLayer.isVisible())
        setCheckboxImages("layer_hide", "layer_show");
    else if (parentVisible)
        setCheckboxImages("layer_show", "layer_hide");
    else
        setCheckboxImages("layer_dim", "layer_hide");
    if (mBackground != nullptr)
        mBackground->setImage(getBackgroundImage(mLayer.isSelected()), juce::RectanglePlacement::stretchToFit);
}

// Handles the visibility box itself, because a sub-layer reports the change through
// visibilityChanged, not through the manager calls of the base version. Other controls go to
// LayerItem::applyControl.
void SubLayerItem::applyControl(juce::Component* control)
{
    if (control != nullptr && control->getName() == "layerVisibleCheckbox")
    {
        mLayer.setVisible(!mLayer.isVisible());
        if (auto* sub = dynamic_cast<SubLayer*>(&mLayer))
            sub->visibilityChanged();
        update();
        return;
    }
    LayerItem::applyControl(control);
}

// Selects on the press already, while a LayerItem waits for the release. Ctrl is not looked at, so
// the click is passed on as a plain one.
void SubLayerItem::mouseDown(const juce::MouseEvent&)
{
    if (!beingDragged && controller != nullptr)
        controller->selectItem(this, false, false);
}

// Also called by LayerController::mouseUp for clicks that landed on one of the sub-row's pictures.
void SubLayerItem::mouseUp(const juce::MouseEvent&)
{
    if (!beingDragged && controller != nullptr)
        controller->selectItem(this, false, false);
}
