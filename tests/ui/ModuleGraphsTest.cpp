// The Dynamics, Space and Finish pictures, painted at their detail-page sizes and read back as
// pixels and as the text they drew.

#include "support/DrawnText.h"

#include "ui/DynamicsGraph.h"
#include "ui/FinishGraph.h"
#include "ui/SpaceGraph.h"
#include "engine/dsp/DynamicsCurve.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using tl::test::DrawnTextRecorder;
using tl::ui::MeterFrame;

// Colour tests on a dark card: a tint is a channel standing clearly above the others.
bool isTeal (juce::Colour c) { return c.getGreen() > c.getRed() + 15 && c.getBlue() > c.getRed() + 10; }
// Compares red with green only, so a strong blue does not rule a pixel out.
bool isPink (juce::Colour c) { return c.getRed() > c.getGreen() + 15; }
// The channels are widened to int before subtracting, so a difference can be negative and needs
// abs. Blue gets a wider limit than red, which lets the slightly bluish greys of the palette pass.
bool isGrey (juce::Colour c) { return std::abs (c.getRed() - c.getGreen()) < 16 && std::abs (c.getGreen() - c.getBlue()) < 24; }
// Uses fixed brightness limits, unlike the tests above, so only clearly bright violet counts.
bool isLightViolet (juce::Colour c) { return c.getRed() > 150 && c.getBlue() > 200; }

// Holds a graph that has been given its size and then a number of identical updates. Each update
// adds one tick to the history, so a large count fills it with the same reading, and 0 leaves the
// graph as it was constructed.
template <typename Graph>
struct PaintedGraph
{
    PaintedGraph (int w, int h, const tl::Settings& s, const MeterFrame& frame = {}, int updates = 1)
    {
        graph.setSize (w, h);
        for (int i = 0; i < updates; ++i)
            graph.update (s, frame);
    }

    // Paints the graph's current state afresh on each call. Pointers returned by the recorder's
    // find() point into the recorder, so tests that use them keep it in a variable.
    DrawnTextRecorder paint() { return DrawnTextRecorder (graph); }

    Graph graph;
};

// Both end rows are included.
int countInColumn (const juce::Image& image, int x, int y0, int y1, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        n += test (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Runs of neighbouring columns that hold at least one matching pixel between y0 and y1.
int countColumnRuns (const juce::Image& image, int x0, int x1, int y0, int y1, const std::function<bool (juce::Colour)>& test)
{
    // A run is counted where a matching column follows one without a match. Hits at columns 20, 21
    // and 40 therefore make 2 runs, and marks that touch each other count as one.
    int runs = 0;
    bool inRun = false;
    for (int x = x0; x <= x1; ++x)
    {
        const bool hit = countInColumn (image, x, y0, y1, test) > 0;
        runs += hit && ! inRun ? 1 : 0;
        inRun = hit;
    }
    return runs;
}

//==============================================================================
// The Dynamics graph at 416 x 252: plot side S = 0.48 x 388 = 186.24 from x 32 and y 16.
constexpr float dynamicsSide = 186.24f;
// Maps -60..0 dB to x 32..218.24. For example, -16.8 dB lies at 32 + 186.24 x 43.2 / 60 = 166.09,
// so column 166.
float dynamicsX (float db) { return 32.0f + dynamicsSide * (db + 60.0f) / 60.0f; }
// The same scale turned over, as y grows downwards: 0 dB is at 16 and -60 dB at 202.24.
float dynamicsY (float db) { return 16.0f + dynamicsSide - dynamicsSide * (db + 60.0f) / 60.0f; }

TEST (DynamicsGraph, ThresholdMarkerSitsAtTheCompressorThresholdOnlyWhileOn)
{
    tl::Settings s; // Amount 40: threshold -4 - 0.32 x 40 = -16.8 dB
    PaintedGraph<tl::ui::DynamicsGraph> on (416, 252, s);
    const auto image = on.paint().image();

    // Dashes (4 on, 4 off) above the curve, between the plot top and the curve at -16.8 dB.
    const int markerColumn = (int) dynamicsX (-16.8f);
    // The 34 rows hold about 17 teal ones with a 4 on, 4 off dash; asking for 10 leaves room for
    // soft edges. The curve passes the threshold near y 68, so it can't be mistaken for the
    // marker, and the columns 8 px to either side must be empty.
    EXPECT_GE (countInColumn (image, markerColumn, 17, 50, isTeal), 10);
    EXPECT_EQ (countInColumn (image, markerColumn + 8, 17, 50, isTeal), 0);
    EXPECT_EQ (countInColumn (image, markerColumn - 8, 17, 50, isTeal), 0);

    s.dyn_macro = 100.0f; // -36 dB
    PaintedGraph<tl::ui::DynamicsGraph> full (416, 252, s);
    const auto fullImage = full.paint().image();
    EXPECT_GE (countInColumn (fullImage, (int) dynamicsX (-36.0f), 17, 50, isTeal), 10);
    // The marker has to move, not be drawn a second time: its old column is now empty.
    EXPECT_EQ (countInColumn (fullImage, markerColumn, 17, 50, isTeal), 0);

    // Amount is still 100 here, so both the old and the present marker columns are checked.
    s.dyn_on = false;
    PaintedGraph<tl::ui::DynamicsGraph> off (416, 252, s);
    const auto offImage = off.paint().image();
    EXPECT_EQ (countInColumn (offImage, (int) dynamicsX (-36.0f), 17, 50, isTeal), 0);
    EXPECT_EQ (countInColumn (offImage, markerColumn, 17, 50, isTeal), 0);
}

TEST (DynamicsGraph, OffDrawsTheMutedDiagonal)
{
    tl::Settings s;
    s.dyn_on = false;
    PaintedGraph<tl::ui::DynamicsGraph> off (416, 252, s);
    const auto image = off.paint().image();

    // With the module off, output equals input, so the same level is used for x and y. At -30 dB
    // the pixel is near (125, 109). The brightness limit tells the line from the dark background.
    for (const float db : { -50.0f, -30.0f, -10.0f })
    {
        const auto c = image.getPixelAt (juce::roundToInt (dynamicsX (db)), juce::roundToInt (dynamicsY (db)));
        EXPECT_TRUE (isGrey (c) && c.getBrightness() > 0.4f) << db << " dB: " << c.toDisplayString (true);
    }
    // Scans the inside of the plot column by column and stops at the first teal pixel, so neither
    // a curve nor a marker may remain.
    for (int x = 33; x < 32 + (int) dynamicsSide; ++x)
        ASSERT_EQ (countInColumn (image, x, 17, 15 + (int) dynamicsSide, isTeal), 0) << "teal at x " << x;
}

TEST (DynamicsGraph, GateStripOrGateOff)
{
    tl::Settings s; // gate threshold -80 dB: off
    PaintedGraph<tl::ui::DynamicsGraph> off (416, 252, s);
    auto drawn = off.paint();
    // find() gives null when the text was not drawn, hence the ASSERT before its bounds are used.
    const auto* label = drawn.find ("GATE OFF");
    ASSERT_NE (label, nullptr) << drawn.describe();
    EXPECT_GT (label->bounds.getX(), 32.0f + dynamicsSide + 17.0f); // in the right-hand panel

    // A working gate draws the strip instead: open (green) by default, closed where it shut.
    s.dyn_gate_thr = -40.0f;
    MeterFrame closed;
    closed.gateOpen = 0.0f;
    PaintedGraph<tl::ui::DynamicsGraph> gate (416, 252, s);
    auto open = gate.paint();
    EXPECT_FALSE (open.contains ("GATE OFF"));
    // The inner area ends at y 240, so the 6 px strip covers rows 234 to 239 and this row runs
    // through its middle.
    const int stripY = 12 + 228 - 3; // inside the 6-px strip at the bottom of the inner area
    // Stricter than isTeal: green must lead red by more than 60.
    const auto green = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 60; };
    EXPECT_TRUE (green (open.image().getPixelAt (300, stripY))) << open.image().getPixelAt (300, stripY).toDisplayString (true);
    EXPECT_TRUE (green (open.image().getPixelAt (396, stripY)));

    // The newest tick is at the right edge. Ten closed ticks reach x 399 but not x 300, which
    // still shows older, open ones.
    for (int i = 0; i < 10; ++i)
        gate.graph.update (s, closed);
    const auto shut = gate.paint().image();
    EXPECT_TRUE (green (shut.getPixelAt (300, stripY)));
    EXPECT_FALSE (green (shut.getPixelAt (399, stripY))) << "the newest ten ticks are closed";
}

TEST (DynamicsGraph, ReductionReadoutAndDeEsserTrace)
{
    tl::Settings s;
    MeterFrame frame;
    frame.compReductionDb = 3.24f;
    frame.deEssReductionDb = 2.0f;
    PaintedGraph<tl::ui::DynamicsGraph> graph (416, 252, s, frame, 5);
    auto drawn = graph.paint();
    EXPECT_NE (drawn.find ("3.2 dB"), nullptr) << drawn.describe();
    EXPECT_NE (drawn.find ("GAIN REDUCTION"), nullptr);
    EXPECT_NE (drawn.find ("DE-ESS 2.0 dB"), nullptr) << drawn.describe();

    // A negative reading shows as 0; no de-esser trace at Amount 0.
    s.dyn_deess = 0.0f;
    frame.compReductionDb = -0.5f;
    graph.graph.update (s, frame);
    auto after = graph.paint();
    EXPECT_NE (after.find ("0.0 dB"), nullptr) << after.describe();
    EXPECT_FALSE (after.contains ("DE-ESS"));

    // Nothing above 0.1 dB in the last 150 ticks: no trace either.
    s.dyn_deess = 30.0f;
    // 0.05 dB is under the limit, but the earlier 2.0 dB readings are not. The loop runs for the
    // full history length so that they are pushed out first.
    frame.deEssReductionDb = 0.05f;
    for (int i = 0; i < tl::ui::ModuleGraph::historySize; ++i)
        graph.graph.update (s, frame);
    EXPECT_FALSE (graph.paint().contains ("DE-ESS"));
}

TEST (DynamicsGraph, HeldPeakFallsAndGoesAfterFiftySilentUpdates)
{
    tl::Settings s;
    MeterFrame loud;
    loud.inputPeakDb = 0.0f;
    PaintedGraph<tl::ui::DynamicsGraph> graph (416, 252, s, loud);
    // Looks for the disc on the curve itself: x is the held input level and y the curve's output
    // for it. The graph is painted again on each call, so the answer follows the latest update.
    const auto disc = [&] (float heldDb)
    {
        const auto image = graph.paint().image();
        const auto c = image.getPixelAt (juce::roundToInt (dynamicsX (heldDb)), juce::roundToInt (dynamicsY (tl::dynamicsCurve (s, heldDb))));
        return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220; // the white centre
    };
    EXPECT_TRUE (disc (0.0f));

    const MeterFrame silent;
    // The held peak falls by 1.2 dB per update from 0 dB: 49 updates leave it at -58.8, and the
    // 50th brings it to -60, the bottom of the scale, where it is no longer drawn.
    for (int i = 1; i <= 49; ++i)
        graph.graph.update (s, silent);
    EXPECT_TRUE (disc (-1.2f * 49.0f)) << "at -58.8 dB the disc is still shown";
    graph.graph.update (s, silent);
    EXPECT_FALSE (disc (-59.0f)) << "at -60 dB it has gone";
}

//==============================================================================
// The Space graph at 260 x 252: plot from y 46, 180 high, bottom 226, x 14 .. 246.
TEST (SpaceGraph, DelayTapsFollowFeedback)
{
    tl::Settings s;
    // With the reverb silent, the violet marks in the plot come from the delay alone, so each run
    // of columns is a tap.
    s.spc_rvb_mix = 0.0f; // the delay alone
    const auto taps = [&] (float feedback)
    {
        s.spc_dly_fb = feedback;
        PaintedGraph<tl::ui::SpaceGraph> graph (260, 252, s);
        return countColumnRuns (graph.paint().image(), 14, 246, 47, 225, isLightViolet);
    };
    // Without feedback only the first tap is left. At 30 % each repeat loses 20 x log10 (0.3),
    // about 10.5 dB, so the fifth would be near -62 dB.
    EXPECT_EQ (taps (0.0f), 1);
    EXPECT_EQ (taps (30.0f), 4); // -20, -30.5, -41, -51.5 dB; the next is below -60
    // At 90 % a repeat loses under 1 dB, so many taps stay above the floor; their exact number is
    // not fixed here.
    EXPECT_GT (taps (90.0f), 4);
}

TEST (SpaceGraph, DelayLabelAndTempo)
{
    const auto label = [] (const tl::Settings& s, float bpm)
    {
        // A missing label is returned as "(none)" with everything that was drawn, so a failed
        // comparison shows the cause.
        MeterFrame frame;
        frame.bpm = bpm;
        PaintedGraph<tl::ui::SpaceGraph> graph (260, 252, s, frame);
        auto drawn = graph.paint();
        const auto* line = drawn.find ("DELAY", true);
        return line != nullptr ? tl::test::collapseSpaces (line->text) : juce::String ("(none) ") + drawn.describe();
    };

    tl::Settings s;
    // A dotted eighth is three quarters of a beat: 60000 / 120 x 0.75 = 375 ms. At 140 BPM it is
    // 321.4, and at 21 BPM, the lowest whole tempo taken as given, 2142.9.
    EXPECT_EQ (label (s, 120.0f), "DELAY 1/8D 375 ms");
    EXPECT_EQ (label (s, 140.0f), "DELAY 1/8D 321 ms");
    EXPECT_EQ (label (s, 20.0f), "DELAY 1/8D 375 ms") << "20 BPM and below are drawn at 120";
    EXPECT_EQ (label (s, 0.0f), "DELAY 1/8D 375 ms");
    EXPECT_EQ (label (s, 21.0f), "DELAY 1/8D 2143 ms");

    // Without sync the stored time is shown and the tempo plays no part.
    s.spc_dly_sync = false;
    s.spc_dly_ms = 250.0f;
    EXPECT_EQ (label (s, 120.0f), "DELAY 250 ms");

    // This character sets its own time, so the 250 ms stored above are ignored.
    s.spc_char = 3; // Slap
    EXPECT_EQ (label (s, 120.0f), "DELAY Slap 80 ms");
    // Sync is still off, yet the label follows the tempo, because the character decides: 1.5 beats
    // of 600 ms at 100 BPM are 900 ms.
    s.spc_char = 4; // Dream: a dotted quarter
    EXPECT_EQ (label (s, 100.0f), "DELAY 1/4D 900 ms");

    // The whole picture at 20 BPM is the one at 120.
    tl::Settings synced;
    // The second frame keeps its default tempo, which has to be 120 for the two pictures to match.
    MeterFrame slow, standard;
    slow.bpm = 20.0f;
    PaintedGraph<tl::ui::SpaceGraph> a (260, 252, synced, slow), b (260, 252, synced, standard);
    const auto imageA = a.paint().image(), imageB = b.paint().image();
    // Colours are compared exactly, with no tolerance, as both graphs go through the same drawing
    // at the same size.
    for (int y = 0; y < 252; ++y)
        for (int x = 0; x < 260; ++x)
            ASSERT_EQ (imageA.getPixelAt (x, y).getARGB(), imageB.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

TEST (SpaceGraph, HeaderDuckingAndOff)
{
    tl::Settings s;
    MeterFrame frame;
    frame.duckDb = 6.04f;
    PaintedGraph<tl::ui::SpaceGraph> graph (260, 252, s, frame);
    auto drawn = graph.paint();
    EXPECT_NE (drawn.find ("REVERB 1.8 s"), nullptr) << drawn.describe(); // Plate: time x 1
    EXPECT_NE (drawn.find ("duck 6.0 dB"), nullptr) << drawn.describe();
    EXPECT_FALSE (drawn.contains ("Space is off"));

    s.spc_on = false;
    frame.duckDb = 0.4f;
    graph.graph.update (s, frame);
    auto off = graph.paint();
    const auto* text = off.find ("Space is off");
    ASSERT_NE (text, nullptr) << off.describe();
    // Half of the 260 px width, so the message is centred in the graph as a whole.
    EXPECT_NEAR (text->bounds.getCentreX(), 130.0f, 2.0f);
    EXPECT_FALSE (off.contains ("duck"));
}

TEST (SpaceGraph, TimeAxisFitsBothAndNeverFallsBelowSixTenths)
{
    const auto ticks = [] (const tl::Settings& s)
    {
        PaintedGraph<tl::ui::SpaceGraph> graph (260, 252, s);
        juce::StringArray labels;
        const auto drawn = graph.paint(); // kept: the loop below reads into it
        // Only texts below the plot's bottom edge at y 226 are axis labels. They are joined in the
        // order they were drawn, so the expected strings run from left to right.
        for (const auto& t : drawn.texts())
            if (t.bounds.getY() > 226.0f)
                labels.add (tl::test::collapseSpaces (t.text));
        return labels.joinIntoString (",");
    };

    tl::Settings silent;
    silent.spc_rvb_mix = 0.0f;
    silent.spc_dly_mix = 0.0f;
    // The next step, 0.75 s, would lie beyond the span, and zero gets no label.
    EXPECT_EQ (ticks (silent), "0.25 s,0.50 s") << "span 0.6 s, 0.25 s steps";

    tl::Settings hall; // Hall at 1.8 s: 2.7 s decay, span 2.855 s in 1 s steps
    hall.spc_char = 2;
    hall.spc_dly_mix = 0.0f;
    // With the delay silent the reverb alone sets the span, so 3 s falls outside it.
    EXPECT_EQ (ticks (hall), "1 s,2 s");
}

//==============================================================================
// The Finish graph at 600 x 252: fan centre (134.1, 234), radius 115.3; right panel from 272.2.
TEST (FinishGraph, WedgeColourAndDoublerFan)
{
    tl::Settings s;
    PaintedGraph<tl::ui::FinishGraph> on (600, 252, s);
    auto drawn = on.paint();
    // This pixel is 50 px straight above the fan's centre, well within the radius, so the wedge
    // covers it at any width.
    EXPECT_TRUE (isPink (drawn.image().getPixelAt (134, 184)));
    EXPECT_NE (drawn.find ("106 %"), nullptr) << drawn.describe(); // Subtle at 30: width + 6
    EXPECT_FALSE (drawn.contains ("doubler"));
    // From the centre this point is 66 px across and 46 px up: about 55 degrees off the vertical
    // and 80 px away. That puts it between the two angles and inside the radius.
    const juce::Point<int> beside (200, 188); // inside a 60-degree fan, outside the 48-degree wedge
    EXPECT_FALSE (isPink (drawn.image().getPixelAt (beside.x, beside.y)));

    s.fin_double = 50.0f;
    PaintedGraph<tl::ui::FinishGraph> doubled (600, 252, s);
    auto withDoubler = doubled.paint();
    EXPECT_NE (withDoubler.find ("+ doubler 50 %"), nullptr) << withDoubler.describe();
    EXPECT_TRUE (isPink (withDoubler.image().getPixelAt (beside.x, beside.y)));

    // Off: the 100 % wedge (45 degrees) in muted, and no doubler whatever its setting.
    s.fin_on = false;
    PaintedGraph<tl::ui::FinishGraph> off (600, 252, s);
    auto muted = off.paint();
    const auto c = muted.image().getPixelAt (134, 184);
    EXPECT_TRUE (isGrey (c) && c.getBrightness() > 0.2f) << c.toDisplayString (true);
    EXPECT_FALSE (isPink (muted.image().getPixelAt (beside.x, beside.y)));
    EXPECT_NE (muted.find ("100 %"), nullptr);
    EXPECT_FALSE (muted.contains ("doubler"));
}

TEST (FinishGraph, LimiterOffShowsNoCurveNoCeiling)
{
    tl::Settings s;
    MeterFrame frame;
    frame.outputPeakDb = -12.0f;
    frame.limiterReductionDb = 4.0f;
    // 150 updates fill the whole history, so both the reduction and the output curve run across
    // the full plot.
    PaintedGraph<tl::ui::FinishGraph> on (600, 252, s, frame, 150);
    auto limited = on.paint();
    EXPECT_NE (limited.find ("CEILING -1.0"), nullptr) << limited.describe();
    EXPECT_NE (limited.find ("4.0 dB"), nullptr) << limited.describe();
    int pinkOn = 0;
    for (int x = 280; x < 580; ++x)
        pinkOn += countInColumn (limited.image(), x, 33, 239, isPink);
    // The loop covers 300 columns, so this asks for more than one pink pixel per column on
    // average.
    EXPECT_GT (pinkOn, 300);

    s.fin_lim_on = false;
    PaintedGraph<tl::ui::FinishGraph> off (600, 252, s, frame, 150);
    auto plain = off.paint();
    EXPECT_NE (plain.find ("LIMITER OFF"), nullptr) << plain.describe();
    EXPECT_FALSE (plain.contains ("CEILING"));
    EXPECT_FALSE (plain.contains ("4.0 dB"));
    // Starts at row 12, higher than the count above, so pink in the area over the plot would be
    // caught too.
    for (int x = 280; x < 580; ++x)
        ASSERT_EQ (countInColumn (plain.image(), x, 12, 239, isPink), 0) << "pink at x " << x;
    // The output history is still drawn, in teal, at -12 dB.
    const int outputY = juce::roundToInt (240.0f - 208.0f * 36.0f / 50.0f);
    // The plot spans 50 dB over 208 px up from y 240, and -12 dB is 36 dB above its floor: 240 -
    // 149.76 gives row 90. Two rows either way allow for the line's soft edge.
    EXPECT_GT (countInColumn (plain.image(), 430, outputY - 2, outputY + 2, isTeal), 0);
}

TEST (FinishGraph, NewGraphLiesFlatOnThePlotBottom)
{
    // With 0 updates the graph has received neither settings nor readings, so its output history
    // is pure silence and must lie on the bottom edge instead of floating in the plot.
    PaintedGraph<tl::ui::FinishGraph> fresh (600, 252, tl::Settings(), MeterFrame(), 0);
    const auto image = fresh.paint().image();
    EXPECT_EQ (countInColumn (image, 430, 33, 234, isTeal), 0);
    EXPECT_GT (countInColumn (image, 430, 235, 240, isTeal), 0);
}

TEST (FinishGraph, NoFanWhenTheRadiusIsNotPositive)
{
    // 50 px high: radius 26 - 16 - 14 = -4 below a centre at y 32.
    for (const int height : { 50, 54 })
    {
        // At 54 px the radius is 30 - 16 - 14 = 0, the limit case; at 50 px it is negative.
        PaintedGraph<tl::ui::FinishGraph> tiny (300, height, tl::Settings());
        const auto image = tiny.paint().image();
        const int cx = juce::roundToInt (14.0f + 41.6f / 2.0f), cy = 12 + (height - 24) - 6;
        // A negative radius would turn the wedge over and draw it below its centre, so that area
        // is checked. Each pixel is compared with one in the same row near the right edge, which
        // cancels out a background that changes from top to bottom.
        for (int y = cy + 1; y <= cy + 6; ++y)
            for (int x = cx - 6; x <= cx + 6; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), image.getPixelAt (300 - 6, y).getARGB())
                    << "drawn below the centre at " << x << ", " << y << " (height " << height << ")";
    }
}

} // namespace
