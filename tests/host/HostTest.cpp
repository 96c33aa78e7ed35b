// Loads the built VST3 bundle through JUCE's own VST3 hosting, as a DAW would.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
