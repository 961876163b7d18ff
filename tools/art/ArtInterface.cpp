// The user-interface art catalogue: one picture per name, drawn to suit what the interface uses it
// for (a tool icon, a button body, a slice of a stretched bar, a shadow). Pictures are made at
// twice the size they are shown at, as the interface draws them at half size.
#include "ArtCommon.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace art
{
namespace
{
// Draws a picture for a requested name, going by the spelling of the name alone. The state words
// at its end are split off first, then renderPiece tries its branches from top to bottom and the
// first match draws the picture. If none matches, the family prefix is cut off, the rest is looked
// up in iconGlyphs, and that glyph is drawn at the family's size. A name that fails both ways
// comes back without a valid image. This list is not consulted when drawing, so a name added here
// also needs a branch or a glyph entry.
const juce::StringArray names = {
    "ui_arrow-right",
    "ImageListBorder",
    "icon-original-down",
    "ui_butn-bar",
    "icon-random-down",
    "tab-layers-filler",
    "ui_arrow-up",
    "Notify_Number_Circle",
    "tab-grain",
    "ui_arrow_down_grey",
    "bar_top-shadow",
    "activity-window2",
    "tool_object-reset-active",
    "box_small",
    "tool_info",
    "tool_news",
    "tool_delete-preset-down",
    "tool_flip-h-hover",
    "tool_flip-v",
    "tool_brush-reset",
    "tool_object-reset",
    "tool_image-reset-hover",
    "tool_reset-hover",
    "tool_save-preset-down",
    "tool_text-placement",
    "icon_Mtab_eraser",
    "icon_tab_grid_mobile",
    "tool_save-preset-hover",
    "tool_lighting_add",
    "tool_image-add",
    "tool_button-L",
    "icon_tab_puzzle",
    "tool_light-active",
    "tool_object-placement-active",
    "tool_image-reset",
    "icon_tool_light",
    "tool_object-add",
    "icon_Mtab_invert_active",
    "tool_move_active",
    "tool_brush-on-active",
    "icon_tool_light_active",
    "tool_object-placement-hover",
    "butn_edit",
    "icon_Mtab_add-Vert",
    "butn_favorite_active",
    "butn_unlock",
    "tool_pan-hover",
    "tool_flip-v-hover",
    "tool_placement",
    "tool_light",
    "tool_print",
    "icon_Mtab_add-photo",
    "tool_eraser2",
    "tool_eraser3",
    "tool_rotate-active",
    "tool_image-add-hover",
    "tool_image-placement-active",
    "tool_info-down",
    "icon_Mtab_clear-photo",
    "ui_bar-grey-end",
    "tool_light-bulb",
    "tool_move",
    "tool_take-pict",
    "tool_lasso_active",
    "tool_light-bulb_active",
    "tool_products",
    "tool_image-placement-hover",
    "tool_object-add-hover",
    "tool_eye_dropper",
    "tool_brush-reset-hover",
    "icon_Mtab_add-Horz",
    "tool_main_button",
    "icon_Mtab_reset",
    "tool_crop",
    "tool_placement-active",
    "tool_diagnol",
    "icon_tab_grid_active",
    "tool_brush-on",
    "tool_text-add-active",
    "tool_zoom-out",
    "tool_brush-off-hover",
    "tool_reset-all-hover",
    "tool_text-placement-hover",
    "icon_Mtab_add-photo_active",
    "icon_tab_grid",
    "crop-circle-u.r",
    "tool_diagnol-active",
    "tool_lighting_remove",
    "crop-circle-l.r",
    "icon_Mtab_eraser_active",
    "tool_save-preset_light",
    "ui_bar-grey-center",
    "butn_favorite",
    "tool_image-placement",
    "tool_random-style-hover",
    "tool_reset-all-active",
    "tool_placement-hover",
    "tool_brush-restore",
    "tool_image-reset-active",
    "tool_delete-preset_light",
    "icon_Mtab_swap",
    "tool_delete-preset",
    "tool_delete-preset-hover_light",
    "tool_object-reset-hover",
    "icon_Mtab_invert",
    "butn_tool-clear",
    "tool_text-placement-active",
    "tool_button-L-down",
    "tool_main_button-down",
    "tool_divider_2or4",
    "tool_random-style-hover_light",
    "icon_Mtab_select-Vert",
    "tool_products-down",
    "tool_button-R-down",
    "tool_flip-h-active",
    "box_big_drag_here",
    "tool_divider-line",
    "icon_Mtab_clear-photo-active",
    "tool_rotate",
    "tool_pan-clear",
    "icon_Mtab_reset_active",
    "icon_Mtab_select-Horz_active",
    "tool_divider_1",
    "tool_random-style-down_light",
    "tool_pan-down",
    "crop-circle-u.l",
    "tool_brush-off-active",
    "tool_undo",
    "icon_Mtab_select-Vert-active",
    "icon_Mtab_brush-on",
    "tool_text-add-hover",
    "tool_flip-v-active",
    "tool_rotate-hover",
    "tool_divider_3",
    "crop-circle-l.l",
    "tool_news_down",
    "tool_randomize",
    "icon_Mtab_add-tile",
    "tool_brush-reset-active",
    "icon_Mtab_add-Horz-active",
    "ui_bar-gradient",
    "tool_eraser2-hover",
    "icon_Mtab_add-Vert-active",
    "icon_tab_random",
    "tool_flip-h",
    "icon_Mtab_select-Horz",
    "tool_brush-restore-active",
    "tool_ellipsedelete_active",
    "icon_tab_ellipse_apply_down",
    "tool_ellipse_active",
    "icon_tab_ellipse_add",
    "tool_ellipse",
    "Ellipse_New_Toolbar",
    "Ellipse_New_Toolbar_Active",
    "tool_ellipse_hover",
    "icon_tab_ellipse_add_active",
    "icon_tab_ellipse_apply",
    "tool_ellipsedelete_hover",
    "icon_tab_ellipse_delete",
    "icon_tab_ellipse_delete_active",
    "tool_ellipseadd_active",
    "tool_ellipseadd",
    "tool_ellipsedelete",
    "tool_ellipseadd_hover",
    "tool_image-add-active",
    "tool_get-photo",
    "tool_text-add",
    "tool_lasso",
    "tool_brush-on-hover",
    "icon_Mtab_swap_active",
    "icon_tab_puzzle_active",
    "tool_random-style-down",
    "tool_reset",
    "icon_Mtab_add-tile_active",
    "tool_button-R",
    "butn_lock",
    "tool_original",
    "tool_random-style",
    "tool_redo",
    "tool_random-style_light",
    "ui_slider-drk-r",
    "ui_slider-drk-c",
    "ui_slider-blue-l",
    "ui_slider-thumb",
    "ui_slider_thumb_phone",
    "ui_slider-blue-r",
    "ui_slider-blue-c",
    "ui_slider_thumb_pointer",
    "ui_slider-drk-l",
    "HueSelection",
    "tool_object-add-active",
    "icon_Mtab_brush-on_active",
    "tool_reset-all",
    "tool_delete-preset-down_light",
    "butn_clone",
    "box_big",
    "tool_delete-preset-hover",
    "butn_tool-down",
    "tool_brush-off",
    "tool_brush-restore-hover",
    "butn_tool",
    "tool_zoom-in",
    "tool_object-placement",
    "tool_save-preset-hover_light",
    "tool_save-preset",
    "eyedropper_cursor",
    "tool_save",
    "butn_reset",
    "seg_phone_C_right_active",
    "seg_L_left-active",
    "seg_phone_R_right",
    "seg_C_left_active",
    "seg_C_left",
    "seg_R_right_active",
    "seg_phone_L_right",
    "seg_phone_L_right-active",
    "seg_C_right",
    "seg_phone_L_left",
    "seg_center_active",
    "seg_C_right_active",
    "seg_center",
    "seg_L_right-active",
    "seg_phone_R_left_active",
    "seg_phone_R_left",
    "seg_phone_R_right_active",
    "seg_R_left_active",
    "seg_phone_C_left",
    "seg_small_C_right_active",
    "seg_small_L_left-active",
    "seg_small_C_left_active",
    "seg_small_L_left",
    "seg_small_L_right-active",
    "seg_small_R_left",
    "seg_small_center_active",
    "seg_small_R_right",
    "seg_small_L_right",
    "seg_small_R_right_active",
    "seg_small_R_left_active",
    "seg_small_center",
    "seg_small_C_left",
    "seg_small_C_right",
    "seg_R_right",
    "seg_L_right",
    "seg_phone_C_right",
    "seg_phone_center_active",
    "seg_R_left",
    "seg_L_left",
    "seg_phone_C_left_active",
    "seg_phone_L_left-active",
    "seg_phone_center",
    "tool_save-preset-down_light",
    "icon_tab_random_down",
    "tool_eraser3-hover",
    "activity-window_small",
    "tab-adjust-active",
    "tab-tint-active",
    "doc_shadow-up-L",
    "butn_randcolor_active",
    "check_box_square_inactive",
    "get-photo-down",
    "doc_shadow-low-L",
    "Thumbnail_Number-Circle",
    "doc_shadow-cntr-B",
    "tab-style-active",
    "ui_arrow_up_grey",
    "Activity_Indicator_Still",
    "doc_shadow-cntr-T",
    "tab-style",
    "get-photo",
    "segment-button",
    "segment-button-pressed",
    "tab-tint",
    "ui_divider-line",
    "activity-window",
    "ui_arrow-down",
    "doc_shadow-cntr-R",
    "getPhotoLabel",
    "ui_arrow-left_down",
    "tab-grain-active",
    "drag-image-here_smaller",
    "icon-original",
    "ui_arrow-right_down",
    "icon_Mtab_brush_paint",
    "icon_Mtab_light_add",
    "icon_Mtab_text_add_active",
    "icon_Mtab_colorpalette",
    "icon_Mtab_cloud_active",
    "icon_Mtab_to-back",
    "icon_Mtab_light_delete_active",
    "icon_Mtab_brush",
    "icon_Mtab_effect_blackwhite_active",
    "icon_tab_selection",
    "icon_Mtab_light_delete",
    "tool_M_layer_fx",
    "icon_Mtab_info",
    "icon_Mtab_text_delete",
    "icon_Mtab_adjust_active",
    "icon_Mtab_texture",
    "tool_M_add_down",
    "tool_M_layer_duplicate",
    "icon_Mtab_holiday",
    "icon_Mtab_effect_blackwhite",
    "icon_Mtab_duplicate_active",
    "icon_Mtab_to-front_active",
    "icon_Mtab_to-back_active",
    "icon_Mtab_duplicate",
    "icon_Mtab_lock",
    "layer_layer_large_selected",
    "layer_thumbnail",
    "layer_dim",
    "sublayer_fx_selected",
    "layer_layer_inactive",
    "layer_bar_footer",
    "layer_bar_top",
    "layer_hide",
    "layer_layer_large_inactive",
    "layer_link-active",
    "layer_lock",
    "layer_link",
    "layer_name_bkgnd",
    "layer_show",
    "layer_grippers",
    "layer_unlock",
    "sublayer_fx_inactive",
    "layer_layer_selected",
    "icon_Mtab_info_active",
    "icon_Mtab_brush_restore",
    "icon_Mtab_funobject_active",
    "icon_Mtab_smudge-erase",
    "icon_Mtab_diagnol_active",
    "icon_Mtab_append_preset_active",
    "icon_Mtab_funobject",
    "tool_M_light-bulb_active",
    "icon_Mtab_selection",
    "butn_arrow_scroll_left_down",
    "icon_vert_divider",
    "icon_tab_selection 2",
    "icon_Mtab_home_active",
    "icon_Mtab_overlay_active",
    "icon_Mtab_text_active",
    "icon_Mtab_eye-dropper_active",
    "icon_Mtab_light_active",
    "tool_M_add",
    "icon_Mtab_selection_image_active",
    "icon_Mtab_smudge-active",
    "icon_Mtab_text_add",
    "icon_Mtab_effect_vintage",
    "tab_breaker_bar_gradient",
    "tab_breaker_bar_dot",
    "icon_Mtab_hallows_active",
    "icon_Mtab_border",
    "icon_Mtab_vignette_active",
    "icon_Mtab_selection_active",
    "butn_arrow_menu",
    "icon_Mtab_colorpalette_active",
    "icon_Mtab_smudge-erase-active",
    "icon_Mtab_brush_orig_active",
    "icon_Mtab_overlay",
    "icon_Mtab_adjust2",
    "icon_Mtab_halv_active",
    "open_circle_3",
    "open_circle_2",
    "open_circle_1",
    "icon_Mtab_brushcolor_active",
    "icon_tab_selection_active",
    "icon_Mtab_texture_active",
    "icon_Mtab_home",
    "icon_Mtab_diagnol_delete",
    "icon_Mtab_brushcolor",
    "icon_Mtab_snowflake",
    "icon_Mtab_spotlight",
    "icon_Mtab_adjust2_active",
    "tool_M_light-bulb",
    "tool_M_layer_fx_down",
    "tool_M_delete_down",
    "icon_Mtab_halv",
    "icon_Mtab_cloud",
    "icon_Mtab_effect_vintage_active",
    "butn_add_custom",
    "icon_Mtab_brush_paint_active",
    "tool_M_layer_duplicate_down",
    "icon_Mtab_eye-dropper",
    "icon_segment_embed",
    "icon_segment_image2",
    "icon_segment_color",
    "icon_segment_image",
    "icon_segment_paper2",
    "icon_segment_paper",
    "icon_segment_embed2",
    "icon_segment_color2",
    "butn_arrow_scroll_left",
    "icon_Mtab_adjust",
    "icon_Mtab_unlock",
    "tool_M_delete_lessSpace_down",
    "icon_Mtab_selection_image",
    "butn_arrow_menu_down",
    "icon_Mtab_hallows",
    "icon_Mtab_brush_orig",
    "icon_Mtab_brush_active",
    "tool_M_add_lessSpace",
    "icon_Mtab_light",
    "icon_Mtab_style_active",
    "icon_Mtab_vignette",
    "icon_Mtab_effect_luminescent",
    "icon_Mtab_border_active",
    "icon_Mtab_effect_luminescent_active",
    "icon_Mtab_snowflake_active",
    "icon_Mtab_style",
    "icon_Mtab_text_delete_active",
    "icon_Mtab_to-front",
    "icon_Mtab_holiday_active",
    "icon_Mtab_diagnol",
    "icon_Mtab_text",
    "tool_M_delete_lessSpace",
    "icon_Mtab_spotlight_active",
    "icon_Mtab_brush_restore_active",
    "icon_Mtab_diagnol_delete_active",
    "tool_M_add_lessSpace_down",
    "icon_Mtab_smudge",
    "tool_M_delete",
    "butn_arrow_scroll_right",
    "icon_Mtab_light_add_active",
    "butn_arrow_scroll_right_down",
    "tab-adjust",
    "check_box_circle_active",
    "tool_arrowL-down",
    "tool_arrowR-down",
    "ui_butn-bar_preset",
    "ui_butn-bar_shadowbottom",
    "tool_arrowR-hover",
    "tool_arrowL",
    "tab-app-name-r",
    "tab-app-name-r-active",
    "tab-app-name-l-active",
    "tab-app-name-l",
    "butn_close",
    "tool_arrowL-hover",
    "tool_arrowR",
    "butn-style-bar-r_mac",
    "butn-style-bar-stretch_mac_multiApps",
    "butn-style-bar-active_mac",
    "butn-style-bar_mac",
    "butn-style-bar-r-active_mac",
    "butn-style-bar-l_mac",
    "butn-style-bar-l-active_mac_multi",
    "butn-style-bar_mac_multi",
    "butn-style-bar-active_mac_multi",
    "butn-style-bar-l_mac_multi",
    "butn-style-bar-stretch_mac",
    "butn-style-bar-l-active_mac",
    "butn-style-bar-active",
    "butn-style-bar",
    "butn-style-bar-l-active",
    "butn-style-bar-l",
    "butn-style-bar-r-active",
    "butn-style-bar-r",
    "butn-style-bar-stretch",
    "ui_butn-bar_shadowtop",
    "shadow-preset",
    "drag-image-here",
    "check_box_circle_inactive",
    "doc_shadow-cntr-L",
    "BackgroundTile",
    "ui_arrow-left",
    "butn_randcolor",
    "ShareTableButton_Normal",
    "ShareTableButton_Down",
    "breaker-bar_share",
    "tab_light",
    "tool_reset-blue",
    "icon_tab_vignette",
    "icon_tab_content",
    "icon_tab_focus_active",
    "mainScreen_bottom_grey_bar_flat",
    "icon_tab-snowflake",
    "icon_tab_erase",
    "butn_undo_phone-down",
    "icon_tab_taper-active",
    "icon_tab_funobject_active",
    "butn_b-reset-down_phone",
    "icon_tab_brighten-active",
    "butn_edit_crop_phone",
    "butn_b-info",
    "butn_b-save_phone",
    "butn_b-get_phone",
    "icon_tab_border_active",
    "tool_reset-grey-2",
    "icon_tab_home_down",
    "icon_tab_taper",
    "icon_tab-style",
    "butn_orig_phone-down",
    "icon_tab_freeform_active",
    "icon_tab_contrast-active",
    "swipe_dot_active",
    "Phone_Layer_Background_Text",
    "icon_tab_colorpalette_active",
    "butn_b_share_phone_down",
    "icon_tab-adjust2",
    "icon_tab-adjust2-active",
    "butn_b-adjust_phone",
    "icon_tab_texture_down",
    "Phone_Layer_Selected",
    "icon_tab_spotlight _active",
    "butn_b-info_down",
    "icon_tab_color",
    "icon_tab_border",
    "butn_b-save-down_phone",
    "butn_edit_crop_phone_down",
    "butn_b-reset_phone",
    "icon_tab_select-color_active",
    "icon_tab_background_layer_active",
    "icon_tab_funobject",
    "Phone_Layer_Add_Photo",
    "butn_b-orig-down_phone",
    "butn_b-style_phone",
    "icon_tab_color_active",
    "icon_tab_rain_active",
    "icon_tab_holiday_active",
    "icon_tab-cloud",
    "icon_tab_home",
    "swipe_dot_normal",
    "icon_tab_hallows",
    "butn_randomize_phone-down",
    "icon_tab_erase-active",
    "swipe_bars",
    "icon_tab_background_layer",
    "icon_tab-style-active",
    "icon_tab_colorpalette",
    "tool_reset-blue-2",
    "tab_diagnol-active",
    "icon_tab_adjust",
    "Phone_Layer_Close",
    "butn_b-get-down_phone",
    "icon_tab_overlay",
    "icon_tab-snowflake-active",
    "icon_tab_vignette_active",
    "butn_orig_phone",
    "share_button_background",
    "share_flkr",
    "share_scrollview_background",
    "share_TitleBar_Top",
    "share_print",
    "share_brushed_metal",
    "share_contact",
    "share_CloseButton",
    "share_info",
    "share_scrollview_background_middle",
    "share_fb",
    "share_mail",
    "share_unknown_app_icon",
    "share_tmblr",
    "share_mms",
    "share_instagram",
    "share_tweet",
    "share_scrollview_background_top",
    "share_save",
    "share_settings",
    "share_newsletter",
    "share_send_to",
    "share_preset",
    "share_halv-site",
    "share_scrollview_background_bottom",
    "butn_zoom_phone",
    "icon_tab_brighten",
    "butn_zoom_phone_down",
    "icon_tab_brush",
    "tab_diagnol",
    "icon_tab-cloud-active",
    "butn_randomize_phone",
    "butn_b-adjust-down_phone",
    "butn_b-style-down_phone",
    "icon_tab_spotlight",
    "icon_tab_hallows_active",
    "butn_undo_phone",
    "icon_tab_freeform",
    "icon_tab_content_active",
    "Phone_Layer_Foreground_Text",
    "icon_tab_texture",
    "icon_tab_select-color",
    "icon_tab_adjust_active",
    "tab_light-active",
    "icon_tab_holiday",
    "icon_tab_rain",
    "tool_reset-grey",
    "butn_b_share-phone",
    "icon_tab_brush-down",
    "icon_tab_focus",
    "icon_tab_contrast",
    "icon_tab_overlay_active",
    "butn_b-orig_phone",
    "breaker-bar",
    "check_box_square_active",
    "Button_Cyan_Center",
    "Button_Cyan_Left_Active",
    "buttonArrowR-down",
    "Button_Cyan_Left",
    "Button_Left_Active",
    "buttonArrowR-hover",
    "Button_Right_Active",
    "Button_Center_Active",
    "buttonArrowR",
    "Button_Cyan_Right",
    "Button_Cyan_Center_Active",
    "Button_Cyan_Right_Active",
    "Button_Left",
    "Button_Center",
    "Button_Right",
    "notifyTab_tab",
    "butn_blk-dialog-long",
    "butn_blk-dialog-r-down",
    "butn_blu-dialog-r-down",
    "butn_iphone-dialog",
    "BlueButton",
    "butn_blk-dialog-long-down",
    "butn_iphone-dialog-down",
    "BlueButtonDisabled",
    "butn_blu-dialog-r",
    "butn_blk-dialog-r",
    "layerBackground",
    "Activity_Indicator",
    "icon-random",
    "Deziriraro_Wizard_Page_1_Phone",
    "Deziriraro_Wizard_Page_1",
    "Deziriraro_Wizard_Page_1_iPad",
    "ui_bpanel-center",
    "ui_inset-rpanel-center",
    "ui_butn-line-active",
    "ui_inset-rpanel-top",
    "ui_rpanel-top-right",
    "ui_rpanel-bottom-left",
    "ui_bpanel-right",
    "ui_rpanel-top-center",
    "shadow-image-list",
    "ui_rpanel-top-left",
    "ui_rpanel-bottom-right",
    "ui_butn-line",
    "ui_bpanel-left",
    "ui_rpanel-bottom-center",
    "ui_butn-line-r",
    "ui_butn-line-active-r",
    "ui_rpanel-center",
    "ui_inset-rpanel-bottom",
    "randomizeLabel",
    "doc_shadow-up-R",
    "tab-border-filler",
    "doc_shadow-low-R",
};

// The state a picture shows, taken from the end of its name. The icon path keeps pressed and
// active apart through their backdrops, while renderPiece folds the two into one flag, so a
// difference between them there has to come from the name or from parsed.state.
enum class State
{
    normal,
    hover,
    down,
    active,
    // Comes from the ending "Disabled", which has no separator before it, as in
    // "BlueButtonDisabled". That picture is chosen by its full name, while glyphColour answers
    // this state with the dim colour.
    disabled
};

// What parseState learns from a name. The family prefix stays in the base when a whole name is
// parsed, so renderInterfaceArt parses a second time, without the prefix, to get a key for
// iconGlyphs.
struct Parsed
{
    juce::String base;
    State state = State::normal;
    // Set by the ending "_light". It selects the glyph colours for a light panel, turns the hover
    // glow from white to black and leaves out the shadow under the glyph.
    bool light = false;
};

/** Splits the state words off the end of a name: "tool_save-preset-down_light" is the base
    "tool_save-preset", pressed, for a light background. */
Parsed parseState(const juce::String& name)
{
    // Matching is case sensitive, which is why "_active" and "_Active" are both listed. "-clear"
    // is paired with normal because it has to be cut off, so that "tool_pan-clear" finds the glyph
    // of "pan", without changing the state. A new state word needs one entry for each separator it
    // is written with.
    static const std::pair<const char*, State> suffixes[] = {
        {"-down", State::down},     {"_down", State::down},     {"-pressed", State::down},
        {"-hover", State::hover},   {"_hover", State::hover},   {"-active", State::active},
        {"_active", State::active}, {"_Active", State::active}, {"Disabled", State::disabled},
        {"-clear", State::normal},
    };
    Parsed parsed;
    parsed.base = name.trim();
    // Repeats until a pass removes nothing, because endings can be stacked in either order. For
    // "tool_save-preset-down_light" the first pass removes "_light" and then "-down", leaving
    // "tool_save-preset", and the second pass finds nothing and ends the loop. Each change
    // shortens the text, so the loop must finish.
    for (bool changed = true; changed;)
    {
        changed = false;
        // Trimmed on each pass, not just at the start, because removing an ending can uncover a
        // space. "icon_tab_spotlight _active" becomes "icon_tab_spotlight " after the first pass,
        // and with that space left in place the later glyph lookup would fail.
        parsed.base = parsed.base.trimEnd();
        if (parsed.base.endsWith("_light"))
        {
            parsed.light = true;
            // Six is the length of "_light" and must change together with the text tested above.
            parsed.base = parsed.base.dropLastCharacters(6);
            changed = true;
        }
        for (const auto& [suffix, state] : suffixes)
        {
            if (parsed.base.endsWith(suffix))
            {
                // A normal entry removes its text but leaves a state found earlier as it was. When
                // a name carries two state words, the one further left is removed later and wins.
                if (state != State::normal)
                    parsed.state = state;
                parsed.base = parsed.base.dropLastCharacters((int)std::strlen(suffix));
                changed = true;
            }
        }
    }
    return parsed;
}

// Makes a blank picture and lets the callable paint on it, giving it the full bounds with the
// origin at 0, 0. The callable runs before make returns, so the callers can capture their locals
// and parameters by reference. juce::Image is a shared handle to its pixels, so what is painted
// through g ends up in art.image.
template <typename Draw> Art make(int width, int height, Draw draw, bool jpeg = false)
{
    Art art;
    art.image = blankImage(width, height);
    art.jpeg = jpeg;
    juce::Graphics g(art.image);
    draw(g, juce::Rectangle<float>(0, 0, (float)width, (float)height));
    return art;
}

// Gives the glyph colour for a state, with a second set for light panels. Pressed and active share
// a colour, so toolIcon has to tell them apart by the backdrop. The switch has no default case,
// which lets a compiler that checks enums point out a state added later and not handled here.
juce::Colour glyphColour(State state, bool light)
{
    switch (state)
    {
    case State::hover:
        return light ? juce::Colour(0xff1e1e1e) : colours::glyphHover;
    case State::down:
        return light ? colours::accentDark : colours::accent;
    case State::active:
        return light ? colours::accentDark : colours::accent;
    case State::disabled:
        return colours::glyphDim;
    case State::normal:
        break;
    }
    return light ? colours::glyphOnLight : colours::glyph;
}

/** A glyph with a faint shadow under it, so it reads on any dark panel. */
void shadedGlyph(juce::Graphics& g, const juce::String& glyph, juce::Rectangle<float> box, juce::Colour colour,
                 bool light)
{
    // The shadow is drawn first so that the glyph covers it. It is moved down by a fortieth of the
    // box height but at least one pixel: a box 51 high gives about 1.3, and one of 40 or less
    // gives exactly 1. On a light panel it is left out.
    if (!light)
        drawGlyph(g, glyph, box.translated(0, juce::jmax(1.0f, box.getHeight() / 40.0f)),
                  juce::Colours::black.withAlpha(0.55f));
    drawGlyph(g, glyph, box, colour);
}

/** A tool icon: the glyph over the state's backdrop (a glow when hovered, a sunken disc when
    pressed, an accent halo when active). */
void toolIcon(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& glyph, State state, bool light,
              float glyphFraction = 0.58f)
{
    // Sizes follow the shorter side, so a picture that is not square still gets a round backdrop.
    // At 88 by 88 the disc is 79.2 across and the glyph, at the default fraction of 0.58, has a
    // box of about 51.
    const float side = juce::jmin(r.getWidth(), r.getHeight());
    const auto disc = r.withSizeKeepingCentre(side * 0.9f, side * 0.9f);
    if (state == State::hover)
    {
        // The gradient is radial and ends at 0.45 of the side, which is exactly the radius of the
        // disc (half of 0.9). The glow therefore reaches zero at the rim and leaves no visible
        // edge; changing one of the two factors alone would bring an edge back.
        g.setGradientFill(juce::ColourGradient((light ? juce::Colours::black : juce::Colours::white).withAlpha(0.12f),
                                               disc.getCentre(), juce::Colours::transparentWhite,
                                               disc.getCentre().translated(side * 0.45f, 0), true));
        g.fillEllipse(disc);
    }
    else if (state == State::down)
    {
        // A pressed icon gets a flat dark disc with a thin light ring. The ring is inset by half a
        // pixel so that its one-pixel line lies wholly inside the disc.
        g.setColour(juce::Colours::black.withAlpha(light ? 0.12f : 0.42f));
        g.fillEllipse(disc);
        g.setColour(juce::Colours::white.withAlpha(light ? 0.3f : 0.06f));
        g.drawEllipse(disc.reduced(0.5f), 1.0f);
    }
    else if (state == State::active)
    {
        // The outer stop is the accent colour with zero alpha, so the halo keeps its hue while it
        // fades. Its radius matches the disc in the same way as the hover glow.
        g.setGradientFill(juce::ColourGradient(colours::accent.withAlpha(0.22f), disc.getCentre(),
                                               colours::accent.withAlpha(0.0f),
                                               disc.getCentre().translated(side * 0.45f, 0), true));
        g.fillEllipse(disc);
    }
    // Painted last, on top of the backdrop. In the normal and disabled states no backdrop is
    // drawn, and the glyph stands alone on transparency.
    shadedGlyph(g, glyph, r.withSizeKeepingCentre(side * glyphFraction, side * glyphFraction),
                glyphColour(state, light), light);
}

/** A tab-strip icon (wider than tall): the glyph, and a soft pill behind it when chosen. */
void tabIcon(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& glyph, State state)
{
    // Pressed and active look the same here, and hover changes the glyph's colour without adding a
    // pill. For the 100 by 54 size used by the icon_Mtab_ family the pill is 84 by 43.2 with
    // corners of about 13.
    if (state == State::active || state == State::down)
    {
        const auto pill = r.reduced(r.getWidth() * 0.08f, r.getHeight() * 0.1f);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.fillRoundedRectangle(pill, pill.getHeight() * 0.3f);
        g.setColour(colours::accent.withAlpha(0.35f));
        g.drawRoundedRectangle(pill.reduced(0.5f), pill.getHeight() * 0.3f, 1.0f);
    }
    // The glyph is sized from the height, since these pictures are wider than tall: a height of 54
    // gives a box of about 36.7.
    const float side = r.getHeight() * 0.68f;
    shadedGlyph(g, glyph, r.withSizeKeepingCentre(side, side), glyphColour(state, false), false);
}

//==================================================================================================
// Glyphs of the icon families, by the name's base (family prefix and state words removed).

const std::map<juce::String, juce::String>& iconGlyphs()
{
    // Keys are the part of the name left after the prefix and the state words are gone, so
    // "tool_eraser2-hover" is found under "eraser2". They are case sensitive, and a space inside
    // one, as in "selection 2", counts. The table is built on the first call and then shared.
    // std::map keeps the first of two equal keys, so an entry lower down cannot override an
    // earlier one.
    static const std::map<juce::String, juce::String> glyphs = {
        {"add", "plus"},
        {"add-Horz", "splitH+plus"},
        {"add-Vert", "splitV+plus"},
        {"add-photo", "picture+plus"},
        {"add-tile", "tiles+plus"},
        {"add_lessSpace", "plus"},
        {"adjust", "sliders"},
        {"adjust2", "slidersVertical"},
        {"append_preset", "star+plus"},
        {"background_layer", "layers"},
        {"border", "frame"},
        {"brighten", "sun"},
        {"brush", "brush"},
        {"brush-off", "eraser"},
        {"brush-on", "brush"},
        {"brush-reset", "brush+close"},
        {"brush-restore", "brush+reset"},
        {"brush_orig", "beforeAfter"},
        {"brush_paint", "brush"},
        {"brush_restore", "brush+reset"},
        {"brushcolor", "colour"},
        {"clear-photo", "picture+close"},
        {"clone", "duplicate"},
        {"close", "close"},
        {"cloud", "cloud"},
        {"color", "colour"},
        {"color2", "swatch"},
        {"colorpalette", "palette"},
        {"contact", "person"},
        {"content", "picture"},
        {"contrast", "halfCircle"},
        {"crop", "crop"},
        {"delete", "trash"},
        {"delete-preset", "trash"},
        {"delete_lessSpace", "trash"},
        {"diagnol", "diagonal"},
        {"diagnol_delete", "diagonal+minus"},
        {"duplicate", "duplicate"},
        {"edit", "pencil"},
        {"edit_crop_phone", "crop"},
        {"effect_blackwhite", "halfCircle"},
        {"effect_luminescent", "sparkle"},
        {"effect_vintage", "film"},
        {"ellipse", "ellipse"},
        {"ellipse_add", "ellipse+plus"},
        {"ellipseadd", "ellipse+plus"},
        {"ellipse_apply", "ellipse+check"},
        {"ellipse_delete", "ellipse+minus"},
        {"ellipsedelete", "ellipse+minus"},
        {"embed", "embed"},
        {"embed2", "embed"},
        {"erase", "eraser"},
        {"eraser", "eraser"},
        {"eraser2", "eraser"},
        {"eraser3", "eraser+close"},
        {"eye-dropper", "dropper"},
        {"eye_dropper", "dropper"},
        {"fb", "letterF"},
        {"flip-h", "flipH"},
        {"flip-v", "flipV"},
        {"flkr", "twoDots"},
        {"focus", "target"},
        {"freeform", "freeform"},
        {"funobject", "smiley"},
        {"get-photo", "picture"},
        {"grid", "grid"},
        {"grid_mobile", "grid"},
        {"hallows", "crescent"},
        {"halv", "mark"},
        {"halv-site", "globe"},
        {"holiday", "gift"},
        {"home", "home"},
        {"image", "picture"},
        {"image2", "picture"},
        {"image-add", "picture+plus"},
        {"image-placement", "pictureHandles"},
        {"image-reset", "picture+reset"},
        {"info", "info"},
        {"instagram", "lens"},
        {"invert", "invert"},
        {"lasso", "lasso"},
        {"layer_duplicate", "duplicate"},
        {"layer_fx", "fx"},
        {"light", "bulb"},
        {"light-bulb", "bulb"},
        {"light_add", "bulb+plus"},
        {"lighting_add", "bulb+plus"},
        {"light_delete", "bulb+minus"},
        {"lighting_remove", "bulb+minus"},
        {"lock", "lock"},
        {"unlock", "unlock"},
        {"mail", "envelope"},
        {"mms", "speech"},
        {"move", "move"},
        {"news", "news"},
        {"newsletter", "newsletter"},
        {"object-add", "smiley+plus"},
        {"object-placement", "placement"},
        {"object-reset", "smiley+reset"},
        {"orig_phone", "beforeAfter"},
        {"original", "beforeAfter"},
        {"overlay", "overlay"},
        {"pan", "pan"},
        {"paper", "paper"},
        {"paper2", "paper"},
        {"placement", "placement"},
        {"preset", "star"},
        {"print", "printer"},
        {"products", "products"},
        {"puzzle", "puzzle"},
        {"rain", "rain"},
        {"random", "dice"},
        {"random-style", "dice"},
        {"randomize", "dice"},
        {"randomize_phone", "dice"},
        {"redo", "redo"},
        {"undo", "undo"},
        {"undo_phone", "undo"},
        {"reset", "reset"},
        {"reset-blue", "reset"},
        {"reset-blue-2", "reset"},
        {"reset-grey", "reset"},
        {"reset-grey-2", "reset"},
        {"reset-all", "resetAll"},
        {"rotate", "rotate"},
        {"save", "save"},
        {"save-preset", "star+plus"},
        {"select-Horz", "splitH"},
        {"select-Vert", "splitV"},
        {"select-color", "dropper"},
        {"selection", "selection"},
        {"selection 2", "selection"},
        {"selection_image", "pictureHandles"},
        {"send_to", "shareOut"},
        {"settings", "gear"},
        {"smudge", "smudge"},
        {"smudge-erase", "smudge+close"},
        {"snowflake", "snowflake"},
        {"spotlight", "spotlight"},
        {"style", "brush"},
        {"swap", "swap"},
        {"take-pict", "camera"},
        {"taper", "taper"},
        {"text", "text"},
        {"text-placement", "text"},
        {"text-add", "text+plus"},
        {"text_add", "text+plus"},
        {"text_delete", "text+minus"},
        {"texture", "texture"},
        {"tmblr", "letterT"},
        {"to-back", "toBack"},
        {"to-front", "toFront"},
        {"tweet", "speechLines"},
        {"unknown_app_icon", "question"},
        {"vignette", "vignette"},
        {"zoom-in", "zoomIn"},
        {"zoom-out", "zoomOut"},
        {"zoom_phone", "zoomIn"},
        {"layer_fx", "fx"},
        {"light-bulb", "bulb"},
        {"diagonal", "diagonal"},
        {"favorite", "star"},
    };
    return glyphs;
}

// An empty string means that the table has no entry. The icon path turns that into an invalid Art,
// and the round phone buttons let the name fall through to the branches after them. The badges
// pass the result straight on, so their names must have entries.
juce::String glyphForBase(const juce::String& base)
{
    const auto found = iconGlyphs().find(base);
    return found != iconGlyphs().end() ? found->second : juce::String();
}

//==================================================================================================
// Pieces that are stretched or joined by the interface.

/** A horizontal slice of a raised control: which ends are rounded, fill colours, a divider. */
void slice(juce::Graphics& g, juce::Rectangle<float> r, bool roundLeft, bool roundRight, juce::Colour top,
           juce::Colour bottom, float corner, bool dividerRight = false)
{
    // Drawing a wider rounded body and clipping to the slice keeps straight edges straight.
    auto body = r;
    // An end that must be straight is pushed outside the slice by twice the corner radius, which
    // puts its curve beyond the clip. With a corner of 18 the body starts 36 pixels further left.
    // withLeft keeps the right edge where it was, so the other end does not move.
    if (!roundLeft)
        body = body.withLeft(r.getX() - corner * 2);
    if (!roundRight)
        body = body.withRight(r.getRight() + corner * 2);
    // The clip is what hides the overhanging part of the body. It has to be undone by the
    // restoreState at the end, or later drawing on the same Graphics would be cut to this slice.
    g.saveState();
    g.reduceClipRegion(r.toNearestInt());
    // Inset by one pixel at the top and bottom but not at the sides, so a rounded end still
    // reaches the outer edge of the slice.
    raisedBody(g, body.reduced(0, 1.0f), corner, top, bottom);
    if (dividerRight)
    {
        g.setColour(colours::edgeDark);
        // The divider takes the last two columns of the slice: a dark line, then a light one on
        // its right. Both stop 3 pixels short of the top and bottom. Because it lies inside this
        // slice, the neighbour to the right needs no knowledge of it.
        g.fillRect(r.getRight() - 2.0f, r.getY() + 3, 1.0f, r.getHeight() - 6);
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        g.fillRect(r.getRight() - 1.0f, r.getY() + 3, 1.0f, r.getHeight() - 6);
    }
    g.restoreState();
}

// Upper colour of a raised control. It belongs with raisedBottom, and the two should be called
// with the same flag, since each returns one end of the same gradient. The active version lies 45
// per cent of the way from accentLight to accent.
juce::Colour raisedTop(bool active)
{
    return active ? colours::accentLight.interpolatedWith(colours::accent, 0.45f) : juce::Colour(0xff4a4a4a);
}
juce::Colour raisedBottom(bool active)
{
    return active ? colours::accentDark : juce::Colour(0xff323232);
}

/** A piece of a nine-slice panel: the parts of the panel's outline that fall on this piece. */
void panelPiece(juce::Graphics& g, juce::Rectangle<float> r, bool left, bool right, bool top, bool bottom,
                juce::Colour fillTop, juce::Colour fillBottom, float corner)
{
    // Sides that are not on the panel's outline are moved out by three corner radii, so their
    // border and curves fall outside the clip. For "ui_rpanel-top-left" with a corner of 12, the
    // right and bottom edges move out by 36, and just the top-left curve and the two edges beside
    // it remain visible.
    auto body = r;
    if (!left)
        body = body.withLeft(r.getX() - corner * 3);
    if (!right)
        body = body.withRight(r.getRight() + corner * 3);
    if (!top)
        body = body.withTop(r.getY() - corner * 3);
    if (!bottom)
        body = body.withBottom(r.getBottom() + corner * 3);
    g.saveState();
    // Limits drawing to the piece itself, hiding the extended sides. A second, tighter clip may be
    // added further down, and the single restoreState at the end removes both.
    g.reduceClipRegion(r.toNearestInt());
    // The border is made by filling the whole shape with the edge colour and then covering it with
    // a body one pixel smaller. On an extended side that one-pixel frame lies outside the clip, so
    // no line appears where two pieces join.
    g.setColour(colours::edgeDark);
    g.fillRoundedRectangle(body, corner);
    const auto inner = body.reduced(1.0f);
    // The gradient runs over the extended body, not over the visible piece. A top piece 54 high
    // reaches 90 after its lower edge has moved out by 36, so it shows the first 60 per cent of
    // the ramp. When both colours are equal, as for the body rows, the extension makes no
    // difference.
    g.setGradientFill(juce::ColourGradient(fillTop, 0, body.getY(), fillBottom, 0, body.getBottom(), false));
    // One less than the outer radius, to match the one-pixel inset and keep the border equally
    // thick round the curve.
    g.fillRoundedRectangle(inner, corner - 1);
    // Clipping to the top strip, as high as the corner radius, lets a complete rounded outline be
    // drawn while its sides and bottom stay hidden. Without it the light line would run down the
    // sides of the panel too.
    if (top)
    {
        // A thin light rim along the top edge only.
        g.reduceClipRegion(r.withHeight(corner).toNearestInt());
        g.setColour(juce::Colours::white.withAlpha(0.12f));
        g.drawRoundedRectangle(inner.reduced(0.5f), corner - 1, 1.0f);
    }
    g.restoreState();
}

// Fades black over the height of r, from the given opacity to nothing or the other way round. Both
// stops are black, so the half-faded part does not shift in colour. The rows are uniform across,
// which lets the picture be stretched sideways.
void shadowSlice(juce::Graphics& g, juce::Rectangle<float> r, bool darkAtTop, float opacity)
{
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(darkAtTop ? opacity : 0.0f), 0, r.getY(),
                                           juce::Colours::black.withAlpha(darkAtTop ? 0.0f : opacity), 0, r.getBottom(),
                                           false));
    g.fillRect(r);
}

void fillShadowPixels(juce::Image& image, const juce::String& which)
{
    // Distance from the document's edge (or corner) sets the shade: dark at the edge, clear 24
    // pixels out.
    const int w = image.getWidth(), h = image.getHeight();
    // Pixels are set one at a time, without a Graphics. Half a pixel is added to measure from
    // pixel centres, so the row or column next to the document is at a distance of 0.5, not 0 on
    // one side and 1 on the other.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Each axis stays at zero unless the name asks for it. A side piece such as
            // "doc_shadow-cntr-L" then measures along one axis, and a corner piece such as
            // "doc_shadow-up-L" measures from its inner corner, which gives a rounded fade.
            float dx = 0, dy = 0;
            const float fx = (float)x + 0.5f, fy = (float)y + 0.5f;
            // A piece to the left of the document touches it with its right edge, so the distance
            // is taken from the right. The same reasoning makes the upper pieces measure from
            // their bottom edge.
            if (which.endsWith("-L"))
                dx = (float)w - fx;
            if (which.endsWith("-R"))
                dx = fx;
            if (which.contains("-up-") || which.endsWith("-T"))
                dy = (float)h - fy;
            if (which.contains("-low-") || which.endsWith("-B"))
                dy = fy;
            // Both distances are divided by the width, so the picture is expected to be square.
            // The caller makes it 24 by 24, and the fade therefore ends 24 pixels from the
            // document.
            const float d = std::sqrt(dx * dx + dy * dy) / (float)w;
            // The clamp matters in the corner pieces, whose far pixel is about 1.38 widths away.
            // Without it t would be negative there, and squaring it would turn it positive again
            // and darken the outermost corner.
            const float t = juce::jlimit(0.0f, 1.0f, 1.0f - d);
            // Squaring makes the shade fall quickly at first and then trail off. Beside the
            // document t is about 0.98 and alpha about 0.48; halfway out, at 12 pixels, t is 0.5
            // and alpha is 0.125.
            image.setPixelAt(x, y, juce::Colours::black.withAlpha(0.5f * t * t));
        }
}

/** A dialog or panel box: translucent dark with a border and a shadow. */
void darkBox(juce::Graphics& g, juce::Rectangle<float> r, float corner, float shadow)
{
    // The box is shrunk by the size of the shadow to leave a margin for it inside the picture. For
    // the 472 by 338 window with a shadow of 10, the visible box is 452 by 318.
    const auto box = r.reduced(shadow);
    dropShadow(g, box, corner, shadow, 0.6f, {0, shadow * 0.25f});
    g.setColour(juce::Colour(0xff202020).withAlpha(0.94f));
    g.fillRoundedRectangle(box, corner);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawRoundedRectangle(box.reduced(0.5f), corner, 1.0f);
}

/** A wide button with rounded corners, as the dialogs use. */
Art dialogButton(int width, int height, juce::Colour top, juce::Colour bottom, bool pressed)
{
    return make(width, height,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    // The margin is slightly larger above and below than at the sides, leaving
                    // space for the shadow of the unpressed button. A 194 by 62 picture gives a
                    // body of 188 by 54 and a corner of about 15.
                    const auto body = r.reduced(3.0f, 4.0f);
                    const float corner = body.getHeight() * 0.28f;
                    if (pressed)
                    {
                        // Pressed, the button loses its shadow and its gradient is turned over:
                        // the upper colour is darkened by 0.25 and the lower by 0.1, so the top is
                        // now the darker end. Both come from the bottom colour, so the colour
                        // passed as top plays no part in this state.
                        raisedBody(g, body, corner, bottom.darker(0.25f), bottom.darker(0.1f));
                        // A soft dark line just inside the edge adds to the sunken look. Its
                        // corner is reduced by the same 2 pixels as its rectangle, which keeps it
                        // parallel to the outline.
                        g.setColour(juce::Colours::black.withAlpha(0.3f));
                        g.drawRoundedRectangle(body.reduced(2.0f), corner - 2, 2.0f);
                    }
                    else
                    {
                        dropShadow(g, body, corner, 3.0f, 0.5f, {0, 1.5f});
                        raisedBody(g, body, corner, top, bottom);
                    }
                });
}

/** A phone bottom-bar button: a glyph above its caption. */
Art phoneBarButton(const juce::String& glyph, const juce::String& caption, bool down)
{
    // The glyph and caption positions below are absolute and fit this size alone. The glyph box
    // runs from 36 to 84 across, centred in 120, and the caption takes the rows from 62 to 88, so
    // a change of size means moving both.
    return make(120, 96,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    const auto colour = down ? colours::accent : colours::glyph;
                    // The pressed state has a dark plate behind the glyph as well as the accent
                    // colour; the normal state is transparent behind the glyph and caption.
                    if (down)
                    {
                        g.setColour(juce::Colours::black.withAlpha(0.35f));
                        g.fillRoundedRectangle(r.reduced(6), 14);
                    }
                    shadedGlyph(g, glyph, juce::Rectangle<float>(36, 10, 48, 48), colour, false);
                    drawLabel(g, caption, juce::Rectangle<float>(0, 62, 120, 26), 19, colour);
                });
}

/** A round translucent phone button with a glyph. */
Art phoneRoundButton(const juce::String& glyph, bool down)
{
    // The disc is 78 across inside the 88-pixel picture. It is translucent, so whatever lies
    // underneath shows through, and pressing it raises the opacity from 0.42 to 0.6 as well as
    // colouring the glyph.
    return make(88, 88,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    const auto disc = r.reduced(5);
                    g.setColour(juce::Colours::black.withAlpha(down ? 0.6f : 0.42f));
                    g.fillEllipse(disc);
                    g.setColour(juce::Colours::white.withAlpha(0.18f));
                    g.drawEllipse(disc.reduced(1), 1.5f);
                    shadedGlyph(g, glyph, r.withSizeKeepingCentre(46, 46), down ? colours::accent : colours::glyphHover,
                                false);
                });
}

/** A round badge drawn over placed items: dark disc, light ring, glyph. */
Art badge(const juce::String& glyph, juce::Colour glyphColourToUse,
          juce::Colour ring = juce::Colours::white.withAlpha(0.85f))
{
    // Fixed at 46 pixels: a disc of 40 with a margin of 3 for its shadow, and a glyph box of 22 in
    // the middle. The corner radius given to the shadow is half the disc's width, which makes the
    // shadow round.
    return make(46, 46,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    const auto disc = r.reduced(3);
                    dropShadow(g, disc, disc.getWidth() / 2, 2.5f, 0.5f, {0, 1});
                    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff4a4a4a), 0, disc.getY(),
                                                           juce::Colour(0xff262626), 0, disc.getBottom(), false));
                    g.fillEllipse(disc);
                    g.setColour(ring);
                    // An outline is centred on its path, so an inset of half the 2.4 line width
                    // places the outer edge of the ring exactly on the edge of the disc. A thicker
                    // ring needs a larger inset to match.
                    g.drawEllipse(disc.reduced(1.2f), 2.4f);
                    drawGlyph(g, glyph, r.withSizeKeepingCentre(22, 22), glyphColourToUse);
                });
}

/** A chevron on a translucent rounded bar (scroll arrows of lists). */
Art scrollArrow(int width, int height, const juce::String& glyph, State state)
{
    // Serves both wide and tall arrows by sizing the glyph and the corners from the shorter side.
    // At 60 by 56 the glyph box is about 34.7, and at 40 by 88 it is 24.8.
    return make(width, height,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    const auto bar = r.reduced(2);
                    // The bar grows more opaque from normal through hover to pressed. Active has
                    // no shade of its own and takes the lightest one.
                    g.setColour(juce::Colours::black.withAlpha(state == State::down    ? 0.62f
                                                               : state == State::hover ? 0.5f
                                                                                       : 0.4f));
                    g.fillRoundedRectangle(bar, juce::jmin(bar.getWidth(), bar.getHeight()) * 0.3f);
                    const float side = juce::jmin(r.getWidth(), r.getHeight()) * 0.62f;
                    shadedGlyph(g, glyph, r.withSizeKeepingCentre(side, side), glyphColour(state, false), false);
                });
}

/** A tab of the panel header with its caption. */
Art captionTab(const juce::String& caption, bool active)
{
    return make(180, 60,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    // The tab is made taller than the picture so that its lower corners are cut
                    // off and it stands flush on the panel. It starts at row 6 with a height of 70
                    // and ends at 76, which puts the 10-pixel bottom curves below the last row at
                    // 60.
                    auto tab = r.reduced(2, 0).withTrimmedTop(6).withHeight(r.getHeight() + 10);
                    g.saveState();
                    g.reduceClipRegion(r.toNearestInt());
                    raisedBody(g, tab, 10, active ? juce::Colour(0xff4a4a4a) : juce::Colour(0xff333333),
                               active ? juce::Colour(0xff3a3a3a) : juce::Colour(0xff262626));
                    g.restoreState();
                    if (active)
                    {
                        g.setColour(colours::accent);
                        // The marker of the chosen tab, 3 pixels high and 24 in from each side. It
                        // sits over the tab's body near the bottom, so it has to be drawn after
                        // it.
                        g.fillRoundedRectangle(juce::Rectangle<float>(24, r.getBottom() - 5, r.getWidth() - 48, 3),
                                               1.5f);
                    }
                    drawLabel(g, caption, r.withTrimmedTop(6).withTrimmedBottom(4), 21,
                              active ? colours::text : colours::glyphDim, active);
                });
}

/** A welcome page of the first-run guide, at any size. */
juce::Image welcomePage(int width, int height)
{
    auto image = blankImage(width, height);
    juce::Graphics g(image);
    const auto r = image.getBounds().toFloat();
    // The gradient is radial, centred three tenths of the way down, and reaches its darker colour
    // at the distance of the bottom-left corner. This first fill covers the whole picture with
    // opaque colours.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff343434), r.getCentreX(), r.getHeight() * 0.3f,
                                           juce::Colour(0xff1a1a1a), 0, r.getBottom(), true));
    g.fillRect(r);
    // The layout is written for a shorter side of 954 pixels, and the measures below are
    // multiplied by this factor. At 1360 by 954 it is 1, at 1024 by 768 about 0.81 and at 640 by
    // 1136 about 0.67. A measure added without it would not follow the size of the page.
    const float unit = juce::jmin(r.getWidth(), r.getHeight()) / 954.0f;
    const bool portrait = r.getHeight() > r.getWidth();
    drawLabel(g, "Welcome to Tamsor", r.withHeight(150 * unit).withY(70 * unit), 64 * unit, colours::text, true);
    drawLabel(g, "Turn your photos into drawings in chalk, charcoal, pencil and pastel.",
              r.withHeight(60 * unit).withY(190 * unit).reduced(40 * unit, 0), 28 * unit, colours::glyph);

    // Glyph and caption of each step, in the order in which they are numbered. The loop bound, the
    // four landscape columns and the two-by-two portrait grid assume four entries, so adding a
    // step means changing all three.
    const juce::String steps[][2] = {{"picture", "Open a photo"},
                                     {"brush", "Choose a medium"},
                                     {"sliders", "Adjust the look"},
                                     {"save", "Save your drawing"}};
    for (int i = 0; i < 4; ++i)
    {
        // Landscape puts the steps in one row; portrait places them two by two. In portrait the
        // third step, i = 2, gets column 0 and row 1.
        const int column = portrait ? i % 2 : i, row = portrait ? i / 2 : 0;
        const float cellW = portrait ? r.getWidth() / 2 : r.getWidth() / 4;
        // Portrait rows start at 360 and 690 units, and the landscape row at 380. At 640 by 1136
        // the second row therefore begins at about pixel 463.
        const float top = (portrait ? 360.0f + (float)row * 330.0f : 380.0f) * unit;
        const juce::Rectangle<float> cell((float)column * cellW, top, cellW, 300 * unit);
        // Centred across the cell first and then moved up to its top edge, which leaves the lower
        // part of the cell for the caption. The caption ends 258 units down, within the cell's
        // 300.
        const auto tile = cell.withSizeKeepingCentre(190 * unit, 190 * unit).withY(cell.getY());
        raisedBody(g, tile, 28 * unit, juce::Colour(0xff484848), juce::Colour(0xff2c2c2c));
        shadedGlyph(g, steps[i][0], tile.reduced(48 * unit), colours::accent, false);
        drawLabel(g, juce::String(i + 1) + ". " + steps[i][1],
                  cell.withY(tile.getBottom() + 18 * unit).withHeight(50 * unit), 26 * unit, colours::text);
    }
    // Placed from the bottom edge, unlike the steps, which are placed from the top, so the extra
    // height of a portrait page becomes space above this line.
    drawLabel(g, "Click anywhere to begin", r.withY(r.getHeight() - 120 * unit).withHeight(60 * unit), 24 * unit,
              colours::glyphDim);
    return image;
}

/** An opaque copy on the page colour, for pictures stored as JPEG. */
juce::Image opaque(const juce::Image& image, juce::Colour background)
{
    // RGB has no alpha channel, as JPEG needs. The background is painted first because transparent
    // and half-transparent pixels of the source blend with what is already there; without it they
    // would blend with the cleared, black image. The source picture is left unchanged.
    juce::Image result(juce::Image::RGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(result);
    g.fillAll(background);
    g.drawImageAt(image, 0, 0);
    return result;
}

/** The art of names that are not icons, or an invalid Art. */
Art renderPiece(const juce::String& name, const Parsed& parsed)
{
    // Branches are tried in the order written and the first match returns, so a specific test has
    // to stand above a broader one that also fits. Pressed and active are merged here; where a
    // branch must tell hover or pressed apart it reads parsed.state instead. The flag depends on
    // words at the very end of the name, so names with something after the state word are tested
    // by their text.
    const bool active = parsed.state == State::active || parsed.state == State::down;

    // Arrows of the panels and browsers.
    if (name.startsWith("ui_arrow"))
    {
        // Left and right are tested before up and down, because a pressed arrow such as
        // "ui_arrow-right_down" also contains "down". Down is the answer when none of the other
        // three words is present.
        const juce::String dir = name.contains("right")  ? "chevronRight"
                                 : name.contains("left") ? "chevronLeft"
                                 : name.contains("up")   ? "chevronUp"
                                                         : "chevronDown";
        // "down" can be a direction or a state. It counts as pressed when it ends a left or right
        // arrow after an underscore, so "ui_arrow-down" stays an ordinary arrow. For the same
        // reason the shared flag, which would be set for that name, is not used here.
        const bool pressed = name.endsWith("_down") && (name.contains("left") || name.contains("right"));
        const bool grey = name.endsWith("_grey");
        return make(82, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        shadedGlyph(g, dir, r.withSizeKeepingCentre(40, 40),
                                    pressed ? colours::accent
                                    : grey  ? colours::glyphDim
                                            : colours::glyph,
                                    false);
                    });
    }
    if (name.startsWith("buttonArrowR"))
        return make(24, 28,
                    [&](juce::Graphics& g, juce::Rectangle<float> r) {
                        // Uses the full state, so hover and pressed differ. The glyph has no
                        // shadow, unlike that of the larger arrows.
                        drawGlyph(g, "chevronRight", r.withSizeKeepingCentre(20, 20), glyphColour(parsed.state, false));
                    });
    // Has to be answered here, because these names also begin with "tool_" and the icon path,
    // which is tried later, has no glyph for "arrowL" or "arrowR".
    if (name.startsWith("tool_arrowL") || name.startsWith("tool_arrowR"))
        return scrollArrow(60, 56, name.startsWith("tool_arrowL") ? "chevronLeft" : "chevronRight", parsed.state);
    if (name.startsWith("butn_arrow_scroll_"))
        return scrollArrow(40, 88, name.contains("left") ? "chevronLeft" : "chevronRight", parsed.state);
    if (name.startsWith("butn_arrow_menu"))
        return make(40, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The disc is translucent and becomes darker while pressed, together with
                        // the change of the chevron to the accent colour.
                        g.setColour(juce::Colours::black.withAlpha(active ? 0.55f : 0.35f));
                        g.fillEllipse(r.reduced(2));
                        drawGlyph(g, "chevronDown", r.withSizeKeepingCentre(22, 22),
                                  active ? colours::accent : colours::glyph);
                    });

    // Stretched bars, lines and shadows.
    if (name == "ui_butn-bar" || name == "ui_butn-bar_preset")
        return make(640, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const bool preset = name.endsWith("preset");
                        fillVertical(g, r, preset ? juce::Colour(0xff353535) : juce::Colour(0xff424242),
                                     preset ? juce::Colour(0xff252525) : juce::Colour(0xff2e2e2e));
                        g.setColour(juce::Colours::white.withAlpha(0.12f));
                        g.fillRect(r.withHeight(1.0f));
                        g.setColour(colours::edgeDark);
                        // The dark line at the bottom is two pixels thick and the light one at the
                        // top is a single pixel, so at half size the lower edge shows as one full
                        // pixel and the upper one as a faint hint.
                        g.fillRect(r.withTop(r.getBottom() - 2.0f));
                    });
    if (name == "ui_butn-bar_shadowtop" || name == "ui_butn-bar_shadowbottom" || name == "bar_top-shadow")
    {
        // The picture that lies above a bar is darkest at its bottom edge, where it meets the bar.
        // The other two are darkest at the top. "bar_top-shadow" contains "top" but does not end
        // with "shadowtop", so it belongs to the second kind.
        const bool above = name.endsWith("shadowtop");
        return make(name == "bar_top-shadow" ? 82 : 64, 16,
                    [&](juce::Graphics& g, juce::Rectangle<float> r) { shadowSlice(g, r, !above, 0.5f); });
    }
    if (name.startsWith("ui_butn-line"))
        return make(4, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The line is a dark pair of columns next to a light pair. The "-r" form
                        // swaps them, so that it mirrors the plain one: dark takes columns 2 and 3
                        // and light takes 0 and 1.
                        const bool mirrored = name.endsWith("-r");
                        g.setColour(active ? colours::accent : colours::edgeDark);
                        g.fillRect(r.withWidth(2).withX(mirrored ? 2.0f : 0.0f));
                        g.setColour(active ? colours::accentLight.withAlpha(0.6f)
                                           : juce::Colours::white.withAlpha(0.1f));
                        g.fillRect(r.withWidth(2).withX(mirrored ? 0.0f : 2.0f));
                    });
    if (name == "ui_bar-gradient" || name == "ui_bar-grey-center" || name == "mainScreen_bottom_grey_bar_flat")
    {
        // The height depends on the name, 140 for the main screen's bar and 60 for the others. The
        // columns are all alike, so the 16-pixel width can be stretched without any visible
        // change.
        const int h = name.startsWith("mainScreen") ? 140 : 60;
        return make(16, h,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const bool flat = name.startsWith("mainScreen");
                        fillVertical(g, r, flat ? juce::Colour(0xff333333) : juce::Colour(0xff454545),
                                     flat ? juce::Colour(0xff2f2f2f) : juce::Colour(0xff2a2a2a));
                        g.setColour(juce::Colours::white.withAlpha(0.1f));
                        g.fillRect(r.withHeight(1.0f));
                    });
    }
    // Closes the right-hand end of a bar. Its two colours are those of "ui_bar-grey-center" and
    // have to be changed together with them, or the end would stand out from the stretched part.
    if (name == "ui_bar-grey-end")
        return make(24, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { slice(g, r, false, true, juce::Colour(0xff454545), juce::Colour(0xff2a2a2a), 10); });
    if (name == "ui_divider-line" || name.startsWith("breaker-bar") || name == "tool_divider-line" ||
        name == "icon_vert_divider")
    {
        // Direction decides which side is thin. Upright lines are 4 wide and 46 or 60 high; level
        // ones are 294, 588 or 600 wide and 2 or 4 high.
        const bool vertical = name == "tool_divider-line" || name == "icon_vert_divider";
        const int w = vertical ? 4 : name == "breaker-bar_share" ? 294 : name == "breaker-bar" ? 588 : 600;
        const int h = vertical ? (name == "icon_vert_divider" ? 46 : 60) : name.startsWith("breaker") ? 2 : 4;
        return make(w, h,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(colours::edgeDark);
                        // The dark colour fills the first half of the thickness and the light one
                        // the second half. A breaker bar 2 pixels high therefore has one row of
                        // each, which together look like a groove.
                        g.fillRect(vertical ? r.withWidth(r.getWidth() / 2) : r.withHeight(r.getHeight() / 2));
                        g.setColour(juce::Colours::white.withAlpha(0.1f));
                        g.fillRect(vertical ? r.withTrimmedLeft(r.getWidth() / 2)
                                            : r.withTrimmedTop(r.getHeight() / 2));
                    });
    }
    if (name.startsWith("doc_shadow-"))
    {
        // Built by hand instead of through make, since the shading is calculated for each pixel
        // and no Graphics is needed. The square size is what fillShadowPixels relies on for its
        // distances.
        Art art;
        art.image = blankImage(24, 24);
        fillShadowPixels(art.image, name);
        return art;
    }
    if (name == "shadow-image-list" || name == "shadow-preset")
    {
        const int size = name == "shadow-preset" ? 220 : 110;
        return make(size, size,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // These pictures hold a shadow and no body. The inset grows with the
                        // picture, 19.8 at 220 and 9.9 at 110, and the size and shift of the
                        // shadow are fractions of it, so both sizes have the same proportions.
                        const float inset = (float)size * 0.09f;
                        dropShadow(g, r.reduced(inset), 4, inset * 0.9f, 0.85f, {0, inset * 0.15f});
                    });
    }

    // Nine-slice panels.
    if (name.startsWith("ui_rpanel-") || name.startsWith("ui_bpanel-"))
    {
        // The position is read from the words in the name. A centre piece ends in neither "left"
        // nor "right", so both its sides stay open, and it is wider than the edge pieces. The test
        // for "-top-" needs both hyphens, which the bare "-left", "-right" and "-center" pieces
        // lack.
        const bool centre = name.endsWith("center");
        const bool isLeft = name.endsWith("left"), isRight = name.endsWith("right");
        const bool top = name.contains("-top-"), bottom = name.contains("-bottom-");
        // Centre pieces are 118 wide and edge pieces 52, and they share a height of 54. The
        // 12-pixel corner passed below fits well inside the narrower width.
        return make(centre ? 118 : 52, 54,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // Only the top and bottom rows shade; the body rows repeat, so they are flat.
                        const juce::Colour body(0xff343434);
                        const juce::Colour fillTop = top ? juce::Colour(0xff3e3e3e) : body;
                        const juce::Colour fillBottom = bottom ? juce::Colour(0xff2d2d2d) : body;
                        panelPiece(g, r, isLeft, isRight, top, bottom, fillTop, fillBottom, 12);
                    });
    }
    if (name.startsWith("ui_inset-rpanel-"))
        return make(
            446, 54,
            [&](juce::Graphics& g, juce::Rectangle<float> r)
            {
                const bool top = name.endsWith("top"), bottom = name.endsWith("bottom");
                // Open sides are pushed out by 20, twice the corner radius of 10, so their curves
                // land outside the clip. The middle piece is open at both the top and the bottom
                // and shows just the straight sides.
                auto well = r;
                if (!top)
                    well = well.withTop(r.getY() - 20);
                if (!bottom)
                    well = well.withBottom(r.getBottom() + 20);
                g.saveState();
                g.reduceClipRegion(r.toNearestInt());
                // A closed side gets a one-pixel margin, while an open side gets none, so stacked
                // pieces join without a gap.
                sunkenWell(g,
                           well.reduced(1, 0).withTrimmedTop(top ? 1.0f : 0.0f).withTrimmedBottom(bottom ? 1.0f : 0.0f),
                           10);
                g.restoreState();
            });
    // Slider tracks and thumbs.
    if (name.startsWith("ui_slider-drk-") || name.startsWith("ui_slider-blue-"))
    {
        const bool filled = name.contains("blue");
        const bool l = name.endsWith("-l"), rr = name.endsWith("-r");
        // End pieces are 16 wide and the repeating middle is 32. The name rr is used for the right
        // end because r is the rectangle inside the drawing function.
        return make(l || rr ? 16 : 32, 20,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The track is 8 pixels high, centred in a picture of 20, so it occupies
                        // rows 6 to 14.
                        auto track = r.withSizeKeepingCentre(r.getWidth(), 8);
                        // Sides that continue into a neighbour are extended by 20 pixels, far more
                        // than the 4-pixel corner, and closed ends are pulled in by 2. The left
                        // piece, for instance, runs from 2 to 36 while the clip stops at 16, so it
                        // has one round end and one straight end.
                        if (!l)
                            track = track.withLeft(-20);
                        if (!rr)
                            track = track.withRight(r.getRight() + 20);
                        if (l)
                            track = track.withTrimmedLeft(2);
                        if (rr)
                            track = track.withTrimmedRight(2);
                        g.saveState();
                        g.reduceClipRegion(r.toNearestInt());
                        if (filled)
                        {
                            // The filled part is a dark shape with the accent gradient laid one
                            // pixel inside it, and its corner drops from 4 to 3 to follow the
                            // inset. The empty part is drawn as a sunken well with the same
                            // outline, so both kinds line up.
                            g.setColour(colours::edgeDark);
                            g.fillRoundedRectangle(track, 4);
                            fillVertical(g, track.reduced(1), colours::accentLight, colours::accent, 3);
                        }
                        else
                            sunkenWell(g, track, 4);
                        g.restoreState();
                    });
    }
    if (name == "ui_slider-thumb" || name == "ui_slider_thumb_phone")
    {
        const int size = name == "ui_slider-thumb" ? 44 : 38;
        return make(size, size,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The knob is inset by 14 per cent of the size to leave space for its
                        // shadow. At 44 that is about 6.2 on each side and a knob of 31.7; at 38
                        // it is about 5.3 and a knob of 27.4.
                        const auto knob = r.reduced((float)size * 0.14f);
                        dropShadow(g, knob, knob.getWidth() / 2, (float)size * 0.1f, 0.7f, {0, 1.5f});
                        g.setColour(colours::edgeDark);
                        // A dark disc goes down first and the light one, one pixel smaller, on
                        // top, which leaves a thin rim. The accent dot is painted last, at 28 per
                        // cent of the knob's width.
                        g.fillEllipse(knob);
                        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe6e6e6), 0, knob.getY(),
                                                               juce::Colour(0xff9a9a9a), 0, knob.getBottom(), false));
                        g.fillEllipse(knob.reduced(1));
                        g.setColour(colours::accent);
                        g.fillEllipse(knob.withSizeKeepingCentre(knob.getWidth() * 0.28f, knob.getWidth() * 0.28f));
                    });
    }
    if (name == "ui_slider_thumb_pointer")
        return make(40, 48,
                    [&](juce::Graphics& g, juce::Rectangle<float>)
                    {
                        // A flat-topped marker whose sides go straight down to row 28 and then
                        // meet in a point at 20, 42, the middle of the 40-pixel width. The size
                        // argument is ignored, so these coordinates hold for this picture size
                        // alone.
                        juce::Path p;
                        p.startNewSubPath(8, 8);
                        p.lineTo(32, 8);
                        p.lineTo(32, 28);
                        p.lineTo(20, 42);
                        p.lineTo(8, 28);
                        p.closeSubPath();
                        // The corners are rounded after the path is closed, so the corner where it
                        // starts and ends is treated like the others. The result replaces p, and
                        // the shadow, body and outline all use the same shape.
                        p = p.createPathWithRoundedCorners(5);
                        g.setColour(juce::Colours::black.withAlpha(0.45f));
                        // The shadow is the same path drawn 2 pixels lower. The tip then reaches
                        // row 44, still within the height of 48.
                        g.fillPath(p, juce::AffineTransform::translation(0, 2));
                        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe6e6e6), 0, 8, juce::Colour(0xff9a9a9a),
                                                               0, 42, false));
                        g.fillPath(p);
                        g.setColour(colours::edgeDark);
                        g.strokePath(p, juce::PathStrokeType(1.2f));
                    });
    if (name == "HueSelection")
        return make(512, 24,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto strip = r.reduced(1);
                        // Hue 0 and hue 1 are the same red, so these two end stops alone would
                        // give a plain red strip. The stops added in the loop provide the colours
                        // between them.
                        juce::ColourGradient hues(juce::Colour::fromHSV(0, 0.75f, 0.9f, 1), strip.getX(), 0,
                                                  juce::Colour::fromHSV(1, 0.75f, 0.9f, 1), strip.getRight(), 0, false);
                        // At fixed saturation and brightness the red, green and blue values change
                        // in a straight line within each sixth of the hue circle. Stops at 1/6 to
                        // 5/6 therefore make the gradient, which blends in RGB, follow the hues
                        // exactly. Dividing by 6.0 avoids integer division, which would place all
                        // of them at 0.
                        for (int i = 1; i < 6; ++i)
                            hues.addColour(i / 6.0, juce::Colour::fromHSV((float)i / 6.0f, 0.75f, 0.9f, 1));
                        g.setColour(colours::edgeDark);
                        g.fillRoundedRectangle(r, 6);
                        g.setGradientFill(hues);
                        g.fillRoundedRectangle(strip, 5);
                    });

    // Segmented controls and three-piece buttons.
    if (name.startsWith("seg_"))
    {
        // The phone and small forms are tested first, since names of all three kinds begin with
        // "seg_". They are 80 and 44 high and the ordinary form is 60.
        const int height = name.startsWith("seg_phone") ? 80 : name.startsWith("seg_small") ? 44 : 60;
        // Cuts off the family prefix so that the tests below work for the three sizes:
        // "seg_phone_C_right_active" and "seg_C_right_active" both become "C_right_active". The
        // trailing state word is harmless, as the tests look at the start.
        const juce::String part = name.fromFirstOccurrenceOf(name.startsWith("seg_phone")   ? "seg_phone_"
                                                             : name.startsWith("seg_small") ? "seg_small_"
                                                                                            : "seg_",
                                                             false, false);
        // Just the outermost pieces have a round end: the left part of L and the right part of R.
        // Each other end is straight, so that it can meet its neighbour.
        const bool roundLeft = part.startsWith("L_left"), roundRight = part.startsWith("R_right");
        // The divider belongs to the right-hand part of the L and C segments. R has none because
        // the control ends there, and the left and centre parts have none because they run on into
        // the same segment.
        const bool divider = part.startsWith("L_right") || part.startsWith("C_right");
        const bool centre = part.startsWith("center");
        return make(centre ? 24 : 20, height,
                    [&](juce::Graphics& g, juce::Rectangle<float> r) {
                        // The corner is three tenths of the height, which gives 18 for the
                        // ordinary form and 13.2 for the small one.
                        slice(g, r, roundLeft, roundRight, raisedTop(active), raisedBottom(active),
                              (float)height * 0.3f, divider);
                    });
    }
    if (name.startsWith("Button_"))
    {
        const bool cyan = name.contains("Cyan");
        const bool l = name.contains("_Left"), rr = name.contains("_Right");
        return make(12, 54,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The cyan buttons wear the accent colours even when they are not active,
                        // so the active state cannot be shown by switching to the accent. It is
                        // shown by brightening whichever colours the button already has.
                        juce::Colour top = cyan ? raisedTop(true) : juce::Colour(0xff4a4a4a),
                                     bottom = cyan ? raisedBottom(true) : juce::Colour(0xff323232);
                        if (active)
                        {
                            top = top.brighter(cyan ? 0.15f : 0.2f);
                            bottom = bottom.brighter(cyan ? 0.1f : 0.15f);
                        }
                        slice(g, r, l, rr, top, bottom, 12);
                    });
    }
    if (name.startsWith("butn-style-bar"))
    {
        // Tested before the "_mac" branch, because names such as "butn-style-bar-stretch_mac"
        // would otherwise be drawn as tiles. The stretch picture has uniform columns and ignores
        // both the state and the platform ending.
        if (name.contains("stretch"))
            return make(16, 56,
                        [&](juce::Graphics& g, juce::Rectangle<float> r)
                        {
                            fillVertical(g, r, juce::Colour(0xff2a2a2a), juce::Colour(0xff1f1f1f));
                            g.setColour(colours::edgeDark);
                            g.fillRect(r.withHeight(1));
                            g.setColour(juce::Colours::white.withAlpha(0.07f));
                            g.fillRect(r.withTop(r.getBottom() - 1));
                        });
        // Looked for anywhere in the name, because the position can be followed by a state and by
        // a platform ending, as in "butn-style-bar-l-active_mac_multi".
        const bool l = name.contains("-l"), rr = name.contains("-r");
        const bool multi = name.contains("_multi");
        // The "_mac" forms are whole category tiles, 120 x 28 on screen: "-l" for every tile but
        // the last (a divider on its right), the plain one for the last. Light, so the dark grey
        // caption reads; the chosen tile is the accent colour under a white caption.
        if (name.contains("_mac"))
        {
            // The state sits before the "_mac" ending, where the suffix parser does not look.
            const bool chosen = name.contains("-active");
            return make(240, 56,
                        [&](juce::Graphics& g, juce::Rectangle<float> r)
                        {
                            const auto top = multi ? juce::Colour(0xffbcc0c4) : juce::Colour(0xffc4c4c4);
                            // Both ends are drawn straight, so the corner value just sets how far
                            // the body overhangs the clip. The tile keeps 4 pixels free above and
                            // below, which leaves 48 of the 56.
                            slice(g, r.reduced(0, 4), false, false, chosen ? raisedTop(true) : top,
                                  chosen ? raisedBottom(true) : top.darker(0.25f), 12, l);
                        });
        }
        return make(l || rr ? 36 : 40, 56,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto base = multi ? juce::Colour(0xff404448) : juce::Colour(0xff454545);
                        // Here the end pieces are rounded, and the divider goes on each piece but
                        // the right-hand one, so it always separates two neighbours.
                        slice(g, r.reduced(0, 4), l, rr, active ? raisedTop(true) : base,
                              active ? raisedBottom(true) : base.darker(0.35f), 12, !rr);
                    });
    }
    if (name.startsWith("tab-app-name-"))
    {
        const bool l = name.contains("-l");
        return make(28, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // Two 28-pixel halves make up one tab, each rounded on its outer side and
                        // straight where they meet. No divider is asked for, so the joint does not
                        // show as a line.
                        slice(g, r.reduced(0, 6), l, !l, active ? raisedTop(true) : juce::Colour(0xff3e3e3e),
                              active ? raisedBottom(true) : juce::Colour(0xff2a2a2a), 14);
                    });
    }
    // Full names are listed because a plain "tool_" prefix would catch the icons as well. The
    // "-down" endings set the shared flag, which darkens the body and colours the chevron.
    if (name == "tool_button-L" || name == "tool_button-R" || name == "tool_button-L-down" ||
        name == "tool_button-R-down")
    {
        const bool l = name.contains("-L");
        return make(100, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The radius of 26 is half of the 52 pixels left after the inset, so the
                        // outer end is close to a half circle. The divider goes on the left button
                        // alone, so one line separates the pair.
                        slice(g, r.reduced(0, 4), l, !l, active ? juce::Colour(0xff2c2c2c) : juce::Colour(0xff4a4a4a),
                              active ? juce::Colour(0xff242424) : juce::Colour(0xff323232), 26, l);
                        drawGlyph(g, l ? "chevronLeft" : "chevronRight", r.withSizeKeepingCentre(26, 26),
                                  active ? colours::accent : colours::glyph);
                    });
    }
    if (name.startsWith("tool_main_button"))
        return make(240, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto body = r.reduced(4);
                        // The shadow is left out while the button is pressed, and the darker
                        // gradient takes over, so the button appears to lie flat.
                        if (!active)
                            dropShadow(g, body, 26, 3, 0.5f, {0, 1.5f});
                        raisedBody(g, body, 26, active ? juce::Colour(0xff2c2c2c) : juce::Colour(0xff4c4c4c),
                                   active ? juce::Colour(0xff242424) : juce::Colour(0xff333333));
                    });
    if (name == "segment-button" || name == "segment-button-pressed")
    {
        Art art =
            make(200, 60,
                 [&](juce::Graphics& g, juce::Rectangle<float> r)
                 {
                     // The panel colour fills the picture first, because this one is stored
                     // without transparency and the area round the button has to match the panel
                     // it is placed on.
                     g.fillAll(colours::panel);
                     slice(g, r.reduced(0, 4), true, true, active ? juce::Colour(0xff282828) : juce::Colour(0xff4a4a4a),
                           active ? juce::Colour(0xff303030) : juce::Colour(0xff323232), 10);
                 });
        // Converts the finished drawing to RGB on the same colour that it was filled with. The
        // picture is flattened before it is marked for JPEG.
        art.image = opaque(art.image, colours::panel);
        art.jpeg = true;
        return art;
    }

    // Dialog and list buttons.
    if (name.startsWith("butn_blu-dialog-r"))
        return dialogButton(194, 62, juce::Colour(0xff5aa2ea), colours::blueDark, active);
    if (name.startsWith("butn_blk-dialog-r"))
        return dialogButton(194, 62, juce::Colour(0xff4e4e4e), juce::Colour(0xff2a2a2a), active);
    // Twice as wide as the "-r" button and with the same two colours, so the two can stand in the
    // same dialog.
    if (name.startsWith("butn_blk-dialog-long"))
        return dialogButton(388, 62, juce::Colour(0xff4e4e4e), juce::Colour(0xff2a2a2a), active);
    if (name.startsWith("butn_iphone-dialog"))
        return dialogButton(194, 62, juce::Colour(0xff606060), juce::Colour(0xff3a3a3a), active);
    if (name == "BlueButton" || name == "BlueButtonDisabled")
        return make(18, 18,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The two states are told apart by the name itself, not by the parsed
                        // state. The disc is 14 across inside the 18-pixel picture.
                        g.setColour(name == "BlueButton" ? colours::accent : juce::Colour(0xff5a5a5a));
                        g.fillEllipse(r.reduced(2));
                    });
    if (name.startsWith("ShareTableButton_") || name == "share_button_background")
        return make(516, 72,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // A pressed row is painted in accent colours at 45 per cent opacity, so
                        // the surface behind it still shows. The normal row and
                        // "share_button_background" are opaque.
                        if (name.endsWith("_Down"))
                            fillVertical(g, r, colours::accent.withAlpha(0.45f), colours::accentDark.withAlpha(0.45f));
                        else
                            fillVertical(g, r, juce::Colour(0xff303030), juce::Colour(0xff2a2a2a));
                    });
    if (name.startsWith("butn_tool"))
        return make(88, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto body = r.reduced(5);
                        // Read from the name because parseState cuts "-clear" off and leaves the
                        // state normal, which would make this one look like the plain button. It
                        // is an outline with nothing inside.
                        if (name.endsWith("-clear"))
                        {
                            g.setColour(juce::Colours::white.withAlpha(0.14f));
                            g.drawRoundedRectangle(body.reduced(1), 14, 1.5f);
                        }
                        else if (active)
                            sunkenWell(g, body, 14);
                        else
                        {
                            dropShadow(g, body, 14, 3, 0.5f, {0, 1.5f});
                            raisedBody(g, body, 14, juce::Colour(0xff4a4a4a), juce::Colour(0xff303030));
                        }
                    });
    if (name == "butn_add_custom")
        return make(88, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { drawGlyph(g, "dashedPlus", r.reduced(10), colours::glyph); });

    // Phone buttons.
    if (name.startsWith("butn_b"))
    {
        // Part of a name mapped to its glyph and caption. A key may stand anywhere in the name,
        // since these names place it after either "-" or "_". The first key found wins, so a new
        // one must not be contained in the other names.
        static const std::pair<const char*, std::pair<const char*, const char*>> bar[] = {
            {"adjust", {"sliders", "Adjust"}}, {"get", {"picture", "Photo"}}, {"orig", {"beforeAfter", "Original"}},
            {"reset", {"reset", "Reset"}},     {"save", {"save", "Save"}},    {"style", {"brush", "Styles"}},
            {"share", {"shareOut", "Share"}},  {"info", {"info", "Info"}},
        };
        // Has to come before the "_phone" test that follows, because most of these names end in
        // "_phone" too and would otherwise be looked up as round buttons. If no key fits, the name
        // simply carries on to the later branches.
        for (const auto& [key, art] : bar)
            if (name.contains(key))
                return phoneBarButton(art.first, art.second, name.contains("down"));
    }
    if (name.endsWith("_phone") || name.endsWith("_phone-down") || name.endsWith("_phone_down"))
    {
        // Takes the part between "butn_" and the last "_phone", which drops a state word after it:
        // "butn_undo_phone-down" gives "undo". The ending is then added again, because the glyph
        // table stores these entries as "undo_phone" and the like.
        const juce::String base =
            name.fromFirstOccurrenceOf("butn_", false, false).upToLastOccurrenceOf("_phone", false, false);
        const juce::String glyph = glyphForBase(base.endsWith("_crop") ? "edit_crop_phone" : base + "_phone");
        // An unknown name is not drawn as an empty disc; it continues to the branches below.
        if (glyph.isNotEmpty())
            return phoneRoundButton(glyph, name.contains("down"));
    }

    // Badges drawn over placed items and thumbnails.
    if (name == "butn_close" || name == "butn_edit" || name == "butn_clone" || name == "butn_lock" ||
        name == "butn_unlock" || name == "butn_reset")
        return badge(glyphForBase(name.fromFirstOccurrenceOf("butn_", false, false)), colours::glyphHover);
    if (name.startsWith("butn_favorite"))
        return make(46, 46,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // A half-transparent black copy one pixel lower serves as the shadow and
                        // must come first. The same choice between the filled and the outlined
                        // star is repeated for both, so that shadow and star have the same shape.
                        drawGlyph(g, active ? "starFilled" : "star", r.reduced(4).translated(0, 1),
                                  juce::Colours::black.withAlpha(0.5f));
                        drawGlyph(g, active ? "starFilled" : "star", r.reduced(4),
                                  active ? colours::warm : colours::glyph);
                    });
    if (name.startsWith("butn_randcolor"))
        return make(46, 46,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto disc = r.reduced(5);
                        const juce::Colour quarters[] = {juce::Colour(0xffc8564a), juce::Colour(0xffd9b14a),
                                                         juce::Colour(0xff4aa36a), juce::Colour(0xff4a7cc8)};
                        for (int i = 0; i < 4; ++i)
                        {
                            juce::Path wedge;
                            // JUCE measures these angles clockwise from the top, so the first
                            // colour fills the upper right quarter and the rest follow clockwise.
                            // The inner size of 0 makes each wedge reach the centre.
                            wedge.addPieSegment(disc, (float)i * juce::MathConstants<float>::halfPi,
                                                (float)(i + 1) * juce::MathConstants<float>::halfPi, 0);
                            g.setColour(quarters[i]);
                            g.fillPath(wedge);
                        }
                        // The ring is drawn over the wedges to cover their outer edge. When active
                        // it changes colour and is also thicker, 3 pixels instead of 2.
                        g.setColour(active ? colours::accent : juce::Colours::white.withAlpha(0.75f));
                        g.drawEllipse(disc.reduced(1), active ? 3.0f : 2.0f);
                    });
    if (name == "Notify_Number_Circle" || name == "Thumbnail_Number-Circle")
    {
        const bool notify = name.startsWith("Notify");
        return make(notify ? 40 : 60, notify ? 40 : 59,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // Uses the shorter side because one of the two pictures is not square: 60
                        // by 59 gives a circle of 53, and 40 by 40 gives 34. No number is drawn,
                        // just the circle that carries it.
                        const float side = juce::jmin(r.getWidth(), r.getHeight()) - 6;
                        const auto disc = r.withSizeKeepingCentre(side, side);
                        dropShadow(g, disc, side / 2, 2, 0.5f, {0, 1});
                        g.setColour(notify ? colours::alert : juce::Colour(0xff2a2a2a));
                        g.fillEllipse(disc);
                        g.setColour(juce::Colours::white.withAlpha(0.9f));
                        g.drawEllipse(disc.reduced(1.5f), 2.5f);
                    });
    }
    if (name.startsWith("open_circle_"))
        return make(40, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(colours::glyph);
                        g.drawEllipse(r.reduced(3), 2.5f);
                        // The digit comes from the last character of the name, so "open_circle_2"
                        // shows 2. A number of two digits would lose its first one.
                        drawLabel(g, name.getLastCharacters(1), r, 20, colours::text, true);
                    });
    if (name.startsWith("check_box_"))
    {
        const bool circle = name.contains("circle");
        // The underscore in the test is essential: "_inactive" ends in "active" but not in
        // "_active", so unchecked boxes are correctly told apart.
        const bool on = name.endsWith("_active");
        return make(40, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto box = r.reduced(5);
                        juce::Path shape;
                        // The shape is built once as a path, so the fill and the outline agree
                        // whether it is a circle or a rounded square.
                        if (circle)
                            shape.addEllipse(box);
                        else
                            shape.addRoundedRectangle(box, 6);
                        g.setColour(on ? colours::accent : colours::well);
                        g.fillPath(shape);
                        g.setColour(on ? colours::accentLight : juce::Colour(0xff6a6a6a));
                        g.strokePath(shape, juce::PathStrokeType(2.0f));
                        if (on)
                            drawGlyph(g, "check", box.reduced(4), juce::Colours::white);
                    });
    }
    if (name.startsWith("swipe_dot_"))
        return make(16, 16,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The names end in "active" and "normal", and the active dot differs by
                        // brightness alone; both have the same size, so the row does not shift
                        // when the page changes.
                        g.setColour(name.endsWith("active") ? colours::glyphHover : juce::Colour(0xff5e5e5e));
                        g.fillEllipse(r.reduced(3));
                    });
    if (name == "swipe_bars")
        return make(80, 12,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(juce::Colour(0xff8a8a8a));
                        g.fillRoundedRectangle(r.reduced(4, 3), 3);
                    });
    if (name.startsWith("crop-circle-"))
    {
        // l.r: top-left corner, l.l: top-right, u.r: bottom-left, u.l: bottom-right. The panel
        // draws each at a third of its size centred on the corner: the knob sits on the corner and
        // the bracket runs along the two edges, about as thick as the 3-pixel border.
        const bool leftCorner = name.endsWith(".r");
        const bool topCorner = name.contains("-l.");
        return make(60, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float>)
                    {
                        const float cx = 30.0f, cy = 30.0f;
                        // The free ends of the bracket point from the corner into the picture
                        // area. For "crop-circle-l.r", the top-left corner, both are 58, so the
                        // arms run right and down from the centre at 30, 30. An opposite corner
                        // uses 2 to turn the arm round.
                        const float ex = leftCorner ? 58.0f : 2.0f, ey = topCorner ? 58.0f : 2.0f;
                        juce::Path bracket;
                        bracket.startNewSubPath(ex, cy);
                        bracket.lineTo(cx, cy);
                        bracket.lineTo(cx, ey);
                        g.setColour(juce::Colours::black.withAlpha(0.55f));
                        // The dark stroke is 4 pixels wider than the white one and lies under it,
                        // leaving a 2-pixel edge on each side that stands out on bright photos.
                        // Butt ends stop both strokes at the same point.
                        g.strokePath(bracket, juce::PathStrokeType(14.0f, juce::PathStrokeType::mitered,
                                                                   juce::PathStrokeType::butt));
                        g.setColour(juce::Colours::white);
                        // At a third of the size this 10-pixel line comes out at about 3.3 pixels.
                        g.strokePath(bracket, juce::PathStrokeType(10.0f, juce::PathStrokeType::mitered,
                                                                   juce::PathStrokeType::butt));
                        g.setColour(juce::Colours::black.withAlpha(0.55f));
                        // The knob is painted after the bracket and hides its bend. Three discs of
                        // 30, 24 and 12 pixels share one centre and go from largest to smallest,
                        // which gives a dark edge, a white ring and an accent core.
                        g.fillEllipse(cx - 15, cy - 15, 30, 30);
                        g.setColour(juce::Colours::white);
                        g.fillEllipse(cx - 12, cy - 12, 24, 24);
                        g.setColour(colours::accent);
                        g.fillEllipse(cx - 6, cy - 6, 12, 12);
                    });
    }
    if (name == "ImageListBorder")
        return make(108, 108,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(colours::accent);
                        // The 4-pixel line centred 2.5 pixels in covers 0.5 to 4.5, and the thin
                        // one at 5.5 covers 5 to 6, so the second line shows as a separate
                        // highlight inside the first. The middle of the picture stays transparent.
                        g.drawRoundedRectangle(r.reduced(2.5f), 8, 4.0f);
                        g.setColour(colours::accentLight.withAlpha(0.5f));
                        g.drawRoundedRectangle(r.reduced(5.5f), 6, 1.0f);
                    });

    // Boxes, windows and placeholders.
    if (name == "activity-window" || name == "activity-window2")
        return make(472, 338, [&](juce::Graphics& g, juce::Rectangle<float> r) { darkBox(g, r, 22, 10); });
    if (name == "activity-window_small")
        return make(190, 104, [&](juce::Graphics& g, juce::Rectangle<float> r) { darkBox(g, r, 16, 6); });
    if (name == "Activity_Indicator" || name == "Activity_Indicator_Still")
        return make(
            64, 64,
            [&](juce::Graphics& g, juce::Rectangle<float> r)
            {
                const bool still = name.endsWith("Still");
                for (int i = 0; i < 12; ++i)
                {
                    // Twelve spokes at steps of 30 degrees. Each is described pointing straight up
                    // from the origin, between 16 and 27 pixels out, and then turned and moved
                    // into place.
                    const float a = (float)i * juce::MathConstants<float>::twoPi / 12.0f;
                    juce::Path spoke;
                    spoke.addRoundedRectangle(-2.5f, -27, 5, 11, 2.5f);
                    // The rotation has to come before the move. Turned after the move, a spoke
                    // would swing round the corner of the picture and not round its centre.
                    spoke.applyTransform(juce::AffineTransform::rotation(a).translated(r.getCentreX(), r.getCentreY()));
                    // In the moving version alpha rises from 0.15 for the first spoke to exactly 1
                    // for the last, since i reaches 11. The still version gives each spoke the
                    // same 0.45, so no direction is suggested.
                    g.setColour(colours::glyphHover.withAlpha(still ? 0.45f : 0.15f + 0.85f * (float)i / 11.0f));
                    g.fillPath(spoke);
                }
            });
    if (name == "box_big" || name == "box_big_drag_here" || name == "box_small")
    {
        const int size = name == "box_small" ? 60 : 116;
        return make(size, size,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        sunkenWell(g, r.reduced(3), 10);
                        juce::Path outline;
                        outline.addRoundedRectangle(r.reduced(9), 7);
                        // Six pixels of dash, then five of gap. The length passed below is the
                        // number of entries in this array and has to be even, as dashes and gaps
                        // come in pairs.
                        const float dash[] = {6, 5};
                        juce::Path dashes;
                        // Produces the outlines of the dashes as closed shapes in the second path,
                        // which is why they are filled afterwards and not stroked.
                        juce::PathStrokeType(1.6f).createDashedStroke(dashes, outline, dash, 2);
                        g.setColour(juce::Colours::white.withAlpha(0.22f));
                        g.fillPath(dashes);
                        if (name == "box_big_drag_here")
                            drawGlyph(g, "picture+plus", r.withSizeKeepingCentre(52, 52), colours::glyphDim);
                    });
    }
    if (name == "drag-image-here" || name == "drag-image-here_smaller")
    {
        // One branch serves both sizes, and the small one has narrower insets, corners, dashes and
        // lines. Its 100 pixels hold the glyph but no text.
        const bool small = name.endsWith("smaller");
        return make(
            small ? 100 : 480, small ? 100 : 320,
            [&](juce::Graphics& g, juce::Rectangle<float> r)
            {
                juce::Path outline;
                outline.addRoundedRectangle(r.reduced(small ? 5.0f : 8.0f), small ? 10.0f : 22.0f);
                const float dash[] = {small ? 6.0f : 14.0f, small ? 5.0f : 9.0f};
                juce::Path dashes;
                juce::PathStrokeType(small ? 2.0f : 3.0f).createDashedStroke(dashes, outline, dash, 2);
                // The translucent ground is painted after the dashes have been calculated but
                // before they are filled, so the dashes lie on top. It uses the same inset and
                // corner as the outline and must be kept equal to it.
                g.setColour(juce::Colours::black.withAlpha(0.25f));
                g.fillRoundedRectangle(r.reduced(small ? 5.0f : 8.0f), small ? 10.0f : 22.0f);
                g.setColour(juce::Colours::white.withAlpha(0.35f));
                g.fillPath(dashes);
                if (small)
                    drawGlyph(g, "picture+plus", r.withSizeKeepingCentre(48, 48), colours::glyphDim);
                else
                {
                    // Fixed positions for the 480 by 320 size: the glyph's 100-pixel box starts at
                    // 190, which centres it, and both captions use the full width.
                    drawGlyph(g, "picture+plus", juce::Rectangle<float>(190, 70, 100, 100), colours::glyph);
                    drawLabel(g, "Drag an image here", juce::Rectangle<float>(0, 190, 480, 50), 30, colours::text);
                    // Shown at about half size: the dim grey was unreadable on the box.
                    drawLabel(g, "or use Get Photo", juce::Rectangle<float>(0, 236, 480, 40), 25, colours::glyph);
                }
            });
    }
    if (name == "get-photo" || name == "get-photo-down")
        return make(320, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto body = r.reduced(4, 6);
                        if (!active)
                            dropShadow(g, body, 14, 3, 0.5f, {0, 1.5f});
                        // Uses the accent gradient that other controls use for their active state,
                        // since this button always stands out. Pressed, it becomes darker and
                        // loses the shadow, while the glyph and caption stay white.
                        raisedBody(g, body, 14, active ? colours::accentDark : raisedTop(true),
                                   active ? colours::accentDark.darker(0.3f) : raisedBottom(true));
                        drawGlyph(g, "picture", juce::Rectangle<float>(34, 22, 44, 44), juce::Colours::white);
                        drawLabel(g, "Get Photo", juce::Rectangle<float>(88, 6, 210, 76), 30, juce::Colours::white,
                                  true);
                    });
    if (name == "getPhotoLabel" || name == "randomizeLabel")
    {
        // Captions on a transparent ground with no button behind them. The two differ in text,
        // size and letter height, all chosen by this flag.
        const bool getPhoto = name == "getPhotoLabel";
        return make(getPhoto ? 360 : 200, getPhoto ? 48 : 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r) {
                        drawLabel(g, getPhoto ? "Open a photo to begin" : "Randomize", r, getPhoto ? 26.0f : 22.0f,
                                  colours::glyph);
                    });
    }
    if (name.startsWith("Deziriraro_Wizard_Page_1"))
    {
        Art art;
        // The ending selects the size and shape of the page, and welcomePage adapts its layout to
        // it. A name without one of the two endings gets the wide 1360 by 954 page.
        if (name.endsWith("_Phone"))
        {
            // The page is painted opaque from edge to edge, so the background given here does not
            // show; the copy is made for its RGB format.
            art.image = opaque(welcomePage(640, 1136), colours::panelDark);
            art.jpeg = true;
        }
        else if (name.endsWith("_iPad"))
            art.image = welcomePage(1024, 768);
        else
        {
            art.image = opaque(welcomePage(1360, 954), colours::panelDark);
            art.jpeg = true;
        }
        return art;
    }

    // Header tabs and their fillers.
    if (name.startsWith("tab-adjust") || name.startsWith("tab-grain") || name.startsWith("tab-style") ||
        name.startsWith("tab-tint"))
    {
        // The order does not matter, since the four beginnings exclude each other. The caption
        // comes from the start of the name and the look from the shared flag, so a tab and its
        // "-active" form keep the same text.
        const juce::String caption = name.startsWith("tab-adjust")  ? "Adjust"
                                     : name.startsWith("tab-grain") ? "Grain"
                                     : name.startsWith("tab-style") ? "Style"
                                                                    : "Tint";
        return captionTab(caption, active);
    }
    if (name == "tab-border-filler" || name == "tab-layers-filler")
        return make(8, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        fillVertical(g, r, juce::Colour(0xff2a2a2a), juce::Colour(0xff202020));
                        g.setColour(juce::Colour(0xff3a3a3a));
                        g.fillRect(r.withTop(r.getBottom() - 2));
                    });
    if (name == "tab_breaker_bar_gradient")
        return make(16, 16,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        fillVertical(g, r, juce::Colour(0xff3a3a3a), juce::Colour(0xff242424));
                        g.setColour(colours::edgeDark);
                        g.fillRect(r.withHeight(1));
                    });
    if (name == "tab_breaker_bar_dot") // the splitter's grip, shown 6 x 6 at the bar's centre
        return make(12, 12,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(juce::Colours::black.withAlpha(0.6f));
                        // The dark copy one pixel lower must come first, so that it remains
                        // visible as a shadow beneath the lighter dot.
                        g.fillEllipse(r.reduced(2.0f).translated(0.0f, 1.0f));
                        g.setColour(juce::Colour(0xff9a9a9a));
                        g.fillEllipse(r.reduced(2.0f));
                    });
    if (name == "notifyTab_tab")
        return make(140, 56,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.saveState();
                        g.reduceClipRegion(r.toNearestInt());
                        // Made taller than the picture in the same way as the header tabs: it
                        // begins at row 4 and ends at 74, so its lower curves, which begin at row
                        // 60, lie below the 56 visible rows and the bottom is cut straight.
                        raisedBody(g, r.reduced(2, 0).withTrimmedTop(4).withHeight(70), 14, juce::Colour(0xff4a4a4a),
                                   juce::Colour(0xff333333));
                        g.restoreState();
                        shadedGlyph(g, "bell", juce::Rectangle<float>(50, 10, 40, 40), colours::glyph, false);
                    });

    // The layer panel.
    if (name.startsWith("layer_layer_") || name.startsWith("sublayer_fx_"))
    {
        // Read from the name, since "_selected" is not one of the state words that parseState
        // knows. The other rows end in "_inactive", and any ending but "_selected" gives the
        // unselected look.
        const bool selected = name.endsWith("_selected");
        const bool sub = name.startsWith("sublayer");
        // Sublayers are 52 high, large layers 160 and the others 112. The sublayer test comes
        // first, so a sublayer gets its height whatever else its name holds.
        const int height = sub ? 52 : name.contains("large") ? 160 : 112;
        return make(520, height,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        if (selected)
                            fillVertical(g, r, juce::Colour(0xff24505e), juce::Colour(0xff1c3f4a));
                        else
                            fillVertical(g, r, sub ? juce::Colour(0xff2b2b2b) : juce::Colour(0xff363636),
                                         sub ? juce::Colour(0xff262626) : juce::Colour(0xff2d2d2d));
                        if (selected)
                        {
                            // A 6-pixel accent stripe on the left marks the chosen row as well as
                            // the tinted ground. The light top line and dark bottom line come
                            // after it and run across it, so rows are separated in either state.
                            g.setColour(colours::accent);
                            g.fillRect(r.withWidth(6));
                        }
                        g.setColour(juce::Colours::white.withAlpha(0.07f));
                        g.fillRect(r.withHeight(1));
                        g.setColour(colours::edgeDark);
                        g.fillRect(r.withTop(r.getBottom() - 2));
                    });
    }
    if (name == "layer_bar_top" || name == "layer_bar_footer")
        return make(520, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The same two colours as "ui_butn-bar", so the header and footer of the
                        // layer panel match the main button bar.
                        fillVertical(g, r, juce::Colour(0xff424242), juce::Colour(0xff2e2e2e));
                        g.setColour(juce::Colours::white.withAlpha(0.12f));
                        g.fillRect(r.withHeight(1));
                        g.setColour(colours::edgeDark);
                        g.fillRect(r.withTop(r.getBottom() - 2));
                    });
    if (name == "layerBackground")
        return make(520, 800,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { fillVertical(g, r, juce::Colour(0xff2c2c2c), juce::Colour(0xff242424)); });
    if (name == "layer_name_bkgnd")
        return make(200, 44, [&](juce::Graphics& g, juce::Rectangle<float> r) { sunkenWell(g, r.reduced(2, 4), 6); });
    if (name == "layer_thumbnail")
        return make(88, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        sunkenWell(g, r.reduced(4), 6);
                        g.setColour(juce::Colours::white.withAlpha(0.18f));
                        // The light frame is inset by half a pixel more than the well, which puts
                        // its one-pixel line just inside the edge of the well.
                        g.drawRoundedRectangle(r.reduced(4.5f), 6, 1.0f);
                    });
    if (name == "layer_grippers")
        return make(20, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { drawGlyph(g, "grip", r, juce::Colour(0xff8a8a8a)); });
    if (name == "layer_show" || name == "layer_hide" || name == "layer_dim")
        return make(40, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The closed eye is for hidden layers alone. The dimmed layer keeps the
                        // open eye in a grey tone, so shape and brightness together tell the three
                        // apart.
                        const bool hidden = name == "layer_hide";
                        shadedGlyph(g, hidden ? "eyeClosed" : "eye", r.reduced(5),
                                    name == "layer_show" ? colours::glyphHover : colours::glyphDim, false);
                    });
    if (name.startsWith("layer_link"))
        return make(40, 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { shadedGlyph(g, "link", r.reduced(6), active ? colours::accent : colours::glyphDim, false); });
    // Both names are handled at a size of 32 instead of the 40 used for the other layer marks, and
    // they differ just in the glyph.
    if (name == "layer_lock" || name == "layer_unlock")
        return make(32, 32,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    { shadedGlyph(g, name == "layer_lock" ? "lock" : "unlock", r.reduced(4), colours::glyph, false); });

    // Phone layer list.
    if (name == "Phone_Layer_Add_Photo")
        return make(120, 120,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // The dashed frame is drawn first in the dim colour, then the picture
                        // glyph over its middle in the brighter one, moved up by 2 pixels.
                        drawGlyph(g, "dashedPlus", r.reduced(10), colours::glyphDim);
                        drawGlyph(g, "picture", r.withSizeKeepingCentre(44, 44).translated(0, -2), colours::glyph);
                    });
    if (name == "Phone_Layer_Background_Text" || name == "Phone_Layer_Foreground_Text")
        return make(
            240, 40,
            [&](juce::Graphics& g, juce::Rectangle<float> r)
            { drawLabel(g, name.contains("Background") ? "Background" : "Foreground", r, 22, colours::glyph, true); });
    if (name == "Phone_Layer_Close")
        return make(44, 44,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(juce::Colours::black.withAlpha(0.55f));
                        g.fillEllipse(r.reduced(3));
                        drawGlyph(g, "close", r.withSizeKeepingCentre(20, 20), colours::glyphHover);
                    });
    if (name == "Phone_Layer_Selected")
        return make(240, 120,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // A faint accent fill with a stronger outline over it. The fill is 18 per
                        // cent opaque, so the row's content remains visible whether this lies
                        // above or below it.
                        g.setColour(colours::accent.withAlpha(0.18f));
                        g.fillRoundedRectangle(r.reduced(3), 12);
                        g.setColour(colours::accent);
                        g.drawRoundedRectangle(r.reduced(3), 12, 3.0f);
                    });

    // The share pop-up.
    if (name == "share_TitleBar_Top")
        return make(600, 88,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.saveState();
                        g.reduceClipRegion(r.toNearestInt());
                        // The bar is extended by 20 pixels below the picture, more than its
                        // 16-pixel corner, so it is rounded at the top and straight at the bottom
                        // where the next piece joins it.
                        raisedBody(g, r.withHeight(r.getHeight() + 20), 16, juce::Colour(0xff464646),
                                   juce::Colour(0xff2c2c2c));
                        g.restoreState();
                    });
    if (name.startsWith("share_scrollview_background"))
    {
        // The plain and "_middle" names have neither ending, and both get the open, 40-pixel
        // middle piece. The two end pieces are 24 high.
        const bool top = name.endsWith("_top"), bottom = name.endsWith("_bottom");
        return make(600, top || bottom ? 24 : 40,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // An open side is pushed 30 pixels past the picture, more than twice the
                        // corner radius of 14. The border line along that side is outside the
                        // clip, so the pieces can be stacked without seams.
                        auto body = r;
                        if (!top)
                            body = body.withTop(-30);
                        if (!bottom)
                            body = body.withBottom(r.getBottom() + 30);
                        g.saveState();
                        g.reduceClipRegion(r.toNearestInt());
                        g.setColour(colours::edgeDark);
                        g.fillRoundedRectangle(body, 14);
                        g.setColour(juce::Colour(0xff2b2b2b));
                        g.fillRoundedRectangle(body.reduced(1), 13);
                        g.restoreState();
                    });
    }
    if (name == "share_brushed_metal" || name == "BackgroundTile")
    {
        // Seeded, tileable grain: brushed horizontally for the metal, even for the tile.
        const int size = name == "BackgroundTile" ? 128 : 256;
        Art art;
        // The picture is not cleared, as the loops below write each pixel. It is RGB, so the
        // texture has no transparency.
        art.image = juce::Image(juce::Image::RGB, size, size, false, juce::SoftwareImageType());
        const bool brushed = name == "share_brushed_metal";
        // The seed is fixed, so each run gives the same texture. The result depends on the order
        // in which numbers are taken: inserting or removing a call to the generator changes the
        // whole picture.
        juce::Random random(name == "BackgroundTile" ? 7 : 11);
        std::vector<float> rows((size_t)size);
        // One value per row, taken before any pixel. They are drawn for the even tile as well,
        // where they are not used in the shade but still decide which numbers its pixels receive.
        for (auto& v : rows)
            v = random.nextFloat();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float n = random.nextFloat();
                // The brushed look comes from giving 60 per cent of the shade to a value shared by
                // the whole row, which makes level streaks that continue across the left and right
                // joins. The plain tile uses independent values, so no join stands out.
                const float v = brushed ? 0.6f * rows[(size_t)y] + 0.4f * n : n;
                // Since v lies between 0 and 1, the metal varies by at most 5 round 48 and the
                // tile by at most 3 round 38. The levels stay within 43 to 53 and 35 to 41, far
                // from the limits of the 8-bit type they are cast to.
                const int level = (brushed ? 0x30 : 0x26) + (int)std::lround((v - 0.5f) * (brushed ? 10.0f : 6.0f));
                art.image.setPixelAt(x, y, juce::Colour((juce::uint8)level, (juce::uint8)level, (juce::uint8)level));
            }
        return art;
    }
    if (name == "share_CloseButton")
        return make(60, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        g.setColour(juce::Colours::black.withAlpha(0.4f));
                        // A translucent disc of 44 pixels in a picture of 60. The clear border
                        // adds to the area of the picture without making the button look larger.
                        g.fillEllipse(r.reduced(8));
                        drawGlyph(g, "close", r.withSizeKeepingCentre(26, 26), colours::glyphHover);
                    });
    if (name == "share_unknown_app_icon")
        return make(60, 60,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // This name is answered here before the icon path is reached. That path
                        // draws the other share icons on the same plate with the same glyph size
                        // but in a brighter colour.
                        raisedBody(g, r.reduced(4), 12, juce::Colour(0xff4a4a4a), juce::Colour(0xff303030));
                        drawGlyph(g, "question", r.withSizeKeepingCentre(30, 30), colours::glyph);
                    });

    // Tool-group panels.
    if (name == "tool_divider_1" || name == "tool_divider_2or4" || name == "tool_divider_3")
    {
        // "_1" and "_3" give their own number, and "tool_divider_2or4" is drawn with two wells.
        const int slots = name.endsWith("_1") ? 1 : name.endsWith("_3") ? 3 : 2;
        return make(508, 94,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        const auto panel = r.reduced(2);
                        raisedBody(g, panel, 14, juce::Colour(0xff3a3a3a), juce::Colour(0xff2c2c2c));
                        // From the panel width of 504, 12 pixels are kept free at each side and 12
                        // between wells, and the rest is shared equally: one well is 480 wide, two
                        // are 234 each and three are 152 each.
                        const float slotWidth = (panel.getWidth() - 24.0f - 12.0f * (float)(slots - 1)) / (float)slots;
                        for (int i = 0; i < slots; ++i)
                            sunkenWell(g,
                                       juce::Rectangle<float>(panel.getX() + 12 + (float)i * (slotWidth + 12),
                                                              panel.getY() + 40, slotWidth, 38),
                                       8);
                    });
    }
    if (name == "eyedropper_cursor")
        return make(32, 32,
                    [&](juce::Graphics& g, juce::Rectangle<float> r)
                    {
                        // Four black copies, each moved by one pixel along a diagonal, surround
                        // the white glyph drawn last. The dark outline keeps the pointer visible
                        // on light and dark pictures alike.
                        for (float dx : {-1.0f, 1.0f})
                            for (float dy : {-1.0f, 1.0f})
                                drawGlyph(g, "dropper", r.translated(dx, dy), juce::Colours::black);
                        drawGlyph(g, "dropper", r, juce::Colours::white);
                    });
    // An Art without a valid image is the sign for "no piece by this name", which sends
    // renderInterfaceArt on to the icon families.
    return {};
}

/** The size of an icon of a family, from its name. */
juce::Point<int> iconSize(const juce::String& name)
{
    // Goes by the beginning of the full name, not by the glyph, so icons of one family share a
    // size even when they show different glyphs. This family is wide because its icons are drawn
    // by tabIcon.
    if (name.startsWith("icon_Mtab_"))
        return {100, 54};
    // Written without a separator at the end, so it covers both "icon_tab_" and "icon_tab-". The
    // "icon_Mtab_" names do not begin this way.
    if (name.startsWith("icon_tab"))
        return {48, 48};
    if (name.startsWith("icon_segment_") || name.startsWith("share_"))
        return {60, 60};
    if (name.startsWith("tool_M_"))
        return {name.contains("lessSpace") ? 60 : 70, 88};
    // Just the "-2" forms of the coloured reset icons are small. "tool_reset-blue" and
    // "tool_reset-grey" do not match and take the general size below.
    if (name.startsWith("tool_reset-blue-2") || name.startsWith("tool_reset-grey-2"))
        return {60, 60};
    return {88, 88};
}

/** The family prefix of an icon name, or empty when the name is not an icon. */
juce::String iconPrefix(const juce::String& name)
{
    // "tool_M_" has to stand before "tool_". The other way round, "tool_M_add" would lose just
    // "tool_" and leave "M_add", which has no entry in the glyph table. A longer prefix added here
    // must likewise precede any shorter one that it begins with.
    for (const char* prefix : {"tool_M_", "tool_", "icon_Mtab_", "icon_tab_", "icon_tab-", "icon_segment_",
                               "icon_tool_", "icon-", "share_", "tab_"})
        if (name.startsWith(prefix))
            return prefix;
    // The whole name acts as the prefix, since its glyph is fixed. What may follow it is a state
    // word, and that has already been read from the full name.
    if (name.startsWith("Ellipse_New_Toolbar"))
        return "Ellipse_New_Toolbar";
    return {};
}
} // namespace

// Gives access to the list by reference, without a copy. The list is built during static
// initialisation, so it must not be asked for by another file's static initialiser, which may run
// earlier.
const juce::StringArray& interfaceArtNames()
{
    return names;
}

// Draws one picture for a name, or returns an Art whose image is invalid when the name is unknown,
// so callers need to check the image before using it. Names are not compared with the list above,
// and a name outside it is drawn too if a branch or a glyph fits.
Art renderInterfaceArt(const juce::String& name)
{
    const Parsed parsed = parseState(name);
    // The pieces come first because many of them share a beginning with an icon family, such as
    // "tool_divider_1" or "share_TitleBar_Top". The image's validity, not a separate flag, decides
    // whether the search ends here.
    if (Art piece = renderPiece(name, parsed); piece.image.isValid())
        return piece;

    const juce::String prefix = iconPrefix(name);
    if (prefix.isEmpty())
        return {};
    // Parsed again without the prefix, because the glyph can itself look like a state word. In
    // "tool_light" the ending "_light" would be cut off and leave "tool"; after the prefix is
    // removed, "light" has no underscore before it and survives as the key.
    juce::String base = parseState(name.substring(prefix.length())).base;
    juce::String glyph;
    if (prefix == "Ellipse_New_Toolbar")
        glyph = "ellipse+plus";
    else if (prefix == "tab_")
        glyph = base == "diagnol" ? "diagonal" : base == "light" ? "bulb" : "";
    else
        glyph = glyphForBase(base);
    // A recognised prefix is not enough; without a glyph the call fails visibly and does not
    // return a blank picture.
    if (glyph.isEmpty())
        return {};

    const auto size = iconSize(name);
    return make(size.x, size.y,
                [&](juce::Graphics& g, juce::Rectangle<float> r)
                {
                    // The branches are chosen by the full name, and the state matters in the tab
                    // and tool styles alone. Segment, coloured reset and share icons look the same
                    // whatever state word they carry.
                    if (name.startsWith("icon_Mtab_"))
                        tabIcon(g, r, glyph, parsed.state);
                    else if (name.startsWith("icon_segment_"))
                        shadedGlyph(g, glyph, r.reduced(10), base.endsWith("2") ? colours::glyphHover : colours::glyph,
                                    false);
                    else if (name.startsWith("tool_reset-blue") || name.startsWith("tool_reset-grey"))
                        shadedGlyph(g, glyph, r.reduced(r.getWidth() * 0.22f),
                                    name.contains("blue") ? colours::accent : colours::glyphDim, false);
                    else if (name.startsWith("share_"))
                    {
                        // Share icons sit on a raised plate of 52 pixels, with the glyph in the
                        // middle 30.
                        raisedBody(g, r.reduced(4), 12, juce::Colour(0xff4a4a4a), juce::Colour(0xff303030));
                        drawGlyph(g, glyph, r.reduced(15), colours::glyphHover);
                    }
                    else
                        toolIcon(g, r, glyph, parsed.state, parsed.light, name.startsWith("icon_tab") ? 0.7f : 0.58f);
                });
}
} // namespace art
