#pragma once

#include "../Settings.h"
#include "FactoryPresets.h"
#include "PresetDocument.h"

#include <juce_core/juce_core.h>
#include <functional>

namespace tl
{

// The processor's store of presets: the factory table followed by the user's preset files,
// the favourites, and which preset was loaded last with the values it produced. It never
// touches parameters itself: it reads and writes them through the processor's callbacks.
//
// Message thread, except setLoaded, getCurrentId and getLoadedSettings, which the host may
// call from its own thread while saving or restoring the plug-in state.
class PresetLibrary
{
public:
    PresetLibrary();

    std::function<Settings()> getCurrent;
    std::function<void (const Settings&, int lockMask)> apply;
    std::function<void()> onChanged; // may be called on any thread

    juce::Array<PresetInfo> presets;
    juce::StringArray favourites;

    // Written under stateLock; read them from another thread through the getters below.
    juce::String currentId { "factory:Start Here" };
    Settings loadedSettings;

    // Shared with the processor's A/B slots and editor properties: a state save on the host's
    // thread sees those and the loaded preset as one consistent picture. Held only for copies,
    // never while calling out, never on the audio thread.
    juce::CriticalSection stateLock;

    // Marks a preset as loaded with the values it had, without a change notification.
    void setLoaded (const juce::String& id, const Settings& values);
    juce::String getCurrentId() const;
    Settings getLoadedSettings() const;

    void rescan();
    // A user file that can no longer be read as a preset changes nothing: the answer is false
    // with a message for the user, and the list is rescanned so the entry leaves it. An index
    // outside the list gives false with no message.
    bool loadPreset (int index, int lockMask, juce::String& error);
    bool loadPreset (int index, int lockMask);
    // The values an entry would load; the defaults for a user file that can not be read.
    Settings settingsForPreset (const PresetInfo& entry) const;
    // Passes over members of the category that can not be read, as loadPreset drops them.
    void stepPreset (int delta, int lockMask);
    int indexOfId (const juce::String& id) const;
    juce::String currentName() const;

    bool isFavourite (const PresetInfo& entry) const;
    // Returns false with a message when favourites.txt could not be written; the list then
    // keeps what is on disk.
    bool toggleFavourite (const PresetInfo& entry, juce::String& error);
    bool toggleFavourite (const PresetInfo& entry);
    bool saveFavourites (juce::String& error);
    bool saveFavourites();
    void loadFavourites();

    // Writes into the file of the user preset that has the name already, when there is one, so
    // one name stays one preset; otherwise into userPresetFile.
    bool saveUserPreset (const juce::String& name, const juce::String& tags, const juce::String& note, juce::String& error);
    // The file saveUserPreset would write for a typed name; File() when the name leaves none.
    juce::File saveTarget (const juce::String& typedName) const;

    // Copies a preset into the preset folder. A copy whose name another user preset has already
    // is renamed to the first free "name 2", "name 3", ... (its file named to match), since
    // the name is its id. copiedTo, when given, receives the new file.
    bool importPresetFile (const juce::File& file, juce::String& error, juce::File* copiedTo = nullptr);
    bool isModified() const;

    juce::String exportChainText() const;
    bool importChainText (const juce::String& text, int lockMask);

private:
    void changed();
    bool hasUserPresetNamed (const juce::String& name) const;
    juce::String firstFreeUserName (const juce::String& name) const;

    JUCE_DECLARE_NON_COPYABLE (PresetLibrary)
};

// Documents/"Brevik Audio"/"Tavorline"; File() when neither a Documents nor a home folder is known.
juce::File presetRoot();
// presetRoot/"Presets"; File() when the root is unknown.
juce::File presetsFolder();
// The file saveUserPreset writes for a typed name: the preset folder's legal file name for
// the trimmed name plus ".tlpreset". File() when the name leaves no file name or the folder
// is unknown. Different names can map to one file.
juce::File userPresetFile (const juce::String& typedName);

// presetRoot/"favourites.txt"; File() when the root is unknown.
juce::File favouritesFile();

// The root for a given Documents and home folder: Documents first, else home, else File().
juce::File presetRootFrom (const juce::File& documents, const juce::File& home);

// All "*.tlpreset" files below folder (letter case ignored), sorted by full path ignoring
// letter case. Linked folders are followed once each, so link cycles end.
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

} // namespace tl
