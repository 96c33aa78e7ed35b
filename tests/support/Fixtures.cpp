/*
 * Looks up files embedded in the test program by original file name and returns their bytes, raw
 * or as a string.
 */
#include "Fixtures.h"

#include <TestFixtures.h>
#include <gtest/gtest.h>

namespace tl::test
{

juce::MemoryBlock fixture (const char* fileName)
{
    for (int i = 0; i < TestFixtures::namedResourceListSize; ++i)
    {
        // The two tables share one index: the matching original name also picks the resource name.
        if (juce::String (TestFixtures::originalFilenames[i]) != fileName)
            continue;
        int size = 0;
        const auto* data = TestFixtures::getNamedResource (TestFixtures::namedResourceList[i], size);
        return { data, (size_t) size };
    }
    ADD_FAILURE() << "no fixture named " << fileName;
    return {};
}

juce::String fixtureAsUncheckedText (const char* fileName)
{
    const auto bytes = fixture (fileName);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

} // namespace tl::test
