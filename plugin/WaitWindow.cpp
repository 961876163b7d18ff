/*
 * Draws a small window with a moving bar and a Cancel button through Xlib and Xft, and turns its X
 * events into command numbers for a caller that polls. open connects to the display, fills a Parts
 * with the window and its drawing resources and maps it; close frees them and drops the Parts. A
 * non-null parts pointer is the one sign that a window exists. waitForCommand hands queued events
 * to Parts::handle, which repaints or returns an id, while advance moves the block and repaints
 * the bar alone. No picture is kept off screen, so an exposure redraws everything from the stored
 * colours, blockOffset and buttonPressed.
 */
#include "plugin/WaitWindow.h"

#include "plugin/PluginUtilities.h"

#include <X11/Xatom.h>
#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The controls in dialog units (x 1.5 across, x 1.625 down for the 8-point font), in pixels.
constexpr int barX = 16, barY = 10, barWidth = 243, barHeight = 23;
// The bar ends at 16 + 243 = 259, six pixels before the button, and the button ends at 316, which
// leaves the left margin's 16 pixels in a window 332 wide. Drawing and hit testing share these
// numbers.
constexpr int buttonX = 265, buttonY = 10, buttonWidth = 51, buttonHeight = 23;
/** The moving block: a quarter of the bar, stepping 12 pixels per tick. */
constexpr int blockWidth = barWidth / 4, blockStep = 12;
/** A caption button's width on the desktop the dialog was drawn for. */
constexpr int captionButtonWidth = 18;

unsigned long rgb(Display* display, unsigned red, unsigned green, unsigned blue)
{
    // X colour channels have 16 bits. Multiplying by 257 repeats the byte in both halves, so 255
    // becomes 65535 and 0 stays 0.
    XColor colour{};
    colour.red = (unsigned short)(red * 257);
    colour.green = (unsigned short)(green * 257);
    colour.blue = (unsigned short)(blue * 257);
    colour.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    return colour.pixel;
}

// The right and bottom edges are excluded: the button covers x 265 to 315, and 316 is already
// outside.
bool inside(int x, int y, int left, int top, int w, int h)
{
    return x >= left && y >= top && x < left + w && y < top + h;
}
} // namespace

// Owns the X resources of one open window but has no destructor, so WaitWindow::close has to free
// them before the object goes.
struct WaitWindow::Parts
{
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XftDraw* draw = nullptr;
    XftFont* font = nullptr;
    XftColor textColour{};
    Atom deleteWindow = None;
    unsigned long face = 0, barFrame = 0, barTrough = 0, block = 0, button = 0, buttonDown = 0, buttonFrame = 0,
                  buttonFrameDown = 0;
    // The block's right edge, counted from the inside left of the trough; it runs from 0, where
    // nothing shows, to 300.
    int blockOffset = 0;
    // True from a left press on the button until the left button is released anywhere.
    bool buttonPressed = false;

    void paint()
    {
        XSetForeground(display, gc, face);
        XFillRectangle(display, window, gc, 0, 0, WaitWindow::width, WaitWindow::height);
        paintBar();
        paintButton();
        XFlush(display);
    }

    void paintBar()
    {
        XSetForeground(display, gc, barFrame);
        // XDrawRectangle covers one pixel more than the width and height it is given, hence the
        // minus one; the fill below then stays inside the frame.
        XDrawRectangle(display, window, gc, barX, barY, barWidth - 1, barHeight - 1);
        XSetForeground(display, gc, barTrough);
        XFillRectangle(display, window, gc, barX + 1, barY + 1, barWidth - 2, barHeight - 2);
        // The block enters at the left and leaves at the right, then starts again.
        const int inner = barWidth - 2;
        // The block is clipped to the trough's 241 inner pixels. With blockOffset 12, start is -48
        // and pixels 0 to 11 show; with 300, start is 240 and a single pixel is left at the right
        // end.
        const int start = blockOffset - blockWidth;
        const int left = std::max(start, 0), right = std::min(start + blockWidth, inner);
        if (right > left)
        {
            XSetForeground(display, gc, block);
            XFillRectangle(display, window, gc, barX + 1 + left, barY + 1, unsigned(right - left), barHeight - 2);
        }
    }

    void paintButton()
    {
        XSetForeground(display, gc, buttonPressed ? buttonDown : button);
        XFillRectangle(display, window, gc, buttonX, buttonY, buttonWidth, buttonHeight);
        XSetForeground(display, gc, buttonPressed ? buttonFrameDown : buttonFrame);
        XDrawRectangle(display, window, gc, buttonX, buttonY, buttonWidth - 1, buttonHeight - 1);
        // Without a font or an Xft surface the button is drawn with no label and still takes
        // clicks.
        if (font == nullptr || draw == nullptr)
            return;
        static const char label[] = "Cancel";
        XGlyphInfo extents{};
        XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8*>(label), int(std::strlen(label)), &extents);
        // xOff is the advance width of the label, so a label 39 wide starts at 265 + 12 / 2 = 271.
        // Xft takes y as the baseline, which is why ascent and descent enter the vertical
        // centring.
        const int x = buttonX + (buttonWidth - extents.xOff) / 2;
        const int y = buttonY + (buttonHeight + font->ascent - font->descent) / 2;
        XftDrawStringUtf8(draw, &textColour, font, x, y, reinterpret_cast<const FcChar8*>(label),
                          int(std::strlen(label)));
    }

    /** The command an event gives, or 0. */
    int handle(XEvent& event)
    {
        switch (event.type)
        {
        case Expose:
            // count tells how many Expose events are still to follow; painting on the last one
            // redraws once per group.
            if (event.xexpose.count == 0)
                paint();
            return 0;
        case ButtonPress:
            if (event.xbutton.button == Button1 &&
                inside(event.xbutton.x, event.xbutton.y, buttonX, buttonY, buttonWidth, buttonHeight))
            {
                buttonPressed = true;
                paintButton();
                XFlush(display);
            }
            return 0;
        case ButtonRelease:
            if (event.xbutton.button != Button1 || !buttonPressed)
                return 0;
            buttonPressed = false;
            paintButton();
            XFlush(display);
            // The click counts only if the release is over the button too, so dragging off it
            // before letting go gives no command.
            return inside(event.xbutton.x, event.xbutton.y, buttonX, buttonY, buttonWidth, buttonHeight)
                       ? WaitWindow::cancelId
                       : 0;
        case KeyPress:
        {
            // Index 0 asks for the unshifted symbol, so Shift or Caps Lock does not change which
            // keys answer.
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Escape || key == XK_space)
                return WaitWindow::cancelId;
            if (key == XK_Return || key == XK_KP_Enter)
                return WaitWindow::okId;
            return 0;
        }
        case ClientMessage:
            // The close box only sends this message because setProperties registered the protocol.
            // The window stays up until the caller reacts to the id and calls close.
            return Atom(event.xclient.data.l[0]) == deleteWindow ? WaitWindow::cancelId : 0;
        default:
            return 0;
        }
    }

    /** The host window's client area on the screen, or the whole screen. */
    void hostArea(Window host, int& left, int& top, int& w, int& h) const
    {
        const int screen = DefaultScreen(display);
        left = 0;
        top = 0;
        w = DisplayWidth(display, screen);
        h = DisplayHeight(display, screen);
        XWindowAttributes attributes{};
        if (host == 0 || !XGetWindowAttributes(display, host, &attributes))
            return;
        Window child = 0;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame. Translating the host's own corner to the root window gives screen coordinates.
        XTranslateCoordinates(display, host, RootWindow(display, screen), 0, 0, &left, &top, &child);
        w = attributes.width;
        h = attributes.height;
    }

    void setProperties(Window host)
    {
        XStoreName(display, window, "Tamsor Plugin");
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        static const char title[] = "Tamsor Plugin";
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
        const Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        // Xlib expects format 32 data as an array of long, whatever its size on the machine; an
        // Atom has that size, so its address can be passed directly.
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&dialogType), 1);
        if (host != 0)
            XSetTransientForHint(display, window, host);
        // Above every other window: the program starts after the wait opens and its window would
        // otherwise cover the Cancel button. Set before mapping, where the window manager reads it.
        const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&above), 1);
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        // Without this protocol a window manager may close the window by cutting the client's
        // display connection.
        XSetWMProtocols(display, window, &deleteWindow, 1);
        // Fixed size, and the position chosen here rather than by the window manager.
        XSizeHints* hints = XAllocSizeHints();
        if (hints != nullptr)
        {
            // Equal minimum and maximum sizes rule out resizing, which the fixed drawing
            // coordinates rely on.
            hints->flags = PMinSize | PMaxSize | USPosition | PPosition;
            hints->min_width = hints->max_width = WaitWindow::width;
            hints->min_height = hints->max_height = WaitWindow::height;
            XSetWMNormalHints(display, window, hints);
            XFree(hints);
        }
        XWMHints* focus = XAllocWMHints();
        if (focus != nullptr)
        {
            focus->flags = InputHint;
            // Asks the window manager for keyboard focus, without which Escape and Return would
            // not arrive here.
            focus->input = True;
            XSetWMHints(display, window, focus);
            XFree(focus);
        }
    }
};

WaitWindow::WaitWindow() = default;

WaitWindow::~WaitWindow()
{
    close();
}

bool WaitWindow::isOpen() const
{
    return parts != nullptr;
}

bool WaitWindow::open(unsigned long hostWindow)
{
    // A second open first frees the earlier window and its connection.
    close();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    // Created only after the connection succeeded, so a failed open leaves isOpen false and
    // waitForCommand merely sleeping.
    parts = std::make_unique<Parts>();
    Parts& p = *parts;
    p.display = display;
    const int screen = DefaultScreen(display);

    int left = 0, top = 0, areaWidth = 0, areaHeight = 0;
    p.hostArea(Window(hostWindow), left, top, areaWidth, areaHeight);
    p.face = rgb(display, 240, 240, 240);
    p.barFrame = rgb(display, 188, 188, 188);
    p.barTrough = rgb(display, 230, 230, 230);
    p.block = rgb(display, 6, 176, 37);
    p.button = rgb(display, 225, 225, 225);
    p.buttonDown = rgb(display, 204, 228, 247);
    p.buttonFrame = rgb(display, 173, 173, 173);
    p.buttonFrameDown = rgb(display, 0, 84, 153);
    DialogPlacementInput placement{left,
                                   top,
                                   areaWidth,
                                   areaHeight,
                                   width,
                                   height,
                                   DisplayWidth(display, screen),
                                   DisplayHeight(display, screen),
                                   captionButtonWidth,
                                   false};
    const DialogPosition position = PlaceDialogOverParent(placement);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = p.face;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    p.window = XCreateWindow(display, RootWindow(display, screen), position.x, position.y, width, height, 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    p.setProperties(Window(hostWindow));
    p.gc = XCreateGC(display, p.window, 0, nullptr);
    p.font = XftFontOpenName(display, screen, "sans-serif:pixelsize=12");
    p.draw = XftDrawCreate(display, p.window, DefaultVisual(display, screen), DefaultColormap(display, screen));
    XftColorAllocName(display, DefaultVisual(display, screen), DefaultColormap(display, screen), "black",
                      &p.textColour);
    XMapRaised(display, p.window);
    // The position is asked for again after mapping, since a window manager may place a new window
    // by its own rules.
    XMoveWindow(display, p.window, position.x, position.y);
    XFlush(display);
    return true;
}

void WaitWindow::close()
{
    if (parts == nullptr)
        return;
    Parts& p = *parts;
    const int screen = DefaultScreen(p.display);
    if (p.draw != nullptr)
        XftDrawDestroy(p.draw);
    // Colour, font and drawing surface are released through the display, so all of this has to
    // come before XCloseDisplay.
    XftColorFree(p.display, DefaultVisual(p.display, screen), DefaultColormap(p.display, screen), &p.textColour);
    if (p.font != nullptr)
        XftFontClose(p.display, p.font);
    if (p.gc != nullptr)
        XFreeGC(p.display, p.gc);
    XDestroyWindow(p.display, p.window);
    XCloseDisplay(p.display);
    parts.reset();
}

int WaitWindow::waitForCommand(int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (parts == nullptr)
    {
        // Sleeping the full time keeps the caller's tick rate the same when no window could be
        // opened.
        std::this_thread::sleep_until(deadline);
        return 0;
    }
    Parts& p = *parts;
    for (;;)
    {
        // Xlib may already have read events into its own queue, where poll on the socket cannot
        // see them, so the queue is emptied before each wait. XPending also sends buffered
        // drawing.
        while (XPending(p.display) > 0)
        {
            XEvent event;
            XNextEvent(p.display, &event);
            if (const int command = p.handle(event); command != 0)
                return command;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // The remainder is cut to whole milliseconds, so less than one counts as over. A call with
        // 0 still handles the events that are queued.
        if (left <= 0)
            return 0;
        pollfd connection{ConnectionNumber(p.display), POLLIN, 0};
        // Its result is not needed: whatever ended the wait, the loop looks at the queue and the
        // deadline again.
        poll(&connection, 1, int(left));
    }
}

void WaitWindow::advance()
{
    if (parts == nullptr)
        return;
    Parts& p = *parts;
    // The cycle is 241 + 60 = 301 pixels long, the trough plus one block, so the block leaves
    // completely before it enters again. From 300 the next offset is 312 - 301 = 11.
    p.blockOffset = (p.blockOffset + blockStep) % (barWidth - 2 + blockWidth);
    p.paintBar();
    XFlush(p.display);
}
