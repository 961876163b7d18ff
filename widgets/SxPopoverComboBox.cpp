/*
 * Collects titled rows, then on show lays them out in a scrolling list and opens that list in a
 * call-out box aimed at a target component. Rows have to be added before show, which works out the
 * total height and creates the captions and separators. A row's button carries its position as its
 * name, and buttonClicked turns that name back into the index the owner receives. The scroller and
 * its content are built on the first show and then reused, while the box is made anew for each
 * show and dropped after a choice.
 */
#include "widgets/SxPopoverComboBox.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"

namespace
{
using SxKitColours::none;
}

SxPopoverComboBox::SxPopoverComboBox(const juce::String& name, int listWidth, int maxListHeight, bool verticalOnly)
    : SxComponent(name), mListWidth(listWidth), mMaxListHeight(maxListHeight), mVerticalOnly(verticalOnly)
{
}

SxPopoverComboBox::~SxPopoverComboBox()
{
    // Passing false also finds a box that is modal but not foremost, so the host does not keep a
    // pointer to a box about to be deleted.
    if (mCallOutBox != nullptr && mCallOutBox->isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mCallOutBox.get());
    mCallOutBox.reset();
    // The rows live in the list content, which the scroller shows: rows first, then the content.
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    // By now the content is detached. SxScroller's destructor hands the children of its viewed
    // component to sx::deleteChildren, and these row buttons are owned by mItems instead.
    mItems.clear();
    mListContent.reset();
    mScroller.reset();
}

void SxPopoverComboBox::addRow(const juce::String& title, const juce::Image& normal, float normalOpacity)
{
    const auto highlight = getInterfaceArt("ShareTableButton_Down");
    Item item;
    item.title = title;
    // The name is the index the row is about to get: the first row is "0", the second "1".
    // Renaming a button would break the lookup in buttonClicked.
    item.button = std::make_unique<SxImageButton>(juce::String((int)mItems.size()));
    item.button->setImages(false, true, false, normal, normalOpacity, none, highlight, 1.0f, none, highlight, 1.0f,
                           none, 0.0f);
    item.button->addListener(this);
    item.button->setEnabled(true);
    // Moving the item leaves the button at the same address, so pointers to it survive when the
    // vector grows.
    mItems.push_back(std::move(item));
}

void SxPopoverComboBox::addItem(const juce::String& title)
{
    // The normal picture has opacity 0, so an idle text row shows just its caption.
    addRow(title, getInterfaceArt("ShareTableButton_Down"), 0.0f);
}

void SxPopoverComboBox::addItemWithImage(const juce::String& title, const juce::Image& image)
{
    addRow(title, image, 0.9f);
    auto& button = *mItems.back().button;
    const auto highlight = image;
    // Replaces the highlight art set by addRow: the row shows its own image in all three states,
    // at 0.9 when idle and 1.0 otherwise.
    button.setImages(false, true, false, image, 0.9f, none, highlight, 1.0f, none, highlight, 1.0f, none, 0.0f);
}

void SxPopoverComboBox::show(juce::Component* target)
{
    // Each row takes its height plus 3 pixels for the separator. Ten rows of 32 need 350; with a
    // maximum of 200 the list opens 200 high and scrolls.
    const int rowsHeight = (int)mItems.size() * (mRowHeight + 3);
    const int height = juce::jmin(rowsHeight, mMaxListHeight);
    if (mScroller == nullptr)
    {
        mScroller = std::make_unique<SxScroller>("SxPopoverComponentScroller");
        mScroller->addMouseListener(this, true);
        mScroller->setInterceptsMouseClicks(true, true);
        addAndMakeVisible(mScroller.get(), -1);
        mScroller->setScrollBarsShown(true, false);
        mScroller->setScrollBarThickness(10);
        mScroller->mHorizontalDrag = false;
        mListContent = std::make_unique<SxComponent>("SxLayoutComponentScrollerInsideComponent");
        mScroller->setViewedComponent(mListContent.get(), false);
        // Lets the scroller hear presses and drags that begin on a row button, so the list can be
        // dragged from anywhere inside it.
        mListContent->addMouseListener(mScroller.get(), true);
    }
    mScroller->setBounds(0, 0, mListWidth, height);
    mListContent->setSize(mListWidth, rowsHeight);

    // A second show rebuilds the rows in place: one caption and one separator each.
    const auto separatorImage = getInterfaceArt("breaker-bar_share");
    int y = 0;
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        auto& item = mItems[i];
        mListContent->addAndMakeVisible(item.button.get(), -1);
        item.button->setBounds(0, y, mListContent->getWidth(), mRowHeight);

        item.label = std::make_unique<juce::Label>("popovercomboBoxLabel" + juce::String((int)i), item.title);
        item.label->setFont(juce::Font(14.0f, juce::Font::plain));
        item.label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
        item.button->addAndMakeVisible(item.label.get());
        item.label->setJustificationType(juce::Justification::centred);
        item.label->setInterceptsMouseClicks(false, false);
        sx::setBounds(*item.label, "0, 0, left + parent.width, top + parent.height");

        item.separator = std::make_unique<SxImageComponent>(juce::String());
        mListContent->addAndMakeVisible(item.separator.get(), -1);
        item.separator->setImage(separatorImage, juce::RectanglePlacement::stretchToFit);
        item.separator->setBounds(3, y + item.button->getHeight() + 1, mListContent->getWidth() - 6,
                                  juce::jmax(1, separatorImage.getHeight() / 2));
        item.separator->setInterceptsMouseClicks(false, false);
        y += mRowHeight + 3;
    }

    auto* host = SxAppHost::getInstance();
    juce::Component* window = host != nullptr ? host->getMainWindow() : nullptr;
    // Without a main window the target's own top-level component serves. If there is neither, the
    // rows are laid out but no box opens.
    if (window == nullptr && target != nullptr)
        window = target->getTopLevelComponent();
    if (window == nullptr)
        return;
    juce::Rectangle<int> area;
    if (target != nullptr)
        area = target->getParentComponent() != nullptr
                   ? window->getLocalArea(target->getParentComponent(), target->getBounds())
                   : target->getBounds();
    mCallOutBox.reset();
    mCallOutBox = std::make_unique<SxCallOutBox>(*mScroller, area, window, mVerticalOnly);
    mCallOutBox->setOwner(this);
    if (host != nullptr)
        host->showModalChild(*mCallOutBox, 0);
}

void SxPopoverComboBox::setItemEnabled(const juce::String& title, bool enabled)
{
    // The loop does not stop at the first match, and an unknown title changes nothing. It works
    // before show too, since the buttons exist from addRow on.
    for (auto& item : mItems)
        if (item.title == title)
            item.button->setEnabled(enabled);
}

void SxPopoverComboBox::buttonClicked(juce::Button* button)
{
    const int index = button->getName().getIntValue();
    // The owner may delete this combo box while handling the choice, so no member may be touched
    // afterwards until the weak reference has been checked.
    juce::WeakReference<SxPopoverComboBox> self(this);
    if (mOwner != nullptr)
        mOwner->itemChosen(this, index);
    if (self == nullptr || mCallOutBox == nullptr)
        return;
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(mCallOutBox.get());
    // The pressed row lives in the list: take the list out first, so that only the box goes.
    mCallOutBox->removeChildComponent(mScroller.get());
    mCallOutBox.reset();
}

void SxPopoverComboBox::controlChanged(juce::Component* control)
{
    // After a dismissal the box object stays in mCallOutBox until the next show or destruction, so
    // a non-null getCallOutBox does not mean that the list is open.
    if (control == nullptr || control != mCallOutBox.get())
        return;
    if (mOwner != nullptr)
        mOwner->popoverDismissed(this);
}
