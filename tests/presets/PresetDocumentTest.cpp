/*
 * Checks how settings become preset XML and come back, first by calling the document functions
 * directly and then through the clipboard text of a live processor and its library. The writer is
 * held to exact attributes, order and bytes, while the reader must tolerate odd input by limiting,
 * skipping or falling back to defaults. Bypass stays outside presets on both routes: it is not
 * written, and reading ignores it. The clipboard tests add a marker line and Base64 around the
 * same XML, and require a refused text to leave processor and library as they were.
 */
#include "engine/presets/PresetDocument.h"
#include "engine/presets/PresetLibrary.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace tl;
using tl::test::differences;

namespace
{
// The parser returns null for malformed text and the callers here dereference the result directly,
// so pass only well-formed XML.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return juce::XmlDocument::parse (text);
}

// Wraps bare Param elements in the root that the reader expects. Parameters the fragment leaves
// out come back at their defaults, which lets a test state just the one value it is about.
Settings readParams (const juce::String& params)
{
    auto xml = parse ("<TavorlinePreset>" + params + "</TavorlinePreset>");
    return readPresetXml (*xml);
}

PresetInfo meta (const char* name, const char* author, juce::StringArray tags, const char* note)
{
    PresetInfo info;
    info.name = name;
    info.author = author;
    info.tags = tags;
    info.note = note;
    return info;
}
} // namespace

TEST (PresetDocument, RoundTripOfRandomRecordsKeepsEverythingButBypass)
{
    // The fixed seed repeats the same generator sequence on each run, so the round number in a
    // failure message is enough to find the record again.
    std::mt19937 rng (1234);
    for (int round = 0; round < 50; ++round)
    {
        auto s = test::randomSettings (rng);
        // Forced on so that the false expected below proves something: a random record with bypass
        // already off would pass even if the flag were stored.
        s.bypass = true;

        // Through the one-line text as well, so the value digits are what is read back.
        const auto text = createPresetXml (s, meta ("n", "a", {}, ""))->toString (juce::XmlElement::TextFormat().singleLine());
        const auto back = readPresetXml (*parse (text));

        auto expected = s;
        expected.bypass = false;
        EXPECT_TRUE (differences (back, expected).empty()) << "round " << round;
    }
}

TEST (PresetDocument, HasFiveAttributesInOrderAndFiftySevenParams)
{
    const auto xml = createPresetXml (Settings(), meta ("", "", {}, ""));
    EXPECT_EQ (xml->getTagName(), "TavorlinePreset");
    // The count is asserted before attributes are fetched by index, so the loop below can't run
    // past the end.
    ASSERT_EQ (xml->getNumAttributes(), 5);
    const char* names[] = { "version", "name", "author", "tags", "note" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (xml->getAttributeName (i), names[i]);
    EXPECT_EQ (xml->getStringAttribute ("version"), "1");

    EXPECT_EQ (xml->getNumChildElements(), 57);
    int i = 0;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "Param");
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        // The counter advances inside the check, keeping children and specs in step: child 0 must
        // match spec 0, child 1 spec 1, and so on. Reordering the spec table therefore changes the
        // file layout. Since no child may be bypass, its spec can't be among the first 57.
        EXPECT_EQ (child->getStringAttribute ("id"), paramSpecs()[(size_t) i++].id);
        EXPECT_NE (child->getStringAttribute ("id"), "bypass");
    }
}

// The exact bytes of a preset file: declaration, blank line, wrapped root attributes,
// two-space indent, CR LF everywhere, and the widened float digits.
TEST (PresetDocument, FileFormBytesOfAFixture)
{
    test::ScopedTempHome home;
    Settings s;
    // One whole number, one float and one switch leave their defaults, showing that all three
    // kinds are written as decimals: 3.0, 9000.0 and 1.0.
    s.dyn_char = 3;
    s.tone_hcut = 9000.0f;
    s.spc_dly_pp = true;

    const auto file = home.home().getChildFile ("fixture.tlpreset");
    ASSERT_TRUE (createPresetXml (s, meta ("Fixture", "You", { "Warm", "Lead", "Airy", "Bright" }, "A note & more"))->writeTo (file));

    juce::MemoryBlock bytes;
    // Loaded as raw data so that line ends reach the comparison exactly as they are on disk.
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    // Written with plain \n for legibility and converted in the comparison below. The value of
    // spc_rvb_time shows the widening: 1.8 has no exact float form, and the nearest float printed
    // as a double reads 1.799999952316284. The tags are joined with a comma and a space, and the
    // ampersand in the note is escaped.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "\n"
        "<TavorlinePreset version=\"1\" name=\"Fixture\" author=\"You\" tags=\"Warm, Lead, Airy, Bright\"\n"
        "                 note=\"A note &amp; more\">\n"
        "  <Param id=\"in_gain\" value=\"0.0\"/>\n"
        "  <Param id=\"in_autolevel\" value=\"0.0\"/>\n"
        "  <Param id=\"in_hpf_freq\" value=\"80.0\"/>\n"
        "  <Param id=\"in_hpf_slope\" value=\"0.0\"/>\n"
        "  <Param id=\"in_phase\" value=\"0.0\"/>\n"
        "  <Param id=\"in_mono\" value=\"0.0\"/>\n"
        "  <Param id=\"dyn_on\" value=\"1.0\"/>\n"
        "  <Param id=\"dyn_char\" value=\"3.0\"/>\n"
        "  <Param id=\"dyn_macro\" value=\"40.0\"/>\n"
        "  <Param id=\"dyn_color\" value=\"100.0\"/>\n"
        "  <Param id=\"dyn_gate_thr\" value=\"-80.0\"/>\n"
        "  <Param id=\"dyn_gate_range\" value=\"12.0\"/>\n"
        "  <Param id=\"dyn_deess\" value=\"30.0\"/>\n"
        "  <Param id=\"dyn_deess_freq\" value=\"6500.0\"/>\n"
        "  <Param id=\"dyn_deess_auto\" value=\"1.0\"/>\n"
        "  <Param id=\"dyn_trim\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_on\" value=\"1.0\"/>\n"
        "  <Param id=\"tone_char\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_macro\" value=\"50.0\"/>\n"
        "  <Param id=\"tone_low\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_mid\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_mid_freq\" value=\"1000.0\"/>\n"
        "  <Param id=\"tone_pres\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_air\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_warmth\" value=\"0.0\"/>\n"
        "  <Param id=\"tone_lcut\" value=\"20.0\"/>\n"
        "  <Param id=\"tone_hcut\" value=\"9000.0\"/>\n"
        "  <Param id=\"tone_trim\" value=\"0.0\"/>\n"
        "  <Param id=\"spc_on\" value=\"1.0\"/>\n"
        "  <Param id=\"spc_char\" value=\"1.0\"/>\n"
        "  <Param id=\"spc_macro\" value=\"25.0\"/>\n"
        "  <Param id=\"spc_rvb_mix\" value=\"20.0\"/>\n"
        "  <Param id=\"spc_rvb_time\" value=\"1.799999952316284\"/>\n"
        "  <Param id=\"spc_rvb_pre\" value=\"20.0\"/>\n"
        "  <Param id=\"spc_rvb_duck\" value=\"30.0\"/>\n"
        "  <Param id=\"spc_dly_mix\" value=\"10.0\"/>\n"
        "  <Param id=\"spc_dly_sync\" value=\"1.0\"/>\n"
        "  <Param id=\"spc_dly_rate\" value=\"6.0\"/>\n"
        "  <Param id=\"spc_dly_ms\" value=\"375.0\"/>\n"
        "  <Param id=\"spc_dly_fb\" value=\"30.0\"/>\n"
        "  <Param id=\"spc_dly_pp\" value=\"1.0\"/>\n"
        "  <Param id=\"spc_dly_duck\" value=\"20.0\"/>\n"
        "  <Param id=\"spc_tone\" value=\"0.0\"/>\n"
        "  <Param id=\"spc_width\" value=\"100.0\"/>\n"
        "  <Param id=\"spc_trim\" value=\"0.0\"/>\n"
        "  <Param id=\"fin_on\" value=\"1.0\"/>\n"
        "  <Param id=\"fin_char\" value=\"0.0\"/>\n"
        "  <Param id=\"fin_macro\" value=\"30.0\"/>\n"
        "  <Param id=\"fin_double\" value=\"0.0\"/>\n"
        "  <Param id=\"fin_excite\" value=\"15.0\"/>\n"
        "  <Param id=\"fin_width\" value=\"100.0\"/>\n"
        "  <Param id=\"fin_lim_on\" value=\"1.0\"/>\n"
        "  <Param id=\"fin_lim_ceil\" value=\"-1.0\"/>\n"
        "  <Param id=\"fin_trim\" value=\"0.0\"/>\n"
        "  <Param id=\"out_mix\" value=\"100.0\"/>\n"
        "  <Param id=\"out_gain\" value=\"0.0\"/>\n"
        "  <Param id=\"out_match\" value=\"0.0\"/>\n"
        "</TavorlinePreset>\n";
    // Each \n becomes CR LF on the expected side only, so a lone LF anywhere in the file fails the
    // test.
    EXPECT_EQ (text, expected.replace ("\n", "\r\n"));
}

TEST (PresetDocument, ReaderLimitsAndSkips)
{
    // One fragment to read, the parameter to look at afterwards and the value it must then have.
    struct Case { const char* params; const char* id; float expected; };
    // Choices and switches round differently: 2.5 gives choice 2, a tie going to the even number,
    // while 0.5 turns a switch on, although ties to even would give 0. Numbers out of range go to
    // the nearest limit, so 7.6 becomes 4 and 1e300 becomes 100, even though 1e300 is too large
    // for a float. Text for infinity is treated as no number and gives the default instead. When
    // an id is repeated, the last one wins.
    const Case cases[] = {
        { "<Param id=\"dyn_char\" value=\"7.6\"/>", "dyn_char", 4 },
        { "<Param id=\"dyn_char\" value=\"-3\"/>", "dyn_char", 0 },
        { "<Param id=\"dyn_char\" value=\"2.5\"/>", "dyn_char", 2 },          // ties to even
        { "<Param id=\"in_phase\" value=\"0.49\"/>", "in_phase", 0 },
        { "<Param id=\"in_phase\" value=\"0.5\"/>", "in_phase", 1 },
        { "<Param id=\"dyn_macro\" value=\"250\"/>", "dyn_macro", 100 },
        { "<Param id=\"dyn_macro\" value=\"-1e3\"/>", "dyn_macro", 0 },
        { "<Param id=\"dyn_macro\" value=\"1e300\"/>", "dyn_macro", 100 },
        { "<Param id=\"dyn_macro\"/>", "dyn_macro", 40 },                     // no value keeps the default
        { "<Param id=\"DYN_MACRO\" value=\"70\"/>", "dyn_macro", 40 },        // ids are case-sensitive
        { "<PARAM id=\"dyn_macro\" value=\"70\"/>", "dyn_macro", 70 },        // the tag is not
        { "<Param id=\"dyn_macro\" value=\"60\"/><Param id=\"dyn_macro\" value=\"70\"/>", "dyn_macro", 70 },
        { "<Param id=\"bypass\" value=\"1\"/>", "bypass", 0 },
        { "<Other id=\"dyn_macro\" value=\"70\"/>", "dyn_macro", 40 },
        // Not a number: the parameter's default, never a value outside its range.
        { "<Param id=\"dyn_macro\" value=\"nan\"/>", "dyn_macro", 40 },
        { "<Param id=\"dyn_macro\" value=\"inf\"/>", "dyn_macro", 40 },
        { "<Param id=\"fin_lim_ceil\" value=\"-inf\"/>", "fin_lim_ceil", -1 },
        { "<Param id=\"dyn_char\" value=\"nan\"/>", "dyn_char", 1 },
    };

    for (auto& c : cases)
    {
        // Each case starts again from the defaults, so nothing carries over from the row before.
        const auto s = readParams (c.params);
        // The result is dereferenced at once, so ids in the table must exist as specs. That
        // includes bypass, which has a spec even though presets leave it out.
        const auto* spec = findParamSpec (c.id);
        EXPECT_EQ (readSetting (s, *spec), c.expected) << c.params;
        // Nothing else moves.
        for (auto& [id, v] : differences (s, Settings()))
            EXPECT_EQ (id, c.id) << c.params;
    }

    // A root without children is valid and gives the plain default record.
    EXPECT_TRUE (differences (readParams (""), Settings()).empty());
}

TEST (PresetDocument, NonFiniteValuesNeverLeaveTheRange)
{
    // Runs all parameters against six texts, including 1e999, which exceeds even a double. Only a
    // finite result within the limits is demanded here; whether it is the default or a limit is
    // left open, while the table above fixes the exact outcome for several such texts.
    for (auto& spec : paramSpecs())
        for (const char* text : { "nan", "NaN", "inf", "-inf", "1e999", "-1e999" })
        {
            const auto s = readParams (juce::String ("<Param id=\"") + spec.id + "\" value=\"" + text + "\"/>");
            const float v = readSetting (s, spec);
            EXPECT_TRUE (std::isfinite (v)) << spec.id << " " << text;
            EXPECT_GE (v, spec.minValue) << spec.id << " " << text;
            EXPECT_LE (v, spec.maxValue) << spec.id << " " << text;
        }
}

TEST (PresetDocument, NamesLoseControlCharacters)
{
    // Control characters are removed, not replaced by spaces, so the words on either side of them
    // join up.
    EXPECT_EQ (cleanPresetName ("Two\r\nLines\tand\x01 more"), "TwoLinesand more");
    // The accented letter stays while the three-byte character before Bar is dropped, so the
    // cleaning goes beyond ASCII without stripping all non-ASCII text. The literal is split before
    // Bar because B and a are hex digits and would otherwise be read as part of the escape.
    EXPECT_EQ (cleanPresetName (juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\xa8" "Bar")), juce::String::fromUTF8 ("Caf\xc3\xa9 Bar"));
    // Tags are trimmed and blank entries between commas vanish.
    EXPECT_EQ (splitTags (" Warm, ,Lead ,, "), juce::StringArray ({ "Warm", "Lead" }));
}

TEST (PresetDocument, DeeplyNestedTextIsRefusedWithoutCrashing)
{
    // The quoted "/>" would fool a depth count that ignores quotes into seeing self-closing
    // elements. The tags are never closed either, so null is the right answer in any case; what
    // matters is reaching it without exhausting the stack in a recursive parse.
    const auto deep = juce::String::repeatedString ("<a x=\"/>\">", 100000);
    EXPECT_EQ (parseXmlText ("<TavorlinePreset>" + deep + "</TavorlinePreset>"), nullptr);

    // Comments holding end tags can not hide the depth.
    const auto hidden = juce::String::repeatedString ("<a><!-- </a> -->", 100000);
    // The end tag sits inside a comment, so each repeat really goes one level deeper, while a
    // plain search for tags would see the depth return to zero.
    EXPECT_EQ (parseXmlText (hidden), nullptr);

    // Ordinary documents with comments, CDATA and self-closing children still parse.
    const auto ok = parseXmlText ("<?xml version=\"1.0\"?><!-- c --><TavorlinePreset name=\"a/>b\"><![CDATA[<<<]]>"
                                  "<Param id=\"dyn_macro\" value=\"70\"/></TavorlinePreset>");
    // Guards against refusing too much: this document has the same kinds of trap, a "/>" in an
    // attribute and stray brackets in CDATA, but is barely nested.
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (readPresetXml (*ok).dyn_macro, 70.0f);
}

//==============================================================================
// The clipboard chain, through the real processor and its library.
class ChainText : public test::TempHomeTest
{
protected:
    // Members are built in declaration order, so the processor must stay above the reference into
    // it. The test framework creates a new fixture for each test, so no settings or loaded preset
    // carry over between them.
    TavorlineProcessor processor;
    PresetLibrary& library = processor.library;

    // Accepts any body, XML or not, so tests can build texts that exportChainText would never
    // produce. The UTF-8 byte count leaves out the terminating zero, which keeps it out of the
    // payload.
    juce::String chainOf (const juce::String& body)
    {
        return juce::String ("Tavorline chain v1\n") + juce::Base64::toBase64 (body.toRawUTF8(), body.getNumBytesAsUTF8());
    }
};

TEST_F (ChainText, ExportThenImportRestoresTheChainButNotBypass)
{
    test::setParameter (processor, "dyn_macro", 77);
    test::setParameter (processor, "spc_char", 4);
    test::setParameter (processor, "fin_on", 0);
    // Taken before the export, as the reference for the comparison after the import.
    const auto before = processor.getSettings();
    const auto text = library.exportChainText();

    EXPECT_TRUE (text.startsWith ("Tavorline chain v1\n"));
    const auto payload = text.fromFirstOccurrenceOf ("\n", false, false);
    // The importer refuses a payload with a break or space inside it, so the exporter has to emit
    // one unbroken run.
    EXPECT_FALSE (payload.containsAnyOf ("\r\n "));

    // The payload is the one-line form: declaration, one space, the element, no line breaks.
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, payload));
    const auto xmlText = decoded.toString();
    EXPECT_TRUE (xmlText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TavorlinePreset version=\"1\" "
                                     "name=\"Start Here\" author=\"You\" tags=\"\" note=\"\"><Param id=\"in_gain\" value=\"0.0\"/>"))
        << xmlText;
    EXPECT_TRUE (xmlText.endsWith ("<Param id=\"out_match\" value=\"0.0\"/></TavorlinePreset>")) << xmlText;
    // Only the leading digit is checked, so 77.0 and a slightly lower 76.99 both pass after the
    // trip through the parameter.
    EXPECT_TRUE (xmlText.contains ("<Param id=\"dyn_macro\" value=\"7"));
    EXPECT_FALSE (xmlText.containsAnyOf ("\r\n"));

    // Wipes the three changes so that only the import can bring them back, then turns bypass on to
    // show that the import leaves it alone.
    processor.applySettings (Settings(), 0);
    test::setParameter (processor, "bypass", 1);

    // Other words before the marker and a line end after the payload are fine.
    ASSERT_TRUE (library.importChainText ("copied: " + text + "\r\n", 0));

    auto expected = before;
    // The chain was exported with bypass off, so a value of true here can only be the one set just
    // before the import.
    expected.bypass = true;
    EXPECT_TRUE (differences (processor.getSettings(), expected).empty());
    EXPECT_EQ (library.getCurrentId(), "pasted:Start Here");
    EXPECT_EQ (library.currentName(), "Start Here");
    EXPECT_FALSE (library.isModified());
}

TEST_F (ChainText, PastedNameBecomesTheCurrentId)
{
    Settings warm;
    warm.dyn_macro = 45;
    // Only the root's attributes vary, so the cases below differ in nothing but the name.
    const auto named = [&] (const juce::String& attributes)
    {
        return chainOf ("<TavorlinePreset " + attributes + "><Param id=\"dyn_macro\" value=\"45\"/></TavorlinePreset>");
    };

    ASSERT_TRUE (library.importChainText (named ("name=\"Warm Lead\""), 0));
    EXPECT_EQ (library.getCurrentId(), "pasted:Warm Lead");
    EXPECT_EQ (library.currentName(), "Warm Lead");
    EXPECT_EQ (processor.getSettings().dyn_macro, 45.0f);

    // Without a name attribute the library supplies "Pasted chain".
    ASSERT_TRUE (library.importChainText (named (""), 0));
    EXPECT_EQ (library.getCurrentId(), "pasted:Pasted chain");

    // A name that is present but empty counts as given, so the fallback is not used and the id
    // ends after the colon.
    ASSERT_TRUE (library.importChainText (named ("name=\"\""), 0));
    EXPECT_EQ (library.getCurrentId(), "pasted:");

    // The parser turns the character reference into a real line feed, which must then be stripped
    // from the id.
    ASSERT_TRUE (library.importChainText (named ("name=\"Line&#10;Break\""), 0));
    EXPECT_EQ (library.getCurrentId(), "pasted:LineBreak");
}

TEST_F (ChainText, LockedModulesKeepTheirValues)
{
    test::setParameter (processor, "tone_macro", 12);
    test::setParameter (processor, "tone_char", 3);
    // Leaves tone_char out on purpose: a missing parameter normally reads as its default, so the 3
    // set above survives only if the lock covers the whole module and not just the values present
    // in the text.
    const auto text = chainOf ("<TavorlinePreset name=\"x\"><Param id=\"tone_macro\" value=\"90\"/>"
                               "<Param id=\"dyn_macro\" value=\"90\"/></TavorlinePreset>");

    // The second argument is a bit mask of locked modules. Bit 1, value 2, holds the tone fields,
    // so tone_macro stays 12 while dyn_macro, outside the lock, takes 90.
    ASSERT_TRUE (library.importChainText (text, 1 << 1));
    const auto now = processor.getSettings();
    EXPECT_EQ (now.tone_macro, 12.0f);
    EXPECT_EQ (now.tone_char, 3);
    EXPECT_EQ (now.dyn_macro, 90.0f);
    // The snapshot holds the kept values, so nothing shows as modified.
    EXPECT_EQ (library.getLoadedSettings().tone_macro, 12.0f);
    EXPECT_FALSE (library.isModified());
}

TEST_F (ChainText, RefusedTextsChangeNothing)
{
    test::setParameter (processor, "dyn_macro", 66);
    // Gives the library an id and snapshot unlike those an import would set, so even a partly
    // applied import shows up in the checks below.
    library.setLoaded ("factory:Warm Lead", processor.getSettings());
    const auto valid = library.exportChainText();
    const auto payload = valid.fromFirstOccurrenceOf ("\n", false, false);

    int notified = 0;
    // Attached after setLoaded, so only notifications from the refused imports are counted.
    library.onChanged = [&] { ++notified; };

    const auto deep = juce::String::repeatedString ("<TavorlinePreset>", 50000);

    // The variants built from the valid payload each break one thing. The splits at 40 fall
    // between Base64 groups of four, so both halves would decode on their own and only the break
    // or space is wrong. Dropping the last character leaves an incomplete group, and the star
    // takes the place of one character so the length stays right. The last three decode properly
    // and must fail later, on their XML, their root name or their nesting depth.
    const juce::String refused[] = {
        "",
        "plain text without the marker",
        "Tavorline chain v1",
        "Tavorline chain v1\n   \r\n",
        "tavorline chain v1\n" + payload,                                                     // marker case counts
        "Tavorline chain v1\n" + payload.substring (0, 40) + "\n" + payload.substring (40),   // wrapped over lines
        "Tavorline chain v1\n" + payload.substring (0, 40) + " " + payload.substring (40),
        "Tavorline chain v1\n" + payload.substring (0, payload.length() - 1),                 // broken group
        "Tavorline chain v1\n" + payload.substring (0, 10) + "*" + payload.substring (11),
        chainOf ("not xml at all"),
        chainOf ("<OtherRoot><Param id=\"dyn_macro\" value=\"10\"/></OtherRoot>"),
        chainOf (deep),
    };

    const auto before = processor.getSettings();
    for (auto& text : refused)
    {
        EXPECT_FALSE (library.importChainText (text, 0)) << text;
        EXPECT_TRUE (differences (processor.getSettings(), before).empty()) << text;
        // The id and snapshot are checked as well as the live values, because an import replaces
        // all three.
        EXPECT_EQ (library.getCurrentId(), "factory:Warm Lead");
        EXPECT_TRUE (differences (library.getLoadedSettings(), before).empty());
    }
    // Checked once after the loop, so a refusal that changed no values but still notified
    // listeners would fail too.
    EXPECT_EQ (notified, 0);
}
