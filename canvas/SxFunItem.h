#pragma once
// A picture placed on the canvas (a sticker): a placement with its picture, the item buttons the
// fun-item tools show for it, an editor panel opened in a call-out box, and its own save format.
// The item never draws itself into the picture: its owner draws getImage through the placement.
// Message thread only.
#include "canvas/GenericAppDocument.h"
#include "foundation/LayerPersistOptions.h"
#include "foundation/SxPlacement.h"
#include "foundation/SxPoint.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SxCallOutBox;
class SxComponent;
class SxImageRgbaBytes;
class SxPanelComponent;
class SxPropertySet;

class SxFunItem : public SxPlacement
{
public:
    /** Centre (0, 0), size 1 x 1, orientation 0, no picture, only the close button shown. */
    SxFunItem();
    /** Releases the picture when owned, then the editor panel with its controls. */
    ~SxFunItem() override;

    SxFunItem(const SxFunItem&) = delete;
    SxFunItem& operator=(const SxFunItem&) = delete;

    /** The view the editor opens over; not owned. refresh() fills it from the application. */
    juce::Component::SafePointer<GenericAppDocument> mDocument;
    juce::String mImageFileName; ///< saved as "placementImageFileName"
    /** The picture; set by the owner. Released by the item while mOwnsImage. */
    SxImageRgbaBytes* mImage = nullptr;
    bool mOwnsImage = true;
    bool mEditorBuilt = false;
    bool mShowEditButton = false;
    bool mShowLockButton = false;
    bool mShowCloseButton = true;
    bool mShowCloneButton = false;
    bool mShowResetButton = false;
    bool mIsCurrentlyLocked = false; ///< a locked item is not moved, scaled or rotated
    bool mFramedEditor = true;       ///< the editor is a titled frame with the content inset
    bool mIsFreeFormAspect = false;  ///< edge drags may change the aspect ratio
    /** The editor content while fillEditor fills it; null afterwards (the panel holds it). */
    SxComponent* mEditorContent = nullptr;
    std::unique_ptr<SxPanelComponent> mEditorPanel;
    /** The call-out box while the editor is shown. */
    std::unique_ptr<SxCallOutBox> mCallOutBox;

    /** Copies the placement, the view, the picture name and all flags; a picture the other item
        owns is cloned, a borrowed one is shared (and not owned). Then builds the copy's editor. */
    virtual void copyFrom(const SxFunItem& other);
    /** A new default item of the same class; the caller owns it. */
    virtual std::unique_ptr<SxFunItem> createInstance() const;
    /** loadItem with default options. */
    virtual void restoreItem(const SxPropertySet& set);
    /** Makes the editor panel (a frame sized getEditorSize) and lets fillEditor fill it. */
    virtual void buildEditor();
    virtual juce::Point<int> getEditorSize() const { return {320, 320}; }
    /** Puts the editor's controls into `content`; nothing here. */
    virtual void fillEditor(SxComponent* content) {}
    /** 150 x the view's brush scale high, as wide as the picture's aspect ratio makes it. Needs
        mDocument and mImage (the owner calls refresh() and sets the picture first). */
    virtual SxPoint getDefaultSize();
    /** A button of the editor was clicked; nothing here. */
    virtual void editorButtonClicked(juce::Button* button) {}
    /** A click on the item that did not move it; nothing here. */
    virtual void itemClicked(const juce::MouseEvent& e) {}
    /** Extension point for subclasses; nothing here. */
    virtual void reservedHookA() {}
    /** Shows the editor in a modal call-out box pointing at the item; returns when it closes.
        Nothing before buildEditor. */
    virtual void showEditor();
    /** Inverts the lock and returns the new state. */
    virtual bool toggleLock();
    /** Whether the application component is at least the editor's height + 150 high. */
    virtual bool editorFitsInWindow();
    /** After the editor's modal loop ended; nothing here. */
    virtual void editorDidClose() {}
    /** Fills mDocument from the application's document view when it is null. */
    virtual void refresh();
    /** Extension point for subclasses; nothing here. */
    virtual void reservedHookB() {}
    /** Reads the item format, carrying the stored geometry onto the current picture. The picture
        itself is not loaded: the owner sets mImage (by mImageFileName) and updates the corners. */
    virtual void loadItem(const SxPropertySet& set, const LayerPersistOptions& options);
    /** Writes the item format. */
    virtual void saveItem(SxPropertySet& set, const LayerPersistOptions& options) const;
    virtual juce::String getTypeName() const { return "FunItem"; }
    /** The picture to draw; not owned by the caller. */
    virtual SxImageRgbaBytes* getImage() const { return mImage; }

protected:
    /** Takes the editor panel out of a shown call-out box and deletes it with its controls. */
    virtual void releaseEditor();
    /** The item's bounding box on the view, in the view's whole pixels. */
    juce::Rectangle<int> editorTargetArea() const;
    /** Shows the editor panel in a call-out box over the view, runs its modal loop, destroys the
        box and calls editorDidClose. Nothing without a panel or a view. */
    void runEditorBox();

private:
    void releaseImage();
};

/** The size of the picture being edited (the application's source picture, else the picture the
    view shows); (0, 0) without either. */
SxPoint currentPictureSize(const GenericAppDocument* document);
