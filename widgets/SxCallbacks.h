#pragma once
// The interfaces through which widgets report to their owners. An owner derives from one and hands
// itself to the widget, which keeps a plain pointer (not owned; null means nobody is told). Every
// call comes on the message thread. Some have no virtual destructor: owners are never deleted
// through them.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class SxColorPicker;
class SxScroller;
class SxNamingDialog;
class SxComboBox;
class SxMainTabComponent;
class GenericImageList;
class SxPopoverComboBox;
class SxKitTool;

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

class SxControlChangedCallback
{
public:
    /** A control changed its bound value or was used; dispatch on its component ID or name. */
    virtual void controlChanged(juce::Component* control) {}
};

class SxColorPickerCallback
{
public:
    /** `colour` is packed as an SxPixel: alpha bits 0-7, red 8-15, green 16-23, blue 24-31. */
    virtual void colourPicked(SxColorPicker* picker, std::uint32_t colour) {}
};

class SegmentControllerCallback
{
public:
    /** The segment at this 0-based position was chosen in `controller` (a SegmentController or
        an SxScrollingSegmentController). */
    virtual void segmentChanged(int index, juce::Component* controller) {}
};

class SxScrollerCallback
{
public:
    /** The scroller's visible area changed to `visibleArea` (viewed-component coordinates). */
    virtual void scrolled(SxScroller* scroller, juce::Rectangle<int> visibleArea) {}
};

class SxNamingDialogCallback
{
public:
    /** The user confirmed a name. */
    virtual void nameEntered(juce::String text, SxNamingDialog* dialog) {}
};

class SxTextEditSimpleDialog;

class SxTextEditSimpleDialogCallback
{
public:
    /** The user confirmed the edited text (the dialog is still sliding away). */
    virtual void textEdited(juce::String text, SxTextEditSimpleDialog* dialog) {}
};

class SxComboBoxCallback
{
public:
    virtual ~SxComboBoxCallback() = default;
    virtual void comboBoxChanged(SxComboBox* comboBox) {}
};

class SxMainTabComponentCallback
{
public:
    virtual ~SxMainTabComponentCallback() = default;
    /** A tab controller has just shown this page. */
    virtual void tabPageShown(SxMainTabComponent* page) {}
};

class GenericImageListCallback
{
public:
    virtual ~GenericImageListCallback() = default;
    /** An image was chosen (0-based). */
    virtual void imageChosen(GenericImageList* list, int index) {}
};

class SxPopoverComboBoxCallback
{
public:
    virtual void itemChosen(SxPopoverComboBox* comboBox, int index) {}
    /** The pop-over was closed without a choice. */
    virtual void popoverDismissed(SxPopoverComboBox* comboBox) {}
};

class SxToolCallback
{
public:
    virtual void toolChanged(SxKitTool* tool) {}
    /** The tool was switched on or off. */
    virtual void toolActiveChanged(SxKitTool* tool, bool active) {}
};

class SxMainTabControllerCallback
{
public:
    virtual ~SxMainTabControllerCallback() = default;
    virtual void tabControllerChanged(int first, int second) {}
};

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
