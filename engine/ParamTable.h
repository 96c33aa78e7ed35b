#pragma once

#include "Settings.h"
#include <juce_core/juce_core.h>
#include <vector>

namespace tl
{

enum ParamKind { kindFloat = 0, kindBool = 1, kindChoice = 2 };

enum ParamUnit
{
    unitNone = 0,
    unitDb = 1,
    unitHz = 2,
    unitPercent = 3,
    unitSeconds = 4,
    unitMilliseconds = 5,
    unitDbTruePeak = 6,
    unitDarkBright = 7
};

// One row of the parameter table.
struct ParamSpec
{
    const char* id;
    const char* name;
    int kind;
    float minValue, maxValue;
    float skewCentre;
    int unit;
    int floatField, boolField, intField; // byte offsets into Settings; -1 where unused
    juce::StringArray choices;
};

// The 58 parameters in host order.
const std::vector<ParamSpec>& paramSpecs();

constexpr int numParams = 58;

// A row's value in a record as a float (on/off as 1 or 0, a choice as its index).
float readSetting (const Settings& settings, const ParamSpec& spec) noexcept;
// Stores v into the row's field: floats as given, on/off as v >= 0.5, choices rounded.
void writeSetting (Settings& settings, const ParamSpec& spec, float v) noexcept;
// The row's value in a default-constructed record.
float defaultValue (const ParamSpec& spec) noexcept;
// The row for a parameter id, or nullptr.
const ParamSpec* findParamSpec (const juce::String& id);

juce::String valueToText (const ParamSpec& spec, float value);
float textToValue (const ParamSpec& spec, const juce::String& text);

// 0 Dynamics, 1 Tone, 2 Space, 3 Finish, -1 for all other ids.
int moduleIndexForId (const juce::String& id);

juce::StringArray characterChoices (const char* const (&names)[5]);
juce::StringArray delayRateChoices();

extern const char* const dynamicsCharacterNames[5];
extern const char* const toneCharacterNames[5];
extern const char* const spaceCharacterNames[5];
extern const char* const finishCharacterNames[5];
extern const char* const delayRateNames[14];

} // namespace tl
