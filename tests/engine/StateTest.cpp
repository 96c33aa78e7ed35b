/*
 * Checks that a processor's whole state survives saving and restoring, that refused data leaves it
 * untouched, and that the A/B slots exchange correctly. Most restore tests follow one path: fill
 * or edit a processor, save it to a binary block, often change the block's XML or its raw bytes,
 * then restore it into another instance and compare. Comparing with a second instance matters,
 * because restoring into the one that saved would hide a value that was never written. The last
 * test saves on a second thread while the first one edits, and inspects the blocks only after both
 * have finished.
 */
#include "engine/TavorlineProcessor.h"
#include "engine/presets/FactoryPresets.h"
#include "engine/presets/PresetDocument.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace tl;
using tl::test::differences;

namespace
{
juce::MemoryBlock saveState (TavorlineProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (TavorlineProcessor& p, const juce::MemoryBlock& block)
{
    // The host interface takes the size as an int, hence the cast.
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Gives null when the block's header or text is not accepted, so a caller that is not sure of its
// block has to check before using the result.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The inverse of xmlOf: together they let a test take a saved block apart, change the tree and
// pack it again with a correct header and length.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Everything a restore may change, to prove that a refused one changed nothing.
struct Snapshot
{
    Settings params, other, loaded;
    bool otherValid;
    int slot;
    juce::String presetId;
    // An accepted restore leaves nothing to undo, so an undo step that is still there shows that
    // the refused data did not get as far as clearing the history.
    bool canUndo;
    double uiScale;
    int lockMask;

    explicit Snapshot (TavorlineProcessor& p)
        : params (p.getSettings()), other (p.otherSlot), loaded (p.library.getLoadedSettings()),
          otherValid (p.hasOtherSlot()), slot (p.getAbSlot()), presetId (p.library.getCurrentId()),
          canUndo (p.undoManager.canUndo()), uiScale (p.getUiScale()), lockMask (p.getLockMask())
    {
    }

    // Takes a second snapshot and compares it member by member. The checks do not stop at the
    // first mismatch, so one run shows every part that changed, and the label tells which input
    // did it.
    void expectSame (TavorlineProcessor& p, const std::string& label) const
    {
        const Snapshot now (p);
        EXPECT_TRUE (differences (now.params, params).empty()) << label;
        EXPECT_TRUE (differences (now.other, other).empty()) << label;
        EXPECT_TRUE (differences (now.loaded, loaded).empty()) << label;
        EXPECT_EQ (now.otherValid, otherValid) << label;
        EXPECT_EQ (now.slot, slot) << label;
        EXPECT_EQ (now.presetId, presetId) << label;
        EXPECT_EQ (now.canUndo, canUndo) << label;
        EXPECT_EQ (now.uiScale, uiScale) << label;
        EXPECT_EQ (now.lockMask, lockMask) << label;
    }
};

// The test framework builds a new fixture for each test, so every test starts with its own
// untouched processor.
class State : public test::TempHomeTest
{
protected:
    TavorlineProcessor processor;

    // A processor with something in every part of its state and an undo step to lose.
    void fillState()
    {
        processor.apvts.copyState(); // the first flush only creates the values; later ones record undo
        processor.library.loadPreset (processor.library.indexOfId ("factory:Warm Lead"), 0);
        test::setParameter (processor, "dyn_macro", 71);          // modified against the preset
        // The first switch stores the live values as the other slot and keeps them live. The edits
        // that follow reach only slot 1, so the two slots differ and a restore that mixed them up
        // would be noticed.
        processor.switchSlot (1);
        test::setParameter (processor, "spc_rvb_time", 3.3f);
        test::setParameter (processor, "tone_char", 4);
        test::setParameter (processor, "bypass", 1);
        processor.setUiScale (1.25);
        // 5 is binary 0101, so bits 0 and 2 are set and 1 and 3 are clear; a mask that was lost or
        // shifted could not pass for it.
        processor.setLockMask (5);
        processor.setCoachSeen (true);

        Settings edit = processor.getSettings();
        edit.fin_width = 150;
        processor.applySettings (edit, 0);
        processor.apvts.copyState(); // flushes the parameters into the tree, which records undo
        // Closes the recorded step, so later changes are not merged into it.
        processor.undoManager.beginNewTransaction();
    }
};
} // namespace

TEST_F (State, SaveThenRestoreReproducesEverything)
{
    fillState();
    const auto block = saveState (processor);

    TavorlineProcessor fresh;
    restore (fresh, block);

    EXPECT_TRUE (differences (fresh.getSettings(), processor.getSettings()).empty());
    EXPECT_EQ (fresh.getAbSlot(), 1);
    EXPECT_TRUE (fresh.hasOtherSlot());
    EXPECT_TRUE (differences (fresh.otherSlot, processor.otherSlot, false).empty());
    EXPECT_EQ (fresh.library.getCurrentId(), "factory:Warm Lead");
    EXPECT_EQ (fresh.library.currentName(), "Warm Lead");
    EXPECT_TRUE (differences (fresh.library.getLoadedSettings(), processor.library.getLoadedSettings(), false).empty());
    EXPECT_TRUE (fresh.library.isModified());
    EXPECT_EQ (fresh.getUiScale(), 1.25);
    EXPECT_EQ (fresh.getLockMask(), 5);
    EXPECT_TRUE (fresh.getCoachSeen());
    // The source had an undo step. Neither that history nor the restore itself may show up as
    // something to undo in the new instance.
    EXPECT_FALSE (fresh.undoManager.canUndo());
    EXPECT_FALSE (fresh.undoManager.canRedo());

    // And once more: what a restored instance saves restores the same.
    TavorlineProcessor third;
    // Compared with the first processor rather than with fresh, so a loss on either trip shows.
    restore (third, saveState (fresh));
    EXPECT_TRUE (differences (third.getSettings(), processor.getSettings()).empty());
    EXPECT_EQ (third.getAbSlot(), 1);
    EXPECT_TRUE (third.library.isModified());
}

TEST_F (State, LayoutOfTheSavedBlock)
{
    fillState();
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const char*> (block.getData());

    // 8 bytes of header and the final zero make 9, so a block holding any text is longer. The
    // reads below depend on this, which is why it is an ASSERT.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The length field counts the text alone: the block size less the 8 header bytes and the
    // terminating zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Tavorline");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "factory:Warm Lead");
    EXPECT_EQ (xml->getIntAttribute ("abSlot"), 1);
    EXPECT_EQ (xml->getDoubleAttribute ("uiScale"), 1.25);
    EXPECT_EQ (xml->getIntAttribute ("lockMask"), 5);

    // JUCE's own children first, one per parameter (in JUCE's order), then ours.
    ASSERT_EQ (xml->getNumChildElements(), 58 + 2);
    // Collected in a set because the order of the PARAM children belongs to JUCE; only the
    // presence of every id is checked.
    std::set<juce::String> ids;
    for (int i = 0; i < 58; ++i)
    {
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
        ids.insert (xml->getChildElement (i)->getStringAttribute ("id"));
    }
    for (auto& spec : paramSpecs())
        EXPECT_EQ (ids.count (spec.id), 1u) << spec.id;

    // The parameters fill indices 0 to 57, so the two preset children sit at 58 and 59. The child
    // count asserted above keeps these pointers from being null.
    auto* loaded = xml->getChildElement (58);
    auto* other = xml->getChildElement (59);
    EXPECT_EQ (loaded->getTagName(), "LoadedPreset");
    EXPECT_EQ (other->getTagName(), "OtherSlot");
    EXPECT_EQ (loaded->getStringAttribute ("name"), "loaded");
    EXPECT_EQ (other->getStringAttribute ("name"), "other");
    for (auto* child : { loaded, other })
    {
        // An attribute that is missing also reads as an empty string, so this accepts either form.
        EXPECT_EQ (child->getStringAttribute ("author"), "");
        EXPECT_EQ (child->getStringAttribute ("tags"), "");
        EXPECT_EQ (child->getStringAttribute ("note"), "");
        // One fewer than the 58 parameters of the root.
        EXPECT_EQ (child->getNumChildElements(), 57);
    }
    EXPECT_EQ (readPresetXml (*loaded).dyn_char, 3); // Warm Lead

    // No other slot yet: no OtherSlot child.
    TavorlineProcessor fresh;
    // 58 parameters and the LoadedPreset child make 59.
    EXPECT_EQ (xmlOf (saveState (fresh))->getNumChildElements(), 59);
}

TEST_F (State, RefusedDataChangesNothing)
{
    fillState();
    const auto good = saveState (processor);

    TavorlineProcessor target;
    target.apvts.copyState(); // the first flush only creates the values; later ones record undo
    // The target gets values, a scale and a preset id that differ from those in the good block, so
    // a refused restore that applied part of it would be visible.
    test::setParameter (target, "dyn_macro", 13);
    target.switchSlot (1);
    target.setUiScale (0.8);
    target.library.setLoaded ("user:Mine", target.getSettings());
    Settings edit;
    edit.fin_width = 150;
    target.applySettings (edit, 0);
    target.apvts.copyState();
    target.undoManager.beginNewTransaction();
    // Without a step to lose, the canUndo comparison in the snapshot would prove nothing.
    ASSERT_TRUE (target.undoManager.canUndo());
    const Snapshot before (target);

    auto other = xmlOf (good);
    // The markup stays intact and the header is written anew, so the name of the root is the only
    // ground for refusing this block.
    other->setTagName ("SomethingElse");
    const auto otherRoot = blobOf (*other);

    // Both arrays have a valid magic and well-formed text; only the length is wrong. The four
    // bytes of -1 read as 0xffffffff, which is -1 as a signed int.
    const char zeroLength[] = { 'V', 'C', '2', '!', 0, 0, 0, 0, '<', 'a', '/', '>', 0 };
    const char negativeLength[] = { 'V', 'C', '2', '!', -1, -1, -1, -1, '<', 'a', '/', '>', 0 };

    struct Case { std::string label; const void* data; int size; };
    // The cases hold raw pointers and own no data, so the blocks and arrays they point to must
    // outlive the loop at the end.
    std::vector<Case> cases {
        { "null", nullptr, 100 },
        { "zero size", good.getData(), 0 },
        { "eight bytes", good.getData(), 8 },
        { "zero length", zeroLength, (int) sizeof (zeroLength) },
        { "negative length", negativeLength, (int) sizeof (negativeLength) },
        { "another root", otherRoot.getData(), (int) otherRoot.getSize() },
    };

    // Every truncation that cuts into the XML text.
    std::vector<juce::MemoryBlock> damaged;
    // Sizes run 9, 46, 83 and so on, from a block without any whole text up to nearly the full
    // length.
    for (size_t size = 9; size + 2 < good.getSize(); size += 37)
        cases.push_back ({ "truncated to " + std::to_string (size), good.getData(), (int) size });
    // Cutting one byte would remove only the terminating zero. The second takes the last character
    // of the text, which leaves the closing tag unfinished.
    cases.push_back ({ "truncated by two", good.getData(), (int) good.getSize() - 2 });

    // Broken markup in the middle, a wrong magic, a text that is not XML.
    for (auto offset : { (size_t) 0, (size_t) 8, good.getSize() / 2 })
    {
        juce::MemoryBlock copy (good);
        auto* p = static_cast<char*> (copy.getData());
        // Offset 0 damages one letter of the magic. Offset 8 is where the text begins, and the
        // last offset lies in its middle; there eight '<' in a row cannot be parsed.
        if (offset == 0)
            p[1] = 'X';
        else
            for (size_t i = offset; i < offset + 8; ++i)
                p[i] = '<';
        damaged.push_back (copy);
    }
    // Pointers are taken only once damaged has stopped growing: a push_back that reallocates may
    // copy the blocks and free the memory an earlier pointer refers to.
    for (auto& d : damaged)
        cases.push_back ({ "damaged", d.getData(), (int) d.getSize() });

    // One target goes through all the cases and is compared with the same snapshot each time.
    // After a failure, the first label reported is the input that did it, as later cases inherit
    // the change.
    for (auto& c : cases)
    {
        target.setStateInformation (c.data, c.size);
        before.expectSame (target, c.label);
    }
}

TEST_F (State, RandomByteDamageNeverCrashes)
{
    fillState();
    const auto good = saveState (processor);
    // A fixed seed repeats the same damage on every run, so a failing round can be reproduced.
    std::mt19937 rng (7);

    for (int round = 0; round < 60; ++round)
    {
        juce::MemoryBlock copy (good);
        auto* p = static_cast<unsigned char*> (copy.getData());
        // Four random positions over the whole block: the damage may fall in the header, the
        // markup or a value, and the block may be refused or accepted. The checks below have to
        // hold in both cases.
        for (int k = 0; k < 4; ++k)
            p[std::uniform_int_distribution<size_t> (0, copy.getSize() - 1) (rng)] = (unsigned char) rng();

        TavorlineProcessor target;
        restore (target, copy);
        // Whatever was accepted is a usable state.
        const auto s = target.getSettings();
        for (auto& spec : paramSpecs())
        {
            // A NaN fails both comparisons, so this pair also catches values that are not numbers.
            EXPECT_GE (readSetting (s, spec), spec.minValue);
            EXPECT_LE (readSetting (s, spec), spec.maxValue);
        }
        EXPECT_TRUE (target.getAbSlot() == 0 || target.getAbSlot() == 1);
        EXPECT_FALSE (target.undoManager.canUndo());
    }
}

TEST_F (State, RootTagLetterCaseIsIgnored)
{
    fillState();
    auto xml = xmlOf (saveState (processor));
    xml->setTagName ("TAVORLINE");

    TavorlineProcessor target;
    restore (target, blobOf (*xml));
    EXPECT_TRUE (differences (target.getSettings(), processor.getSettings()).empty());
    // The restored tree must take the processor's own type name, not the spelling it came with, or
    // the next save would write the foreign one.
    EXPECT_EQ (target.apvts.state.getType().toString(), "Tavorline");
    EXPECT_EQ (xmlOf (saveState (target))->getTagName(), "Tavorline");
}

TEST_F (State, MissingPartsUseTheirDefaultsAndKeepTheOtherSlot)
{
    fillState();
    auto xml = xmlOf (saveState (processor));
    // The flag makes removeChildElement delete the child as well as detach it.
    for (auto* tag : { "LoadedPreset", "OtherSlot" })
        xml->removeChildElement (xml->getChildByName (tag), true);
    xml->removeAttribute ("preset");
    xml->removeAttribute ("abSlot");

    TavorlineProcessor target;
    test::setParameter (target, "dyn_macro", 99);
    // Stores the values with dyn_macro at 99 as the other slot and moves to slot 1, so both the
    // return to slot 0 and the survival of the other slot can be told from a fresh instance.
    target.switchSlot (1);
    const auto storedOther = target.otherSlot;
    target.library.setLoaded ("user:Mine", target.getSettings());

    restore (target, blobOf (*xml));
    EXPECT_EQ (target.getAbSlot(), 0);
    EXPECT_EQ (target.library.getCurrentId(), "factory:Start Here");
    EXPECT_TRUE (differences (target.library.getLoadedSettings(), Settings()).empty());
    // The modified mark now compares against the defaults.
    EXPECT_EQ (target.library.isModified(), ! differences (target.getSettings(), Settings(), false).empty());
    // Unlike the slot number, the preset id and the loaded values, a missing other slot is not
    // reset: the one the target already had stays.
    EXPECT_TRUE (target.hasOtherSlot());
    EXPECT_TRUE (differences (target.otherSlot, storedOther).empty());
}

TEST_F (State, NonsenseEditorPropertiesAreMendedOnReading)
{
    const auto base = xmlOf (saveState (processor));

    struct Case { const char* uiScale; const char* abSlot; const char* lockMask; double scale; int slot; int mask; };
    // A scale has to be finite and above zero, or it becomes 1.0. A slot other than 0 or 1 becomes
    // 0. The mask keeps its low four bits: 255 gives 15, 16 gives 0, and -1, with all bits set,
    // gives 15.
    const Case cases[] = {
        { "nan", "7", "255", 1.0, 0, 15 },
        { "-1", "-1", "16", 1.0, 0, 0 },
        { "0", "1", "5", 1.0, 1, 5 },
        { "inf", "2", "-1", 1.0, 0, 15 },
        { "abc", "0", "9", 1.0, 0, 9 },
        { "3.0", "1", "3", 3.0, 1, 3 },          // finite scales are kept; the editor limits them
        { "0.1", "1", "0", 0.1, 1, 0 },
    };

    for (auto& c : cases)
    {
        auto xml = std::make_unique<juce::XmlElement> (*base);
        // Set as text, so that values such as "abc" can be stored, which no numeric setter would
        // write.
        xml->setAttribute ("uiScale", c.uiScale);
        xml->setAttribute ("abSlot", c.abSlot);
        xml->setAttribute ("lockMask", c.lockMask);

        TavorlineProcessor target;
        restore (target, blobOf (*xml));
        EXPECT_EQ (target.getUiScale(), c.scale) << c.uiScale;
        EXPECT_EQ (target.getAbSlot(), c.slot) << c.abSlot;
        EXPECT_EQ (target.getLockMask(), c.mask) << c.lockMask;
    }
}

TEST_F (State, StoredParameterValuesThatAreNotNumbersBecomeDefaults)
{
    test::setParameter (processor, "dyn_macro", 70);
    test::setParameter (processor, "tone_low", 5);
    auto xml = xmlOf (saveState (processor));
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (child->getStringAttribute ("id") == "dyn_macro")
            child->setAttribute ("value", "nan");
        if (child->getStringAttribute ("id") == "tone_low")
            child->setAttribute ("value", "-inf");
    }

    TavorlineProcessor target;
    restore (target, blobOf (*xml));
    // The stored 70 and 5 are replaced by the defaults 40 and 0. For -inf this means the default
    // too, not the lower end of the range.
    EXPECT_EQ (test::parameterValue (target, "dyn_macro"), 40.0f);
    EXPECT_EQ (test::parameterValue (target, "tone_low"), 0.0f);
    // Looks at the normalised value as well, since a NaN would pass through the conversion and
    // reach the host.
    EXPECT_TRUE (std::isfinite (target.apvts.getParameter ("dyn_macro")->getValue()));
}

TEST_F (State, EditorPropertiesAreStoredUnchanged)
{
    EXPECT_EQ (processor.getUiScale(), 1.0);
    EXPECT_EQ (processor.getLockMask(), 0);
    EXPECT_FALSE (processor.getCoachSeen());

    processor.setUiScale (3.0);
    EXPECT_EQ (processor.getUiScale(), 3.0);
    // The setter drops everything above the low four bits, while the scale of 3.0 above is kept as
    // given.
    processor.setLockMask (0xff);
    EXPECT_EQ (processor.getLockMask(), 0xf);
    EXPECT_FALSE (processor.undoManager.canUndo());
}

//==============================================================================
TEST_F (State, FirstSwitchStoresTheSlotThenSwitchesExchange)
{
    const auto initial = processor.getSettings();

    // With no other slot yet there is nothing to exchange: the live values are stored and stay
    // live, and only the slot number changes.
    processor.switchSlot (1);
    EXPECT_TRUE (differences (processor.getSettings(), initial).empty());
    EXPECT_EQ (processor.getAbSlot(), 1);
    EXPECT_TRUE (processor.hasOtherSlot());
    EXPECT_TRUE (differences (processor.otherSlot, initial).empty());

    test::setParameter (processor, "dyn_macro", 80);
    test::setParameter (processor, "bypass", 1);
    test::setParameter (processor, "in_gain", 6);
    const auto edited = processor.getSettings();

    // From now on a switch is an exchange: the edited values move to the other slot as the stored
    // ones become live.
    processor.switchSlot (0);
    EXPECT_TRUE (differences (processor.getSettings(), initial).empty());
    EXPECT_TRUE (differences (processor.otherSlot, edited).empty());
    EXPECT_EQ (processor.getAbSlot(), 0);

    // The same slot again, or a slot that does not exist: nothing.
    processor.switchSlot (0);
    // Numbers outside 0 and 1 are ignored rather than clamped; a clamped 2 would switch to slot 1.
    processor.switchSlot (2);
    processor.switchSlot (-1);
    EXPECT_TRUE (differences (processor.getSettings(), initial).empty());
    EXPECT_EQ (processor.getAbSlot(), 0);

    processor.switchSlot (1);
    EXPECT_TRUE (differences (processor.getSettings(), edited).empty());
}

TEST_F (State, CopyToOtherSlotKeepsTheLiveSlot)
{
    test::setParameter (processor, "tone_air", 5);
    processor.copyToOtherSlot();
    EXPECT_EQ (processor.getAbSlot(), 0);
    EXPECT_TRUE (processor.hasOtherSlot());
    EXPECT_EQ (processor.otherSlot.tone_air, 5.0f);

    // The copy is independent of the live values: after this edit the other slot still holds 5,
    // and the switch exchanges 5 and -5.
    test::setParameter (processor, "tone_air", -5);
    processor.switchSlot (1);
    EXPECT_EQ (processor.getSettings().tone_air, 5.0f);
    EXPECT_EQ (processor.otherSlot.tone_air, -5.0f);
}

TEST_F (State, LocksApplyToPresetsButNotToAB)
{
    processor.setLockMask (1); // Dynamics
    test::setParameter (processor, "dyn_macro", 5);
    processor.switchSlot (1);                                                   // B = A for now
    // With mask 1 the preset's dyn_macro is held back and 5 stays, while tone_char comes from the
    // preset as 3.
    processor.library.loadPreset (processor.library.indexOfId ("factory:Shout Vocal"), processor.getLockMask());
    EXPECT_EQ (processor.getSettings().dyn_macro, 5.0f);                        // kept by the lock
    EXPECT_EQ (processor.getSettings().tone_char, 3);

    test::setParameter (processor, "dyn_macro", 90);
    // The lock is still set here. If switching respected it, dyn_macro would stay at 90 instead of
    // returning to slot 0's 5.
    processor.switchSlot (0);
    EXPECT_EQ (processor.getSettings().dyn_macro, 5.0f);
    EXPECT_EQ (processor.getSettings().tone_char, 0);
    processor.switchSlot (1);
    EXPECT_EQ (processor.getSettings().dyn_macro, 90.0f);                       // A/B ignores the lock
}

// The host saves on its own thread while the editor works: every saved block holds a preset
// id with its own snapshot and one of the scales that were set, never a torn mix.
TEST_F (State, SavingOnAnotherThreadWhileTheEditorWorks)
{
    std::atomic<bool> done { false };
    std::atomic<int> saved { 0 };
    std::vector<juce::MemoryBlock> blocks;

    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Keeps at most 40 blocks to limit memory; saving goes on after that, so the
            // contention lasts as long as the edits.
            if (blocks.size() < 40)
                blocks.push_back (block);
            ++saved;
        }
    });

    // Keep editing until the host thread has saved a few times, however the threads are scheduled.
    for (int i = 0; i < 2000 || saved.load() < 10; ++i)
    {
        const int row = i % numFactoryPresets;
        // Id and values are handed over in one call, so a save must see both from the same row.
        processor.library.setLoaded (juce::String ("factory:") + factoryPresets[row].name, factorySettings (row));
        // Cycles through 1.0, 1.25, 1.5 and 1.75, which a double holds exactly, so they can be
        // compared with == below.
        processor.setUiScale (1.0 + (i % 4) * 0.25);
        processor.setLockMask (i % 16);
        processor.copyToOtherSlot();
        if (i % 100 == 0)
            std::this_thread::yield();
    }
    // Order matters: the flag ends the host's loop, and join must return before blocks is read, as
    // the vector has no lock of its own.
    done = true;
    host.join();

    ASSERT_FALSE (blocks.empty());
    for (auto& block : blocks)
    {
        TavorlineProcessor target;
        restore (target, block);
        // The library index serves as the factory row too, so this relies on the library listing
        // the factory presets first and in table order.
        const int index = target.library.indexOfId (target.library.getCurrentId());
        ASSERT_GE (index, 0);
        EXPECT_TRUE (differences (target.library.getLoadedSettings(), factorySettings (index), false).empty());
        const double scale = target.getUiScale();
        EXPECT_TRUE (scale == 1.0 || scale == 1.25 || scale == 1.5 || scale == 1.75) << scale;
    }
}
