/*
 * Pins the parameter table to a second, hand-written copy and checks how values turn into text and
 * back. The same rows are compared with the specs and with the parameters a real processor
 * creates, so table and host view cannot drift apart unnoticed. Other tests write into the
 * settings record through a spec, read range centres and limits through the processor's parameter
 * tree, and format or parse single values. Ids and row order matter throughout, because rows,
 * specs and host parameters are matched by index.
 */
#include "engine/ParamTable.h"
#include "engine/TavorlineProcessor.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace tl;

namespace
{
struct Row
{
    const char* id;
    const char* name;
    // Compared as a plain number with the spec's kind: 0 for a continuous value, 1 for an on/off
    // switch, 2 for a choice.
    int kind;
    // In the parameter's own unit. For a choice, hi is the last index, so the 14 delay rates give
    // 13.
    float lo, hi, def;
    // Follows from the value wanted at mid travel: ln 0.5 / ln ((centre - lo) / (hi - lo)). For
    // in_hpf_freq with centre 80 this is ln 0.5 / ln (60 / 280), about 0.45.
    float skew; // expected NormalisableRange skew, 1 when linear
};

const Row expectedRows[] = {
    { "in_gain", "Input", 0, -24, 24, 0, 1 },
    { "in_autolevel", "Auto-Level", 1, 0, 1, 0, 1 },
    { "in_hpf_freq", "High-pass", 0, 20, 300, 80, 0.4500f },
    { "in_hpf_slope", "HPF slope", 2, 0, 1, 0, 1 },
    { "in_phase", "Phase invert", 1, 0, 1, 0, 1 },
    { "in_mono", "Mono sum", 1, 0, 1, 0, 1 },
    { "dyn_on", "Dynamics on", 1, 0, 1, 1, 1 },
    { "dyn_char", "Dynamics character", 2, 0, 4, 1, 1 },
    { "dyn_macro", "Comp amount", 0, 0, 100, 40, 1 },
    { "dyn_color", "Color", 0, 0, 200, 100, 1 },
    { "dyn_gate_thr", "Gate threshold", 0, -80, 0, -80, 1 },
    { "dyn_gate_range", "Gate range", 0, 0, 40, 12, 1 },
    { "dyn_deess", "De-ess amount", 0, 0, 100, 30, 1 },
    { "dyn_deess_freq", "De-ess focus", 0, 3000, 12000, 6500, 0.6309f },
    { "dyn_deess_auto", "Auto focus", 1, 0, 1, 1, 1 },
    { "dyn_trim", "Dynamics trim", 0, -12, 12, 0, 1 },
    { "tone_on", "Tone on", 1, 0, 1, 1, 1 },
    { "tone_char", "Tone character", 2, 0, 4, 0, 1 },
    { "tone_macro", "Tone amount", 0, 0, 100, 50, 1 },
    { "tone_low", "Low", 0, -12, 12, 0, 1 },
    { "tone_mid", "Mid", 0, -12, 12, 0, 1 },
    { "tone_mid_freq", "Mid frequency", 0, 500, 2000, 1000, 0.6309f },
    { "tone_pres", "Presence", 0, -12, 12, 0, 1 },
    { "tone_air", "Air", 0, -12, 12, 0, 1 },
    { "tone_warmth", "Warmth", 0, 0, 100, 0, 1 },
    { "tone_lcut", "Low cut", 0, 20, 1000, 20, 0.3301f },
    { "tone_hcut", "High cut", 0, 2000, 20000, 20000, 0.4841f },
    { "tone_trim", "Tone trim", 0, -12, 12, 0, 1 },
    { "spc_on", "Space on", 1, 0, 1, 1, 1 },
    { "spc_char", "Space character", 2, 0, 4, 1, 1 },
    { "spc_macro", "Space amount", 0, 0, 100, 25, 1 },
    { "spc_rvb_mix", "Reverb", 0, 0, 100, 20, 1 },
    { "spc_rvb_time", "Reverb time", 0, 0.2f, 8, 1.8f, 0.3539f },
    { "spc_rvb_pre", "Pre-delay", 0, 0, 150, 20, 1 },
    { "spc_rvb_duck", "Reverb duck", 0, 0, 100, 30, 1 },
    { "spc_dly_mix", "Delay", 0, 0, 100, 10, 1 },
    { "spc_dly_sync", "Delay sync", 1, 0, 1, 1, 1 },
    { "spc_dly_rate", "Delay rate (sync)", 2, 0, 13, 6, 1 },
    { "spc_dly_ms", "Delay time (free)", 0, 1, 2000, 375, 0.3328f },
    { "spc_dly_fb", "Feedback", 0, 0, 95, 30, 1 },
    { "spc_dly_pp", "Ping-pong", 1, 0, 1, 0, 1 },
    { "spc_dly_duck", "Delay duck", 0, 0, 100, 20, 1 },
    { "spc_tone", "Space tone", 0, -100, 100, 0, 1 },
    { "spc_width", "Space width", 0, 0, 150, 100, 1 },
    { "spc_trim", "Space trim", 0, -12, 12, 0, 1 },
    { "fin_on", "Finish on", 1, 0, 1, 1, 1 },
    { "fin_char", "Finish character", 2, 0, 4, 0, 1 },
    { "fin_macro", "Finish amount", 0, 0, 100, 30, 1 },
    { "fin_double", "Doubler", 0, 0, 100, 0, 1 },
    { "fin_excite", "Excite", 0, 0, 100, 15, 1 },
    { "fin_width", "Width", 0, 0, 200, 100, 1 },
    { "fin_lim_on", "Limiter", 1, 0, 1, 1, 1 },
    { "fin_lim_ceil", "Ceiling", 0, -6, -0.1f, -1, 1 },
    { "fin_trim", "Finish trim", 0, -12, 12, 0, 1 },
    { "out_mix", "Dry/Wet", 0, 0, 100, 100, 1 },
    { "out_gain", "Output", 0, -24, 24, 0, 1 },
    { "out_match", "Match level", 1, 0, 1, 0, 1 },
    { "bypass", "Bypass", 1, 0, 1, 0, 1 },
};

const ParamSpec& spec (const char* id)
{
    // The id must be in the table, since the result is dereferenced either way. EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    auto* s = findParamSpec (id);
    EXPECT_NE (s, nullptr) << id;
    return *s;
}
} // namespace

TEST (ParamTable, RowsMatchTheTableAndTheParameterTree)
{
    const auto& specs = paramSpecs();
    // Has to stop the test on a mismatch, because the loop below uses one index for the rows, the
    // specs and the host's parameters.
    ASSERT_EQ (specs.size(), std::size (expectedRows));
    ASSERT_EQ ((int) specs.size(), 58);

    TavorlineProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 58);

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& row = expectedRows[i];
        const auto& s = specs[i];
        SCOPED_TRACE (row.id);
        EXPECT_STREQ (s.id, row.id);
        EXPECT_STREQ (s.name, row.name);
        EXPECT_EQ (s.kind, row.kind);
        EXPECT_FLOAT_EQ (s.minValue, row.lo);
        EXPECT_FLOAT_EQ (s.maxValue, row.hi);
        EXPECT_FLOAT_EQ (defaultValue (s), row.def);
        // Each comparison adds 0 or 1, so the sum proves that a spec refers to exactly one member
        // of the settings record, of one type. The two unused indices are negative.
        EXPECT_EQ ((s.floatField >= 0) + (s.boolField >= 0) + (s.intField >= 0), 1);

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), row.name);
        // The host's default is normalised and must be converted before comparing: for in_gain,
        // 0.5 becomes -24 + 0.5 x 48 = 0 dB.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.def);
        // The skew is compared for continuous parameters alone, with a tolerance that fits the
        // four decimals in the rows.
        if (row.kind == kindFloat)
            EXPECT_NEAR (p->getNormalisableRange().skew, row.skew, 1e-4f);
    }
    EXPECT_STREQ (specs.back().id, "bypass");
}

TEST (ParamTable, SettingsRecordKeepsItsOwnMemberOrder)
{
    // tone_mid_freq is the 22nd parameter but follows tone_air in the record.
    EXPECT_STREQ (paramSpecs()[21].id, "tone_mid_freq");
    EXPECT_GT (spec ("tone_mid_freq").floatField, spec ("tone_air").floatField);
    EXPECT_LT (spec ("tone_mid_freq").floatField, spec ("tone_warmth").floatField);

    Settings s;
    writeSetting (s, spec ("tone_mid_freq"), 1500.0f);
    // Values arrive as floats whatever the member's type: 3.4 is stored as choice 3, and 0.7
    // switches a bool on. The check on tone_air shows that the neighbouring member stays
    // untouched.
    writeSetting (s, spec ("dyn_char"), 3.4f);
    writeSetting (s, spec ("spc_dly_pp"), 0.7f);
    EXPECT_EQ (s.tone_mid_freq, 1500.0f);
    EXPECT_EQ (s.tone_air, 0.0f);
    EXPECT_EQ (s.dyn_char, 3);
    EXPECT_TRUE (s.spc_dly_pp);
}

TEST (ParamTable, CentredRangesPutTheirCentreMidTravel)
{
    TavorlineProcessor processor;
    auto centre = [&] (const char* id) {
        auto* p = processor.apvts.getParameter (id);
        return p->convertFrom0to1 (0.5f);
    };
    // Half travel with skew 0.45 is 0.5 ^ (1 / 0.45), about 0.214 of the range, and 20 + 0.214 x
    // 280 gives 80 Hz.
    EXPECT_NEAR (centre ("in_hpf_freq"), 80.0f, 0.01f);
    EXPECT_NEAR (centre ("spc_dly_ms"), 250.0f, 0.05f);
    EXPECT_NEAR (centre ("spc_rvb_pre"), 75.0f, 0.001f); // linear
    EXPECT_NEAR (centre ("tone_hcut"), 6300.0f, 0.5f);
}

TEST (ParamTable, ValueTexts)
{
    // Unit and decimals are chosen from the unrounded value. So 999.6 stays in Hz and prints as
    // 1000 Hz, and 9999 keeps two decimals as 10.00 kHz, while 10000 gets one. The plus sign
    // likewise starts between 0.049 and 0.0495, before the rounded figure reaches 0.1.
    struct Case { const char* id; float v; const char* text; };
    // Out-of-range choices show the nearest end of the list: 9 gives the last character and -2 the
    // first. For spc_tone, 0.4 is still Neutral but -0.5 is already Dark; halves go to the even
    // number, so 0.5 shows as 0 and 1.5 as 2.
    const Case cases[] = {
        { "in_gain", 3.0f, "+3.0 dB" },     { "in_gain", 0.04f, "0.0 dB" },
        { "in_gain", -6.0f, "-6.0 dB" },    { "in_gain", 0.049f, "0.0 dB" },
        { "in_gain", 0.0495f, "+0.0 dB" },  { "in_gain", 0.05f, "+0.1 dB" },
        { "in_gain", -0.04f, "-0.0 dB" },
        { "dyn_deess_freq", 6500, "6.50 kHz" }, { "dyn_deess_freq", 12000, "12.0 kHz" },
        { "in_hpf_freq", 80, "80 Hz" },     { "tone_hcut", 999.6f, "1000 Hz" },
        { "tone_hcut", 9999, "10.00 kHz" }, { "tone_hcut", 10000, "10.0 kHz" },
        { "dyn_macro", 40, "40 %" },        { "spc_rvb_time", 1.8f, "1.80 s" },
        { "spc_dly_ms", 2.5f, "2.5 ms" },   { "spc_dly_ms", 375, "375 ms" },
        { "spc_dly_ms", 437.5f, "437.5 ms" },
        { "fin_lim_ceil", -1, "-1.0 dBTP" },
        { "spc_tone", -40, "Dark 40 %" },   { "spc_tone", 25, "Bright 25 %" },
        { "spc_tone", 0.3f, "Neutral" },    { "spc_tone", 0.4f, "Neutral" },
        { "spc_tone", -0.5f, "Dark 0 %" },  { "spc_tone", -1.5f, "Dark 2 %" },
        { "bypass", 0.5f, "On" },           { "bypass", 0.2f, "Off" },
        { "dyn_char", 3, "Vintage" },       { "dyn_char", 9, "Broadcast" },
        { "dyn_char", -2, "Clean" },        { "spc_dly_rate", 6, "1/8D" },
        { "in_hpf_slope", 1, "24 dB/oct" }, { "fin_char", 2, "Lo-Fi Phone" },
    };
    for (auto& c : cases)
        EXPECT_EQ (valueToText (spec (c.id), c.v), juce::String (c.text)) << c.id << " " << c.v;
}

TEST (ParamTable, TypedTexts)
{
    struct Case { const char* id; const char* text; float v; };
    // Names match in any letter case and come before numbers: 1/4d is found as choice 9 and not
    // read as 1. Without a matching name the leading number counts, as in "3 please", and without
    // a number the result is 0. For spc_tone the word dark makes the number negative, and a k
    // multiplies a frequency by 1000.
    const Case cases[] = {
        { "dyn_deess_freq", "6.5 kHz", 6500 }, { "in_hpf_freq", "80 Hz", 80 },
        { "dyn_deess_freq", "12k", 12000 },    { "in_gain", "+3.0 dB", 3 },
        { "spc_tone", "Dark 40 %", -40 },      { "spc_tone", "neutral", 0 },
        { "spc_tone", "bright", 0 },           { "spc_tone", "DARK 30", -30 },
        { "spc_tone", "Bright 25", 25 },       { "in_gain", "  -7.5  ", -7.5f },
        { "in_gain", "loud", 0 },              { "bypass", " ON ", 1 },
        { "bypass", "true", 1 },               { "bypass", "1", 1 },
        { "bypass", "yes", 0 },                { "dyn_char", "punch", 2 },
        { "dyn_char", "3 please", 3 },         { "dyn_char", "nothing", 0 },
        { "spc_dly_rate", "1/4d", 9 },
    };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (textToValue (spec (c.id), c.text), c.v) << c.id << " '" << c.text << "'";
}

TEST (ParamTable, NonFiniteTextGivesTheDefault)
{
    EXPECT_FLOAT_EQ (textToValue (spec ("in_hpf_freq"), "1e999"), 80.0f);
    EXPECT_FLOAT_EQ (textToValue (spec ("spc_rvb_time"), "-1e400 s"), 1.8f);
    EXPECT_FLOAT_EQ (textToValue (spec ("spc_tone"), "dark 1e500"), 0.0f);
    // 1e38 alone fits a float, but the k raises it to 1e41, past the float limit near 3.4e38, so
    // the default is used.
    EXPECT_FLOAT_EQ (textToValue (spec ("dyn_deess_freq"), "1e38k"), 6500.0f);
}

TEST (ParamTable, HostFacingTextsAndRangeLimits)
{
    TavorlineProcessor processor;
    auto* hpf = processor.apvts.getParameter ("in_hpf_freq");
    // Hosts pass normalised values, so 80 Hz is first converted to its position in the range.
    EXPECT_EQ (hpf->getText (hpf->convertTo0to1 (80.0f), 100), "80 Hz");
    // 12k reads as 12000 Hz, and the normalised value stops at the top of the range, 300 Hz.
    EXPECT_NEAR (hpf->convertFrom0to1 (hpf->getValueForText ("12k")), 300.0f, 1e-3f);

    auto* bypass = processor.apvts.getParameter ("bypass");
    EXPECT_EQ (bypass->getText (1.0f, 100), "On");
    auto* character = processor.apvts.getParameter ("spc_char");
    EXPECT_EQ (character->getText (character->convertTo0to1 (4.0f), 100), "Dream");

    auto maxOf = [&] (const char* id) { return processor.apvts.getParameter (id)->convertFrom0to1 (1.0f); };
    EXPECT_FLOAT_EQ (maxOf ("spc_dly_fb"), 95.0f);
    EXPECT_FLOAT_EQ (maxOf ("fin_lim_ceil"), -0.1f);
    EXPECT_FLOAT_EQ (maxOf ("spc_width"), 150.0f);
    EXPECT_FLOAT_EQ (maxOf ("fin_width"), 200.0f);
}

TEST (ParamTable, ModuleIndexAndNameLists)
{
    // The prefix decides the index, and its case matters. Input, output and bypass parameters
    // belong to no module and give -1.
    EXPECT_EQ (moduleIndexForId ("dyn_macro"), 0);
    EXPECT_EQ (moduleIndexForId ("tone_on"), 1);
    EXPECT_EQ (moduleIndexForId ("spc_width"), 2);
    EXPECT_EQ (moduleIndexForId ("fin_lim_ceil"), 3);
    EXPECT_EQ (moduleIndexForId ("in_gain"), -1);
    EXPECT_EQ (moduleIndexForId ("out_mix"), -1);
    EXPECT_EQ (moduleIndexForId ("bypass"), -1);
    EXPECT_EQ (moduleIndexForId ("DYN_on"), -1);

    EXPECT_EQ (characterChoices (toneCharacterNames).joinIntoString (","), "Natural,Modern Pop,R&B,Rap,Radio");
    EXPECT_EQ (delayRateChoices().size(), 14);
    EXPECT_EQ (delayRateChoices()[13], "1/1");
}
