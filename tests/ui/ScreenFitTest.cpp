// The window on a screen too small for the larger sizes: 1920 x 1200, where 200 % (2400 x 1520) does
// not fit. These tests run on an X server of their own with that screen (CTest "EditorOnSmallScreen").

#include "EditorFixture.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
// JUCE's own standalone window, as the standalone program shows the editor.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tl::test::ui
{
namespace
{
struct SizeCase
{
    double scale;      // stored, or chosen in the menu
    int width, height; // the editor's size afterwards
};

// The largest size at a factor of 1200 : 760 that fits 1920 x 1200 is 1895 x 1200; with the standalone
// program's frame (title bar, notification bar and border, 8 x 64 pixels here) it is 1794 x 1136.
constexpr SizeCase pluginCases[] = {
    { 0.75, 900, 570 }, { 1.0, 1200, 760 }, { 1.25, 1500, 950 }, { 1.5, 1800, 1140 }, { 2.0, 1895, 1200 },
};
constexpr SizeCase standaloneCases[] = {
    { 0.75, 900, 570 }, { 1.0, 1200, 760 }, { 1.25, 1500, 950 }, { 1.5, 1794, 1136 }, { 2.0, 1794, 1136 },
};

juce::Rectangle<int> userArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

class ScreenFitTest : public EditorTest
{
protected:
    void SetUp() override
    {
        ASSERT_EQ (userArea(), juce::Rectangle<int> (0, 0, 1920, 1200))
            << "run on a 1920 x 1200 screen: xvfb-run -s \"-screen 0 1920x1200x24\"";
    }
};

TEST_F (ScreenFitTest, PluginEditorOpensAtTheLargestSizeThatFitsAndStoresIt)
{
    for (const auto& c : pluginCases)
    {
        SCOPED_TRACE (c.scale);
        processor.setUiScale (c.scale);
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR (processor.getUiScale(), c.width / 1200.0, 1e-6);
        EXPECT_NEAR (view->getTransform().mat00, c.width / 1200.0, 1e-6);
        closeEditor();

        // Reopening at the stored, reduced size keeps it.
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        closeEditor();
    }
}

TEST_F (ScreenFitTest, PluginEditorMenuSizesGiveTheLargestThatFits)
{
    openEditor();
    for (const auto& c : pluginCases)
    {
        SCOPED_TRACE (c.scale);
        view->onScaleChosen (c.scale);
        pump (20);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR (processor.getUiScale(), c.width / 1200.0, 1e-6);
    }

    // The real menu entry, from the smallest size: "Window size" > "200 %".
    view->onScaleChosen (0.75);
    ASSERT_TRUE (chooseFromMore (1, 4));
    EXPECT_EQ (editor->getWidth(), 1895);
    EXPECT_EQ (editor->getHeight(), 1200);
    EXPECT_NEAR (processor.getUiScale(), 1895 / 1200.0, 1e-6);
}

// The standalone program's own window, with the processor state it reopens with.
class StandaloneWindow
{
public:
    explicit StandaloneWindow (double storedScale)
    {
        TavorlineProcessor stored;
        stored.setUiScale (storedScale);
        juce::MemoryBlock state;
        stored.getStateInformation (state);
        auto* settings = new juce::PropertySet();
        settings->setValue ("filterState", state.toBase64Encoding());

        window = std::make_unique<juce::StandaloneFilterWindow> ("Tavorline", juce::Colours::black, settings, true);
        window->setVisible (true);
        pumpUntil ([this] { return window->isShowing(); }, 3000);
        pump (50);
    }

    TavorlineEditor& editor() const
    {
        return *dynamic_cast<TavorlineEditor*> (window->getAudioProcessor()->getActiveEditor());
    }
    tl::ui::MainView& view() const { return *findAll<tl::ui::MainView> (editor()).at (0); }
    double storedScale() const
    {
        return dynamic_cast<TavorlineProcessor*> (window->getAudioProcessor())->getUiScale();
    }

    // The whole window on the screen, with any frame the window manager adds.
    juce::Rectangle<int> outerBounds() const
    {
        auto bounds = window->getScreenBounds();
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                bounds = frame->addedTo (bounds);
        return bounds;
    }

private:
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

void expectFitsWithItsFrame (const StandaloneWindow& w, const SizeCase& c)
{
    EXPECT_EQ (w.editor().getWidth(), c.width);
    EXPECT_EQ (w.editor().getHeight(), c.height);
    EXPECT_TRUE (userArea().contains (w.outerBounds())) << w.outerBounds().toString();
    EXPECT_NEAR (w.storedScale(), c.width / 1200.0, 1e-6);
}

TEST_F (ScreenFitTest, StandaloneWindowOpensOnTheScreenWithItsFrame)
{
    for (const auto& c : standaloneCases)
    {
        SCOPED_TRACE (c.scale);
        StandaloneWindow w (c.scale);
        expectFitsWithItsFrame (w, c);
    }
}

TEST_F (ScreenFitTest, StandaloneMenuSizesGiveTheLargestThatFitsWithTheFrame)
{
    StandaloneWindow w (1.0);
    for (const auto& c : standaloneCases)
    {
        SCOPED_TRACE (c.scale);
        w.view().onScaleChosen (c.scale);
        pump (50);
        expectFitsWithItsFrame (w, c);
    }
}

} // namespace
} // namespace tl::test::ui
