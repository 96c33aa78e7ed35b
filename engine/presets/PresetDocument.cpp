/*
 * Converts between Settings and preset XML, and checks outside text before it gets that far. On
 * the way in, parseXmlFile hands its text to parseXmlText, isPresetDocument judges the root, and
 * readPresetXml turns the Param children into Settings. Reading and writing both go by the
 * parameter table, so they agree on ids and ranges. The functions share no state and keep none
 * between calls.
 */
#include "PresetDocument.h"

#include "../OutsideText.h"
#include "../ParamTable.h"
#include "../XmlGuard.h"


namespace tl
{

juce::String presetIdOf (const PresetInfo& info)
{
    return (info.isFactory ? "factory:" : "user:") + info.name;
}

std::unique_ptr<juce::XmlElement> createPresetXml (const Settings& settings, const PresetInfo& info)
{
    auto xml = std::make_unique<juce::XmlElement> ("TavorlinePreset");
    xml->setAttribute ("version", 1);
    xml->setAttribute ("name", info.name);
    xml->setAttribute ("author", info.author);
    xml->setAttribute ("tags", info.tags.joinIntoString (", "));
    xml->setAttribute ("note", info.note);

    for (auto& spec : paramSpecs())
    {
        // readPresetXml clears bypass whatever the document says, so a stored value would have no
        // effect.
        if (juce::String (spec.id) == "bypass")
            continue;

        auto* param = xml->createNewChildElement ("Param");
        param->setAttribute ("id", spec.id);
        param->setAttribute ("value", (double) readSetting (settings, spec));
    }
    return xml;
}

Settings readPresetXml (const juce::XmlElement& xml)
{
    Settings s;

    for (auto* child : xml.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase ("Param"))
            continue;

        const auto* spec = findParamSpec (child->getStringAttribute ("id"));
        if (spec == nullptr)
            continue;

        // A hand-edited or damaged file may say nan, inf or a number no double holds; such a
        // value means nothing.
        double v = (double) readSetting (s, *spec);
        // A missing value attribute leaves what s holds; an unreadable one gives the parameter's
        // default. When an id occurs twice, the later value wins.
        if (child->hasAttribute ("value"))
            v = readFiniteNumber (child->getStringAttribute ("value")).value_or ((double) defaultValue (*spec));

        // Limit before narrowing, so huge values can not overflow the float or the int.
        v = juce::jlimit ((double) spec->minValue, (double) spec->maxValue, v);
        const auto f = (float) v;

        // A bool is on from 0.5 upward. The remaining kinds are stored as whole numbers, so 2.6
        // becomes 3 before the range is applied again.
        if (spec->kind == kindFloat)
            writeSetting (s, *spec, juce::jlimit (spec->minValue, spec->maxValue, f));
        else if (spec->kind == kindBool)
            writeSetting (s, *spec, f >= 0.5f ? 1.0f : 0.0f);
        else
            writeSetting (s, *spec, (float) juce::jlimit ((int) spec->minValue, (int) spec->maxValue, juce::roundToInt (f)));
    }

    // The loop may have taken in a Param with the id "bypass".
    s.bypass = false;
    return s;
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // JUCE accepts a root cut off inside its start tag (a truncated file or state) as a
    // whole element; a complete document always ends with '>'.
    if (! isSafeXmlText (text) || ! text.trimEnd().endsWithChar ('>'))
        return nullptr;
    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
    // The limit itself still passes: 1048576 bytes are read, 1048577 are not.
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return nullptr;
    return parseXmlText (file.loadFileAsString());
}

bool isPresetDocument (const juce::XmlElement* xml)
{
    return xml != nullptr && xml->getTagName().equalsIgnoreCase ("TavorlinePreset");
}

juce::String cleanPresetName (const juce::String& name)
{
    juce::String result;
    result.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Tabs count as control characters and are removed, not replaced by a space: "A", tab, "B"
        // becomes "AB".
        const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
        if (! control)
            result += juce::String::charToString (c);
    }
    return result;
}

juce::StringArray splitTags (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, ",", "");
    for (auto& piece : pieces)
        piece = piece.trim();
    // Repeated tags are kept, in the order typed: "warm, ,wide,warm" gives warm, wide, warm.
    pieces.removeEmptyStrings();
    return pieces;
}

} // namespace tl
