#include "engine/presets/PresetLibrary.h"
#include "support/Fixtures.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <functional>

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

using namespace tl;
using tl::test::differences;
using tl::test::presetText;
using tl::test::writeTextFile;
using tl::test::fixture;

namespace
{
// Keeps the library's own order, so comparing the result checks the scan order as well as the
// names. Duplicates and empty names stay in.
juce::StringArray userNames (const PresetLibrary& library)
{
    juce::StringArray names;
    for (auto& p : library.presets)
        if (! p.isFactory)
            names.add (p.name);
    return names;
}

// Compares raw contents, so line endings and a missing final line break show up. A file that can't
// be read gives an empty string.
juce::String bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString();
}

class Library : public test::TempHomeTest
{
protected:
    juce::File presets() const { return presetsFolder(); }
};

// The library as the processor wires it.
class LibraryWithProcessor : public test::TempHomeTest
{
protected:
    // The order of these two members matters: `library` is a reference into `processor` and must
    // be bound after it exists. Both are built after the base class.
    TavorlineProcessor processor;
    PresetLibrary& library = processor.library;

    // An unknown id gives -1, which loadPreset ignores. A misspelt id in a test therefore loads
    // nothing and shows up only in the later expectations.
    int index (const juce::String& id) const { return library.indexOfId (id); }
};
} // namespace

TEST_F (Library, FreshInstallationListsTheFactoryPresetsOnly)
{
    PresetLibrary library;
    ASSERT_EQ (library.presets.size(), 60);
    EXPECT_TRUE (library.favourites.isEmpty());
    // Nothing has been loaded yet; a new library already counts the first factory preset as
    // current.
    EXPECT_EQ (library.currentName(), "Start Here");

    const auto& first = library.presets.getReference (0);
    EXPECT_EQ (first.author, "Brevik");
    EXPECT_TRUE (first.isFactory);
    EXPECT_EQ (first.factoryIndex, 0);
    EXPECT_EQ (library.presets.getReference (8).tags, juce::StringArray ({ "Lead", "Double", "Wide" }));
    EXPECT_EQ (library.indexOfId ("factory:Ghost Verb"), 59);
    // Ids are matched with case: the same name in lower case is a different, unknown id.
    EXPECT_EQ (library.indexOfId ("factory:ghost verb"), -1);
}

TEST_F (Library, PresetRootLivesInDocumentsAndFallsBackToHome)
{
    const auto docs = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("docs");
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("home");

    EXPECT_EQ (presetRootFrom (docs, home), docs.getChildFile ("Brevik Audio").getChildFile ("Tavorline"));
    // No Documents folder: never the filesystem root, the home folder instead.
    EXPECT_EQ (presetRootFrom ({}, home), home.getChildFile ("Brevik Audio").getChildFile ("Tavorline"));
    // With neither folder known the result is the empty file, not a relative path, so callers can
    // tell that there is no root.
    EXPECT_EQ (presetRootFrom ({}, {}), juce::File());

    EXPECT_EQ (presetsFolder(), presetRoot().getChildFile ("Presets"));
    EXPECT_EQ (favouritesFile(), presetRoot().getChildFile ("favourites.txt"));
    EXPECT_EQ (presetRoot().getFileName(), "Tavorline");
    EXPECT_EQ (presetRoot().getParentDirectory().getFileName(), "Brevik Audio");
}

// The file names are chosen so that the order by path differs from the order by preset name and
// from a case-sensitive order.
TEST_F (Library, ScanOrderNamesAndSkippedFiles)
{
    const auto folder = presets();
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("b.tlpreset"), presetText ("name=\"Small b\"")));
    // The tags hold stray spaces and an empty item between two commas; after splitting, trimming
    // and dropping empties, "Warm" and "Lead" remain.
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("A.tlpreset"), presetText ("name=\"Capital A\" author=\"Ann\" note=\"n\" tags=\" Warm ,, Lead \"")));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("sub").getChildFile ("deeper").getChildFile ("c.tlpreset"), presetText ("name=\"In sub\"")));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("Zed.TLPRESET"), presetText ("name=\"Upper extension\"")));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("no name.tlpreset"), presetText ("author=\"x\"")));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("empty.tlpreset"), presetText ("name=\"\"")));
    // The root tag is compared without case, so this one is listed, unlike the different tag and
    // the broken XML below.
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("lower.tlpreset"), "<tavorlinepreset name=\"lower tag\"/>"));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("wrong.tlpreset"), "<SomethingElse name=\"wrong\"/>"));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("broken.tlpreset"), "this is not XML <at all"));
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("readme.txt"), presetText ("name=\"not a preset file\"")));
    // This one lies beside the preset folder, not in it, and must not be picked up.
    ASSERT_TRUE (writeTextFile (presetRoot().getChildFile ("outside.tlpreset"), presetText ("name=\"outside\"")));

    PresetLibrary library;
    // Sorted by path without regard to case: A, b, empty, lower, no name, sub/deeper/c, Zed. "In
    // sub" comes after "no name" because its path starts with "sub". The other four files are
    // missing: wrong root tag, no XML, wrong extension, outside the folder.
    EXPECT_EQ (userNames (library), juce::StringArray ({ "Capital A", "Small b", "", "lower tag", "no name", "In sub", "Upper extension" }));

    const auto& a = library.presets.getReference (60);
    EXPECT_EQ (a.category, "User");
    EXPECT_EQ (a.author, "Ann");
    EXPECT_EQ (a.note, "n");
    EXPECT_EQ (a.tags, juce::StringArray ({ "Warm", "Lead" }));
    EXPECT_FALSE (a.isFactory);
    EXPECT_EQ (a.factoryIndex, -1);
    EXPECT_EQ (a.file, folder.getChildFile ("A.tlpreset"));
    // Small b has no author attribute, so the default author stands in.
    EXPECT_EQ (library.presets.getReference (61).author, "You");

    // Without a name attribute the file name stands in; an empty one stays empty.
    EXPECT_EQ (library.presets.getReference (62).file.getFileName(), "empty.tlpreset");
    EXPECT_EQ (library.presets.getReference (64).file.getFileName(), "no name.tlpreset");
    EXPECT_EQ (library.presets.getReference (64).name, "no name");
}

TEST_F (Library, OnlyPresetSizedFilesAreRead)
{
    // The padding alone is as long as the limit, so with the document in front of it the file is
    // over. Trailing spaces don't spoil XML, which leaves the size as the reason for the refusal.
    const auto padding = juce::String::repeatedString (" ", (int) maxPresetFileBytes);

    ASSERT_TRUE (writeTextFile (presets().getChildFile ("huge.tlpreset"), presetText ("name=\"huge\"") + padding));
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("fine.tlpreset"), presetText ("name=\"fine\"")));

    // 100000 elements opened inside each other and not closed. The scan has to get through this
    // without crashing and leave the file out.
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("deep.tlpreset"), "<TavorlinePreset name=\"deep\">" + deep));

    PresetLibrary library;
    EXPECT_EQ (userNames (library), juce::StringArray ({ "fine" }));

    juce::String error;
    // Importing applies the same size limit as the scan, and reports it with the general "not a
    // preset" message.
    EXPECT_FALSE (library.importPresetFile (presets().getChildFile ("huge.tlpreset"), error));
    EXPECT_EQ (error, "huge.tlpreset is not a Tavorline preset.");
}

#if ! JUCE_WINDOWS
TEST_F (Library, LinkCyclesEndTheScan)
{
    const auto folder = presets();
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("a").getChildFile ("x.tlpreset"), presetText ("name=\"x\"")));
    // A relative link target is resolved from the link's own folder, so a/up leads back to the
    // preset folder. a/root reaches the same folder by its absolute path, and alias is a second
    // way into a.
    ASSERT_EQ (symlink ("..", folder.getChildFile ("a").getChildFile ("up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (folder.getFullPathName().toRawUTF8(), folder.getChildFile ("a").getChildFile ("root").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("a", folder.getChildFile ("alias").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("x.tlpreset", folder.getChildFile ("a").getChildFile ("y.tlpreset").getFullPathName().toRawUTF8()), 0);

    PresetLibrary library;
    // Each real folder is walked once; a link to a file is an ordinary entry.
    EXPECT_EQ (userNames (library), juce::StringArray ({ "x", "x" }));
}

TEST_F (Library, ReachedThroughALinkedDocumentsFolder)
{
    // Documents itself is a link and a folder inside links back to the preset folder's real path.
    const auto real = tempHome.home().getChildFile ("real");
    ASSERT_TRUE (real.createDirectory().wasOk());
    // The folder two levels above the preset root has to go first, because symlink fails when its
    // path already exists.
    ASSERT_TRUE (juce::File (presetRoot().getParentDirectory().getParentDirectory()).deleteRecursively());
    ASSERT_EQ (symlink (real.getFullPathName().toRawUTF8(), presetRoot().getParentDirectory().getParentDirectory().getFullPathName().toRawUTF8()), 0);

    const auto folder = presets();
    ASSERT_TRUE (writeTextFile (folder.getChildFile ("p.tlpreset"), presetText ("name=\"p\"")));
    // The same folder as `folder`, spelled without the link. The loop points at this spelling, so
    // comparing plain path strings wouldn't recognise it as already visited.
    const auto realFolder = real.getChildFile ("Brevik Audio").getChildFile ("Tavorline").getChildFile ("Presets");
    ASSERT_EQ (symlink (realFolder.getFullPathName().toRawUTF8(), folder.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);

    PresetLibrary library;
    // The test allows for one extra pass through the real path, so one or two entries are fine.
    // What matters is that the preset is found and the scan ends.
    EXPECT_GE (userNames (library).size(), 1);
    EXPECT_LE (userNames (library).size(), 2);
}
#endif

TEST_F (Library, NamesFromDocumentsCanNotBreakTheFavouritesFile)
{
    // Written as character references, the line break and the tab reach the name as real control
    // characters once the XML is parsed.
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("bad.tlpreset"), presetText ("name=\"Two&#13;&#10;Lines&#9;\"")));

    PresetLibrary library;
    const auto& entry = library.presets.getReference (60);
    EXPECT_EQ (entry.name, "TwoLines");

    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (0)));
    ASSERT_TRUE (library.toggleFavourite (entry));
    // One favourite per line: a line break left in the name would have split the second id into
    // two entries.
    EXPECT_EQ (bytesOf (favouritesFile()), "factory:Start Here\r\nuser:TwoLines");

    // A second library reads the ids back from disk, which shows that the written form still
    // matches the scanned preset.
    PresetLibrary reread;
    EXPECT_TRUE (reread.isFavourite (reread.presets.getReference (60)));
    EXPECT_EQ (reread.favourites.size(), 2);
}

TEST_F (Library, FavouritesAreReadLeniently)
{
    // CR LF, LF alone and CR alone all end a line, with or without one at the end of the file.
    // Blank lines and lines of spaces or tabs don't count as entries.
    const char* texts[] = {
        "factory:Start Here\r\nuser:Mine\r\n",
        "factory:Start Here\nuser:Mine",
        "factory:Start Here\ruser:Mine\r",
        "\n\nfactory:Start Here\n   \n\t\nuser:Mine\n\n",
    };

    for (auto* text : texts)
    {
        ASSERT_TRUE (writeTextFile (favouritesFile(), text));
        PresetLibrary library;
        // "user:Mine" belongs to no listed preset and is kept all the same, so a favourite
        // outlives a preset that is missing at the moment.
        EXPECT_EQ (library.favourites, juce::StringArray ({ "factory:Start Here", "user:Mine" })) << text;
        EXPECT_TRUE (library.isFavourite (library.presets.getReference (0)));
        EXPECT_FALSE (library.isFavourite (library.presets.getReference (1)));
    }
}

TEST_F (Library, TogglingWritesCrLfWithoutTrailingLineEndOrBom)
{
    ASSERT_TRUE (writeTextFile (favouritesFile(), "\nfactory:Clean Lead\n\nfactory:Warm Lead\n"));
    PresetLibrary library;
    int notified = 0;
    library.onChanged = [&] { ++notified; };

    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (0)));
    // A new favourite goes to the end and the earlier ones keep their order. The whole file is
    // rewritten, which drops the blank lines and turns LF into CR LF.
    EXPECT_EQ (bytesOf (favouritesFile()), "factory:Clean Lead\r\nfactory:Warm Lead\r\nfactory:Start Here");

    // Entry 1 is Clean Lead, which the file already lists, so this toggle removes it.
    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (1)));
    EXPECT_EQ (bytesOf (favouritesFile()), "factory:Warm Lead\r\nfactory:Start Here");
    EXPECT_EQ (notified, 2);

    // Twice the same entry: gone again.
    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (5)));
    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (5)));
    EXPECT_FALSE (library.isFavourite (library.presets.getReference (5)));
    EXPECT_FALSE (bytesOf (favouritesFile()).contains ("Radio Pop Lead"));
}

TEST_F (Library, AFailedFavouritesWriteIsReportedAndTheListKeepsWhatIsOnDisk)
{
    ASSERT_TRUE (writeTextFile (favouritesFile(), "factory:Clean Lead"));
    PresetLibrary library;
    ASSERT_EQ (library.favourites, juce::StringArray ({ "factory:Clean Lead" }));

    // A file where the preset root belongs: nothing can be written below it any more.
    ASSERT_TRUE (presetRoot().deleteRecursively());
    ASSERT_TRUE (writeTextFile (presetRoot(), "in the way"));

    juce::String error;
    // After the failed write the list matches the disk again. That drops the new entry and also
    // Clean Lead, whose file was deleted above.
    EXPECT_FALSE (library.toggleFavourite (library.presets.getReference (3), error));
    EXPECT_EQ (error, "Could not write " + favouritesFile().getFullPathName());
    EXPECT_FALSE (library.isFavourite (library.presets.getReference (3)));
    EXPECT_TRUE (library.favourites.isEmpty()); // what is on disk now: nothing readable
}

TEST_F (Library, SaveWritesTheTrimmedNameAndReplacesAnEarlierSave)
{
    PresetLibrary library;
    Settings live;
    live.dyn_macro = 61;
    // Captures `live` by reference, so each save sees the value it has at that moment. The second
    // save below relies on this.
    library.getCurrent = [&] { return live; };
    int notified = 0;
    library.onChanged = [&] { ++notified; };

    juce::String error;
    // Name and tags are tidied, but the note is stored exactly as typed, outer spaces included.
    ASSERT_TRUE (library.saveUserPreset ("  My Take  ", " Warm, , Lead ", " keep my spaces ", error)) << error;
    const auto file = presets().getChildFile ("My Take.tlpreset");
    ASSERT_TRUE (file.existsAsFile());
    // One successful save calls onChanged twice, so a listener has to cope with repeated calls.
    EXPECT_EQ (notified, 2);
    // Saving also makes the new preset the current one, and as it equals the live settings it
    // counts as unmodified.
    EXPECT_EQ (library.getCurrentId(), "user:My Take");
    EXPECT_EQ (library.currentName(), "My Take");
    EXPECT_FALSE (library.isModified());

    // Parsed straight from disk, so the checks below don't depend on what the library holds in
    // memory.
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "My Take");
    EXPECT_EQ (xml->getStringAttribute ("author"), "You");
    EXPECT_EQ (xml->getStringAttribute ("tags"), "Warm, Lead");
    EXPECT_EQ (xml->getStringAttribute ("note"), " keep my spaces ");
    EXPECT_EQ (readPresetXml (*xml).dyn_macro, 61.0f);

    const int index = library.indexOfId ("user:My Take");
    // User presets follow the factory ones. An assertion, because the index is used to reach into
    // the list next.
    ASSERT_GE (index, 60);
    EXPECT_EQ (library.settingsForPreset (library.presets.getReference (index)).dyn_macro, 61.0f);

    // The usual "save": same name, same file, new values.
    live.dyn_macro = 20;
    ASSERT_TRUE (library.saveUserPreset ("My Take", "", "", error));
    EXPECT_EQ (userNames (library), juce::StringArray ({ "My Take" }));
    EXPECT_EQ (library.settingsForPreset (library.presets.getReference (60)).dyn_macro, 20.0f);
    // Searched through subfolders too: the second save left neither a numbered copy nor a
    // temporary file behind.
    EXPECT_EQ (presets().findChildFiles (juce::File::findFiles, true).size(), 1);
}

TEST_F (Library, SaveRefusesNamesAndReportsFolderAndWriteFailures)
{
    PresetLibrary library;
    juce::String error;

    // Nothing is left of these once outer white space, control characters and characters not
    // allowed in file names are gone, so all get the same message as an empty name.
    for (const char* name : { "", "    ", "\t\r\n", "///", "<>:|?*" })
    {
        // Cleared on each pass, so a message from the previous name can't satisfy the check.
        error.clear();
        EXPECT_FALSE (library.saveUserPreset (name, "", "", error)) << name;
        EXPECT_EQ (error, "Please type a name.") << name;
    }

    // Control characters inside a typed name go; the rest stays.
    ASSERT_TRUE (library.saveUserPreset ("Take\n2", "", "", error));
    EXPECT_EQ (library.getCurrentId(), "user:Take2");

    // Something other than a folder where the preset folder belongs.
    ASSERT_TRUE (presets().deleteRecursively());
    ASSERT_TRUE (writeTextFile (presets(), "in the way"));
    EXPECT_FALSE (library.saveUserPreset ("Take", "", "", error));
    EXPECT_EQ (error, "Could not create " + presets().getFullPathName());
    // A failed save leaves the current preset as it was.
    EXPECT_EQ (library.getCurrentId(), "user:Take2");

#if ! JUCE_WINDOWS
    // A non-empty folder with the target's name: the write itself fails. (Wine's file
    // replacement moves a file over such a folder, so this one is checked on Linux only.)
    ASSERT_TRUE (presets().deleteFile());
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("Blocked.tlpreset").getChildFile ("keep"), "x"));
    EXPECT_FALSE (library.saveUserPreset ("Blocked", "", "", error));
    EXPECT_EQ (error, "Could not write " + presets().getChildFile ("Blocked.tlpreset").getFullPathName());
#endif
}

// Callers ask before overwriting: the file they check must be the one a save writes.
TEST_F (Library, UserPresetFileIsTheFileASaveWrites)
{
    PresetLibrary library;
    juce::String error;

    struct Case { const char* typed; const char* fileName; };
    for (const auto& c : { Case { "  My Take  ", "My Take.tlpreset" },
                           Case { "My:Take?", "MyTake.tlpreset" },
                           Case { "Take\n2", "Take2.tlpreset" } })
    {
        // Worked out before the save, when the file doesn't exist yet, just as a caller would who
        // wants to ask first.
        const auto predicted = userPresetFile (c.typed);
        EXPECT_EQ (predicted, presets().getChildFile (c.fileName)) << c.typed;
        ASSERT_TRUE (library.saveUserPreset (c.typed, "", "", error)) << error;
        EXPECT_TRUE (predicted.existsAsFile()) << c.typed;
    }

    // Two names, one file.
    EXPECT_EQ (userPresetFile ("MyTake"), userPresetFile ("My:Take?"));
    EXPECT_EQ (presets().findChildFiles (juce::File::findFiles, true).size(), 3);

    // Names that a save would refuse give the empty file, so a caller has no path to check for
    // overwriting.
    for (const char* name : { "", "   ", "<>:|?*" })
        EXPECT_EQ (userPresetFile (name), juce::File()) << name;
}

TEST_F (Library, ImportAddsNumberedCopiesAndRefusesOtherFiles)
{
    PresetLibrary library;
    int notified = 0;
    library.onChanged = [&] { ++notified; };
    const auto source = tempHome.home().getChildFile ("elsewhere");
    const auto other = tempHome.home().getChildFile ("other");
    ASSERT_TRUE (writeTextFile (source.getChildFile ("Take.tlpreset"), presetText ("name=\"Shared Take\"")));
    ASSERT_TRUE (writeTextFile (other.getChildFile ("Take.tlpreset"), presetText ("name=\"Their Take\"")));
    ASSERT_TRUE (writeTextFile (source.getChildFile ("Take1.xml"), presetText ("name=\"Numbered\"")));
    ASSERT_TRUE (writeTextFile (other.getChildFile ("Take1.xml"), presetText ("name=\"Numbered too\"")));
    ASSERT_TRUE (writeTextFile (source.getChildFile ("notes.txt"), "hello"));
    ASSERT_TRUE (writeTextFile (source.getChildFile ("other.tlpreset"), "<Other/>"));

    juce::String error;
    juce::File copy;
    ASSERT_TRUE (library.importPresetFile (source.getChildFile ("Take.tlpreset"), error, &copy));
    EXPECT_EQ (copy, presets().getChildFile ("Take.tlpreset"));
    ASSERT_TRUE (library.importPresetFile (other.getChildFile ("Take.tlpreset"), error, &copy));
    EXPECT_EQ (copy, presets().getChildFile ("Take2.tlpreset"));
    ASSERT_TRUE (library.importPresetFile (source.getChildFile ("Take1.xml"), error));
    ASSERT_TRUE (library.importPresetFile (other.getChildFile ("Take1.xml"), error));
    EXPECT_EQ (notified, 4);

    // Names that are free: byte-for-byte copies, numbered only where the file name is taken.
    EXPECT_EQ (bytesOf (presets().getChildFile ("Take.tlpreset")), bytesOf (source.getChildFile ("Take.tlpreset")));
    EXPECT_EQ (bytesOf (presets().getChildFile ("Take2.tlpreset")), bytesOf (other.getChildFile ("Take.tlpreset")));
    EXPECT_TRUE (presets().getChildFile ("Take1.tlpreset").existsAsFile());
    EXPECT_EQ (bytesOf (presets().getChildFile ("Take1_2.tlpreset")), bytesOf (other.getChildFile ("Take1.xml")));
    // Entries take the document's name, not the new file's.
    EXPECT_EQ (userNames (library), juce::StringArray ({ "Shared Take", "Numbered", "Numbered too", "Their Take" }));
    EXPECT_EQ (library.getCurrentId(), "factory:Start Here");

    EXPECT_FALSE (library.importPresetFile (source.getChildFile ("notes.txt"), error));
    EXPECT_EQ (error, "notes.txt is not a Tavorline preset.");
    EXPECT_FALSE (library.importPresetFile (source.getChildFile ("other.tlpreset"), error));
    EXPECT_EQ (error, "other.tlpreset is not a Tavorline preset.");
    EXPECT_FALSE (library.importPresetFile (source.getChildFile ("missing.tlpreset"), error));
    EXPECT_EQ (error, "missing.tlpreset is not a Tavorline preset.");

    ASSERT_TRUE (presets().deleteRecursively());
    ASSERT_TRUE (writeTextFile (presets(), "in the way"));
    EXPECT_FALSE (library.importPresetFile (source.getChildFile ("Take.tlpreset"), error));
    EXPECT_EQ (error, "Could not create " + presets().getFullPathName());
}

// A user preset's id is its name: an imported copy whose name is taken is renamed, so starring,
// loading and stepping can tell the two apart.
// A name read from bytes that aren't UTF-8 (each 0x96 becomes a three-byte dash): its copy's file
// name is shortened to fit the file system, so a taken name still imports.
TEST_F (Library, ImportOfALongNameThatIsTakenFitsTheFileName)
{
    const auto bytes = fixture ("preset-long-name-in-cp1252.tlpreset");
    const auto original = presets().getChildFile ("Long.tlpreset");
    ASSERT_TRUE (presets().createDirectory());
    ASSERT_TRUE (original.replaceWithData (bytes.getData(), bytes.getSize()));

    PresetLibrary library;
    ASSERT_EQ (userNames (library).size(), 1);
    const auto name = userNames (library)[0];
    ASSERT_GT (name.getNumBytesAsUTF8(), 255u);

    juce::String error;
    juce::File copy;
    ASSERT_TRUE (library.importPresetFile (original, error, &copy)) << error;
    EXPECT_LE (copy.getFileName().getNumBytesAsUTF8(), 255u);
    auto names = userNames (library);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray (name, name + " 2"));
    juce::MemoryBlock after;
    ASSERT_TRUE (original.loadFileAsData (after));
    EXPECT_EQ (after, bytes);
}

TEST_F (Library, ImportRenamesACopyWhoseNameAnotherUserPresetHas)
{
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("Mine.tlpreset"), presetText ("name=\"Take\"")));
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("Take 2.tlpreset"), presetText ("name=\"Unrelated\"")));
    const auto mine = bytesOf (presets().getChildFile ("Mine.tlpreset"));

    PresetLibrary library;
    ASSERT_TRUE (library.toggleFavourite (library.presets.getReference (library.indexOfId ("user:Take"))));

    const auto source = tempHome.home().getChildFile ("Downloads");
    ASSERT_TRUE (writeTextFile (source.getChildFile ("Take.tlpreset"),
                                presetText ("name=\"Take\" author=\"Friend\" note=\"from the studio\" extra=\"kept\"",
                                            "<Param id=\"dyn_macro\" value=\"33\"/>")));
    ASSERT_TRUE (writeTextFile (source.getChildFile ("Warm Lead.tlpreset"), presetText ("name=\"Warm Lead\"")));

    juce::String error;
    juce::File copy;
    ASSERT_TRUE (library.importPresetFile (source.getChildFile ("Take.tlpreset"), error, &copy)) << error;
    // The file is named after the new name; one of that name exists already, so it is numbered.
    EXPECT_EQ (copy, presets().getChildFile ("Take 2_2.tlpreset"));
    ASSERT_TRUE (library.importPresetFile (source.getChildFile ("Take.tlpreset"), error, &copy)) << error;
    EXPECT_EQ (copy, presets().getChildFile ("Take 3.tlpreset"));
    // A factory preset's name is no user preset's id.
    ASSERT_TRUE (library.importPresetFile (source.getChildFile ("Warm Lead.tlpreset"), error, &copy)) << error;
    EXPECT_EQ (copy, presets().getChildFile ("Warm Lead.tlpreset"));
    EXPECT_EQ (bytesOf (copy), bytesOf (source.getChildFile ("Warm Lead.tlpreset")));

    EXPECT_EQ (userNames (library), juce::StringArray ({ "Take", "Unrelated", "Take 2", "Take 3", "Warm Lead" }));
    EXPECT_EQ (bytesOf (presets().getChildFile ("Mine.tlpreset")), mine);

    // The renamed copy is the same document under its new name.
    const int second = library.indexOfId ("user:Take 2");
    ASSERT_GE (second, 0);
    const auto& entry = library.presets.getReference (second);
    EXPECT_EQ (entry.file, presets().getChildFile ("Take 2_2.tlpreset"));
    EXPECT_EQ (entry.author, "Friend");
    EXPECT_EQ (entry.note, "from the studio");
    EXPECT_EQ (library.settingsForPreset (entry).dyn_macro, 33.0f);
    const auto xml = juce::XmlDocument::parse (entry.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("extra"), "kept");

    // The favourite stays with the first "Take" only.
    EXPECT_TRUE (library.isFavourite (library.presets.getReference (library.indexOfId ("user:Take"))));
    EXPECT_FALSE (library.isFavourite (entry));
}

TEST_F (Library, ImportOfADocumentWithoutANameIsListedUnderItsNewFileName)
{
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("Take.tlpreset"), presetText ("name=\"Take\"")));
    PresetLibrary library;

    const auto source = tempHome.home().getChildFile ("Downloads").getChildFile ("Take.tlpreset");
    ASSERT_TRUE (writeTextFile (source, presetText ("author=\"Friend\"")));

    juce::String error;
    ASSERT_TRUE (library.importPresetFile (source, error)) << error;
    EXPECT_EQ (bytesOf (presets().getChildFile ("Take2.tlpreset")), bytesOf (source));
    EXPECT_EQ (userNames (library), juce::StringArray ({ "Take", "Take2" }));

    // Renamed, with the name written in, when another preset has the new file's name.
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("sub").getChildFile ("x.tlpreset"), presetText ("name=\"Take3\"")));
    library.rescan();
    ASSERT_TRUE (library.importPresetFile (source, error)) << error;
    EXPECT_EQ (userNames (library), juce::StringArray ({ "Take3", "Take", "Take2", "Take3 2" }));
    const auto xml = juce::XmlDocument::parse (presets().getChildFile ("Take3 2.tlpreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Take3 2");
    EXPECT_EQ (xml->getStringAttribute ("author"), "Friend");
}

// Saving under a name that a user preset has already: that preset's own file, wherever it lies.
TEST_F (Library, SavingUnderAnExistingNameWritesIntoThatPresetsFile)
{
    const auto older = presets().getChildFile ("sub").getChildFile ("Older take.tlpreset");
    ASSERT_TRUE (writeTextFile (older, presetText ("name=\"Take\"")));
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("a.tlpreset"), presetText ("name=\"Dup\"")));
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("b.tlpreset"), presetText ("name=\"Dup\"")));
    const auto secondDup = bytesOf (presets().getChildFile ("b.tlpreset"));

    PresetLibrary library;
    Settings live;
    live.dyn_macro = 44;
    library.getCurrent = [&] { return live; };

    EXPECT_EQ (library.saveTarget ("  Take "), older);
    EXPECT_EQ (library.saveTarget ("Dup"), presets().getChildFile ("a.tlpreset")); // the first found
    EXPECT_EQ (library.saveTarget ("New one"), userPresetFile ("New one"));
    EXPECT_EQ (library.saveTarget ("Warm Lead"), userPresetFile ("Warm Lead")); // factory names are free
    EXPECT_EQ (library.saveTarget ("   "), juce::File());

    juce::String error;
    ASSERT_TRUE (library.saveUserPreset ("Take", "", "", error)) << error;
    EXPECT_FALSE (presets().getChildFile ("Take.tlpreset").exists());
    EXPECT_EQ (readPresetXml (*juce::XmlDocument::parse (older)).dyn_macro, 44.0f);
    EXPECT_EQ (library.getCurrentId(), "user:Take");

    ASSERT_TRUE (library.saveUserPreset ("Dup", "", "", error)) << error;
    EXPECT_EQ (readPresetXml (*juce::XmlDocument::parse (presets().getChildFile ("a.tlpreset"))).dyn_macro, 44.0f);
    EXPECT_EQ (bytesOf (presets().getChildFile ("b.tlpreset")), secondDup);
    EXPECT_EQ (userNames (library), juce::StringArray ({ "Dup", "Dup", "Take" }));
}

TEST_F (Library, AListedFileThatWentAwayLoadsTheDefaults)
{
    ASSERT_TRUE (writeTextFile (presets().getChildFile ("gone.tlpreset"),
                                presetText ("name=\"gone\"", "<Param id=\"dyn_macro\" value=\"90\"/>")));
    PresetLibrary library;
    // A copy, which still holds the file's path after the file is deleted below.
    const auto entry = library.presets.getReference (60);
    EXPECT_EQ (library.settingsForPreset (entry).dyn_macro, 90.0f);
    ASSERT_TRUE (entry.file.deleteFile());
    // settingsForPreset goes back to the file on each call, so the 90 read earlier isn't
    // remembered.
    EXPECT_TRUE (differences (library.settingsForPreset (entry), Settings()).empty());
}

//==============================================================================
TEST_F (LibraryWithProcessor, LoadKeepsBypassAndLockedModules)
{
    // The values set here differ from the preset's (dyn_macro 55, dyn_char 0), so a kept value can
    // be told from a loaded one.
    test::setParameter (processor, "bypass", 1);
    test::setParameter (processor, "dyn_macro", 12);
    test::setParameter (processor, "dyn_char", 4);
    int notified = 0;
    library.onChanged = [&] { ++notified; };

    // The second argument is a set of locked modules. The dyn_ values stay at 12 and 4, while tone
    // and finish take the preset's values.
    library.loadPreset (index ("factory:Radio Pop Lead"), 1); // Dynamics locked
    auto s = processor.getSettings();
    EXPECT_TRUE (s.bypass);
    EXPECT_EQ (s.dyn_macro, 12.0f);
    EXPECT_EQ (s.dyn_char, 4);
    EXPECT_EQ (s.tone_char, 1);
    EXPECT_NEAR (s.fin_macro, 30.0f, 1e-3f);
    EXPECT_EQ (library.getCurrentId(), "factory:Radio Pop Lead");
    EXPECT_EQ (library.currentName(), "Radio Pop Lead");
    EXPECT_FALSE (library.isModified());
    EXPECT_EQ (notified, 1);

    // The same preset with nothing locked: now the dyn_ values arrive too, but bypass still isn't
    // touched.
    library.loadPreset (index ("factory:Radio Pop Lead"), 0);
    s = processor.getSettings();
    EXPECT_NEAR (s.dyn_macro, 55.0f, 1e-3f);
    EXPECT_EQ (s.dyn_char, 0);
    EXPECT_TRUE (s.bypass);

    // Indices just outside the list at either end are ignored without a notification, so the count
    // stays at the two real loads.
    library.loadPreset (-1, 0);
    library.loadPreset (library.presets.size(), 0);
    EXPECT_EQ (library.getCurrentId(), "factory:Radio Pop Lead");
    EXPECT_EQ (notified, 2);
}

TEST_F (LibraryWithProcessor, StartHereOnANewInstanceChangesNothing)
{
    const auto before = processor.getSettings();
    library.loadPreset (0, 0);
    EXPECT_TRUE (differences (processor.getSettings(), before).empty());
    // A load that changes no parameter must not leave an empty undo step either.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (LibraryWithProcessor, StepWrapsWithinTheCategory)
{
    const int firstPop = index ("factory:Radio Pop Lead");
    const int lastPop = index ("factory:Synth-Pop Slap");
    // Twelve presets in this category. The wrap checks below depend on these two being its first
    // and last.
    ASSERT_EQ (lastPop - firstPop, 11);

    library.loadPreset (lastPop, 0);
    library.stepPreset (1, 0);
    EXPECT_EQ (library.getCurrentId(), "factory:Radio Pop Lead");
    library.stepPreset (-1, 0);
    EXPECT_EQ (library.getCurrentId(), "factory:Synth-Pop Slap");
    // From the last entry one step back stays inside the category and lands on its neighbour.
    library.stepPreset (-1, 0);
    EXPECT_EQ (library.getCurrentId(), "factory:Whisper Intro");

    // After a paste (no such entry) either direction goes to the first "Start Here".
    for (int delta : { 1, -1 })
    {
        // An id with the "pasted:" prefix is in no list, so there is no position or category to
        // step from.
        library.setLoaded ("pasted:Something", processor.getSettings());
        library.stepPreset (delta, 0);
        EXPECT_EQ (library.getCurrentId(), "factory:Start Here") << delta;
    }
}

TEST_F (LibraryWithProcessor, StepAmongUserPresets)
{
    juce::String error;
    test::setParameter (processor, "dyn_macro", 10);
    ASSERT_TRUE (library.saveUserPreset ("One", "", "", error));
    test::setParameter (processor, "dyn_macro", 20);
    ASSERT_TRUE (library.saveUserPreset ("Two", "", "", error));

    // "Two" was saved last and is current, so one step forward wraps round to "One" instead of
    // going on to a factory preset.
    library.stepPreset (1, 0);
    EXPECT_EQ (library.getCurrentId(), "user:One");
    EXPECT_EQ (processor.getSettings().dyn_macro, 10.0f);
    library.stepPreset (1, 0);
    EXPECT_EQ (library.getCurrentId(), "user:Two");
    EXPECT_EQ (processor.getSettings().dyn_macro, 20.0f);
}

// A listed file that can no longer be read changes nothing, says why, and leaves the list.
TEST_F (LibraryWithProcessor, AnUnreadableUserPresetChangesNothingAndLeavesTheList)
{
    struct Case { const char* what; std::function<bool (const juce::File&)> spoil; const char* message; };
    const Case cases[] = {
        { "garbage", [] (const juce::File& f) { return f.replaceWithText ("garbage"); }, "Mine.tlpreset is not a Tavorline preset." },
        { "another document", [] (const juce::File& f) { return f.replaceWithText ("<Other name=\"Mine\"/>"); }, "Mine.tlpreset is not a Tavorline preset." },
        { "cut off", [] (const juce::File& f) { return f.replaceWithText ("<TavorlinePreset name=\"Mine\""); }, "Mine.tlpreset is not a Tavorline preset." },
        { "gone", [] (const juce::File& f) { return f.deleteFile(); }, "Mine.tlpreset is missing." },
    };

    for (const auto& c : cases)
    {
        const auto file = presetsFolder().getChildFile ("Mine.tlpreset");
        ASSERT_TRUE (writeTextFile (file, presetText ("name=\"Mine\"", "<Param id=\"dyn_macro\" value=\"20\"/>")));
        library.rescan();
        library.loadPreset (index ("factory:Clean Lead"), 0);
        test::setParameter (processor, "dyn_macro", 66);
        const auto before = processor.getSettings();
        const int entry = index ("user:Mine");
        ASSERT_GE (entry, 60) << c.what;
        int notified = 0;
        library.onChanged = [&] { ++notified; };

        ASSERT_TRUE (c.spoil (file)) << c.what;
        juce::String error;
        EXPECT_FALSE (library.loadPreset (entry, 0, error)) << c.what;
        EXPECT_EQ (error, c.message) << c.what;
        EXPECT_TRUE (differences (processor.getSettings(), before).empty()) << c.what;
        EXPECT_EQ (library.getCurrentId(), "factory:Clean Lead") << c.what;
        EXPECT_TRUE (library.isModified()) << c.what; // the snapshot is still Clean Lead's
        EXPECT_EQ (index ("user:Mine"), -1) << c.what;
        EXPECT_EQ (library.presets.size(), 60) << c.what;
        EXPECT_EQ (notified, 1) << c.what; // the rescan
        library.onChanged = nullptr;
        file.deleteFile();
    }
}

TEST_F (LibraryWithProcessor, StepPassesOverUnreadableUserPresets)
{
    juce::String error;
    for (const auto& [name, macro] : { std::pair<const char*, float> { "A", 10 }, { "B", 20 }, { "C", 30 }, { "D", 40 } })
    {
        test::setParameter (processor, "dyn_macro", macro);
        ASSERT_TRUE (library.saveUserPreset (name, "", "", error)) << error;
    }
    library.loadPreset (index ("user:A"), 0);
    ASSERT_TRUE (presetsFolder().getChildFile ("B.tlpreset").replaceWithText ("garbage"));
    ASSERT_TRUE (presetsFolder().getChildFile ("C.tlpreset").deleteFile());

    library.stepPreset (1, 0);
    EXPECT_EQ (library.getCurrentId(), "user:D");
    EXPECT_EQ (processor.getSettings().dyn_macro, 40.0f);
    EXPECT_EQ (userNames (library), juce::StringArray ({ "A", "D" }));

    // Back past a spoiled neighbour, wrapping round.
    ASSERT_TRUE (presetsFolder().getChildFile ("A.tlpreset").deleteFile());
    ASSERT_TRUE (library.saveUserPreset ("E", "", "", error));
    ASSERT_TRUE (presetsFolder().getChildFile ("D.tlpreset").replaceWithText ("<Other/>"));
    library.loadPreset (index ("user:E"), 0);
    test::setParameter (processor, "dyn_macro", 5);
    library.stepPreset (-1, 0);
    EXPECT_EQ (library.getCurrentId(), "user:E"); // the only one left: loaded again
    EXPECT_EQ (processor.getSettings().dyn_macro, 40.0f);
    EXPECT_EQ (userNames (library), juce::StringArray ({ "E" }));

    // Nothing readable left in the category: nothing changes.
    ASSERT_TRUE (presetsFolder().getChildFile ("E.tlpreset").replaceWithText ("garbage"));
    test::setParameter (processor, "dyn_macro", 7);
    library.stepPreset (1, 0);
    EXPECT_EQ (library.getCurrentId(), "user:E");
    EXPECT_EQ (processor.getSettings().dyn_macro, 7.0f);
    EXPECT_TRUE (userNames (library).isEmpty());
}

TEST_F (LibraryWithProcessor, ModifiedAtItsThreshold)
{
    // The tolerance is relative for large values: 0.1 % of 55 is 0.055, so a change of 0.05 passes
    // and 0.06 counts. At 0 a relative tolerance would be nothing, so the fixed 0.001 applies, in
    // both directions.
    library.loadPreset (index ("factory:Radio Pop Lead"), 0); // dyn_macro 55, tone_low 0
    EXPECT_FALSE (library.isModified());

    struct Case { const char* id; float value; bool modified; };
    const Case cases[] = {
        { "dyn_macro", 55.05f, false },   // within 0.1 % of 55
        { "dyn_macro", 55.06f, true },
        { "tone_low", 0.0009f, false },   // small values: within 0.001
        { "tone_low", -0.0011f, true },
        { "dyn_char", 1.0f, true },
        { "spc_dly_pp", 1.0f, true },
        { "bypass", 1.0f, false },        // bypass alone never counts
    };

    for (auto& c : cases)
    {
        // Loaded afresh for each case, so that just one parameter differs from the preset.
        library.loadPreset (index ("factory:Radio Pop Lead"), 0);
        test::setParameter (processor, c.id, c.value);
        EXPECT_EQ (library.isModified(), c.modified) << c.id << " " << c.value;
        // Loading keeps bypass, so it is put back by hand before the next case.
        test::setParameter (processor, "bypass", 0);
    }

    // Without getCurrent there are no live settings to compare, and the answer is "not modified".
    PresetLibrary unwired;
    EXPECT_FALSE (unwired.isModified());
}

TEST_F (Library, UnwiredLibraryStillWorks)
{
    // No callback is set here. Loading still updates the current id and the loaded settings, which
    // can be read without a processor.
    PresetLibrary bare;
    bare.loadPreset (1, 0);
    EXPECT_EQ (bare.getCurrentId(), "factory:Clean Lead");
    EXPECT_EQ (bare.getLoadedSettings().dyn_macro, 35.0f);
    EXPECT_TRUE (bare.exportChainText().startsWith ("Tavorline chain v1\n"));
    // The library accepts its own exported text. The preset keeps its name but its id changes from
    // "factory:" to "pasted:", so it no longer counts as the factory entry.
    EXPECT_TRUE (bare.importChainText (bare.exportChainText(), 0));
    EXPECT_EQ (bare.getCurrentId(), "pasted:Clean Lead");
}
