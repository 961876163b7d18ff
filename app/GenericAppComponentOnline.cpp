// What the online services ask of the application: web pages, the news button, the panels they
// open over the window; and the notification and news checks.
#include "app/CommandLineParsing.h"
#include "app/GenericAppComponent.h"

#include "platform/DefaultBrowser.h"
#include "platform/KeptFile.h"
#include "platform/RawCommandLine.h"
#include "services/WebRequest.h"
#include "services/online/SxAdvertisement.h"
#include "services/online/SxEmailSignup.h"
#include "services/online/SxInfoWizard.h"
#include "services/online/SxNews.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxMenuButtons.h"

void GenericAppComponent::createOnlineServices()
{
    mNotificationPopup = std::make_unique<services::SxAdvertisementClass>();
    mNotificationPopup->callback = this;
    addChildComponent(*mNotificationPopup);
    sx::setBounds(*mNotificationPopup, "0, 0, 0, 0");

    mNewsController = std::make_unique<services::SxNewsController>();
    mNewsController->callback = this;
    addChildComponent(*mNewsController);
    sx::setBounds(*mNewsController, "0, 0, 0, 0");
    checkForNews();
}

void GenericAppComponent::destroyOnlineServices()
{
    // Their threads are joined here, before anything they report to goes.
    mEmailSignupDialog.reset();
    mTipsPanel.reset();
    mNewsController.reset();
    mNotificationPopup.reset();
}

bool GenericAppComponent::mayUseOnlineServices() const
{
    // Nobody looks at an automated run, and it must not wait for or talk to the network.
    return !mAutomation && !isAutomationRun(platform::rawArguments());
}

void GenericAppComponent::checkForNotifications()
{
    if (mNotificationPopup != nullptr && mayUseOnlineServices())
        mNotificationPopup->checkForNotifications();
}

void GenericAppComponent::checkForNews()
{
    if (mNewsController != nullptr && mayUseOnlineServices())
        mNewsController->checkForNews();
}

void GenericAppComponent::openWebPage(const juce::String& address)
{
    // A refused address stays silent; a missing opener is the user's to mend.
    if (!platform::openInDefaultBrowser(address) && platform::isBrowsableAddress(address) &&
        !platform::isDesktopOpenerInstalled())
        SxAlertComponent::show("noDesktopOpenerAlert", "Cannot Open Web Page", platform::missingDesktopOpenerText(),
                               this);
}

void GenericAppComponent::revealPresetFolder()
{
    const juce::File folder = getPresetsRootFolder();
    platform::makeFolders(folder);
    if (!platform::openFolderOnDesktop(folder) && !platform::isDesktopOpenerInstalled())
        SxAlertComponent::show("noDesktopOpenerAlert", "Reveal Preset Folder", platform::missingDesktopOpenerText(),
                               this);
}

void GenericAppComponent::openProductsPage()
{
    openWebPage(services::makerServerAddress("/products.html"));
}

void GenericAppComponent::newsCountChanged(int total, int unviewed)
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<SxNotifyButton*>(child); button != nullptr && child->getName() == "newsButton")
        {
            button->setVisible(total != 0);
            button->setCount(unviewed);
        }
}

void GenericAppComponent::openEmailSignup()
{
    if (mEmailSignupDialog == nullptr)
        mEmailSignupDialog = std::make_unique<services::SxEmailSignupDialog>(*this);
}

void GenericAppComponent::openTipsPages(const services::SxInfoWizardValues& values)
{
    if (mTipsPanel != nullptr && !mTipsPanel->isClosing())
        return; // already showing
    auto panel = services::SxInfoWizardController::open(values, *this);
    if (panel != nullptr)
        mTipsPanel = std::move(panel);
}

void GenericAppComponent::onlinePanelClosed(juce::Component& panel)
{
    if (&panel == mTipsPanel.get())
        mTipsPanel.reset();
    else if (&panel == mEmailSignupDialog.get())
        mEmailSignupDialog.reset();
}
