#pragma once
// What the online services need of the application: the shell operations they call and the names
// and folders their files go under. The application component implements it; tests implement it
// and record what was opened, so no browser or mail client starts.
#include <juce_gui_basics/juce_gui_basics.h>

namespace services
{
class SxOnlineShell
{
public:
    virtual ~SxOnlineShell() = default;

    /** Opens an address in the default browser. Message thread. */
    virtual void openWebPage(const juce::String& address) = 0;
    /** The product's bundle identifier, e.g. "com.halvane.tamsor". Any thread. */
    virtual juce::String getBundleId() const = 0;
    /** The application's name: the folder its files live in. Any thread. */
    virtual juce::String getAppName() const = 0;
    /** The roaming application-data folder the services' folders are made in. Any thread. */
    virtual juce::File getRoamingFolder() const;
    /** The news button shows when `total` is not 0, with `unviewed` on its badge. Message thread. */
    virtual void newsCountChanged(int total, int unviewed) = 0;
    /** Sends a newsletter sign-up for the address (by default the request of
        services::submitEmailSignup). Message thread. */
    virtual void submitEmailSignup(const juce::String& address);
    /** Opens the product's information page. Message thread. */
    virtual void openProductInfoPage() = 0;
    /** The application component's own file drop target. Message thread. */
    virtual bool isInterestedInFileDrag(const juce::StringArray& files) = 0;
    virtual void filesDropped(const juce::StringArray& files, int x, int y) = 0;

    // The share panel's actions. Message thread.
    virtual void saveImage() = 0;
    /** Saves the document as a project; an application without projects leaves it empty. */
    virtual void saveProjectAs() {}
    /** Opens the "Save Preset" dialog; an application without presets leaves it empty. */
    virtual void showSavePresetDialog() {}
    virtual void openProductsPage() = 0;
    /** Renders the picture at full size and hands it, under an activity window, to
        SxProShareSendToAppController::saveAndLaunch for `application`. */
    virtual void sendToApp(const juce::File& application) = 0;
    /** Opens the newsletter sign-up dialog (SxEmailSignupDialog), which the shell owns. */
    virtual void openEmailSignup() = 0;

    /** The tips pages and the sign-up dialog are owned by the shell: once one has closed it hands
        itself back here, from the message loop (never from inside one of its own calls), and the
        shell deletes it. Message thread. */
    virtual void onlinePanelClosed(juce::Component& panel) = 0;
};
} // namespace services
