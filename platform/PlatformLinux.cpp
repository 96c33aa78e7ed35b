#include "Platform.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // JUCE takes TMPDIR as it stands; an empty or relative value names no folder at all.
    const char* tmpdir = std::getenv ("TMPDIR");
    if (tmpdir != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (tmpdir)))
        return juce::File (juce::String::fromUTF8 (tmpdir));
    return juce::File ("/tmp");
}

juce::String environmentVariable (const juce::String& name)
{
    const char* value = std::getenv (name.toRawUTF8());
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

namespace
{
// Runs an argument vector directly (no /bin/sh) as a detached process and reports whether
// the program really started: juce::ChildProcess reports success even when exec fails.
// The middle child exits at once, so the program is re-parented and never left a zombie;
// a close-on-exec pipe carries an exec failure back, and closes unread when exec succeeds.
bool spawnDetached (const std::vector<std::string>& arguments, bool searchPath)
{
    if (arguments.empty())
        return false;

    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    int report[2];
    if (pipe2 (report, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = fork();
    if (middle < 0)
    {
        close (report[0]);
        close (report[1]);
        return false;
    }

    if (middle == 0)
    {
        // Only async-signal-safe calls from here on: the parent may have other threads.
        close (report[0]);
        setsid();
        const pid_t program = fork();
        if (program == 0)
        {
            if (searchPath)
                execvp (argv[0], argv.data());
            else
                execv (argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] auto written = write (report[1], &error, sizeof (error));
            _exit (127);
        }
        if (program < 0)
        {
            const int error = errno;
            [[maybe_unused]] auto written = write (report[1], &error, sizeof (error));
        }
        _exit (0);
    }

    close (report[1]);
    int status = 0;
    while (waitpid (middle, &status, 0) < 0 && errno == EINTR) {}

    int childError = 0;
    ssize_t got;
    do
        got = read (report[0], &childError, sizeof (childError));
    while (got < 0 && errno == EINTR);
    close (report[0]);
    return got == 0;
}
} // namespace

bool startExecutable (const juce::File& executable, juce::String& errorMessage)
{
    if (! executable.existsAsFile())
    {
        errorMessage = "Could not find " + executable.getFullPathName();
        return false;
    }
    if (! spawnDetached ({ executable.getFullPathName().toStdString() }, false))
    {
        errorMessage = "Could not start " + executable.getFullPathName();
        return false;
    }
    return true;
}

bool openUrlInBrowser (const juce::String& url)
{
    if (! isBrowsableUrl (url))
        return false;
    return spawnDetached ({ "xdg-open", url.toStdString() }, true);
}

namespace
{
// An XDG base folder: the variable when it holds an absolute path, else fallback under home.
juce::File xdgFolder (const char* variable, const char* fallback)
{
    const char* value = std::getenv (variable);
    if (value != nullptr && *value == '/')
        return juce::File (juce::String::fromUTF8 (value));
    const auto home = profileFolder();
    return home == juce::File() ? juce::File() : home.getChildFile (fallback);
}

bool isOwnPrivateFolder (const char* path)
{
    struct stat info {};
    if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
        return false;
    return (info.st_mode & 077) == 0 || chmod (path, 0700) == 0;
}
} // namespace

juce::File userSettingsFolder()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config");
}

juce::File userCacheFolder (const juce::String& makerFolder)
{
    const auto base = xdgFolder ("XDG_CACHE_HOME", ".cache");
    return base == juce::File() ? base : base.getChildFile (makerFolder);
}

bool ensurePrivateFolder (const juce::File& folder, bool create)
{
    if (folder == juce::File())
        return false;
    const auto path = folder.getFullPathName().toStdString();
    if (create && ! folder.exists())
    {
        if (! folder.getParentDirectory().createDirectory())
            return false;
        if (mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return isOwnPrivateFolder (path.c_str());
}

juce::String userLockName (const juce::String& lockName, const juce::File& settingsFolder)
{
    // JUCE takes an absolute name as the lock file's own path.
    return settingsFolder.getChildFile (lockName + ".lock").getFullPathName();
}

bool runsUpdateInstallers()
{
    return false;
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
{
    // O_NONBLOCK only matters for what isn't a regular file: its open returns at once, and
    // fstat then refuses it. Reads of a regular file never wait on it.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    struct stat info {};
    std::optional<juce::MemoryBlock> result;
    if (fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        juce::MemoryBlock bytes;
        size_t filled = 0;
        bool failed = false;
        // The file may grow while it is read: read until its end or the limit.
        while (filled < maxBytes)
        {
            if (filled == bytes.getSize())
                bytes.setSize (juce::jmin (maxBytes, juce::jmax ((size_t) 65536, filled * 2)));
            ssize_t got;
            do
                got = ::read (fd, static_cast<char*> (bytes.getData()) + filled, bytes.getSize() - filled);
            while (got < 0 && errno == EINTR);
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            filled += (size_t) got;
        }
        if (! failed)
        {
            bytes.setSize (filled);
            result = std::move (bytes);
        }
    }
    close (fd);
    return result;
}

struct ReadLockedFileStream::Handle
{
    int fd = -1;
};

ReadLockedFileStream::ReadLockedFileStream (const juce::File& file) : handle (std::make_unique<Handle>())
{
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    handle->fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (handle->fd >= 0 && (fstat (handle->fd, &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        close (handle->fd);
        handle->fd = -1;
    }
    if (handle->fd >= 0)
        length = (juce::int64) info.st_size;
}

ReadLockedFileStream::~ReadLockedFileStream()
{
    if (handle->fd >= 0)
        close (handle->fd);
}

bool ReadLockedFileStream::openedOk() const noexcept { return handle->fd >= 0; }
juce::int64 ReadLockedFileStream::getTotalLength() { return length; }
bool ReadLockedFileStream::isExhausted() { return handle->fd < 0 || exhausted || (length >= 0 && position >= length); }
juce::int64 ReadLockedFileStream::getPosition() { return position; }

int ReadLockedFileStream::read (void* destination, int maxBytes)
{
    if (handle->fd < 0 || maxBytes <= 0)
        return 0;
    ssize_t got;
    do
        got = ::read (handle->fd, destination, (size_t) maxBytes);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
    {
        exhausted = true;
        return 0;
    }
    position += got;
    return (int) got;
}

bool ReadLockedFileStream::setPosition (juce::int64 newPosition)
{
    if (handle->fd < 0 || lseek (handle->fd, (off_t) newPosition, SEEK_SET) < 0)
        return false;
    position = newPosition;
    exhausted = false;
    return true;
}

bool openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    // A full path starts with "/", so xdg-open can't read it as an option.
    return spawnDetached ({ "xdg-open", folder.getFullPathName().toStdString() }, true);
}

FileStamp fileStamp (const juce::File& file)
{
    struct stat info {};
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    const auto ns = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + (juce::int64) t.tv_nsec; };
    FileStamp stamp;
    stamp.isFile = true;
    stamp.size = (juce::int64) info.st_size;
    stamp.modifiedNs = ns (info.st_mtim);
    stamp.changedNs = ns (info.st_ctim);
    stamp.fileId = (juce::uint64) info.st_ino;
    stamp.device = (juce::uint64) info.st_dev;
    return stamp;
}

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;
    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());
    DIR* dir = opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return entries;

    while (const auto* de = readdir (dir))
    {
        auto name = juce::String::fromUTF8 (de->d_name);
        if (name.containsOnly ("."))
            continue;

        // Plain files and folders are what readdir says. Anything else (links, and entries of
        // file systems that don't say) is asked about, following links, with JUCE's test of
        // the folder bit, which block devices and sockets pass too.
        bool isFolder = de->d_type == DT_DIR;
        if (de->d_type != DT_DIR && de->d_type != DT_REG)
        {
            struct stat info {};
            isFolder = stat ((prefix + name).toRawUTF8(), &info) == 0 && (info.st_mode & S_IFDIR) != 0;
        }
        entries.push_back ({ std::move (name), isFolder });
    }
    closedir (dir);
    return entries;
}

} // namespace tl::platform
