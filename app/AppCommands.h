#pragma once
// The application's command IDs: the menus, their keys and the exerciser invoke commands by these.
#include <juce_gui_basics/juce_gui_basics.h>

namespace AppCommands
{
enum : juce::CommandID
{
    savePreset = 0x2000,
    /** "Save Photo..." stand-alone, "Apply to Photo..." in an image-editor host. */
    saveImage = 0x2001,
    undo = 0x2002,
    redo = 0x2003,
    cut = 0x2004,
    copy = 0x2005,
    paste = 0x2006,
    pasteAndMatchStyle = 0x2007,
    deleteSelection = 0x2008,
    selectAll = 0x2009,
    preferences = 0x2010,
    getPhoto = 0x2011,
    zoomIn = 0x3001,
    zoomOut = 0x3002,
    fitInWindow = 0x3003,
    actualSize = 0x3004,
    hidePanels = 0x3005,
    makerInfo = 0x4001,
    makerProducts = 0x4002,
    productTips = 0x4004,
    checkForUpdates = 0x4005,
    revealPresetFolder = 0x4006,
    about = 0x4008,
    defineDefaultSettings = 0x4101,
    resetDefaultSettings = 0x4102,
    openProject = 0x5000,
    saveProject = 0x5001,
    newProject = 0x5002,
};
} // namespace AppCommands
