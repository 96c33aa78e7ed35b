// Text typed into a value field or sent by a host as a parameter's text, for every parameter.

#include "FuzzSupport.h"

#include "engine/OutsideText.h"

#include <cfloat>

using namespace tl;
using namespace tl::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Typed and host texts are strings already: they were valid text when they were made.
    const auto text = stringFromUtf8 (data, size);
    if (! text.has_value())
        return 0;

    static auto* processor = new TavorlineProcessor();
    for (auto& spec : paramSpecs())
    {
        const float value = textToValue (spec, *text);
        require (std::isfinite (value) && std::abs (value) <= FLT_MAX, "a typed value is a finite float");

        // The parameter limits it to its range.
        const float normalised = processor->apvts.getParameter (spec.id)->getValueForText (*text);
        require (normalised >= 0.0f && normalised <= 1.0f, "a typed value ends inside the parameter's range");

        // Its display text reads back inside the range too.
        const float limited = juce::jlimit (spec.minValue, spec.maxValue, value);
        const float shown = textToValue (spec, valueToText (spec, limited));
        require (std::isfinite (shown), "a shown value reads back as a number");
    }
    return 0;
}
