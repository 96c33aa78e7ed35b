#include "support/Fixtures.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

using namespace tl;

// Settings values held as XML elements, which this product never writes. JUCE's single-line writer
// would write a null line end for some of them (an element after text, or long attributes on one),
// so none is read.
TEST (SettingsText, ValuesHeldAsXmlElementsAreSkipped)
{
    for (const auto* name : { "settings-text-before-element.xml", "settings-long-attributes-after-text.xml" })
    {
        const auto values = update::settingsFromText (test::fixture (name).toString());
        EXPECT_FALSE (values.containsKey ("updateCachedFeed")) << name;
    }

    const auto kept = update::settingsFromText (
        "<PROPERTIES><VALUE name=\"a\"><x>text<y/>more</x></VALUE><VALUE name=\"b\"><x><y><z/></y></x></VALUE>"
        "<VALUE name=\"c\" val=\"1\"/></PROPERTIES>");
    EXPECT_FALSE (kept.containsKey ("a"));
    EXPECT_FALSE (kept.containsKey ("b"));
    EXPECT_EQ (kept["c"], "1");
}
