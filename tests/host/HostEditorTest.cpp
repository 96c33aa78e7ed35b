// Opens and closes the plug-in's editor in a VST3 host of our own, as a DAW does when its user
// shows and hides the plug-in window. Built in a debug build as well, where CTest fails the run on
// any JUCE assertion or leak report the plug-in prints (up to its unloading at exit).
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    // The build names the bundle as <module folder>/../..; the host wants the plain path.
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (TAVORLINE_VST3_BUNDLE).getFullPathName();
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);
    if (found.size() != 1)
    {
        ADD_FAILURE() << "no plug-in found in " << bundle;
        return {};
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}
} // namespace

TEST (HostedEditor, OpensAndClosesTenTimes)
{
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        pump (150);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        editor.reset();
        pump (50);
    }
}
