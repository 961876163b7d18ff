/*
 * Shows the updater's windows on a wxWidgets event loop that has a thread of its own, started by
 * the first message that needs it. The functions in namespace UI copy their arguments into an
 * event and post it under the interface lock; App's handlers then open a dialog or change its
 * state on the interface thread. UpdateDialog moves between states by showing and hiding one fixed
 * set of controls, and its base class refits and places the window. After Shutdown no interface is
 * started again. The UITesting functions run their work on the interface thread and wait for it.
 */
#include "services/updater/UpdaterUI.h"

#include "catalogues/SxNamedResources.h"
#include "platform/OutsideBytes.h"
#include "services/WebRequest.h"
#include "services/updater/UpdateChecker.h"
#include "services/updater/UpdaterSettings.h"
#include "services/updater/UpdaterUITesting.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <future>
#include <memory>
#include <unistd.h>

namespace updater
{
namespace
{
/** What travels with an interface message. */
struct EventPayload
{
    // Which fields count depends on the event: an offered update fills item and
    // installAutomatically, progress fills downloaded and total, a finished download fills
    // filePath and item, and a check that found nothing fills installAutomatically. The rest keep
    // their defaults.
    AppcastItem item;
    std::int64_t downloaded = 0;
    std::int64_t total = 0;
    std::string filePath;
    bool installAutomatically = false;
};

// Each type is bound to one handler in App's constructor and posted by one function in namespace
// UI, so a new message needs all three. The handlers run on the interface thread, whichever thread
// posted.
wxDEFINE_EVENT(EVT_UPDATER_TERMINATE, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_SHOW_CHECKING, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_NO_UPDATES, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_UPDATE_AVAILABLE, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_ERROR, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_PROGRESS, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_DOWNLOADED, wxThreadEvent);
wxDEFINE_EVENT(EVT_UPDATER_ASK_PERMISSION, wxThreadEvent);

// The install button and the run-installer button carry the same caption, so the ids tell them
// apart: idInstall begins the download or opens the web page, idRunInstaller launches the
// downloaded file.
const int idInstall = wxWindow::NewControlId();
const int idRemindLater = wxWindow::NewControlId();
const int idRunInstaller = wxWindow::NewControlId();
const int idSkip = wxWindow::NewControlId();

wxString fromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

std::string toUtf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

/** A wrapped label's text as it was set (wrapping turns blanks into line breaks). */
std::string unwrapped(wxString text)
{
    text.Replace("\n", " ");
    return toUtf8(text);
}

wxString tr(const char* text)
{
    return wxGetTranslation(wxString::FromUTF8(text));
}

/** The program icon at the given size, from the compiled-in catalogue. */
wxBitmap programIcon(int size)
{
    wxMemoryInputStream stream(SxNamedResources::icon_png, (size_t)SxNamedResources::icon_pngSize);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    if (!image.IsOk())
        return wxBitmap();
    return wxBitmap(image.Rescale(size, size, wxIMAGE_QUALITY_HIGH));
}

/** Moves `rect` into the display's client area: first not beyond its left and top edges, then
    back by what overflows its right and bottom edges. */
wxPoint keptInside(wxRect rect, const wxRect& area)
{
    if (rect.x < area.x)
        rect.x = area.x;
    if (rect.y < area.y)
        rect.y = area.y;
    // With an area 1000 wide at x 0 and a rect 300 wide at x 900, the right edges are 999 and
    // 1199, so x moves back by 200 to 700. A rect wider than the area ends flush with the right
    // edge and sticks out on the left.
    if (rect.GetRight() > area.GetRight())
        rect.x -= rect.GetRight() - area.GetRight();
    if (rect.GetBottom() > area.GetBottom())
        rect.y -= rect.GetBottom() - area.GetBottom();
    return rect.GetPosition();
}

/** The process's largest viewable top-level X window without WM_TRANSIENT_FOR, found by
    _NET_WM_PID (the window manager's frames are searched one level down). */
wxRect largestApplicationWindow()
{
    wxRect best;
    // A connection of its own keeps these requests apart from the toolkit's. Without a display the
    // empty rect is returned, which CenterOverApplication takes as no window yet.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return best;
    // True means that the atom is only looked up: when no client has created it, the result is
    // None and ownedByUs answers false for every window.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    const Window root = DefaultRootWindow(display);
    const auto ownedByUs = [&](Window window)
    {
        if (pidAtom == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool ours = false;
        // Xlib hands a 32-bit property back as an array of unsigned long, whatever the size of
        // long, hence the cast. Exactly one item of format 32 is demanded, so a missing or oddly
        // typed property is not read as a process id.
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && count == 1 && format == 32)
            ours = (pid_t)(*reinterpret_cast<unsigned long*>(data)) == ::getpid();
        if (data != nullptr)
            XFree(data);
        return ours;
    };
    const auto consider = [&](Window window)
    {
        XWindowAttributes attributes{};
        if (!ownedByUs(window) || !XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable)
            return;
        Window transientFor = None;
        if (XGetTransientForHint(display, window, &transientFor) && transientFor != None)
            return;
        int x = 0, y = 0;
        Window child = None;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame. The dialog is placed in root coordinates, so the window's origin is translated to
        // the root.
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        const wxRect rect(x, y, attributes.width, attributes.height);
        if ((long)rect.width * rect.height > (long)best.width * best.height)
            best = rect;
    };
    Window rootReturn = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            consider(children[i]);
            Window* inner = nullptr;
            unsigned int innerCount = 0;
            if (XQueryTree(display, children[i], &rootReturn, &parent, &inner, &innerCount))
            {
                for (unsigned int j = 0; j < innerCount; ++j)
                    consider(inner[j]);
                if (inner != nullptr)
                    XFree(inner);
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(display);
    return best;
}

// Base of both dialogs: it puts the icon beside mMainArea, which the derived constructors fill,
// and looks after the window's size and place. Fitting works as a loop: a paint, resize or state
// change schedules CheckLayout, which refits while FitIsDue says so and otherwise waits until the
// server's size and the painted size match the client size. Once they match, nothing is scheduled
// until the next such event.
class UpdaterDialog : public wxDialog
{
public:
    UpdaterDialog()
        : wxDialog(nullptr, wxID_ANY, tr("Software Update"), wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxSTAY_ON_TOP | wxDIALOG_NO_PARENT)
    {
        // The scale is the screen's resolution over 96 and never below 1: 144 dpi gives 1.5, so
        // px(48) is 72, while 72 dpi gives 1 and not 0.75.
        mScale = std::max(1.0, wxScreenDC().GetPPI().x / 96.0);
        wxIcon icon;
        icon.CopyFromBitmap(programIcon(16));
        SetIcon(icon);
        auto* top = new wxBoxSizer(wxHORIZONTAL);
        top->Add(new wxStaticBitmap(this, wxID_ANY, programIcon(px(48))), 0, wxALL, px(10));
        mMainArea = new wxBoxSizer(wxVERTICAL);
        top->Add(mMainArea, 1, wxALL | wxEXPAND, px(10));
        SetSizer(top);
        // The toolkit knows the controls' true sizes (fonts and frames of its theme, a default
        // button's frame) only once it has drawn them, and on a busy machine that can be long after
        // the window appeared: every paint and resize looks again whether a control needs another
        // size, until the window stands on the screen at the size fitted.
        Bind(wxEVT_SHOW,
             [this](wxShowEvent& event)
             {
                 event.Skip();
                 // Only the first showing queues this fit. CallAfter runs it once the show event
                 // has been dealt with, and mShowFitQueued keeps Settled false in between.
                 if (event.IsShown() && !mFittedOnScreen)
                 {
                     mFittedOnScreen = true;
                     mShowFitQueued = true;
                     CallAfter(
                         [this]
                         {
                             mShowFitQueued = false;
                             RefitToContent();
                             PlaceOverApplication();
                             CheckLayoutSoon();
                         });
                 }
             });
        Bind(wxEVT_SIZE,
             [this](wxSizeEvent& event)
             {
                 event.Skip();
                 mPaintedSize = wxDefaultSize;
                 CheckLayoutSoon();
             });
        Bind(wxEVT_PAINT,
             [this](wxPaintEvent& event)
             {
                 event.Skip();
                 // Painted at the size the server gives the window: the picture is the layout's.
                 if (mPaintedSize != GetClientSize() && ServerClientSize() == GetClientSize())
                     mPaintedSize = GetClientSize();
                 CheckLayoutSoon();
             });
        // These timers are their own event owners, so their ticks come to these handlers and do
        // not reach the wxEVT_TIMER handler that UpdateDialog binds on the dialog for its pulse
        // timer.
        mPlacementRetry.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PlaceOverApplication(); });
        mLayoutCheck.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckLayout(); });
    }

    int px(int size) const { return (int)(size * mScale); }

    void SetHeadingFont(wxStaticText* text)
    {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        font.SetPointSize(font.GetPointSize() + 3);
        text->SetFont(font);
        text->SetForegroundColour(wxColour(0, 51, 153));
    }

    void EnableResizing(bool on)
    {
        const long style = GetWindowStyleFlag();
        const long wanted = on ? (style | wxRESIZE_BORDER) : (style & ~wxRESIZE_BORDER);
        if (wanted != style)
        {
            SetWindowStyleFlag(wanted);
            Refresh();
        }
    }

    /** The inside follows the sizers, smaller as well as larger. The inside, not the window: a
        window manager's frame, unknown until the window is shown, would otherwise be taken from it. */
    void FitToSizers()
    {
        // The old minimum is dropped first; left in place, it would keep the window from shrinking
        // when the new content needs less room.
        SetMinClientSize(wxDefaultSize);
        Layout();
        const wxSize best = GetSizer()->ComputeFittingClientSize(this);
        if (best != GetClientSize())
            mPaintedSize = wxDefaultSize;
        SetMinClientSize(best);
        SetClientSize(best);
        mFittedSize = best;
    }

    /** Fits again after the controls' texts or the theme changed what they need. */
    void RefitToContent()
    {
        // Recorded before the fit, so that a control whose need changes while the fit runs still
        // differs from this list and makes FitIsDue ask for another one.
        mNeededAtFit = NeededSizes();
        for (wxWindow* child : GetChildren())
            child->InvalidateBestSize();
        InvalidateBestSize();
        const bool resizable = IsResizable();
        // A window that cannot be resized keeps its old size under GTK: fit while it can be.
        SetWindowStyleFlag(GetWindowStyleFlag() | wxRESIZE_BORDER);
        FitToSizers();
        EnableResizing(resizable);
        Layout();
        Refresh();
    }

    /** Looks at the layout again in a moment, once the toolkit has drawn what changed. */
    void CheckLayoutSoon()
    {
        // Something has just changed, so the wait starts again from the short delay; CheckLayout
        // doubles it while nothing happens.
        mLayoutWait = layoutCheckDelay;
        CheckLayoutIn(layoutCheckDelay);
    }

    /** True when the dialog stands on the screen as fitted: no fit is due, the window server has
        the window at the size the dialog fitted, and it has painted at that size. */
    bool Settled() const
    {
        return IsShown() && !mShowFitQueued && !mLayoutCheck.IsRunning() && !FitIsDue() &&
               ServerClientSize() == GetClientSize() && mPaintedSize == GetClientSize();
    }

    /** Centred over the application's main window; over the screen while there is none yet, and
        again once it has appeared (looked for over a few seconds). */
    void PlaceOverApplication()
    {
        if (CenterOverApplication())
        {
            mPlacementRetry.Stop();
            return;
        }
        if (mPlacementAttempts == 0)
            CentreOnScreen();
        // The counter grows with each failed call and is not reset: the first 19 start the 250 ms
        // timer and the 20th gives up, so the timer alone makes the search last about 4.75
        // seconds. Only the first failure centres on the screen, so later ones leave a dialog the
        // user has moved where it is.
        if (++mPlacementAttempts < 20)
            mPlacementRetry.StartOnce(250);
    }

    /** Keeps the dialog inside the client area of the display that holds it. */
    void KeepOnDisplay()
    {
        const int index = wxDisplay::GetFromWindow(this);
        if (index == wxNOT_FOUND)
            return;
        SetPosition(keptInside(GetRect(), wxDisplay((unsigned)index).GetClientArea()));
    }

    /** False, leaving the dialog where it is, while the application shows no window. */
    bool CenterOverApplication()
    {
        const wxRect application = largestApplicationWindow();
        if (application.width < 1 || application.height < 1)
            return false;
        const wxSize size = GetSize();
        // An application window at (100, 100) of 800 by 600 and a dialog of 400 by 200 give (300,
        // 300). The display is chosen by the middle of the application window; when no display
        // holds that point, the position is used uncorrected.
        wxRect rect(application.x + (application.width - size.x) / 2, application.y + (application.height - size.y) / 2,
                    size.x, size.y);
        const int index = wxDisplay::GetFromPoint(
            wxPoint(application.x + application.width / 2, application.y + application.height / 2));
        if (index != wxNOT_FOUND)
            rect.SetPosition(keptInside(rect, wxDisplay((unsigned)index).GetClientArea()));
        SetPosition(rect.GetPosition());
        return true;
    }

    bool IsResizable() const { return (GetWindowStyleFlag() & wxRESIZE_BORDER) != 0; }

protected:
    double mScale = 1.0;
    wxBoxSizer* mMainArea = nullptr;

private:
    /** What each shown control needs, as the toolkit tells it now. Asked of the toolkit itself:
        wxWidgets' own answer for a label makes the toolkit lay out and paint again. */
    std::vector<wxSize> NeededSizes() const
    {
        std::vector<wxSize> sizes;
        for (const wxWindow* child : GetChildren())
            if (child->IsShown())
            {
                GtkRequisition natural{};
                gtk_widget_get_preferred_size(static_cast<GtkWidget*>(child->GetHandle()), nullptr, &natural);
                sizes.emplace_back(natural.width, natural.height);
            }
        return sizes;
    }

    /** A control needs another size than at the last fit, or the toolkit gave the dialog a size
        the user could not have given it (a late answer to an earlier resize). */
    bool FitIsDue() const
    {
        const wxSize size = GetClientSize();
        // A dialog that cannot be resized has to match the fitted size exactly. A resizable one
        // may be larger, as the user can drag it, but not smaller, because the fitted size is its
        // minimum. Fitted at 500 by 400, a client size of 600 by 400 makes a fit due only when
        // resizing is off.
        return NeededSizes() != mNeededAtFit || (!IsResizable() && size != mFittedSize) || size.x < mFittedSize.x ||
               size.y < mFittedSize.y;
    }

    void CheckLayoutIn(int milliseconds)
    {
        // The earlier check wins: a paint asking for 30 ms cuts short a pending wait of 1000 ms,
        // while a stream of paints cannot push a pending 30 ms check further away.
        if (IsShown() && (!mLayoutCheck.IsRunning() || mLayoutCheck.GetInterval() > milliseconds))
            mLayoutCheck.StartOnce(milliseconds);
    }

    /** The inside's size on the X server; the toolkit's where there is no X window. */
    wxSize ServerClientSize() const
    {
        GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(GetHandle()));
        if (window == nullptr || !GDK_IS_X11_WINDOW(window))
            return GetClientSize();
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        // This asks the server itself, so the answer is the size the window has now and not the
        // one the toolkit requested. On failure wxDefaultSize, (-1, -1), matches no real client
        // size, so the layout does not count as settled.
        if (!XGetGeometry(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &root, &x, &y, &width, &height, &border,
                          &depth))
            return wxDefaultSize;
        return wxSize((int)width, (int)height);
    }

    /** Fits again, around the same centre, when a fit is due; else looks again until the server
        shows the window at its size, painted. */
    void CheckLayout()
    {
        if (!IsShown())
            return;
        if (FitIsDue())
        {
            // The centre is taken before the fit and restored after it, so the window grows and
            // shrinks around its middle; KeepOnDisplay then corrects what has left the display.
            // Drawing at the new size may change the needs again, hence another check.
            const wxPoint centre = GetRect().GetPosition() + GetSize() / 2;
            RefitToContent();
            SetPosition(centre - GetSize() / 2);
            KeepOnDisplay();
            CheckLayoutSoon();
        }
        else if (ServerClientSize() != GetClientSize() || mPaintedSize != GetClientSize())
        {
            // Waiting for the server, less often the longer it takes: a window that is iconified
            // paints nothing.
            if (ServerClientSize() == GetClientSize())
                Refresh();
            // Starting from 30, the waits run 60, 120, 240, 480, 960 and then 1000 ms, until
            // CheckLayoutSoon sets the start value again.
            mLayoutWait = std::min(2 * mLayoutWait, 1000);
            CheckLayoutIn(mLayoutWait);
        }
    }

    bool mFittedOnScreen = false;
    bool mShowFitQueued = false;
    std::vector<wxSize> mNeededAtFit;
    // mFittedSize is the client size chosen by the last fit. mPaintedSize is the client size last
    // painted, or wxDefaultSize while the picture is out of date.
    wxSize mFittedSize = wxDefaultSize, mPaintedSize = wxDefaultSize;
    static constexpr int layoutCheckDelay = 30; // milliseconds
    int mLayoutWait = layoutCheckDelay;
    wxTimer mPlacementRetry, mLayoutCheck;
    int mPlacementAttempts = 0;
};

// The yes-or-no question, run modally by App::OnAskPermission. Its buttons use wxID_OK and
// wxID_CANCEL, so wxDialog itself ends the modal loop with the pressed id. Closing the window in
// another way gives wxID_CANCEL, which counts as no.
class AskPermissionDialog : public UpdaterDialog
{
public:
    AskPermissionDialog()
    {
        mHeading = new wxStaticText(this, wxID_ANY, tr("Check for updates automatically?"));
        SetHeadingFont(mHeading);
        mMainArea->Add(mHeading, 0, wxEXPAND | wxBOTTOM, px(10));
        mMessage = new wxStaticText(
            this, wxID_ANY,
            wxString::Format(tr("Should %s automatically check for updates? You can always check for updates "
                                "manually from the menu."),
                             fromUtf8(VersionInfo::ProductName())));
        mMessage->Wrap(px(300));
        mMainArea->Add(mMessage);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        mYes = new wxButton(this, wxID_OK, tr("Check automatically"));
        mNo = new wxButton(this, wxID_CANCEL, tr("Don't check"));
        buttons->Add(mYes, 0, wxRIGHT, 5);
        buttons->Add(mNo);
        mMainArea->Add(buttons, 0, wxALIGN_RIGHT | wxTOP, px(10));
        EnableResizing(false);
        FitToSizers();
    }

    wxStaticText* mHeading = nullptr;
    wxStaticText* mMessage = nullptr;
    wxButton* mYes = nullptr;
    wxButton* mNo = nullptr;
};

class App;

// The one window for a check, from "checking" to "ready to install". The State methods change
// texts and visibility through ChangeState, and the buttons act on the item, path and arguments
// that the last states left in the members. The dialog owns the download and the release-notes
// fetch, and both are stopped and joined before it goes.
class UpdateDialog : public UpdaterDialog
{
public:
    UpdateDialog();
    ~UpdateDialog() override;

    void StateChecking();
    void StateDownloading();
    void StateNoUpdates(bool installAutomatically);
    void StateUpdateAvailable(const AppcastItem& item, bool installAutomatically);
    void StateDownloaded(const std::string& path, const AppcastItem& item);
    void StateError();
    void ShowDownloadProgress(std::int64_t downloaded, std::int64_t total);

    UITesting::DialogView View() const;
    wxButton* ButtonFor(UITesting::Button button) const;

private:
    friend class App;
    void ChangeState(const std::function<void()>& change);
    void ShowRows(bool releaseNotes, bool updateButtons, bool closeRow, bool runInstaller);
    void SetMessage(const wxString& text, int wrapWidth);
    void ShowReleaseNotes(const AppcastItem& item);
    void StopNotesFetch();
    void SetPulsing(bool on);

    void OnInstallClicked(wxCommandEvent&);
    void OnSkipClicked(wxCommandEvent&);
    void OnCloseClicked(wxCommandEvent&);
    void OnRunInstallerClicked(wxCommandEvent&);
    void OnPulseTimer(wxTimerEvent&);
    void OnWindowClose(wxCloseEvent&);

    wxStaticText* mHeading = nullptr;
    wxStaticText* mMessage = nullptr;
    wxGauge* mGauge = nullptr;
    wxStaticText* mProgressLabel = nullptr;
    wxBoxSizer* mNotesGroup = nullptr;
    wxHtmlWindow* mNotes = nullptr;
    wxBoxSizer* mUpdateButtons = nullptr;
    wxBoxSizer* mCloseRow = nullptr;
    wxBoxSizer* mRunInstallerRow = nullptr;
    wxButton* mSkipButton = nullptr;
    wxButton* mRemindButton = nullptr;
    wxButton* mInstallButton = nullptr;
    wxButton* mCloseButton = nullptr;
    wxButton* mRunInstallerButton = nullptr;
    wxTimer mPulseTimer;
    AppcastItem mItem;
    std::string mFilePath, mInstallerArguments;
    // Set when an install click starts a download; reset by StateDownloaded, by a failed start and
    // by closing. While it is set, OnWindowClose also removes the download folder.
    std::unique_ptr<UpdateDownloader> mDownloader;
    bool mInstallAutomatically = false;
    bool mErrorShown = false;
    // The release notes are fetched off the interface thread; a newer fetch or the dialog's end
    // stops the old one.
    std::shared_ptr<std::atomic<bool>> mNotesAbort;
    std::thread mNotesFetch;
    int mNotesGeneration = 0;
};

/** Release notes that follow no link. */
class NotesWindow : public wxHtmlWindow
{
public:
    NotesWindow(wxWindow* parent, const wxSize& minimum) : wxHtmlWindow(parent, wxID_ANY) { SetMinSize(minimum); }
    void OnLinkClicked(const wxHtmlLinkInfo&) override {}
    wxHtmlOpeningStatus OnOpeningURL(wxHtmlURLType, const wxString&, wxString*) const override
    {
        return wxHTML_BLOCK; // no pictures or frames from elsewhere
    }
};

// Lives on the interface thread and turns posted events into dialog changes. mDialog and
// mPermission are touched on that thread only, so they have no lock; other threads reach them
// through events or CallAfter.
class App : public wxApp
{
public:
    App()
    {
        Bind(EVT_UPDATER_TERMINATE, &App::OnTerminate, this);
        Bind(EVT_UPDATER_SHOW_CHECKING, &App::OnShowChecking, this);
        Bind(EVT_UPDATER_NO_UPDATES, &App::OnNoUpdates, this);
        Bind(EVT_UPDATER_UPDATE_AVAILABLE, &App::OnUpdateAvailable, this);
        Bind(EVT_UPDATER_ERROR, &App::OnError, this);
        Bind(EVT_UPDATER_PROGRESS, &App::OnProgress, this);
        Bind(EVT_UPDATER_DOWNLOADED, &App::OnDownloaded, this);
        Bind(EVT_UPDATER_ASK_PERMISSION, &App::OnAskPermission, this);
    }

    bool OnInit() override
    {
        // Closing the update dialog must not end the event loop, because later messages need it.
        // The loop ends through ExitMainLoop in the handlers.
        SetExitOnFrameDelete(false);
        wxInitAllImageHandlers();
        auto* translations = new wxTranslations;
        // Set takes ownership of the object. The language is chosen before AddCatalog, which loads
        // the catalogue for it. It is read just this once, so a later UpdaterConfig::setLanguage
        // does not change a running interface.
        wxTranslations::Set(translations);
        const auto language = UpdaterConfig::language();
        if (language.empty())
            translations->SetLanguage(wxLANGUAGE_DEFAULT);
        else
            translations->SetLanguage(fromUtf8(language));
        translations->AddCatalog("updater");
        return true;
    }

    void OpenUpdateDialog()
    {
        if (mDialog != nullptr)
            return;
        mDialog = new UpdateDialog;
        // Bound after the dialog's own close handler, and wxWidgets calls the handler bound last
        // first: mDialog is cleared, then Skip passes the event on to OnWindowClose, which
        // destroys the dialog. Without Skip the dialog would stay; without the clearing, later
        // messages would use a deleted one.
        mDialog->Bind(wxEVT_CLOSE_WINDOW,
                      [this](wxCloseEvent& event)
                      {
                          mDialog = nullptr;
                          event.Skip();
                      });
    }

    void ShowWindow()
    {
        if (mDialog == nullptr)
            return;
        // Only a hidden dialog is placed, so a new message does not move a window that the user
        // has put elsewhere.
        if (!mDialog->IsShown())
            mDialog->PlaceOverApplication();
        mDialog->Show();
        mDialog->Raise();
    }

    UpdateDialog* Dialog() const { return mDialog; }
    AskPermissionDialog* PermissionDialog() const { return mPermission; }
    bool Terminating() const { return mTerminating; }

private:
    static EventPayload PayloadOf(wxThreadEvent& event) { return event.GetPayload<EventPayload>(); }

    void OnTerminate(wxThreadEvent&)
    {
        // Set first, because OnAskPermission reads it when its modal loop returns and then saves
        // no answer. The forced Close below runs OnWindowClose at once, which stops and joins a
        // download and a notes fetch.
        mTerminating = true;
        if (mDialog != nullptr)
            mDialog->Close(true);
        // Inside the question's nested loop the main loop cannot end yet: the question ends first
        // and its handler ends the main loop when its loop has returned.
        if (mPermission != nullptr && mPermission->IsModal())
            mPermission->EndModal(wxID_CANCEL);
        else
            ExitMainLoop();
    }
    void OnShowChecking(wxThreadEvent&)
    {
        OpenUpdateDialog();
        mDialog->StateChecking();
        ShowWindow();
    }
    void OnUpdateAvailable(wxThreadEvent& event)
    {
        OpenUpdateDialog();
        const auto payload = PayloadOf(event);
        mDialog->StateUpdateAvailable(payload.item, payload.installAutomatically);
        ShowWindow();
    }
    // Unlike the two handlers above, this one and the three that follow open no dialog: when the
    // user has closed the window, a late result or progress message is dropped.
    void OnNoUpdates(wxThreadEvent& event)
    {
        if (mDialog != nullptr)
            mDialog->StateNoUpdates(PayloadOf(event).installAutomatically);
    }
    void OnError(wxThreadEvent&)
    {
        if (mDialog != nullptr)
            mDialog->StateError();
    }
    void OnProgress(wxThreadEvent& event)
    {
        if (mDialog != nullptr)
        {
            const auto payload = PayloadOf(event);
            mDialog->ShowDownloadProgress(payload.downloaded, payload.total);
        }
    }
    void OnDownloaded(wxThreadEvent& event)
    {
        if (mDialog != nullptr)
        {
            const auto payload = PayloadOf(event);
            mDialog->StateDownloaded(payload.filePath, payload.item);
        }
    }
    void OnAskPermission(wxThreadEvent&)
    {
        // ShowModal below runs a nested loop that goes on handling events, so a second request can
        // arrive while the question is open; it is ignored.
        if (mPermission != nullptr)
            return;
        AskPermissionDialog dialog;
        mPermission = &dialog;
        dialog.PlaceOverApplication();
        const bool yes = dialog.ShowModal() == wxID_OK;
        mPermission = nullptr;
        if (mTerminating)
        {
            ExitMainLoop(); // the application is closing: that is no answer
            return;
        }
        try
        {
            UpdaterSettings::WriteBool("CheckForUpdates", yes);
            if (yes)
                startUpdateCheck(false);
        }
        catch (...)
        {
            logCurrentUpdaterError();
        }
    }

    UpdateDialog* mDialog = nullptr;
    AskPermissionDialog* mPermission = nullptr;
    bool mTerminating = false;
};

// ---- the interface thread ----------------------------------------------------------------------

class UIThread : public Thread
{
public:
    UIThread() : Thread("Updater UI thread") {}

    /** Null when the toolkit did not start. Set before ready is reported. */
    App* app = nullptr;

    // Releases Run when the toolkit did not start and the thread rests on mIdleChanged. With a
    // running toolkit nothing waits there, so Shutdown can call this in either case.
    void EndWithoutToolkit()
    {
        std::lock_guard<std::mutex> hold(mIdleLock);
        mIdleEnd = true;
        mIdleChanged.notify_all();
    }

protected:
    bool KeepAfterRun() const override { return true; }

    void Run() override
    {
        // Fontconfig is loaded here, before the toolkit's font map starts the thread that would
        // load it and hand it over through GLib's own locks, which the thread sanitizer cannot
        // see: every lock fontconfig made on that thread looked raced at its first use here.
        FcInit();
        wxSetAssertHandler(nullptr);
        auto* application = new App;
        wxApp::SetInstance(application);
        int argc = 0;
        wxChar* argv[] = {nullptr};
        if (!wxEntryStart(argc, argv) || !application->CallOnInit())
        {
            // The thread reports ready with `app` still null. interfaceThread is then set all the
            // same, so EnsureRunning does not try the toolkit a second time and PostToInterface
            // drops the messages. The thread rests until Shutdown calls EndWithoutToolkit.
            wxApp::SetInstance(nullptr);
            logUpdaterError("The update interface cannot start (no display?); its messages are dropped.");
            NotifyReady();
            std::unique_lock<std::mutex> hold(mIdleLock);
            mIdleChanged.wait(hold, [this] { return mIdleEnd; });
            return;
        }
        wxLog::EnableLogging(false);
        app = application;
        NotifyReady();
        application->OnRun();
        application->OnExit();
        wxEntryCleanup();
    }

private:
    std::mutex mIdleLock;
    std::condition_variable mIdleChanged;
    bool mIdleEnd = false;
};

// Guards interfaceThread and interfaceClosed. Threads that post messages take it, so it must not
// be held while waiting for the interface thread to end.
std::mutex& interfaceLock()
{
    static std::mutex lock;
    return lock;
}
UIThread* interfaceThread = nullptr;
bool interfaceClosed = false;

/** Under the interface lock. */
void EnsureRunning()
{
    if (interfaceThread != nullptr || interfaceClosed)
        return;
    // StartAndWaitReady throws when no thread can be created; the unique_ptr then frees the
    // object, interfaceThread stays null and the next message tries again. The interface lock is
    // held during the whole start, so nothing that runs before NotifyReady may take it.
    auto thread = std::make_unique<UIThread>();
    thread->StartAndWaitReady();
    interfaceThread = thread.release();
}

/** Under the interface lock. */
void PostToInterface(const wxEventType& type, const EventPayload* payload)
{
    if (interfaceThread == nullptr || interfaceThread->app == nullptr)
        return;
    auto* event = new wxThreadEvent(type);
    // SetPayload stores a copy, so the caller's local payload may go once the call returns.
    // wxQueueEvent takes over the event and may be called from any thread.
    if (payload != nullptr)
        event->SetPayload(*payload);
    wxQueueEvent(interfaceThread->app, event);
}

// The first such message starts the interface, and the call then waits until the toolkit is up or
// has failed to start. A failed thread start is thrown on to the caller.
void EnsureAndPost(const wxEventType& type, const EventPayload* payload = nullptr)
{
    std::lock_guard<std::mutex> hold(interfaceLock());
    EnsureRunning();
    PostToInterface(type, payload);
}

// For results that matter only where an interface is already running: a check that finds nothing,
// or fails, does not start the toolkit just to say so.
void PostIfRunning(const wxEventType& type, const EventPayload* payload = nullptr)
{
    std::lock_guard<std::mutex> hold(interfaceLock());
    PostToInterface(type, payload);
}

// ---- the update dialog -------------------------------------------------------------------------

UpdateDialog::UpdateDialog() : mPulseTimer(this)
{
    // The controls for all states are made once, here, with empty texts where a state fills them
    // in; the State methods only show, hide and relabel them.
    mHeading = new wxStaticText(this, wxID_ANY, "");
    SetHeadingFont(mHeading);
    mMainArea->Add(mHeading, 0, wxEXPAND | wxBOTTOM, px(10));
    mMessage = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(px(300), -1));
    mMainArea->Add(mMessage, 0, wxEXPAND);
    mGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(px(300), px(16)), wxGA_HORIZONTAL);
    mMainArea->Add(mGauge);
    mProgressLabel = new wxStaticText(this, wxID_ANY, "");
    mProgressLabel->SetName("progress");
    mMainArea->Add(mProgressLabel);

    mNotesGroup = new wxBoxSizer(wxVERTICAL);
    auto* notesLabel = new wxStaticText(this, wxID_ANY, tr("Release notes:"));
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.MakeBold();
    notesLabel->SetFont(bold);
    mNotesGroup->Add(notesLabel);
    mNotes = new NotesWindow(this, wxSize(px(460), px(200)));
    mNotesGroup->Add(mNotes, 1, wxEXPAND | wxTOP, px(10));
    // This is the only item of the main area with a proportion, so the height gained by resizing
    // goes to the release notes.
    mMainArea->Add(mNotesGroup, 10000, wxEXPAND);

    // Three rows share this place, each able to stretch over the full width; every state shows
    // exactly one of them through ShowRows.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    mUpdateButtons = new wxBoxSizer(wxHORIZONTAL);
    mSkipButton = new wxButton(this, idSkip, tr("Skip this version"));
    mRemindButton = new wxButton(this, idRemindLater, tr("Remind me later"));
    mInstallButton = new wxButton(this, idInstall, tr("Install update"));
    mUpdateButtons->Add(mSkipButton, 0, wxRIGHT, px(20));
    mUpdateButtons->AddStretchSpacer();
    mUpdateButtons->Add(mRemindButton, 0, wxRIGHT, px(10));
    mUpdateButtons->Add(mInstallButton);
    buttons->Add(mUpdateButtons, 1);
    mCloseRow = new wxBoxSizer(wxHORIZONTAL);
    mCloseRow->AddStretchSpacer();
    mCloseButton = new wxButton(this, wxID_CANCEL, tr("Cancel"));
    mCloseRow->Add(mCloseButton, 0, wxLEFT, 5);
    buttons->Add(mCloseRow, 1);
    mRunInstallerRow = new wxBoxSizer(wxHORIZONTAL);
    mRunInstallerRow->AddStretchSpacer();
    mRunInstallerButton = new wxButton(this, idRunInstaller, tr("Install update"));
    mRunInstallerRow->Add(mRunInstallerButton, 0, wxLEFT, 5);
    buttons->Add(mRunInstallerRow, 1);
    mMainArea->Add(buttons, 0, wxEXPAND | wxTOP, px(10));

    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &UpdateDialog::OnWindowClose, this);
    Bind(wxEVT_TIMER, &UpdateDialog::OnPulseTimer, this);
    // Handling the cancel button here keeps it from wxDialog's own handler, which would only hide
    // a dialog that is not modal; Close leads to OnWindowClose, which destroys it. "Remind me
    // later" shares this handler and saves nothing.
    Bind(wxEVT_BUTTON, &UpdateDialog::OnCloseClicked, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnInstallClicked, this, idInstall);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnCloseClicked, this, idRemindLater);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnRunInstallerClicked, this, idRunInstaller);
    Bind(wxEVT_BUTTON, &UpdateDialog::OnSkipClicked, this, idSkip);
}

UpdateDialog::~UpdateDialog()
{
    // After an ordinary close OnWindowClose has done all this and nothing is left. It is repeated
    // for any other way of deletion, because destroying a joinable std::thread ends the program.
    mPulseTimer.Stop();
    StopNotesFetch();
    if (mDownloader)
    {
        mDownloader->RequestStopAndWait();
        mDownloader.reset();
    }
}

void UpdateDialog::StopNotesFetch()
{
    // The flag goes up before the join, so that the transfer is cut short and not waited out. The
    // calling interface thread blocks here until the fetch thread has ended.
    if (mNotesAbort)
        mNotesAbort->store(true);
    if (mNotesFetch.joinable())
        mNotesFetch.join();
    mNotesAbort.reset();
}

void UpdateDialog::SetPulsing(bool on)
{
    if (on && !mPulseTimer.IsRunning())
        mPulseTimer.Start(100);
    else if (!on)
        mPulseTimer.Stop();
}

// The State methods make their changes through this call. The change runs at once and under
// Freeze, so the user sees neither half-changed controls nor the steps of the refit, and `change`
// may capture the caller's locals by reference.
void UpdateDialog::ChangeState(const std::function<void()>& change)
{
    Freeze();
    change();
    // The refit measures the controls now shown, so it follows the change; KeepOnDisplay needs the
    // new size, so it comes last.
    RefitToContent();
    KeepOnDisplay();
    Thaw();
    Update();
    // Controls that were hidden, frozen or made the default report their true size only after
    // the toolkit has drawn them once.
    CheckLayoutSoon();
}

void UpdateDialog::ShowRows(bool releaseNotes, bool updateButtons, bool closeRow, bool runInstaller)
{
    // The last argument makes the search recursive. The groups lie in nested sizers and would not
    // be found from the top sizer without it.
    GetSizer()->Show(mNotesGroup, releaseNotes, true);
    GetSizer()->Show(mUpdateButtons, updateButtons, true);
    GetSizer()->Show(mCloseRow, closeRow, true);
    GetSizer()->Show(mRunInstallerRow, runInstaller, true);
}

void UpdateDialog::SetMessage(const wxString& text, int wrapWidth)
{
    // The label is set before Wrap, which breaks the present text into lines. The width is given
    // unscaled: 300 becomes 450 at a scale of 1.5.
    mMessage->SetLabel(text);
    mMessage->Wrap(px(wrapWidth));
}

void UpdateDialog::StateChecking()
{
    ChangeState(
        [this]
        {
            mHeading->Hide();
            SetMessage(tr("Checking for updates..."), 300);
            mGauge->Show();
            mGauge->SetRange(100);
            mGauge->Pulse();
            mProgressLabel->Hide();
            ShowRows(false, false, true, false);
            mCloseButton->SetLabel(tr("Cancel"));
            SetPulsing(true);
            EnableResizing(false);
        });
}

void UpdateDialog::StateDownloading()
{
    ChangeState(
        [this]
        {
            mHeading->Hide();
            SetMessage(tr("Downloading update..."), 300);
            mGauge->Show();
            mGauge->SetRange(100);
            mGauge->SetValue(0);
            mProgressLabel->SetLabel("");
            mProgressLabel->Show();
            ShowRows(false, false, true, false);
            mCloseButton->SetLabel(tr("Cancel"));
            SetPulsing(false);
            EnableResizing(false);
        });
}

void UpdateDialog::StateNoUpdates(bool installAutomatically)
{
    if (installAutomatically)
    {
        // An automatic installation with nothing to install needs no message. Close goes through
        // the close handlers, so App forgets the dialog as well.
        Close();
        return;
    }
    ChangeState(
        [this]
        {
            mHeading->SetLabel(tr("You're up to date!"));
            mHeading->Show();
            const auto name = VersionInfo::ProductName(), version = VersionInfo::ProductVersion();
            SetMessage(name.empty() || version.empty()
                           ? tr("Error: Updates checking not properly configured.")
                           : wxString::Format(tr("%s %s is currently the newest version available."), fromUtf8(name),
                                              fromUtf8(version)),
                       300);
            mGauge->Hide();
            mProgressLabel->Hide();
            ShowRows(false, false, true, false);
            mCloseButton->SetLabel(tr("Close"));
            mCloseButton->SetDefault();
            SetPulsing(false);
            EnableResizing(false);
        });
}

void UpdateDialog::StateUpdateAvailable(const AppcastItem& item, bool installAutomatically)
{
    mItem = item;
    mInstallAutomatically = installAutomatically;
    // This flag decides the window's form: with notes the message wraps at 460, the width of the
    // notes box, and the window can be resized; without them it wraps at 300 and the size is
    // fixed.
    const bool notes = !item.releaseNotesUrl.empty() || !item.description.empty();
    ChangeState(
        [&]
        {
            const auto name = fromUtf8(VersionInfo::ProductName());
            mHeading->SetLabel(wxString::Format(tr("A new version of %s is available!"), name));
            mHeading->Show();
            wxString newVersion = fromUtf8(item.shortVersion.empty() ? item.version : item.shortVersion);
            wxString currentVersion = fromUtf8(VersionInfo::ProductVersion());
            if (newVersion == currentVersion)
            {
                newVersion = wxString::Format("%s (%s)", newVersion, fromUtf8(item.version));
                currentVersion = wxString::Format("%s (%s)", currentVersion, fromUtf8(VersionInfo::ProductVersion()));
            }
            SetMessage(wxString::Format(tr("%s %s is now available (you have %s). Would you like to download it now?"),
                                        name, newVersion, currentVersion),
                       notes ? 460 : 300);
            mGauge->Hide();
            mProgressLabel->Hide();
            ShowRows(notes, true, false, false);
            mInstallButton->SetLabel(item.downloadUrl.empty() ? tr("Get update") : tr("Install update"));
            mInstallButton->SetDefault();
            SetPulsing(false);
            EnableResizing(notes);
        });
    if (notes)
        ShowReleaseNotes(item);
}

void UpdateDialog::ShowReleaseNotes(const AppcastItem& item)
{
    StopNotesFetch();
    // The old thread has ended by now, but its result may already wait in the event queue. The new
    // number makes that call return without effect: a result queued with generation 1 meets
    // mNotesGeneration 2.
    const int generation = ++mNotesGeneration;
    if (item.releaseNotesUrl.empty())
    {
        mNotes->SetPage(fromUtf8(item.description));
        return;
    }
    mNotes->SetPage("");
    mNotesAbort = std::make_shared<std::atomic<bool>>(false);
    // The thread captures its own reference to the flag, so the raw pointer placed in the limits
    // stays valid for as long as the transfer runs.
    const auto abort = mNotesAbort;
    const auto url =
        platform::textFromOutside(item.releaseNotesUrl.data(), item.releaseNotesUrl.size()).value_or(juce::String());
    mNotesFetch = std::thread(
        [this, abort, url, generation]
        {
            services::WebRequestLimits limits;
            limits.abort = abort.get();
            limits.httpsOnly = true;
            limits.userAgent = buildUserAgent();
            juce::String text;
            const bool ok = services::readWebText(url, text, limits);
            // A fetch stopped on purpose is no failure, so it leaves without queuing a result.
            if (abort->load())
                return;
            const std::string page = text.toStdString();
            // The dialog joins this thread before it goes, so it is still there for the call.
            CallAfter(
                [this, ok, page, generation]
                {
                    if (generation != mNotesGeneration)
                        return;
                    if (!ok)
                    {
                        logUpdaterError("Failed to load the release notes.");
                        // The offer itself stays open without its notes: the box disappears and
                        // the window takes the fixed form of an update that has none.
                        ChangeState(
                            [this]
                            {
                                GetSizer()->Show(mNotesGroup, false, true);
                                mMessage->Wrap(px(300));
                                EnableResizing(false);
                            });
                        return;
                    }
                    mNotes->SetPage(fromUtf8(page));
                });
        });
}

void UpdateDialog::StateDownloaded(const std::string& path, const AppcastItem& item)
{
    if (mDownloader)
    {
        // The download has delivered its file, so it is joined without a stop request. Resetting
        // the pointer also keeps OnWindowClose from removing the download folder, which it does
        // only while a downloader is set.
        mDownloader->WaitForEnd();
        mDownloader.reset();
    }
    mFilePath = path;
    mInstallerArguments = item.installerArguments;
    ChangeState(
        [this]
        {
            mHeading->Hide();
            SetMessage(tr("Ready to install."), 300);
            mGauge->Show();
            mGauge->SetRange(1);
            mGauge->SetValue(1);
            mProgressLabel->Hide();
            ShowRows(false, false, false, true);
            mRunInstallerButton->Enable();
            mRunInstallerButton->SetDefault();
            EnableResizing(false);
        });
}

void UpdateDialog::StateError()
{
    mErrorShown = true;
    ChangeState(
        [this]
        {
            mHeading->SetLabel(tr("Update Error!"));
            mHeading->Show();
            mMessage->SetLabel(tr("An error occurred in retrieving update information; are you connected to the "
                                  "internet? Please try again later."));
            mMessage->Wrap(px(300));
            mGauge->Hide();
            mProgressLabel->Hide();
            ShowRows(false, false, true, false);
            mCloseButton->SetLabel(tr("Cancel"));
            mCloseButton->SetDefault();
            SetPulsing(false);
            EnableResizing(false);
        });
}

void UpdateDialog::ShowDownloadProgress(std::int64_t downloaded, std::int64_t total)
{
    wxString label;
    // Sizes use steps of 1000 and one decimal: 1500000 bytes read "1.5 MB".
    const auto size = [](std::int64_t bytes)
    { return wxFileName::GetHumanReadableSize(wxULongLong((wxULongLong_t)bytes), "", 1, wxSIZE_CONV_SI); };
    if (total > 0)
    {
        // The gauge counts in int; large files are shown in kilobytes.
        const int divisor = total > INT32_MAX ? 1024 : 1;
        // A total of 3000000000 bytes is above INT32_MAX, so the range becomes 2929687, and
        // 1500000000 downloaded bytes set the value to 1464843. A total of 5000000 is used as it
        // is.
        const int range = (int)(total / divisor);
        if (mGauge->GetRange() != range)
            mGauge->SetRange(range);
        mGauge->SetValue((int)std::min<std::int64_t>(downloaded / divisor, range));
        label = wxString::Format(tr("%s of %s"), size(downloaded), size(total));
    }
    else
    {
        mGauge->Pulse();
        label = size(downloaded);
    }
    if (mProgressLabel->GetLabel() != label)
        mProgressLabel->SetLabel(label);
    Refresh();
    Update();
}

void UpdateDialog::OnInstallClicked(wxCommandEvent&)
{
    if (!mItem.downloadUrl.empty())
    {
        if (mDownloader)
            return;
        // The window changes first. Progress events of the new thread are queued and handled only
        // after this handler has returned, so they find the downloading state and mDownloader in
        // place.
        StateDownloading();
        mDownloader = std::make_unique<UpdateDownloader>(mItem);
        try
        {
            mDownloader->StartAndWaitReady();
        }
        catch (...)
        {
            logCurrentUpdaterError();
            mDownloader.reset();
            StateError();
        }
        return;
    }
    const auto page = fromUtf8(mItem.webPageUrl);
    // The address comes with the update item, so only web addresses are passed to the system's
    // launcher, which could also open other kinds, such as files. The window closes in either
    // case.
    if (page.StartsWith("https://") || page.StartsWith("http://"))
        wxLaunchDefaultBrowser(page, wxBROWSER_NEW_WINDOW);
    Close();
}

void UpdateDialog::OnSkipClicked(wxCommandEvent&)
{
    try
    {
        // The full version is saved, not the short one that may have been displayed. A failed
        // write is logged and the window closes all the same.
        UpdaterSettings::WriteValue("SkipThisVersion", mItem.version);
    }
    catch (...)
    {
        logCurrentUpdaterError();
    }
    Close();
}

void UpdateDialog::OnCloseClicked(wxCommandEvent&)
{
    Close();
}

void UpdateDialog::OnRunInstallerClicked(wxCommandEvent&)
{
    if (!UpdaterConfig::askCanShutdown())
    {
        wxMessageBox(wxString::Format(tr("%s cannot be restarted."), fromUtf8(VersionInfo::ProductName())) + "\n\n" +
                         tr("Make sure that you don't have any unsaved documents and try again."),
                     tr("Software Update"), wxOK | wxICON_WARNING, this);
        return;
    }
    wxBusyCursor busy;
    mMessage->SetLabel(tr("Launching the installer..."));
    mRunInstallerButton->Disable();
    // Path and arguments are read before Close, after which the dialog is due for destruction and
    // is not used again here. StateDownloaded has reset mDownloader, so this close does not call
    // removeDownloadFolder behind the launched installer. The shut-down hook runs on the interface
    // thread.
    if (launchInstaller(mFilePath, mInstallerArguments))
    {
        Close();
        UpdaterConfig::requestShutdown();
        return;
    }
    wxMessageBox(tr("Failed to launch the installer."), tr("Software Update"), wxOK | wxICON_WARNING, this);
}

void UpdateDialog::OnPulseTimer(wxTimerEvent&)
{
    mGauge->Pulse();
}

void UpdateDialog::OnWindowClose(wxCloseEvent&)
{
    mPulseTimer.Stop();
    // Both workers are joined here, so closing can take until they have noticed the stop. The
    // download ends before its folder is removed; otherwise it could still be writing there.
    StopNotesFetch();
    if (mDownloader)
    {
        mDownloader->RequestStopAndWait();
        mDownloader.reset();
        try
        {
            removeDownloadFolder();
        }
        catch (...)
        {
            logCurrentUpdaterError();
        }
    }
    // Destroy deletes a top-level window later, from the event loop, so the button handler that
    // called Close can still return through the dialog.
    Destroy();
}

/** The dialog's inside and every shown control on the screen, for tests of the layout. */
void describeLayout(const UpdaterDialog& dialog, UITesting::DialogView& view)
{
    view.settled = dialog.Settled();
    const auto toRect = [](const wxRect& rect) {
        return UITesting::ScreenRect{rect.x, rect.y, rect.width, rect.height};
    };
    view.bounds = toRect(wxRect(dialog.ClientToScreen(wxPoint(0, 0)), dialog.GetClientSize()));
    for (const wxWindow* child : dialog.GetChildren())
    {
        if (!child->IsShown())
            continue;
        UITesting::ShownControl control;
        if (dynamic_cast<const wxGauge*>(child) != nullptr)
            control.name = "gauge";
        else if (dynamic_cast<const wxHtmlWindow*>(child) != nullptr)
            control.name = "notes";
        else if (dynamic_cast<const wxStaticBitmap*>(child) != nullptr)
            control.name = "icon";
        else if (child->GetName() == "progress")
            control.name = "progress";
        else
            control.name = unwrapped(child->GetLabel());
        control.bounds = toRect(child->GetScreenRect());
        const wxSize needed = child->GetBestSize();
        control.neededWidth = needed.x;
        control.neededHeight = needed.y;
        view.controls.push_back(control);
    }
}

UITesting::DialogView UpdateDialog::View() const
{
    UITesting::DialogView view;
    view.open = true;
    view.visible = IsShown();
    view.heading = toUtf8(mHeading->GetLabel());
    view.message = unwrapped(mMessage->GetLabel());
    view.progressLabel = toUtf8(mProgressLabel->GetLabel());
    view.closeLabel = toUtf8(mCloseButton->GetLabel());
    view.installLabel = toUtf8(mInstallButton->GetLabel());
    view.headingShown = mHeading->IsShown();
    view.gaugeShown = mGauge->IsShown();
    view.progressShown = mProgressLabel->IsShown();
    // A row's visibility is read from one of its buttons, because ShowRows shows or hides a row
    // together with all it contains.
    view.updateButtonsShown = mInstallButton->IsShown();
    view.closeRowShown = mCloseButton->IsShown();
    view.runInstallerShown = mRunInstallerButton->IsShown();
    view.releaseNotesShown = mNotes->IsShown();
    view.pulsing = mPulseTimer.IsRunning();
    view.resizable = IsResizable();
    view.gaugeRange = mGauge->GetRange();
    view.gaugeValue = mGauge->GetValue();
    view.releaseNotesText = toUtf8(mNotes->ToText());
    if (auto* button = wxDynamicCast(GetDefaultItem(), wxButton))
        view.defaultButtonLabel = toUtf8(button->GetLabel());
    describeLayout(*this, view);
    return view;
}

wxButton* UpdateDialog::ButtonFor(UITesting::Button button) const
{
    switch (button)
    {
    case UITesting::Button::install:
        return mInstallButton;
    case UITesting::Button::remindLater:
        return mRemindButton;
    case UITesting::Button::skip:
        return mSkipButton;
    case UITesting::Button::close:
        return mCloseButton;
    case UITesting::Button::runInstaller:
        return mRunInstallerButton;
    default:
        return nullptr;
    }
}

/** Runs `work` on the interface thread and waits for its result. False when the interface is not up. */
template <typename Work> bool runOnInterface(Work work)
{
    App* app = nullptr;
    {
        // The lock is released before the wait, since posting a message takes it too. This must
        // not be called on the interface thread: the work could not run while that thread waits
        // for it, and the full 10 seconds would pass.
        std::lock_guard<std::mutex> hold(interfaceLock());
        if (interfaceThread != nullptr)
            app = interfaceThread->app;
    }
    if (app == nullptr)
        return false;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    app->CallAfter(
        [work, done]() mutable
        {
            work();
            done->set_value();
        });
    return finished.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

App* currentApp()
{
    std::lock_guard<std::mutex> hold(interfaceLock());
    return interfaceThread != nullptr ? interfaceThread->app : nullptr;
}

/** On the interface thread: the question if it is open, else the update dialog; null when neither is shown. */
UpdaterDialog* shownDialog()
{
    auto* app = static_cast<App*>(wxTheApp);
    UpdaterDialog* dialog = app->PermissionDialog();
    if (dialog == nullptr)
        dialog = app->Dialog();
    return dialog != nullptr && dialog->IsShown() ? dialog : nullptr;
}
} // namespace

namespace UI
{
void ShowCheckingForUpdates()
{
    EnsureAndPost(EVT_UPDATER_SHOW_CHECKING);
}

void AskForPermission()
{
    EnsureAndPost(EVT_UPDATER_ASK_PERMISSION);
}

void ReportUpdateAvailable(const AppcastItem& item, bool installAutomatically)
{
    EventPayload payload;
    payload.item = item;
    payload.installAutomatically = installAutomatically;
    EnsureAndPost(EVT_UPDATER_UPDATE_AVAILABLE, &payload);
}

void ReportDownloadProgress(std::int64_t downloaded, std::int64_t total)
{
    EventPayload payload;
    payload.downloaded = downloaded;
    payload.total = total;
    EnsureAndPost(EVT_UPDATER_PROGRESS, &payload);
}

void ReportUpdateDownloaded(const std::string& filePath, const AppcastItem& item)
{
    EventPayload payload;
    payload.filePath = filePath;
    payload.item = item;
    EnsureAndPost(EVT_UPDATER_DOWNLOADED, &payload);
}

void ReportNoUpdates(bool installAutomatically)
{
    EventPayload payload;
    payload.installAutomatically = installAutomatically;
    PostIfRunning(EVT_UPDATER_NO_UPDATES, &payload);
}

void ReportError()
{
    PostIfRunning(EVT_UPDATER_ERROR);
}

void Shutdown()
{
    UIThread* thread = nullptr;
    {
        // interfaceClosed goes up first, under the lock, so no thread can start an interface
        // afterwards, even when none ran until now and the function returns early. Then both ways
        // of waiting are ended: the terminate event ends the event loop, EndWithoutToolkit the
        // idle wait.
        std::lock_guard<std::mutex> hold(interfaceLock());
        interfaceClosed = true;
        thread = interfaceThread;
        if (thread == nullptr)
            return;
        PostToInterface(EVT_UPDATER_TERMINATE, nullptr);
        thread->EndWithoutToolkit();
        thread->RequestStop(); // a settings write waiting for another process's lock gives up
    }
    // Waiting outside the lock: the interface may be joining a download that reports progress.
    thread->WaitForEnd();
    std::lock_guard<std::mutex> hold(interfaceLock());
    delete interfaceThread;
    interfaceThread = nullptr;
}

bool IsRunning()
{
    std::lock_guard<std::mutex> hold(interfaceLock());
    return interfaceThread != nullptr;
}
} // namespace UI

namespace UITesting
{
bool interfaceReady()
{
    // This needs the toolkit itself: when it did not start, the thread still exists and
    // UI::IsRunning is true, but the answer here is false.
    return currentApp() != nullptr;
}

DialogView inspect()
{
    DialogView view;
    runOnInterface(
        [&view]
        {
            auto* app = static_cast<App*>(wxTheApp);
            if (auto* permission = app->PermissionDialog())
            {
                view.open = true;
                view.permission = true;
                view.visible = permission->IsShown();
                view.heading = toUtf8(permission->mHeading->GetLabel());
                view.message = unwrapped(permission->mMessage->GetLabel());
                describeLayout(*permission, view);
            }
            else if (auto* dialog = app->Dialog())
                view = dialog->View();
        });
    return view;
}

bool press(Button button)
{
    bool pressed = false;
    runOnInterface(
        [&]
        {
            auto* app = static_cast<App*>(wxTheApp);
            wxButton* target = nullptr;
            // While the question is open only its own two buttons can be pressed; any other value
            // leaves the target null and the result false.
            if (auto* permission = app->PermissionDialog())
                target = button == Button::permissionYes  ? permission->mYes
                         : button == Button::permissionNo ? permission->mNo
                                                          : nullptr;
            else if (auto* dialog = app->Dialog())
                target = dialog->ButtonFor(button);
            if (target == nullptr || !target->IsShown() || !target->IsEnabled())
                return;
            // The click is queued and not handled here, so a handler that opens a message box or
            // closes the dialog does not hold up this call. True means that the click was queued,
            // not that its effect can be seen yet.
            auto* click = new wxCommandEvent(wxEVT_BUTTON, target->GetId());
            click->SetEventObject(target);
            wxQueueEvent(target, click);
            pressed = true;
        });
    return pressed;
}

bool growButtonFonts(int points)
{
    bool grown = false;
    runOnInterface(
        [&]
        {
            UpdaterDialog* dialog = shownDialog();
            if (dialog == nullptr)
                return;
            // No refit is asked for here: the layout check has to notice the changed needs by
            // itself.
            for (wxWindow* child : dialog->GetChildren())
                if (auto* button = dynamic_cast<wxButton*>(child))
                {
                    wxFont font = button->GetFont();
                    font.SetPointSize(font.GetPointSize() + points);
                    button->SetFont(font);
                }
            grown = true;
        });
    return grown;
}

bool closeWindow()
{
    bool closed = false;
    runOnInterface(
        [&]
        {
            if (auto* dialog = static_cast<App*>(wxTheApp)->Dialog())
            {
                dialog->Close();
                closed = true;
            }
        });
    return closed;
}

bool saveScreenshot(const std::string& pngPath)
{
    bool saved = false;
    runOnInterface(
        [&]
        {
            UpdaterDialog* window = shownDialog();
            if (window == nullptr)
                return;
            window->Update();
            wxYield();
            // The toolkit's drawing reaches the server before the picture is taken from it.
            gdk_display_sync(gdk_display_get_default());
            // The inside only: a window manager's frame is not the dialog's.
            const wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
            Display* display = XOpenDisplay(nullptr);
            if (display == nullptr)
                return;
            XSync(display, False);
            XImage* grabbed = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, (unsigned)rect.width,
                                        (unsigned)rect.height, AllPlanes, ZPixmap);
            if (grabbed != nullptr)
            {
                wxImage image(rect.width, rect.height);
                for (int y = 0; y < rect.height; ++y)
                    for (int x = 0; x < rect.width; ++x)
                    {
                        const unsigned long pixel = XGetPixel(grabbed, x, y);
                        // The pixel is read as 8 bits each of red, green and blue from the top
                        // down: 0x336699 gives 51, 102 and 153.
                        image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                    }
                XDestroyImage(grabbed);
                saved = image.SaveFile(fromUtf8(pngPath), wxBITMAP_TYPE_PNG);
            }
            XCloseDisplay(display);
        });
    return saved;
}
} // namespace UITesting
} // namespace updater
