/*
 * Shows a modal panel that pages through pictures, with arrows, page dots and an optional link
 * button along the bottom. open() decides from the settings whether a panel is made; the
 * constructor records the opening and makes the panel modal. Arrow buttons and clicks on the
 * picture go through buttonClicked() to turnTo(), which keeps the page index, arrows and dots in
 * step. Escape, a click outside, a file drop and a click on the last page end in close(), which
 * hides the panel and later hands it to the shell.
 */
#include "services/online/SxInfoWizard.h"

#include "foundation/SettingsSetByUser.h"
#include "services/online/SxEmailSignup.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxAppHost.h"

namespace services
{
namespace
{
void setArrowImages(SxImageButton& button, const juce::String& normalName, const juce::String& downName)
{
    const auto normal = loadEmbeddedArt(normalName);
    const auto down = loadEmbeddedArt(downName);
    button.setImages(true, true, true, normal, 1.0f, juce::Colours::transparentBlack, down, 0.8f,
                     juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
}
} // namespace

juce::String SxInfoWizardController::shouldOpenKey(const juce::String& name)
{
    // Each wizard name has its own entry: "Tips" gives "SxInfoWizardControllerShouldOpen_Tips".
    return "SxInfoWizardControllerShouldOpen_" + name;
}

std::unique_ptr<SxInfoWizardController> SxInfoWizardController::open(const SxInfoWizardValues& values,
                                                                     SxOnlineShell& shell)
{
    auto* host = SxAppHost::getInstance();
    // The constructor uses the application host unchecked, so a missing one has to stop here.
    if (host == nullptr || values.pages.isEmpty())
        return nullptr;
    auto* settings = host->getAppProperties().getUserSettings();
    // A wizard opens by default when there are no settings or no entry for its name. A forced one
    // opens whatever the entry says.
    const bool shouldOpen = settings == nullptr || settings->getBoolValue(shouldOpenKey(values.name), true);
    if (!shouldOpen && !values.forced)
        return nullptr;
    return std::unique_ptr<SxInfoWizardController>(new SxInfoWizardController(values, shell));
}

SxInfoWizardController::SxInfoWizardController(const SxInfoWizardValues& values, SxOnlineShell& shell)
    : SxComponent(values.name), mShell(shell), mPages(values.pages), mLink(values.link)
{
    auto* host = SxAppHost::getInstance();
    host->getAppComponent().addAndMakeVisible(this);
    // Placed from the middle of the area left of effectControlComponent and above
    // presetControlComponent: edges at 1000 and 700 give 500 - 340 = 160 and 350 - 230 = 120. The
    // height is the given one plus 35.
    setBounds("((effectControlComponent.left) / 2) - 340, ((presetControlComponent.top) / 2) - 230, left + " +
              juce::String((int)values.width) + ", top + " + juce::String((int)values.height) + " + 35");
    repaint();

    const int pages = mPages.size();
    mPageHolder = std::make_unique<SxComponent>("wizardPageHolderComp");
    // Dots are 9 wide and start 19 apart, with no gap after the last one: three pages need 57 - 10
    // = 47.
    const int holderWidth = 19 * pages - 10;
    for (int i = 0; i < pages; ++i)
    {
        auto dot = std::make_unique<SxImageComponent>("PageButton" + juce::String(i));
        dot->setImageName(i == 0 ? "BlueButton" : "BlueButtonDisabled");
        mPageHolder->addAndMakeVisible(*dot);
        sx::setBounds(*dot, juce::String(19 * i) + ", (parent.height / 2) - (9/2) - 2, left + 9, top + 9");
        mPageDots.push_back(std::move(dot));
    }
    mRightButton = std::make_unique<SxImageButton>("rightButton");
    setArrowImages(*mRightButton, "ui_arrow-right", "ui_arrow-right_down");
    mLeftButton = std::make_unique<SxImageButton>("leftButton");
    setArrowImages(*mLeftButton, "ui_arrow-left", "ui_arrow-left_down");
    mLeftButton->setEnabled(false);
    // A single page shows no paging controls. They are still created, since turnTo() uses both
    // arrow buttons whatever the page count.
    if (pages >= 2)
    {
        addAndMakeVisible(*mPageHolder);
        sx::setBounds(*mPageHolder, "(parent.width / 2) - (" + juce::String(holderWidth) + " / 2), parent.height - " +
                                        juce::String(bottomBarHeight) + ", left + " + juce::String(holderWidth) +
                                        ", top + " + juce::String(bottomBarHeight));
        addAndMakeVisible(*mRightButton);
        sx::setBounds(*mRightButton, "parent.width - 51, parent.height - 35, left + 41, top + 30");
        addAndMakeVisible(*mLeftButton);
        sx::setBounds(*mLeftButton, "10, parent.height - 35, left + 41, top + 30");
    }

    mUrlButton = std::make_unique<SxThreeImageButton>("urlButton", "More Info...", false);
    mUrlButton->mLeftImage = mUrlButton->mCentreImage = mUrlButton->mRightImage = juce::Image();
    mUrlButton->mLeftImageAlt = mUrlButton->mCentreImageAlt = mUrlButton->mRightImageAlt = juce::Image();
    if (mLink.isNotEmpty())
    {
        addAndMakeVisible(*mUrlButton);
        sx::setBounds(*mUrlButton, "parent.width - 51 - 100 - 10, parent.height - 31, left + 100, top + 23");
    }
    for (auto* button :
         {(juce::Button*)mRightButton.get(), (juce::Button*)mLeftButton.get(), (juce::Button*)mUrlButton.get()})
        button->addListener(this);

    // Written while opening, not on closing, to the entry that open() reads. Without settings
    // nothing is recorded, and the wizard can open again next time.
    if (auto* settings = host->getAppProperties().getUserSettings())
        settings->setValue(shouldOpenKey(values.name), juce::var(juce::String()));
    host->showModalChild(*this, 0);
}

SxInfoWizardController::~SxInfoWizardController()
{
    mAnimator.cancelAllAnimations(false);
    if (isCurrentlyModal(false))
        exitModalState(0);
}

void SxInfoWizardController::updateOutline()
{
    // A panel of 680 by 460 gets an outline of 676 by 456 starting at 2, 2. The size is kept from
    // going negative in a tiny panel.
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    mOutline.clear();
    mOutline.addRoundedRectangle(area.getX(), area.getY(), std::max(0.0f, area.getWidth()),
                                 std::max(0.0f, area.getHeight()), 10.0f);
}

void SxInfoWizardController::updatePageDots()
{
    for (size_t i = 0; i < mPageDots.size(); ++i)
        mPageDots[i]->setImageName((int)i == mCurrentPage ? "BlueButton" : "BlueButtonDisabled");
}

void SxInfoWizardController::submitEmail()
{
    if (mEmailField == nullptr)
        return;
    // Blocks until the request has ended. The result is dropped, so the flag and the message below
    // do not depend on the server's answer.
    SxInfoWizardControllerEmailThread(mEmailField->getText(), mShell.getAppName()).run();
    auto* host = SxAppHost::getInstance();
    if (host == nullptr)
        return;
    if (auto* settings = host->getAppProperties().getUserSettings())
    {
        settings->setValue("SxInfoWizardPageSignedUp", true);
        markSetByUser(*settings, "SxInfoWizardPageSignedUp");
    }
    new SxAlertFadeMessage("sxInfoWizardFadeMessage", "Registered", 0, 800, this); // deletes itself
    mAnimator.fadeOut(mEmailField.get(), 1000);
}

void SxInfoWizardController::paint(juce::Graphics& g)
{
    g.saveState();
    g.reduceClipRegion(mOutline);
    g.setColour(juce::Colour::greyLevel(0.23f));
    g.fillPath(mOutline);
    // The picture fills the area above the bottom bar; with an index outside the list only the
    // background is drawn.
    if (mCurrentPage >= 0 && mCurrentPage < mPages.size())
        g.drawImage(mPages[mCurrentPage],
                    juce::Rectangle<float>(0, 0, (float)getWidth(), (float)(getHeight() - bottomBarHeight)));
    g.setColour(juce::Colours::white);
    // The clip to the same path still applies, so only the inner half of the 3-pixel line shows.
    g.strokePath(mOutline, juce::PathStrokeType(3.0f));
    g.restoreState();
}

void SxInfoWizardController::resized()
{
    // paint() uses the stored path, so the path has to follow each change of size.
    updateOutline();
}

void SxInfoWizardController::turnTo(int page)
{
    mCurrentPage = page;
    mLeftButton->setEnabled(mCurrentPage > 0);
    // At index 2 of three pages the right arrow is off; with a single page both arrows are.
    mRightButton->setEnabled(mCurrentPage < mPages.size() - 1);
    updatePageDots();
    repaint();
}

void SxInfoWizardController::buttonClicked(juce::Button* button)
{
    const int last = mPages.size() - 1;
    int page = juce::jlimit(0, std::max(0, last), mCurrentPage);
    const auto name = button != nullptr ? button->getName() : juce::String();
    if (name == "rightButton" && page < last)
        ++page;
    else if (name == "leftButton" && page > 0)
        --page;
    else if (name == "urlButton")
    {
        // "infoPage" is a keyword for the shell's product page; other links are opened as web
        // pages.
        if (mLink == "infoPage")
            mShell.openProductInfoPage();
        else
            mShell.openWebPage(mLink);
    }
    else if (name == "submitButton")
        submitEmail();
    turnTo(page);
}

void SxInfoWizardController::mouseDown(const juce::MouseEvent& event)
{
    // Clicks in the bottom bar do not turn pages. Elsewhere a click moves on, and on the last or
    // only page it closes the panel.
    if (event.y > getHeight() - bottomBarHeight)
        return;
    if (mCurrentPage < mPages.size() - 1)
        buttonClicked(mRightButton.get());
    else
        close();
}

void SxInfoWizardController::inputAttemptOutsideModal()
{
    close();
}

bool SxInfoWizardController::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

bool SxInfoWizardController::isInterestedInFileDrag(const juce::StringArray& files)
{
    return mShell.isInterestedInFileDrag(files);
}

void SxInfoWizardController::filesDropped(const juce::StringArray& files, int x, int y)
{
    // Modality ends before the shell receives the files, so that anything it opens is not blocked
    // by this panel.
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
    mShell.filesDropped(files, x, y);
    close();
}

void SxInfoWizardController::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Takes the keyboard focus from the text field, which submitEmail() fades out.
    grabKeyboardFocus();
    submitEmail();
}

void SxInfoWizardController::close()
{
    // Several events can ask for closing before the deferred hand-back runs; only the first may
    // schedule it.
    if (mClosing)
        return;
    mClosing = true;
    if (auto* host = SxAppHost::getInstance())
        host->removeModalChild(this);
    setVisible(false);
    // Closing may come from inside one of the panel's own calls: it goes once they have returned.
    juce::MessageManager::callAsync(
        [panel = juce::Component::SafePointer<SxInfoWizardController>(this)]
        {
            // The panel may have been deleted between scheduling and this call.
            if (panel != nullptr)
                panel->mShell.onlinePanelClosed(*panel);
        });
}
} // namespace services
