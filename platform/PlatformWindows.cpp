#include "Platform.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#ifndef ERROR_ELEVATION_REQUIRED
 #define ERROR_ELEVATION_REQUIRED 740L // not in every mingw-w64 winerror.h
#endif

namespace tl::platform
{

namespace
{
std::wstring toWide (const juce::String& text)
{
    return std::wstring (text.toWideCharPointer());
}

juce::File shellFolder (int csidl)
{
    WCHAR path[MAX_PATH + 1] = {};
    if (! SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE) || path[0] == 0)
        return {};
    return juce::File (juce::String (path));
}
} // namespace

juce::File documentsFolder()
{
    return shellFolder (CSIDL_PERSONAL);
}

juce::File profileFolder()
{
    return shellFolder (CSIDL_PROFILE);
}

juce::File temporaryFolder()
{
    WCHAR path[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW (MAX_PATH + 2, path);
    if (length == 0 || length > MAX_PATH + 1)
        return juce::File::getSpecialLocation (juce::File::tempDirectory);

    // GetTempPath may hand back an 8.3 short form (C:\Users\JOHNDO~1\...); show the real name.
    std::vector<WCHAR> longPath (32768);
    const DWORD longLength = GetLongPathNameW (path, longPath.data(), (DWORD) longPath.size());
    if (longLength > 0 && longLength < longPath.size())
        return juce::File (juce::String (longPath.data()));
    return juce::File (juce::String (path));
}

juce::String environmentVariable (const juce::String& name)
{
    // The wide form, so that values outside the ANSI code page survive.
    const auto wideName = toWide (name);
    const DWORD size = GetEnvironmentVariableW (wideName.c_str(), nullptr, 0);
    if (size == 0)
        return {};

    std::vector<WCHAR> value (size + 1);
    const DWORD length = GetEnvironmentVariableW (wideName.c_str(), value.data(), (DWORD) value.size());
    if (length == 0 || length >= value.size())
        return {};
    return juce::String (value.data());
}

bool startExecutable (const juce::File& executable, juce::String& errorMessage)
{
    const auto path = executable.getFullPathName();
    if (! executable.existsAsFile())
    {
        errorMessage = "Could not find " + path;
        return false;
    }

    // CreateProcess quietly hands batch files to cmd.exe: nothing here may reach a shell.
    if (executable.hasFileExtension ("bat;cmd"))
    {
        errorMessage = "Could not start " + path;
        return false;
    }

    // The application is named exactly; the command line is only its quoted path, so a
    // path with spaces can't be read as a program plus arguments.
    const auto application = toWide (path);
    auto commandLine = toWide ("\"" + path + "\"");
    const auto folder = toWide (executable.getParentDirectory().getFullPathName());

    STARTUPINFOW startup {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process {};

    if (CreateProcessW (application.c_str(), commandLine.data(), nullptr, nullptr,
                        FALSE, 0, nullptr, folder.c_str(), &startup, &process))
    {
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        return true;
    }

    // Installers usually ask to run as administrator, which CreateProcess refuses; the shell
    // starts the same program file (no command interpreter) with the elevation prompt.
    if (GetLastError() == ERROR_ELEVATION_REQUIRED)
    {
        SHELLEXECUTEINFOW info {};
        info.cbSize = sizeof (info);
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = application.c_str();
        info.lpDirectory = folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (ShellExecuteExW (&info))
            return true;
    }

    errorMessage = "Could not start " + path;
    return false;
}

bool openUrlInBrowser (const juce::String& url)
{
    if (! isBrowsableUrl (url))
        return false;

    const auto wideUrl = toWide (url);
    const auto result = ShellExecuteW (nullptr, L"open", wideUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success as a value above 32.
    return reinterpret_cast<INT_PTR> (result) > 32;
}

juce::File userSettingsFolder()
{
    return shellFolder (CSIDL_APPDATA);
}

juce::File userCacheFolder (const juce::String&)
{
    return temporaryFolder();
}

bool ensurePrivateFolder (const juce::File& folder, bool create)
{
    if (folder == juce::File())
        return false;
    if (create && ! folder.createDirectory())
        return false;
    // A junction or link could send the files somewhere else.
    const DWORD attributes = GetFileAttributesW (toWide (folder.getFullPathName()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
        && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

juce::String userLockName (const juce::String& lockName, const juce::File& settingsFolder)
{
    // JUCE makes a Global mutex, shared by every user of the machine: named here for this
    // user's own settings folder.
    const auto folder = settingsFolder.getFullPathName().toLowerCase();
    return lockName + "-" + juce::String::toHexString (folder.hashCode64());
}

bool runsUpdateInstallers()
{
    return true;
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, size_t maxBytes)
{
    // The same sharing as JUCE's own file reader. Opening a pipe or a device doesn't wait (a
    // folder doesn't open at all without backup semantics); GetFileType then refuses it, before
    // a read could wait for a writer.
    const HANDLE handle = CreateFileW (toWide (file.getFullPathName()).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    if (GetFileType (handle) == FILE_TYPE_DISK)
    {
        juce::MemoryBlock bytes;
        size_t filled = 0;
        bool failed = false;
        // The file may grow while it is read: read until its end or the limit.
        while (filled < maxBytes)
        {
            if (filled == bytes.getSize())
                bytes.setSize (juce::jmin (maxBytes, juce::jmax ((size_t) 65536, filled * 2)));
            const auto wanted = (DWORD) juce::jmin ((size_t) (1 << 30), bytes.getSize() - filled);
            DWORD got = 0;
            if (! ReadFile (handle, static_cast<char*> (bytes.getData()) + filled, wanted, &got, nullptr))
                failed = true;
            if (failed || got == 0)
                break;
            filled += got;
        }
        if (! failed)
        {
            bytes.setSize (filled);
            result = std::move (bytes);
        }
    }
    CloseHandle (handle);
    return result;
}

struct ReadLockedFileStream::Handle
{
    HANDLE file = INVALID_HANDLE_VALUE;
};

ReadLockedFileStream::ReadLockedFileStream (const juce::File& file) : handle (std::make_unique<Handle>())
{
    // Read sharing only: no writer, no rename, no delete while it is open.
    handle->file = CreateFileW (toWide (file.getFullPathName()).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // A pipe or a device would make a read wait for a writer: files on disk only.
    if (handle->file != INVALID_HANDLE_VALUE && GetFileType (handle->file) != FILE_TYPE_DISK)
    {
        CloseHandle (handle->file);
        handle->file = INVALID_HANDLE_VALUE;
    }
    LARGE_INTEGER size {};
    if (handle->file != INVALID_HANDLE_VALUE && GetFileSizeEx (handle->file, &size))
        length = (juce::int64) size.QuadPart;
}

ReadLockedFileStream::~ReadLockedFileStream()
{
    if (handle->file != INVALID_HANDLE_VALUE)
        CloseHandle (handle->file);
}

bool ReadLockedFileStream::openedOk() const noexcept { return handle->file != INVALID_HANDLE_VALUE; }
juce::int64 ReadLockedFileStream::getTotalLength() { return length; }
bool ReadLockedFileStream::isExhausted() { return handle->file == INVALID_HANDLE_VALUE || exhausted || (length >= 0 && position >= length); }
juce::int64 ReadLockedFileStream::getPosition() { return position; }

int ReadLockedFileStream::read (void* destination, int maxBytes)
{
    DWORD got = 0;
    if (handle->file == INVALID_HANDLE_VALUE || maxBytes <= 0
        || ! ReadFile (handle->file, destination, (DWORD) maxBytes, &got, nullptr) || got == 0)
    {
        exhausted = true;
        return 0;
    }
    position += got;
    return (int) got;
}

bool ReadLockedFileStream::setPosition (juce::int64 newPosition)
{
    LARGE_INTEGER target {};
    target.QuadPart = newPosition;
    if (handle->file == INVALID_HANDLE_VALUE || ! SetFilePointerEx (handle->file, target, nullptr, FILE_BEGIN))
        return false;
    position = newPosition;
    exhausted = false;
    return true;
}

bool openFolder (const juce::File& folder)
{
    // Only folders: the shell's "open" would start a program file.
    if (! folder.isDirectory())
        return false;

    const auto path = toWide (folder.getFullPathName());
    const auto result = ShellExecuteW (nullptr, L"explore", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}

FileStamp fileStamp (const juce::File& file)
{
    WIN32_FILE_ATTRIBUTE_DATA info {};
    const auto path = toWide (file.getFullPathName());
    if (! GetFileAttributesExW (path.c_str(), GetFileExInfoStandard, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};

    // FILETIME counts 100 ns steps from 1601.
    const auto ns = [] (const FILETIME& t)
    {
        const auto ticks = ((juce::int64) t.dwHighDateTime << 32) | (juce::int64) t.dwLowDateTime;
        return (ticks - 116444736000000000LL) * 100;
    };
    FileStamp stamp;
    stamp.isFile = true;
    stamp.size = ((juce::int64) info.nFileSizeHigh << 32) | (juce::int64) info.nFileSizeLow;
    stamp.modifiedNs = ns (info.ftLastWriteTime);
    stamp.changedNs = ns (info.ftCreationTime);
    return stamp;
}

std::vector<FolderEntry> listFolder (const juce::File& folder)
{
    // JUCE's iterator reads each entry's kind from the directory listing itself here.
    std::vector<FolderEntry> entries;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        entries.push_back ({ entry.getFile().getFileName(), entry.isDirectory() });
    return entries;
}

} // namespace tl::platform
