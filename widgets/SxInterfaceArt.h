#pragma once
// The kit's interface pictures, looked up by name: the one place the kit takes its art from.
// Pictures are stored at twice the size they are shown at (a 38 x 38 thumb is drawn 19 x 19). The
// pictures listed below are drawn here, at the sizes and colours the kit's controls are made for;
// any other name comes from the pictures compiled into the program (the embedded image registry).
// Message thread only.
#include <juce_graphics/juce_graphics.h>

/** The picture called `name`, or an invalid image for a name neither drawn here nor compiled in.
    The image is shared through the framework's image cache; callers must not draw into it. Drawn
    here:
    - "sliderThumb": 38 x 38 grey disc with a light rim at the top and a soft shadow below.
    - "sliderPointerThumb": 36 x 44 grey tab pointing down, with the same rim and shadow.
    - Segment slices, 12 wide, 54 high ("seg_...") or 44 high ("seg_small_..."), teal (81, 196, 212)
      with an empty bottom row: "L_left", "L_right", "C_left", "C_right", "R_left", "R_right",
      "center", each also as "..._active" ("L_left-active", "L_right-active" with a hyphen):
      outlines of the left, centre and right segment shapes, filled when active.
    - "segmentStripTopLine", "segmentStripBottomLine" (224 x 4 grey rows) and
      "segmentStripBackground" (216 x 48 grey gradient) of the scrolling segment strip.
    - "butn_arrow_scroll_left", "butn_arrow_scroll_right" and their "_down" forms: 60 x 60 triangles,
      teal (79, 195, 212), grey (96, 99, 102) when down.
    - "Button_Cyan_Left", "Button_Cyan_Center", "Button_Cyan_Right" and their "_Active" forms:
      12 x 54 caps and centre of the caption button.
    - Tab icons, 48 x 48: "icon_tab_home" / "icon_tab_home_down", "icon_tab_brush" /
      "icon_tab_brush-down", "icon_tab_adjust" / "icon_tab_adjust_active".
    - "activity-window_small": 190 x 104 dark bubble; "icon_vert_divider": 4 x 46 divider.
    - "slider_centre_mark": 2 x 35 light tick with a dark edge, the middle of a -1..1 slider.
    - The panels' and small controls' pictures listed in SxControlArt.h. */
juce::Image getInterfaceArt(const juce::String& name);
