/*
 * Describes each parameter in one table row and uses that row to move values between Settings,
 * plain floats and display text. A row holds the byte offset of its Settings member, so
 * readSetting and writeSetting serve every parameter without naming one. valueToText and
 * textToValue choose their format from the row's kind and unit. The table is built once on first
 * use and then stays unchanged, and default values come from a default-constructed Settings, not
 * from the rows.
 */
#include "ParamTable.h"

#include "OutsideText.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>

namespace tl
{

// A name's position is the integer held in Settings, so dyn_char 4 means "Broadcast". Reordering
// or inserting names changes what an existing number selects.
const char* const dynamicsCharacterNames[5] = { "Clean", "Smooth", "Punch", "Vintage", "Broadcast" };
const char* const toneCharacterNames[5] = { "Natural", "Modern Pop", "R&B", "Rap", "Radio" };
const char* const spaceCharacterNames[5] = { "Room", "Plate", "Hall", "Slap", "Dream" };
const char* const finishCharacterNames[5] = { "Subtle", "Wide Pop", "Lo-Fi Phone", "Tape", "Megaphone" };
// Indices run from 0 to 13; "1/4" is 8.
const char* const delayRateNames[14] = { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8", "1/8D",
                                         "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1/1" };

// Takes the array by reference with its size, so a name table that does not have exactly five
// entries fails to compile.
juce::StringArray characterChoices (const char* const (&names)[5])
{
    juce::StringArray result;
    for (auto* n : names)
        result.add (n);
    return result;
}

juce::StringArray delayRateChoices()
{
    juce::StringArray result;
    for (auto* n : delayRateNames)
        result.add (n);
    return result;
}

namespace
{
// Each macro expands to three arguments, the float, bool and int offsets, with -1 in the two that
// do not apply. Zero cannot mean "none", since it is the offset of the first member. The macro
// must match the member's type, because the accessors reinterpret the bytes at that offset without
// a check.
#define TL_F(member) (int) offsetof (Settings, member), -1, -1
#define TL_B(member) -1, (int) offsetof (Settings, member), -1
#define TL_I(member) -1, -1, (int) offsetof (Settings, member)

ParamSpec floatRow (const char* id, const char* name, float lo, float hi, float centre, int unit, int f, int b, int i)
{
    return { id, name, kindFloat, lo, hi, centre, unit, f, b, i, {} };
}

ParamSpec boolRow (const char* id, const char* name, int f, int b, int i)
{
    return { id, name, kindBool, 0.0f, 1.0f, 0.0f, unitNone, f, b, i, {} };
}

ParamSpec choiceRow (const char* id, const char* name, juce::StringArray choices, int f, int b, int i)
{
    // Taken before choices is moved into the row. Fourteen delay rates give a range of 0 to 13.
    auto top = (float) (choices.size() - 1);
    return { id, name, kindChoice, 0.0f, top, 0.0f, unitNone, f, b, i, std::move (choices) };
}

// A new parameter needs a Settings member and a row here. Its id should carry the module's prefix,
// because moduleIndexForId sorts by that alone.
std::vector<ParamSpec> buildTable()
{
    juce::StringArray slopes { "12 dB/oct", "24 dB/oct" };

    return {
        floatRow ("in_gain", "Input", -24, 24, 0, unitDb, TL_F (in_gain)),
        boolRow ("in_autolevel", "Auto-Level", TL_B (in_autolevel)),
        floatRow ("in_hpf_freq", "High-pass", 20, 300, 80, unitHz, TL_F (in_hpf_freq)),
        choiceRow ("in_hpf_slope", "HPF slope", slopes, TL_I (in_hpf_slope)),
        boolRow ("in_phase", "Phase invert", TL_B (in_phase)),
        boolRow ("in_mono", "Mono sum", TL_B (in_mono)),

        boolRow ("dyn_on", "Dynamics on", TL_B (dyn_on)),
        choiceRow ("dyn_char", "Dynamics character", characterChoices (dynamicsCharacterNames), TL_I (dyn_char)),
        floatRow ("dyn_macro", "Comp amount", 0, 100, 0, unitPercent, TL_F (dyn_macro)),
        floatRow ("dyn_color", "Color", 0, 200, 0, unitPercent, TL_F (dyn_color)),
        floatRow ("dyn_gate_thr", "Gate threshold", -80, 0, 0, unitDb, TL_F (dyn_gate_thr)),
        floatRow ("dyn_gate_range", "Gate range", 0, 40, 0, unitDb, TL_F (dyn_gate_range)),
        floatRow ("dyn_deess", "De-ess amount", 0, 100, 0, unitPercent, TL_F (dyn_deess)),
        floatRow ("dyn_deess_freq", "De-ess focus", 3000, 12000, 6000, unitHz, TL_F (dyn_deess_freq)),
        boolRow ("dyn_deess_auto", "Auto focus", TL_B (dyn_deess_auto)),
        floatRow ("dyn_trim", "Dynamics trim", -12, 12, 0, unitDb, TL_F (dyn_trim)),

        boolRow ("tone_on", "Tone on", TL_B (tone_on)),
        choiceRow ("tone_char", "Tone character", characterChoices (toneCharacterNames), TL_I (tone_char)),
        floatRow ("tone_macro", "Tone amount", 0, 100, 0, unitPercent, TL_F (tone_macro)),
        floatRow ("tone_low", "Low", -12, 12, 0, unitDb, TL_F (tone_low)),
        floatRow ("tone_mid", "Mid", -12, 12, 0, unitDb, TL_F (tone_mid)),
        floatRow ("tone_mid_freq", "Mid frequency", 500, 2000, 1000, unitHz, TL_F (tone_mid_freq)),
        floatRow ("tone_pres", "Presence", -12, 12, 0, unitDb, TL_F (tone_pres)),
        floatRow ("tone_air", "Air", -12, 12, 0, unitDb, TL_F (tone_air)),
        floatRow ("tone_warmth", "Warmth", 0, 100, 0, unitPercent, TL_F (tone_warmth)),
        floatRow ("tone_lcut", "Low cut", 20, 1000, 140, unitHz, TL_F (tone_lcut)),
        floatRow ("tone_hcut", "High cut", 2000, 20000, 6300, unitHz, TL_F (tone_hcut)),
        floatRow ("tone_trim", "Tone trim", -12, 12, 0, unitDb, TL_F (tone_trim)),

        boolRow ("spc_on", "Space on", TL_B (spc_on)),
        choiceRow ("spc_char", "Space character", characterChoices (spaceCharacterNames), TL_I (spc_char)),
        floatRow ("spc_macro", "Space amount", 0, 100, 0, unitPercent, TL_F (spc_macro)),
        floatRow ("spc_rvb_mix", "Reverb", 0, 100, 0, unitPercent, TL_F (spc_rvb_mix)),
        floatRow ("spc_rvb_time", "Reverb time", 0.2f, 8, 1.3f, unitSeconds, TL_F (spc_rvb_time)),
        floatRow ("spc_rvb_pre", "Pre-delay", 0, 150, 0, unitMilliseconds, TL_F (spc_rvb_pre)),
        floatRow ("spc_rvb_duck", "Reverb duck", 0, 100, 0, unitPercent, TL_F (spc_rvb_duck)),
        floatRow ("spc_dly_mix", "Delay", 0, 100, 0, unitPercent, TL_F (spc_dly_mix)),
        boolRow ("spc_dly_sync", "Delay sync", TL_B (spc_dly_sync)),
        choiceRow ("spc_dly_rate", "Delay rate (sync)", delayRateChoices(), TL_I (spc_dly_rate)),
        floatRow ("spc_dly_ms", "Delay time (free)", 1, 2000, 250, unitMilliseconds, TL_F (spc_dly_ms)),
        floatRow ("spc_dly_fb", "Feedback", 0, 95, 0, unitPercent, TL_F (spc_dly_fb)),
        boolRow ("spc_dly_pp", "Ping-pong", TL_B (spc_dly_pp)),
        floatRow ("spc_dly_duck", "Delay duck", 0, 100, 0, unitPercent, TL_F (spc_dly_duck)),
        floatRow ("spc_tone", "Space tone", -100, 100, 0, unitDarkBright, TL_F (spc_tone)),
        floatRow ("spc_width", "Space width", 0, 150, 0, unitPercent, TL_F (spc_width)),
        floatRow ("spc_trim", "Space trim", -12, 12, 0, unitDb, TL_F (spc_trim)),

        boolRow ("fin_on", "Finish on", TL_B (fin_on)),
        choiceRow ("fin_char", "Finish character", characterChoices (finishCharacterNames), TL_I (fin_char)),
        floatRow ("fin_macro", "Finish amount", 0, 100, 0, unitPercent, TL_F (fin_macro)),
        floatRow ("fin_double", "Doubler", 0, 100, 0, unitPercent, TL_F (fin_double)),
        floatRow ("fin_excite", "Excite", 0, 100, 0, unitPercent, TL_F (fin_excite)),
        floatRow ("fin_width", "Width", 0, 200, 0, unitPercent, TL_F (fin_width)),
        boolRow ("fin_lim_on", "Limiter", TL_B (fin_lim_on)),
        floatRow ("fin_lim_ceil", "Ceiling", -6, -0.1f, 0, unitDbTruePeak, TL_F (fin_lim_ceil)),
        floatRow ("fin_trim", "Finish trim", -12, 12, 0, unitDb, TL_F (fin_trim)),

        floatRow ("out_mix", "Dry/Wet", 0, 100, 0, unitPercent, TL_F (out_mix)),
        floatRow ("out_gain", "Output", -24, 24, 0, unitDb, TL_F (out_gain)),
        boolRow ("out_match", "Match level", TL_B (out_match)),
        boolRow ("bypass", "Bypass", TL_B (bypass)),
    };
}

#undef TL_F
#undef TL_B
#undef TL_I

// x in fixed notation with exactly d decimals, independent of the C locale.
juce::String fixed (double x, int decimals)
{
    char buffer[64];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), x, std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the length comes from the end pointer it returns.
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

} // namespace

// The static is built on the first call, and C++ makes that safe when several threads arrive at
// once. The vector is never changed afterwards, so references and pointers into it stay valid
// until the program ends.
const std::vector<ParamSpec>& paramSpecs()
{
    static const std::vector<ParamSpec> table = buildTable();
    return table;
}

// The offset that is not -1 decides the type; kind is not consulted. A bool reads as 0 or 1 and a
// choice as its index.
float readSetting (const Settings& settings, const ParamSpec& spec) noexcept
{
    auto* base = reinterpret_cast<const char*> (&settings);
    if (spec.floatField >= 0)
        return *reinterpret_cast<const float*> (base + spec.floatField);
    if (spec.boolField >= 0)
        return *reinterpret_cast<const bool*> (base + spec.boolField) ? 1.0f : 0.0f;
    return (float) *reinterpret_cast<const int*> (base + spec.intField);
}

// The reverse of readSetting: a bool turns on from 0.5 upwards, and an int takes the nearest whole
// number, so 2.6 stores 3. Nothing is clamped to the row's range here, so the caller has to pass a
// value within it.
void writeSetting (Settings& settings, const ParamSpec& spec, float v) noexcept
{
    auto* base = reinterpret_cast<char*> (&settings);
    if (spec.floatField >= 0)
        *reinterpret_cast<float*> (base + spec.floatField) = v;
    else if (spec.boolField >= 0)
        *reinterpret_cast<bool*> (base + spec.boolField) = v >= 0.5f;
    else
        *reinterpret_cast<int*> (base + spec.intField) = juce::roundToInt (v);
}

// Reads from a default-constructed Settings, so a default is changed in that struct and this
// function follows.
float defaultValue (const ParamSpec& spec) noexcept
{
    static const Settings defaults;
    return readSetting (defaults, spec);
}

// Ids match exactly, including case. An unknown id gives nullptr, which callers must check; a
// found pointer refers into the permanent table.
const ParamSpec* findParamSpec (const juce::String& id)
{
    for (auto& spec : paramSpecs())
        if (id == spec.id)
            return &spec;
    return nullptr;
}

// v is in the parameter's own unit, not scaled to 0..1. A bool uses the same 0.5 threshold as
// writeSetting, so text and stored state agree.
juce::String valueToText (const ParamSpec& spec, float v)
{
    if (spec.kind == kindBool)
        return v >= 0.5f ? "On" : "Off";

    // The index is clamped, so -1 shows the first name and a number past the end shows the last.
    if (spec.kind == kindChoice)
        return spec.choices[juce::jlimit (0, spec.choices.size() - 1, juce::roundToInt (v))];

    const double x = v;
    switch (spec.unit)
    {
        case unitDb:
            // The threshold lies just below the point where one decimal rounds up: 0.04 shows as
            // "0.0 dB" without a plus, 0.06 as "+0.1 dB". Negative values bring their own sign.
            return juce::String (v > 0.049f ? "+" : "") + fixed (x, 1) + " dB";
        case unitHz:
            // 1200 becomes "1.20 kHz", 12000 becomes "12.0 kHz" and 440 stays "440 Hz".
            if (v >= 1000.0f)
                return fixed (x / 1000.0, v < 10000.0f ? 2 : 1) + " kHz";
            return juce::String (juce::roundToInt (v)) + " Hz";
        case unitPercent:
            return juce::String (juce::roundToInt (v)) + " %";
        case unitSeconds:
            return fixed (x, 2) + " s";
        case unitMilliseconds:
            if (v < 10.0f)
                return fixed (x, 1) + " ms";
            return juce::String (v, 0) + " ms";
        case unitDbTruePeak:
            return fixed (x, 1) + " dBTP";
        case unitDarkBright:
            // Anything that would round to 0 % gets the neutral word, so no side is shown with a
            // zero. -25 gives "Dark 25 %".
            if (std::abs (v) < 0.5f)
                return "Neutral";
            return juce::String (v < 0.0f ? "Dark " : "Bright ") + juce::String (juce::roundToInt (std::abs (v))) + " %";
        default:
            return fixed (x, 2);
    }
}

// Takes what valueToText writes as well as plain typed numbers; a trailing unit is ignored because
// only the number at the start is read. The result is not limited to the parameter's range.
float textToValue (const ParamSpec& spec, const juce::String& text)
{
    const auto t = text.trim().toLowerCase();

    if (spec.kind == kindBool)
        return (t == "on" || t == "1" || t == "true") ? 1.0f : 0.0f;

    if (spec.kind == kindChoice)
    {
        // Names are tried before numbers because some begin with a digit: "1/4" has to give index
        // 8, while reading it as a number would give 1. Text that matches no name is taken as an
        // index, and 0 results when it holds no number.
        for (int i = 0; i < spec.choices.size(); ++i)
            if (spec.choices[i].toLowerCase() == t)
                return (float) i;
        return (float) readInt (t, 0);
    }

    // The side word stands in front of the number and has to be removed before reading. "Dark 25
    // %" leaves 25, which is negated below to -25.
    const bool dark = spec.unit == unitDarkBright && t.startsWith ("dark");
    const bool bright = spec.unit == unitDarkBright && t.startsWith ("bright");
    const auto number = dark ? t.fromFirstOccurrenceOf ("dark", false, false)
                      : bright ? t.fromFirstOccurrenceOf ("bright", false, false) : t;

    // Text such as "1e999", "nan" or "1e4000030517" must never reach a parameter.
    const auto value = readFiniteNumber (number);
    if (! value.has_value())
        return defaultValue (spec);

    double v = dark ? -*value : *value;
    // t is in lower case, so one test covers "k" and "K": "1.2 kHz" reads as 1.2 and becomes 1200.
    if (spec.unit == unitHz && t.containsChar ('k'))
        v *= 1000.0;

    // A finite double can still be too large for a float, whose limit is about 3.4e38, and
    // converting it would be undefined. The test follows the kHz scaling so that it also catches a
    // product that has grown too large.
    if (std::abs (v) > 3.0e38)
        return defaultValue (spec);
    return (float) v;
}

// Gives 0 to 3 for the four modules and -1 for ids outside them, such as in_gain, out_mix and
// bypass.
int moduleIndexForId (const juce::String& id)
{
    if (id.startsWith ("dyn_")) return 0;
    if (id.startsWith ("tone_")) return 1;
    if (id.startsWith ("spc_")) return 2;
    if (id.startsWith ("fin_")) return 3;
    return -1;
}

} // namespace tl
