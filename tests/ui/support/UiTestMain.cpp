#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
#endif

namespace
{
#if JUCE_LINUX
// True when the display has an EWMH window manager.
bool windowManagerRuns()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto status = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False,
                                            XA_WINDOW, &type, &format, &count, &after, &data);
    auto found = status == Success && type == XA_WINDOW && count == 1 && data != nullptr;
    if (data != nullptr)
        XFree (data);

    // openbox names its check window before it has made all its atoms; JUCE looks some of them up
    // only if they exist, and a window made before then fails with BadAtom. _NET_SUPPORTED lists
    // them once they are all there.
    if (found)
    {
        const auto supported = XInternAtom (display, "_NET_SUPPORTED", False);
        data = nullptr;
        const auto listed = XGetWindowProperty (display, DefaultRootWindow (display), supported, 0, 1, False,
                                                XA_ATOM, &type, &format, &count, &after, &data);
        found = listed == Success && type == XA_ATOM && count == 1;
        if (data != nullptr)
            XFree (data);
    }
    XCloseDisplay (display);
    return found;
}

// JUCE 7's X11 windows need a window manager; openbox keeps each window at the size it asks for.
std::unique_ptr<juce::ChildProcess> startWindowManager()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || windowManagerRuns())
        return {};

    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "openbox", "--sm-disable" }, 0))
    {
        std::fprintf (stderr, "ui tests: could not start openbox\n");
        return {};
    }
    for (int i = 0; i < 500 && ! windowManagerRuns(); ++i)
        juce::Thread::sleep (10);
    return process;
}
#endif

class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const bool listing = ::testing::GTEST_FLAG (list_tests);

#if JUCE_LINUX
    std::unique_ptr<juce::ChildProcess> windowManager;
    if (! listing)
        windowManager = startWindowManager();
#endif

    ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment());
    const auto result = RUN_ALL_TESTS();

#if JUCE_LINUX
    if (windowManager != nullptr)
        windowManager->kill();
#endif
    return result;
}
