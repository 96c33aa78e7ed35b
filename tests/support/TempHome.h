#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace tl::test
{

// A fresh temporary home folder for the lifetime of the object: HOME, XDG_CONFIG_HOME and
// XDG_DOCUMENTS_DIR point into it, and the old values come back afterwards. The whole test
// program also runs inside one (see TempHome.cpp), so no test touches the real user's files.
//
// Under Windows the Documents folder comes from the shell and can not be redirected: there
// the preset root of the (fresh) profile is emptied instead, and only when it holds nothing
// but what earlier test runs left (marked by a file of ours).
class ScopedTempHome
{
public:
    ScopedTempHome();
    ~ScopedTempHome();

    juce::File home() const { return folder; }

private:
    juce::File folder;
    juce::StringArray names;
    juce::StringArray oldValues;
    juce::Array<bool> hadValue;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

// Sets (or with an empty value, removes) an environment variable.
void setEnvironment (const juce::String& name, const juce::String& value);

// A test fixture that gives every test its own temporary home.
class TempHomeTest : public ::testing::Test
{
protected:
    ScopedTempHome tempHome;
};

} // namespace tl::test
