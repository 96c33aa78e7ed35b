#pragma once

#include "engine/ParamTable.h"
#include "engine/Settings.h"
#include "engine/TavorlineProcessor.h"

#include <juce_core/juce_core.h>
#include <map>
#include <random>
#include <string>

namespace tl::test
{

// Ids of the fields that differ between two records, with a's value.
inline std::map<std::string, float> differences (const Settings& a, const Settings& b, bool includeBypass = true)
{
    std::map<std::string, float> result;
    for (auto& spec : paramSpecs())
    {
        if (! includeBypass && juce::String (spec.id) == "bypass")
            continue;
        if (readSetting (a, spec) != readSetting (b, spec))
            result[spec.id] = readSetting (a, spec);
    }
    return result;
}

inline std::map<std::string, float> differencesFromDefaults (const Settings& s)
{
    return differences (s, Settings());
}

// A record with every field at a random legal value (bypass included).
inline Settings randomSettings (std::mt19937& rng)
{
    Settings s;
    for (auto& spec : paramSpecs())
    {
        float v;
        if (spec.kind == kindFloat)
            v = std::uniform_real_distribution<float> (spec.minValue, spec.maxValue) (rng);
        else
            v = (float) std::uniform_int_distribution<int> ((int) spec.minValue, (int) spec.maxValue) (rng);
        writeSetting (s, spec, v);
    }
    return s;
}

// Sets one parameter of the processor in its own units, as a host would.
inline void setParameter (TavorlineProcessor& p, const char* id, float value)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.apvts.getParameter (id));
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float parameterValue (TavorlineProcessor& p, const char* id)
{
    return p.rawValues[(size_t) std::distance (paramSpecs().data(), findParamSpec (id))]->load();
}

inline bool writeTextFile (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text, false, false, nullptr);
}

// A minimal preset document with optional attributes and params given as XML text.
inline juce::String presetText (const juce::String& attributes, const juce::String& params = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TavorlinePreset " + attributes + ">" + params + "</TavorlinePreset>\n";
}

} // namespace tl::test
