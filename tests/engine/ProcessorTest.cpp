/*
 * Drives the whole processor the way a host does: choose a bus layout, prepare, apply settings,
 * then process blocks and inspect the audio or the published state. A fake play head supplies the
 * tempo, and a listener counts what the host is told. Delay is measured by sending an impulse
 * through and finding where it comes out, which ties the reported latency to the real audio. The
 * remaining tests cover the path from settings to parameters and back, with its limits, module
 * locks and undo step.
 */
#include "support/ChainSettings.h"
#include "engine/TavorlineProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <optional>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout layout (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    Layout l;
    // A disabled input adds no bus at all, so the layout then describes a plug-in with an output
    // and no input.
    if (! in.isDisabled())
        l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// A play head whose answer a test can change.
struct TestPlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    std::optional<double> bpm;

    // Gives three different answers: no position at all, a position without a tempo, and a
    // position with one. The processor treats the first two alike but must not confuse them with
    // an unusable tempo.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }
};

// Counts what the processor tells its host.
struct HostListener : juce::AudioProcessorListener
{
    // Gestures are counted at their beginning, so one complete gesture adds one.
    int parameterChanges = 0, latencyChanges = 0, gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};


// Sends 1.0 in sample 0 of every channel and returns the index, counted across blocks, of the
// first sample above 0.5 on the last channel, or -1 if none appears within 8 blocks. With a block
// size of 100, a hit at index 41 of the third block would give 2 x 100 + 41 = 241.
float impulseResponseDelay (TavorlineProcessor& p, int channels, int blockSize)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    int found = -1;
    for (int block = 0; block < 8 && found < 0; ++block)
    {
        // Processing happens in place, so without clearing, the last output would be fed in again
        // as input.
        buffer.clear();
        if (block == 0)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, 0, 1.0f);
        p.processBlock (buffer, midi);
        for (int i = 0; i < blockSize && found < 0; ++i)
            if (std::abs (buffer.getSample (channels - 1, i)) > 0.5f)
                found = block * blockSize + i;
    }
    return (float) found;
}
} // namespace

TEST (Processor, FixedAnswers)
{
    TavorlineProcessor p;
    EXPECT_EQ (p.getName(), "Tavorline");
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (p.listenModule.load(), -1);
    EXPECT_EQ (p.abSlot, 0);
    EXPECT_FALSE (p.otherValid);
    EXPECT_EQ (p.rawValues.size(), 58u);
    for (auto* v : p.rawValues)
        EXPECT_NE (v, nullptr);
}

TEST (Processor, BusLayouts)
{
    TavorlineProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (mono, mono)));
    // Mono may widen to stereo, but stereo is not folded down to mono.
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (none, stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (none, mono)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(), stereo)));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (stereo, juce::AudioChannelSet::createLCR())));
}

TEST (Processor, LatencyPerSampleRateReportedOnce)
{
    TavorlineProcessor p;
    HostListener host;
    p.addListener (&host);

    // Each latency equals 5 ms in whole samples plus one: 220 + 1, 240 + 1 and 480 + 1.
    const std::pair<double, int> rates[] = { { 44100.0, 221 }, { 48000.0, 241 }, { 96000.0, 481 } };
    for (auto [rate, latency] : rates)
    {
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency) << rate;
    }
    const int afterThree = host.latencyChanges;
    EXPECT_EQ (afterThree, 3);
    // A new block size at the same rate leaves the latency at 481, so the host must not be told
    // again.
    p.prepareToPlay (96000.0, 1024);
    EXPECT_EQ (host.latencyChanges, afterThree);
    // The listener is declared after the processor and destroyed before it, so it has to be
    // removed first.
    p.removeListener (&host);
}

TEST (Processor, MonoInputIsCopiedToBothOutputs)
{
    TavorlineProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    p.prepareToPlay (48000.0, 512);
    p.applySettings (tl::test::modulesOff(), 0);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, std::sin (0.05f * (float) (block * 512 + i)) * 0.5f);
            buffer.setSample (1, i, 0.9f); // garbage on the unused channel
        }
        p.processBlock (buffer, midi);
        // Exact equality also shows that the 0.9 on the second channel never reaches the output.
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
    }
    // Silence would pass the equality check too, so the last block must carry the sine, whose peak
    // is 0.5.
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.3f);
}

TEST (Processor, MonoOutputAveragesTheEngineChannels)
{
    TavorlineProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    p.prepareToPlay (48000.0, 512);
    p.applySettings (tl::test::modulesOff(), 0);
    EXPECT_EQ (impulseResponseDelay (p, 1, 512), 241.0f);
}

TEST (Processor, BlockSizesAndChunking)
{
    // Any host block size gives the same audio: 1000 samples run as chunks of 256, 256, 256, 232.
    auto render = [] (int blockSize) {
        TavorlineProcessor p;
        p.prepareToPlay (48000.0, blockSize);
        juce::AudioBuffer<float> out (2, 4000);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // The block size must divide 4000, because whole blocks are copied into the result.
        for (int start = 0; start < 4000; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, std::sin (0.01f * (float) (start + i) * (float) (ch + 1)) * 0.3f);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, blockSize);
        }
        return out;
    };
    // The second run splits its single block into 15 chunks of 256 and one of 160, so the chunk
    // borders of the two runs fall in different places. The modules that are on by default take
    // part.
    const auto a = render (1000);
    const auto b = render (4000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1e-6f) << ch << " " << i;
}

TEST (Processor, EmptyBlockStillPublishesMeters)
{
    TavorlineProcessor p;
    TestPlayHead head;
    head.bpm = 90.0;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    // The tempo has to reach the meters even though there is no sample to process.
    EXPECT_EQ (p.engine.meters.hostBpm.load(), 90.0f);
    p.setPlayHead (nullptr);
}

TEST (Processor, TempoRules)
{
    TavorlineProcessor p;
    TestPlayHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    auto tempoAfter = [&] { buffer.clear(); p.processBlock (buffer, midi); return p.engine.space.tempoBpm; };

    EXPECT_EQ (tempoAfter(), 120.0); // position without tempo: the initial value stays
    // The limits 20 and 400 are themselves excluded. An unusable tempo goes back to 120 and does
    // not keep the previous one, as the step from 399.9 to 400 shows. The list ends on 97 so that
    // the checks below can tell a kept tempo from the 120 fallback.
    const std::pair<double, double> cases[] = { { 20.5, 20.5 }, { 20.0, 120.0 }, { 399.9, 399.9 },
                                                { 400.0, 120.0 }, { 5.0, 120.0 }, { 97.0, 97.0 } };
    for (auto [given, used] : cases)
    {
        head.bpm = given;
        EXPECT_EQ (tempoAfter(), used) << given;
    }
    head.bpm.reset();
    EXPECT_EQ (tempoAfter(), 97.0);
    // With no position the 150 set below cannot be seen, so 97 stays in use.
    head.hasPosition = false;
    head.bpm = 150.0;
    EXPECT_EQ (tempoAfter(), 97.0);
    p.setPlayHead (nullptr);
    EXPECT_EQ (tempoAfter(), 97.0);
}

TEST (Processor, GetSettingsReadsAndLimitsTheParameters)
{
    TavorlineProcessor p;
    const auto defaults = p.getSettings();
    EXPECT_EQ (defaults.dyn_char, 1);
    EXPECT_EQ (defaults.in_hpf_freq, 80.0f);
    EXPECT_TRUE (defaults.fin_lim_on);

    *p.rawValues[2] = 1.0e6f; // in_hpf_freq
    *p.rawValues[7] = 3.6f;   // dyn_char
    *p.rawValues[6] = 0.4f;   // dyn_on
    *p.rawValues[37] = -7.0f; // spc_dly_rate
    *p.rawValues[0] = std::numeric_limits<float>::quiet_NaN();
    *p.rawValues[32] = std::numeric_limits<float>::infinity(); // spc_rvb_time
    // The raw values were written directly, past the parameters' own ranges, so the limiting seen
    // here is done by getSettings. 1e6 drops to the top of 300, 3.6 rounds to choice 4, 0.4 counts
    // as off and -7 rises to 0. Infinity gives the default 1.8 and not the upper limit of 8.
    const auto s = p.getSettings();
    EXPECT_EQ (s.in_hpf_freq, 300.0f);
    EXPECT_EQ (s.dyn_char, 4);
    EXPECT_FALSE (s.dyn_on);
    EXPECT_EQ (s.spc_dly_rate, 0);
    EXPECT_EQ (s.in_gain, 0.0f);      // non-finite becomes the default
    EXPECT_EQ (s.spc_rvb_time, 1.8f);
}

TEST (Processor, ApplySettingsRespectsLockMaskAndMakesOneUndoStep)
{
    TavorlineProcessor p;
    tl::Settings s;
    s.in_gain = 6.0f;
    s.dyn_macro = 80.0f;
    s.tone_low = 3.0f;
    s.spc_rvb_mix = 50.0f;
    s.fin_excite = 60.0f;
    s.out_mix = 70.0f;
    s.bypass = true;

    // Starts a fresh transaction, so that the single undo below covers exactly what applySettings
    // changes.
    p.undoManager.beginNewTransaction();
    // The mask has one bit per module index: 5 is 1 + 4, so bits 0 and 2 hold dyn_ and spc_ at
    // their defaults of 40 and 20. Parameters outside the modules, such as in_gain and bypass, are
    // applied regardless.
    p.applySettings (s, 5); // Dynamics and Space locked
    const auto now = p.getSettings();
    EXPECT_EQ (now.in_gain, 6.0f);
    EXPECT_EQ (now.dyn_macro, 40.0f);
    EXPECT_NEAR (now.tone_low, 3.0f, 1e-5f);
    EXPECT_EQ (now.spc_rvb_mix, 20.0f);
    EXPECT_NEAR (now.fin_excite, 60.0f, 1e-4f);
    EXPECT_NEAR (now.out_mix, 70.0f, 1e-4f);
    EXPECT_TRUE (now.bypass);

    ASSERT_TRUE (p.undoManager.canUndo());
    p.undoManager.undo();
    const auto undone = p.getSettings();
    EXPECT_EQ (undone.in_gain, 0.0f);
    EXPECT_EQ (undone.tone_low, 0.0f);
    EXPECT_FALSE (undone.bypass);
    // Nothing is left after one undo, so all the changes formed a single step.
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST (Processor, ApplyingTheSameValuesTellsTheHostNothing)
{
    TavorlineProcessor p;
    HostListener host;
    p.addListener (&host);
    p.applySettings (p.getSettings(), 0);
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (host.gestures, 0);
    EXPECT_FALSE (p.undoManager.canUndo());

    tl::Settings changed = p.getSettings();
    changed.fin_width = 150.0f;
    changed.dyn_char = 4;
    p.applySettings (changed, 0);
    // Two values differ from the current ones, so the host hears of two changes, each in its own
    // gesture.
    EXPECT_EQ (host.parameterChanges, 2);
    EXPECT_EQ (host.gestures, 2);
    p.removeListener (&host);
}

TEST (Processor, ApplySettingsSnapsToTheRange)
{
    TavorlineProcessor p;
    tl::Settings s;
    // The settings record itself accepts any number; the limits apply when the values are written
    // to the parameters.
    s.spc_dly_fb = 400.0f;
    s.out_gain = -90.0f;
    s.spc_char = 17;
    p.applySettings (s, 0);
    const auto now = p.getSettings();
    EXPECT_NEAR (now.spc_dly_fb, 95.0f, 1e-4f);
    EXPECT_NEAR (now.out_gain, -24.0f, 1e-4f);
    EXPECT_EQ (now.spc_char, 4);
}

TEST (Processor, SettledBypassIsTheInputDelayedByTheLatency)
{
    TavorlineProcessor p;
    p.prepareToPlay (48000.0, 300);
    tl::Settings s; // every module on, limiter on
    s.bypass = true;
    s.in_gain = 12.0f;
    p.applySettings (s, 0);
    // The impulse sits in the very first sample, so a ramp still moving at that point would alter
    // it.
    p.prepareToPlay (48000.0, 300); // bypass ramp starts settled
    EXPECT_EQ (impulseResponseDelay (p, 2, 300), 241.0f);
}
