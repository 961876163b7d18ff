#pragma once
// What the notification and news tests share: a shell that records the pages it was asked to open
// and keeps its files in a temporary folder, and pictures encoded as PNG in memory.
#include "foundation/SxImageFormats.h"
#include "services/online/OnlineShell.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WidgetTestWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace online_test
{
class RecordingShell : public services::SxOnlineShell
{
public:
    void openWebPage(const juce::String& address) override { opened.add(address); }
    juce::String getBundleId() const override { return bundleId; }
    juce::String getAppName() const override { return "Tamsor"; }
    juce::File getRoamingFolder() const override { return roaming.folder; }
    void newsCountChanged(int total, int unviewed) override
    {
        lastTotal = total;
        lastUnviewed = unviewed;
        ++countChanges;
    }

    void openProductInfoPage() override { opened.add("product info page"); }
    bool isInterestedInFileDrag(const juce::StringArray& files) override { return files.size() == 1; }
    void filesDropped(const juce::StringArray& files, int, int) override { dropped.addArray(files); }

    void saveImage() override { opened.add("save image"); }
    void saveProjectAs() override { opened.add("save project as"); }
    void showSavePresetDialog() override { opened.add("save preset"); }
    void openProductsPage() override { opened.add("products page"); }
    void sendToApp(const juce::File& application) override { opened.add("send to " + application.getFileName()); }
    void openEmailSignup() override { opened.add("email signup"); }

    /** Owns a tips panel or sign-up dialog as the application would, until it hands itself back. */
    template <class Panel> juce::Component::SafePointer<Panel> keep(std::unique_ptr<Panel> panel)
    {
        juce::Component::SafePointer<Panel> kept(panel.get());
        if (panel != nullptr)
            panels.push_back(std::move(panel));
        return kept;
    }
    void onlinePanelClosed(juce::Component& panel) override
    {
        for (auto it = panels.begin(); it != panels.end(); ++it)
            if (it->get() == &panel)
            {
                panels.erase(it);
                return;
            }
    }

    std::vector<std::unique_ptr<juce::Component>> panels;
    test_support::TempFolder roaming;
    juce::StringArray dropped;
    juce::String bundleId = "com.halvane.tamsor";
    juce::StringArray opened;
    int lastTotal = -1, lastUnviewed = -1, countChanges = 0;
};

/** A window with a test application host, a recording shell and a local server the services are
    pointed at. */
struct ServedWindow
{
    ServedWindow(int width, int height) : scoped(server.hostAndPort()), window(width, height), host(window.root) {}

    test_support::LocalHttpServer server;
    test_support::ScopedWebServer scoped;
    RecordingShell shell;
    widgets_test::TestWindow window;
    widgets_test::TestAppHost host;
};

/** A width x height picture in one colour, as PNG bytes. */
inline std::string pngBytes(int width, int height, juce::Colour colour = juce::Colours::orange)
{
    juce::Image image(juce::Image::RGB, width, height, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    SxPNGImageFormat().writeImageToStream(image, out);
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

/** A valid small PNG whose header claims another size (the header's checksum fixed up). */
std::string pngClaimingSize(int width, int height);

/** The property-set XML form of alternating keys and values. */
std::string plistText(std::initializer_list<std::pair<const char*, std::string>> pairs);
} // namespace online_test
