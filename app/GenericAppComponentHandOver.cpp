// The application's side of the image editor's exchange: the request is read and converted at
// start-up, the recorded settings replayed, and the finished picture written back.
#include "app/GenericAppComponent.h"
#include "app/HostPixelConversion.h"
#include "app/QuitApplication.h"
#include "foundation/SxImageAlphaByte.h"
#include "foundation/SxImageRgbaBytes.h"
#include "foundation/SxSystemRandom.h"
#include "foundation/SxXmlReader.h"
#include "imaging/SxRandom.h"
#include "layers/StaticImageLayer.h"
#include "platform/ExchangeLocations.h"
#include "platform/OutsideBytes.h"
#include "platform/RegularFile.h"
#include "platform/ShellFolders.h"
#include "widgets/SxAlerts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** The action document's keys for where the two random sequences stood when the full-size render
    began: a render draws from the shared one before its effects seed it, and some strokes from the
    system one, so the settings alone do not say which picture they made. */
constexpr const char* sharedRandomStateKey = "RandomState";
constexpr const char* systemRandomStateKey = "SystemRandomState";

std::FILE* openForUpdate(const juce::File& file)
{
    // Only a regular file: a FIFO put in its place would hold the message thread in a read.
    return platform::openRegularFileStream(platform::pathBytesOf(file).c_str(), true);
}

/** The exchange file emptied for the result, as fopen's "w+" would, through the lease-aware open:
    another program's lease on it is not waited for, so the window goes on answering. Null when it
    cannot be opened; `held` says whether a lease was why. */
std::FILE* openEmptiedForUpdate(const juce::File& file, bool& held)
{
    const platform::LeaseWaiting windowsOpens(false);
    const int descriptor = platform::openWaitingOnlyForLease(platform::pathBytesOf(file).c_str(),
                                                             O_RDWR | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    held = held || (descriptor < 0 && errno == EWOULDBLOCK);
    std::FILE* stream = descriptor >= 0 ? ::fdopen(descriptor, "w+b") : nullptr;
    if (stream == nullptr && descriptor >= 0)
        ::close(descriptor);
    return stream;
}

/** Reads the settings the editor recorded; the reason when they cannot be read. */
juce::String readRecordedSettings(const juce::File& file, SxPropertySet& recorded)
{
    const juce::String what = "the recorded settings in " + file.getFullPathName();
    juce::String error;
    const auto xml = parseXmlFile(file, error);
    if (xml == nullptr)
        return what + " could not be read: " + error;
    if (!recorded.restoreFromXml(*xml))
        return what + " hold more than " + juce::String(SxPropertySet::maxStoredPairs) + " values";
    return {};
}

/** Why a replay of these layers would not draw what the user applied; empty when it would. */
juce::String describeUnreplayableLayers(const StoredStackProblems& problems)
{
    juce::StringArray reasons;
    if (!problems.unknownClasses.isEmpty())
        reasons.add("the recorded settings hold layers this version cannot draw (" +
                    problems.unknownClasses.joinIntoString(", ") + ")");
    for (const auto& unread : problems.unreadSettings)
        reasons.add("the recorded settings of " + unread.layer + " could not be read: " + unread.reason);
    return reasons.joinIntoString("; ");
}
} // namespace

void GenericAppComponent::endForUnusableRequest(const juce::String& why)
{
    // At once: running the static destructors under threads still at work crashed the program,
    // and the plug-in saw a crash instead of the code.
    std::fprintf(stderr, "Tamsor: %s; ending with code %d\n", why.toRawUTF8(), exitCodeExchangeMissing);
    std::fflush(nullptr);
    std::_Exit(exitCodeExchangeMissing);
}

bool GenericAppComponent::exchangesPixelsWithHost() const
{
    return isHostType(hostPhotoshop) || isHostType(hostPaintShop) || isHostType(hostPhotoApp);
}

void GenericAppComponent::setUpHandOverPaths()
{
    if (!isHostType(hostAnyEditor))
        return;
    juce::Thread::sleep(500);
    const juce::File folder = platform::localAppDataFolder();
    mHandOverFlagFile = folder.getChildFile(platform::exchange::startFlagFileName);
    mHandOverImageFile = folder.getChildFile(platform::exchange::imageFileName);
    mHandOverMarkerFile = folder.getChildFile(platform::exchange::resultMarkerFileName);
    mHandOverActionFile = folder.getChildFile(platform::exchange::actionDataFileName);
}

void GenericAppComponent::readHandOverHeader()
{
    if (!exchangesPixelsWithHost())
        return;
    std::FILE* flag = openForUpdate(mHandOverFlagFile);
    if (flag == nullptr)
        endForUnusableRequest("the start flag file " + mHandOverFlagFile.getFullPathName() + " is missing");
    std::fclose(flag);
    std::FILE* request = openForUpdate(mHandOverImageFile);
    if (request == nullptr)
        endForUnusableRequest("the exchange file " + mHandOverImageFile.getFullPathName() + " is missing");
    HandOverFile file(request);
    ImageExchangeRequest header;
    const juce::String problem = readHostRequest(file, header, true);
    file.close();
    if (problem.isNotEmpty())
        endForUnusableRequest("bad exchange request: " + problem);
    mHostProductName = header.productName;
    mHostActionLength = header.actionLength;
}

bool GenericAppComponent::readHostImageFile(const juce::File& path, bool headerOnly)
{
    mCropRect = SxRect(0.0f, 0.0f, 0.0f, 0.0f);
    mCropMode = 0;
    releaseDocumentImages();
    for (auto** mask : {&mHostMask, &mScaledHostMask})
        if (*mask != nullptr)
        {
            (*mask)->release();
            *mask = nullptr;
        }

    HandOverFile file(openForUpdate(path));
    if (!file.isOpen())
    {
        mHandOverProblem = "the exchange file " + path.getFullPathName() + " is missing";
        return false;
    }
    ImageExchangeRequest request;
    const juce::String problem = readHostRequest(file, request, headerOnly);
    file.close();
    if (problem.isNotEmpty())
    {
        mHandOverProblem = "bad exchange request: " + problem;
        return false;
    }
    mHostProductName = request.productName;
    mHostActionLength = request.actionLength;
    if (headerOnly)
        return true;

    mHostRecord = request.record;
    mHostRequestPixels = std::move(request.pixels);
    mHostRequestMask = std::move(request.mask);
    const int width = mHostRecord.width(), height = mHostRecord.height();
    auto* converted = new SxImageRgbaBytes(width, height);
    mHostMask = new SxImageAlphaByte(width, height);
    if (converted->data == nullptr || mHostMask->data == nullptr)
    {
        converted->release();
        mHandOverProblem = "no memory for a " + juce::String(width) + " x " + juce::String(height) + " picture";
        return false;
    }
    convertHostPixels(mHostRecord, mHostRequestPixels.data(), *converted);
    convertHostMask(mHostRecord, mHostRequestMask.data(), int64_t(mHostRequestMask.size()), *mHostMask);
    mSourceImage = new SxImageRgbaBytes(width, height);
    mSourceImage->copyFrom(*converted);
    converted->release();

    path.deleteFile();
    return replayHostAction();
}

void GenericAppComponent::reloadHostImage()
{
    if (!exchangesPixelsWithHost())
        return;
    if (!readHostImageFile(mHandOverImageFile, false))
        endForUnusableRequest(mHandOverProblem);
    if (mHostActionLength == 0 && mDocumentView != nullptr)
        mDocumentView->zoomToFit(false);
}

bool GenericAppComponent::replayHostAction()
{
    if (mHostActionLength == 0)
    {
        updateProjectState(false);
        showInfoPage();
        return true;
    }
    // Read before anything changes: settings that cannot be read replayed as an empty stack, and
    // the photo went back to the editor as if it were the drawing.
    SxPropertySet recorded;
    mHandOverProblem = readRecordedSettings(mHandOverActionFile, recorded);
    if (mHandOverProblem.isEmpty() && isLayerBased() && !recorded.containsKey("LayerCount"))
        mHandOverProblem = "the recorded settings in " + mHandOverActionFile.getFullPathName() + " hold no layers";
    if (mHandOverProblem.isNotEmpty())
        return false;

    suppressRenders();
    updateProjectState(false);
    if (mLayerManager == nullptr || mSourceImage == nullptr)
        return true;

    if (!isLayerBased())
    {
        replayEffectSettings(recorded);
        return true;
    }

    forgetCurrentTool();
    // The tool strip lends out the layers' tools: it lets them go before the layers are deleted.
    detachLayerControls();
    mLayerManager->removeAllLayers(true, true);

    // Scaled as an open scales it: the layers size their work from this picture, so only the same
    // one replays to the picture the user applied.
    rebuildWorkingImage();
    if (mDocumentView != nullptr)
        mDocumentView->setDisplayImage(mWorkingImage);
    auto* imageLayer = appendWorkingImageLayer();

    mReplayingHostAction = true;
    const auto problems = mLayerManager->loadLayerStack(recorded, this, LayerPersistOptions{}, true);
    mReplayingHostAction = false;
    // A layer left out or at its starting settings would hand back another drawing than the one
    // recorded.
    mHandOverProblem = describeUnreplayableLayers(problems);
    if (mHandOverProblem.isNotEmpty())
        return false;

    imageLayer->picture = mSourceImage;
    mLayerManager->broadcastImages(mWorkingImage, mSourceImage);
    mLayerManager->markAllDirty();
    mLayerManager->lowMemory = true;
    continueRecordedRandomSequence(recorded);
    saveImage();
    return true;
}

void GenericAppComponent::continueRecordedRandomSequence(const SxPropertySet& recorded)
{
    if (recorded.containsKey(sharedRandomStateKey))
        restoreSharedRandomState(recorded.getValue(sharedRandomStateKey).getLargeIntValue());
    if (recorded.containsKey(systemRandomStateKey))
        restoreSystemRandomState(recorded.getValue(systemRandomStateKey).getLargeIntValue());
}

void GenericAppComponent::replayEffectSettings(SxPropertySet& recorded)
{
    showInfoPage();
    auto selectNamed = [this](const juce::String& name)
    {
        auto* category = mEffectList.categories[mEffectList.currentIndex];
        if (category == nullptr)
            return;
        for (int i = 0; i < category->effects.size(); ++i)
            if (category->effects[i]->getTypeName() == name)
            {
                selectEffect(i, false);
                return;
            }
    };
    selectNamed(mHostProductName);
    selectNamed(recorded.getValue("EffectName"));
    if (auto* effect = mLayerManager->firstEffectLayer())
        effect->loadFromPropertySet(recorded, LayerPersistOptions{});
    if (auto* imageLayer = mLayerManager->getImageLayer())
        imageLayer->picture = mSourceImage;
    continueRecordedRandomSequence(recorded);
    saveImage();
}

void GenericAppComponent::maskResultForHost(SxImageRgbaBytes& result, const SxImageRgbaBytes& unprocessed,
                                            const SxImageAlphaByte& hostMask)
{
    if (!isHostType(hostAnyEditor))
        return;
    result.compositeThroughMask(unprocessed, hostMask);
    result.multiplyAlphaByAlphaOf(unprocessed);
}

void GenericAppComponent::convertResultToHostLayout(const SxImageRgbaBytes& result)
{
    if (mHostMask != nullptr && mSourceImage != nullptr)
    {
        auto* mask = new SxImageAlphaByte(mHostMask->width, mHostMask->height);
        mask->copyFrom(*mHostMask);
        mask->resize(mSourceImage->width, mSourceImage->height, SxInterpolation(1));
        maskResultForHost(const_cast<SxImageRgbaBytes&>(result), *mSourceImage, *mask);
        mask->release();
    }
    mHostResultBlock = convertToHostLayout(mHostRecord, result);
}

juce::String GenericAppComponent::createActionDocument()
{
    SxPropertySet document;
    if (mLayerManager != nullptr)
    {
        if (isLayerBased())
            mLayerManager->saveLayerStack(document, LayerPersistOptions{});
        else if (auto* first = mLayerManager->firstEffectLayer())
            first->saveToPropertySet(document, LayerPersistOptions{});
        if (auto* first = mLayerManager->firstEffectLayer())
            document.setString("EffectName", first->getTypeName());
    }
    if (mRandomStatesOfResult.has_value())
    {
        document.setString(sharedRandomStateKey, juce::String(mRandomStatesOfResult->shared));
        document.setString(systemRandomStateKey, juce::String(mRandomStatesOfResult->system));
    }
    auto xml = document.createXml();
    if (xml == nullptr)
        return {};
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\n";
    return xml->toString(format);
}

bool GenericAppComponent::writeBackToHost()
{
    // A preview still rendering draws from the shared sequence: the recorded state must be the one
    // the full-size render starts from.
    stopPreviewRenderThread();
    mRandomStatesOfResult = RandomStates{sharedRandomState(), systemRandomState()};
    SxImageRgbaBytes* result = renderFullResolution(true);
    bool written = false;
    bool held = false;
    if (result != nullptr)
    {
        convertResultToHostLayout(*result);
        result->release();
        // A marker left from an earlier run must not vouch for a result that fails half-way.
        mHandOverMarkerFile.deleteFile();
        HandOverFile file(openEmptiedForUpdate(mHandOverImageFile, held));
        written = file.isOpen();
        written = written && file.writeString(juce::JUCEApplicationBase::getInstance() != nullptr
                                                  ? juce::JUCEApplicationBase::getInstance()->getApplicationName()
                                                  : getAppName());
        written = written && file.writeActionData(createActionDocument());
        written = written && mHostResultBlock.size == size_t(mHostRecord.pixelBlockLength()) &&
                  file.writeBlock(mHostResultBlock.data(), int32_t(mHostResultBlock.size));
        written = file.close() && written;
    }
    if (written)
    {
        HandOverFile marker(openEmptiedForUpdate(mHandOverMarkerFile, held));
        written = marker.writeInt32(platform::exchange::markerValue);
        written = marker.close() && written;
        if (!written)
            mHandOverMarkerFile.deleteFile();
    }
    if (!written)
    {
        // A render that failed says why; the editor keeps its picture either way.
        const juce::String why = held ? " Another program holds the exchange file and has not let go of it."
                                      : (mLastRenderProblem.isNotEmpty() ? " " + mLastRenderProblem : juce::String());
        std::fprintf(stderr, "Tamsor: the picture could not be handed back to the image editor.%s\n", why.toRawUTF8());
        SxAlertComponent::show("HandBackFailedAlert", "Apply to Photo",
                               "The picture could not be handed back to the image editor." + why + " Please try again.",
                               this);
        return false;
    }
    quitApplication();
    return true;
}
