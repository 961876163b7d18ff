#pragma once
// A control-panel row that takes a picture from a file chooser or a dropped file and shows it as a
// thumbnail, and a strip of captioned picture buttons of equal size. Message thread only.
#include "widgets/SxCallbacks.h"
#include "widgets/SxComponent.h"
#include "widgets/SxImageComponents.h"

#include <functional>
#include <memory>
#include <vector>

class SxImageRgbaBytes;
class SxImageAlphaByte;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

/** Told about the pictures chosen in an SxCustomImageComponent. */
class SxCustomImageComponentListener
{
public:
    /** True: the row loads the file and shows it; false: the row only reports the file. */
    virtual bool shouldLoadImage() { return true; }
    /** A picture was chosen (the loaded image, valid during the call only; or null when it was not
        loaded) or the picture was removed (null and an empty file). */
    virtual void imageChosen(SxImageRgbaBytes* image, juce::File file) {}
    /** The file chooser was closed without a choice. */
    virtual void browseCancelled() {}
    /** The close button was pressed. */
    virtual void imageRemoved() {}
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/** A 60-pixel row: caption on the left, a 50 x 50 picture button on the right that opens a file
    chooser, and a small close button in the picture's top-right corner while a picture shows.
    Image files may be dropped on the row. */
class SxCustomImageComponent : public SxComponent,
                               public SxControlChangedCallback,
                               public juce::Button::Listener,
                               public juce::FileDragAndDropTarget
{
public:
    /** The chooser: answers the chosen file, or a file with an empty path when cancelled. The
        framework's open-file dialog (browseForImageFile) unless replaced (tests answer it). */
    static std::function<juce::File()> chooseImageFile;

    /** The name is not applied: the row keeps an empty component name. */
    SxCustomImageComponent(const juce::String& name, const juce::String& caption);
    ~SxCustomImageComponent() override;

    /** Told about choices, in order; not owned. Owners append to it directly. */
    juce::Array<SxCustomImageComponentListener*> mListeners;

    /** Shows a 200 x 200 crop-to-fill thumbnail of the image (not taken over) on the picture
        button and the close button; null shows the placeholder and leaves the close button. */
    void setImage(const SxImageRgbaBytes* image);
    /** The same for a grey picture, shown as opaque grey. */
    void setMaskImage(const SxImageAlphaByte* mask);
    /** Back to the placeholder without the close button; every listener hears imageChosen(null,
        empty file). */
    void clearImage();
    /** loadImageFile for an existing file (not a folder), else clearImage. */
    void setImageFile(const juce::String& path, bool notify);
    /** Asks chooseImageFile; a choice is loaded and reported, a cancel tells every listener
        browseCancelled. */
    void browseForImage();
    /** Offers the file to each listener in order: one that wants it loaded gets the picture
        (fitted into 300 x 300 and shown) and, with notify, imageChosen with the full picture; one
        that does not is told the file only (with notify). A file that does not load changes
        nothing. With no listener only the close button appears. */
    void loadImageFile(const juce::File& file, bool notify);

    /** The size of the picture made from a width x height image before its thumbnail: fitted
        into 300 x 300 keeping proportions, plus one pixel each way; (0, 0) for an empty size. */
    static juce::Point<int> fittedPictureSize(int width, int height);

    bool hasImage() const { return mHasImage; }
    SxImageButton& getImageButton() { return *mImageButton; }
    SxImageButton& getCloseButton() { return *mCloseButton; }
    juce::Label& getCaptionLabel() { return *mLabel; }

    void update() override {}
    void buttonClicked(juce::Button* button) override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

private:
    void showThumbnail(const juce::Image& thumbnail);
    void showPlaceholder();

    bool mHasImage = false;
    std::unique_ptr<juce::Label> mLabel;
    std::unique_ptr<SxImageButton> mImageButton;
    std::unique_ptr<SxImageButton> mCloseButton;
    std::unique_ptr<juce::Component> mBorder;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SxCustomImageComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxCustomImageComponent)
};

/** A horizontal strip of picture buttons, each half its picture's size with a centred caption,
    optionally centred in the component. Pressing a button reports nothing: owners listen to the
    buttons themselves. */
class SxTiledButtons : public SxComponent, public juce::Button::Listener
{
public:
    explicit SxTiledButtons(bool centred);
    ~SxTiledButtons() override;

    /** Adds a button (shown by buildButtons) with its three pictures and caption. */
    void addButton(const juce::Image& normal, const juce::Image& hover, const juce::Image& pressed,
                   const juce::String& caption);
    /** Keeps a picture in a component that is never shown. */
    void addImage(const juce::Image& image);
    /** Lays the buttons out in a new strip, replacing the previous one; without buttons does
        nothing. */
    void buildButtons();

    const bool mCentred;
    int getNumButtons() const { return (int)mButtons.size(); }
    SxImageButton* getButton(int index) const;
    /** The strip holding the buttons, or null before the first build. */
    juce::Component* getStrip() const { return mStrip.get(); }
    int getNumImages() const { return (int)mImageComponents.size(); }

    void buttonClicked(juce::Button*) override {}

private:
    void takeDownStrip();

    std::vector<std::unique_ptr<SxImageButton>> mButtons;
    std::vector<std::unique_ptr<SxImageComponent>> mImageComponents;
    juce::StringArray mCaptions;
    std::unique_ptr<SxComponent> mStrip;
    std::vector<std::unique_ptr<juce::Label>> mCaptionLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SxTiledButtons)
};
