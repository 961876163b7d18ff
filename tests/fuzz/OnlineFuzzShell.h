#pragma once
// The application as the online services' fuzz targets see it: a bundle identifier and folders in
// the scratch area; nothing opens or shows.
#include "services/online/OnlineFiles.h"
#include "services/online/OnlineShell.h"
#include "tests/fuzz/FuzzSupport.h"

namespace fuzz
{
class OnlineShell : public services::SxOnlineShell
{
public:
    void openWebPage(const juce::String&) override {}
    juce::String getBundleId() const override { return "com.halvane.tamsor"; }
    juce::String getAppName() const override { return "TamsorFuzz"; }
    void newsCountChanged(int, int) override {}
    void openProductInfoPage() override {}
    bool isInterestedInFileDrag(const juce::StringArray&) override { return false; }
    void filesDropped(const juce::StringArray&, int, int) override {}
    void saveImage() override {}
    void openProductsPage() override {}
    void sendToApp(const juce::File&) override {}
    void openEmailSignup() override {}
    void onlinePanelClosed(juce::Component&) override {}
};

/** The bytes as a feed's answer (text) and as a cache file: each set that parses goes to `use`. */
template <typename Use> void forEachFeedSet(const uint8_t* data, size_t size, const char* fileName, Use&& use)
{
    SxPropertySet set;
    juce::String text;
    if (textFromBytes(data, size, text) && services::readPropertySetText(text, set))
        use(set);
    if (services::readPropertySetFile(writeScratchFile(data, size, fileName), set))
        use(set);
}
} // namespace fuzz
