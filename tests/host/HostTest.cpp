// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW would, and checks what a
// host sees: the description, the parameters, the latency, audio and the saved state.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>

namespace
{
// Filled in by main() before the tests run; the tests only read it.
juce::String bundlePath;

// The tests share one JUCE initialiser, but each loads its own plug-in instance, so a parameter
// changed in one test can't colour the next. The instances are locals of the tests and are gone
// before TearDownTestSuite() ends JUCE's message manager.
class HostedPlugin : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { initialiser.reset(); }

    // Scans the bundle and expects exactly one plug-in in it. It uses EXPECT because gtest's
    // ASSERT works only in functions that return void; after a failed scan the caller gets an
    // empty description.
    juce::PluginDescription describe()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath);
        EXPECT_EQ (found.size(), 1) << "no plug-in found in " << bundlePath;
        return found.isEmpty() ? juce::PluginDescription() : *found[0];
    }

    // Scans afresh for each instance. A failure is recorded here with the host's error text and
    // null is returned, so each caller asserts on the pointer before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Finds the first parameter whose name matches exactly, or null. The pointer belongs to the
    // instance and must not outlive it.
    static juce::AudioProcessorParameter* parameter (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (auto* param : p.getParameters())
            if (param->getName (100) == name)
                return param;
        return nullptr;
    }

    juce::VST3PluginFormat format;
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedPlugin::initialiser;
} // namespace

TEST_F (HostedPlugin, DescriptionAsTheHostSeesIt)
{
    const auto d = describe();
    EXPECT_EQ (d.name, "Tavorline");
    EXPECT_EQ (d.manufacturerName, "Brevikor");
    // A literal, so a new version number fails here until this line is changed as well.
    EXPECT_EQ (d.version, "0.1.1");
    EXPECT_EQ (d.category, "Fx|Dynamics|EQ");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// Hosts and validators list the programs through the plug-in's unit interface, and refuse a
// program without a name.
TEST_F (HostedPlugin, EveryProgramOfEveryProgramListHasAName)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    // JUCE calls the visitor back only for the plug-in's own format. The pointer starts as null,
    // so an instance that is not a VST3 is caught by the assertion after the visit.
    struct Vst3Component : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful queryInterface() adds a reference, which the release() at the end of the test
    // gives back. The component pointer from the visitor is only borrowed and is not released.
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    const auto text = [] (const Steinberg::Vst::String128& s) { return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) s)); };

    const int lists = units->getProgramListCount();
    EXPECT_EQ (lists, 1);
    juce::StringArray names;
    for (int list = 0; list < lists; ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        ASSERT_EQ (units->getProgramListInfo (list, info), Steinberg::kResultOk);
        EXPECT_FALSE (text (info.name).isEmpty()) << "program list " << list;
        EXPECT_GE (info.programCount, 1);
        for (int program = 0; program < info.programCount; ++program)
        {
            // Zeroed first, so a plug-in that answers "ok" without writing a name reads as empty
            // and fails, instead of showing leftover memory.
            Steinberg::Vst::String128 name {};
            // Programs are asked for by the list's id from its info record, not by the loop index;
            // the two need not be equal.
            ASSERT_EQ (units->getProgramName (info.id, program, name), Steinberg::kResultOk);
            EXPECT_FALSE (text (name).isEmpty()) << "program list " << list << ", program " << program;
            names.add (text (name));
        }
    }
    // Joining the names checks their number and their text at once: a second program would give
    // "Default|" and its name.
    EXPECT_EQ (names.joinIntoString ("|"), "Default");
    units->release();
}

TEST_F (HostedPlugin, ParametersWithTheirNamesAndTexts)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    const auto& params = p->getParameters();
    // The count and the names at 0, 21 and 57 pin the order of the parameters. One inserted,
    // removed or moved across these places makes this test fail.
    ASSERT_EQ (params.size(), 58);
    EXPECT_EQ (params[0]->getName (100), "Input");
    EXPECT_EQ (params[21]->getName (100), "Mid frequency");
    EXPECT_EQ (params[57]->getName (100), "Bypass");

    auto* hpf = parameter (*p, "High-pass");
    ASSERT_NE (hpf, nullptr);
    EXPECT_EQ (hpf->getCurrentValueAsText(), "80 Hz");
    EXPECT_EQ (hpf->getText (0.5f, 100), "80 Hz");
    auto* focus = parameter (*p, "De-ess focus");
    ASSERT_NE (focus, nullptr);
    EXPECT_EQ (focus->getCurrentValueAsText(), "6.50 kHz");
    auto* character = parameter (*p, "Space character");
    ASSERT_NE (character, nullptr);
    EXPECT_EQ (character->getCurrentValueAsText(), "Plate");
    auto* tone = parameter (*p, "Space tone");
    ASSERT_NE (tone, nullptr);
    // The text counts the distance from the middle: 0.2 lies 0.3 below 0.5, and 0.3 / 0.5 is 60 %
    // towards dark.
    EXPECT_EQ (tone->getText (0.2f, 100), "Dark 60 %");
    auto* ceiling = parameter (*p, "Ceiling");
    ASSERT_NE (ceiling, nullptr);
    EXPECT_EQ (ceiling->getCurrentValueAsText(), "-1.0 dBTP");
    // The parameter found by name has to be the same object the host uses for its own bypass
    // switch.
    EXPECT_EQ (parameter (*p, "Bypass"), p->getBypassParameter());
}

TEST_F (HostedPlugin, LatencyAndAudioThrough)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    p->enableAllBuses();
    p->prepareToPlay (48000.0, 512);
    // The plug-in learns the sample rate on activation and then tells the host through
    // restartComponent, which arrives on the message loop.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (p->getLatencySamples(), 241);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double energyIn = 0, energyOut = 0;
    for (int block = 0; block < 200; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                // The phase runs on across blocks: sample 0 of block 1 is sample 512 of the sine.
                // Restarting at zero would put a click at each block edge.
                const float x = 0.25f * std::sin (2.0f * 3.14159265f * 440.0f * (float) (block * 512 + i) / 48000.0f);
                buffer.setSample (ch, i, x);
                energyIn += x * x;
            }
        // Processing is in place and overwrites the input, so the input energy is summed before
        // this call and the buffer is refilled for each block.
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float y = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y));
                energyOut += y * y;
            }
    }
    // A loose bound, about 13 dB below the input, that catches silence without fixing the sound.
    // The run is 200 * 512 = 102400 samples, so the 241 silent ones at the start hardly count.
    EXPECT_GT (energyOut, energyIn * 0.05);
    p->releaseResources();
}

TEST_F (HostedPlugin, HostBypassDelaysByTheLatency)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    // Switched on before the first block, because the impulse to be measured is the very first
    // sample.
    p->getBypassParameter()->setValueNotifyingHost (1.0f);
    p->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int found = -1;
    for (int block = 0; block < 4; ++block)
    {
        buffer.clear();
        // Only the first block carries the impulse. The buffer is cleared each time because it
        // still holds the previous block's output.
        if (block == 0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, 0, 1.0f);
        p->processBlock (buffer, midi);
        // Keeps the position of the first sample above half the impulse, counted from the start of
        // the stream: index 241 of block 0 gives 0 * 512 + 241. If none appears within the four
        // blocks, the result stays -1 and the test fails.
        for (int i = 0; i < 512 && found < 0; ++i)
            if (buffer.getSample (1, i) > 0.5f)
                found = block * 512 + i;
    }
    EXPECT_EQ (found, 241);
}

TEST_F (HostedPlugin, StateSavedThroughTheHostRestoresIntoASecondInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    // These are normalised values from 0 to 1, as a host sends them, not values in the parameter's
    // own unit.
    const std::pair<const char*, float> edits[] = { { "Input", 0.8f }, { "Dynamics character", 0.75f },
                                                    { "Reverb time", 0.3f }, { "Ping-pong", 1.0f },
                                                    { "Dry/Wet", 0.4f }, { "Width", 0.9f } };
    for (auto [name, value] : edits)
    {
        auto* param = parameter (*first, name);
        ASSERT_NE (param, nullptr) << name;
        param->setValueNotifyingHost (value);
    }
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    const auto& a = first->getParameters();
    const auto& b = second->getParameters();
    ASSERT_EQ (a.size(), b.size());
    // Compares the untouched parameters too, so a restore that disturbs others is noticed.
    for (int i = 0; i < a.size(); ++i)
        EXPECT_NEAR (a[i]->getValue(), b[i]->getValue(), 1e-6f) << a[i]->getName (100);
    // The loop above would also pass if the edits had never reached either instance. This shows
    // that an edited value really made the trip.
    EXPECT_NEAR (parameter (*second, "Dry/Wet")->getValue(), 0.4f, 1e-6f);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // InitGoogleTest() has already taken its own flags out of argv, so what is left at index 1 is
    // the bundle path.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path to Tavorline.vst3>\n", argv[0]);
        return 2;
    }
    // The build passes the bundle as <module folder>/../..; the host wants the plain path.
    bundlePath = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])).getFullPathName();
    return RUN_ALL_TESTS();
}
