#pragma once

#include <juce_core/juce_core.h>

namespace tl::ui
{

// "2025-03-05…" reads "5 Mar 2025": the feed's calendar date as it stands, with English month
// names whatever the locale or time zone. A text shorter than 10 characters, or one whose first
// 10 characters aren't a real YYYY-MM-DD date, comes back unchanged.
juce::String formatReleaseDate (const juce::String& dateText);

// The program the user has to close before running an installer: "Tavorline" for the
// standalone program, else the host's own name, or "your DAW" for a host JUCE doesn't know.
juce::String hostName();
juce::String hostNameFor (bool standalone, const juce::String& hostDescription);

} // namespace tl::ui
