#include "PresetDocument.h"

#include "../ParamTable.h"

#include <cmath>
#include <cstring>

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

        double v = child->getDoubleAttribute ("value", (double) readSetting (s, *spec));
        // A hand-edited or damaged file may say nan or inf; such a value means nothing.
        if (! std::isfinite (v))
            v = (double) defaultValue (*spec);

        // Limit before narrowing, so huge values can not overflow the float or the int.
        v = juce::jlimit ((double) spec->minValue, (double) spec->maxValue, v);
        const auto f = (float) v;

        if (spec->kind == kindFloat)
            writeSetting (s, *spec, juce::jlimit (spec->minValue, spec->maxValue, f));
        else if (spec->kind == kindBool)
            writeSetting (s, *spec, f >= 0.5f ? 1.0f : 0.0f);
        else
            writeSetting (s, *spec, (float) juce::jlimit ((int) spec->minValue, (int) spec->maxValue, juce::roundToInt (f)));
    }

    s.bypass = false;
    return s;
}

namespace
{
// An upper bound of the element nesting JUCE's parser would recurse through. Our documents
// nest two levels; anything past this is refused before parsing.
constexpr int maxXmlDepth = 200;

bool nestingWithinLimit (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const auto length = (int) std::strlen (terminator);
        while (! p.isEmpty() && p.compareUpTo (juce::CharPointer_ASCII (terminator), length) != 0)
            ++p;
        for (int i = 0; i < length && ! p.isEmpty(); ++i)
            ++p;
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0) { skipPast ("-->"); continue; }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0) { skipPast ("]]>"); continue; }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0) { skipPast ("?>"); continue; }
        if (p.compareUpTo (juce::CharPointer_ASCII ("<!"), 2) == 0) { skipPast (">"); continue; }

        if (p.compareUpTo (juce::CharPointer_ASCII ("</"), 2) == 0)
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (">");
            continue;
        }

        if (++depth > maxXmlDepth)
            return false;

        // Inside the start tag: quoted attribute values may hold '/' and '>'.
        ++p;
        juce::juce_wchar quote = 0;
        while (! p.isEmpty())
        {
            const auto c = *p;
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '/' && p[1] == '>')
            {
                depth = juce::jmax (0, depth - 1);
                ++p;
                ++p;
                break;
            }
            else if (c == '>')
            {
                ++p;
                break;
            }
            ++p;
        }
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    // JUCE accepts a root cut off inside its start tag (a truncated file or state) as a
    // whole element; a complete document always ends with '>'.
    if (! text.trimEnd().endsWithChar ('>') || ! nestingWithinLimit (text))
        return nullptr;
    return juce::XmlDocument (text).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file)
{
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
    pieces.removeEmptyStrings();
    return pieces;
}

} // namespace tl
