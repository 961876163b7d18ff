// Cropping: the crop panel over the photo as opened, and the document set up again on the cut-out.
#include "app/GenericAppComponent.h"

#include "canvas/CropController.h"
#include "foundation/SxImageRgbaBytes.h"
#include "platform/RegularFile.h"
#include "widgets/SxAlerts.h"
#include "widgets/SxCallOutBox.h"

#include <algorithm>

void GenericAppComponent::openCropPanel(juce::Component& button)
{
    if (mCropPanel != nullptr || mSourceImage == nullptr)
        return;
    // Every crop starts again from the photo as opened: a crop never rewrites that copy.
    if (mCropImage != nullptr)
        mCropImage->release();
    mCropImage = new SxImageRgbaBytes();
    const auto copy = getRawCopyFile();
    bool read = false;
    // The window goes on answering while another program holds the copy: the user is told and may
    // click again.
    const bool held =
        platform::leaseRefusedDuring(false, [&] { read = mCropImage->loadRawFile(copy.getFileName(), false); });
    if (!read || mCropImage->width <= 0 || mCropImage->height <= 0)
    {
        mCropImage->release();
        mCropImage = nullptr;
        if (held)
        {
            SxAlertComponent::show("cropFailedAlert", "Cannot Crop",
                                   "Another program holds the copy of the photo as opened (\"" + copy.getFileName() +
                                       "\") and has not let go of it. Please try again in a moment.",
                                   this);
            return;
        }
        // Without a folder of its own there is no copy: say why none could be made.
        const auto why = getSxProcessFolderProblem();
        SxAlertComponent::show("cropFailedAlert", "Cannot Crop",
                               "The copy of the photo as opened could not be read back, so it cannot be cropped" +
                                   (why.isEmpty() ? juce::String(".") : ": " + why + "."),
                               this);
        return;
    }

    mCropPanel = std::make_unique<CropController>();
    mCropPanel->setListener(this);
    mCropPanel->setPicture(mCropImage);
    auto* window = getTopLevelComponent();
    const int side = std::min((int)((float)window->getWidth() / 1.5f), (int)((float)window->getHeight() / 1.5f));
    mCropPanel->setSize(side, side);
    mCropPanel->createControls();
    // After an open there is no crop yet: the panel then shows the whole photo.
    if (!mCropRect.isEmpty())
        mCropPanel->setCrop(mCropRect.left, mCropRect.top, mCropRect.right, mCropRect.bottom, mCropMode);

    const auto target = getLocalArea(button.getParentComponent(), button.getBounds());
    mCropBox = std::make_unique<SxCallOutBox>(*mCropPanel, target, this, false);
    mCropBox->setOwner(this);
    showModalChild(*mCropBox, 0);
    // Escape reaches the panel.
    if (mCropPanel->isShowing())
        mCropPanel->grabKeyboardFocus();
}

void GenericAppComponent::applyCrop()
{
    if (mCropPanel == nullptr || mCropImage == nullptr)
    {
        closeCropPanel();
        return;
    }
    // The preset thumbnails draw from the working image that goes below; the set-up starts them again.
    stopTimer(presetPreviewTimer);
    stopPresetPreviewRendering();
    SxRect rect;
    int mode = 0;
    mCropPanel->getCrop(rect, mode);
    rect.left = std::max(0.0f, rect.left);
    rect.top = std::max(0.0f, rect.top);
    rect.right = std::min(1.0f, rect.right);
    rect.bottom = std::min(1.0f, rect.bottom);
    mCropRect = rect;
    mCropMode = mode;

    SxImageRgbaBytes* cropped = cutOutCrop(*mCropImage, rect, mode);
    // Closed while the document still has its picture, so the top bar comes back on.
    closeCropPanel();

    // The layers point at the working image: they go with it.
    removeAllLayersAndPicture();
    for (auto** image : {&mSourceImage, &mWorkingImage})
    {
        if (*image != nullptr)
            (*image)->release();
        *image = nullptr;
    }
    mSourceImage = cropped;
    updateProjectState(true);
}

void GenericAppComponent::closeCropPanel()
{
    if (mCropBox != nullptr)
    {
        // Told nothing more: this is the owner closing it.
        mCropBox->setOwner(nullptr);
        if (!mCropBox->isDismissed())
            mCropBox->dismiss();
        mCropBox.reset();
    }
    mCropPanel.reset();
    if (mCropImage != nullptr)
        mCropImage->release();
    mCropImage = nullptr;
    focusDocumentView();
}
