#include "app/TestAutomatedAddon.h"

#include "app/AppCommands.h"
#include "app/GenericAppComponent.h"
#include "imaging/SystemRandom.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "widgets/SxSlider.h"
#include "widgets/SxTabControllers.h"

namespace
{
juce::Button* findButton(juce::Component& root, const juce::String& name)
{
    juce::Array<juce::Component*> all;
    sx::getAllDescendants(root, all);
    for (auto* component : all)
        if (component->getName() == name && component->isShowing())
            if (auto* button = dynamic_cast<juce::Button*>(component))
                return button;
    return nullptr;
}

/** Answers whether the button was there to click. */
bool click(const juce::String& name)
{
    if (auto* app = GenericAppComponent::getInstance())
        if (auto* button = findButton(*app, name))
        {
            button->triggerClick();
            return true;
        }
    return false;
}

/** How many ticks the exerciser waits for the crop question before it gives up on it. */
constexpr int maxConfirmationWaits = 50;

/** trunc(random * n) in single precision, kept below n. */
int randomIndex(int n)
{
    return juce::jmin(n - 1, (int)(systemRandomFloat() * (float)n));
}
} // namespace

juce::Array<int> TestAutomatedAddon::buildActionList()
{
    juce::Array<int> codes{2, 2, 4, 3, 5, 12, 4, 13, 6, 4, 7, 8, 2, 3, 2, 6, 4, 4, 2, 0, 1};
    codes.addArray(getExtraActions());
    return codes;
}

void TestAutomatedAddon::tick()
{
    if (paused)
        return;
    if (delayTicks > 0)
    {
        --delayTicks;
        return;
    }
    // The last step's clicks arrive through the message loop. A late tick can follow it in the same
    // round of timers, before they have: it waits for its marker, posted after them.
    if (mPostedMessagesInFlight != nullptr && *mPostedMessagesInFlight)
        return;
    auto* app = GenericAppComponent::getInstance();
    // The user cannot act while a preview draws (its overlay is modal) or a preset loads (its box is
    // up): neither does the exerciser, whose direct calls would change the stack under the render
    // thread or have the preset land on a stack it did not come from.
    if (app != nullptr && (app->isRenderInProgress() || app->getPreviewRenderThread() != nullptr ||
                           app->isTimerRunning(GenericAppComponent::loadPresetTimer)))
        return;
    if (cropConfirmationPending)
    {
        // The question shows once the Apply click has arrived.
        if (confirmCrop() || ++mConfirmationWaits >= maxConfirmationWaits)
        {
            cropConfirmationPending = false;
            awaitPostedMessages();
        }
        return;
    }
    if (cropPending)
    {
        // The crop panel opened on the last step's click: apply it.
        cropPending = false;
        cropConfirmationPending = click("applyButton");
        mConfirmationWaits = 0;
        awaitPostedMessages();
        return;
    }
    // Nor can the user click behind a modal box: the crop panel until its crop is applied, an alert.
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    if (randomMode)
    {
        doRandomAction();
    }
    else
    {
        if (mPending.empty())
            for (int code : buildActionList())
                mPending.push_back(code);
        const int code = mPending.front();
        mPending.pop_front();
        performAction(code);
    }
    awaitPostedMessages();
    ++mActionCount;
    if (counterLabel != nullptr)
        counterLabel->setText("Testing Action Count : " + juce::String(mActionCount), juce::dontSendNotification);
}

void TestAutomatedAddon::awaitPostedMessages()
{
    auto inFlight = std::make_shared<bool>(true);
    mPostedMessagesInFlight = inFlight;
    juce::MessageManager::callAsync([inFlight] { *inFlight = false; });
}

bool TestAutomatedAddon::confirmCrop()
{
    auto* question = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    if (question == nullptr || question->getName() != "Crop Image?")
        return false;
    for (auto* child : question->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == "OK")
        {
            button->triggerClick();
            return true;
        }
    return false;
}

void TestAutomatedAddon::showAction(const juce::String& name)
{
    if (actionLabel != nullptr)
        actionLabel->setText(name, juce::dontSendNotification);
}

void TestAutomatedAddon::runAction(int code)
{
    auto* app = GenericAppComponent::getInstance();
    if (app == nullptr)
        return;
    switch (code)
    {
    case 0:
        showAction("Image Save Hires");
        app->invokeDirectly(AppCommands::saveImage, false);
        break;
    case 1:
        if (systemRandomFloat() > 0.5f)
            showAction("Image Load");
        break;
    case 2:
        choosePreset();
        break;
    case 3:
        showAction("Randomized Global");
        click("randomizeButton");
        break;
    case 4:
        showAction("Randomized Local");
        app->randomizeEffect();
        break;
    case 5:
        showAction("Crop");
        cropPending = true;
        click("cropButton");
        break;
    case 6:
        moveSlider(true);
        break;
    case 7:
        showAction("Undo");
        app->undo();
        break;
    case 8:
        showAction("Redo");
        app->redo();
        break;
    case 14:
        showAction("Zoom In");
        click("zoomInButton");
        break;
    case 15:
        showAction("Zoom Out");
        click("zoomOutButton");
        break;
    default:
        break;
    }
}

void TestAutomatedAddon::choosePreset()
{
    auto* app = GenericAppComponent::getInstance();
    const auto buttons = app->getPresetThumbnailButtons();
    if (buttons.isEmpty())
        return;
    const int i = randomIndex(buttons.size());
    const auto files = app->findEffectPresetFiles();
    buttons[i]->triggerClick();
    showAction("Clicking Preset : " + (i < files.size() ? files[i].getFileNameWithoutExtension() : juce::String()));
}

void TestAutomatedAddon::moveSlider(bool fallBackToFirstEffect)
{
    auto* app = GenericAppComponent::getInstance();
    auto* layers = app != nullptr ? app->getLayerManager() : nullptr;
    if (layers == nullptr)
        return;
    Layer* layer = layers->getSelectedLayer();
    if (layer == nullptr && fallBackToFirstEffect)
        layer = layers->firstEffectLayer();
    if (layer == nullptr)
        return;
    const auto pages = layer->getControlComponents();
    if (pages.isEmpty() || pages.getFirst() == nullptr)
        return;
    juce::Array<SxSliderBase*> sliders;
    auto* page = pages.getFirst();
    for (int i = page->getNumChildComponents(); --i >= 0;)
        if (auto* slider = dynamic_cast<SxSliderBase*>(page->getChildComponent(i)))
            sliders.add(slider);
    if (sliders.isEmpty())
        return;
    const int i = randomIndex(sliders.size());
    sliders[i]->setValue(systemRandomFloat(), juce::sendNotificationAsync);
    showAction("Moved Slider : " + juce::String(i));
}

void TestAutomatedAddon::doRandomAction()
{
    if ((int)(systemRandomFloat() * 100.0f) < 50)
    {
        showAction("Image Save Hires");
        click("savePhotoButton");
        return;
    }
    moveSlider(false);
}
