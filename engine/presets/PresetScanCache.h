#pragma once

#include "PresetSummary.h"
#include "../../platform/Platform.h"

#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tl
{

// What a preset-list scan has read from each user preset file, kept for the whole process so
// that every plug-in instance after the first lists the presets without reading them again.
// Shared by all libraries and safe to use from any thread.
//
// An entry is keyed by the file's path and stands for the version of the file described by
// its stamp (size, write and change times, file id). The file systems' clocks are coarse (JUCE
// gives whole seconds, the kernel a few milliseconds), so a file rewritten within one tick may
// keep its stamp: an entry is trusted on its stamp alone only when it was checked at least
// settleTime after the file's last change. Until then each scan reads the file again and
// compares its bytes' hash, which costs a read but no parse. Every text is fully checked the
// first time it is read (see summarisePresetText).
class PresetScanCache
{
public:
    static PresetScanCache& shared();

    // clock: the wall clock in nanoseconds since 1970 (another one only for tests).
    explicit PresetScanCache (std::function<juce::int64()> clock = wallClockNs);

    static juce::int64 wallClockNs();

    // The list entries of every preset file below folder (findPresetFiles' order), leaving out
    // the files that are not preset documents. Forgets files below folder that are gone.
    juce::Array<PresetInfo> scan (const juce::File& folder);

    // The list entry of one file, or nothing when it is not a preset document.
    std::optional<PresetInfo> read (const juce::File& file);

    void clear();

    // How many texts were parsed and how many files' bytes were read since construction.
    int parses() const noexcept { return parseCount.load(); }
    int contentReads() const noexcept { return readCount.load(); }

    static constexpr juce::int64 settleTimeNs = 2000000000; // 2 s: more than any clock tick, FAT's included

private:
    struct Entry
    {
        platform::FileStamp stamp;
        juce::int64 checkedAtNs = 0; // wall clock taken before the stamp
        std::size_t size = 0;
        std::size_t hash = 0;
        std::optional<PresetInfo> info; // the list entry, or nothing for a file that is no preset
    };


    const std::function<juce::int64()> clock;
    std::mutex lock;
    std::unordered_map<std::string, Entry> entries; // by full path, in UTF-8
    std::atomic<int> parseCount { 0 };
    std::atomic<int> readCount { 0 };

    void forget (const std::string& path);
    void forgetGoneFiles (const juce::File& folder, const juce::Array<juce::File>& listed);

    JUCE_DECLARE_NON_COPYABLE (PresetScanCache)
};

} // namespace tl
