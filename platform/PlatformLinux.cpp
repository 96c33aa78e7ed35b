#include "Platform.h"

#include <cstdlib>

namespace tl::platform
{

juce::File documentsFolder()
{
    // JUCE reads the XDG user folders and falls back to ~/Documents.
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File profileFolder()
{
    const char* home = std::getenv ("HOME");
    if (home == nullptr || *home == 0)
        return {};
    return juce::File (juce::String::fromUTF8 (home));
}

juce::File temporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::String environmentVariable (const juce::String& name)
{
    const char* value = std::getenv (name.toRawUTF8());
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

namespace
{
// juce::ChildProcess runs an argument vector directly (execvp), never through /bin/sh.
bool spawnDetached (const juce::StringArray& arguments)
{
    juce::ChildProcess child;
    return child.start (arguments, 0);
}
} // namespace

bool startExecutable (const juce::File& executable, juce::String& errorMessage)
{
    if (! executable.existsAsFile())
    {
        errorMessage = "Could not find " + executable.getFullPathName();
        return false;
    }
    if (! spawnDetached ({ executable.getFullPathName() }))
    {
        errorMessage = "Could not start " + executable.getFullPathName();
        return false;
    }
    return true;
}

bool openUrlInBrowser (const juce::String& url)
{
    return spawnDetached ({ "xdg-open", url });
}

} // namespace tl::platform
