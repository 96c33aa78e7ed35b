#include "X11Desktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>

 #include <cstdio>

namespace tl::test
{
namespace
{
int ignoreXError (Display*, XErrorEvent*) { return 0; }

// The window that a window's _NET_SUPPORTING_WM_CHECK names, or None.
Window supportingCheckWindow (Display* display, Window window)
{
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty (display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                            &after, &data);
    Window named = None;
    if (status == Success && type == XA_WINDOW && count == 1 && data != nullptr)
        named = *reinterpret_cast<Window*> (data);
    if (data != nullptr)
        XFree (data);
    return named;
}

// True when the display has a live EWMH window manager. A window manager that has just been killed
// leaves its check property on the root window, naming a window that is gone; EWMH has the check
// window name itself, which only a live one does.
bool windowManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto previousHandler = XSetErrorHandler (ignoreXError); // BadWindow for a gone check window
    const auto named = supportingCheckWindow (display, DefaultRootWindow (display));
    const auto found = named != None && supportingCheckWindow (display, named) == named;
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return found;
}

} // namespace

// JUCE 7's X11 windows need a window manager; openbox keeps each window at the size it asks for.
std::unique_ptr<juce::ChildProcess> startWindowManager()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || windowManagerRuns())
        return {};

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "openbox", "--sm-disable" }, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "ui tests: could not start openbox\n");
        return {};
    }
    // A loaded machine (CTest runs other programs alongside) can take seconds to start it.
    for (int i = 0; i < 3000 && ! windowManagerRuns(); ++i)
        juce::Thread::sleep (10);
    if (! windowManagerRuns())
        std::fprintf (stderr, "ui tests: openbox did not come up (%s): %s\n", process->isRunning() ? "running" : "ended",
                      process->readAllProcessOutput().toRawUTF8());
    return process;
}

// JUCE looks up the window manager atoms it uses only if they already exist, once, when it opens the
// display; one still missing then (openbox may not have made it yet) becomes atom 0 and a fatal
// BadAtom later. Making them first removes that race. They live as long as the server does.
void internWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS",
                            "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_WINDOW_TYPE_NORMAL",
                            "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_STATE_SKIP_TASKBAR",
                            "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MODAL" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    XCloseDisplay (display);
}
} // namespace tl::test
#endif
