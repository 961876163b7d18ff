#pragma once
// Pictures of the kit's panels, dialogs and small controls, drawn in code at twice the size they
// are shown at. getInterfaceArt serves them by name and caches them; only the activity indicator
// draws its own copies. Message thread only.
#include <juce_graphics/juce_graphics.h>

/** The picture called `name`, or an invalid image when it is none of these:
    - Panel slices, 54 high: "panel_title_left", "panel_title_middle", "panel_title_right" (52, 118,
      52 wide; the dark (45, 45, 45) title bar with rounded outer top corners),
      "panel_body_left" / "_middle" / "_right" (flat (39, 39, 39), (24, 24, 24) outer edge),
      "panel_footer_left" / "_middle" / "_right" (as the body, with a bottom line and rounded outer
      bottom corners); "panel_inset_top", "panel_inset_center", "panel_inset_bottom" (446 wide,
      the (32, 32, 32) well with its rim).
    - "checkbox_unchecked", "checkbox_checked": 32 x 32 (51, 51, 51) square, the second with a
      white check mark.
    - "notify_badge": 26 x 26 red (235, 32, 16) disc with a white ring.
    - "menu_button_clear" (102 x 60, fully transparent) and "menu_button_plate" (102 x 60 dark grey
      rounded plate) of the top bar's buttons.
    - "activity_box": 472 x 338 translucent dark grey box with a white rim.
    - "circle_tab_dot_off", "circle_tab_dot_on": 15 x 15 page dots. */
juce::Image drawControlArt(const juce::String& name);

/** The activity indicator's 130 x 130 pictures: a ring of spokes fading round the circle to turn
    about its centre, or (finished) a check mark in a ring. A new image on every call. */
juce::Image drawActivityIndicatorPicture(bool finished);
