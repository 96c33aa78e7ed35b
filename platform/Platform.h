#pragma once

#include <juce_core/juce_core.h>

// What the operating system gives us, behind one interface. Nothing else in the code asks
// which platform it runs on.
namespace tl::platform
{

// The user's Documents folder; a non-existent File() when the system names none.
juce::File documentsFolder();

// The user's profile (home) folder; File() when the system names none.
juce::File profileFolder();

// The folder for temporary files.
juce::File temporaryFolder();

// The value of an environment variable, empty when it is not set.
juce::String environmentVariable (const juce::String& name);

// Starts an executable file as a new process with no shell in between. On failure returns
// false and fills errorMessage.
bool startExecutable (const juce::File& executable, juce::String& errorMessage);

// Opens an https link in the user's default browser, with no shell in between.
bool openUrlInBrowser (const juce::String& url);

} // namespace tl::platform
