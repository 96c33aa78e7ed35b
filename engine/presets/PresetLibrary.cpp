#include "PresetLibrary.h"
#include "PresetScanCache.h"

#include "../OutsideText.h"
#include "../ParamTable.h"
#include "../../platform/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tl
{

namespace
{
// exportChainText writes this and importChainText searches for exactly the same text, so changing
// it makes chains copied earlier unreadable.
const char* const chainMarker = "Tavorline chain v1";

// Far deeper than anyone files presets; ends the walk even if links defeat cycle detection.
constexpr int maxFolderDepth = 32;

// Follows a link that points to another link, but for 16 steps at most, so links that point at
// each other can not hang it.
juce::File resolveLinks (juce::File f)
{
    for (int i = 0; i < 16 && f.isSymbolicLink(); ++i)
        f = f.getLinkedTarget();
    return f;
}

void collectPresetFiles (const juce::File& folder, const juce::File& resolved, int depth,
                         std::set<juce::String>& visited, juce::Array<juce::File>& out)
{
    if (depth > maxFolderDepth || ! visited.insert (resolved.getFullPathName()).second)
        return;

    const auto prefix = juce::File::addTrailingSeparator (folder.getFullPathName());
    for (const auto& entry : platform::listFolder (folder))
    {
        const auto file = juce::File::createFileWithoutCheckingPath (prefix + entry.name);
        if (entry.isFolder)
            collectPresetFiles (file, resolveLinks (resolved.getChildFile (entry.name)), depth + 1, visited, out);
        else if (entry.name.matchesWildcard ("*.tlpreset", true))
            out.add (file);
    }
}

// The path we would have used, for messages when no base folder is known at all.
juce::String describe (const juce::File& folder, const juce::String& fallback)
{
    return folder != juce::File() ? folder.getFullPathName() : fallback;
}

// Spells the same two folder names as presetRootFrom, for messages only; a change to one needs the
// other.
juce::String relativeRootText()
{
    const auto sep = juce::File::getSeparatorString();
    return juce::String ("Brevik Audio") + sep + "Tavorline";
}

// Also succeeds when the folder already exists, so it can run before every write.
bool createFolder (const juce::File& folder)
{
    return folder != juce::File() && folder.createDirectory().wasOk() && folder.isDirectory();
}
} // namespace

juce::File presetRootFrom (const juce::File& documents, const juce::File& home)
{
    // Never the filesystem root: an unknown Documents folder falls back to the home folder.
    const auto base = documents != juce::File() ? documents : home;
    if (base == juce::File())
        return {};
    return base.getChildFile ("Brevik Audio").getChildFile ("Tavorline");
}

juce::File presetRoot()
{
    return presetRootFrom (platform::documentsFolder(), platform::profileFolder());
}

juce::File presetsFolder()
{
    const auto root = presetRoot();
    return root != juce::File() ? root.getChildFile ("Presets") : juce::File();
}

namespace
{
// Cleaning comes before trimming, because removing a leading control character can expose a space
// behind it. The result is the name stored in the document and used in the id.
juce::String userPresetName (const juce::String& typedName)
{
    return cleanPresetName (typedName).trim();
}

juce::String userPresetFileName (const juce::String& typedName)
{
    return juce::File::createLegalFileName (userPresetName (typedName));
}

// A file name made from a preset's name for a copy: legal, and short enough in bytes that a
// number and the extension still fit the file system's 255 (a name in non-Latin script takes
// up to three bytes a character, and JUCE limits characters, not bytes).
juce::String copyFileNameFor (const juce::String& presetName)
{
    auto fileName = juce::File::createLegalFileName (presetName);
    while (fileName.getNumBytesAsUTF8() > 200)
        fileName = fileName.dropLastCharacters (1);
    return fileName.trimEnd();
}
} // namespace

juce::File userPresetFile (const juce::String& typedName)
{
    const auto fileName = userPresetFileName (typedName);
    const auto folder = presetsFolder();
    if (fileName.isEmpty() || folder == juce::File())
        return {};
    // The extension is appended, not substituted, so "Mix 1.5" becomes "Mix 1.5.tlpreset" and
    // keeps its ".5".
    return folder.getChildFile (fileName + ".tlpreset");
}

juce::File favouritesFile()
{
    const auto root = presetRoot();
    return root != juce::File() ? root.getChildFile ("favourites.txt") : juce::File();
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (folder == juce::File() || ! folder.isDirectory())
        return files;

    std::set<juce::String> visited;
    collectPresetFiles (folder, resolveLinks (folder), 0, visited, files);

    // Windows order on every system: full path, letter case ignored (exact order breaks ties).
    // That is String::compareIgnoreCase, which compares the upper-case forms of the characters,
    // then String::compare; UTF-8 bytes sort as their characters do, so both keys are made once
    // and compared as bytes.
    struct Keyed
    {
        std::string folded, exact;
        juce::File file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) files.size());
    for (const auto& file : files)
        keyed.push_back ({ file.getFullPathName().toUpperCase().toStdString(), file.getFullPathName().toStdString(), file });

    std::sort (keyed.begin(), keyed.end(), [] (const Keyed& a, const Keyed& b)
    {
        const auto c = a.folded.compare (b.folded);
        return c != 0 ? c < 0 : a.exact < b.exact;
    });

    files.clearQuick();
    for (auto& k : keyed)
        files.add (std::move (k.file));
    return files;
}

//==============================================================================
PresetLibrary::PresetLibrary()
{
    // onChanged is not set yet, so the notification at the end of rescan reaches nobody. The
    // loaded id and values keep their initial state.
    loadFavourites();
    rescan();
}

void PresetLibrary::changed()
{
    if (onChanged)
        onChanged();
}

// Id and values change under one lock. The values arrive ready-made, so callers run getCurrent
// before the lock is taken.
void PresetLibrary::setLoaded (const juce::String& id, const Settings& values)
{
    const juce::ScopedLock sl (stateLock);
    currentId = id;
    loadedSettings = values;
}

juce::String PresetLibrary::getCurrentId() const
{
    const juce::ScopedLock sl (stateLock);
    return currentId;
}

// This getter and getCurrentId lock separately, so another thread's setLoaded may fall between two
// calls. Code that needs a matching pair has to hold stateLock around both; the lock is
// re-entrant.
Settings PresetLibrary::getLoadedSettings() const
{
    const juce::ScopedLock sl (stateLock);
    return loadedSettings;
}

void PresetLibrary::rescan()
{
    presets.clearQuick();

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& row = factoryPresets[i];
        PresetInfo info;
        info.name = row.name;
        info.category = row.category;
        info.author = "Brevik";
        info.note = row.note;
        info.tags = splitTags (row.tags);
        info.isFactory = true;
        info.factoryIndex = i;
        presets.add (info);
    }

    presets.addArray (PresetScanCache::shared().scan (presetsFolder()));

    changed();
}

Settings PresetLibrary::settingsForPreset (const PresetInfo& entry) const
{
    if (entry.isFactory)
        return factorySettings (entry.factoryIndex);

    // The file is read again here, so edits made since the last rescan count. If it has gone or no
    // longer parses, the defaults are returned.
    if (const auto xml = parseXmlFile (entry.file))
        return readPresetXml (*xml);
    return {};
}

bool PresetLibrary::loadPreset (int index, int lockMask, juce::String& error)
{
    if (index < 0 || index >= presets.size())
        return false;

    const auto entry = presets.getReference (index);
    Settings s;
    if (entry.isFactory)
    {
        s = factorySettings (entry.factoryIndex);
    }
    else
    {
        // Loading the defaults in place of a file that changed or went away since the scan would
        // replace the user's settings and call that a success.
        const auto xml = parseXmlFile (entry.file);
        if (! isPresetDocument (xml.get()))
        {
            error = entry.file.getFileName() + (entry.file.existsAsFile() ? " is not a Tavorline preset." : " is missing.");
            rescan();
            return false;
        }
        s = readPresetXml (*xml);
    }

    if (getCurrent)
        s.bypass = getCurrent().bypass; // loading a preset never changes bypass

    if (apply)
        apply (s, lockMask);

    setLoaded (presetIdOf (entry), getCurrent ? getCurrent() : s);
    changed();
    return true;
}

bool PresetLibrary::loadPreset (int index, int lockMask)
{
    juce::String error;
    return loadPreset (index, lockMask, error);
}

void PresetLibrary::stepPreset (int delta, int lockMask)
{
    const int start = indexOfId (getCurrentId());
    const auto category = start >= 0 ? presets.getReference (start).category : juce::String ("Start Here");

    // A failed load rescans, and the member that could not be read leaves the list, so the next
    // round steps past it. The bound only guards against a file listed again and again.
    for (int attempts = presets.size(); attempts > 0; --attempts)
    {
        const int current = indexOfId (getCurrentId());

        juce::Array<int> members;
        for (int i = 0; i < presets.size(); ++i)
            if (presets.getReference (i).category == category)
                members.add (i);

        const int n = members.size();
        if (n == 0)
            return;

        const int p = members.indexOf (current);
        const int next = p >= 0 ? (((n + p + delta) % n) + n) % n : 0;
        if (loadPreset (members[next], lockMask))
            return;
    }
}

int PresetLibrary::indexOfId (const juce::String& id) const
{
    // User presets with the same name share an id; the first in list order is found.
    for (int i = 0; i < presets.size(); ++i)
        if (presetIdOf (presets.getReference (i)) == id)
            return i;
    return -1;
}

juce::String PresetLibrary::currentName() const
{
    const auto id = getCurrentId();
    const int index = indexOfId (id);
    if (index >= 0)
        return presets.getReference (index).name;
    // The preset may have been deleted, or never been in the list; its name then comes from the
    // id. Only the first ":" separates, so "pasted:My:Mix" gives "My:Mix".
    return id.containsChar (':') ? id.fromFirstOccurrenceOf (":", false, false) : juce::String();
}

//==============================================================================
bool PresetLibrary::isFavourite (const PresetInfo& entry) const
{
    return favourites.contains (presetIdOf (entry));
}

bool PresetLibrary::toggleFavourite (const PresetInfo& entry, juce::String& error)
{
    const auto id = presetIdOf (entry);
    if (favourites.contains (id))
        favourites.removeString (id);
    else
        favourites.add (id);

    const bool saved = saveFavourites (error);
    if (! saved)
        loadFavourites(); // show what is really stored, not what we failed to store

    changed();
    return saved;
}

bool PresetLibrary::toggleFavourite (const PresetInfo& entry)
{
    juce::String error;
    return toggleFavourite (entry, error);
}

bool PresetLibrary::saveFavourites (juce::String& error)
{
    const auto root = presetRoot();
    const auto target = favouritesFile();
    // The result is not checked: if the folder can not be made, the write below fails and sets the
    // message.
    createFolder (root);

    // replaceWithText goes through a hidden temporary file and turns each LF into CR LF.
    if (target == juce::File() || ! target.replaceWithText (favourites.joinIntoString ("\n")))
    {
        error = "Could not write " + describe (target, relativeRootText() + juce::File::getSeparatorString() + "favourites.txt");
        return false;
    }
    return true;
}

bool PresetLibrary::saveFavourites()
{
    juce::String error;
    return saveFavourites (error);
}

void PresetLibrary::loadFavourites()
{
    favourites.clearQuick();
    const auto file = favouritesFile();
    // A missing file reads as empty text and leaves no favourites. addLines accepts CR LF as well
    // as LF, which undoes the line ends written by saveFavourites.
    if (file != juce::File())
        favourites.addLines (file.loadFileAsString());
    favourites.removeEmptyStrings();
}

//==============================================================================
bool PresetLibrary::hasUserPresetNamed (const juce::String& name) const
{
    for (const auto& p : presets)
        if (! p.isFactory && p.name == name)
            return true;
    return false;
}

juce::String PresetLibrary::firstFreeUserName (const juce::String& name) const
{
    for (int n = 2;; ++n)
    {
        const auto candidate = name.isEmpty() ? juce::String (n) : name + " " + juce::String (n);
        if (! hasUserPresetNamed (candidate))
            return candidate;
    }
}

juce::File PresetLibrary::saveTarget (const juce::String& typedName) const
{
    if (userPresetFileName (typedName).isEmpty())
        return {};

    // The first of several presets with the name is the one its id finds.
    const int existing = indexOfId ("user:" + userPresetName (typedName));
    if (existing >= 0 && ! presets.getReference (existing).isFactory)
        return presets.getReference (existing).file;
    return userPresetFile (typedName);
}

bool PresetLibrary::saveUserPreset (const juce::String& name, const juce::String& tags, const juce::String& note,
                                    juce::String& error)
{
    const auto trimmed = userPresetName (name);
    if (userPresetFileName (name).isEmpty())
    {
        error = "Please type a name.";
        return false;
    }

    const auto folder = presetsFolder();
    if (! createFolder (folder))
    {
        error = "Could not create " + describe (folder, relativeRootText() + juce::File::getSeparatorString() + "Presets");
        return false;
    }

    PresetInfo meta;
    meta.name = trimmed;
    meta.author = "You";
    meta.note = note;
    meta.tags = splitTags (tags);

    const auto values = getCurrent ? getCurrent() : Settings();
    const auto target = saveTarget (name);

    if (target == juce::File() || ! createPresetXml (values, meta)->writeTo (target))
    {
        error = "Could not write " + target.getFullPathName();
        return false;
    }

    rescan();
    setLoaded ("user:" + trimmed, values);
    changed();
    return true;
}

bool PresetLibrary::importPresetFile (const juce::File& file, juce::String& error, juce::File* copiedTo)
{
    const auto xml = parseXmlFile (file);
    if (! isPresetDocument (xml.get()))
    {
        error = file.getFileName() + " is not a Tavorline preset.";
        return false;
    }

    const auto folder = presetsFolder();
    if (! createFolder (folder))
    {
        error = "Could not create " + describe (folder, relativeRootText() + juce::File::getSeparatorString() + "Presets");
        return false;
    }

    // The name the copy would be listed under: without a name attribute, its new file's name.
    auto target = folder.getNonexistentChildFile (file.getFileNameWithoutExtension(), ".tlpreset", false);
    const auto listedName = cleanPresetName (xml->hasAttribute ("name") ? xml->getStringAttribute ("name")
                                                                         : target.getFileNameWithoutExtension());
    bool copied = false;
    if (! hasUserPresetNamed (listedName))
    {
        copied = file.copyFileTo (target); // byte for byte
    }
    else
    {
        // Two presets of one name would share one id (favourites, the current preset).
        const auto freeName = firstFreeUserName (listedName);
        auto fileName = copyFileNameFor (freeName);
        if (fileName.isEmpty())
            fileName = file.getFileNameWithoutExtension();
        target = folder.getNonexistentChildFile (fileName, ".tlpreset", false);
        xml->setAttribute ("name", freeName);
        copied = xml->writeTo (target);
    }

    if (! copied)
    {
        error = "Could not copy to " + target.getFullPathName();
        return false;
    }

    if (copiedTo != nullptr)
        *copiedTo = target;
    rescan();
    return true;
}

bool PresetLibrary::isModified() const
{
    if (! getCurrent)
        return false;

    const auto c = getCurrent();
    const auto snapshot = getLoadedSettings();

    for (auto& spec : paramSpecs())
    {
        if (juce::String (spec.id) == "bypass")
            continue;
        const float now = readSetting (c, spec);
        const float then = readSetting (snapshot, spec);
        // The tolerance is 0.1 % of the snapshot value, but at least 0.001. Against 200 a change
        // of 0.1 is ignored (limit 0.2); against 0 the lower bound keeps tiny rounding differences
        // from counting.
        if (std::abs (now - then) > juce::jmax (std::abs (then), 1.0f) * 0.001f)
            return true;
    }
    return false;
}

//==============================================================================
juce::String PresetLibrary::exportChainText() const
{
    PresetInfo meta;
    meta.name = currentName();
    meta.author = "You";

    const auto values = getCurrent ? getCurrent() : Settings();
    const auto text = createPresetXml (values, meta)->toString (juce::XmlElement::TextFormat().singleLine());
    return juce::String (chainMarker) + "\n" + juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool PresetLibrary::importChainText (const juce::String& text, int lockMask)
{
    // JUCE builds clipboard text from the bytes it got without a check; any other use of a
    // string that is not UTF-8 may read past its end.
    if (! hasValidUtf8 (text))
        return false;

    // Text ahead of the marker is ignored, so a chain can be pasted along with lines written above
    // it. Without a marker the payload stays empty and the import is refused.
    const int at = text.indexOf (chainMarker);
    const auto payload = at >= 0 ? text.substring (at + (int) std::strlen (chainMarker)).trim() : juce::String();
    if (payload.isEmpty())
        return false;

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, payload))
        return false;

    const auto xml = parseXmlText (juce::String::createStringFromData (decoded.getData(), (int) decoded.getDataSize()));
    if (! isPresetDocument (xml.get()))
        return false;

    // Nothing has been applied up to here, so each refusal above leaves the settings and the
    // loaded preset untouched.
    auto s = readPresetXml (*xml);
    if (getCurrent)
        s.bypass = getCurrent().bypass; // a pasted chain never changes bypass

    if (apply)
        apply (s, lockMask);

    const auto name = xml->hasAttribute ("name") ? cleanPresetName (xml->getStringAttribute ("name"))
                                                 : juce::String ("Pasted chain");
    // No list entry has an id starting with "pasted:", so the chain is never mistaken for a stored
    // preset, yet isModified still has a snapshot to compare with.
    setLoaded ("pasted:" + name, getCurrent ? getCurrent() : s);
    changed();
    return true;
}

} // namespace tl
