// Clipboard text pasted as a chain. JUCE's clipboard makes its string from the bytes it got
// without a check, so the input reaches importChainText the same way.

#include "FuzzSupport.h"

#include <limits>

using namespace tl;
using namespace tl::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    static auto* processor = new TavorlineProcessor();
    static auto* other = new TavorlineProcessor();
    auto& library = processor->library;

    const bool bypass = (size & 1) != 0;
    Settings start = processor->getSettings();
    start.bypass = bypass;
    processor->applySettings (start, 0);
    const auto idBefore = library.getCurrentId();

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const int lockMask = size > 0 ? data[0] & 0xf : 0;
    const bool pasted = library.importChainText (text, lockMask);

    requireParametersInRange (*processor);
    const auto now = processor->getSettings();
    require (now.bypass == bypass, "a pasted chain never changes bypass");
    if (! pasted)
    {
        require (sameValues (now, start, true), "a refused paste changes nothing");
        require (library.getCurrentId() == idBefore, "a refused paste keeps the preset name");
        return 0;
    }

    for (auto& spec : paramSpecs())
    {
        const int module = moduleIndexForId (spec.id);
        if (module >= 0 && (lockMask & (1 << module)) != 0)
            require (readSetting (now, spec) == readSetting (start, spec), "locked modules keep their values");
    }
    require (library.getCurrentId().startsWith ("pasted:"), "a pasted chain names itself");

    // The chain exported now pastes into another instance as the same values.
    require (other->library.importChainText (library.exportChainText(), 0), "an exported chain pastes");
    requireSameParameters (*processor, *other, false, "chain round trip");
    return 0;
}
