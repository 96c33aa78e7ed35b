/*
 * Joins the parameter table to the host on one side and the audio engine on the other. The
 * constructor builds the host parameters from the table and keeps a pointer to each raw value in
 * row order. For each block, processBlock has getSettings read those pointers into a fresh record,
 * hands it to the engine and runs the audio through the engine's work buffers. applySettings goes
 * the other way, writing a record to the host-visible parameters as an undo step. The preset
 * library reaches both directions through callbacks.
 */
#include "TavorlineProcessor.h"

#include "../ui/TavorlineEditor.h"

#include <cmath>

using tl::ParamSpec;

TavorlineProcessor::TavorlineProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "Tavorline", createLayout())
{
    // getSettings pairs rawValues[i] with row i, so each row must push one entry here, even a null
    // one.
    for (auto& spec : tl::paramSpecs())
        rawValues.push_back (apvts.getRawParameterValue (spec.id));

    library.getCurrent = [this] { return getSettings(); };
    library.apply = [this] (const tl::Settings& s, int lockMask) { applySettings (s, lockMask); };
    // setStateInformation falls back to the same id when a saved state names no preset.
    library.setLoaded ("factory:Start Here", tl::Settings());
}

TavorlineProcessor::~TavorlineProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout TavorlineProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (auto& spec : tl::paramSpecs())
    {
        const juce::ParameterID id { spec.id, 1 };
        const float def = tl::defaultValue (spec);

        if (spec.kind == tl::kindFloat)
        {
            juce::NormalisableRange<float> range (spec.minValue, spec.maxValue);
            // Rows in other units, such as decibels or percent, stay linear even if they give a
            // skew centre.
            const bool skewed = spec.skewCentre != 0.0f
                                && (spec.unit == tl::unitHz || spec.unit == tl::unitSeconds || spec.unit == tl::unitMilliseconds);
            if (skewed)
                range.setSkewForCentre (spec.skewCentre);

            // The text functions outlive this loop, so they keep the row's address; the table must
            // not move its rows while the parameters exist.
            const ParamSpec* row = &spec;
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction ([row] (float v, int) { return tl::valueToText (*row, v); })
                                  .withValueFromStringFunction ([row] (const juce::String& t) { return tl::textToValue (*row, t); });
            layout.add (std::make_unique<juce::AudioParameterFloat> (id, spec.name, range, def, attributes));
        }
        else if (spec.kind == tl::kindBool)
        {
            layout.add (std::make_unique<juce::AudioParameterBool> (id, spec.name, def >= 0.5f));
        }
        else
        {
            layout.add (std::make_unique<juce::AudioParameterChoice> (id, spec.name, spec.choices, (int) def));
        }
    }
    return layout;
}

const juce::String TavorlineProcessor::getName() const { return "Tavorline"; }

void TavorlineProcessor::prepareToPlay (double sampleRate, int)
{
    engine.settingsSnapshot = getSettings();
    engine.settingsDirty = true;
    engine.prepare (sampleRate);

    // JUCE tells the host only when the value differs from the one reported before.
    setLatencySamples (engine.latencySamples);
}

void TavorlineProcessor::releaseResources() {}

void TavorlineProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();

    // A mono input is copied to the right so that both sides carry signal. Otherwise, outputs
    // without an input are cleared, since they may hold leftover data.
    if (totalIn == 1 && totalOut >= 2 && buffer.getNumChannels() >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);
    else
        for (int ch = totalIn; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
            buffer.clear (ch, 0, n);

    // Without a tempo from the host the engine keeps its last one. A tempo of exactly 20 or 400,
    // or one outside them, becomes 120.
    if (auto* head = getPlayHead())
        if (auto position = head->getPosition())
            if (auto bpm = position->getBpm())
                engine.space.tempoBpm = (*bpm > 20.0 && *bpm < 400.0) ? *bpm : 120.0;

    // Read once per block, so a change made while the block runs is heard from the next one.
    engine.settingsSnapshot = getSettings();
    engine.settingsDirty = true;
    engine.listenIndex = listenModule.load();

    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels > 0)
    {
        float* left = buffer.getWritePointer (0);
        float* right = channels == 2 ? buffer.getWritePointer (1) : nullptr;

        // Cuts a block of any length to what the engine takes at once: if maxChunk were 64, 150
        // samples would run as 64, 64 and 22.
        for (int offset = 0; offset < n; offset += tl::ChainEngine::maxChunk)
        {
            const int len = juce::jmin (tl::ChainEngine::maxChunk, n - offset);
            float* L = left + offset;
            float* R = right != nullptr ? right + offset : nullptr;

            for (int i = 0; i < len; ++i)
            {
                engine.workLeft[i] = L[i];
                engine.workRight[i] = R != nullptr ? R[i] : L[i];
            }

            engine.processChunk (len);

            if (R != nullptr)
                for (int i = 0; i < len; ++i)
                {
                    L[i] = engine.workLeft[i];
                    R[i] = engine.workRight[i];
                }
            else
                for (int i = 0; i < len; ++i)
                    L[i] = (engine.workRight[i] + engine.workLeft[i]) * 0.5f;
        }
    }

    engine.publishMeters();
}

double TavorlineProcessor::getTailLengthSeconds() const { return 10.0; }
bool TavorlineProcessor::acceptsMidi() const { return false; }
bool TavorlineProcessor::producesMidi() const { return false; }
void TavorlineProcessor::reset() { engine.resetState(); }

juce::AudioProcessorParameter* TavorlineProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* TavorlineProcessor::createEditor()
{
    // The caller takes ownership of the editor.
    return new TavorlineEditor (*this);
}

bool TavorlineProcessor::hasEditor() const { return true; }
int TavorlineProcessor::getNumPrograms() { return 1; }
int TavorlineProcessor::getCurrentProgram() { return 0; }
void TavorlineProcessor::setCurrentProgram (int) {}
const juce::String TavorlineProcessor::getProgramName (int) { return "Default"; }
void TavorlineProcessor::changeProgramName (int, const juce::String&) {}

// getStateInformation and setStateInformation: PluginState.cpp.

bool TavorlineProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // Stereo into mono is refused, as is any layout wider than stereo.
    if (out == stereo)
        return in == mono || in == stereo;
    if (out == mono)
        return in == mono;
    return false;
}

// Takes no lock, so the audio thread never waits here. Each value is loaded separately, so a
// record read during applySettings can mix old and new values.
tl::Settings TavorlineProcessor::getSettings() const
{
    tl::Settings s;
    const auto& specs = tl::paramSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& spec = specs[i];
        // The field keeps its default from Settings.
        if (rawValues[i] == nullptr)
            continue;
        float v = rawValues[i]->load();
        // Must come before the limiting below, because jlimit lets NaN through.
        if (! std::isfinite (v))
            v = tl::defaultValue (spec);

        if (spec.kind == tl::kindFloat)
            v = juce::jlimit (spec.minValue, spec.maxValue, v);
        else if (spec.kind == tl::kindChoice)
            v = (float) juce::jlimit ((int) spec.minValue, (int) spec.maxValue, juce::roundToInt (v));
        tl::writeSetting (s, spec, v);
    }
    return s;
}

void TavorlineProcessor::applySettings (const tl::Settings& settings, int lockMask)
{
    undoManager.beginNewTransaction();

    for (auto& spec : tl::paramSpecs())
    {
        const int module = tl::moduleIndexForId (spec.id);
        // A lockMask of 5 (bits 0 and 2) skips Dynamics and Space. Rows outside the four modules
        // give -1 and are written whatever the mask.
        if (module >= 0 && (lockMask & (1 << module)) != 0)
            continue;

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (spec.id));
        if (p == nullptr)
            continue;

        const auto& range = p->getNormalisableRange();
        // Parameters take 0 to 1: in a linear range of -12 to 12, a value of 6 becomes 0.75.
        const float target = range.convertTo0to1 (range.snapToLegalValue (tl::readSetting (settings, spec)));

        // Unchanged parameters are left alone, so the host sees no empty gestures.
        if (std::abs (p->getValue() - target) >= 1.0e-6f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }

    // The tree records parameter changes for undo when it is synchronised, which JUCE otherwise
    // does later on a timer; synchronising here keeps this call's writes in one transaction.
    apvts.copyState();
    // Closes the step, so that the next edit is not undone together with this one.
    undoManager.beginNewTransaction();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TavorlineProcessor();
}
