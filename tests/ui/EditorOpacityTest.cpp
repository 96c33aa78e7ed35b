// The editor is opaque, so that a host's window is not painted again under every area the scaled
// main view repaints; what the view covers only in part at its edges is still painted.

#include "UiHarness.h"
#include "engine/TavorlineProcessor.h"
#include "ui/TavorlineEditor.h"

#include <gtest/gtest.h>

namespace
{
// Stands for the host's window: fills itself with a marker colour and counts its paints.
struct HostWindow : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::magenta);
    }
    int paints = 0;
};
} // namespace

TEST (EditorOpacity, HostIsNotPaintedBehindAndEdgesAreCovered)
{
    TavorlineProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    HostWindow host;
    host.setOpaque (true);
    host.addAndMakeVisible (*editor);

    // Whole and fractional scales: at 1010 x 640 the view covers 639.67 rows, so the last row only in part.
    for (const auto& size : { juce::Point<int> (1200, 760), juce::Point<int> (1010, 640), juce::Point<int> (1799, 1140) })
    {
        editor->setTopLeftPosition (0, 0);
        editor->setSize (size.x, size.y);
        host.setSize (size.x, size.y);

        // A repaint inside the editor, as a tick's: the host's window is left out.
        host.paints = 0;
        juce::Image part (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (part);
            g.reduceClipRegion (size.x / 4, size.y * 2 / 3, size.x / 2, size.y / 4);
            host.paintEntireComponent (g, false);
        }
        EXPECT_EQ (host.paints, 0) << size.toString();

        // The whole window: every pixel comes from the editor, none shows the host's colour, and the
        // last row and column are opaque.
        juce::Image whole (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (whole);
            g.fillAll (juce::Colours::magenta);
            host.paintEntireComponent (g, false);
        }
        for (int x = 0; x < size.x; x += 7)
        {
            const auto bottom = whole.getPixelAt (x, size.y - 1);
            EXPECT_LT (bottom.getRed() - bottom.getGreen(), 40) << size.toString() << " at " << x;
            EXPECT_EQ (bottom.getAlpha(), 255);
        }
        for (int y = 0; y < size.y; y += 7)
        {
            const auto right = whole.getPixelAt (size.x - 1, y);
            EXPECT_LT (right.getRed() - right.getGreen(), 40) << size.toString() << " at " << y;
        }
    }
    host.removeAllChildren();
}
