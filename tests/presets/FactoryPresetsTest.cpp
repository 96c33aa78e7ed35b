/*
 * Checks the built-in preset table from two sides: the rows themselves, with names, category order
 * and tag words, and the settings each row yields through factorySettings. Most settings checks
 * reduce a row to its differences from the default record, so they judge resulting values and
 * can't tell an untouched field from one assigned its default. The expected tables are written out
 * in full, so adding, renaming or retuning a preset usually means changing the numbers here as
 * well. Row 0 must stay "Start Here" with default settings.
 */
#include "engine/presets/FactoryPresets.h"
#include "engine/presets/PresetDocument.h"
#include "support/SettingsHelpers.h"

#include <gtest/gtest.h>
#include <set>

using namespace tl;
using tl::test::differencesFromDefaults;

namespace
{
// Scans in table order, so the first match wins. An unknown name gives -1, which is not a row
// number; the patch test rules it out before asking for settings.
int indexOfName (const char* name)
{
    for (int i = 0; i < numFactoryPresets; ++i)
        if (juce::String (factoryPresets[i].name) == name)
            return i;
    return -1;
}
} // namespace

TEST (FactoryPresets, NamesAreUniqueAndCategoriesAreGroupedInOrder)
{
    std::set<juce::String> names;
    for (auto& row : factoryPresets)
        names.insert (row.name);
    // A set drops repeats, so two rows sharing a name would leave 59 here.
    EXPECT_EQ (names.size(), 60u);

    const std::vector<std::pair<juce::String, int>> expected {
        { "Start Here", 5 }, { "Pop", 12 }, { "Hip-Hop / Rap", 12 }, { "R&B / Soul", 10 },
        { "Rock / Indie", 9 }, { "Speech / Podcast", 6 }, { "FX", 6 }
    };

    // Walk the rows as consecutive runs of one category.
    std::vector<std::pair<juce::String, int>> runs;
    for (auto& row : factoryPresets)
    {
        // The empty check has to come first, because back() needs an element. A category that
        // returns after another one opens a second run, so Pop, FX, Pop gives three runs and fails
        // even when the totals are right.
        if (runs.empty() || runs.back().first != row.category)
            runs.push_back ({ row.category, 0 });
        ++runs.back().second;
    }
    EXPECT_EQ (runs, expected);
    EXPECT_STREQ (factoryPresets[0].name, "Start Here");
}

TEST (FactoryPresets, TagWordCounts)
{
    std::map<juce::String, int> counts;
    for (auto& row : factoryPresets)
        for (auto& tag : splitTags (row.tags))
            ++counts[tag];

    const std::map<juce::String, int> expected {
        { "Lead", 40 }, { "Wide", 18 }, { "Warm", 16 }, { "Dry", 12 }, { "Bright", 11 }, { "Airy", 8 },
        { "FX", 7 }, { "Speech", 6 }, { "Double", 4 }, { "Lo-Fi", 4 }, { "Backing", 3 }, { "Dark", 1 }
    };
    // Whole maps are compared, so a misspelt tag fails twice over: as an extra key and as a count
    // one too low.
    EXPECT_EQ (counts, expected);
}

TEST (FactoryPresets, StartHereIsTheDefaultRecord)
{
    EXPECT_TRUE (differencesFromDefaults (factorySettings (0)).empty());
}

TEST (FactoryPresets, WhichPresetsSwitchSpaceOffAndWriteTheMix)
{
    std::set<juce::String> spaceOff, mixChanged;
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto s = factorySettings (i);
        if (! s.spc_on)
            spaceOff.insert (factoryPresets[i].name);
        // An exact float comparison works because 100 has an exact float form, so even a tiny
        // deviation would count as a changed mix.
        if (s.out_mix != 100.0f)
            mixChanged.insert (factoryPresets[i].name);
    }

    const std::set<juce::String> expectedOff { "Dry Boom-Bap", "Punk Lead", "Podcast Voice", "Broadcast", "Voice-Over Clean",
                                               "YouTube Talk", "Audiobook Warm", "Interview Guest" };
    EXPECT_EQ (spaceOff, expectedOff);
    EXPECT_EQ (mixChanged, std::set<juce::String> { "Ghost Verb" });
    EXPECT_EQ (factorySettings (indexOfName ("Ghost Verb")).out_mix, 80.0f);
}

TEST (FactoryPresets, FieldsNoPresetWritesStayAtTheirDefaults)
{
    const std::set<std::string> neverWritten {
        "in_gain", "in_hpf_slope", "in_phase", "in_mono", "dyn_on", "dyn_deess_freq", "dyn_deess_auto", "dyn_trim",
        "tone_on", "tone_trim", "spc_rvb_pre", "spc_dly_sync", "spc_dly_ms", "spc_dly_duck", "spc_trim", "fin_on",
        "fin_lim_on", "fin_trim", "out_gain", "out_match", "bypass"
    };

    // Looks at each difference of each row, and the message names both preset and field when a
    // listed one has moved.
    for (int i = 0; i < numFactoryPresets; ++i)
        for (auto& [id, value] : differencesFromDefaults (factorySettings (i)))
            EXPECT_EQ (neverWritten.count (id), 0u) << factoryPresets[i].name << " writes " << id;
}

// Whole patches of a few rows, one per kind of field, against the table as published.
TEST (FactoryPresets, SelectedPatchesMatchTheTable)
{
    using Diff = std::map<std::string, float>;
    const std::vector<std::pair<const char*, Diff>> cases {
        { "Clean Lead", { { "dyn_char", 0 }, { "dyn_macro", 35 }, { "tone_macro", 40 }, { "spc_char", 0 },
                          { "spc_macro", 15 }, { "fin_macro", 20 }, { "fin_excite", 10 } } },
        // Assignments that repeat a default (tone_macro 50, fin_lim_ceil -1, fin_macro 30) do not
        // show as differences.
        { "Podcast Voice", { { "in_hpf_freq", 90 }, { "dyn_char", 4 }, { "dyn_macro", 55 }, { "dyn_gate_thr", -55 },
                             { "dyn_gate_range", 10 }, { "spc_on", 0 }, { "fin_excite", 10 } } },
        { "Punk Lead", { { "dyn_char", 2 }, { "dyn_macro", 65 }, { "tone_mid", 3 }, { "tone_mid_freq", 1400 },
                         { "tone_warmth", 30 }, { "spc_on", 0 } } },
        { "Trap Hook Delay", { { "dyn_char", 0 }, { "dyn_macro", 50 }, { "tone_char", 3 }, { "spc_macro", 35 },
                               { "spc_dly_mix", 25 }, { "spc_dly_fb", 35 }, { "spc_dly_pp", 1 }, { "fin_char", 1 } } },
        { "Ghost Verb", { { "tone_hcut", 8000 }, { "spc_char", 2 }, { "spc_macro", 70 }, { "spc_rvb_mix", 70 },
                          { "spc_rvb_time", 5 }, { "spc_rvb_duck", 0 }, { "spc_tone", -60 }, { "out_mix", 80 } } },
        { "Interview Guest", { { "in_autolevel", 1 }, { "in_hpf_freq", 120 }, { "dyn_char", 4 }, { "dyn_macro", 60 },
                               { "dyn_gate_thr", -50 }, { "dyn_gate_range", 15 }, { "tone_lcut", 120 }, { "spc_on", 0 } } },
    };

    // Fields missing from a case's map must equal their defaults, because an extra difference
    // makes the maps unequal. Switches and choices appear as floats too, such as spc_on 0.
    for (auto& [name, diff] : cases)
    {
        const int index = indexOfName (name);
        // ASSERT leaves the test at once, so a renamed preset never reaches factorySettings with
        // -1.
        ASSERT_GE (index, 0) << name;
        EXPECT_EQ (differencesFromDefaults (factorySettings (index)), diff) << name;
    }
}

TEST (FactoryPresets, EveryValueLiesInsideItsParameterRange)
{
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto s = factorySettings (i);
        for (auto& spec : paramSpecs())
        {
            // Reading through the spec lets one loop cover fields of different types as floats.
            // Both limits are inclusive, so a preset may sit exactly on one.
            const float v = readSetting (s, spec);
            EXPECT_GE (v, spec.minValue) << factoryPresets[i].name << " " << spec.id;
            EXPECT_LE (v, spec.maxValue) << factoryPresets[i].name << " " << spec.id;
        }
    }
}
