#pragma once

#include "ParamTable.h"
#include "Settings.h"
#include "dsp/ChainEngine.h"
#include "presets/PresetLibrary.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

class TavorlineProcessor : public juce::AudioProcessor
{
public:
    TavorlineProcessor();
    ~TavorlineProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The current parameter values, each limited to its range. Safe on any thread.
    tl::Settings getSettings() const;
    // Writes a record to the parameters as host-notified changes, one undo step, skipping the
    // modules whose bit is set in lockMask. Message thread only.
    void applySettings (const tl::Settings& settings, int lockMask);

    // A/B comparison (message thread). switchSlot makes slot 0 (A) or 1 (B) live, exchanging
    // the live values with the stored ones; the first switch only stores the slot left.
    // Module locks never apply here.
    void switchSlot (int slot);
    // Stores the live values as the other slot; the live slot stays.
    void copyToOtherSlot();
    int getAbSlot() const;
    bool hasOtherSlot() const;

    // Per-instance editor settings, kept on the state tree so they travel with the project.
    // They share the state lock with the host's save and restore; don't call them from a
    // listener of the parameter tree (JUCE holds the tree's own lock there).
    double getUiScale() const;           // 1.0 when never set; not limited here
    void setUiScale (double scale);      // stored unchanged
    int getLockMask() const;             // bit 0 Dynamics, 1 Tone, 2 Space, 3 Finish
    void setLockMask (int mask);
    bool getCoachSeen() const;
    void setCoachSeen (bool seen);

    juce::UndoManager undoManager { 30000, 32 };
    juce::AudioProcessorValueTreeState apvts;
    tl::ChainEngine engine;
    tl::PresetLibrary library;
    std::vector<std::atomic<float>*> rawValues;
    std::atomic<int> listenModule { -1 };
    // Guarded by library.stateLock: the host may save or restore on its own thread.
    int abSlot = 0;
    tl::Settings otherSlot;
    bool otherValid = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavorlineProcessor)
};
