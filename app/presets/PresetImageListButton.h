#pragma once
// One preset in the thumbnail row: a square picture button carrying its preset file that, while
// the pointer rests on it, shows an enlarged preview with the preset's name in a call-out box.
// At most one preview is open in the whole program. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxColorComponents.h"
#include "widgets/SxScaleToFillImageButton.h"

#include <memory>

class PresetImageList;
class PresetImageListButton;
class SxCallOutBox;
class SxImageComponent;

/** The 300 x 300 preview: the button's picture under a strip with its name. */
class PresetImageButtonHoverOverComponent : public SxColorComponent
{
public:
    PresetImageButtonHoverOverComponent(const juce::String& name, PresetImageListButton& button);
    ~PresetImageButtonHoverOverComponent() override;

    juce::Label* getTitle() const { return mTitle; }
    SxImageComponent* getPicture() const { return mPicture; }

private:
    juce::Label* mTitle = nullptr;
    SxImageComponent* mPicture = nullptr;
};

class PresetImageListButton : public SxScaleToFillImageButton, public juce::MultiTimer, private SxControlChangedCallback
{
public:
    enum TimerIds
    {
        closePreviewTimer = 1
    };
    static constexpr int previewMilliseconds = 10000;

    /** Named by its index as decimal text; clears the process-wide open preview. */
    explicit PresetImageListButton(int index);
    ~PresetImageListButton() override;

    PresetImageList* mOwner = nullptr;
    juce::Label* mNameLabel = nullptr;
    juce::File mPresetFile;

    /** The one open preview box of the program, or null. */
    static SxCallOutBox* getOpenPreview();
    PresetImageButtonHoverOverComponent* getPreview() const { return mPreview.get(); }

    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    /** A drag never reaches the framework button, so it never clicks. */
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent& e) override;
    void timerCallback(int timerId) override;

    /** Dismisses this button's open preview and deletes it. */
    void closePreview();

private:
    void controlChanged(juce::Component* box) override;

    std::unique_ptr<PresetImageButtonHoverOverComponent> mPreview;
};
