// Damaged and hostile text from a host's project, a preset file, the clipboard or a typed value,
// each through the entry point that receives it. Every input here once crashed, hung or
// poisoned the plug-in; the fixtures keep their shapes.

#include "engine/TavorlineProcessor.h"
#include "engine/presets/PresetDocument.h"
#include "support/Fixtures.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace tl;
using tl::test::differences;
using tl::test::fixture;

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::String chainOf (const juce::String& document)
{
    return "Tavorline chain v1\n" + juce::Base64::toBase64 (document.toRawUTF8(), document.getNumBytesAsUTF8());
}

class HostileInput : public test::TempHomeTest
{
protected:
    TavorlineProcessor processor;

    void SetUp() override
    {
        test::setParameter (processor, "dyn_macro", 66);
        test::setParameter (processor, "bypass", 1);
        processor.library.setLoaded ("factory:Warm Lead", processor.getSettings());
        before = processor.getSettings();
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void restoreXml (const juce::String& text) { restore (test::stateBlockOf (bytesOf (text))); }

    // A refused input changes nothing that a restore or a paste could change.
    void expectUnchanged (const std::string& label)
    {
        EXPECT_TRUE (differences (processor.getSettings(), before).empty()) << label;
        EXPECT_EQ (processor.library.getCurrentId(), "factory:Warm Lead") << label;
    }

    // A preset document refused as a file's text, as a pasted chain, and in each state text.
    void expectRefusedEverywhere (const char* presetFixture, std::initializer_list<juce::String> states)
    {
        const auto document = fixture (presetFixture).toString();
        EXPECT_EQ (parseXmlText (document), nullptr) << presetFixture;
        EXPECT_FALSE (processor.library.importChainText (chainOf (document), 0)) << presetFixture;
        for (auto& state : states)
            restoreXml (state);
        expectUnchanged (presetFixture);
    }

    // What the host and the editor may see of every parameter.
    void expectEveryParameterFiniteAndInRange()
    {
        for (auto& spec : paramSpecs())
        {
            const float normalised = processor.apvts.getParameter (spec.id)->getValue();
            const float raw = test::parameterValue (processor, spec.id);
            EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << spec.id << " " << normalised;
            EXPECT_TRUE (raw >= spec.minValue && raw <= spec.maxValue) << spec.id << " " << raw;
        }
    }

    Settings before;
};
} // namespace

TEST_F (HostileInput, StateTextThatIsNotUtf8IsRefused)
{
    restore (fixture ("state-cut-utf8.bin"));
    expectUnchanged ("fixture");

    // Bad bytes inside a state the product wrote; the processor moves on after the save, so a
    // restore that went through would show.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    test::setParameter (processor, "dyn_macro", 10);
    before = processor.getSettings();

    const juce::String text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const auto at = (size_t) text.indexOf ("factory:Warm Lead") + 10;
    for (const char* bad : { "\xc3", "\xe2\x82", "\xf0\x9f\x8e", "\x80", "\xff" })
    {
        juce::MemoryOutputStream damaged;
        damaged.write (text.toRawUTF8(), at);
        damaged.write (bad, std::strlen (bad));
        damaged.write (text.toRawUTF8() + at, text.getNumBytesAsUTF8() - at);
        restore (test::stateBlockOf (damaged.getMemoryBlock()));
        expectUnchanged (juce::String::toHexString (bad, (int) std::strlen (bad)).toStdString());
    }

    // Valid UTF-8 that JUCE's writer would have escaped still reads.
    restoreXml (juce::String::fromUTF8 ("<Tavorline preset=\"user:Caf\xc3\xa9\"/>"));
    EXPECT_EQ (processor.library.getCurrentId(), juce::String::fromUTF8 ("user:Caf\xc3\xa9"));
}

TEST_F (HostileInput, ClipboardTextThatIsNotUtf8IsRefused)
{
    auto& library = processor.library;
    EXPECT_FALSE (library.importChainText (test::fixtureAsUncheckedText ("chain-cut-utf8.txt"), 0));
    expectUnchanged ("fixture");

    // The same chain without the cut-off bytes pastes.
    const auto bytes = fixture ("chain-cut-utf8.txt");
    ASSERT_TRUE (library.importChainText (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                                  (int) bytes.getSize() - 2), 0));
    EXPECT_EQ (processor.getSettings().dyn_macro, 55.0f);
    EXPECT_EQ (library.getCurrentId(), "pasted:Cut");
}

TEST_F (HostileInput, ProcessingInstructionInsideAnElementIsRefusedEverywhere)
{
    const auto file = tempHome.home().getChildFile ("pi.tlpreset");
    ASSERT_TRUE (file.replaceWithData (fixture ("preset-instruction-in-element.tlpreset").getData(),
                                       fixture ("preset-instruction-in-element.tlpreset").getSize()));
    EXPECT_EQ (parseXmlFile (file), nullptr);
    juce::String error;
    EXPECT_FALSE (processor.library.importPresetFile (file, error));
    EXPECT_EQ (error, "pi.tlpreset is not a Tavorline preset.");

    expectRefusedEverywhere ("preset-instruction-in-element.tlpreset",
                             { "<Tavorline><?x?>b</Tavorline>", "<Tavorline><LoadedPreset><?x?>b</LoadedPreset></Tavorline>" });
}

TEST_F (HostileInput, DoctypeIsRefusedEverywhere)
{
    expectRefusedEverywhere ("preset-doctype-entity.tlpreset",
                             { "<!DOCTYPE Tavorline [<!ENTITY e \"&e;\">]><Tavorline preset=\"&e;\"/>" });
}

TEST_F (HostileInput, NestingHiddenByACommentInAStartTagIsRefused)
{
    // A host's state has no size limit: the depth that overflowed the stack.
    const auto deep = juce::String::repeatedString ("<a>", 20000);
    expectRefusedEverywhere ("preset-comment-in-start-tag.tlpreset",
                             { "<Tavorline <!-- \" -->>" + deep + "</Tavorline>",
                               "<Tavorline><LoadedPreset <!-- ' -->>" + deep + "</LoadedPreset></Tavorline>" });

    // A comment in a shallow start tag is read as JUCE reads it.
    const auto shallow = parseXmlText ("<TavorlinePreset <!-- \" --> name=\"Kept\"><Param id=\"dyn_macro\" value=\"12\"/></TavorlinePreset>");
    ASSERT_NE (shallow, nullptr);
    EXPECT_EQ (shallow->getStringAttribute ("name"), "Kept");
    EXPECT_EQ (readPresetXml (*shallow).dyn_macro, 12.0f);
}

TEST_F (HostileInput, EveryChildThatNamesAParameterIsMended)
{
    restore (test::stateBlockOf (fixture ("state-bound-non-param-child.xml")));
    expectEveryParameterFiniteAndInRange();
    EXPECT_EQ (test::parameterValue (processor, "in_gain"), 0.0f);      // nan: the default
    EXPECT_EQ (test::parameterValue (processor, "dyn_macro"), 100.0f);  // limited to the range
    EXPECT_EQ (test::parameterValue (processor, "tone_low"), 0.0f);     // -inf: the default
    EXPECT_EQ (test::parameterValue (processor, "tone_mid"), 3.5f);
    EXPECT_TRUE (std::isfinite (processor.getSettings().in_gain));

    // The values the tree holds now are the mended ones, so a save carries no nan further.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_FALSE (juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9)
                      .containsIgnoreCase ("nan"));
}

TEST_F (HostileInput, AttributesGivenTwiceAreRefused)
{
    // The tree would play the first value and save the last one.
    restore (test::stateBlockOf (fixture ("state-duplicate-attribute.xml")));
    expectUnchanged ("duplicate value");
    EXPECT_EQ (parseXmlText ("<TavorlinePreset name=\"a\" name=\"b\"/>"), nullptr);
}

TEST_F (HostileInput, OnlyTheFirstSlotChildIsReadAndNoneStaysInTheTree)
{
    restore (test::stateBlockOf (fixture ("state-second-slot-child.xml")));
    ASSERT_TRUE (processor.hasOtherSlot());
    EXPECT_EQ (processor.otherSlot.dyn_macro, 10.0f);
    EXPECT_EQ (processor.library.getLoadedSettings().dyn_macro, 40.0f);

    // A second copy left in the tree would be saved ahead of ours and read back instead.
    EXPECT_FALSE (processor.apvts.state.getChildWithName ("OtherSlot").isValid());
    EXPECT_FALSE (processor.apvts.state.getChildWithName ("loadedpreset").isValid());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TavorlineProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh.otherSlot.dyn_macro, 10.0f);
    EXPECT_EQ (fresh.library.getLoadedSettings().dyn_macro, 40.0f);
}

TEST_F (HostileInput, ExponentsNoDoubleHoldsGiveTheDefault)
{
    restore (test::stateBlockOf (fixture ("state-long-exponent.xml")));
    expectEveryParameterFiniteAndInRange();
    EXPECT_EQ (test::parameterValue (processor, "in_gain"), 0.0f);
    EXPECT_EQ (test::parameterValue (processor, "dyn_macro"), 40.0f);
    EXPECT_EQ (test::parameterValue (processor, "tone_mid_freq"), 500.0f);
    EXPECT_EQ (processor.getUiScale(), 1.0);

    const auto preset = readPresetXml (*parseXmlText (fixture ("preset-long-exponent.tlpreset").toString()));
    EXPECT_EQ (preset.in_gain, 0.0f);
    EXPECT_EQ (preset.dyn_macro, 40.0f);
    EXPECT_EQ (preset.tone_mid_freq, 500.0f);

    // Typed into a value field, for every parameter.
    for (auto& spec : paramSpecs())
        if (spec.kind == kindFloat)
            for (const char* text : { "1e4000030517", "-1e-4000030517", " 1e4000030517 dB", "1e4000030517k" })
                EXPECT_EQ (textToValue (spec, text), defaultValue (spec)) << spec.id << " " << text;
    for (const char* text : { "dark 1e4000030517", "Bright 1e-4000030517 %" })
        EXPECT_EQ (textToValue (*findParamSpec ("spc_tone"), text), 0.0f) << text;
    EXPECT_EQ (textToValue (*findParamSpec ("spc_tone"), "dark 1e1"), -10.0f);
    EXPECT_EQ (textToValue (*findParamSpec ("dyn_char"), "-2147483648"), 0.0f);
    EXPECT_EQ (textToValue (*findParamSpec ("tone_mid_freq"), "0.5e+00000000000000000003"), 500.0f);
}

TEST_F (HostileInput, StatesWithEveryKindOfNameStillRestore)
{
    // Names reach the state as the preset id; the writer escapes whatever they hold.
    const auto name = juce::String::fromUTF8 ("user:<?x?> <!DOCTYPE a> &e; \"q\" 'a' \r\n\t ]]> --> Caf\xc3\xa9 \xf0\x9f\x8e\xa4");
    processor.library.setLoaded (name, processor.getSettings());
    processor.switchSlot (1);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    TavorlineProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (fresh.library.getCurrentId(), name);
    EXPECT_EQ (fresh.getAbSlot(), 1);
    EXPECT_TRUE (differences (fresh.getSettings(), processor.getSettings()).empty());
}
