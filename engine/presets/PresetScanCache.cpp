#include "PresetScanCache.h"

#include "PresetLibrary.h"

#include <chrono>
#include <set>
#include <string_view>

namespace tl
{

namespace
{
std::optional<PresetInfo> infoFor (const juce::File& file, const std::optional<PresetSummary>& summary)
{
    if (! summary)
        return {};
    return userPresetInfo (file, *summary);
}
} // namespace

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
    std::set<juce::String> listed;
    for (const auto& file : files)
    {
        listed.insert (file.getFullPathName());
        if (auto info = read (file))
            found.add (std::move (*info));
    }

    if (folder != juce::File())
    {
        const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
        const std::lock_guard<std::mutex> guard (lock);
        for (auto i = entries.begin(); i != entries.end();)
        {
            if (i->first.startsWith (prefix) && listed.count (i->first) == 0)
                i = entries.erase (i);
            else
                ++i;
        }
    }
    return found;
}

std::optional<PresetInfo> PresetScanCache::read (const juce::File& file)
{
    const auto path = file.getFullPathName();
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
            return infoFor (file, i->second.summary);
    }

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes); // a file that can't be opened reads as empty, as in parseXmlFile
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
            return infoFor (file, i->second.summary);
        }
    }

    ++parseCount;
    const auto summary = summarisePresetText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    {
        const std::lock_guard<std::mutex> guard (lock);
        entries[path] = Entry { stamp, now, bytes.getSize(), hash, summary };
    }
    return infoFor (file, summary);
}

void PresetScanCache::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.clear();
}

void PresetScanCache::forget (const juce::String& path)
{
    const std::lock_guard<std::mutex> guard (lock);
    entries.erase (path);
}

} // namespace tl
