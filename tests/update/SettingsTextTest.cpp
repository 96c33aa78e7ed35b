#include "support/Fixtures.h"
#include "update/UpdateSettings.h"

#include <gtest/gtest.h>

using namespace tl;

// A settings file whose XML value holds an element after text: JUCE's single-line writer would
// write a null line end for it.
TEST (SettingsText, XmlValuesThatJuceCanNotWriteOnOneLineAreSkipped)
{
    const auto values = update::settingsFromText (test::fixture ("settings-text-before-element.xml").toString());
    EXPECT_FALSE (values.containsKey ("updateCachedFeed"));

    const auto kept = update::settingsFromText (
        "<PROPERTIES><VALUE name=\"a\"><x>text<y/>more</x></VALUE><VALUE name=\"b\"><x><y><z/></y></x></VALUE>"
        "<VALUE name=\"c\" val=\"1\"/></PROPERTIES>");
    EXPECT_EQ (kept["a"], "<x>text<y/>more</x>");
    EXPECT_EQ (kept["b"], "<x><y><z/></y></x>");
    EXPECT_EQ (kept["c"], "1");
}
