#pragma once
// A short list of text choices in a call-out box pointing at the button that offered them. The
// combo box itself is never shown; only its list is. Message thread only.
#include "widgets/SxCallOutBox.h"
#include "widgets/SxCallbacks.h"
#include "widgets/SxImageComponents.h"
#include "widgets/SxScroller.h"

class SxPopoverComboBox : public SxComponent, public juce::Button::Listener, public SxControlChangedCallback
{
public:
    /** The list is `listWidth` wide and at most `maxListHeight` high (longer lists scroll);
        `verticalOnly` keeps the box below or above its target. */
    SxPopoverComboBox(const juce::String& name, int listWidth, int maxListHeight, bool verticalOnly);
    ~SxPopoverComboBox() override;

    /** The owner told of a choice or a dismissal; not owned, may be null. */
    void setOwner(SxPopoverComboBoxCallback* owner) { mOwner = owner; }

    virtual void setRowHeight(int height) { mRowHeight = height; }
    /** Appends a text row (its button shows a highlight only under the mouse or pressed). */
    virtual void addItem(const juce::String& title);
    /** Appends a row whose button shows `image`. */
    virtual void addItemWithImage(const juce::String& title, const juce::Image& image);
    /** Builds the list and opens it in a call-out box pointing at `target`. */
    virtual void show(juce::Component* target);
    /** Enables or disables every row with that title. */
    virtual void setItemEnabled(const juce::String& title, bool enabled);

    int getNumItems() const { return (int)mItems.size(); }
    SxImageButton& getItemButton(int index) { return *mItems[(size_t)index].button; }
    SxCallOutBox* getCallOutBox() const { return mCallOutBox.get(); }
    SxScroller* getScroller() const { return mScroller.get(); }
    juce::Component* getListContent() const { return mListContent.get(); }

    void buttonClicked(juce::Button* button) override;
    /** The call-out box was dismissed (Escape or a click outside). */
    void controlChanged(juce::Component* control) override;

private:
    struct Item
    {
        juce::String title;
        std::unique_ptr<SxImageButton> button;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<SxImageComponent> separator;
    };
    void addRow(const juce::String& title, const juce::Image& normal, float normalOpacity);

    int mListWidth;
    int mMaxListHeight;
    bool mVerticalOnly;
    int mRowHeight = 32;
    SxPopoverComboBoxCallback* mOwner = nullptr;
    std::unique_ptr<SxScroller> mScroller;
    std::unique_ptr<SxComponent> mListContent;
    std::vector<Item> mItems;
    std::unique_ptr<SxCallOutBox> mCallOutBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SxPopoverComboBox)
};
