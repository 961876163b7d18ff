/*
 * Extends the framework's combo box with a menu of limited height, and its colour selector with
 * dark colours and undo grouping. The combo box copies its menu, opens it asynchronously inside a
 * temporary transparent area and applies the result in a callback, which may run after the box is
 * gone. The selector holds an undo snapshot object from mouse press to release, so the changes of
 * one drag form one step. Both undo what they set up in their destructors, in case they go while a
 * menu or a drag is active.
 */
#include "widgets/SxComboBox.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxSettingsGate.h"

SxComboBox::SxComboBox(const juce::String& name, int maxPopupHeight, bool fontPreview)
    : juce::ComboBox(name), mFontPreview(fontPreview), mMaxPopupHeight(maxPopupHeight),
      mLookAndFeel(std::make_unique<SxComboBoxLookAndFeel>())
{
    mLookAndFeel->mShowFontPreview = fontPreview;
    setLookAndFeel(mLookAndFeel.get());

    const juce::Colour dark(65, 65, 65);
    setColour(juce::ComboBox::backgroundColourId, dark);
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    setColour(juce::BubbleComponent::backgroundColourId, dark);

    mLookAndFeel->setColour(juce::PopupMenu::backgroundColourId, dark);
    mLookAndFeel->setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(119, 119, 119));
    mLookAndFeel->setColour(juce::PopupMenu::textColourId, juce::Colours::white);
    mLookAndFeel->setColour(juce::ComboBox::arrowColourId, juce::Colour(180, 180, 180));
}

SxComboBox::~SxComboBox()
{
    // An open menu still draws with this box's look-and-feel, so it is dismissed before that
    // object goes. The box itself must drop its pointer to it too.
    if (mPopupOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    mPopupArea.reset();
    setLookAndFeel(nullptr);
}

// The framework keeps its text label private, so it is looked up by type among the children.
// Callers handle null.
juce::Label* SxComboBox::findTextLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return label;
    return nullptr;
}

void SxComboBox::setSelectedId(int itemId, juce::NotificationType notification)
{
    juce::String itemText;
    // Searches submenus as well. Id 0 means no selection and leaves the text empty.
    for (juce::PopupMenu::MenuItemIterator items(*getRootMenu(), true); items.next();)
        if (items.getItem().itemID == itemId && itemId != 0)
            itemText = items.getItem().text;

    auto* label = findTextLabel();
    const juce::String shown = label != nullptr ? label->getText() : getText();
    // The text is compared too: if item 3 was renamed, selecting 3 again must still refresh the
    // box.
    if (itemId == mLastSelectedId && shown == itemText)
        return;
    mLastSelectedId = itemId;
    if (label != nullptr)
        label->setFont(juce::Font(itemText, itemText, 17.0f));
    juce::ComboBox::setSelectedId(itemId, notification);
}

juce::Component* SxComboBox::getPopupWindow() const
{
    if (mPopupArea == nullptr || mPopupArea->getNumChildComponents() == 0)
        return nullptr;
    return mPopupArea->getChildComponent(0);
}

void SxComboBox::showPopup()
{
    if (mPopupOpen)
        return;
    // Works on a copy, so the ticks and the "no choices" entry do not end up in the box's own
    // menu.
    auto menu = *getRootMenu();
    const int selectedId = getSelectedId();
    if (menu.getNumItems() == 0)
        menu.addItem(1, getTextWhenNoChoicesAvailable(), false, false);
    for (juce::PopupMenu::MenuItemIterator items(menu, true); items.next();)
        if (items.getItem().itemID != 0)
            items.getItem().isTicked = items.getItem().itemID == selectedId;

    auto* label = findTextLabel();
    juce::Label fallbackLabel;
    auto options = getLookAndFeel().getOptionsForComboBoxPopupMenu(*this, label != nullptr ? *label : fallbackLabel);

    auto* window = getTopLevelComponent();
    if (mMaxPopupHeight > 0 && window != nullptr && window != this)
    {
        // The menu limits itself to its parent's area less 24 pixels and its border, so it opens
        // inside a transparent area of exactly that height that starts at the box.
        const int border = getLookAndFeel().getPopupMenuBorderSizeWithOptions(options);
        // With a limit of 200 and a border of 2 the area is 228 high, which leaves the menu 228 -
        // 24 - 4 = 200.
        const int height = juce::jmin(window->getHeight(), mMaxPopupHeight + 24 + border * 2);
        auto box = window->getLocalArea(this, getLocalBounds());
        int top = box.getY();
        // No room below: in a window 600 high, a box from 500 to 530 with an area of 228 gives a
        // top of 302, so the area ends at the box's bottom edge.
        if (top + height > window->getHeight())
            top = juce::jmax(0, box.getBottom() - height);
        mPopupArea = std::make_unique<juce::Component>("SxComboBoxPopupArea");
        // Clicks beside the menu pass through the area; the menu inside still gets its own.
        mPopupArea->setInterceptsMouseClicks(false, true);
        mPopupArea->setBounds(0, top, window->getWidth(), height);
        window->addAndMakeVisible(mPopupArea.get());
        options = options.withParentComponent(mPopupArea.get());
    }

    mPopupOpen = true;
    menu.setLookAndFeel(&getLookAndFeel());
    juce::WeakReference<SxComboBox> self(this);
    menu.showMenuAsync(options,
                       [self](int result)
                       {
                           if (self == nullptr)
                               return;
                           // Cleared before the selection is made, so that code reacting to it
                           // finds the menu closed.
                           self->mPopupOpen = false;
                           self->hidePopup();
                           // Zero means the menu was dismissed without a choice.
                           if (result != 0)
                               self->setSelectedId(result);
                           // The menu window may still be on its way out: drop the area afterwards.
                           juce::MessageManager::callAsync(
                               [self]
                               {
                                   // If the menu was opened again in the meantime, the area
                                   // belongs to that new menu and must stay.
                                   if (self != nullptr && !self->mPopupOpen)
                                       self->mPopupArea.reset();
                               });
                       });
}

//==============================================================================
SxColorSelector::SxColorSelector(int flags, int edgeGap, int gapAroundColourSpace)
    : juce::ColourSelector(flags, edgeGap, gapAroundColourSpace)
{
    // Dark like the pop-overs it sits in.
    setColour(juce::ColourSelector::backgroundColourId, juce::Colour(0xff3a3a3a));
    setColour(juce::ColourSelector::labelTextColourId, juce::Colour(250, 250, 250));
    static const char* names[] = {"Red", "Green", "Blue", "Alpha"};
    int index = 0;
    // Relies on the sliders coming in the order red, green, blue, alpha; getValueSliders() returns
    // at most four, so the index stays within the names.
    for (auto* slider : getValueSliders())
    {
        slider->setTextBoxStyle(juce::Slider::TextBoxLeft, false, 40, 20);
        slider->setName(names[index++]);
        slider->setColour(juce::Slider::textBoxBackgroundColourId, juce::Colour(65, 65, 65));
        slider->setColour(juce::Slider::textBoxTextColourId, juce::Colours::white);
        slider->setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(90, 90, 90));
    }
    // The colour field, the hue strip and the sliders take the presses: hear them too.
    addMouseListener(this, true);
}

SxColorSelector::~SxColorSelector()
{
    endGesture();
}

void SxColorSelector::mouseDown(const juce::MouseEvent&)
{
    // Heard twice for a press on the selector itself (as a component and as its own listener).
    if (mGesture == nullptr)
        if (auto* host = SxAppHost::getInstance())
            mGesture = host->gatherUndoSnapshots();
}

void SxColorSelector::mouseUp(const juce::MouseEvent&)
{
    if (mGesture == nullptr)
        return;
    // The last move's change may still wait to be broadcast: it belongs to this step.
    dispatchPendingMessages();
    endGesture();
}

void SxColorSelector::parentHierarchyChanged()
{
    // A selector taken out of its pop-over during a drag may not get the mouse release, so the
    // step ends here.
    if (!isShowing())
        endGesture();
}

void SxColorSelector::endGesture()
{
    // The gesture moves into the lambda, so mGesture is empty at once and a second call does
    // nothing. It is released after the held changes, which keeps them inside the same step.
    if (mGesture != nullptr)
        SxSettingsGate::afterHeld([gesture = std::move(mGesture)]() mutable { gesture.reset(); });
}

juce::Array<juce::Slider*> SxColorSelector::getValueSliders() const
{
    juce::Array<juce::Slider*> sliders;
    // Looks at direct children in their order; SxColorPicker takes the fourth as the alpha slider.
    for (auto* child : getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*>(child); slider != nullptr && sliders.size() < 4)
            sliders.add(slider);
    return sliders;
}
