// Opening a picture into the document, the document set-up that rebuilds the layer stack on it,
// drops on the window, and saving the full-resolution picture.
#include "app/GenericAppComponent.h"
#include "app/RenderThreads.h"

#include "app/FileDialogTypes.h"
#include "app/QuitApplication.h"
#include "app/SavedPictureNames.h"
#include "app/StartupLayerSettings.h"
#include "canvas/GenericAppDocument.h"
#include "foundation/SettingsSetByUser.h"
#include "foundation/SxExif.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageFormats.h"
#include "foundation/SxImageLoading.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxJpegSections.h"
#include "layers/Layer.h"
#include "layers/StaticImageLayer.h"
#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"
#include "widgets/SxAlerts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
/** The whole of a picture as the scaled drawing takes it: inclusive pixel coordinates. */
template <typename Image> SxRect wholeOf(const Image& image)
{
    return SxRect(0.0f, 0.0f, float(image.width - 1), float(image.height - 1));
}

/** The framework image and its properties with the photo's pixels, or nothing. */
struct DecodedPhoto
{
    SxImageRgbaBytes* image = nullptr; ///< one reference, for the caller
    juce::NamedValueSet metadata;
    juce::Point<float> resolution{72.0f, 72.0f};
    juce::String problem;  ///< why there is no image, for the message that says so
    bool cutShort = false; ///< the data broke off: the rows past the break are not the photo's
};

DecodedPhoto decodePhoto(const juce::File& file)
{
    DecodedPhoto photo;
    const auto kind = getPhotoFileKind(file);
    if (kind == SxPhotoFileKind::tiff)
    {
        takeImageRefusal();
        takeImageCutShort();
        photo.image = loadImageFile(file);
        photo.cutShort = takeImageCutShort();
        if (photo.image != nullptr)
            photo.resolution = getPhotoResolution(file, {});
        else
            photo.problem = explainImageFailure(file);
        return photo;
    }
    const juce::Image decoded = SxImageFormatList::loadFrom(file, photo.problem);
    photo.cutShort = takeImageCutShort();
    if (!decoded.isValid())
        return photo;
    auto* image = new SxImageRgbaBytes(decoded);
    if (image->data == nullptr)
    {
        image->release();
        photo.problem = "there is not enough memory for it";
        return photo;
    }
    if (auto* properties = decoded.getProperties())
        photo.metadata = *properties;
    int orientation = 0;
    {
        const std::lock_guard<std::recursive_mutex> lock(jpegSectionsLock());
        if (kind == SxPhotoFileKind::jpeg)
        {
            discardJpegSections();
            readJpegFileSections(file.getFullPathName().toRawUTF8(), jpegReadMetadata | jpegReadAnyFile);
            orientation = getJpegMetadata().orientation;
        }
        photo.resolution = getPhotoResolution(file, decoded);
    }
    photo.image = turnPhotoUpright(image, orientation);
    return photo;
}

bool endsWithIgnoringCase(const juce::String& text, const char* ending)
{
    return text.endsWithIgnoreCase(ending);
}
} // namespace

juce::File GenericAppComponent::getRawCopyFile() const
{
    mRawCopyWriter.finish();
    const auto folder = getSxProcessFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile(sxPhotoCopyFileName);
}

void GenericAppComponent::releaseDocumentImages()
{
    for (auto** image : {&mCropImage, &mSourceImage, &mWorkingImage})
    {
        if (*image != nullptr)
            (*image)->release();
        *image = nullptr;
    }
    if (mScaledHostMask != nullptr)
        mScaledHostMask->release();
    mScaledHostMask = nullptr;
}

bool GenericAppComponent::readWaitsForLease(const juce::File& file, const std::function<void()>& read,
                                            std::function<void()> retry)
{
    // A newer choice wins over a file still waited for.
    mLeaseWait.cancel();
    // A drawing run has nobody to show a window to: it waits as long as the kernel lets it.
    if (!platform::leaseRefusedDuring(mAutomation, read))
        return false;
    mLeaseWait.waitFor(file, std::move(retry));
    return true;
}

bool GenericAppComponent::openImage(const juce::File& file, bool fitLater)
{
    stopPreviewRenderThread();

    // Decode first: a file that cannot be read must leave the document, its layers and the images
    // they point to exactly as they were.
    DecodedPhoto photo;
    // Any of the reads meeting a lease would leave the photo wrong (its orientation, its metadata):
    // it is read again, whole, once the holder lets go.
    if (readWaitsForLease(
            file, [&] { photo = decodePhoto(file); }, [this, file, fitLater] { openImage(file, fitLater); }))
    {
        if (photo.image != nullptr)
            photo.image->release();
        return false;
    }
    if (photo.image == nullptr)
    {
        mLastOpenProblem = "\"" + file.getFileName() + "\" could not be read as a picture (" + photo.problem + ").";
        SxAlertComponent::show("openFailedAlert", "Cannot Open Image", mLastOpenProblem, this);
        return false;
    }
    // A drawing run would make a drawing of the blank rows: it makes none and says why.
    if (photo.cutShort && mAutomation)
    {
        photo.image->release();
        mLastOpenProblem = "\"" + file.getFileName() + "\" is incomplete: its data ends before the whole photo.";
        SxAlertComponent::show("openFailedAlert", "Cannot Open Image", mLastOpenProblem, this);
        return false;
    }

    replaceSourceImage(photo.image);

    if (auto* settings = getSettings())
    {
        // The save dialog starts here: beside the photo, also when it is reached through an alias.
        settings->setValue("ImagePath", platform::besideOriginalOf(file).getFullPathName());
        markSetByUser(*settings, "ImagePath");
        settings->setValue("freshProject", true);
        settings->removeValue("freshProjectUndoCount");
        settings->setValue("NeedsToLoadImagePath", juce::String());
    }
    mCurrentImageFile = file;
    mImageMetadata = photo.metadata;
    if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
        window->setName(file.getFileName());
    mResolutionX = photo.resolution.x;
    mResolutionY = photo.resolution.y;

    if (limitsOpenedImageSize())
    {
        const float limit = (float)getMaxRenderDimension();
        if (mSourceImage->width > limit || mSourceImage->height > limit)
        {
            SxRect fitted(0.0f, 0.0f, (float)mSourceImage->width - 1.0f, (float)mSourceImage->height - 1.0f);
            fitted.fitAspectInside(0.0f, 0.0f, limit, limit);
            auto* resized = new SxImageRgbaBytes((int)(fitted.right - fitted.left + 1.0f),
                                                 (int)(fitted.bottom - fitted.top + 1.0f));
            resized->drawScaled(*mSourceImage, wholeOf(*mSourceImage), wholeOf(*resized),
                                SxInterpolationMethod::automatic);
            mSourceImage->release();
            mSourceImage = resized;
        }
    }

    // Only the crop panel reads the copy: the document is set up while it is written, and an
    // automated run, which never crops, writes none.
    if (!mAutomation)
    {
        mRawCopyWriter.start(*mSourceImage, getRawCopyFile().getFileName());
    }

    updateProjectState(false);
    if (mDocumentView != nullptr)
        mDocumentView->keepFittedUntilNavigated(fitLater);
    if (photo.cutShort)
        SxAlertComponent::show("incompletePhotoAlert", "Incomplete Photo",
                               "\"" + file.getFileName() +
                                   "\" is incomplete: its data ends before the whole photo, so only the part "
                                   "before the break is shown.",
                               this);
    return true;
}

void GenericAppComponent::removeAllLayersAndPicture()
{
    stopPreviewRenderThread();
    detachLayerControls();
    if (mLayerManager != nullptr)
        mLayerManager->removeAllLayers(true, true);
    mLastComposite = nullptr;
    if (mDocumentView != nullptr)
        mDocumentView->setDisplayImage(nullptr);
    releaseHeldDrawing();
}

void GenericAppComponent::replaceSourceImage(SxImageRgbaBytes* source)
{
    // What the warm-up made stays made; the photo's preview need not share the processor with it.
    mRendererWarmUp.reset();
    mCropRect = SxRect(0.0f, 0.0f, 0.0f, 0.0f);
    mCropMode = 0;
    closeCropPanel();
    // The stack still points at the old working image until the set-up rebuilds it.
    removeAllLayersAndPicture();
    releaseDocumentImages();
    mSourceImage = source;
}

void GenericAppComponent::rebuildWorkingImage()
{
    mLastComposite = nullptr;
    if (mDocumentView != nullptr)
        mDocumentView->setDisplayImage(nullptr);
    releaseHeldDrawing();
    if (mWorkingImage != nullptr)
        mWorkingImage->release();

    SxRect fitted(0.0f, 0.0f, (float)mSourceImage->width - 1.0f, (float)mSourceImage->height - 1.0f);
    const SxRect limit = getThumbnailSizeLimit();
    fitted.fitAspectInside(limit.left, limit.top, limit.right, limit.bottom);
    mWorkingImage =
        new SxImageRgbaBytes((int)(fitted.right - fitted.left + 1.0f), (int)(fitted.bottom - fitted.top + 1.0f));
    mWorkingImage->drawScaled(*mSourceImage, wholeOf(*mSourceImage), wholeOf(*mWorkingImage),
                              smoothsWorkingImage() ? SxInterpolationMethod::areaAverage
                                                    : SxInterpolationMethod::bilinear);
}

StaticImageLayer* GenericAppComponent::appendWorkingImageLayer()
{
    auto* imageLayer = new StaticImageLayer();
    mLayerManager->appendLayer(imageLayer);
    imageLayer->picture = mWorkingImage;
    for (auto* category : mEffectList.categories)
        for (auto* prototype : category->effects)
            prototype->layerCallback = this;
    return imageLayer;
}

void GenericAppComponent::updateProjectState(bool markFresh)
{
    if (mSourceImage == nullptr)
        return;
    auto* settings = getSettings();
    if (markFresh && settings != nullptr)
        settings->setValue("freshProject", true);

    rebuildStackOnSourceImage();

    const juce::String stored = settings != nullptr ? settings->getValue("startupLayerSettings") : juce::String();
    bool applied = false;
    if (stored.isNotEmpty() && supportsDefaultSettings() && mLayerManager != nullptr)
    {
        SxPropertySet set = readStartupLayerSettings(stored);
        if (set.getAllProperties().size() > 0)
        {
            loadStackOntoWorkingImage(set, false);
            applied = true;
        }
    }
    if (!applied)
        resetToDefaultEffect();
    refreshLayerPanel();
    // Pictures rendered for presets showed the old photo.
    if (mPresetPanel != nullptr)
        mPresetPanel->resetPresetList();

    resetUndoStore();

    if (!mFirstOpenDone)
    {
        showInfoPage();
        mFirstOpenDone = true;
    }
    // No operation of this program writes the count: only a profile that holds one above 5
    // checks for notifications.
    if (settings != nullptr && settings->getIntValue("currentSaveCount_v2", 0) > 5)
        checkForNotifications();
    startTimer(presetPreviewTimer, 100);
}

void GenericAppComponent::rebuildStackOnSourceImage()
{
    removeAllLayersAndPicture();
    rebuildWorkingImage();

    if (isHostType(hostAnyEditor) && mHostMask != nullptr)
    {
        if (mScaledHostMask != nullptr)
            mScaledHostMask->release();
        mScaledHostMask = new SxImageAlphaByte(mWorkingImage->width, mWorkingImage->height);
        mScaledHostMask->drawScaled(*mHostMask, wholeOf(*mHostMask), wholeOf(*mWorkingImage),
                                    SxInterpolationMethod::bilinear);
    }

    if (mLayerManager != nullptr)
        appendWorkingImageLayer();
    showResult(mWorkingImage);
    if (mDocumentView != nullptr)
        mDocumentView->zoomToFit(false);
}

StoredStackProblems GenericAppComponent::loadStackOntoWorkingImage(SxPropertySet& set, bool notify,
                                                                   bool storedOnThisPhoto)
{
    StoredStackProblems problems;
    if (mLayerManager == nullptr)
        return problems;
    {
        // The layers get their pictures below: a preview the load asks for would render them
        // while they change. The one asked for at the end renders the finished stack.
        const juce::ScopedValueSetter<bool> settingUp(mRendersSuppressed, true);
        problems = mLayerManager->loadLayerStack(set, this, LayerPersistOptions{}, notify);
        if (!storedOnThisPhoto)
            for (auto* layer : mLayerManager->getLayers())
                if (layer != mLayerManager->getLayer(0))
                    layer->sourceImageChanged(mWorkingImage, 0);
        if (auto* selected = mLayerManager->getSelectedLayer();
            selected != nullptr && selected != mLayerManager->getLayer(0))
            layerSelected(selected);
    }
    mLayerManager->markAllDirty();
    invalidatePreview();
    return problems;
}

void GenericAppComponent::resetToDefaultEffect()
{
    selectEffect(0, false);
    invalidatePreview();
}

void GenericAppComponent::showInfoPage()
{
    enableTopBarButtons();
    if (isShowing())
        grabKeyboardFocus();
    if (mPresetPanel != nullptr)
        sx::setEnabled(*mPresetPanel, true);
    if (mDocumentView != nullptr)
        mDocumentView->repaint();
}

juce::File GenericAppComponent::chooseImageToOpen()
{
    return browseForImageToOpen();
}

void GenericAppComponent::getPhoto()
{
    // The dialog answers a press kept during a render as well.
    mGetPhotoKeptForRender = false;
    // An open stores the photo's path for the save dialog; a cancelled or failed choice keeps the
    // path of the photo still open.
    const juce::File chosen = chooseImageToOpen();
    if (chosen.existsAsFile())
        openImage(chosen, false);
}

bool GenericAppComponent::isInterestedInFileDrag(const juce::StringArray& files)
{
    if (isHostType(hostAnyEditor))
        return false;
    for (const auto& path : files)
        for (const char* ending : {"hhp", "JPG", "PNG", "JPEG", "TIF", "TIFF"})
            if (endsWithIgnoringCase(path, ending))
                return true;
    return false;
}

void GenericAppComponent::filesDropped(const juce::StringArray& files, int, int)
{
    if (files.isEmpty())
        return;
    forgetKeptGetPhotoKey();
    // The drop is delivered by a posted message, which a save's loop may run: it waits for the end.
    mBusyGate.runWhenFree(
        [this, files]
        {
            const juce::File file(files[0]);
            if (supportsProjects() && files[0].endsWithIgnoreCase(getProjectExtension()))
            {
                if (file.existsAsFile())
                    openProject(file);
                return;
            }
            openImage(file, false);
        });
}

// ---- saving ---------------------------------------------------------------------------------------

juce::File GenericAppComponent::findFreeSavePath(const juce::File& path)
{
    if (!path.exists())
        return path;
    // Counted on the bytes the path stands for, so the free name lies beside the taken one even
    // when the path is an alias of a name that is not UTF-8.
    const std::string full = platform::pathBytesOf(path);
    const auto slash = full.find_last_of('/');
    const auto dot = full.find_last_of('.');
    const auto split = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : full.size();
    for (int counter = 1;; ++counter)
    {
        const auto candidate = platform::fileFromOutside(full.substr(0, split) + " (" + std::to_string(counter) + ")" +
                                                         full.substr(split));
        if (candidate == juce::File() || !candidate.exists())
            return candidate;
    }
}

juce::File GenericAppComponent::chooseSaveTarget(const juce::File& defaultFile)
{
    return browseForImageSaveFile(defaultFile);
}

namespace
{
/** Why `target` could not be written, for the user: the step that failed and, when the system
    gave one, its reason. */
juce::String saveProblemText(const juce::File& target, const char* step, int error, bool fileWasThere)
{
    juce::String text = "The picture could not be saved as \"" + target.getFullPathName() + "\": " + step;
    if (error != 0)
        text << " (" << platform::systemErrorText(error) << ")";
    text << ".";
    if (fileWasThere)
        text << " The file that was there is unchanged.";
    return text;
}

/** Puts a written picture in place with `commit`, at `target`; while a file that was not there
    when the name was chosen holds it (ExistingTarget::keep), with `commitAs` at the next free name
    instead, which `target` then holds. The picture is not written again. */
template <typename Commit, typename CommitAs>
platform::KeptFileOutcome commitAtAFreeName(juce::File& target, platform::ExistingTarget existing, Commit commit,
                                            CommitAs commitAs)
{
    auto outcome = commit();
    const juce::File wanted = target;
    const auto taken = [&]
    {
        return existing == platform::ExistingTarget::keep &&
               outcome.failedStep == platform::KeptFileOutcome::Step::renaming && outcome.error == EEXIST;
    };
    // Each free name is free when looked at; another run may take it before the rename.
    for (int attempt = 0; attempt < 100 && taken(); ++attempt)
    {
        const auto free = GenericAppComponent::findFreeSavePath(wanted);
        if (free == juce::File())
            break;
        target = free;
        outcome = commitAs(target);
    }
    return outcome;
}
} // namespace

juce::File GenericAppComponent::writePicture(const SxImageRgbaBytes& result, const juce::File& target,
                                             platform::ExistingTarget existing)
{
    // A name that asks for no type the program writes is refused with its reason, never dropped.
    mLastSaveProblem = pictureNameProblem(target);
    if (mLastSaveProblem.isNotEmpty())
        return {};
    const juce::String name = target.getFullPathName();
    const auto ending = target.getFileExtension().toLowerCase();
    const bool jpeg = ending == ".jpg" || ending == ".jpeg";
    const bool png = ending == ".png";
    const bool tiff = ending == ".tif" || ending == ".tiff";
    if (!mUseImageLocation && getSettings() != nullptr)
    {
        getSettings()->setValue("ImagePath", name);
        markSetByUser(*getSettings(), "ImagePath");
    }

    // Written beside the target under another name and renamed over it once complete, so a failure
    // at any step leaves a file already there as it was. An alias of a name that is not UTF-8 is
    // written where its bytes lead.
    const bool fileWasThere = target.existsAsFile();
    juce::File written = target;
    const auto finished = [&](const platform::KeptFileOutcome& outcome)
    {
        if (outcome.succeeded())
        {
            if (written != target && !mUseImageLocation && getSettings() != nullptr)
            {
                getSettings()->setValue("ImagePath", written.getFullPathName());
                markSetByUser(*getSettings(), "ImagePath");
            }
            return written;
        }
        // The new picture has taken the old one's place when only its entry may not be on the disk.
        mLastSaveProblem = saveProblemText(written, outcome.stepText().toRawUTF8(), outcome.error,
                                           fileWasThere && !outcome.replaced());
        return juce::File();
    };
    if (tiff)
    {
        platform::KeptFileWriter file(target, existing);
        errno = 0;
        if (!file.failed() && !saveTiffToDescriptor(result, file.descriptor(), mResolutionX, mResolutionY))
            file.fail(errno);
        return finished(commitAtAFreeName(
            written, existing, [&] { return file.commit(); },
            [&](const juce::File& other) { return file.commitAs(other); }));
    }

    SxImageRgbaBytes* flattened = nullptr;
    if (jpeg)
    {
        flattened = result.clone();
        flattened->flattenOntoColour(0xffffffffu);
    }
    juce::Image picture = (flattened != nullptr ? *flattened : result).createJuceImage();
    if (flattened != nullptr)
        flattened->release();
    if (auto* properties = picture.getProperties())
    {
        if (mImageMetadata.size() > 0)
            *properties = mImageMetadata;
        properties->set("resX", (double)mResolutionX);
        properties->set("resY", (double)mResolutionY);
    }
    platform::KeptFileOutputStream stream(target, platform::KeptFileOutputStream::defaultBufferSize, existing);
    const bool encoded = stream.isOk() && (png ? SxPNGImageFormat().writeImageToStream(picture, stream)
                                               : SxJPEGImageFormat().writeImageToStream(picture, stream));
    if (!encoded)
        stream.fail(EIO);
    return finished(commitAtAFreeName(
        written, existing, [&] { return stream.finish(); },
        [&](const juce::File& other) { return stream.finishAs(other); }));
}

void GenericAppComponent::refuseSave(const juce::String& alertName, const juce::String& title,
                                     const juce::String& reason)
{
    mLastSaveProblem = reason;
    // A drawing run tells it on the standard error (runAutomation).
    if (!mAutomation)
        SxAlertComponent::show(alertName, title, reason, this);
}

void GenericAppComponent::saveImage()
{
    // From the render to the write: a photo handed over meanwhile opens once this one is saved.
    const BusyGate::Scope busy(mBusyGate);
    if (isHostType(hostAnyEditor))
        stopPreviewRenderThread();
    if (exchangesPixelsWithHost())
    {
        writeBackToHost();
        return;
    }
    const bool fileHost = isHostType(hostLightroom) || isHostType(hostAperture) || isHostType(hostPhotos);
    if (fileHost)
    {
        juce::String problem;
        if (auto* result = renderFullResolution(true))
        {
            // The host handed over its photo for the drawing to replace.
            if (writePicture(*result, mCurrentImageFile, platform::ExistingTarget::replace) == juce::File())
                problem = mLastSaveProblem;
            result->release();
        }
        else
        {
            problem = "the drawing could not be made: " +
                      (mLastRenderProblem.isNotEmpty() ? mLastRenderProblem : juce::String("no picture is open"));
        }
        if (problem.isNotEmpty())
        {
            std::fprintf(stderr, "Tamsor: %s\n", problem.toRawUTF8());
            // The host learns from the exit status, as the caller of an automated run does, that
            // its photo was not replaced.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->setApplicationReturnValue(automationFailedExitCode);
        }
        quitApplication();
        return;
    }

    mLastWrittenPicture = juce::File();
    // A quit asked for meanwhile goes on only when the picture was written: otherwise the user
    // would never read why it was not, and lose the drawing.
    struct QuitOnlyOnceWritten
    {
        ~QuitOnlyOnceWritten()
        {
            if (component.mLastWrittenPicture == juce::File())
                component.mBusyGate.markNotDone();
        }
        GenericAppComponent& component;
    } quitOnlyOnceWritten{*this};
    SxImageRgbaBytes* result = renderFullResolution(true);
    if (result == nullptr && mLastRenderProblem.isNotEmpty())
    {
        // Nothing is written, and nobody is asked where: an older file stays as it was.
        mLastSaveProblem = "The drawing could not be made, so nothing was saved. " + mLastRenderProblem;
        // A drawing run tells it on the standard error (runAutomation).
        if (!mAutomation)
            SxAlertComponent::show("saveFailedAlert", "Cannot Save Image", mLastSaveProblem, this);
        return;
    }
    juce::File target;
    // Only a file the user chose to save over is replaced: one that appears at a free name after it
    // was chosen (another drawing run's, say) stays, and the picture takes the next free name.
    auto existing = platform::ExistingTarget::keep;
    if (mAutomation)
    {
        target = findFreeSavePath(juce::File(mAutomationSavePath));
    }
    else
    {
        const juce::String lastPath = getSettings() != nullptr ? getSettings()->getValue("ImagePath") : juce::String();
        juce::File defaultFile;
        if (juce::File::isAbsolutePath(lastPath))
        {
            defaultFile = juce::File(lastPath);
            const auto extension = defaultFile.getFileExtension().toLowerCase();
            if (!juce::StringArray{".tiff", ".tif", ".jpg", ".jpeg", ".png"}.contains(extension))
                defaultFile = defaultFile.withFileExtension(".png");
        }
        // A name that ends in no picture type ("Mr. Smith portrait") takes the type the dialog
        // proposed; one that asks for a type the program cannot write is refused below.
        target = chooseSaveTarget(defaultFile);
        if (defaultFile != juce::File())
            target = withPictureEnding(target, defaultFile.getFileExtension().substring(1));
        if (target.exists())
            existing = platform::ExistingTarget::replace;
    }
    if (result != nullptr && target != juce::File())
    {
        mLastWrittenPicture = writePicture(*result, target, existing);
        if (mLastWrittenPicture == juce::File() && !mAutomation)
            SxAlertComponent::show("saveFailedAlert", "Cannot Save Image", mLastSaveProblem, this);
    }
    if (result != nullptr)
        result->release();
}
