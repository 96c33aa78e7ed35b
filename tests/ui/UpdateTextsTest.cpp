#include "update/UpdateTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

struct DateCase
{
    const char* feedText;
    const char* shown;
};

TEST (ReleaseDate, ShowsTheFeedsCalendarDateWithEnglishMonthNames)
{
    const DateCase cases[] = {
        { "2025-03-05", "5 Mar 2025" },
        { "2025-03-05T23:59:59Z", "5 Mar 2025" },   // only the first 10 characters count
        { "2025-12-31", "31 Dec 2025" },
        { "2025-01-01", "1 Jan 2025" },
        { "2024-02-29", "29 Feb 2024" },            // leap day
        { "2025-10-10", "10 Oct 2025" },            // a trailing zero of the day stays
        { "2025-3-5", "2025-3-5" },                 // fewer than 10 characters: unchanged
        { "", "" },
        { "next month", "next month" },             // not a date: unchanged
        { "2025-13-05", "2025-13-05" },
        { "2025-02-29", "2025-02-29" },             // no such day
        { "2025-04-31", "2025-04-31" },
        { "2025/03/05", "2025/03/05" },
        { "2025-03-00", "2025-03-00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tl::ui::formatReleaseDate (c.feedText), juce::String (c.shown)) << c.feedText;
}

void setTimeZone (const char* zone)
{
#if JUCE_WINDOWS
    _putenv_s ("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr)
        setenv ("TZ", zone, 1);
    else
        unsetenv ("TZ");
    tzset();
#endif
}

// East of UTC+12, noon UTC is already the next day: the date must not move with the zone.
TEST (ReleaseDate, IsTheSameDayInEveryTimeZone)
{
    const char* previous = std::getenv ("TZ");
    const std::string saved = previous != nullptr ? previous : "";
#if JUCE_WINDOWS
    const char* zones[] = { "LINT-14", "SST11", "IST-5:30", "UTC0" };
#else
    const char* zones[] = { "Pacific/Kiritimati", "Pacific/Pago_Pago", "Asia/Kolkata", "UTC" };
#endif
    for (const char* zone : zones)
    {
        setTimeZone (zone);
        EXPECT_EQ (tl::ui::formatReleaseDate ("2025-03-05"), "5 Mar 2025") << zone;
        EXPECT_EQ (tl::ui::formatReleaseDate ("2025-12-31"), "31 Dec 2025") << zone;
    }
    setTimeZone (previous != nullptr ? saved.c_str() : nullptr);
}

TEST (InstallerHostName, NamesTheProgramToClose)
{
    EXPECT_EQ (tl::ui::hostNameFor (true, "Ableton Live 11"), "Tavorline");
    EXPECT_EQ (tl::ui::hostNameFor (true, "Unknown"), "Tavorline");
    EXPECT_EQ (tl::ui::hostNameFor (false, "Ableton Live 11"), "Ableton Live 11");
    EXPECT_EQ (tl::ui::hostNameFor (false, "REAPER"), "REAPER");
    EXPECT_EQ (tl::ui::hostNameFor (false, "Unknown"), "your DAW");
    EXPECT_EQ (tl::ui::hostNameFor (false, ""), "your DAW");
    // A test program is neither the standalone program nor a host JUCE knows.
    EXPECT_EQ (tl::ui::hostName(), "your DAW");
}

} // namespace
