// State restore, as a host hands a project's stored state to the plug-in.

#include "FuzzSupport.h"

#include <limits>

using namespace tl;
using namespace tl::fuzz;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // setStateInformation takes an int; a larger size would turn negative or wrap in the cast.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // Built once and kept for the whole run, so state carries over from one input to the next. A
    // refused input leaves what earlier ones restored, and the checks have to hold for that as
    // well.
    static auto* processor = new TavorlineProcessor();
    static auto* again = new TavorlineProcessor();

    processor->setStateInformation (data, (int) size);

    requireParametersInRange (*processor);
    require (processor->getAbSlot() == 0 || processor->getAbSlot() == 1, "the A/B slot is 0 or 1");
    require (processor->getLockMask() >= 0 && processor->getLockMask() <= 15, "the lock mask has four bits");
    const double scale = processor->getUiScale();
    require (std::isfinite (scale) && scale > 0.0, "the window scale is a positive number");
    requireInRange (processor->library.getLoadedSettings(), "loaded preset");
    require (! processor->library.getLoadedSettings().bypass, "a stored preset never holds bypass");
    // otherSlot is checked only when one has been stored.
    if (processor->hasOtherSlot())
        requireInRange (processor->otherSlot, "other slot");

    // What the plug-in saves now restores to the same state.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    again->setStateInformation (saved.getData(), (int) saved.getSize());

    requireSameParameters (*processor, *again, true, "state round trip");
    require (again->getAbSlot() == processor->getAbSlot(), "the slot survives a round trip");
    require (again->library.getCurrentId() == processor->library.getCurrentId(), "the preset id survives a round trip");
    // Exact equality on purpose: the scale passes through text in the saved block and has to come
    // back as the same double.
    require (again->getUiScale() == scale, "the window scale survives a round trip");
    require (again->getLockMask() == processor->getLockMask(), "the lock mask survives a round trip");
    require (again->getCoachSeen() == processor->getCoachSeen(), "the tip state survives a round trip");
    // Required in one direction only. A block without an other slot leaves the receiver's own in
    // place, so again may still hold one from an earlier input when processor has none.
    require (again->hasOtherSlot() || ! processor->hasOtherSlot(), "the other slot survives a round trip");
    require (sameValues (again->library.getLoadedSettings(), processor->library.getLoadedSettings(), false),
             "the loaded preset's values survive a round trip");
    if (processor->hasOtherSlot())
        require (sameValues (again->otherSlot, processor->otherSlot, false), "the other slot's values survive a round trip");
    return 0;
}
