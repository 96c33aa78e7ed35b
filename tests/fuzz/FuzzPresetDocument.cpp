// A preset file in the user's presets folder, read by the library and loaded.

#include "FuzzSupport.h"

#include "engine/presets/PresetDocument.h"
#include "engine/presets/PresetSummary.h"

using namespace tl;
using namespace tl::fuzz;

namespace
{
bool locked (const ParamSpec& spec, int lockMask)
{
    const int module = moduleIndexForId (spec.id);
    return module >= 0 && (lockMask & (1 << module)) != 0;
}

// Values written to the parameters go through their normalised form: equal within float rounding
// for the rows picked.
template <typename Pick>
bool closeTo (const Settings& a, const Settings& b, Pick pick)
{
    for (auto& spec : paramSpecs())
    {
        if (! pick (spec))
            continue;
        const float tolerance = spec.kind == kindFloat ? (spec.maxValue - spec.minValue) * 1.0e-5f : 0.0f;
        if (! (std::abs (readSetting (a, spec) - readSetting (b, spec)) <= tolerance))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const bool folderMade = presetsFolder().createDirectory().wasOk();
    require (folderMade, "the presets folder can be made");
    static auto* processor = new TavorlineProcessor();
    auto& library = processor->library;

    const auto file = presetsFolder().getChildFile ("Fuzzed.tlpreset");
    if (! file.replaceWithData (data, size))
        file.deleteFile(); // no bytes: no file

    const auto xml = parseXmlFile (file);

    // The scan's one-pass reader vouches only for what the full parser reads the same way.
    const auto text = file.existsAsFile() ? file.loadFileAsString() : juce::String();
    const auto quick = summariseWriterForm (text);
    if (quick)
        require (quick == summarisePresetTextFully (text), "the one-pass reader agrees with the full parser");
    if (isPresetDocument (xml.get()))
    {
        const auto read = readPresetXml (*xml);
        requireInRange (read, "readPresetXml");
        require (! read.bypass, "a preset never holds bypass");

        // Our writer's document of what was read reads back the same.
        const auto written = createPresetXml (read, PresetInfo());
        const auto back = parseXmlText (written->toString());
        require (back != nullptr, "a written preset parses");
        require (sameValues (readPresetXml (*back), read, true), "a written preset reads back the same");
    }

    // Loading it through the library never touches bypass, and leaves locked modules alone.
    library.rescan();
    int index = -1;
    for (int i = 0; i < library.presets.size(); ++i)
        if (library.presets.getReference (i).file == file)
            index = i;
    // The same file is rewritten on every run, often with the same size within one tick.
    require ((index >= 0) == isPresetDocument (xml.get()), "the library lists exactly the preset documents");
    if (index < 0)
        return 0;
    const auto& entry = library.presets.getReference (index);
    require (entry.name == cleanPresetName (xml->hasAttribute ("name") ? xml->getStringAttribute ("name") : file.getFileNameWithoutExtension())
                 && entry.note == xml->getStringAttribute ("note"),
             "the listed entry is the document's");

    const int lockMask = size > 0 ? data[size - 1] & 0xf : 0;
    const bool bypass = (size & 1) != 0;
    Settings start = processor->getSettings();
    start.bypass = bypass;
    processor->applySettings (start, 0);

    library.loadPreset (index, lockMask);
    requireParametersInRange (*processor);
    const auto now = processor->getSettings();
    require (now.bypass == bypass, "loading a preset never changes bypass");
    require (closeTo (now, start, [&] (const ParamSpec& spec) { return locked (spec, lockMask); }),
             "locked modules keep their values");
    const auto preset = readPresetXml (*xml);
    require (closeTo (now, preset, [&] (const ParamSpec& spec) { return ! locked (spec, lockMask) && juce::String (spec.id) != "bypass"; }),
             "the loaded values are the preset's");

    // Imported next to itself: a copy under a name no other user preset has (rewritten when
    // its own name is taken), listed like the original.
    juce::String error;
    juce::File copy;
    require (library.importPresetFile (file, error, &copy), "a listed preset imports");
    int copies = 0, sameName = 0;
    juce::String copyName;
    for (const auto& p : library.presets)
        if (p.file == copy)
        {
            ++copies;
            copyName = p.name;
        }
    for (const auto& p : library.presets)
        sameName += ! p.isFactory && p.name == copyName ? 1 : 0;
    require (copies == 1, "an imported copy is listed");
    require (sameName == 1, "an imported copy's name is its own");
    copy.deleteFile();
    return 0;
}
