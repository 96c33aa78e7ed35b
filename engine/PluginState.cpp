// Saving and restoring the plug-in state, the A/B slots and the editor's per-instance settings.

#include "TavorlineProcessor.h"

#include "OutsideText.h"
#include "presets/PresetDocument.h"


namespace
{
const juce::Identifier presetProperty ("preset");
const juce::Identifier abSlotProperty ("abSlot");
const juce::Identifier uiScaleProperty ("uiScale");
const juce::Identifier lockMaskProperty ("lockMask");
const juce::Identifier coachSeenProperty ("coachSeen");

std::unique_ptr<juce::XmlElement> namedPresetXml (const tl::Settings& values, const char* name, const char* tag)
{
    tl::PresetInfo info;
    info.name = name;
    auto xml = tl::createPresetXml (values, info);
    xml->setTagName (tag);
    return xml;
}

// JUCE's binary XML wrapping, read the way getXmlFromBinary does, but parsed with our depth
// guard: state blobs come from project files we did not write.
std::unique_ptr<juce::XmlElement> xmlFromBinary (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356) // "VC2!"
        return nullptr;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return nullptr;

    // Bytes that are not UTF-8 would let JUCE's string code read past the copy it makes.
    const auto text = tl::stringFromUtf8 (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    if (! text.has_value())
        return nullptr;
    return tl::parseXmlText (*text);
}

// Takes the children with this tag (letter case ignored) out of the state and returns the first.
// Further copies would stay in the parameter tree, be saved ahead of ours and read back instead.
std::unique_ptr<juce::XmlElement> takeChildrenNamed (juce::XmlElement& xml, const char* tag)
{
    std::unique_ptr<juce::XmlElement> first;
    for (auto* child = xml.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->getTagName().equalsIgnoreCase (tag))
        {
            xml.removeChildElement (child, false);
            if (first == nullptr)
                first.reset (child);
            else
                delete child;
        }
        child = next;
    }
    return first;
}

// Editor settings that make no sense are mended here; the editor still limits the scale. Each
// is read here with the checked readers, and what is kept is text they have read safely.
void mendProperties (juce::XmlElement& xml)
{
    if (xml.hasAttribute (uiScaleProperty))
    {
        const auto scale = tl::readFiniteNumber (xml.getStringAttribute (uiScaleProperty));
        if (! scale.has_value() || *scale <= 0.0)
            xml.setAttribute (uiScaleProperty, 1.0);
    }

    if (xml.hasAttribute (abSlotProperty))
    {
        const int slot = tl::readInt (xml.getStringAttribute (abSlotProperty), 0);
        xml.setAttribute (abSlotProperty, slot == 1 ? 1 : 0);
    }

    if (xml.hasAttribute (lockMaskProperty))
        xml.setAttribute (lockMaskProperty, tl::readInt (xml.getStringAttribute (lockMaskProperty), 0) & 0xf);

    if (xml.hasAttribute (coachSeenProperty))
    {
        const auto text = xml.getStringAttribute (coachSeenProperty);
        xml.setAttribute (coachSeenProperty, tl::readInt (text, 0) != 0 || text.trim().equalsIgnoreCase ("true") ? 1 : 0);
    }
}

// JUCE's parameter tree binds every child whose id names a parameter, whatever its tag, and
// reads its value with JUCE's own number reader. A stored value that is not a finite number
// (or one no double holds) means nothing, so the parameter takes its default; one outside the
// range is limited to it. No other value reaches the host and the editor.
void mendParameterValues (juce::XmlElement& xml)
{
    for (auto* child : xml.getChildIterator())
    {
        const auto* spec = child->hasAttribute ("id") ? tl::findParamSpec (child->getStringAttribute ("id")) : nullptr;
        if (spec == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto stored = tl::readFiniteNumber (child->getStringAttribute ("value"));
        const double value = stored.value_or ((double) tl::defaultValue (*spec));
        const double limited = juce::jlimit ((double) spec->minValue, (double) spec->maxValue, value);
        if (! stored.has_value() || limited != value)
            child->setAttribute ("value", limited);
    }
}
} // namespace

void TavorlineProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    juce::String presetId;
    tl::Settings loaded, other;
    bool haveOther = false;
    int slot = 0;

    {
        const juce::ScopedLock sl (library.stateLock);
        state = apvts.copyState();
        presetId = library.currentId;
        loaded = library.loadedSettings;
        other = otherSlot;
        haveOther = otherValid;
        slot = abSlot;
    }

    state.setProperty (presetProperty, presetId, nullptr);
    state.setProperty (abSlotProperty, slot, nullptr);

    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    xml->addChildElement (namedPresetXml (loaded, "loaded", "LoadedPreset").release());
    if (haveOther)
        xml->addChildElement (namedPresetXml (other, "other", "OtherSlot").release());

    copyXmlToBinary (*xml, destData);
}

void TavorlineProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = xmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // Keep the tree's own type whatever letter case the saved root had.
    xml->setTagName (apvts.state.getType().toString());

    tl::Settings loaded;
    if (const auto child = takeChildrenNamed (*xml, "LoadedPreset"))
        loaded = tl::readPresetXml (*child);

    tl::Settings other;
    bool haveOther = false;
    if (const auto child = takeChildrenNamed (*xml, "OtherSlot"))
    {
        other = tl::readPresetXml (*child);
        haveOther = true;
    }

    mendProperties (*xml);
    mendParameterValues (*xml);
    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const int slot = xml->getIntAttribute (abSlotProperty, 0);
    const auto presetId = xml->getStringAttribute (presetProperty, "factory:Start Here");

    {
        const juce::ScopedLock sl (library.stateLock);
        apvts.replaceState (tree);
        abSlot = slot;
        if (haveOther)
        {
            otherSlot = other;
            otherValid = true;
        }
    }

    library.setLoaded (presetId, loaded);
    undoManager.clearUndoHistory();
}

void TavorlineProcessor::switchSlot (int slot)
{
    if (slot != 0 && slot != 1)
        return;

    tl::Settings stored;
    bool haveStored = false;
    {
        const juce::ScopedLock sl (library.stateLock);
        if (slot == abSlot)
            return;
        stored = otherSlot;
        haveStored = otherValid;
    }

    const auto current = getSettings();

    // A/B compares whole chains: module locks do not apply, bypass and in/out switch too.
    if (haveStored)
        applySettings (stored, 0);

    const juce::ScopedLock sl (library.stateLock);
    otherSlot = current;
    otherValid = true;
    abSlot = slot;
}

void TavorlineProcessor::copyToOtherSlot()
{
    const auto current = getSettings();
    const juce::ScopedLock sl (library.stateLock);
    otherSlot = current;
    otherValid = true;
}

int TavorlineProcessor::getAbSlot() const
{
    const juce::ScopedLock sl (library.stateLock);
    return abSlot;
}

bool TavorlineProcessor::hasOtherSlot() const
{
    const juce::ScopedLock sl (library.stateLock);
    return otherValid;
}

double TavorlineProcessor::getUiScale() const
{
    const juce::ScopedLock sl (library.stateLock);
    return (double) apvts.state.getProperty (uiScaleProperty, 1.0);
}

void TavorlineProcessor::setUiScale (double scale)
{
    const juce::ScopedLock sl (library.stateLock);
    apvts.state.setProperty (uiScaleProperty, scale, nullptr);
}

int TavorlineProcessor::getLockMask() const
{
    const juce::ScopedLock sl (library.stateLock);
    return (int) apvts.state.getProperty (lockMaskProperty, 0);
}

void TavorlineProcessor::setLockMask (int mask)
{
    const juce::ScopedLock sl (library.stateLock);
    apvts.state.setProperty (lockMaskProperty, mask & 0xf, nullptr);
}

bool TavorlineProcessor::getCoachSeen() const
{
    const juce::ScopedLock sl (library.stateLock);
    return (bool) apvts.state.getProperty (coachSeenProperty, false);
}

void TavorlineProcessor::setCoachSeen (bool seen)
{
    const juce::ScopedLock sl (library.stateLock);
    apvts.state.setProperty (coachSeenProperty, seen, nullptr);
}
