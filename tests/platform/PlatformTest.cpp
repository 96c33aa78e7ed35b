// The platform layer against the platform's own behaviour: on Linux against HOME, the XDG
// user folders and TMPDIR; on Windows against the shell folders, TMP and the registry's
// URL handlers. Process start runs a real helper program (tavorline_start_marker).
#include "platform/Platform.h"
#include "support/UnwrittenFifo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

 #include <atomic>
 #include <thread>
#endif

namespace
{
using namespace tl;

// Sets or removes one environment variable for the life of the object, then restores it.
class ScopedVariable
{
public:
    // Remembers whether the variable existed as well as its value, and does so before changing it.
    // A null value removes the variable, while an empty string sets it to empty.
    ScopedVariable (const juce::String& variableName, const juce::String* value) : name (variableName)
    {
#if JUCE_WINDOWS
        // Asked with no buffer, Windows returns the size needed including the terminator, and 0
        // for a variable that does not exist.
        const DWORD size = GetEnvironmentVariableW (name.toWideCharPointer(), nullptr, 0);
        hadValue = size > 0;
        if (hadValue)
        {
            std::vector<WCHAR> buffer (size + 1);
            GetEnvironmentVariableW (name.toWideCharPointer(), buffer.data(), (DWORD) buffer.size());
            oldValue = juce::String (buffer.data());
        }
#else
        const char* old = std::getenv (name.toRawUTF8());
        hadValue = old != nullptr;
        // Copied at once: the pointer from getenv() may no longer be valid after the setenv() or
        // unsetenv() in apply().
        oldValue = hadValue ? juce::String::fromUTF8 (old) : juce::String();
#endif
        apply (value);
    }

    // A variable that was missing before is removed again, not left behind as empty. Nested
    // objects for the same name unwind in reverse order, so each restores what it found.
    ~ScopedVariable() { apply (hadValue ? &oldValue : nullptr); }

private:
    void apply (const juce::String* value)
    {
#if JUCE_WINDOWS
        SetEnvironmentVariableW (name.toWideCharPointer(), value != nullptr ? value->toWideCharPointer() : nullptr);
#else
        if (value != nullptr)
            setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
        else
            unsetenv (name.toRawUTF8());
#endif
    }

    juce::String name, oldValue;
    bool hadValue = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedVariable)
};

juce::String exeName (const juce::String& base)
{
#if JUCE_WINDOWS
    return base + ".exe";
#else
    return base;
#endif
}

// The helper program, built next to this test program.
juce::File startMarkerProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile (exeName ("tavorline_start_marker"));
}

// Waits for the helper's ".ran" file and returns its lines: the argument count, then each
// argument. Empty when the helper never ran.
juce::StringArray waitForMarker (const juce::File& program)
{
    // The helper leaves its marker beside itself under its own name, so a copy called "xdg-open"
    // writes "xdg-open.ran". Each copy in its own folder can therefore be watched separately.
    const auto marker = program.getSiblingFile (program.getFileName() + ".ran");
    // Looks up to 1000 times with 20 ms between, so a helper that never starts costs about 20
    // seconds before the caller gets an empty list.
    for (int i = 0; i < 1000; ++i)
    {
        if (marker.existsAsFile())
        {
            // The helper writes in one go; let it finish.
            juce::Thread::sleep (50);
            juce::StringArray lines;
            marker.readLines (lines);
            // False drops only lines with no characters at all; an argument made of spaces would
            // stay visible.
            lines.removeEmptyStrings (false);
            // A marker that exists but holds nothing yet counts as not finished, and the loop goes
            // on.
            if (! lines.isEmpty())
                return lines;
        }
        juce::Thread::sleep (20);
    }
    return {};
}

// Gives each test a scratch folder of its own, which also receives copies of the helper, their
// markers and any faked home or configuration. Removing that folder afterwards clears up all of
// it.
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created before any test moves the temporary folder. CTest runs the tests as parallel
        // processes, so the name must be unique across processes, not only within this one.
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tavorline-platform-" + juce::Uuid().toString());
        ASSERT_TRUE (scratch.createDirectory().wasOk());
        // Checked up front, so a helper that was not built fails here with its path and not later
        // as a failed program start. A failed assertion in SetUp() keeps the test body from
        // running.
        ASSERT_TRUE (startMarkerProgram().existsAsFile()) << startMarkerProgram().getFullPathName();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    // A copy of the helper at a path that needs quoting: spaces in folder and file name.
    juce::File copyOfHelper (const juce::String& folderName, const juce::String& fileName)
    {
        const auto folder = scratch.getChildFile (folderName);
        folder.createDirectory();
        const auto copy = folder.getChildFile (fileName);
        EXPECT_TRUE (startMarkerProgram().copyFileTo (copy));
#if ! JUCE_WINDOWS
        // The copy has to be executable whatever permissions it got from copying, or starting it
        // would fail for the wrong reason.
        copy.setExecutePermission (true);
#endif
        return copy;
    }

    juce::File scratch;
};

//==============================================================================
#if JUCE_WINDOWS

TEST_F (PlatformTest, ProfileFolderIsTheShellProfileThatWindowsNamesInUserProfile)
{
    const auto profile = platform::profileFolder();
    ASSERT_TRUE (profile.isDirectory()) << profile.getFullPathName();
    // Two separate routes to the same answer: the platform layer's folder is held against the
    // variable Windows sets for the user.
    EXPECT_EQ (profile, juce::File (platform::environmentVariable ("USERPROFILE")));
}

TEST_F (PlatformTest, DocumentsFolderIsTheShellsPersonalFolder)
{
    const auto documents = platform::documentsFolder();
    ASSERT_TRUE (documents.isDirectory()) << documents.getFullPathName();
    EXPECT_NE (documents, platform::profileFolder());
    // JUCE asks the shell in its own code; both must name the same folder.
    EXPECT_EQ (documents, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST_F (PlatformTest, TemporaryFolderFollowsTmpAndShowsLongNames)
{
    // Longer than eight characters and with spaces, so a file system that keeps 8.3 names gives it
    // a short form that differs.
    const auto temp = scratch.getChildFile ("Temporary Files Of A Long Name");
    ASSERT_TRUE (temp.createDirectory().wasOk());

    const juce::String longForm = temp.getFullPathName();
    {
        ScopedVariable tmp ("TMP", &longForm);
        EXPECT_EQ (platform::temporaryFolder(), temp);
    }

    // Windows hands TMP back as given; an 8.3 short form must come out as the real name.
    WCHAR shortPath[MAX_PATH + 1] = {};
    // A result of 0 means the call failed; an unchanged path means there is no short name. Either
    // way there is nothing to convert, so the rest is skipped and the long form above has still
    // been tested.
    if (GetShortPathNameW (longForm.toWideCharPointer(), shortPath, MAX_PATH) == 0
        || juce::String (shortPath) == longForm)
        GTEST_SKIP() << "this file system keeps no short names";
    const juce::String shortForm (shortPath);
    ScopedVariable tmp ("TMP", &shortForm);
    EXPECT_EQ (platform::temporaryFolder(), temp);
}

#else

TEST_F (PlatformTest, ProfileFolderIsHome)
{
    // Covers the three states of HOME: set, empty and removed. The last two both have to give an
    // invalid File and not some guessed folder.
    const juce::String home = scratch.getFullPathName();
    {
        ScopedVariable variable ("HOME", &home);
        EXPECT_EQ (platform::profileFolder(), scratch);
    }
    const juce::String empty;
    {
        ScopedVariable variable ("HOME", &empty);
        EXPECT_EQ (platform::profileFolder(), juce::File());
    }
    // This one lives until the test ends. The two before it sit in their own blocks, so each puts
    // HOME back before the next is set.
    ScopedVariable variable ("HOME", nullptr);
    EXPECT_EQ (platform::profileFolder(), juce::File());
}

TEST_F (PlatformTest, DocumentsFolderFollowsTheXdgUserFolders)
{
    const juce::String home = scratch.getFullPathName();
    // Stays in force for the whole test, so both lookups below start from the scratch folder
    // instead of the user's home.
    ScopedVariable variable ("HOME", &home);

    // Without user-dirs.dirs the folder is ~/Documents.
    EXPECT_EQ (platform::documentsFolder(), scratch.getChildFile ("Documents"));

    const auto papers = scratch.getChildFile ("Papers and Notes");
    ASSERT_TRUE (papers.createDirectory().wasOk());
    const auto config = scratch.getChildFile (".config/user-dirs.dirs");
    ASSERT_TRUE (config.getParentDirectory().createDirectory().wasOk());
    // The reader has to pass over the comment and the desktop entry, take off the quotes and put
    // HOME in place of $HOME. The third line then names "Papers and Notes" in the scratch folder,
    // spaces included.
    ASSERT_TRUE (config.replaceWithText ("# written by xdg-user-dirs-update\n"
                                         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/Papers and Notes\"\n"));
    EXPECT_EQ (platform::documentsFolder(), papers);
}

TEST_F (PlatformTest, TemporaryFolderFollowsTmpdirWhenItNamesAFolder)
{
    const juce::String absolute = scratch.getFullPathName();
    {
        ScopedVariable tmpdir ("TMPDIR", &absolute);
        EXPECT_EQ (platform::temporaryFolder(), scratch);
    }
    // An empty or relative TMPDIR names no usable folder.
    for (const juce::String& value : { juce::String(), juce::String ("relative/tmp") })
    {
        // Set anew for each value and restored at the end of each round. Both values must lead to
        // /tmp and not to a path below the working folder.
        ScopedVariable tmpdir ("TMPDIR", &value);
        EXPECT_EQ (platform::temporaryFolder(), juce::File ("/tmp")) << "TMPDIR=\"" << value << "\"";
    }
    ScopedVariable tmpdir ("TMPDIR", nullptr);
    EXPECT_EQ (platform::temporaryFolder(), juce::File ("/tmp"));
}

#endif

TEST_F (PlatformTest, TemporaryFolderIsAWritableFolder)
{
    const auto temp = platform::temporaryFolder();
    ASSERT_TRUE (temp.isDirectory()) << temp.getFullPathName();
    // Runs in the real temporary folder, which other processes share, so the random part keeps the
    // probe from touching a file that is not its own.
    const auto probe = temp.getChildFile ("tavorline-probe-" + juce::Uuid().toString() + ".tmp");
    EXPECT_TRUE (probe.replaceWithText ("x"));
    EXPECT_TRUE (probe.deleteFile());
}

//==============================================================================
TEST_F (PlatformTest, EnvironmentVariablesReadBackUnicodeAndUnsetAsEmpty)
{
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow: "\x9fe" would be read as one escape that doesn't fit in a char.
    const auto value = juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 = C:\\Pfad mit Leerzeichen"));
    {
        ScopedVariable variable ("TAVORLINE_PLATFORM_TEST", &value);
        EXPECT_EQ (platform::environmentVariable ("TAVORLINE_PLATFORM_TEST"), value);
    }
    // The block above has ended and removed the variable again, so this reads one that does not
    // exist.
    EXPECT_TRUE (platform::environmentVariable ("TAVORLINE_PLATFORM_TEST").isEmpty());

    // Longer than any fixed buffer a first guess might use.
    const auto longValue = juce::String::repeatedString ("0123456789", 1000);
    // Ten digits repeated 1000 times make 10000 characters, still below the 32767 Windows allows
    // for one variable.
    ScopedVariable variable ("TAVORLINE_PLATFORM_TEST", &longValue);
    EXPECT_EQ (platform::environmentVariable ("TAVORLINE_PLATFORM_TEST"), longValue);
}

//==============================================================================
TEST_F (PlatformTest, StartsAProgramWhosePathHasSpacesWithNoParameters)
{
    const auto program = copyOfHelper ("Tavorline Updates", exeName ("Tavorline 0.2.0 installer"));
    juce::String error;
    ASSERT_TRUE (platform::startExecutable (program, error)) << error;
    EXPECT_TRUE (error.isEmpty());

    const auto lines = waitForMarker (program);
    ASSERT_FALSE (lines.isEmpty()) << "the program never ran";
    // The first line is the argument count. If the path were cut at its spaces, the remaining
    // pieces would arrive as arguments or the wrong program would be looked for, so "0" shows it
    // was passed whole.
    EXPECT_EQ (lines[0], "0") << "the program was given parameters: " << lines.joinIntoString (" | ");
}

TEST_F (PlatformTest, ReportsAProgramThatIsMissingOrCannotRun)
{
    const auto missing = scratch.getChildFile (exeName ("not here"));
    juce::String error;
    EXPECT_FALSE (platform::startExecutable (missing, error));
    // A missing file and a file that will not start give different messages, and the tests compare
    // them word for word, so a change of wording has to be made here too.
    EXPECT_EQ (error, "Could not find " + missing.getFullPathName());

    struct Case
    {
        const char* fileName;
        const char* content;
    };
    // The first file begins with the MZ mark of a Windows program but has nothing behind it that
    // could be loaded, so looking at the first bytes or the name alone is not enough to report
    // success.
    const std::vector<Case> notPrograms {
        { "truncated download.exe", "MZ this is no program" },
        { "readme.txt", "plain text" },
#if JUCE_WINDOWS
        // A batch file only runs through cmd.exe, which must never be involved.
        { "run.bat", "echo started> \"%~dp0started.txt\"\r\n" },
        { "run.cmd", "echo started> \"%~dp0started.txt\"\r\n" },
#endif
    };
    for (const auto& c : notPrograms)
    {
        const auto file = scratch.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithText (c.content));
#if ! JUCE_WINDOWS
        // With the execute bit set, the refusal comes from the content and not from the
        // permissions. Calls such as execvp() pass a file of this kind to /bin/sh, so a start that
        // succeeds would mean a shell was running it.
        file.setExecutePermission (true);
#endif
        // Emptied so that each round's message is its own and not the one left by the previous
        // file.
        error.clear();
        EXPECT_FALSE (platform::startExecutable (file, error)) << c.fileName;
        EXPECT_EQ (error, "Could not start " + file.getFullPathName());
    }

#if JUCE_WINDOWS
    // A batch file that did start needs a moment to write started.txt into its own folder, which
    // is the scratch folder. Checking at once could miss it.
    juce::Thread::sleep (500);
    EXPECT_FALSE (scratch.getChildFile ("started.txt").exists()) << "a batch file was run";
#endif
}

//==============================================================================
TEST (PlatformUrl, OnlyPlainHttpsLinksAreBrowsable)
{
    struct Case
    {
        const char* url;
        bool browsable;
    };
    // The scheme may be in capitals, and characters such as ; & $ ( ) are accepted in a query, as
    // is an encoded quote (%22). Raw quotes, backslashes, spaces, control characters and angle
    // brackets are refused, as are a link without a host and any scheme here other than https.
    const Case cases[] = {
        { "https://downloads.example.com/tavorline/0.2.0", true },
        { "HTTPS://Example.com/Path?q=a;b&c=$(x)", true },
        { "https://example.com/%22quoted%22", true },
        { "", false },
        { "https://", false },
        { "http://example.com/", false },
        { "file:///C:/Windows/System32/calc.exe", false },
        { "javascript:alert(1)", false },
        { "ms-settings:", false },
        { "C:\\Windows\\System32\\calc.exe", false },
        { " https://example.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/\"&calc", false },
        { "https://example.com/\\..\\x", false },
        { "https://example.com/\nsecond", false },
        { "https://example.com/\t", false },
        { "https://example.com/<script>", false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (platform::isBrowsableUrl (c.url), c.browsable) << "\"" << c.url << "\"";
        // Only the refused links are passed to the opener. An accepted one would open the browser
        // of whoever runs the tests.
        if (! c.browsable)
        {
            EXPECT_FALSE (platform::openUrlInBrowser (c.url)) << "\"" << c.url << "\"";
        }
    }
}

#if JUCE_WINDOWS

bool runningUnderWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not, so finding it tells the
    // two apart.
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}

// Points the https handler at the helper, as a browser's registration would, and puts the
// old one back. Only under Wine (whose shell reads the handler from HKEY_CLASSES_ROOT): a
// real Windows user's browser choice is never touched.
TEST_F (PlatformTest, OpensHttpsLinksWithTheRegisteredBrowser)
{
    if (! runningUnderWine())
        GTEST_SKIP() << "changes the https handler; runs in the test Wine prefix only";

    const auto browser = copyOfHelper ("Fake Browser", "browser.exe");
    // The backslash at the end makes JUCE address the key's default value, which is where the
    // shell looks for the command.
    const juce::String key = "HKEY_CLASSES_ROOT\\https\\shell\\open\\command\\";
    const auto oldHandler = juce::WindowsRegistry::getValue (key);
    // The quotes around the path keep its spaces together, and those around %1 make the link a
    // single argument.
    ASSERT_TRUE (juce::WindowsRegistry::setValue (key, "\"" + browser.getFullPathName() + "\" \"%1\""));

    const juce::String url = "https://downloads.example.com/tavorline?release=0.2.0&os=win";
    const bool opened = platform::openUrlInBrowser (url);
    const auto lines = waitForMarker (browser);
    // The old handler goes back before the results are asserted. A failed ASSERT leaves the test
    // at once and would otherwise leave the https handler pointing at a helper that TearDown()
    // deletes.
    juce::WindowsRegistry::setValue (key, oldHandler);

    ASSERT_TRUE (opened);
    // Two lines mean a count and one argument. A link cut at its "&" would come back shorter or in
    // several pieces.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString (" | ");
    EXPECT_EQ (lines[1], url);
}

// Only folders are shown: the shell's "open" would start a program file.
TEST_F (PlatformTest, FolderOpenerRefusesFilesAndMissingFolders)
{
    // The file offered is a working helper, so if the shell did open it, it would give itself away
    // with a marker.
    const auto program = copyOfHelper ("Some Folder", "program.exe");
    EXPECT_FALSE (platform::openFolder (program));
    EXPECT_FALSE (platform::openFolder (scratch.getChildFile ("missing")));
    EXPECT_FALSE (platform::openFolder (juce::File()));
    juce::Thread::sleep (200);
    EXPECT_FALSE (program.getSiblingFile ("program.exe.ran").existsAsFile());
}

#else

// xdg-open is looked up in PATH; a stand-in records exactly what it was given.
TEST_F (PlatformTest, OpensHttpsLinksThroughXdgOpenAsOneArgument)
{
    const auto bin = scratch.getChildFile ("bin");
    const auto xdgOpen = copyOfHelper ("bin", "xdg-open");
    const juce::String path = bin.getFullPathName() + ":" + platform::environmentVariable ("PATH");
    ScopedVariable variable ("PATH", &path);

    // Characters a shell would act on reach the browser untouched.
    const juce::String url = "https://example.com/a;b?c=$(id)&d=`id`|e&f=$HOME";
    ASSERT_TRUE (platform::openUrlInBrowser (url));
    const auto lines = waitForMarker (xdgOpen);
    // A shell would end the command at ";" or "&" and replace $HOME and $(id). One argument equal
    // to the link shows that none was involved.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString (" | ");
    EXPECT_EQ (lines[1], url);
}

// The presets folder is shown in the file manager; its path reaches xdg-open untouched.
TEST_F (PlatformTest, OpensAFolderThroughXdgOpenAsOneArgument)
{
    const auto xdgOpen = copyOfHelper ("bin", "xdg-open");
    const juce::String path = xdgOpen.getParentDirectory().getFullPathName() + ":" + platform::environmentVariable ("PATH");
    ScopedVariable variable ("PATH", &path);

    // The name mixes spaces with characters a shell acts on, so the folder makes the same demands
    // on the call as the link in the test before.
    const auto folder = scratch.getChildFile ("My Presets; $(id) `id`");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (platform::openFolder (folder));
    const auto lines = waitForMarker (xdgOpen);
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString (" | ");
    EXPECT_EQ (lines[1], folder.getFullPathName());
}

// Only folders are shown: a file handed to the system's opener could be a program it starts.
TEST_F (PlatformTest, FolderOpenerRefusesFilesAndMissingFolders)
{
    const auto xdgOpen = copyOfHelper ("bin", "xdg-open");
    const juce::String path = xdgOpen.getParentDirectory().getFullPathName() + ":" + platform::environmentVariable ("PATH");
    ScopedVariable variable ("PATH", &path);

    const auto file = scratch.getChildFile ("preset.tlpreset");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (platform::openFolder (file));
    EXPECT_FALSE (platform::openFolder (scratch.getChildFile ("missing")));
    EXPECT_FALSE (platform::openFolder (juce::File()));
    // The opener need not wait for the program it starts, so a wrongly started one gets 200 ms to
    // leave its marker.
    juce::Thread::sleep (200);
    EXPECT_FALSE (xdgOpen.getSiblingFile ("xdg-open.ran").existsAsFile());
}

TEST_F (PlatformTest, ReportsAMissingBrowserLauncher)
{
    // PATH consists of the empty scratch folder alone, so no xdg-open can be found through it, and
    // the call has to report that instead of claiming success.
    const juce::String path = scratch.getFullPathName();
    ScopedVariable variable ("PATH", &path);
    EXPECT_FALSE (platform::openUrlInBrowser ("https://example.com/"));
}

#endif

//==============================================================================
// What the installer check reads through: the whole file, and on Windows no writer, rename or
// delete while it is open.
TEST_F (PlatformTest, ReadLockedFileReadsAllAndHoldsTheFileOnWindows)
{
    const auto file = scratch.getChildFile ("Tavorline-0.2.0-win.exe");
    juce::MemoryBlock bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append (&i, 1);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    {
        platform::ReadLockedFileStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_EQ (stream.getTotalLength(), (juce::int64) bytes.getSize());
        juce::MemoryBlock read;
        stream.readIntoMemoryBlock (read);
        EXPECT_EQ (read, bytes);
        EXPECT_TRUE (stream.isExhausted());

        juce::FileInputStream reader (file); // others may still read it
        EXPECT_TRUE (reader.openedOk());
#if JUCE_WINDOWS
        juce::FileOutputStream writer (file);
        EXPECT_FALSE (writer.openedOk());
        EXPECT_FALSE (file.moveFileTo (scratch.getChildFile ("moved.exe")));
        EXPECT_FALSE (file.deleteFile());
#endif
    }
    EXPECT_TRUE (file.deleteFile());

    EXPECT_FALSE (platform::ReadLockedFileStream (scratch.getChildFile ("missing")).openedOk());
    EXPECT_FALSE (platform::ReadLockedFileStream (scratch).openedOk());
}

// What the feed and settings files are read through: a regular file's bytes up to the limit.
TEST_F (PlatformTest, RegularFilesReadUpToTheLimitAndNothingElseReads)
{
    const auto file = scratch.getChildFile ("feed.json");
    juce::MemoryBlock bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append (&i, 1);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    for (const size_t limit : { (size_t) 200001, (size_t) 200000, (size_t) 65536, (size_t) 1, (size_t) 0 })
    {
        SCOPED_TRACE (limit);
        const auto read = platform::readRegularFile (file, limit);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (*read, juce::MemoryBlock (bytes.getData(), juce::jmin (limit, bytes.getSize())));
    }

    const auto empty = scratch.getChildFile ("empty.json");
    ASSERT_TRUE (empty.create().wasOk());
    ASSERT_TRUE (platform::readRegularFile (empty, 65536).has_value());
    EXPECT_EQ (platform::readRegularFile (empty, 65536)->getSize(), (size_t) 0);

    EXPECT_FALSE (platform::readRegularFile (scratch.getChildFile ("missing"), 65536).has_value());
    EXPECT_FALSE (platform::readRegularFile (scratch, 65536).has_value());
}

#if JUCE_WINDOWS
// A named pipe opens at once, but a read from it waits until the other end writes: neither reader
// may read it, both refuse what isn't a file on disk. Should one read anyway, the pipe's ends
// are disconnected after a grace period, so that the test fails instead of hangs.
TEST_F (PlatformTest, APipeIsRefusedWithoutWaitingForItsWriter)
{
    const juce::String path = "\\\\?\\pipe\\tavorline-test-" + juce::Uuid().toString();
    ASSERT_EQ (juce::File (path).getFullPathName(), path);

    std::vector<HANDLE> ends;
    for (int i = 0; i < 3; ++i)
        ends.push_back (CreateNamedPipeW (path.toWideCharPointer(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                          PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
    for (auto end : ends)
        ASSERT_NE (end, INVALID_HANDLE_VALUE);

    std::atomic<bool> done { false }, released { false };
    std::thread releaser ([&]
    {
        for (int i = 0; i < 200 && ! done; ++i)
            Sleep (10);
        if (! done)
        {
            released = true;
            for (auto end : ends)
                DisconnectNamedPipe (end);
        }
    });

    // The path names the pipe: a plain open connects to it.
    const HANDLE probe = CreateFileW (path.toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool probeOpened = probe != INVALID_HANDLE_VALUE;
    const bool read = platform::readRegularFile (juce::File (path), 65536).has_value();
    const bool streamOpened = platform::ReadLockedFileStream (juce::File (path)).openedOk();
    done = true;
    releaser.join();
    if (probeOpened)
        CloseHandle (probe);
    for (auto end : ends)
        CloseHandle (end);

    EXPECT_TRUE (probeOpened);
    EXPECT_FALSE (read);
    EXPECT_FALSE (streamOpened);
    EXPECT_FALSE (released) << "a reader waited for the pipe's writer";
}
#endif

#if ! JUCE_WINDOWS
TEST_F (PlatformTest, PrivateFoldersAreMadeForTheUserAloneAndLinksRefused)
{
    const auto folder = scratch.getChildFile ("cache/Brevik Audio/Tavorline Updates");
    ASSERT_TRUE (platform::ensurePrivateFolder (folder, true));
    EXPECT_EQ (juce::File (folder).getParentDirectory().isDirectory(), true);
    EXPECT_EQ (std::system (("test \"$(stat -c %a '" + folder.getFullPathName() + "')\" = 700").toRawUTF8()), 0);

    ASSERT_EQ (std::system (("chmod 755 '" + folder.getFullPathName() + "'").toRawUTF8()), 0);
    EXPECT_TRUE (platform::ensurePrivateFolder (folder, false)); // narrowed again
    EXPECT_EQ (std::system (("test \"$(stat -c %a '" + folder.getFullPathName() + "')\" = 700").toRawUTF8()), 0);

    const auto link = scratch.getChildFile ("link");
    ASSERT_TRUE (folder.createSymbolicLink (link, true));
    EXPECT_FALSE (platform::ensurePrivateFolder (link, true));
    EXPECT_FALSE (platform::ensurePrivateFolder (scratch.getChildFile ("absent"), false));
}

// Opening a FIFO for reading waits for a writer, with nothing to cancel it: neither reader may
// wait, and both refuse it as no regular file. A character device is refused the same way.
TEST_F (PlatformTest, AFifoOrADeviceIsRefusedWithoutWaitingForAWriter)
{
    const auto path = scratch.getChildFile ("feed.json");
    test::UnwrittenFifo fifo (path);
    ASSERT_TRUE (fifo.wasMade());

    EXPECT_FALSE (platform::readRegularFile (path, 65536).has_value());
    EXPECT_FALSE (platform::ReadLockedFileStream (path).openedOk());
    EXPECT_FALSE (fifo.wasReleased()) << "a reader waited in open() for a writer";

    EXPECT_FALSE (platform::readRegularFile (juce::File ("/dev/zero"), 65536).has_value());
    EXPECT_FALSE (platform::ReadLockedFileStream (juce::File ("/dev/zero")).openedOk());
}

TEST_F (PlatformTest, SettingsAndCacheFoldersFollowTheXdgVariables)
{
    const juce::String config = scratch.getChildFile ("config").getFullPathName();
    const juce::String cache = scratch.getChildFile ("cache").getFullPathName();
    const juce::String relative = "relative";
    {
        ScopedVariable c ("XDG_CONFIG_HOME", &config);
        ScopedVariable k ("XDG_CACHE_HOME", &cache);
        EXPECT_EQ (platform::userSettingsFolder(), juce::File (config));
        EXPECT_EQ (platform::userCacheFolder ("Brevik Audio"), juce::File (cache).getChildFile ("Brevik Audio"));
        // The lock's name is a full path inside the settings folder, so processes using the same
        // folder meet at the same lock and those with different folders do not block each other.
        EXPECT_EQ (platform::userLockName ("TavorlineSettings", juce::File (config)),
                   juce::File (config).getChildFile ("TavorlineSettings.lock").getFullPathName());
    }
    // A relative path counts as no setting at all, just like the removed cache variable below:
    // both fall back to the usual folders under the profile, .config and .cache.
    ScopedVariable c ("XDG_CONFIG_HOME", &relative);
    ScopedVariable k ("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ (platform::userSettingsFolder(), platform::profileFolder().getChildFile (".config"));
    EXPECT_EQ (platform::userCacheFolder ("M"), platform::profileFolder().getChildFile (".cache/M"));
}
#endif

} // namespace
