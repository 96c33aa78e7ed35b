/*
 * Converts between a PROPERTIES document of VALUE elements and a StringPairArray. On the way in, a
 * text has to pass the size limit, the decoding and the XML guard before the parser sees it, and
 * failing any of them gives an empty array. Nothing here takes a lock, so a caller that reads,
 * changes and writes back must hold the process lock throughout.
 */
#include "UpdateSettings.h"

#include "Utf8Text.h"

#include "engine/XmlGuard.h"

namespace tl::update
{
namespace
{
// JUCE 7.0.5's single-line writer indents an element that follows text, and inside it then writes
// a line end that single-line form leaves null: true for XML that would crash it.
bool breaksSingleLineWriter (const juce::XmlElement& xml)
{
    bool afterText = false;
    for (auto* child : xml.getChildIterator())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }

        // Text followed by an element that itself holds an element is refused; if that second
        // element is empty or holds only text, it passes.
        if (afterText)
            for (auto* grandchild : child->getChildIterator())
                if (! grandchild->isTextElement())
                    return true;

        if (breaksSingleLineWriter (*child))
            return true;
        // Only text directly before an element counts, so each element clears the flag for the
        // next.
        afterText = false;
    }
    return false;
}
} // namespace

juce::File settingsFileIn (const juce::File& folder)
{
    return folder.getChildFile ("Tavorline.settings");
}

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tavorline";
    options.filenameSuffix = ".settings";
    options.folderName = "Brevik Audio";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::StringPairArray readSettingsFile (const juce::File& file)
{
    constexpr size_t maxSettingsBytes = 4 * 1024 * 1024;

    // Refused by size first, because readTextFile() would cut a longer file at the limit instead
    // of failing.
    if (! file.existsAsFile() || file.getSize() > (juce::int64) maxSettingsBytes)
        return juce::StringPairArray (false);

    const auto text = readTextFile (file, maxSettingsBytes);
    return text.has_value() ? settingsFromText (*text) : juce::StringPairArray (false);
}

juce::StringPairArray settingsFromText (const juce::String& text)
{
    juce::StringPairArray values (false);

    if (! isSafeXmlText (text))
        return values;

    const auto document = juce::parseXMLIfTagMatches (text, "PROPERTIES");

    if (document == nullptr)
        return values;

    for (auto* element : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = element->getStringAttribute ("name");

        if (name.isEmpty())
            continue;

        // JUCE stores a value that is itself XML as a child element. We never write one that
        // mixes text and elements.
        if (auto* child = element->getFirstChildElement())
        {
            // Turned back into text, so the next writeSettingsFile() stores it as a plain val
            // attribute. A value the writer can't handle is left out, and the others still load.
            if (! breaksSingleLineWriter (*child))
                values.set (name, child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }
        else
            values.set (name, element->getStringAttribute ("val"));
    }

    return values;
}

bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement document ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        element->setAttribute ("val", values.getAllValues()[i]);
    }

    // Creating a folder that already exists counts as success; if it can't be created, no write is
    // attempted.
    return file.getParentDirectory().createDirectory() && document.writeTo (file, {});
}

} // namespace tl::update
