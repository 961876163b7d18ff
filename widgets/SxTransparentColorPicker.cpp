/*
 * Runs a colour picker whose selector edits alpha, plus a small checker-board swatch. Clicks and
 * Escape meet in buttonClicked, which opens the selector or closes the dialog depending on whether
 * the "OK" button exists. The one selector is lent either to a dialog panel, which stays until a
 * later click, or to a call-out box, which blocks inside the opening call. While it is open, its
 * changes come back through changeListenerCallback, which updates the swatch and reports the
 * colour. The selector must be detached before whatever holds it is destroyed.
 */
#include "widgets/SxTransparentColorPicker.h"

#include "widgets/SxAppHost.h"
#include "widgets/SxInterfaceArt.h"

namespace
{
constexpr int alphaSelectorFlags = juce::ColourSelector::showAlphaChannel | juce::ColourSelector::showColourAtTop |
                                   juce::ColourSelector::showSliders | juce::ColourSelector::showColourspace;

void drawVeil(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    // The pressed state is tested first because a pressed button is normally under the mouse too.
    if (buttonDown)
        g.fillAll(juce::Colour::fromFloatRGBA(0.2f, 0.2f, 0.2f, 0.35f));
    else if (mouseOver)
        g.fillAll(juce::Colour::fromFloatRGBA(1.0f, 1.0f, 1.0f, 0.35f));
}
} // namespace

SxTransparentColorPicker::SxTransparentColorPicker(const juce::String& name, juce::Colour colour,
                                                   juce::Colour frameColour, bool unused, bool dialogMode)
    : SxColorPicker(name, colour, frameColour, unused, dialogMode)
{
    makeSelector(alphaSelectorFlags);
    repaint();
}

SxTransparentColorPicker::~SxTransparentColorPicker()
{
    // The dialog panel sits in the application component: it goes with the picker, and the
    // selector is taken out of it first so that it is deleted once.
    detachSelector();
    mDoneLabel.reset();
    mDoneButton.reset();
    mDialogPanel.reset();
}

bool SxTransparentColorPicker::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // With the dialog closed this passes null, which buttonClicked takes as a request to open. An
    // inactive picker does nothing, yet the key still counts as taken.
    buttonClicked(mDoneButton.get());
    return true;
}

void SxTransparentColorPicker::reportWithAlpha(juce::Colour colour)
{
    if (mColourPickerCallback != nullptr)
        mColourPickerCallback->colourPicked(this, packColour(colour));
}

void SxTransparentColorPicker::buttonClicked(juce::Button* button)
{
    if (!mActive)
        return;
    // The "OK" button doubles as the dialog's open flag. While it exists, a click on the picker
    // itself matches neither branch and is ignored.
    if (mDoneButton == nullptr)
        openTransparent();
    else if (button == mDoneButton.get())
        closeTransparentDialog();
}

void SxTransparentColorPicker::openTransparent()
{
    // The callback below may delete the picker, so this reference is tested before any member is
    // touched again.
    juce::WeakReference<SxColorPicker> self(this);
    if (mNotifyOnOpen)
    {
        mColour = mColourSelector->getCurrentColour();
        repaint();
        reportWithAlpha(mColour);
        if (self == nullptr)
            return;
    }
    auto* host = SxAppHost::getInstance();
    if (mDialogMode && host != nullptr)
        mColourSelector->setBounds(host->getAppComponent().getLocalBounds());
    else
        mColourSelector->setBounds(0, 0, 300, 300);
    mColourSelector->addChangeListener(this);

    if (mDialogMode)
    {
        // The dialog does not block: this call returns at once, and closing comes later as a click
        // on "OK".
        openTransparentDialog();
        return;
    }

    juce::Component* window = host != nullptr ? host->getMainWindow() : getTopLevelComponent();
    if (window == nullptr)
        return;
    mCallOutBox = std::make_unique<SxCallOutBox>(*mColourSelector, targetAreaIn(*window), window, false);
    if (host != nullptr)
        host->showModalChild(*mCallOutBox, 0);
    // Passing false counts the box as modal even with another modal component above it. The loop
    // handles messages until the box is dismissed.
    if (mCallOutBox->isCurrentlyModal(false))
        mCallOutBox->runModalLoop();
    // The owner may have deleted the picker (and with it the box) from inside the loop.
    if (self == nullptr)
        return;
    // The box was built on a reference to the selector, so the selector leaves it first.
    detachSelector();
    mCallOutBox.reset();
}

void SxTransparentColorPicker::openTransparentDialog()
{
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    auto& app = host->getAppComponent();
    mDialogPanel = std::make_unique<SxDialogPanelComponent>();
    app.addAndMakeVisible(mDialogPanel.get(), -1);
    sx::setBounds(*mDialogPanel, "0, 0, left + parent.width, top + parent.height");
    mDialogPanel->setTitle("Select Color");
    mDialogPanel->buildPanel();
    mDialogPanel->addAndMakeVisible(mColourSelector.get());
    // Leaves 100 pixels below for the button: in a panel 768 high the selector ends at 668 and the
    // button is centred at 691.
    sx::setBounds(*mColourSelector, "0, 0, left + parent.width, top + parent.height - 100");

    const auto normal = getInterfaceArt("butn_blu-dialog-r");
    const auto down = getInterfaceArt("butn_blu-dialog-r-down");
    mDoneButton = std::make_unique<juce::ImageButton>(juce::String());
    mDialogPanel->addAndMakeVisible(mDoneButton.get());
    mDoneButton->setSize(normal.getWidth() / 2, normal.getHeight() / 2);
    mDoneButton->setName("sxAlertDoneButton");
    const juce::Colour none(0x00000000);
    // The first false keeps the half-size bounds set above, to which the art is scaled. The final
    // 0.0f makes transparent pixels clickable too.
    mDoneButton->setImages(false, true, true, normal, 0.9f, none, normal, 1.0f, none, down, 1.0f, none, 0.0f);
    mDoneButton->setCentreRelative(0.5f, 0.9f);
    mDoneButton->addListener(this);

    mDoneLabel = std::make_unique<juce::Label>("doneLabel", "OK");
    mDoneLabel->setFont(juce::Font(12.0f, juce::Font::plain));
    mDoneLabel->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    mDoneButton->addAndMakeVisible(mDoneLabel.get());
    mDoneLabel->setSize(190, 23);
    mDoneLabel->setCentreRelative(0.5f, 0.45f);
    mDoneLabel->setJustificationType(juce::Justification::centred);
    // Lets clicks on the text reach the button underneath.
    mDoneLabel->setInterceptsMouseClicks(false, false);
}

void SxTransparentColorPicker::closeTransparentDialog()
{
    detachSelector();
    mDoneLabel.reset();
    mDoneButton.reset();
    mDialogPanel.reset();
    // Comes last because the callback may delete the picker; the selector outlives the panel, so
    // its colour is still readable.
    reportWithAlpha(mColourSelector->getCurrentColour());
}

void SxTransparentColorPicker::changeListenerCallback(juce::ChangeBroadcaster*)
{
    if (!mActive)
        return;
    mColour = mColourSelector->getCurrentColour();
    repaint();
    // The lambda reads mColour when it runs, so the new colour is stored beforehand.
    tellOwnerOfSelectorChange([this] { reportWithAlpha(mColour); });
}

void SxTransparentColorPicker::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const int w = getWidth(), h = getHeight();
    // Only alpha 0 gives the checker board, even when inactive; alpha 1 still counts as a colour.
    if (mColour.getAlpha() != 0)
        g.fillAll(mActive ? mColour : juce::Colour(0xff696969));
    else
        g.fillCheckerBoard(juce::Rectangle<float>(-1.0f, -1.0f, (float)w + 1.0f, (float)h + 1.0f), 2.0f, 2.0f,
                           juce::Colours::white, juce::Colours::black);
    drawVeil(g, mouseOver, buttonDown);
    g.setColour(juce::Colours::black);
    g.drawRect(1, 1, w - 2, h - 2, 1);
    g.setColour(mFrameColour);
    g.drawRect(0, 0, w, h, 1);
}

//==============================================================================
SxTransparencyColorButton::SxTransparencyColorButton(const juce::String& name) : juce::Button(name)
{
    setName(name);
    repaint();
}

void SxTransparencyColorButton::setFlag(bool flag)
{
    mFlag = flag;
    repaint();
}

void SxTransparencyColorButton::paintButton(juce::Graphics& g, bool mouseOver, bool buttonDown)
{
    const int w = getWidth(), h = getHeight();
    // Half sizes are cut to whole pixels: a width of 25 gives checks of 12, and the white frame
    // hides the spare last column.
    g.fillCheckerBoard(getLocalBounds().toFloat(), (float)(int)(w * 0.5), (float)(int)(h * 0.5), juce::Colours::white,
                       juce::Colours::black);
    drawVeil(g, mouseOver, buttonDown);
    g.setColour(juce::Colours::black);
    g.drawRect(1, 1, w - 2, h - 2, 1);
    g.setColour(juce::Colours::white);
    g.drawRect(0, 0, w, h, 1);
}
