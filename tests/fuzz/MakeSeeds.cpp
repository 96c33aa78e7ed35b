// Writes the seed corpora of the fuzz targets, made by the product's own code: states, preset
// files, exported chains, value texts and a feed signed with a key made for this run. The
// fixtures of damaged and hostile inputs join them, wrapped the way each entry point receives
// them.
//
//   tavorline_fuzz_seeds <fixtures folder> <corpus folder>
//
// writes <corpus>/{state,preset,chain,value,feed,service}/ and <corpus>/feed-key.txt.

#include "FuzzSupport.h"

#include "engine/presets/FactoryPresets.h"
#include "engine/presets/PresetDocument.h"
#include "support/StateBlock.h"
#include "update/OpenSslSigner.h"
#include "update/ReleaseFeed.h"
#include "update/UpdateSettings.h"

#include <cstdio>
#include <cstdlib>

using namespace tl;

namespace
{
// Set once in main() before the first seed is made; the write() overloads put their files in
// subfolders of it.
juce::File corpus;

// Creates the target's folder on demand and replaces a seed of the same name, so the program can
// run again over an old corpus. A failed write ends the program only when there were bytes to
// write.
void write (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpus.getChildFile (target);
    folder.createDirectory();
    if (! folder.getChildFile (name).replaceWithData (data, size) && size > 0)
    {
        std::fprintf (stderr, "could not write %s\n", folder.getChildFile (name).getFullPathName().toRawUTF8());
        std::exit (1);
    }
}

void write (const char* target, const juce::String& name, const juce::String& text)
{
    // The UTF-8 length leaves out the terminating zero, so the seed holds just the characters of
    // the text.
    write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void write (const char* target, const juce::String& name, const juce::MemoryBlock& block)
{
    write (target, name, block.getData(), block.getSize());
}

// Wraps a preset document as an exported chain: a header line, then the document in Base64. This
// lets a damaged preset get past the text layer and reach the document reader behind it.
juce::String chainOf (const juce::MemoryBlock& document)
{
    return "Tavorline chain v1\n" + juce::Base64::toBase64 (document.getData(), document.getSize());
}

// The untouched processor is saved first, because the preset loads and setters below change the
// same object.
void processorSeeds()
{
    TavorlineProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    write ("state", "default.state", state);
    write ("chain", "default.chain", processor.library.exportChainText());

    // Something in every part of the state.
    processor.library.loadPreset (processor.library.indexOfId ("factory:Warm Lead"), 0);
    processor.switchSlot (1);
    processor.library.loadPreset (processor.library.indexOfId ("factory:80s Gated Plate"), 5);
    processor.setUiScale (1.25);
    processor.setLockMask (5);
    processor.setCoachSeen (true);
    processor.getStateInformation (state);
    write ("state", "filled.state", state);
    write ("chain", "warm-lead.chain", processor.library.exportChainText());

    // Takes presets 0, 7, 14 and so on. The file name uses the index and not the preset's name, so
    // it stays unique and free of characters a file system refuses.
    for (int i = 0; i < numFactoryPresets; i += 7)
    {
        PresetInfo info;
        info.name = factoryPresets[i].name;
        info.author = "Brevik";
        info.tags = splitTags (factoryPresets[i].tags);
        info.note = factoryPresets[i].note;
        write ("preset", "factory-" + juce::String (i) + ".tlpreset", createPresetXml (factorySettings (i), info)->toString());
    }

    juce::StringArray texts { "1e4000030517", "-2147483648", "dark 40 %", "Bright 25", "6.5 kHz", "12k", "nan", "On", "punch" };
    // Each parameter offers its lowest, default and highest value as display text. Many share a
    // text, and duplicates are skipped before the files are numbered, so the numbering has no
    // gaps.
    for (auto& spec : paramSpecs())
        for (const float v : { spec.minValue, defaultValue (spec), spec.maxValue })
            texts.addIfNotAlreadyThere (valueToText (spec, v));
    for (int i = 0; i < texts.size(); ++i)
        write ("value", "text-" + juce::String (i), texts[i]);
}

// The start of a fixture's file name picks its corpus; files with another prefix, and those in
// subfolders, are passed over.
void fixtureSeeds (const juce::File& fixtures)
{
    for (const auto& entry : juce::RangedDirectoryIterator (fixtures, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto name = file.getFileName();

        // A .bin fixture is taken as a complete state block and copied as it is; other state
        // fixtures are wrapped first.
        if (name.startsWith ("state-"))
            write ("state", name, file.hasFileExtension ("bin") ? bytes : test::stateBlockOf (bytes));
        if (name.startsWith ("preset-"))
        {
            write ("preset", name, bytes);
            write ("chain", name + ".chain", chainOf (bytes));
        }
        if (name.startsWith ("chain-"))
            write ("chain", name, bytes);
        if (name.startsWith ("settings-"))
            write ("service", name, bytes);
    }
}

// Returns false when no key can be had, when the finished feed does not verify or when the key
// file can't be written; main() then ends with an error.
bool feedSeeds()
{
    auto& signer = tltest::OpenSslSigner::instance();
    const auto* key = signer.isAvailable() ? signer.key (2048) : nullptr;
    if (key == nullptr)
        return false;

    const juce::String release = R"({"version":"1.4.0","released":"2026-11-03T10:00:00Z","critical":false,)"
                                 R"("notesUrl":"https://example.com/notes/1.4.0","notes":["Faster analyser","Safer updates"],)"
                                 R"("downloads":{"win":{"url":"https://example.com/Tavorline-1.4.0-win.exe",)"
                                 R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","size":48213004}}})";
    auto* envelope = new juce::DynamicObject();
    // The release goes in as a string and not as a nested object. The signature covers these exact
    // characters, and writing an object out again could change spacing or order and break it.
    envelope->setProperty ("release", release);
    envelope->setProperty ("signature", signer.sign (*key, release));
    const auto feed = juce::JSON::toString (juce::var (envelope), false);
    // The feed is read back with the product's own parser before it is stored, so signed.json is
    // known to get past the signature check and lead the fuzzer to the code behind it.
    if (! update::parseReleaseFeed (feed, "win", key->keyText).has_value())
    {
        std::fprintf (stderr, "the signed seed feed does not verify\n");
        return false;
    }
    write ("feed", "signed.json", feed);
    write ("feed", "release.json", release);
    return corpus.getChildFile ("feed-key.txt").replaceWithText (key->keyText);
}
// A settings file as the update service writes it, and redirect targets.
bool serviceSeeds()
{
    // False makes the keys case-sensitive.
    juce::StringPairArray values (false);
    values.set ("updateAutoCheck", "1");
    values.set ("updateLastCheck", "1798675200000");
    values.set ("updateSkippedVersion", "1.4.0");
    values.set ("updateCachedFeed", R"({"release":"{\"version\":\"1.4.0\"}","signature":"00ff"})");
    // writeSettingsFile() needs a real file, so the seed takes a detour: written beside the
    // corpora, read back as bytes, deleted, then stored under service.
    const auto file = corpus.getChildFile ("service-settings.tmp");
    if (! update::writeSettingsFile (file, values))
        return false;
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    write ("service", "settings.xml", bytes);
    write ("service", "relative.txt", juce::String ("../other/Tavorline-1.4.0-win.exe"));
    write ("service", "scheme-relative.txt", juce::String ("//cdn.example.com/a.exe"));
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <fixtures folder> <corpus folder>\n", argv[0]);
        return 2;
    }

    fuzz::initialise(); // a throwaway home: the user's presets never join the seeds
    // getChildFile() returns an absolute path unchanged, so both arguments may be absolute or
    // relative to the working folder.
    const juce::File fixtures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    corpus.createDirectory();

    processorSeeds();
    fixtureSeeds (fixtures);
    if (! serviceSeeds())
    {
        std::fprintf (stderr, "the settings seed could not be written\n");
        return 1;
    }
    // The feed comes last because it depends on an outside command. Without it the program still
    // reports failure, but the other corpora are already written.
    if (! feedSeeds())
    {
        std::fprintf (stderr, "the openssl command is needed to sign the feed seeds\n");
        return 1;
    }
    return 0;
}
