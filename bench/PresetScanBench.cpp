// What the user's presets cost a new plug-in instance: building its preset library (reading the
// favourites and listing the factory and user presets), with 0, 200 and 2,000 user preset files
// of the kind a save writes. "First" is the first instance in a process, which finds nothing
// read yet; "Later" is every instance after it in the same process.

#include "engine/presets/PresetLibrary.h"
#include "engine/presets/PresetScanCache.h"
#include "engine/ParamTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <random>
#include <thread>

namespace
{
// A home folder of its own for each count of presets, removed when the program ends.
class PresetHomes
{
public:
    ~PresetHomes() { root.deleteRecursively(); }

    // Points the preset folder at a home holding count preset files, all written more than the
    // cache's settle time ago, as a user's presets are.
    void use (int count)
    {
        const auto home = root.getChildFile ("home-" + juce::String (count));
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

        if (made.count (count) == 0)
        {
            write (tl::presetsFolder(), count);
            made.insert (count);
            std::this_thread::sleep_for (std::chrono::milliseconds (2200));
        }
    }

private:
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tavorline-preset-bench", "", false);
    std::set<int> made;

    static void write (const juce::File& folder, int count)
    {
        folder.createDirectory();
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int i = 0; i < count; ++i)
        {
            tl::Settings values;
            for (auto& spec : tl::paramSpecs())
                tl::writeSetting (values, spec, spec.minValue + unit (rng) * (spec.maxValue - spec.minValue));

            tl::PresetInfo meta;
            meta.name = "My preset " + juce::String (i);
            meta.author = "You";
            meta.tags = { "Warm", "Lead" };
            meta.note = "Saved for the verse";
            const auto sub = folder.getChildFile ("Set " + juce::String (i % 10));
            sub.createDirectory();
            tl::createPresetXml (values, meta)->writeTo (sub.getChildFile (meta.name + ".tlpreset"));
        }
    }
};

PresetHomes& homes()
{
    static PresetHomes h;
    return h;
}

void BM_PresetLibraryFirstInstance (benchmark::State& state)
{
    homes().use ((int) state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming();
        tl::PresetScanCache::shared().clear();
        state.ResumeTiming();

        tl::PresetLibrary library;
        benchmark::DoNotOptimize (library.presets.size());
    }
}

void BM_PresetLibraryLaterInstance (benchmark::State& state)
{
    homes().use ((int) state.range (0));
    {
        tl::PresetLibrary first;
    }
    for (auto _ : state)
    {
        tl::PresetLibrary library;
        benchmark::DoNotOptimize (library.presets.size());
    }
}
// The part no cache can save: finding the files (and, for the cache, a stat of each).
void BM_PresetFileListing (benchmark::State& state)
{
    homes().use ((int) state.range (0));
    for (auto _ : state)
    {
        auto files = tl::findPresetFiles (tl::presetsFolder());
        if (state.range (1) != 0)
            for (auto& f : files)
                benchmark::DoNotOptimize (tl::platform::fileStamp (f));
        benchmark::DoNotOptimize (files.size());
    }
}
} // namespace

BENCHMARK (BM_PresetFileListing)->Args ({ 2000, 0 })->Args ({ 2000, 1 })->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_PresetLibraryFirstInstance)->Arg (0)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK (BM_PresetLibraryLaterInstance)->Arg (0)->Arg (200)->Arg (2000)->Unit (benchmark::kMillisecond)->MinTime (1.0);
