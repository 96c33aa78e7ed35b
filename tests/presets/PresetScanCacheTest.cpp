#include "engine/presets/PresetLibrary.h"
#include "engine/presets/PresetScanCache.h"
#include "engine/presets/PresetSummary.h"
#include "support/Fixtures.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tl;
using tl::test::presetText;
using tl::test::writeTextFile;

namespace
{
juce::StringArray userNames (const juce::Array<PresetInfo>& list)
{
    juce::StringArray names;
    for (auto& p : list)
        if (! p.isFactory)
            names.add (p.name);
    return names;
}

// Rewrites the file where it is: same inode, and within one tick of the file system's clock
// the same times, so only its bytes tell the versions apart.
bool overwriteInPlace (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;
    return out.writeText (text, false, false, nullptr);
}

juce::String writerFileText (const PresetInfo& meta, const Settings& values = {})
{
    juce::MemoryOutputStream out;
    createPresetXml (values, meta)->writeTo (out);
    return out.toString();
}

PresetInfo meta (const juce::String& name, const juce::String& author, const juce::String& note, juce::StringArray tags = {})
{
    PresetInfo info;
    info.name = name;
    info.author = author;
    info.note = note;
    info.tags = tags;
    return info;
}

// The listing as JUCE's own iterator and string order give it.
juce::StringArray listingByJuce (const juce::File& folder)
{
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().matchesWildcard ("*.tlpreset", true))
            files.add (entry.getFile());
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto c = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return c != 0 ? c < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
    juce::StringArray paths;
    for (auto& f : files)
        paths.add (f.getFullPathName());
    return paths;
}

class ScanCache : public test::TempHomeTest
{
protected:
    juce::File presets() const { return presetsFolder(); }
};
} // namespace

// The list follows the files: edits (of the same size, within the same second, many times
// over), deletions and new files all show on the next scan.
TEST_F (ScanCache, EveryChangeShowsOnTheNextScan)
{
    const auto a = presets().getChildFile ("a.tlpreset");
    const auto b = presets().getChildFile ("b.tlpreset");
    ASSERT_TRUE (writeTextFile (a, presetText ("name=\"One 00\"")));
    ASSERT_TRUE (writeTextFile (b, presetText ("name=\"Bee\"")));

    PresetLibrary library;
    EXPECT_EQ (userNames (library.presets), juce::StringArray ({ "One 00", "Bee" }));

    for (int i = 1; i <= 30; ++i)
    {
        const auto name = "One " + juce::String (i).paddedLeft ('0', 2);
        if (i % 2 == 0)
            ASSERT_TRUE (writeTextFile (a, presetText ("name=\"" + name + "\""))); // replaced through a new file
        else
            ASSERT_TRUE (overwriteInPlace (a, presetText ("name=\"" + name + "\"")));
        ASSERT_EQ (a.getSize(), (juce::int64) presetText ("name=\"One 00\"").getNumBytesAsUTF8());

        library.rescan();
        ASSERT_EQ (userNames (library.presets), juce::StringArray (name, "Bee")) << "rewrite " << i;
    }

    // A same-size rewrite into something that is no preset, and back.
    ASSERT_TRUE (overwriteInPlace (a, presetText ("name=\"One 30\"").replace ("TavorlinePreset", "TavorlineParrot")));
    library.rescan();
    EXPECT_EQ (userNames (library.presets), juce::StringArray ({ "Bee" }));
    ASSERT_TRUE (overwriteInPlace (a, presetText ("name=\"One 31\"")));
    library.rescan();
    EXPECT_EQ (userNames (library.presets), juce::StringArray ({ "One 31", "Bee" }));

    ASSERT_TRUE (b.deleteFile());
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("c.tlpreset"), presetText ("name=\"Sea\"")));
    library.rescan();
    EXPECT_EQ (userNames (library.presets), juce::StringArray ({ "One 31", "Sea" }));

    // Another instance, built after all that, sees the same.
    PresetLibrary later;
    EXPECT_EQ (userNames (later.presets), juce::StringArray ({ "One 31", "Sea" }));
}

// The folder walk asks the file system only about links and folders; what it finds (links back
// into the walk aside, which LinkCyclesEndTheScan covers), and the order, are what JUCE's
// iterator and case-blind path order give.
TEST_F (ScanCache, ListingMatchesJucesWalkAndOrder)
{
    const auto folder = presets();
    for (auto* path : { "b.tlpreset", "B.tlpreset", "a.TLPRESET", "_x.tlpreset", "Zed/deep/z.tlpreset", ".hidden/h.tlpreset",
                        "sub/\xc3\x89t\xc3\xa9.tlpreset", "sub/etc.tlpreset", "sub/f.tlpreset", "sub/[1].tlpreset",
                        "not-a-preset.tlpreset.txt", "...dots.tlpreset" })
        ASSERT_TRUE (writeTextFile (folder.getChildFile (juce::String::fromUTF8 (path)), presetText ("name=\"x\"")));
    ASSERT_TRUE (folder.getChildFile ("empty folder.tlpreset").createDirectory().wasOk());

   #if ! JUCE_WINDOWS
    const auto link = [&] (const char* target, const char* name)
    {
        return symlink (target, folder.getChildFile (name).getFullPathName().toRawUTF8()) == 0;
    };
    const auto elsewhere = tempHome.home().getChildFile ("elsewhere");
    ASSERT_TRUE (writeTextFile (elsewhere.getChildFile ("o.tlpreset"), presetText ("name=\"o\"")));
    ASSERT_TRUE (link (elsewhere.getFullPathName().toRawUTF8(), "linked folder"));
    ASSERT_TRUE (link ("b.tlpreset", "linked file.tlpreset"));
    ASSERT_TRUE (link ("nowhere", "broken link.tlpreset"));
   #endif

    juce::StringArray found;
    for (auto& f : findPresetFiles (folder))
        found.add (f.getFullPathName());
    EXPECT_EQ (found.joinIntoString ("\n"), listingByJuce (folder).joinIntoString ("\n"));
    PresetLibrary library;
   #if JUCE_WINDOWS
    EXPECT_GE (found.size(), 10); // b and B are one file there
    EXPECT_EQ (library.presets.size() - 60, found.size());
   #else
    EXPECT_EQ (found.size(), 14);
    // The broken link is listed but is no preset.
    EXPECT_EQ (library.presets.size() - 60, found.size() - 1);
   #endif
}

// A second instance in the process parses nothing; each file is parsed once however many
// instances list it, and again only when it changes.
TEST_F (ScanCache, LibrariesShareWhatWasParsed)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (writeTextFile (presets().getChildFile ("p" + juce::String (i) + ".tlpreset"),
                                    presetText ("name=\"P" + juce::String (i) + "\"")));
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("broken.tlpreset"), "<TavorlinePreset name=\"cut"));

    auto& cache = PresetScanCache::shared();
    const int before = cache.parses();

    PresetLibrary first;
    EXPECT_EQ (cache.parses() - before, 13);
    EXPECT_EQ (first.presets.size(), 72);

    PresetLibrary second, third;
    second.rescan();
    EXPECT_EQ (cache.parses() - before, 13);
    EXPECT_EQ (userNames (second.presets), userNames (first.presets));
    EXPECT_EQ (userNames (third.presets), userNames (first.presets));

    ASSERT_TRUE (writeTextFile (presets().getChildFile ("p3.tlpreset"), presetText ("name=\"Changed\"")));
    third.rescan();
    EXPECT_EQ (cache.parses() - before, 14);
    EXPECT_TRUE (userNames (third.presets).contains ("Changed"));
}

// Once a file has been unchanged for longer than a clock tick can hide, its stamp stands for
// it and the scan doesn't open it; any change of the stamp has it read again.
TEST_F (ScanCache, SettledFilesAreTrustedByTheirStamp)
{
    const auto file = presets().getChildFile ("old.tlpreset");
    ASSERT_TRUE (writeTextFile (file, presetText ("name=\"Old\"")));

    // Scans that happen well after the file was written.
    PresetScanCache cache ([] { return PresetScanCache::wallClockNs() + 10 * PresetScanCache::settleTimeNs; });
    ASSERT_EQ (cache.read (file)->name, "Old");
    EXPECT_EQ (cache.contentReads(), 1);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (cache.read (file)->name, "Old");
    EXPECT_EQ (cache.contentReads(), 1);
    EXPECT_EQ (cache.parses(), 1);

    // Touched: read again, the same bytes, no parse.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    EXPECT_EQ (cache.read (file)->name, "Old");
    EXPECT_EQ (cache.contentReads(), 2);
    EXPECT_EQ (cache.parses(), 1);

    ASSERT_TRUE (writeTextFile (file, presetText ("name=\"New\"")));
    EXPECT_EQ (cache.read (file)->name, "New");
    EXPECT_EQ (cache.parses(), 2);

    ASSERT_TRUE (file.deleteFile());
    EXPECT_FALSE (cache.read (file).has_value());
}

// A file that was just written is read (not parsed) on every scan until it settles, so a
// rewrite within the same tick can't hide.
TEST_F (ScanCache, FreshFilesAreComparedByContent)
{
    const auto file = presets().getChildFile ("fresh.tlpreset");
    ASSERT_TRUE (writeTextFile (file, presetText ("name=\"Fresh\"")));

    PresetScanCache cache;
    ASSERT_EQ (cache.read (file)->name, "Fresh");
    ASSERT_EQ (cache.read (file)->name, "Fresh");
    EXPECT_EQ (cache.contentReads(), 2);
    EXPECT_EQ (cache.parses(), 1);
}

// Damaged and unusual texts get the full parser's answer, and our writer's files (names with
// markup characters, non-ASCII letters, line breaks) are read in one pass with the same result.
TEST (PresetSummary, OnePassReaderAgreesWithTheFullParser)
{
    const auto writer = writerFileText (meta (juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Co\" <1>"), "Ann's",
                                                 juce::String::fromUTF8 ("line one\nline two\t\xf0\x9f\x8e\xa4"), { "Warm", "Lead" }));
    const auto summary = summariseWriterForm (writer);
    ASSERT_TRUE (summary.has_value());
    EXPECT_EQ (summary, summarisePresetTextFully (writer));
    EXPECT_EQ (summary->name, juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Co\" <1>"));
    EXPECT_EQ (summary->note, juce::String::fromUTF8 ("line one\nline two\t\xf0\x9f\x8e\xa4"));
    EXPECT_EQ (summary->tags, "Warm, Lead");

    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const struct { const char* what; std::string text; bool onePass; } cases[] = {
        { "self-closing root", "<TavorlinePreset name=\"x\"/>", true },
        { "lower-case tag", "<tavorlinepreset name=\"x\"></tavorlinepreset>", true },
        { "no name, empty author", decl + "<TavorlinePreset author=\"\"><Param id=\"in_gain\" value='3'/></TavorlinePreset>", true },
        { "character references", "<TavorlinePreset name=\"&#233;&#x1F3A4;&lt;&apos;\"/>", true },
        { "attributes without space between", "<TavorlinePreset name=\"a\"note=\"b\"/>", true },
        { "trailing white space", "<TavorlinePreset name=\"x\"/>\r\n \t\n", true },
        { "other tag", "<SomethingElse name=\"x\"/>", false },
        { "not XML", "this is not XML <at all", false },
        { "empty", "", false },
        { "only a declaration", decl, false },
        { "cut in the start tag", "<TavorlinePreset name=\"x\"", false },
        { "cut in a value", "<TavorlinePreset name=\"x", false },
        { "cut among children", "<TavorlinePreset name=\"x\"><Param id=\"in_gain\"/>", false },
        { "cut in the end tag", "<TavorlinePreset name=\"x\"></TavorlinePreset", false },
        { "other end tag", "<TavorlinePreset name=\"x\"></Other>", false },
        { "text after the root", "<TavorlinePreset name=\"x\"/>trailing", false },
        { "element after the root", "<TavorlinePreset name=\"x\"/><More/>", false },
        { "duplicate attribute", "<TavorlinePreset name=\"x\" name=\"y\"/>", false },
        { "duplicate child attribute", "<TavorlinePreset><Param id=\"a\" id=\"b\"/></TavorlinePreset>", false },
        { "upper-case entity", "<TavorlinePreset name=\"&AMP;\"/>", false },
        { "unknown entity", "<TavorlinePreset name=\"&nbsp;\"/>", false },
        { "reference to nothing", "<TavorlinePreset name=\"&#0;\"/>", false },
        { "reference to a surrogate", "<TavorlinePreset name=\"&#xD800;\"/>", false },
        { "reference past Unicode", "<TavorlinePreset name=\"&#1114112;\"/>", false },
        { "bare ampersand", "<TavorlinePreset name=\"a & b\"/>", false },
        { "comment", "<!-- c --><TavorlinePreset name=\"x\"/>", false },
        { "comment in start tag", "<TavorlinePreset <!-- c --> name=\"x\"/>", false },
        { "CDATA child", "<TavorlinePreset name=\"x\"><![CDATA[a]]></TavorlinePreset>", false },
        { "text child", "<TavorlinePreset name=\"x\">text</TavorlinePreset>", false },
        { "nested children", "<TavorlinePreset name=\"x\"><a><b/></a></TavorlinePreset>", false },
        { "instruction", "<?xml version=\"1.0\"?><?other?><TavorlinePreset name=\"x\"/>", false },
        { "unterminated declaration", "<?xml version=\"1.0\" <TavorlinePreset name=\"x\"/>", false },
        { "doctype", "<!DOCTYPE x [<!ENTITY e \"v\">]><TavorlinePreset name=\"&e;\"/>", false },
        { "space after <", "< TavorlinePreset name=\"x\"/>", false },
        { "unquoted value", "<TavorlinePreset name=x/>", false },
        { "vertical tab as space", "<TavorlinePreset\vname=\"x\"/>", false },
        { "non-ASCII name character", "<TavorlinePreset\xc3\xa9 name=\"x\"/>", false },
        { "Kelvin sign in the tag", "<TavorlinePreset\xe2\x84\xaa/>", false },
    };

    for (auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text.c_str());
        EXPECT_EQ (summarisePresetText (text), summarisePresetTextFully (text)) << c.what;
        EXPECT_EQ (summariseWriterForm (text).has_value(), c.onePass) << c.what;
    }

    // The damaged and hostile fixtures, and every cut of a writer's file, byte by byte.
    for (auto* name : { "preset-comment-in-start-tag.tlpreset", "preset-doctype-entity.tlpreset",
                        "preset-instruction-in-element.tlpreset", "preset-long-exponent.tlpreset" })
    {
        const auto bytes = test::fixture (name);
        const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (summarisePresetText (text), summarisePresetTextFully (text)) << name;
    }

    const auto small = writerFileText (meta ("Cut", "You", "n&b"));
    const auto* raw = small.toRawUTF8();
    int accepted = 0;
    for (size_t n = 0; n <= small.getNumBytesAsUTF8(); ++n)
    {
        const auto cut = juce::String::fromUTF8 (raw, (int) n);
        const auto quick = summariseWriterForm (cut);
        ASSERT_EQ (summarisePresetText (cut), summarisePresetTextFully (cut)) << "cut at " << n;
        if (quick)
            ++accepted;
    }
    EXPECT_GE (accepted, 1); // the whole file, and the cuts that only lose trailing white space
    EXPECT_LE (accepted, 3);
}

// Scans from several threads at once, with the cache cleared and a file rewritten meanwhile,
// each see a whole list.
TEST_F (ScanCache, ConcurrentScansEachSeeAWholeList)
{
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (writeTextFile (presets().getChildFile ("p" + juce::String (i).paddedLeft ('0', 2) + ".tlpreset"),
                                    presetText ("name=\"P" + juce::String (i) + "\"")));
    const auto changing = presets().getChildFile ("p05.tlpreset");

    auto& cache = PresetScanCache::shared();
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };

    std::thread writer ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            overwriteInPlace (changing, presetText (i % 2 == 0 ? "name=\"P5\"" : "name=\"Q5\"")); // may meet a reader on Windows
            if (i % 8 == 0)
                cache.clear();
        }
    });

    std::vector<std::thread> scanners;
    for (int t = 0; t < 6; ++t)
    {
        scanners.emplace_back ([&, t]
        {
            for (int round = 0; round < 40; ++round)
            {
                const auto names = t % 2 == 0 ? userNames (cache.scan (presets())) : [] { PresetLibrary l; return userNames (l.presets); }();
                // The rewritten file may be caught half written, and then is left out.
                const bool whole = names.size() == 20 || (names.size() == 19 && ! names.contains ("P5") && ! names.contains ("Q5"));
                if (! whole || (names.size() == 20 && names[5] != "P5" && names[5] != "Q5"))
                    ++bad;
            }
        });
    }
    for (auto& s : scanners)
        s.join();
    stop = true;
    writer.join();

    EXPECT_EQ (bad.load(), 0);
    EXPECT_EQ (userNames (cache.scan (presets())).size(), 20);
}
