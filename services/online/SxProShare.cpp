/*
 * Builds a scrolling share panel of titled sections and clickable rows, and carries out the action
 * behind a chosen row. buildScroller has to come first; addSection and addItem then place their
 * parts at a running vertical position and grow the content to fit. A row's number travels as its
 * button's component ID: addItem sets it, buttonClicked reads it back and hands it to the
 * callback, and runShareItem maps such a number to a call on the shell. clear takes everything
 * down and resets the layout, so the panel can be built again.
 */
#include "services/online/SxProShare.h"

#include "foundation/SxPixel.h"
#include "services/WebRequest.h"
#include "services/online/SxShareSendTo.h"

namespace services
{
namespace
{
/** The thin line under a section title and between rows. */
class ShareSeparator : public juce::Component
{
public:
    ShareSeparator() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0x40ffffff)); }
};

/** The picture behind a row under the mouse. */
juce::Image rowBackground()
{
    juce::Image image(juce::Image::ARGB, 516, 72, true);
    juce::Graphics g(image);
    g.setColour(juce::Colour(0xff3a6f7a));
    g.fillRoundedRectangle(image.getBounds().toFloat(), 12.0f);
    return image;
}

// Clicks pass through the label, so a row's text does not block the button beneath it.
std::unique_ptr<juce::Label> shareLabel(const juce::String& text, float height)
{
    auto label = std::make_unique<juce::Label>("SxShareDialogButtonLabel", text);
    label->setFont(juce::Font(height));
    label->setColour(juce::Label::textColourId, juce::Colour(250, 250, 250));
    label->setJustificationType(juce::Justification::centredLeft);
    label->setInterceptsMouseClicks(false, false);
    return label;
}
} // namespace

SxProShareController::SxProShareController(SxProShareDialogCallback& callback)
    : SxComponent("SxProShareController"), mCallback(callback)
{
    setWantsKeyboardFocus(true);
}

SxProShareController::~SxProShareController()
{
    clear();
}

// The component needs its size before this call: the scroller takes its bounds from it, and the
// content takes its width from the scroller. Sections and rows are laid out from that width.
void SxProShareController::buildScroller()
{
    mBuilt = true;
    mScroller = std::make_unique<SxScroller>("SxProShareControllerScroller");
    mScroller->setComponentID("scrollerComponent");
    mScroller->setScrollBarsShown(true, false);
    mScroller->setScrollBarThickness(10);
    addAndMakeVisible(*mScroller);
    sx::setBounds(*mScroller, "0, 0, left + parent.width, top + parent.height");
    mContent = std::make_unique<SxColorComponent>();
    mContent->setColour(sxPackColour(0, 255, 255, 255));
    mContent->setSize(mScroller->getWidth(), mCursorY + 5);
    mScroller->setViewedComponent(mContent.get(), false);
}

void SxProShareController::addSection(const juce::String& title)
{
    if (mContent == nullptr)
        return;
    const int width = mContent->getWidth();
    // 8 is the start position set by clear, so the first section gets no gap above it. From 8, the
    // line lands at 18, the next row starts at 23 and the content is 28 high.
    if (mCursorY != 8)
        mCursorY += 15;
    auto label = shareLabel(title, 18.0f);
    label->setBounds(mMargin - 15, mCursorY - 10, 260, 20);
    mContent->addAndMakeVisible(*label);
    mParts.push_back(std::move(label));
    mCursorY += 10;
    auto separator = std::make_unique<ShareSeparator>();
    separator->setBounds(10, mCursorY, width - 20, 1);
    mContent->addAndMakeVisible(*separator);
    mParts.push_back(std::move(separator));
    mCursorY += 5;
    mContent->setSize(width, mCursorY + 5);
}

// The entry is recorded even when there is no content yet, but no row is made for it then and none
// is added later.
void SxProShareController::addItem(const juce::String& title, const juce::Image& icon, int itemId)
{
    auto entry = std::make_unique<shareObject>();
    entry->title = title;
    entry->icon = icon;
    entry->itemId = itemId;
    mEntries.push_back(std::move(entry));
    if (mContent == nullptr)
        return;
    const int width = mContent->getWidth();
    auto button = std::make_unique<SxImageButton>(juce::String(itemId));
    button->setComponentID(juce::String(itemId));
    const auto background = rowBackground();
    // One picture serves the three states through its opacity: 0.0 at rest, 0.9 under the mouse
    // and 1.0 while pressed.
    button->setImages(false, true, false, background, 0.0f, juce::Colours::transparentBlack, background, 0.9f,
                      juce::Colours::transparentBlack, background, 1.0f, juce::Colours::transparentBlack);
    button->setBounds(mMargin, mCursorY, width - 40, mItemHeight);
    button->addListener(this);

    auto iconComponent = std::make_unique<SxImageComponent>(juce::String());
    iconComponent->setImage(icon, juce::RectanglePlacement::stretchToFit);
    iconComponent->setInterceptsMouseClicks(false, false);
    iconComponent->setBounds(5, 2, 28, 28);
    auto label = shareLabel(title, 14.0f);
    label->setBounds(iconComponent->getRight() + 3, 7, 190, 20);
    button->addAndMakeVisible(*iconComponent);
    button->addAndMakeVisible(*label);
    mContent->addAndMakeVisible(*button);

    auto separator = std::make_unique<ShareSeparator>();
    separator->setBounds(23, mCursorY + 37, width - 33, 1);
    mContent->addAndMakeVisible(*separator);

    // Children first: the button must outlive nothing it holds.
    mParts.push_back(std::move(iconComponent));
    mParts.push_back(std::move(label));
    mParts.push_back(std::move(separator));
    // Buttons go to the front and other parts to the back, so the reverse walk in clear reaches
    // the buttons last.
    mParts.insert(mParts.begin(), std::move(button));
    // One row takes 32 + 8 + 5 = 45: a row at 23 ends at 55, its line lies at 60 and the next row
    // starts at 68.
    mCursorY += mItemHeight + mGap + 5;
    mContent->setSize(width, mCursorY + 5);
}

// Returns before the heading when nothing was chosen, so no empty section appears. The IDs count
// up from firstRecommendedAppId in the order of the choice.
void SxProShareController::addRecommendedApps(const RecommendedApps& apps, juce::Random& random)
{
    const auto chosen = chooseRecommendedApps(apps, random);
    if (chosen.empty())
        return;
    addSection("Recommended Apps");
    for (size_t i = 0; i < chosen.size(); ++i)
        addItem(chosen[i]->productName, chosen[i]->icon, firstRecommendedAppId + (int)i);
}

void SxProShareController::clear()
{
    mEntries.clear();
    // The parts go while their parents still exist, the icons and labels before their buttons.
    for (auto it = mParts.rbegin(); it != mParts.rend(); ++it)
        it->reset();
    mParts.clear();
    // The scroller does not own the content, so it must let go of it before the content is
    // destroyed.
    if (mScroller != nullptr)
        mScroller->setViewedComponent(nullptr, false);
    mContent.reset();
    mScroller.reset();
    mItemHeight = 32;
    mGap = 8;
    mMargin = 20;
    mCursorY = 8;
    mBuilt = false;
}

juce::Button* SxProShareController::findItemButton(int itemId) const
{
    if (mContent == nullptr)
        return nullptr;
    return dynamic_cast<juce::Button*>(mContent->findChildWithID(juce::String(itemId)));
}

// Buttons other than the close button need a numeric ID, because text without a number reads as 0,
// which is the ID for saving the image.
void SxProShareController::buttonClicked(juce::Button* button)
{
    if (button->getComponentID() == "closeImage")
        mCallback.closeSharePanel();
    else
        mCallback.shareItemChosen(button->getComponentID().getIntValue());
}

bool SxProShareController::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        mCallback.closeSharePanel();
        return true;
    }
    return false;
}

juce::String supportMailAddress(const juce::String& appName)
{
    const auto subject = "Request For Service : " + appName + "  Platform : " + operatingSystemName() + " ";
    return juce::String("mailto:") + makerSupportEmail + "?Subject=" + subject + "&Body= ";
}

// IDs 100 to 199 are positions in the list of applications, so 103 is its fourth entry, and a
// position past the end does nothing. Without sendTo such an ID falls through to the switch, where
// no case matches. Numbers without a case, such as 3, 6 and 7, are ignored.
void runShareItem(int itemId, SxOnlineShell& shell, SxProShareSendToAppController* sendTo)
{
    if (itemId >= 100 && itemId <= 199 && sendTo != nullptr)
    {
        const auto apps = sendTo->getApplications();
        if (itemId - 100 < apps.size())
            shell.sendToApp(apps[itemId - 100]);
        return;
    }
    switch (itemId)
    {
    case 0:
        shell.saveImage();
        break;
    case 1:
        shell.saveProjectAs();
        break;
    case 2:
        shell.showSavePresetDialog();
        break;
    case 4:
        shell.openProductInfoPage();
        break;
    case 5:
        shell.openProductsPage();
        break;
    case 8:
        shell.openWebPage(makerSocialPage);
        break;
    case 9:
        shell.openWebPage(makerServerAddress("/newsletter-signup.html"));
        break;
    case 10:
        shell.openWebPage(supportMailAddress(shell.getAppName()));
        break;
    case 11:
        shell.openEmailSignup();
        break;
    default:
        break;
    }
}
} // namespace services
