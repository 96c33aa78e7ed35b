#include "PresetScanCache.h"

#include "PresetLibrary.h"

#include <chrono>
#include <unordered_set>
#include <string_view>

namespace tl
{

juce::int64 PresetScanCache::wallClockNs()
{
    using namespace std::chrono;
    return (juce::int64) duration_cast<nanoseconds> (system_clock::now().time_since_epoch()).count();
}

PresetScanCache::PresetScanCache (std::function<juce::int64()> clockToUse) : clock (std::move (clockToUse)) {}

PresetScanCache& PresetScanCache::shared()
{
    static PresetScanCache cache;
    return cache;
}

juce::Array<PresetInfo> PresetScanCache::scan (const juce::File& folder)
{
    const auto files = findPresetFiles (folder);

    juce::Array<PresetInfo> found;
    found.ensureStorageAllocated (files.size());
    for (const auto& file : files)
        if (auto info = read (file))
            found.add (std::move (*info));

    forgetGoneFiles (folder, files);
    return found;
}

void PresetScanCache::forgetGoneFiles (const juce::File& folder, const juce::Array<juce::File>& listed)
{
    // Entries of files that went away are never looked up again; they only take memory, so
    // they are dropped once they could outnumber the files.
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (folder == juce::File() || entries.size() <= (size_t) listed.size() * 2 + 64)
            return;
    }

    std::unordered_set<std::string> kept;
    for (const auto& file : listed)
        kept.insert (file.getFullPathName().toStdString());
    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName()).toStdString();

    const std::lock_guard<std::mutex> guard (lock);
    for (auto i = entries.begin(); i != entries.end();)
    {
        if (i->first.compare (0, prefix.size(), prefix) == 0 && kept.count (i->first) == 0)
            i = entries.erase (i);
        else
            ++i;
    }
}

std::optional<PresetInfo> PresetScanCache::read (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    const auto now = clock();
    const auto stamp = platform::fileStamp (file);

    // As parseXmlFile: missing and oversized files are refused unread.
    if (! stamp.isFile || stamp.size > maxPresetFileBytes)
    {
        forget (path);
        return {};
    }

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto i = entries.find (path);
        if (i != entries.end() && i->second.stamp == stamp
            && i->second.checkedAtNs - juce::jmax (stamp.modifiedNs, stamp.changedNs) > settleTimeNs)
            return i->second.info;
    }

    // A file that can't be opened, or was swapped for something that isn't a regular file since
    // the stamp was taken, reads as empty, as in parseXmlFile.
    auto bytes = platform::readRegularFile (file, (size_t) maxPresetFileBytes).value_or (juce::MemoryBlock());
    ++readCount;
    const auto hash = std::hash<std::string_view>() (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));

    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto i = entries.find (path);
        if (i != entries.end() && i->second.size == bytes.getSize() && i->second.hash == hash)
        {
            // The same bytes: what was read from them holds, and from now on the stamp vouches for them.
            i->second.stamp = stamp;
            i->second.checkedAtNs = now;
            return i->second.info;
        }
    }

    ++parseCount;
    std::optional<PresetInfo> info;
    if (const auto summary = summarisePresetText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize())))
        info = userPresetInfo (file, *summary);

    {
        const std::lock_guard<std::mutex> guard (lock);
        entries[path] = Entry { stamp, now, bytes.getSize(), hash, info };
    }
    return info;
}

void PresetScanCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
}

void PresetScanCache::forget (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.erase (path);
}

} // namespace tl
