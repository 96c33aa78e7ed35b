#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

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

// ---- What a file on disk is, without reading it

// One version of a file as the file system describes it. Any write, rename over it or change
// of its attributes gives a different stamp, except a change within the same tick of the file
// system's clock: readers that must see those too compare content while changedNs is recent.
struct FileStamp
{
    bool isFile = false;       // an existing regular file (links followed)
    juce::int64 size = 0;
    juce::int64 modifiedNs = 0; // last write, nanoseconds since 1970
    juce::int64 changedNs = 0;  // last change of content or attributes (Linux: ctime; Windows: creation time)
    juce::uint64 fileId = 0;    // inode on Linux; 0 on Windows
    juce::uint64 device = 0;

    bool operator== (const FileStamp& other) const noexcept
    {
        return isFile == other.isFile && size == other.size && modifiedNs == other.modifiedNs
               && changedNs == other.changedNs && fileId == other.fileId && device == other.device;
    }
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

// One stat of the file; a default stamp (isFile false) when it is missing or not a file.
FileStamp fileStamp (const juce::File& file);

// One entry of a folder: its name and whether it is a folder (links followed; a broken link
// counts as a file).
struct FolderEntry
{
    juce::String name;
    bool isFolder = false;
};

// The entries of a folder as juce::RangedDirectoryIterator (not recursive, wildcard "*") gives
// them, hidden ones included and names of dots only left out, in no particular order, without
// asking the file system about each plain file.
std::vector<FolderEntry> listFolder (const juce::File& folder);

// ---- Per-user folders, locks and files for the update service

// The folder for per-user settings files: $XDG_CONFIG_HOME (default ~/.config) on Linux, the
// roaming application-data folder on Windows.
juce::File userSettingsFolder();

// A per-user folder for files that can be fetched again, below which makerFolder names the
// maker's own folder where others share the place: $XDG_CACHE_HOME/makerFolder (default
// ~/.cache) on Linux; on Windows the temporary folder, which is the user's own already.
juce::File userCacheFolder (const juce::String& makerFolder);

// Makes sure folder is a real folder (not a link) that only this user owns and can use,
// creating it and its parents when needed (mode 0700 on Linux). With create false nothing is
// made: the result then tells whether an existing folder is fit to use. False when it can't
// be created or belongs to someone else.
bool ensurePrivateFolder (const juce::File& folder, bool create);

// The name to give juce::InterProcessLock for a lock of this user's named lockName. JUCE would
// share it between every user of the machine (a file in /var/tmp on Linux, a Global mutex on
// Windows): on Linux it is a file in the user's own settingsFolder, on Windows the name carries
// that folder.
juce::String userLockName (const juce::String& lockName, const juce::File& settingsFolder);

// Whether this system can run the installers the update feed offers (Windows only).
bool runsUpdateInstallers();

// At most maxBytes from the start of a regular file (links followed). Anything else is refused
// without waiting: opening a FIFO for reading would block until some writer came, and nothing
// could cancel that; a device, socket or folder isn't a file either. Nothing when the file is
// missing, isn't a regular file or can't be read.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes);

// A file opened for reading only. On Windows others may read it but neither write, rename nor
// delete it while this stream is open, so what was checked through it is what then runs.
class ReadLockedFileStream : public juce::InputStream
{
public:
    explicit ReadLockedFileStream (const juce::File& file);
    ~ReadLockedFileStream() override;

    bool openedOk() const noexcept;

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destination, int maxBytes) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    juce::int64 position = 0;
    juce::int64 length = -1;
    bool exhausted = false;

    JUCE_DECLARE_NON_COPYABLE (ReadLockedFileStream)
};

} // namespace tl::platform
