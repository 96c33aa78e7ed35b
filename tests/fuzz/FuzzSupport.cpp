/*
 * Gives the fuzz targets their common start-up and their shared checks. libFuzzer calls
 * LLVMFuzzerInitialize before the first input, which starts JUCE and points HOME and two XDG
 * variables at a fresh folder, so this has to happen before a target creates its processor. The
 * checks walk the rows of paramSpecs() and read a settings record or a processor's raw values
 * against them. A failed check prints the parameter and its numbers and then goes through
 * require(), which aborts the process.
 */
#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tl::fuzz
{

namespace
{
juce::File home;
}

void initialise()
{
    // Never shut down: JUCE's own statics may be gone by the time a static destructor ran.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tavorline-fuzz-home-" + juce::Uuid().toString());
    home.getChildFile ("Documents").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);

    // The folder goes when the run ends normally; a crash leaves it in the temporary folder.
    std::atexit ([] { home.deleteRecursively(); });
}

void require (bool condition, const char* promise)
{
    if (condition)
        return;
    std::fprintf (stderr, "\nBROKEN PROMISE: %s\n", promise);
    std::abort();
}

void requireInRange (const Settings& settings, const char* where)
{
    for (auto& spec : paramSpecs())
    {
        const float v = readSetting (settings, spec);
        // The condition is written as a negated "all good" test. A comparison with NaN is false,
        // so a NaN can't slip through as it would with "v < min || v > max".
        if (! (std::isfinite (v) && v >= spec.minValue && v <= spec.maxValue))
        {
            std::fprintf (stderr, "\n%s: %s = %g\n", where, spec.id, (double) v);
            require (false, "every value finite and in range");
        }
    }
}

void requireParametersInRange (TavorlineProcessor& processor)
{
    const auto& specs = paramSpecs();
    // One index serves both tables: rawValues[i] has to belong to the parameter described by
    // specs[i].
    for (size_t i = 0; i < specs.size(); ++i)
    {
        const float normalised = processor.apvts.getParameter (specs[i].id)->getValue();
        const float raw = processor.rawValues[i]->load();
        if (! (normalised >= 0.0f && normalised <= 1.0f && raw >= specs[i].minValue && raw <= specs[i].maxValue))
        {
            std::fprintf (stderr, "\n%s: normalised %g, raw %g\n", specs[i].id, (double) normalised, (double) raw);
            require (false, "every parameter finite and in range");
        }
    }
    requireInRange (processor.getSettings(), "getSettings");
}

bool sameValues (const Settings& a, const Settings& b, bool includeBypass)
{
    // Values are compared exactly, without a tolerance, so a change in the last bit counts as a
    // difference.
    for (auto& spec : paramSpecs())
        if ((includeBypass || juce::String (spec.id) != "bypass") && readSetting (a, spec) != readSetting (b, spec))
            return false;
    return true;
}

void requireSameParameters (TavorlineProcessor& a, TavorlineProcessor& b, bool includeBypass, const char* where)
{
    const auto& specs = paramSpecs();
    for (size_t i = 0; i < specs.size(); ++i)
    {
        if (! includeBypass && juce::String (specs[i].id) == "bypass")
            continue;
        const float x = a.rawValues[i]->load();
        const float y = b.rawValues[i]->load();
        if (x != y)
        {
            std::fprintf (stderr, "\n%s: %s %g against %g\n", where, specs[i].id, (double) x, (double) y);
            require (false, "the same values after a round trip");
        }
    }
}

} // namespace tl::fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tl::fuzz::initialise();
    return 0;
}
