/*
 * Runs the swatch button and its pop-over, and binds two row components to a colour of their
 * owner. A click reaches open(), which puts the long-lived selector into a call-out box or a
 * panel. A change in the selector comes back through changeListenerCallback(), which updates the
 * swatch, then the bound value, then calls report(). The rows receive that as colourPicked(),
 * write a differing colour and tell their owner. An owner may delete the picker while being told
 * of a selector change; the destructor then leaves the selector alive until its broadcast is over.
 */
#include "widgets/SxColorPicker.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"
#include "widgets/SxKitColours.h"
#include "widgets/SxSettingsGate.h"

namespace
{
constexpr int plainSelectorFlags =
    juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;
using SxKitColours::captionWhite;

// Does nothing for a component without a parent, so the closing paths can call it without knowing
// whether the selector is still inside a pop-over.
void detach(juce::Component& component)
{
    if (auto* parent = component.getParentComponent())
        parent->removeChildComponent(&component);
}
} // namespace

std::uint32_t SxColorPicker::packColour(juce::Colour colour)
{
    // Opaque red (255, 0, 0) packs to 0x0000ffff: alpha in the low byte, red in the next.
    return (std::uint32_t)colour.getAlpha() | ((std::uint32_t)colour.getRed() << 8) |
           ((std::uint32_t)colour.getGreen() << 16) | ((std::uint32_t)colour.getBlue() << 24);
}

juce::Colour SxColorPicker::unpackColour(std::uint32_t packed)
{
    // The casts keep the low byte of each shifted value, so no masks are needed.
    return juce::Colour((juce::uint8)(packed >> 8), (juce::uint8)(packed >> 16), (juce::uint8)(packed >> 24),
                        (juce::uint8)packed);
}

SxColorPicker::SxColorPicker(const juce::String& name, juce::Colour colour, juce::Colour frameColour, bool unused,
                             bool dialogMode)
    : juce::Button(name), mDialogMode(dialogMode), mUnusedFlag(unused), mColour(colour), mFrameColour(frameColour)
{
    setName(name);
    // The picker listens to its own click, so buttonClicked() serves both the swatch and the
    // "Done" button.
    addListener(this);
    makeSelector(plainSelectorFlags);
    repaint();
}

SxColorPicker::~SxColorPicker()
{
    // The panels delete their children: take the selector out before they go.
    detach(*mColourSelector);
    mColourSelector->removeChangeListener(this);
    if (mInSelectorChange)
    {
        // Deleted by an owner told of the selector's change: the selector is still walking its
        // listeners and must outlive that walk.
        auto* selector = mColourSelector.release();
        juce::MessageManager::callAsync([selector] { delete selector; });
    }
    // The host must let go of the box while it still exists. Passing false asks whether the box is
    // modal at all, not just whether it is the foremost modal component.
    if (mCallOutBox != nullptr && mCallOutBox->isCurrentlyModal(false))
        if (auto* host = SxAppHost::getInstance())
            host->removeModalChild(mCallOutBox.get());
    // The box goes before the panel it may be showing, then the label, its button and the panel,
    // from the innermost outwards.
    mCallOutBox.reset();
    mDoneLabel.reset();
    mDoneButton.reset();
    mDialogPanel.reset();
    removeListener(this);
}

void SxColorPicker::makeSelector(int flags)
{
    // Read before the old selector is replaced. During construction there is none yet, so the
    // colour given to the constructor is used.
    const auto current = mColourSelector != nullptr ? mColourSelector->getCurrentColour() : mColour;
    if (mColourSelector != nullptr)
    {
        mColourSelector->removeChangeListener(this);
        detach(*mColourSelector);
    }
    mColourSelector = std::make_unique<SxColorSelector>(flags, 4, 7);
    mColourSelector->setLookAndFeel(getSharedSliderLookAndFeel());
    // Silent, because copying the colour over is not a pick. The new selector has no change
    // listener until open() adds one.
    mColourSelector->setCurrentColour(current, juce::dontSendNotification);
}

void SxColorPicker::detachSelector()
{
    detach(*mColourSelector);
}

void SxColorPicker::setColour(std::uint32_t packedColour)
{
    if (!mActive)
        return;
    const auto colour = unpackColour(packedColour);
    // Without notification: the bound value is often the source of this colour, and reporting it
    // back would look like a pick by the user.
    mColourSelector->setCurrentColour(colour, juce::dontSendNotification);
    mColour = colour;
    repaint();
}

std::uint32_t SxColorPicker::getColour() const
{
    return packColour(mColourSelector->getCurrentColour());
}

void SxColorPicker::setActive(bool active)
{
    mActive = active;
    repaint();
}

void SxColorPicker::setAlphaAllowed(bool allowed)
{
    mAlphaAllowed = allowed;
    // The framework selector fixes its alpha option when it is made: make a new one.
    const bool hasAlpha =
        mColourSelector->getValueSliders().size() == 4 && mColourSelector->getValueSliders()[3]->isVisible();
    // A selector sitting in a pop-over is not replaced, since the pop-over refers to that very
    // object; then just the slider's visibility changes below.
    if (hasAlpha != allowed && mColourSelector->getParentComponent() == nullptr)
        makeSelector(allowed ? plainSelectorFlags | juce::ColourSelector::showAlphaChannel : plainSelectorFlags);
    // Fetched again because makeSelector() may have destroyed the sliders looked at above.
    auto sliders = mColourSelector->getValueSliders();
    if (sliders.size() == 4)
        sliders[3]->setVisible(allowed);
}

void SxColorPicker::update()
{
    if (mColourValue != nullptr)
        setColour(*mColourValue);
}

void SxColorPicker::report(juce::Colour colour)
{
    if (mColourPickerCallback == nullptr)
        return;
    auto packed = packColour(colour);
    // With alpha switched off the owner gets an opaque colour: 0x0000ff80 is reported as
    // 0x0000ffff.
    if (!mAlphaAllowed)
        packed |= 0xffu;
    mColourPickerCallback->colourPicked(this, packed);
}

// The swatch's rectangle in the coordinates of `space`, for the call-out box to point at. A picker
// without a parent converts its own local bounds instead.
juce::Rectangle<int> SxColorPicker::targetAreaIn(juce::Component& space) const
{
    if (auto* parent = getParentComponent())
        return space.getLocalArea(parent, getBounds());
    return space.getLocalArea(this, getLocalBounds());
}

void SxColorPicker::buttonClicked(juce::Button* button)
{
    // A "Done" button exists just while a dialog is open, so a click on the swatch is ignored
    // until then. closeDialog() frees the button that sent the click, and `button` is not read
    // after it.
    if (mDoneButton != nullptr)
    {
        if (button == mDoneButton.get())
            closeDialog();
        return;
    }
    if (button == this && mActive)
        open();
}

void SxColorPicker::open()
{
    if (mNotifyOnOpen)
    {
        mColour = mColourSelector->getCurrentColour();
        repaint();
        report(mColour);
    }
    auto* host = SxAppHost::getInstance();
    if (mDialogMode && host != nullptr)
    {
        auto& app = host->getAppComponent();
        // Leaves a margin of 15 on each side: an application of 320 x 480 gives a selector of 290
        // x 450. openDialogPanel() then lays it out again inside the panel.
        mColourSelector->setBounds(15, 15, app.getWidth() - 30, app.getHeight() - 30);
    }
    else
        mColourSelector->setBounds(0, 0, 300, 300);
    // Repeated on each opening; the framework keeps a listener once however often it is added.
    mColourSelector->addChangeListener(this);

    if (mDialogMode)
    {
        openDialogPanel();
        return;
    }

    // A box left from the last opening goes before the new one opens.
    mCallOutBox.reset();
    juce::Component* window = host != nullptr ? host->getMainWindow() : getTopLevelComponent();
    if (window == nullptr)
        return;
    mCallOutBox = std::make_unique<SxCallOutBox>(*mColourSelector, targetAreaIn(*window), window, false);
    if (host != nullptr)
        host->showModalChild(*mCallOutBox, 0);
    // The modal loop delivers messages, and one of them may lead the owner to delete this picker.
    // The check after the loop has to come before the first use of a member.
    juce::WeakReference<SxColorPicker> self(this);
    if (mCallOutBox->isCurrentlyModal(false))
        mCallOutBox->runModalLoop();
    if (self == nullptr)
        return;
    if (mNotifyOnClose)
        report(mColourSelector->getCurrentColour());
    // The box has closed: free it (the selector stays with the picker).
    if (mCallOutBox != nullptr && mCallOutBox->isDismissed())
    {
        // Taken out first, so that the box is freed without the selector in it and the next
        // opening finds it without a parent.
        detach(*mColourSelector);
        mCallOutBox.reset();
    }
}

void SxColorPicker::openDialogPanel()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto& app = host->getAppComponent();
    int width = app.getWidth(), height = app.getHeight();
    // At a width of 320 the panel covers the application; from 321 on it becomes a 320 x 405 panel
    // in a call-out box.
    mPanelInCallOut = width > 320;
    if (mPanelInCallOut)
    {
        width = 320;
        height = 405;
    }

    mDialogPanel = std::make_unique<SxDialogPanelComponent>();
    if (!mPanelInCallOut)
        app.addAndMakeVisible(mDialogPanel.get(), -1);
    mDialogPanel->setBounds(0, 0, width, height);
    mDialogPanel->setTitle("Select Color");
    mDialogPanel->buildPanel();
    mDialogPanel->addAndMakeVisible(mColourSelector.get());
    // In the 320 x 405 panel the selector is 290 x 320 and ends 40 pixels above the bottom. When
    // covering the application it ends 95 pixels above it, which leaves room for the "Done"
    // button.
    sx::setBounds(*mColourSelector, mPanelInCallOut ? "15, 45, left + parent.width - 30, top + parent.height - 85"
                                                    : "15, 45, left + parent.width - 30, top + parent.height - 140");

    const auto normal = getInterfaceArt("butn_blu-dialog-r");
    const auto down = getInterfaceArt("butn_blu-dialog-r-down");
    // The button takes half the image's pixel size; its bottom edge ends up 36 pixels above the
    // panel's.
    const int w = normal.getWidth() / 2, h = normal.getHeight() / 2;
    mDoneButton = std::make_unique<juce::ImageButton>(juce::String());
    mDialogPanel->addAndMakeVisible(mDoneButton.get());
    mDoneButton->setSize(w, h);
    mDoneButton->setName("sxAlertDoneButton");
    using SxKitColours::none;
    // The first false keeps the size set above; the images are scaled to fit it with their
    // proportions kept.
    mDoneButton->setImages(false, true, true, normal, 0.9f, none, normal, 1.0f, none, down, 1.0f, none, 0.0f);
    sx::setBounds(*mDoneButton, "(parent.width / 2) - (width / 2), parent.height - " + juce::String(h) +
                                    " - 36, left + " + juce::String(w) + ", top + " + juce::String(h));
    mDoneButton->addListener(this);

    mDoneLabel = std::make_unique<juce::Label>("doneLabel", "Done");
    mDoneLabel->setFont(juce::Font(12.0f, juce::Font::plain));
    mDoneLabel->setColour(juce::Label::textColourId, captionWhite);
    mDoneButton->addAndMakeVisible(mDoneLabel.get());
    mDoneLabel->setSize(190, 23);
    mDoneLabel->setCentreRelative(0.5f, 0.47f);
    mDoneLabel->setJustificationType(juce::Justification::centred);
    // The label covers part of the button, so it must let clicks through to it.
    mDoneLabel->setInterceptsMouseClicks(false, false);

    if (mPanelInCallOut)
    {
        // The box is closed by dismissing it, so "Done" is hidden, but the button object stays:
        // buttonClicked() reads it as the sign of an open dialog.
        mDoneLabel->setVisible(false);
        mDoneButton->setVisible(false);
        mCallOutBox = std::make_unique<SxCallOutBox>(*mDialogPanel, targetAreaIn(app), &app, false);
        // Lets the dismissed box report to controlChanged(), which frees the panel and takes the
        // selector back.
        mCallOutBox->setOwner(this);
        host->showModalChild(*mCallOutBox, 0);
        // Neither this method nor open() uses a member after the loop, because controlChanged()
        // may have freed the box, or an owner the picker, by then.
        if (mCallOutBox->isCurrentlyModal(false))
            mCallOutBox->runModalLoop();
        return;
    }
    // A covering panel has no box to dismiss, so Escape closes it through keyPressed(). The panel
    // needs the keyboard focus for the key to arrive.
    mDialogPanel->addKeyListener(this);
    mDialogPanel->setWantsKeyboardFocus(true);
    mDialogPanel->grabKeyboardFocus();
}

void SxColorPicker::closeDialog()
{
    auto* host = SxAppHost::getInstance();
    // The host gives up the box before the box is deleted on the next line.
    if (mDialogMode && mPanelInCallOut && host != nullptr)
        host->removeModalChild(mCallOutBox.get());
    mCallOutBox.reset();
    // Must precede the reset of the panel, which would otherwise take the selector with it.
    detach(*mColourSelector);
    mDoneLabel.reset();
    mDoneButton.reset();
    mDialogPanel.reset();
    // Comes last, when the pop-over is gone and the members are settled, because the owner runs
    // its own code here. This path reports whatever mNotifyOnClose says, unlike controlChanged().
    if (mColourPickerCallback != nullptr)
        report(mColourSelector->getCurrentColour());
}

void SxColorPicker::controlChanged(juce::Component* control)
{
    // The null test matters: with no box open, a null `control` would equal the empty pointer and
    // run the clean-up.
    if (control == nullptr || control != mCallOutBox.get())
        return;
    // Deleting the box from inside its own dismissal is safe: it touches nothing after telling us.
    mCallOutBox.reset();
    detach(*mColourSelector);
    mDoneLabel.reset();
    mDoneButton.reset();
    mDialogPanel.reset();
    if (mNotifyOnClose)
        report(mColourSelector->getCurrentColour());
}

bool SxColorPicker::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    // Escape is reported as used even with no dialog open; other keys go on to the next handler.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    if (mDoneButton != nullptr)
        closeDialog();
    return true;
}

void SxColorPicker::tellOwnerOfSelectorChange(const std::function<void()>& tellOwner)
{
    juce::WeakReference<SxColorPicker> self(this);
    // The flag tells the destructor that the selector is in the middle of its broadcast. If the
    // owner deleted the picker, the flag went with it, hence the check before clearing it.
    mInSelectorChange = true;
    tellOwner();
    if (self != nullptr)
        mInSelectorChange = false;
}

void SxColorPicker::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (!mActive)
        return;
    const auto colour = mColourSelector->getCurrentColour();
    mColour = colour;
    repaint();
    // The swatch has changed already; the bound value waits for the gate. It is written before the
    // owner is told, so the owner finds the new colour there. The captured copy keeps this
    // change's colour even if the selector moves on meanwhile.
    SxSettingsGate::holdFrom(*this,
                             [this, colour]
                             {
                                 if (mColourValue != nullptr)
                                     *mColourValue = packColour(colour);
                                 if (mNotifyOnChange)
                                     tellOwnerOfSelectorChange([this, colour] { report(colour); });
                             });
}

void SxColorPicker::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const auto current = mAlphaAllowed ? mColour : mColour.withAlpha((juce::uint8)255);
    const int w = getWidth(), h = getHeight();
    // A fully transparent colour would leave nothing to see, so a checkerboard stands for it. This
    // branch also comes before the dim grey of an inactive picker.
    if (mAlphaAllowed && mColour.getAlpha() == 0)
        g.fillCheckerBoard(juce::Rectangle<float>(-1.0f, -1.0f, (float)w + 1.0f, (float)h + 1.0f), 2.0f, 2.0f,
                           juce::Colours::white, juce::Colours::black);
    else
        g.fillAll(mActive ? current : juce::Colour(0xff696969));
    if (buttonDown)
        g.fillAll(juce::Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 0.35f));
    else if (mouseOver)
        g.fillAll(juce::Colour::fromFloatRGBA(1.0f, 1.0f, 1.0f, 0.35f));
    // An opaque black frame needs no second black line inside it.
    if (mFrameColour != juce::Colour(0xff000000))
    {
        g.setColour(juce::Colours::black);
        g.drawRect(1, 1, w - 2, h - 2, 1);
    }
    g.setColour(mFrameColour);
    g.drawRect(0, 0, w, h, 1);
}

//==============================================================================
namespace
{
// A different colour is written; an equal one is neither written nor reported.
bool takePickedColour(std::uint32_t* bound, std::uint32_t colour)
{
    if (bound == nullptr || *bound == colour)
        return false;
    *bound = colour;
    return true;
}

// Both picker rows, once no render reads the settings: a different colour is written, told to the
// owner, which may delete the row then, and shown.
void takeColourAtTheGate(juce::Component& row, std::uint32_t* const& bound, SxControlChangedCallback* const& owner,
                         std::uint32_t colour, std::function<void()> show)
{
    // `bound` and `owner` refer to the row's own fields, so a pointer exchanged before the lambda
    // runs is the one used. `show` uses the row as well and is skipped if the owner deleted it.
    SxSettingsGate::holdFrom(row,
                             [&row, &bound, &owner, colour, show = std::move(show)]
                             {
                                 if (!takePickedColour(bound, colour))
                                     return;
                                 juce::Component::SafePointer<juce::Component> self(&row);
                                 if (owner != nullptr)
                                     owner->controlChanged(&row);
                                 if (self != nullptr)
                                     show();
                             });
}
} // namespace

SxLabelColorPicker::SxLabelColorPicker(const juce::String& name, const juce::String& caption,
                                       std::uint32_t* colourValue, bool large, bool dialogMode)
    : SxComponent(juce::String()), mColourValue(colourValue)
{
    setName(name);
    setBounds(large ? "0, 0, left + parent.width, top + 60" : "0, 0, left + parent.width, top + 35");

    mLabel = std::make_unique<juce::Label>("SxLabelColorPickerLabel", caption);
    mLabel->setFont(juce::Font(12.0f, juce::Font::plain));
    mLabel->setColour(juce::Label::textColourId, captionWhite);
    addAndMakeVisible(mLabel.get(), -1);
    // In a small row 300 wide the label spans 83 to 273 and the swatch starts at 276; in a large
    // one they are 90 to 240 and 249.
    sx::setBounds(*mLabel, large ? "parent.width - 50 - 10 - 150, (parent.height / 2) - 5, left + 150, top + 23"
                                 : "parent.width - (23  - 1) - 5 - 190, 0, left + 190, top + 23");
    mLabel->setJustificationType(juce::Justification::centredRight);
    mLabel->setInterceptsMouseClicks(false, false);

    mColourPicker =
        std::make_unique<SxColorPicker>(name + "Color", juce::Colours::white, juce::Colours::white, false, dialogMode);
    addAndMakeVisible(mColourPicker.get(), -1);
    sx::setBounds(*mColourPicker, large ? "parent.width - 50 - 1, 10, left + 50, top + 50"
                                        : "parent.width - 23 - 1, 0, left + 23, top + 23");
    // The inner picker gets no bound value of its own. If it had this one, it would write the
    // colour first, colourPicked() would find no difference and the owner would not be told.
    mColourPicker->setColourPickerCallback(this);
    if (mColourValue != nullptr)
        mColourPicker->setColour(*mColourValue);
}

SxLabelColorPicker::~SxLabelColorPicker() = default;

void SxLabelColorPicker::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    takeColourAtTheGate(*this, mColourValue, mControlChangedCallback, colour, [this] { update(); });
}

// Reads the bound colour back into the swatch. setColour() ignores an inactive picker, so the
// repaint is asked for separately.
void SxLabelColorPicker::update()
{
    if (mColourValue != nullptr)
        mColourPicker->setColour(*mColourValue);
    mColourPicker->repaint();
}

void SxLabelColorPicker::buttonClicked(juce::Button*)
{
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(this);
}

//==============================================================================
SxColorPickerStandAlone::SxColorPickerStandAlone(const juce::String& name, const juce::String&,
                                                 std::uint32_t* colourValue, bool dialogMode)
    : SxComponent(juce::String()), mColourValue(colourValue)
{
    setBounds("0, 0, left + parent.width, top + parent.height");
    mColourPicker =
        std::make_unique<SxColorPicker>(name + "Color", juce::Colours::white, juce::Colours::white, false, dialogMode);
    addAndMakeVisible(mColourPicker.get());
    sx::setBounds(*mColourPicker, "0, 0, left + parent.width, top + parent.height");
    // As in the labelled row, the binding stays out here and the inner picker merely reports.
    mColourPicker->setColourPickerCallback(this);
    if (mColourValue != nullptr)
        mColourPicker->setColour(*mColourValue);
}

SxColorPickerStandAlone::~SxColorPickerStandAlone() = default;

void SxColorPickerStandAlone::colourPicked(SxColorPicker*, std::uint32_t colour)
{
    // An equal colour ends here without a write, a callback or a refresh.
    takeColourAtTheGate(*this, mColourValue, mControlChangedCallback, colour, [this] { update(); });
}

void SxColorPickerStandAlone::update()
{
    if (mColourValue != nullptr)
        mColourPicker->setColour(*mColourValue);
    mColourPicker->repaint();
}

void SxColorPickerStandAlone::buttonClicked(juce::Button*)
{
    if (mControlChangedCallback != nullptr)
        mControlChangedCallback->controlChanged(this);
}
