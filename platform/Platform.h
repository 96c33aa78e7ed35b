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

// Opens an https link in the user's default browser, with no shell in between. Anything that
// isBrowsableUrl refuses is not opened, and the result is false.
bool openUrlInBrowser (const juce::String& url);

// Shows a folder in the system's file manager, with no shell in between. Anything that is not
// an existing folder is refused (never started), and the result is false.
bool openFolder (const juce::File& folder);

// True for "https://" (any case) followed by at least one character, with no spaces, quotes,
// backslashes or control characters: a link the browser gets as one plain address.
inline bool isBrowsableUrl (const juce::String& url)
{
    if (! url.startsWithIgnoreCase ("https://") || url.length() <= 8)
        return false;
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '<' || c == '>')
            return false;
    }
    return true;
}

} // namespace tl::platform
