#include "TempHome.h"

#include "engine/presets/PresetLibrary.h"

#include <cstdlib>

namespace tl::test
{

namespace
{
const char* const variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR" };

#if JUCE_WINDOWS
const char* const markerName = ".tavorline-test-root";
int nesting = 0;

void createTestPresetRoot()
{
    presetRoot().createDirectory();
    presetRoot().getChildFile (markerName).create();
}

// Only ever removes a preset root that test runs created.
void clearTestPresetRoot()
{
    const auto root = presetRoot();
    if (root == juce::File() || ! root.exists())
        return;
    if (root.existsAsFile()) // a test put a plain file in its place
    {
        root.deleteFile();
        return;
    }
    if (! root.getChildFile (markerName).existsAsFile())
    {
        ADD_FAILURE() << "refusing to run against a real preset folder: " << root.getFullPathName();
        std::abort();
    }
    root.deleteRecursively();
}
#endif
} // namespace

void setEnvironment (const juce::String& name, const juce::String& value)
{
#if JUCE_WINDOWS
    _wputenv_s (name.toWideCharPointer(), value.toWideCharPointer());
#else
    if (value.isEmpty())
        unsetenv (name.toRawUTF8());
    else
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
#endif
}

ScopedTempHome::ScopedTempHome()
{
    // Unique across the parallel test processes CTest starts, not only within this one.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("tavorline-home-" + juce::Uuid().toString());
    folder.createDirectory();

    for (auto* name : variables)
    {
        const char* old = std::getenv (name);
        names.add (name);
        hadValue.add (old != nullptr);
        oldValues.add (old != nullptr ? juce::String::fromUTF8 (old) : juce::String());
    }

    setEnvironment ("HOME", folder.getFullPathName());
    setEnvironment ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName());
    setEnvironment ("XDG_DOCUMENTS_DIR", folder.getChildFile ("Documents").getFullPathName());

#if JUCE_WINDOWS
    clearTestPresetRoot();
    createTestPresetRoot();
    ++nesting;
#endif
}

ScopedTempHome::~ScopedTempHome()
{
#if JUCE_WINDOWS
    clearTestPresetRoot();
    // Back to the outer (whole-program) home: keep its root marked as ours.
    if (--nesting > 0)
        createTestPresetRoot();
#endif
    for (int i = 0; i < names.size(); ++i)
        setEnvironment (names[i], hadValue[i] ? oldValues[i] : juce::String());
    folder.deleteRecursively();
}

namespace
{
// One temporary home around the whole program, for tests that do not ask for their own.
class TempHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { home = std::make_unique<ScopedTempHome>(); }
    void TearDown() override { home.reset(); }

private:
    std::unique_ptr<ScopedTempHome> home;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new TempHomeEnvironment());
} // namespace

} // namespace tl::test
