#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace tl::test
{
// JUCE's message manager and singletons, once for the whole test program; needs no display.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace tl::test
