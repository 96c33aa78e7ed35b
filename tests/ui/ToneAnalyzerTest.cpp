// The tone analyser in a real window: real mouse input through the window peer, real audio
// through the processor, its timer running on the message loop.

#include "EditorFixture.h"
#include "UiHarness.h"
#include "support/DrawnText.h"
#include "support/TestAudio.h"

#include "engine/TavorlineProcessor.h"
#include "engine/dsp/ToneModule.h"
#include "engine/dsp/ToneTargets.h"
#include "support/SettingsHelpers.h"
#include "ui/ToneAnalyzer.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace tl::test::ui;
using tl::test::DrawnTextRecorder;
namespace Palette = tl::ui::Palette;

// The analyser at its Tone-page size, 948 x 252: the plot is (9, 9, 904, 222).
const juce::Rectangle<float> plot (9.0f, 9.0f, 904.0f, 222.0f);
// The axis is logarithmic from 20 Hz to 20 kHz, a ratio of 1000, so equal frequency ratios take
// equal widths. 1 kHz gives log 50 / log 1000 = 0.566 of 904 px, so x is about 521.
float xOf (float hz) { return plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f); }
// The plot's height spans -18 to +18 dB with 0 dB on the centre row, y = 120. One dB is 222 / 36 =
// 6.17 px and y grows downwards, so +6 dB lands at y = 83.
float yOfGain (float db) { return plot.getCentreY() - db / 18.0f * plot.getHeight() / 2.0f; }
juce::Point<float> at (float hz, float db) { return { xOf (hz), yOfGain (db) }; }

// Each test gets its own processor, analyser and window. A test changes a parameter or moves the
// mouse, pumps the message loop so that the analyser's timer can react, then checks parameter
// values or a fresh drawing.
struct ToneAnalyzerFixture : public ::testing::Test
{
    // The processor is prepared before the analyser is built on it, and the analyser has its final
    // size before the window shows it. The plot constants above hold for this size and no other.
    ToneAnalyzerFixture()
    {
        processor.prepareToPlay (48000.0, 512);
        analyzer = std::make_unique<tl::ui::ToneAnalyzer> (processor);
        analyzer->setSize (948, 252);
        window = std::make_unique<UiWindow> (*analyzer);
        pump (120); // a few ticks: the curves and the enabled flag
    }

    // Teardown runs against the order of construction: the window refers to the analyser and the
    // analyser to the processor, so each goes before the thing it uses.
    ~ToneAnalyzerFixture() override
    {
        window.reset();
        analyzer.reset();
        processor.releaseResources();
    }

    // The parameter changes at once, but the analyser follows on its timer. Without the pump a
    // drawing or a click straight after could still meet the old curve and dot positions.
    void set (const char* id, float value)
    {
        tl::test::setParameter (processor, id, value);
        pump (80);
    }

    // This is the user's own setting in dB or Hz. A dot's height also includes what the character
    // adds, so the two can differ.
    float value (const char* id) { return tl::test::parameterValue (processor, id); }

    // Each call paints the component anew. Pointers returned by find() belong to the recorder, so
    // keep it in a named variable for as long as they are used.
    DrawnTextRecorder drawn() { return DrawnTextRecorder (*analyzer); }

    // Hovers over a point and returns the dot's readout with its spaces collapsed, ready to
    // compare with a literal.
    juce::String readoutAfterHover (juce::Point<float> p)
    {
        // Starting one pixel away makes the second move a real change of position, even if the
        // pointer already rests on p.
        window->move (p + juce::Point<float> (1.0f, 1.0f));
        window->move (p);
        pump (50);
        auto texts = drawn();
        // The first prefix with a matching text wins. The startsWith check refuses a text that has
        // the prefix further in, and trim() drops the trailing space of "Low " and "Mid " for that
        // check.
        for (const auto* prefix : { "Low cut", "Low ", "Mid ", "Presence", "Air", "High cut" })
            if (const auto* t = texts.find (prefix, true))
                if (t->text.startsWith (juce::String (prefix).trim()))
                    return tl::test::collapseSpaces (t->text);
        // No readout begins with "(none)", so a comparison fails and its message lists what was
        // drawn instead.
        return "(none) " + texts.describe();
    }

    // The processor is declared first so that it outlives the analyser and window, which are
    // destroyed before it.
    TavorlineProcessor processor;
    std::unique_ptr<tl::ui::ToneAnalyzer> analyzer;
    std::unique_ptr<UiWindow> window;
};

bool near (juce::Colour a, juce::Colour b, int tolerance) { return colourDistance (a, b) <= tolerance; }

//==============================================================================
TEST_F (ToneAnalyzerFixture, ButtonsPlotAndLabels)
{
    // The order matters beyond this test: the freeze test takes the button at index 1.
    auto buttons = findAll<juce::TextButton> (*analyzer);
    ASSERT_EQ (buttons.size(), 2u);
    EXPECT_EQ (buttons[0]->getButtonText(), "Input");
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (807, 10, 58, 24));
    EXPECT_TRUE (buttons[0]->getToggleState());
    EXPECT_EQ (buttons[1]->getButtonText(), "Freeze");
    EXPECT_EQ (buttons[1]->getBounds(), juce::Rectangle<int> (871, 10, 64, 24));
    EXPECT_FALSE (buttons[1]->getToggleState());

    auto texts = drawn();
    for (const auto& [label, hz] : { std::pair { "50", 50.0f }, { "100", 100.0f }, { "500", 500.0f }, { "1k", 1000.0f },
                                     { "2k", 2000.0f }, { "10k", 10000.0f } })
    {
        const auto* t = texts.find (label);
        ASSERT_NE (t, nullptr) << label << ": " << texts.describe();
        EXPECT_NEAR (t->bounds.getCentreX(), xOf (hz), 1.5f) << label;
        EXPECT_GT (t->bounds.getY(), plot.getBottom()) << label;
    }
    for (const auto& [label, db] : { std::pair { "+12", 12.0f }, { "+6", 6.0f }, { "0", 0.0f }, { "-6", -6.0f }, { "-12", -12.0f } })
    {
        const auto* t = texts.find (label);
        ASSERT_NE (t, nullptr) << label << ": " << texts.describe();
        EXPECT_NEAR (t->bounds.getCentreY(), yOfGain (db), 3.0f) << label;
        // The gain labels stand at least 4 px right of the plot, whose right edge is x = 913, so
        // their left edge is at 917 or beyond.
        EXPECT_GE (t->bounds.getX(), plot.getRight() + 4.0f) << label;
    }
}

TEST_F (ToneAnalyzerFixture, HintWithoutAudioAndMutedWhileOff)
{
    auto idle = drawn();
    EXPECT_NE (idle.find ("Play audio to see the spectrum. Drag the dots to shape the tone."), nullptr) << idle.describe();
    EXPECT_FALSE (idle.contains ("Tone is off"));
    EXPECT_TRUE (near (idle.image().getPixelAt ((int) xOf (4000.0f), (int) yOfGain (1.0f)), Palette::pink, 30));

    // Bands far from 0 dB, so a total curve that still followed them would show.
    set ("tone_low", 12.0f);
    set ("tone_pres", 12.0f);
    set ("tone_on", 0.0f);
    auto off = drawn();
    EXPECT_NE (off.find ("Tone is off"), nullptr) << off.describe();
    EXPECT_FALSE (off.contains ("Play audio"));
    const auto& image = off.image();

    // Dots muted where the targets put them.
    const auto t = tl::mapToneTargets (processor.getSettings());
    ASSERT_GT (t.presence, 10.0f);
    const auto atMargin = [] (float hz, bool cuts) {
        return juce::Point<float> (std::clamp (xOf (hz), plot.getX() + 10.0f, plot.getRight() - 10.0f), yOfGain (cuts ? -3.0f : 0.0f));
    };
    const juce::Point<float> dots[] = { atMargin (t.lowCut, t.lowCut > 20.5f), at (120.0f, t.low / 2.0f), at (t.midFreq, t.mid),
                                        at (4000.0f, t.presence), at (12000.0f, t.air / 2.0f), atMargin (t.highCut, t.highCut < 19900.0f) };
    for (const auto p : dots)
        EXPECT_TRUE (near (image.getPixelAt ((int) p.x, (int) p.y), Palette::muted, 30))
            << p.toString() << " " << image.getPixelAt ((int) p.x, (int) p.y).toDisplayString (true);

    // The total curve: a flat opaque muted line on 0 dB across the whole plot. The muted band
    // curves are translucent, so every opaque muted pixel away from the dots, the buttons and the
    // status text belongs to it.
    const auto* status = off.find ("Tone is off");
    ASSERT_NE (status, nullptr);
    const int zeroY = juce::roundToInt (yOfGain (0.0f));
    int columns = 0;
    for (int x = (int) plot.getX() + 2; x < (int) plot.getRight() - 2; ++x)
    {
        bool nearDot = false;
        for (const auto p : dots)
            nearDot = nearDot || std::abs ((float) x - p.x) < 12.0f;
        if (nearDot || (x >= status->bounds.getX() - 2 && x <= status->bounds.getRight() + 2))
            continue;
        ++columns;
        EXPECT_TRUE (near (image.getPixelAt (x, zeroY), Palette::muted, 12)) << "x " << x << " " << image.getPixelAt (x, zeroY).toDisplayString (true);
        for (int y = 36; y < (int) plot.getBottom() - 1; ++y) // below the buttons
            if (std::abs (y - zeroY) > 2 && near (image.getPixelAt (x, y), Palette::muted, 12))
            {
                ADD_FAILURE() << "opaque muted off the 0 dB line at " << x << ", " << y;
                break;
            }
    }
    EXPECT_GT (columns, 600);
    EXPECT_FALSE (anyPixelNear (image, plot.toNearestInt(), Palette::amber, 60));
}

TEST_F (ToneAnalyzerFixture, DotsAndReadoutsAtTheDefaults)
{
    // Natural at Amount 50: presence +1 dB, air shelf +1.5 dB drawn at its half, +0.75.
    struct Dot { juce::Point<float> position; juce::Colour colour; const char* readout; };
    // A cut that is off has its dot 10 px inside the plot's edge, not at its frequency: 20 Hz
    // would fall exactly on the left edge. The readouts give the gain with the character's share,
    // and for the air shelf the full +1.5 dB although the dot sits at +0.75.
    const Dot dots[] = {
        { { plot.getX() + 10.0f, yOfGain (0.0f) }, Palette::steel, "Low cut off" },
        { at (120.0f, 0.0f), Palette::blue, "Low 0.0 dB" },
        { at (1000.0f, 0.0f), Palette::violet, "Mid 0.0 dB @ 1.00 kHz" },
        { at (4000.0f, 1.0f), Palette::pink, "Presence +1.0 dB" },
        { at (12000.0f, 0.75f), Palette::accent, "Air +1.5 dB" },
        { { plot.getRight() - 10.0f, yOfGain (0.0f) }, Palette::steel, "High cut off" },
    };
    for (const auto& dot : dots)
    {
        // The colour is read before the pointer reaches this dot, so it is the dot's normal look
        // that is compared.
        const auto c = drawn().image().getPixelAt (juce::roundToInt (dot.position.x), juce::roundToInt (dot.position.y));
        EXPECT_TRUE (near (c, dot.colour, 30)) << dot.readout << ": " << c.toDisplayString (true);
        EXPECT_EQ (readoutAfterHover (dot.position), dot.readout);
    }

    window->move ({ 400.0f, 200.0f });
    pump (40);
    EXPECT_FALSE (drawn().contains ("Presence"));
}

TEST_F (ToneAnalyzerFixture, DraggingTheMidDotSetsGainAndFrequency)
{
    const auto before = processor.getSettings();
    // A new transaction separates the drag from earlier changes, so the undo below can't take
    // those back as well.
    processor.undoManager.beginNewTransaction();
    window->drag (at (1000.0f, 0.0f), at (1414.0f, 6.0f), {}, 12);
    pump (80);
    EXPECT_NEAR (value ("tone_mid"), 6.0f, 0.1f);
    EXPECT_NEAR (value ("tone_mid_freq"), 1414.0f, 15.0f);
    // No other parameter moved.
    auto expected = before;
    // The two dragged values are copied into the earlier snapshot, so whatever still differs is a
    // parameter the drag should have left alone.
    expected.tone_mid = processor.getSettings().tone_mid;
    expected.tone_mid_freq = processor.getSettings().tone_mid_freq;
    for (const auto& [id, v] : tl::test::differences (processor.getSettings(), expected))
        ADD_FAILURE() << id << " moved to " << v;

    // The drag lands within a tolerance, so the hover goes to where the parameters now put the dot
    // rather than to the drag's end point.
    const auto readout = readoutAfterHover (at (value ("tone_mid_freq"), value ("tone_mid")));
    EXPECT_TRUE (readout.startsWith ("Mid +6.0 dB @ 1.4")) << readout;
    EXPECT_TRUE (readout.endsWith (" kHz")) << readout;

    // The drag is one undo step: one undo restores both values.
    processor.undoManager.beginNewTransaction();
    pump (80);
    processor.undoManager.undo();
    pump (80);
    EXPECT_NEAR (value ("tone_mid"), 0.0f, 1e-4f);
    EXPECT_NEAR (value ("tone_mid_freq"), 1000.0f, 0.5f);
}

TEST_F (ToneAnalyzerFixture, CharacterShareIsTakenOffTheDraggedGain)
{
    // Radio at Amount 100 adds 4 dB presence: dragging the dot to +10 leaves the user 6.
    set ("tone_char", 4.0f);
    set ("tone_macro", 100.0f);
    // With the user's gain at 0 the dot already stands at the character's +4 dB, so the drag must
    // start there to catch it. Ending at +10 leaves 10 - 4 = 6 for the parameter.
    window->drag (at (4000.0f, 4.0f), at (4000.0f, 10.0f), {}, 10);
    pump (60);
    EXPECT_NEAR (value ("tone_pres"), 6.0f, 0.15f);

    // Shelf dots sit at half their gain: the air dot (Radio: air 0) dragged up by 3 dB on the
    // scale gives the shelf 6 dB.
    window->drag (at (12000.0f, 0.0f), at (12000.0f, 3.0f), {}, 10);
    pump (60);
    EXPECT_NEAR (value ("tone_air"), 6.0f, 0.15f);
}

TEST_F (ToneAnalyzerFixture, ShiftMovesAQuarterAndDoubleClickResets)
{
    window->drag (at (4000.0f, 1.0f), at (4000.0f, 9.0f), juce::ModifierKeys::shiftModifier, 10);
    pump (60);
    // +8 dB of travel at a quarter is +2 dB on the scale; Natural adds 1 of the 3.
    EXPECT_NEAR (value ("tone_pres"), 2.0f, 0.15f);

    // The dot is now at +3 dB, the user's 2 plus Natural's 1, and the double-click has to hit it
    // there. The reset clears the user's part, not the character's.
    window->doubleClick (at (4000.0f, 3.0f));
    pump (80);
    EXPECT_NEAR (value ("tone_pres"), 0.0f, 1e-4f);

    // The mid dot resets both of its parameters; the low-cut dot returns to 20 Hz and "off".
    set ("tone_mid", 5.0f);
    set ("tone_mid_freq", 700.0f);
    window->doubleClick (at (700.0f, 5.0f));
    pump (80);
    EXPECT_NEAR (value ("tone_mid"), 0.0f, 1e-4f);
    EXPECT_NEAR (value ("tone_mid_freq"), 1000.0f, 0.5f);

    set ("tone_lcut", 200.0f);
    // An active low cut has its dot at the cutoff frequency, 3 dB down. Back at 20 Hz it counts as
    // off, and the dot is found near the left edge on the 0 dB line again.
    window->doubleClick (at (200.0f, -3.0f));
    pump (80);
    EXPECT_NEAR (value ("tone_lcut"), 20.0f, 0.01f);
    EXPECT_EQ (readoutAfterHover ({ plot.getX() + 10.0f, yOfGain (0.0f) }), "Low cut off");
}

TEST_F (ToneAnalyzerFixture, ClickOnEmptyPlotTogglesFreeze)
{
    auto* freeze = findAll<juce::TextButton> (*analyzer)[1];
    // This point is about 185 Hz at almost +10 dB, well away from the default dots. A click on a
    // dot would not test the empty plot.
    window->click ({ 300.0f, 60.0f });
    pump (40);
    EXPECT_TRUE (freeze->getToggleState());
    auto frozen = drawn();
    const auto* label = frozen.find ("FROZEN");
    ASSERT_NE (label, nullptr) << frozen.describe();
    EXPECT_LT (label->bounds.getX(), 40.0f);

    window->click ({ 3.0f, 245.0f }); // inside the component, outside the plot: nothing
    pump (40);
    EXPECT_TRUE (freeze->getToggleState());

    window->click ({ 300.0f, 60.0f });
    pump (40);
    EXPECT_FALSE (freeze->getToggleState());
    EXPECT_FALSE (drawn().contains ("FROZEN"));
}

// The engine's Tone module, measured with sines, against the drawn total curve.
float measuredGainDb (const tl::Settings& s, float hz)
{
    // A new module for each measurement keeps filter state from one frequency out of the next.
    tl::ToneModule tone;
    tone.prepare (48000.0);
    tone.update (s);
    std::vector<float> left (256), right (256);
    double phase = 0.0, inPower = 0.0, outPower = 0.0;
    // The first half second is left out so that the filters can settle. Blocks start at multiples
    // of 256, so measuring begins at sample 24064 and covers 94 whole blocks.
    const int total = 48000, measureFrom = 24000;
    for (int done = 0; done < total; done += 256)
    {
        for (int i = 0; i < 256; ++i)
        {
            // The peak of 0.003 is about -50 dBFS, low enough to keep a level-dependent stage
            // close to linear. The phase runs on across blocks, so there are no jumps at their
            // edges.
            left[(size_t) i] = right[(size_t) i] = (float) (0.003 * std::sin (phase));
            phase += juce::MathConstants<double>::twoPi * hz / 48000.0;
        }
        // process() works in place, so the input is copied first to have both powers over the same
        // samples.
        const auto input = left;
        tone.process (left.data(), right.data(), 256);
        if (done >= measureFrom)
            for (int i = 0; i < 256; ++i)
            {
                inPower += (double) input[(size_t) i] * input[(size_t) i];
                outPower += (double) left[(size_t) i] * left[(size_t) i];
            }
    }
    // The sums are powers, hence 10 and not 20 times the logarithm: twice the power is +3 dB.
    return (float) (10.0 * std::log10 (outPower / inPower));
}

// The centre row of the opaque amber total curve in a column.
float drawnCurveY (const juce::Image& image, int x)
{
    double sum = 0.0;
    int n = 0;
    // All amber rows in the column are averaged, so another amber shape there would shift the
    // result.
    for (int y = (int) plot.getY(); y < (int) plot.getBottom(); ++y)
        if (colourDistance (image.getPixelAt (x, y), Palette::amber) < 40)
        {
            sum += y;
            ++n;
        }
    // The half moves from row index to pixel centre: rows 100 and 101 give 101.0. Without any
    // amber the result is -1, outside the plot, so the comparison fails.
    return n > 0 ? (float) (sum / n) + 0.5f : -1.0f;
}

TEST_F (ToneAnalyzerFixture, DrawnTotalCurveMatchesTheModule)
{
    // Away from the dots, and below the warmth stage's filters (Radio has some warmth of its own).
    struct Case { int character; float amount; std::vector<float> frequencies; };
    for (const auto& c : { Case { 0, 50.0f, { 150.0f, 400.0f, 700.0f, 2500.0f, 6000.0f } },
                           Case { 4, 50.0f, { 150.0f, 400.0f, 700.0f, 2000.0f, 2500.0f } } }) // Natural and Radio
    {
        set ("tone_char", (float) c.character);
        set ("tone_macro", c.amount);
        // A mid cut gives both characters a clear dip, so a flat curve could not pass.
        set ("tone_mid", -4.0f);
        const auto image = drawn().image();
        auto s = processor.getSettings();
        ASSERT_EQ (s.tone_warmth, 0.0f);
        for (const float hz : c.frequencies)
        {
            // The same settings feed the drawing and the module. The tolerance of 1.6 px is about
            // 0.26 dB.
            const float expectedY = yOfGain (measuredGainDb (s, hz));
            const int x = juce::roundToInt (xOf (hz));
            EXPECT_NEAR (drawnCurveY (image, x), expectedY, 1.6f) << "character " << c.character << " at " << hz << " Hz";
        }
    }
}

TEST_F (ToneAnalyzerFixture, SineSpectrumPeaksAtItsFrequency)
{
    // The engine skips the analyser's rings while this flag is down, so audio played earlier would
    // never reach the spectrum.
    ASSERT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    tl::test::play (processor, tl::test::sine (1000.0f, 0.25f), 0.4);
    pump (120);
    auto texts = drawn();
    EXPECT_FALSE (texts.contains ("Play audio")) << "a signal is showing";

    // The topmost whitish pixel of each column: the spectrum line.
    const auto& image = texts.image();
    int peakX = -1, peakY = 10000;
    // Each column is scanned downwards and left at its first whitish pixel, the top of the line
    // there. The smallest y over all columns is the peak, and on a tie the leftmost column stays.
    for (int x = (int) plot.getX() + 1; x < (int) plot.getRight() - 1; ++x)
        for (int y = 36; y < (int) plot.getBottom(); ++y) // below the buttons
        {
            const auto c = image.getPixelAt (x, y);
            // Nearly equal red, green and blue exclude the coloured curve and dots, and the
            // brightness limit excludes the dark background.
            const bool whitish = c.getBrightness() > 0.3f && std::abs (c.getRed() - c.getBlue()) < 25 && std::abs (c.getRed() - c.getGreen()) < 25;
            if (whitish)
            {
                if (y < peakY)
                {
                    peakY = y;
                    peakX = x;
                }
                break;
            }
        }
    // Four pixels are about 3 % in frequency on this axis, so the peak must lie between roughly
    // 970 and 1031 Hz.
    EXPECT_NEAR ((float) peakX, xOf (1000.0f), 4.0f) << "peak at y " << peakY;
}

TEST_F (ToneAnalyzerFixture, SilenceAfterPlaybackBringsTheHintBack)
{
    ASSERT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    tl::test::play (processor, tl::test::vocalLike (0.3f), 0.2);
    // The hint must be seen to go first. Otherwise the last check could pass on a hint that had
    // never left.
    ASSERT_TRUE (pumpUntil ([&] { return ! drawn().contains ("Play audio"); }, 1000));

    // Silence: the spectrum falls 12 % of the way a tick and then gives way to the hint.
    tl::test::play (processor, [] (double) { return 0.0f; }, 0.2);
    EXPECT_TRUE (pumpUntil ([&] { return drawn().contains ("Play audio"); }, 3000));
}

// The bins are placed by the engine's published sample rate; one that is not finite and positive
// must read as no signal, not index the transform with it.
TEST_F (ToneAnalyzerFixture, UnusableSampleRateReadsAsNoSignal)
{
    std::vector<float> tone ((size_t) tl::ui::ToneAnalyzer::fftSize), silence (tone.size(), 0.0f);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / 48000.0);

    std::array<float, tl::ui::ToneAnalyzer::numPoints> silent {}, heard {};
    silent.fill (-140.0f);
    heard.fill (-140.0f);
    analyzer->computeSpectrum (silence.data(), silent.data());
    analyzer->computeSpectrum (tone.data(), heard.data());
    ASSERT_GT (*std::max_element (heard.begin(), heard.end()), *std::max_element (silent.begin(), silent.end()) + 50.0f);

    const double inf = std::numeric_limits<double>::infinity();
    for (const double rate : { std::numeric_limits<double>::quiet_NaN(), -48000.0, 0.0, inf, -inf })
    {
        SCOPED_TRACE (rate);
        processor.engine.publishedSampleRate.store (rate);
        std::array<float, tl::ui::ToneAnalyzer::numPoints> display {};
        display.fill (-140.0f);
        analyzer->computeSpectrum (tone.data(), display.data());
        for (int i = 0; i < tl::ui::ToneAnalyzer::numPoints; ++i)
            ASSERT_EQ (display[(size_t) i], silent[(size_t) i]) << "point " << i;
    }

    // In the window: audio in the rings, but no usable rate, so the hint stays.
    processor.engine.publishedSampleRate.store (48000.0);
    ASSERT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    tl::test::play (processor, tl::test::sine (1000.0f, 0.25f), 0.4);
    ASSERT_TRUE (pumpUntil ([&] { return ! drawn().contains ("Play audio"); }, 1000));
    processor.engine.publishedSampleRate.store (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (pumpUntil ([&] { return drawn().contains ("Play audio"); }, 1000));
    processor.engine.publishedSampleRate.store (48000.0);
}

TEST_F (ToneAnalyzerFixture, RingsAreWrittenOnlyWhileShowing)
{
    EXPECT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    analyzer->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! processor.engine.analyserEnabled.load(); }, 1000));
    // The count is taken once the flag is down, so an unchanged value after playing shows that
    // nothing was written.
    const auto count = processor.engine.analyserWriteCount.load();
    tl::test::play (processor, tl::test::sine (500.0f, 0.1f), 0.1);
    EXPECT_EQ (processor.engine.analyserWriteCount.load(), count) << "the engine skips the rings";

    analyzer->setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    window.reset(); // off the desktop: no longer showing
    EXPECT_TRUE (pumpUntil ([&] { return ! processor.engine.analyserEnabled.load(); }, 1000));

    window = std::make_unique<UiWindow> (*analyzer);
    EXPECT_TRUE (pumpUntil ([&] { return processor.engine.analyserEnabled.load(); }, 1000));
    window.reset();
    analyzer.reset();
    // Nothing is pumped after the window goes, so no timer tick can have lowered the flag: the
    // destructor has to do it.
    EXPECT_FALSE (processor.engine.analyserEnabled.load()) << "cleared by the destructor";
}

// In the editor: the Tone tab raises the flag, any other tab and closing the editor clear it.
class ToneTabTest : public EditorTest
{
};

TEST_F (ToneTabTest, RingsAreWrittenOnlyWhileTheTonePageShows)
{
    const auto enabled = [this] { return processor.engine.analyserEnabled.load(); };
    openEditor();
    pump (150);
    EXPECT_FALSE (enabled()) << "the Overview tab";

    click (*view->tabs[2]);
    // The flag follows a tab change on a later tick, so it is polled rather than read straight
    // after the click.
    EXPECT_TRUE (pumpUntil (enabled, 1000));
    click (*view->tabs[3]);
    EXPECT_TRUE (pumpUntil ([&] { return ! enabled(); }, 1000));
    click (*view->tabs[2]);
    EXPECT_TRUE (pumpUntil (enabled, 1000));

    closeEditor();
    // There is no wait here, unlike after a tab change: the flag must be down when closeEditor()
    // returns.
    EXPECT_FALSE (enabled());
}

} // namespace
