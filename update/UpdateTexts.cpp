#include "UpdateTexts.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tl::ui
{

namespace
{
// Reads exactly `count` decimal digits at `start`; -1 when any of them isn't a digit.
int fixedDigits (const juce::String& text, int start, int count)
{
    int value = 0;
    for (int i = start; i < start + count; ++i)
    {
        const auto c = text[i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (int) (c - '0');
    }
    return value;
}
} // namespace

juce::String formatReleaseDate (const juce::String& dateText)
{
    if (dateText.length() < 10)
        return dateText;

    // No time zone and no locale on purpose: a date shown through local time moves a day
    // east of UTC+12, and setlocale would change the whole host process.
    const auto year = fixedDigits (dateText, 0, 4);
    const auto month = fixedDigits (dateText, 5, 2);
    const auto day = fixedDigits (dateText, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || dateText[4] != '-' || dateText[7] != '-')
        return dateText;

    static const int daysInMonth[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = daysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > monthDays)
        return dateText;

    static const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    return juce::String (day) + " " + monthNames[month - 1] + " " + dateText.substring (0, 4);
}

juce::String hostNameFor (bool standalone, const juce::String& hostDescription)
{
    if (standalone)
        return "Tavorline";
    const auto name = hostDescription.trim();
    return name.isEmpty() || name == "Unknown" ? juce::String ("your DAW") : name;
}

juce::String hostName()
{
    return hostNameFor (juce::JUCEApplicationBase::isStandaloneApp(),
                        juce::PluginHostType().getHostDescription());
}

} // namespace tl::ui
