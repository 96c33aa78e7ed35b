#include "support/JuceEnvironment.h"

#if JUCE_LINUX
 #include "X11Desktop.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

#if JUCE_LINUX
    const bool listing = ::testing::GTEST_FLAG (list_tests);
    std::unique_ptr<juce::ChildProcess> windowManager;
    if (! listing)
    {
        windowManager = tl::test::startWindowManager();
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            tl::test::internWindowManagerAtoms();
    }
#endif

    ::testing::AddGlobalTestEnvironment (new tl::test::JuceEnvironment());
    const auto result = RUN_ALL_TESTS();

#if JUCE_LINUX
    if (windowManager != nullptr)
    {
        // Wait for it to go, so the next test program never mistakes a dying one for its own.
        windowManager->kill();
        windowManager->waitForProcessToFinish (5000);
    }
#endif
    return result;
}
