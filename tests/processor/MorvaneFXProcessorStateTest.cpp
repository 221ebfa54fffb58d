/*
 * Checks the state block that a host saves and restores: four magic bytes, a length word, the XML
 * text, a zero byte and, if layers are frozen, a compressed tail with their audio. The helpers
 * take blocks apart, edit the XML and put them together again. Most tests save from one processor,
 * restore into another and compare bytes, parameters or sound. The tests named StateInformation
 * deal mainly with the XML part, those named SessionFreezes with the tail. Restored freezes wait
 * in storedFreezes until rendering lets the engine take them over, so several tests check both
 * before and after a render.
 */
#include <gtest/gtest.h>

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateBlock.h"
#include "persistence/StateXml.h"
#include "support/FrozenLayers.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"

#include <cmath>
#include <cstring>
#include <future>

using testsupport::ProcessorHarness;
using testsupport::moveEveryParameter;
using testsupport::amplitudeAfter;
using testsupport::freezeTone;
using testsupport::freezeValue;
using testsupport::plainHost;
using testsupport::silence;
using testsupport::tone;
using testsupport::amplitudeAt;
using testsupport::decibels;

namespace
{
// Saves as a host does, through the plug-in interface, so the tests see the bytes a project file
// would hold.
juce::MemoryBlock stateOf (MorvaneFXProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (MorvaneFXProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    // The text starts after the magic and the length word. The length does not count the closing
    // zero byte, so that byte stays out of the string.
    return juce::String::fromUTF8 (bytes + 8, (int) fxstate::stateTextLength (bytes));
}

/** The XML of a block, to edit and write back with blockOf. */
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    // The reason for a refusal is dropped here. A test that needs to know whether the block was
    // read checks the pointer.
    juce::String error;
    return fxstate::readStateBlock (block.getData(), block.getSize(), error);
}

// The result has no tail. Use withXml where the frozen audio has to be kept.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    fxstate::writeStateBlock (xml, block);
    return block;
}

/** Byte-identical blocks, or where they first differ. */
testing::AssertionResult sameBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // The contents are compared in full here. What follows only builds the message for a failure.
    if (a == b)
        return testing::AssertionSuccess();

    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    // The length word differs whenever the texts have different lengths, so starting there would
    // hide the place that matters.
    size_t at = 8; // past the length word, to the text
    while (at < a.getSize() && at < b.getSize() && x[at] == y[at])
        ++at;

    // Shows up to 60 bytes on either side. With at = 100 and a size of 130 it prints bytes 40 to
    // 129. The test against 60 keeps the unsigned subtraction from wrapping near the start.
    const auto around = [at] (const char* bytes, size_t size)
    {
        const auto from = at > 60 ? at - 60 : 0;
        return juce::String::fromUTF8 (bytes + from, (int) (std::min (size, at + 60) - from)).toStdString();
    };

    return testing::AssertionFailure() << "sizes " << a.getSize() << " and " << b.getSize() << ", first difference at " << at
                                       << "\n  " << around (x, a.getSize()) << "\n  " << around (y, b.getSize());
}

/** A block with its XML replaced and its tail (if any) kept. */
juce::MemoryBlock withXml (const juce::MemoryBlock& block, const juce::XmlElement& xml)
{
    auto result = blockOf (xml);
    // Eight bytes of header, the text and one zero byte: a text of 100 bytes puts the tail at 109.
    // Without a tail the append below adds nothing.
    const auto xmlBytes = fxstate::stateTextLength (block.getData()) + 9u;
    result.append (static_cast<const char*> (block.getData()) + xmlBytes, block.getSize() - xmlBytes);
    return result;
}

/** A block with its XML text replaced by any text (sound or not) and its tail (if any) kept. */
juce::MemoryBlock withXmlText (const juce::MemoryBlock& block, const juce::String& text)
{
    // Written by hand because an XmlElement cannot hold broken text such as an attribute given
    // twice. The length is counted in UTF-8 bytes, not in characters.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    const auto xmlBytes = fxstate::stateTextLength (block.getData()) + 9u;
    out.write (static_cast<const char*> (block.getData()) + xmlBytes, block.getSize() - xmlBytes);
    return out.getMemoryBlock();
}

// The value in the parameter's own units, not the 0 to 1 that hosts use. The id has to name an
// existing parameter.
float rawValue (MorvaneFXProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

/** What a preset leaves in the processor, as the preset manager makes it: the loaded name, the category it
    came from, and a reference (unedited) or none (edited). */
struct PresetMarks
{
    // Kept apart from the name because a cleared preset has a name that is empty, which is not the
    // same as having none.
    bool hasName;
    juce::String name;
    bool edited;
    juce::String category;
};

void markPreset (MorvaneFXProcessor& p, const PresetMarks& marks)
{
    // Name and category are set by hand, so no preset file has to exist.
    p.presetManager->setPresetName (marks.name, marks.hasName);
    p.presetManager->setLoadedCategory (marks.category);

    // Without a reference there is nothing to compare with, so a named preset counts as edited. A
    // snapshot takes the current parameters as the reference, so it has to come after other
    // changes to them.
    if (marks.edited)
        p.setLoadedPresetReference (nullptr);
    else
        p.storePresetSnapshot();
}

// Takes a value in the parameter's own units, converts it to 0 to 1 and sets it the way a host
// does, listeners included.
void setRaw (MorvaneFXProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// True when no freeze is waiting to be taken over. Layers may still be playing: once the engine
// has a freeze, the store no longer holds it.
bool storeIsEmpty (MorvaneFXProcessor& p)
{
    for (const auto& stored : internals (p).storedFreezes)
        if (stored != nullptr)
            return false;
    return true;
}

// Fills both parts of the Modulation element, the assignments and an envelope. Node values such as
// 0.37 have no exact float form, which makes them a good test of the way through text.
void assignModulation (MorvaneFXProcessor& p)
{
    p.modulation.assignSource (p.modulation.findTarget ("space"), 3, true);
    p.modulation.assignSource (p.modulation.findTarget ("pan2"), 9, false);
    p.modulation.assignSlot (p.modulation.findTarget ("reverbDecay"), 1, 11, true);

    std::vector<fxmod::EnvelopeNode> nodes { { 0.0f, 0.1f, 0.2f, 0.8f }, { 0.37f, 0.9f, 0.5f, 0.2f }, { 1.0f, 0.3f, 0.0f, 0.0f } };
    p.modulation.envelopes[2].setNodes (nodes);
}

void learnMidi (MorvaneFXProcessor& p)
{
    // Controller 0 is in here on purpose: it is a valid number and must not be read as no
    // assignment.
    auto xml = juce::parseXML ("<MidiLearn><CC param=\"space\" cc=\"7\"/><CC param=\"reverbDecay\" cc=\"0\"/>"
                               "<Note param=\"orbit\" note=\"60\"/></MidiLearn>");
    p.midiLearn.loadFromXml (xml.get());
}

// Each value differs from that of a new instance, which has stereo, spillover, 10.0, 2.0, save and
// hold, so a setting lost on the way shows. With follow, the state carries no frozen audio.
void changeSettings (MorvaneFXProcessor& p)
{
    p.inputMode = 2;
    p.presetChangeMode = PresetChangeMode::morph;
    p.spillSeconds = 3.7f;
    p.morphSeconds = 0.25f;
    p.sessionMode = SessionMode::follow;
    p.onStopMode = OnStopMode::release;
}
} // namespace

// Pins the written form literally. A renamed or reordered attribute fails here even if the reader
// would cope with it.
TEST (StateInformation, WritesTheBlockWithItsAttributesAndChildrenInOrder)
{
    MorvaneFXProcessor p;
    const auto block = stateOf (p);
    const auto* bytes = static_cast<const char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // The 9 is made up of the magic, the length word and the closing zero, so the text reaches
    // right to the end of the block.
    EXPECT_EQ (fxstate::stateTextLength (bytes), block.getSize() - 9) << "session save, nothing frozen: no tail";
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MorvaneFX lfoDivisionTable=\"2\" presetEdited=\"0\" "
                                  "presetCategory=\"User presets\" inputMode=\"stereo\" presetChange=\"spillover\" spillSeconds=\"10.0\" "
                                  "morphSeconds=\"2.0\" session=\"save\" onStop=\"hold\"><PARAM id=\"")) << text.substring (0, 300);

    auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    const int numParams = params::totalParameterCount;
    // The parameters come first, followed by MidiLearn and Modulation, which are written even when
    // they have nothing to hold.
    ASSERT_EQ (xml->getNumChildElements(), numParams + 2);
    juce::StringArray ids;
    for (int i = 0; i < numParams; ++i)
    {
        ASSERT_TRUE (xml->getChildElement (i)->hasTagName ("PARAM")) << i;
        ids.add (xml->getChildElement (i)->getStringAttribute ("id"));
    }
    for (auto* parameter : p.getParameters())
    {
        // The cast passes over parameters that have no ID to look for.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            EXPECT_TRUE (ids.contains (ranged->paramID)) << ranged->paramID;
        }
    }
    EXPECT_EQ (xml->getChildElement (numParams)->getTagName(), "MidiLearn");
    EXPECT_EQ (xml->getChildElement (numParams + 1)->getTagName(), "Modulation");
    // The children are the envelopes alone, since nothing has been assigned in this instance.
    EXPECT_EQ (xml->getChildElement (numParams + 1)->getNumChildElements(), 4) << "the four envelopes";

    // A preset's name is the tree's own property: the first attribute.
    markPreset (p, { true, "Glass Pad", true, "Pads" });
    const auto named = xmlTextOf (stateOf (p));
    EXPECT_TRUE (named.contains ("<MorvaneFX presetName=\"Glass Pad\" lfoDivisionTable=\"2\" presetEdited=\"1\" presetCategory=\"Pads\" "))
        << named.substring (0, 200);
}

// Saves, restores and saves again for a range of contents, and expects the same bytes. A value
// that changes a little on each trip would drift further with every save of a project.
TEST (StateInformation, RoundTripIsByteIdentical)
{
    struct Case { const char* what; std::function<void (MorvaneFXProcessor&)> change; };
    // The preset names with an ampersand, quotes and angle brackets check the escaping, and the
    // empty name checks that it stays distinct from a missing one.
    const Case cases[] = {
        { "a default instance", [] (MorvaneFXProcessor&) {} },
        { "every parameter moved", [] (MorvaneFXProcessor& p) { moveEveryParameter (p, 1); } },
        { "modulation and an edited envelope", assignModulation },
        { "MIDI learn", learnMidi },
        { "every setting", changeSettings },
        { "preset marks", [] (MorvaneFXProcessor& p) { markPreset (p, { true, "Dusk & \"Dawn\"", false, "User <presets>" }); } },
        { "an edited preset", [] (MorvaneFXProcessor& p) { markPreset (p, { true, "Dusk", true, "Pads" }); } },
        { "a cleared preset", [] (MorvaneFXProcessor& p) { markPreset (p, { true, "", true, "" }); } },
        { "ORBIT in TRIGGER mode", [] (MorvaneFXProcessor& p) { setRaw (p, "orbitMode", 2.0f); } },
        { "all of it", [] (MorvaneFXProcessor& p) { moveEveryParameter (p, 2); assignModulation (p); learnMidi (p); changeSettings (p);
                                                    markPreset (p, { true, "X", true, "Y" }); } },
    };

    for (const auto& c : cases)
    {
        MorvaneFXProcessor source;
        c.change (source);
        const auto first = stateOf (source);

        MorvaneFXProcessor fresh;
        restore (fresh, first);
        EXPECT_TRUE (sameBlocks (stateOf (fresh), first)) << c.what;

        // Restoring into an instance set up otherwise replaces everything it had. (Equivalent rather than
        // identical: a skewed parameter restored onto its default from another value can land one float
        // step away, as the parameter tree normalises a value twice on its way in.)
        MorvaneFXProcessor other;
        // Parameters, modulation, MIDI learn, settings and preset marks are first set to something
        // else, so whatever a restore leaves behind shows in the comparison.
        moveEveryParameter (other, 3);
        assignModulation (other);
        other.midiLearn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"dry\" cc=\"9\"/></MidiLearn>").get());
        changeSettings (other);
        markPreset (other, { true, "Other", false, "Other" });
        restore (other, first);
        EXPECT_TRUE (fxstate::xmlEquivalent (*xmlOf (stateOf (other)), *xmlOf (first))) << c.what;
    }
}

// A state with the settings brings them back, and one without them sets fixed values. The same
// processor takes both, so the second restore has to overwrite values that are not the defaults.
TEST (StateInformation, SettingsComeBackAndOlderStatesFallBack)
{
    MorvaneFXProcessor source;
    changeSettings (source);
    MorvaneFXProcessor restored;
    restore (restored, stateOf (source));
    EXPECT_EQ (restored.inputMode.load(), 2);
    EXPECT_EQ (restored.presetChangeMode.load(), PresetChangeMode::morph);
    EXPECT_FLOAT_EQ (restored.spillSeconds.load(), 3.7f);
    EXPECT_FLOAT_EQ (restored.morphSeconds.load(), 0.25f);
    EXPECT_EQ (restored.sessionMode.load(), SessionMode::follow);
    EXPECT_EQ (restored.onStopMode.load(), OnStopMode::release);

    // A state written before these settings existed: the tree's document alone, LFO divisions of the old table.
    MorvaneFXProcessor old;
    // Index 3 of the old table is index 5 of the present one, which the end of this test expects.
    setRaw (old, "lfo1Division", 3.0f);
    setRaw (old, "level2", -6.0f);
    // Taken from the parameter tree directly, so it lacks the attributes and the two extra
    // children that getStateInformation adds.
    auto xml = old.parameters.copyState().createXml();
    // Removes parameters to stand for a state from before they existed. The last checks give the
    // value each one falls back to.
    for (const char* gone : { "macro", "reverbLow", "modEnd_space", "dryReverbMix" })
        xml->removeChildElement (xml->getChildByAttribute ("id", gone), true);
    setRaw (old, "space", 45.0f);
    // The document was copied before this value changed, so it is edited by itself. The missing
    // dryReverbMix has to take over this 45.
    xml->getChildByAttribute ("id", "space")->setAttribute ("value", 45.0);

    restore (restored, blockOf (*xml));
    // Not the default: a new instance starts in save mode, while a state that does not mention the
    // session means off.
    EXPECT_EQ (restored.sessionMode.load(), SessionMode::off) << "no session attribute: off";
    EXPECT_EQ (restored.presetChangeMode.load(), PresetChangeMode::spillover);
    EXPECT_EQ (restored.inputMode.load(), 0);
    EXPECT_FLOAT_EQ (restored.spillSeconds.load(), 10.0f);
    EXPECT_FLOAT_EQ (restored.morphSeconds.load(), 2.0f);
    EXPECT_EQ (restored.onStopMode.load(), OnStopMode::hold);
    // The state has no lfoDivisionTable attribute, which marks it as using the old table, so 3
    // becomes 5.
    EXPECT_EQ (rawValue (restored, "lfo1Division"), 5.0f);
    EXPECT_EQ (rawValue (restored, "level2"), -6.0f);
    EXPECT_EQ (rawValue (restored, "dryReverbMix"), 45.0f) << "split from space";
    EXPECT_EQ (rawValue (restored, "macro"), 0.0f);
    EXPECT_EQ (rawValue (restored, "reverbLow"), 1.0f);
    EXPECT_EQ (rawValue (restored, "modEnd_space"), 1.0f);
}

// Follows name, edited mark and category through a save and a restore, then moves a parameter to
// see whether the restored reference still works.
TEST (StateInformation, PresetMarksAndCategoryComeBack)
{
    // Without a loaded name the state records the category on show ("User presets" in a new instance).
    struct Case { PresetMarks written; bool edited; const char* category; };
    // The last two columns are what should come out. They differ from what was written where there
    // is no name: such a preset is not edited and its category is not kept.
    const Case cases[] = {
        { { true, "Dusk", false, "Pads" }, false, "Pads" },
        { { true, "Dusk", true, "Pads" }, true, "Pads" },
        { { true, "", true, "Pads" }, false, "User presets" },  // a cleared name is never edited
        { { false, "", true, "" }, false, "User presets" },
    };

    for (const auto& c : cases)
    {
        MorvaneFXProcessor source;
        markPreset (source, c.written);
        const auto block = stateOf (source);
        EXPECT_EQ (xmlOf (block)->getIntAttribute ("presetEdited"), c.edited ? 1 : 0) << c.written.name;
        EXPECT_EQ (xmlOf (block)->getStringAttribute ("presetCategory"), c.category) << c.written.name;

        MorvaneFXProcessor restored;
        restore (restored, block);
        const auto fields = restored.getPresetFields().get();
        EXPECT_EQ (fields.hasName, c.written.hasName);
        EXPECT_EQ (fields.name, c.written.name);
        EXPECT_EQ (restored.presetManager->getLoadedCategory(), c.category);
        EXPECT_EQ (restored.isPresetEdited(), c.edited) << c.written.name;
        // The restore counts as one preset load even in the case without a name. The hand-made
        // state further down, with neither edited mark nor category, counts none.
        EXPECT_EQ (restored.presetLoadCounter.load(), 1);

        // An unedited preset stays unedited until a parameter moves.
        setRaw (restored, "reverbSize", 77.0f);
        // Moving a parameter makes a named preset edited, which also shows that the restore set a
        // reference. Without a name there is nothing to edit.
        EXPECT_EQ (restored.isPresetEdited(), c.written.name.isNotEmpty()) << c.written.name;
    }

    // Without "presetEdited" a named preset counts as edited; without "presetCategory" the category stays.
    MorvaneFXProcessor restored;
    restored.presetManager->setLoadedCategory ("Keep");
    // A root with nothing but a name: no parameters, no settings and no other marks.
    juce::XmlElement xml ("MorvaneFX");
    xml.setAttribute ("presetName", "Dusk");
    restore (restored, blockOf (xml));
    EXPECT_TRUE (restored.isPresetEdited());
    EXPECT_EQ (restored.presetManager->getLoadedCategory(), "Keep");
    EXPECT_EQ (restored.presetLoadCounter.load(), 0);
    EXPECT_EQ (xmlOf (stateOf (restored))->getAttributeName (0), "presetName");
}

// A block that is refused must have no effect at all, not even that of the parts read before the
// refusal. Saving again after each case and comparing the whole block covers parameters, settings
// and frozen audio in one check.
TEST (StateInformation, RefusedBlocksChangeNothing)
{
    auto host = plainHost (48000.0);
    auto& p = **host;
    moveEveryParameter (p, 4);
    changeSettings (p);
    // changeSettings has just chosen follow, which carries no audio. Save is needed here for the
    // block to have a tail.
    p.sessionMode = SessionMode::save;
    freezeTone (*host, 1, 440.0);
    const auto playing = internals (p).freezeEngine.playingFreezeId (1);
    // Both the yardstick and the raw material: most cases damage a copy of this block.
    const auto before = stateOf (p);
    ASSERT_NE (playing, 0u);

    auto foreign = juce::XmlElement ("OtherPlugin");
    // These attributes are valid for this plug-in. They would show in the next save if they were
    // applied before the root's name was checked.
    foreign.setAttribute ("presetCategory", "Elsewhere");
    foreign.setAttribute ("session", "off");

    std::string deep;
    // 350000 bytes of opening tags. A parser that calls itself for each level could run out of
    // stack on them.
    for (int i = 0; i < 50000; ++i) deep += "<PARAM>";

    struct Case { const char* what; juce::MemoryBlock block; };
    // The lambdas are called on the spot and each damages one thing in its own copy. The length
    // case reads as 4294967280, far beyond the block, and the terminator case drops just the last
    // byte. The largest block is one byte over the limit.
    const Case cases[] = {
        { "empty", {} },
        { "8 bytes", juce::MemoryBlock ("VC2!\0\0\0\0", 8) },
        { "other magic", [&] { auto b = before; static_cast<char*> (b.getData())[0] = 'W'; return b; }() },
        { "length near 2^32", [&] { auto b = before; std::memcpy (static_cast<char*> (b.getData()) + 4, "\xf0\xff\xff\xff", 4); return b; }() },
        { "no terminator", [&] { auto b = before; b.setSize (fxstate::stateTextLength (b.getData()) + 8); return b; }() },
        { "unparsable", [&] { auto b = before; static_cast<char*> (b.getData())[8 + 40] = '<'; return b; }() },
        { "nested 50000 deep", [&] { juce::MemoryOutputStream out; out.write ("VC2!", 4); out.writeInt ((int) deep.size());
                                     // The length word matches the text and the zero byte is
                                     // there, so the nesting is the sole reason to refuse this
                                     // block.
                                     out.write (deep.data(), deep.size()); out.writeByte (0); return out.getMemoryBlock(); }() },
        { "another plug-in's root", blockOf (foreign) },
        // Read one value and kept the other, so the state changed on its second round trip.
        { "an attribute given twice", withXmlText (before, xmlTextOf (before).replace ("id=\"reverbDecay\" value=\"",
                                                                               "id=\"reverbDecay\" value=\"15\" value=\"")) },
        { "larger than any state", [&] { auto b = before; b.setSize ((size_t) fxstate::maxStateBlockBytes() + 1, true); return b; }() },
    };

    for (const auto& c : cases)
    {
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (stateOf (p), before) << c.what;
        // A refused block is not a preset load, so the counter has to stay at 0.
        EXPECT_EQ (p.presetLoadCounter.load(), 0) << c.what;
        EXPECT_EQ (freezeValue (p, 1), 1.0f) << c.what;
    }

    // A null pointer and a negative size are refused before the data is looked at. The second call
    // passes a block that is otherwise valid.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (before.getData(), -5);
    EXPECT_EQ (stateOf (p), before);

    // Rendering would let the engine take over a freeze queued by one of the refused blocks, so
    // the id is checked after it.
    host->renderFunction (4800, silence);
    EXPECT_EQ (internals (p).freezeEngine.playingFreezeId (1), playing) << "the layer played on throughout";
}

// Spoils values in a valid document. What is not a number becomes the default, what lies outside
// the range goes to its nearest end, and elements that do not belong are dropped.
TEST (StateInformation, ParamValuesAreMadeSafeBeforeTheTreeSeesThem)
{
    MorvaneFXProcessor source;
    auto xml = xmlOf (stateOf (source));
    auto* level1 = xml->getChildByAttribute ("id", "level1");
    level1->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "reverbDecay")->setAttribute ("value", "inf");
    xml->getChildByAttribute ("id", "delayTime")->setAttribute ("value", "-1e30");
    xml->getChildByAttribute ("id", "filtType1")->setAttribute ("value", "9");
    xml->getChildByAttribute ("id", "lfo1Division")->setAttribute ("value", "nan"); // also shifted by the migration
    // Without this attribute the state counts as an old one, so the table shift has to cope with a
    // value that is not a number.
    xml->removeAttribute ("lfoDivisionTable");

    // A duplicate id keeps its first value; children other than PARAMs never reach the tree.
    auto* duplicate = new juce::XmlElement ("PARAM");
    duplicate->setAttribute ("id", "level2");
    duplicate->setAttribute ("value", -40.0);
    // Appended behind the original, and owned by the document from here on. The lookup below finds
    // the first match, so it changes the original to -3 and leaves this one at -40.
    xml->addChildElement (duplicate);
    xml->getChildByAttribute ("id", "level2")->setAttribute ("value", -3.0);
    // Second copies of MidiLearn and Modulation, behind those that the state already has.
    xml->addChildElement (new juce::XmlElement ("MidiLearn"));
    xml->addChildElement (new juce::XmlElement ("Modulation"));
    xml->addChildElement (new juce::XmlElement ("Stray"));

    MorvaneFXProcessor restored;
    restore (restored, blockOf (*xml));

    auto* level = restored.parameters.getParameter ("level1");
    // The default is given as 0 to 1, so it is converted before it is compared with a value in the
    // parameter's own units.
    EXPECT_EQ (rawValue (restored, "level1"), level->convertFrom0to1 (level->getDefaultValue()));
    EXPECT_EQ (rawValue (restored, "reverbDecay"), restored.parameters.getParameter ("reverbDecay")->getNormalisableRange().end);
    EXPECT_EQ (rawValue (restored, "delayTime"), restored.parameters.getParameter ("delayTime")->getNormalisableRange().start);
    // The 9 is brought down to 3, the highest choice.
    EXPECT_EQ (rawValue (restored, "filtType1"), 3.0f);
    EXPECT_TRUE (std::isfinite (rawValue (restored, "lfo1Division")));
    EXPECT_EQ (rawValue (restored, "level2"), -3.0f);

    for (auto* parameter : restored.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);

    auto saved = xmlOf (stateOf (restored));
    const int numParams = params::totalParameterCount;
    // The count shows that neither the stray element nor the second MidiLearn and Modulation come
    // back in the next save.
    EXPECT_EQ (saved->getNumChildElements(), numParams + 2);
    EXPECT_EQ (saved->getChildElement (numParams)->getTagName(), "MidiLearn");
    EXPECT_EQ (saved->getChildElement (numParams)->getNumChildElements(), 0) << "the first, empty MidiLearn was read";
    EXPECT_EQ (saved->getChildElement (numParams + 1)->getTagName(), "Modulation");
    int level2s = 0;
    // Counts by id because a second level2 could otherwise hide behind the correct value read
    // above.
    for (auto* child : saved->getChildIterator())
        level2s += child->getStringAttribute ("id") == "level2" ? 1 : 0;
    EXPECT_EQ (level2s, 1);
}

// The root's name is compared without regard to case. The next save uses the plug-in's own
// spelling again, so the bytes match the source's.
TEST (StateInformation, ARootTagInAnotherCaseIsTheStateType)
{
    MorvaneFXProcessor source;
    setRaw (source, "level3", -9.0f);
    auto xml = xmlOf (stateOf (source));
    xml->setTagName ("morvanefx");

    MorvaneFXProcessor restored;
    restore (restored, blockOf (*xml));
    EXPECT_EQ (rawValue (restored, "level3"), -9.0f);
    EXPECT_EQ (stateOf (restored), stateOf (source));
}

// Missing elements mean nothing assigned, not leave as it is. The receiving processor therefore
// starts with assignments and an edited envelope that have to go.
TEST (StateInformation, AStateWithoutMidiLearnOrModulationClearsThem)
{
    MorvaneFXProcessor source;
    auto xml = xmlOf (stateOf (source));
    xml->removeChildElement (xml->getChildByName ("MidiLearn"), true);
    xml->removeChildElement (xml->getChildByName ("Modulation"), true);

    MorvaneFXProcessor restored;
    assignModulation (restored);
    learnMidi (restored);
    restore (restored, blockOf (*xml));
    // The bytes equal those of a new instance, so the envelopes are back at their defaults too.
    EXPECT_TRUE (sameBlocks (stateOf (restored), stateOf (source)));
    EXPECT_EQ (restored.midiLearn.countAssignments(), 0);
}

// Mode 2 is TRIGGER. There ORBIT keeps the value the instance had before the restore, while in
// modes 0 and 4 it is switched off.
TEST (StateInformation, OrbitStopsUnlessTriggeredAndPauseIsCleared)
{
    struct Case { float mode; float orbitBefore; float orbitAfter; };
    const Case cases[] = { { 0.0f, 1.0f, 0.0f }, { 2.0f, 1.0f, 1.0f }, { 2.0f, 0.0f, 0.0f }, { 4.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        MorvaneFXProcessor source;
        setRaw (source, "orbitMode", c.mode);
        const auto block = stateOf (source);

        MorvaneFXProcessor restored;
        // Set on the receiving side. Both cases with mode 2 restore the same state yet end
        // differently, so the value that counts is the instance's own.
        setRaw (restored, "orbit", c.orbitBefore);
        setRaw (restored, "orbitPause", 1.0f);
        restore (restored, block);
        EXPECT_EQ (rawValue (restored, "orbit"), c.orbitAfter) << c.mode;
        EXPECT_EQ (rawValue (restored, "orbitPause"), 0.0f) << c.mode;
    }
}

// A DAW reopening a project prepares the plug-in and then restores the project's state, or restores it first:
// either way the first block starts with the restored settings. Prepared first, a REVERB restored off used to
// fade out from the defaults, taking in the first blocks, and its tank rang them out for seconds.
TEST (StateInformation, AStateRestoredAfterPreparingSoundsAsOneRestoredBefore)
{
    // Kept outside the scope below, so the source is gone before the two processors under test are
    // built.
    juce::MemoryBlock state;
    {
        testsupport::ProcessorHarness source;
        source.set ("reverbOn", 0.0f);
        source.set ("limiterOn", 0.0f);
        source.set ("delayOn", 1.0f);
        state = stateOf (*source);
    }

    // Noise that depends on the index alone, so both processors hear the same input. The product
    // wraps at 32 bits, the remainder gives -1000 to 1000, and the result lies within 0.3 of zero;
    // index 0 gives -0.3.
    const auto noise = [] (int i) { return 0.3f * (float) ((int) ((std::uint32_t) i * 2654435761u >> 9) % 2001 - 1000) / 1000.0f; };

    testsupport::ProcessorHarness restoredAfter;
    // The harness has prepared its processor by now, so this is the order of preparing first and
    // restoring second.
    restore (*restoredAfter, state);

    testsupport::ProcessorHarness restoredBefore;
    restore (*restoredBefore, state);
    // Prepared again with the settings in place, so it starts as if the state had come first.
    restoredBefore->prepareToPlay (restoredBefore.sampleRate, restoredBefore.blockSize);

    const auto heard = restoredAfter.renderFunction (48000, noise);
    const auto expected = restoredBefore.renderFunction (48000, noise);

    // Compared bit by bit, without a tolerance: one sample of a fade from the defaults would be
    // enough to fail.
    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (heard[channel].data(), expected[channel].data(), heard[channel].size() * sizeof (float)), 0) << channel;

    // The reverb was restored off and should be at rest, not ringing out.
    EXPECT_TRUE (internals (*restoredAfter).chainSwitch.getActiveChain().reverb.restsNextBlock());
}

//==============================================================================
// Frozen layers in the state.

TEST (SessionFreezes, FrozenLayersRoundTripByteIdentical)
{
    // One layer, layers with gaps between them, and all four, so that the places of missing layers
    // in the tail are covered too.
    const std::vector<int> layerSets[] = { { 1 }, { 0, 2 }, { 0, 1, 3 }, { 0, 1, 2, 3 } };
    // Indexed by layer, with a different tone on each, so two layers that changed places would not
    // give the same bytes.
    const double tones[] = { 220.0, 330.0, 495.0, 742.5 };

    for (const auto& layers : layerSets)
    {
        auto source = plainHost (48000.0);
        for (int layer : layers)
            freezeTone (*source, layer, tones[layer]);
        const auto first = stateOf (**source);
        ASSERT_GT (first.getSize(), fxstate::stateTextLength (first.getData()) + 9u) << "a tail follows the XML";
        EXPECT_TRUE (sameBlocks (stateOf (**source), first)) << "saving again: " << layers.size();

        auto restored = plainHost (48000.0);
        restore (**restored, first);
        // Nothing has been rendered, so this tail has to come from the records waiting in the
        // store.
        EXPECT_TRUE (sameBlocks (stateOf (**restored), first)) << "before the layers start: " << layers.size();

        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ (freezeValue (**restored, layer), std::count (layers.begin(), layers.end(), layer) ? 1.0f : 0.0f) << layer;

        // Once the layers play the freezes, the tail is built from what they play: the same bytes.
        restored->renderFunction (4800, silence);
        // Without this the save could hand out the tail it has kept, and the comparison would say
        // nothing about the playing layers.
        internals (**restored).sessionBlobCache.valid = false;
        EXPECT_TRUE (sameBlocks (stateOf (**restored), first)) << "from the playing layers: " << layers.size();
        EXPECT_TRUE (storeIsEmpty (**restored)) << "taken over, so no longer stored";
    }
}

// Saves at two rates and restores at three, so the record's own rate has to be used in both
// directions. Level and pitch are compared with the source.
TEST (SessionFreezes, ARestoredFreezePlaysTheSameSoundAtAnyRate)
{
    for (double savedRate : { 48000.0, 44100.0 })
    {
        auto source = plainHost (savedRate);
        freezeTone (*source, 2, 440.0);
        const float saved = amplitudeAfter (*source, 440.0);
        ASSERT_GT (saved, 0.1f);
        const auto block = stateOf (**source);

        for (double rate : { 44100.0, 48000.0, 96000.0 })
        {
            auto host = plainHost (rate);
            restore (**host, block);
            EXPECT_EQ (freezeValue (**host, 2), 1.0f);

            // Half a second at the rate of this host, whichever it is.
            host->renderFunction ((int) rate / 2, silence); // fade in
            const float level = amplitudeAfter (*host, 440.0);
            EXPECT_NEAR (decibels (level / saved), 0.0f, 1.0f) << savedRate << " -> " << rate;
            if (rate != savedRate)
            {
                // The tone is looked for where it should not be, and has to be at least 26 dB
                // below the real one. The two frequencies are the same at equal rates, hence the
                // condition.
                EXPECT_LT (amplitudeAfter (*host, 440.0 * savedRate / rate), 0.05f * level) << savedRate << " -> " << rate;
            }
            for (int layer : { 0, 1, 3 })
                EXPECT_EQ (internals (**host).freezeEngine.playingFreezeId (layer), 0u) << layer;
            EXPECT_NE (internals (**host).freezeEngine.playingFreezeId (2), 0u);
        }
    }
}

// Modes 0 and 1 are off and follow. Both save a block that ends with the XML, and restoring such a
// block switches off whatever the host had frozen.
TEST (SessionFreezes, ModesOffAndFollowCarryNoAudio)
{
    for (int mode : { 0, 1 })
    {
        auto source = plainHost (48000.0);
        freezeTone (*source, 0, 440.0);
        (*source)->sessionMode = static_cast<SessionMode> (mode);
        const auto block = stateOf (**source);
        EXPECT_EQ (block.getSize(), fxstate::stateTextLength (block.getData()) + 9u) << mode;

        // Restored over frozen layers: they all switch off and nothing stays stored.
        auto host = plainHost (48000.0);
        // A freeze of the host's own, on a layer the source did not use, so that it can be told
        // from anything restored.
        freezeTone (*host, 3, 300.0);
        restore (**host, stateOf (**source));
        EXPECT_EQ ((int) (*host)->sessionMode.load(), mode);
        EXPECT_TRUE (storeIsEmpty (**host));
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ (freezeValue (**host, layer), 0.0f) << mode << " " << layer;
        // Half a second for the old freeze to fade out. Right after the restore it may still be
        // heard.
        host->renderFunction (24000, silence);
        EXPECT_LT (amplitudeAfter (*host, 300.0), 0.001f) << mode;
    }
}

// Restores into a processor that has not been prepared, saves it again untouched, and then lets it
// play at another rate.
TEST (SessionFreezes, ARestoreBeforePreparationWaitsForIt)
{
    auto source = plainHost (48000.0);
    freezeTone (*source, 1, 440.0);
    const float saved = amplitudeAfter (*source, 440.0);
    const auto block = stateOf (**source);

    ProcessorHarness host (44100.0, 512);
    host.processor.reset (new MorvaneFXProcessor());
    restore (*host, block);
    ASSERT_NE (internals (*host).storedFreezes[1], nullptr);
    EXPECT_EQ (internals (*host).storedFreezes[1]->sampleRate, 48000.0);
    // The switch is on at once, before there is an engine to play the freeze.
    EXPECT_EQ (freezeValue (*host, 1), 1.0f);
    EXPECT_TRUE (sameBlocks (stateOf (*host), block)) << "saved again before it ever played";

    // This processor is new and has not been given the harness's play head yet.
    host->setPlayHead (&host.playHead);
    internals (*host).freezeEngine.useWorkers = false;
    host->prepareToPlay (44100.0, 512);
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("fade", 0.1f);
    host.renderFunction (22050, silence);
    EXPECT_NEAR (decibels (amplitudeAfter (host, 440.0) / saved), 0.0f, 1.0f);

    // Prepared again, a freeze that has started is no longer the store's: it plays on from the layer.
    host->prepareToPlay (44100.0, 512);
    // The second prepareToPlay must neither drop the playing freeze nor put it back in the store,
    // where it would count as waiting again.
    EXPECT_TRUE (storeIsEmpty (*host));
    host.renderFunction (22050, silence);
    EXPECT_NEAR (decibels (amplitudeAfter (host, 440.0) / saved), 0.0f, 1.0f);
}

// Listens for a jump in the output when a restore swaps one frozen tone for another between two
// blocks.
TEST (SessionFreezes, ARestoreWhilePlayingChangesTheFreezesWithoutAClick)
{
    auto other = plainHost (48000.0);
    freezeTone (*other, 0, 660.0);
    const auto undoState = stateOf (**other);

    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 440.0);
    // Lets the 440 Hz freeze settle first, so its fade-in is not part of what is examined.
    host->renderFunction (24000, silence);

    // The host's undo lands between two blocks.
    std::vector<float> out;
    // 200 blocks of 512 are 102400 samples. The restore comes at sample 10240, which leaves nearly
    // two seconds for the change.
    for (int block = 0; block < 200; ++block)
    {
        if (block == 20)
            restore (**host, undoState);
        const auto part = host->renderFunction (512, silence);
        out.insert (out.end(), part[0].begin(), part[0].end());
    }

    // No step between neighbouring samples larger than the tones themselves make.
    float largestStep = 0.0f, peak = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
    {
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
        peak = std::max (peak, std::abs (out[i]));
    }
    // A sine rises by at most its peak times 2 pi f / rate from one sample to the next, about
    // 0.086 of the peak at 660 Hz. The higher of the two tones sets the limit, and half as much
    // again leaves room for the time when both sound.
    const float toneStep = peak * (float) (2.0 * juce::MathConstants<double>::pi * 660.0 / 48000.0);
    EXPECT_LT (largestStep, 1.5f * toneStep);

    // The last half second, long after the restore: the new tone is there and the old one is gone.
    const int n = (int) out.size();
    EXPECT_GT (amplitudeAt (out, n - 24000, n, 660.0, 48000.0), 0.1f);
    EXPECT_LT (amplitudeAt (out, n - 24000, n, 440.0, 48000.0), 0.002f);
}

// Damage to the audio costs the audio and nothing else. The parameters are restored, and the
// layers end up off, including the one the host had frozen itself.
TEST (SessionFreezes, ARefusedTailKeepsTheRestOfTheStateAndNoFreeze)
{
    auto source = plainHost (48000.0);
    freezeTone (*source, 0, 440.0);
    setRaw (**source, "level2", -7.0f);
    auto block = stateOf (**source);
    // Flipping bits changes the byte whatever it was, which setting it to a fixed value would not
    // ensure.
    static_cast<char*> (block.getData())[block.getSize() - 12] ^= 0x55; // inside the zlib stream's check

    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 300.0);
    restore (**host, block);
    EXPECT_EQ (rawValue (**host, "level2"), -7.0f);
    EXPECT_TRUE (storeIsEmpty (**host));
    EXPECT_EQ (freezeValue (**host, 0), 0.0f);
    host->renderFunction (24000, silence);
    EXPECT_EQ (internals (**host).freezeEngine.playingFreezeId (0), 0u);
}

TEST (SessionFreezes, AFreezeTooShortToPlayIsRefusedAndItsLayerStaysOff)
{
    // Records a capture could never have made at the rate they would play at, beside one that plays.
    const auto tone = testsupport::sine (440.0, 48000.0, 0.5f);
    std::array<FreezeRecord, 4> records;
    // The length counts at the rate of the engine that plays the freeze. At 44.1 kHz the 4000
    // samples of the last record shrink to 4000 x 44100 / 96000, about 1837, and fall below 2560.
    // The third record already has that rate and stays at the minimum.
    records[0] = testsupport::makeRecord (48000.0, 48000, tone, 0.0, 0, 11);
    records[1] = testsupport::makeRecord (48000.0, 2000, tone, 0.0, 0, 13);    // below a capture's 2560 samples
    records[2] = testsupport::makeRecord (44100.0, FreezeEngine::minimumFreezeSamples, testsupport::sine (660.0, 44100.0, 0.5f), 0.0, 0, 17);
    records[3] = testsupport::makeRecord (96000.0, 4000, tone, 0.0, 0, 15);    // 1837 samples at 44.1 kHz
    juce::MemoryBlock tail;
    // The position in the list is the layer. The tail is made without a processor because its
    // engine would not capture such short freezes.
    fxstate::compressSessionRecords ({ &records[0], &records[1], &records[2], &records[3] }, tail);

    MorvaneFXProcessor source;
    // This instance has nothing frozen, so its block has no tail yet. The switches that are on
    // after the restore come from the audio added here.
    auto block = stateOf (source);
    fxstate::appendSessionTail (block, tail);

    auto host = plainHost (44100.0);
    restore (**host, block);
    for (int layer : { 0, 2 })
        EXPECT_EQ (freezeValue (**host, layer), 1.0f) << layer;
    for (int layer : { 1, 3 })
    {
        // A record that cannot play is dropped and its switch goes off, so the layer does not show
        // a freeze that is not heard.
        EXPECT_EQ (freezeValue (**host, layer), 0.0f) << layer;
        EXPECT_EQ (internals (**host).storedFreezes[(size_t) layer], nullptr) << layer;
    }

    // The shortest freeze a capture makes plays, as the longer one does.
    host->renderFunction (22050, silence);
    EXPECT_NE (internals (**host).freezeEngine.playingFreezeId (0), 0u);
    EXPECT_NE (internals (**host).freezeEngine.playingFreezeId (2), 0u);
    EXPECT_GT (amplitudeAfter (*host, 440.0), 0.1f);
    EXPECT_GT (amplitudeAfter (*host, 660.0), 0.05f);

    // Saved again, the tail holds the freezes that play and nothing else.
    fxstate::SessionRecords saved;
    const auto again = stateOf (**host);
    // Success is an empty text, and a layer without a freeze is a null entry.
    ASSERT_EQ (fxstate::readSessionTail (again.getData(), again.getSize(), fxstate::stateTextLength (again.getData()), saved), "");
    EXPECT_NE (saved[0], nullptr);
    EXPECT_EQ (saved[1], nullptr);
    EXPECT_NE (saved[2], nullptr);
    EXPECT_EQ (saved[3], nullptr);
}

// Covers the short time between a restore and the next audio block. The engine still plays the old
// freezes then, and a save at that moment must write what was restored instead of them.
TEST (SessionFreezes, ASaveRightAfterARestoreCarriesOnlyWhatTheRestoredStateHolds)
{
    auto source = plainHost (48000.0);
    freezeTone (*source, 2, 550.0);
    const auto withLayer3 = stateOf (**source);
    MorvaneFXProcessor unfrozen;
    const auto withoutFreezes = stateOf (unfrozen);
    auto damaged = withLayer3;
    static_cast<char*> (damaged.getData())[damaged.getSize() - 12] ^= 0x55; // inside the zlib stream's check

    // The last field says which layers the block saved afterwards should hold.
    struct Case { const char* what; juce::MemoryBlock state; std::array<bool, 4> layers; };
    const Case cases[] = {
        { "a state without freezes", withoutFreezes, { false, false, false, false } },
        { "a state whose frozen audio is damaged", damaged, { false, false, false, false } },
        { "a state with FREEZE 3", withLayer3, { false, false, true, false } },
    };

    for (const auto& c : cases)
    {
        // Layers 1 and 3 play freezes of their own when the host restores the state and saves at once,
        // before the audio thread's next block.
        auto host = plainHost (48000.0);
        freezeTone (*host, 0, 440.0);
        freezeTone (*host, 2, 660.0);
        restore (**host, c.state);
        // Nothing is rendered between the restore and this save. A single block in between would
        // hide the case.
        const auto saved = stateOf (**host);

        fxstate::SessionRecords records;
        // A block without a tail reads without an error and leaves the records empty, so one check
        // serves the three cases.
        ASSERT_EQ (fxstate::readSessionTail (saved.getData(), saved.getSize(), fxstate::stateTextLength (saved.getData()), records), "") << c.what;
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_EQ (records[(size_t) layer] != nullptr, c.layers[(size_t) layer]) << c.what << ", layer " << layer;

        // And that block brings back the restored state's sound, not what the layers played before it.
        auto next = plainHost (48000.0);
        restore (**next, saved);
        next->renderFunction (24000, silence);
        // Both tones belong to the freezes from before the restore. The state with a freeze on
        // layer 3 uses 550 Hz, so 660 Hz there would be the old sound.
        EXPECT_LT (amplitudeAfter (*next, 440.0), 0.002f) << c.what;
        EXPECT_LT (amplitudeAfter (*next, 660.0), 0.002f) << c.what;
    }
}

// Compressing the audio is the costly part of a save. The counter shows that it is done again when
// the set of freezes changes, and not otherwise.
TEST (SessionFreezes, SavingAgainReusesTheCompressedTailUntilTheFreezesChange)
{
    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 440.0);
    freezeTone (*host, 1, 550.0);
    // A reference, so the checks below see the live counter.
    auto& cache = internals (**host).sessionBlobCache;

    const auto first = stateOf (**host);
    EXPECT_EQ (cache.compressions, 1);
    EXPECT_TRUE (sameBlocks (stateOf (**host), first));
    EXPECT_EQ (cache.compressions, 1);

    // Session mode off writes no tail and leaves the cache as it was.
    (*host)->sessionMode = SessionMode::off;
    // The block is thrown away. The call is there to show that a save without a tail does not
    // disturb the cache.
    stateOf (**host);
    (*host)->sessionMode = SessionMode::save;
    EXPECT_EQ (cache.compressions, 1);

    // The layer has to let go of its freeze first, so that freezeTone makes a new one with a new
    // id.
    host->set ("freeze2", 0.0f);   // a new freeze on layer 2
    host->renderFunction (4800, silence);
    freezeTone (*host, 1, 770.0);
    const auto second = stateOf (**host);
    EXPECT_EQ (cache.compressions, 2);
    EXPECT_NE (second, first);

    host->set ("freeze", 0.0f); // layer 1 fades out and stops
    host->renderFunction (48000, silence);
    stateOf (**host);
    // A freeze that ended changes the set as much as a new one does, so the tail is built once
    // more.
    EXPECT_EQ (cache.compressions, 3);
    EXPECT_EQ (cache.ids[0], 0u);
}

// Listeners are told of a change on the spot. If that happened with the store's lock held, a host
// that answers by waiting for another thread could lock up, so the test tries the lock from
// another thread during the call.
TEST (SessionFreezes, TheHostHearsOfFreezeSwitchesOutsideTheStoreLock)
{
    // The state's own FREEZE values say otherwise than its frozen audio: the switches come from the audio.
    auto source = plainHost (48000.0);
    freezeTone (*source, 2, 440.0);
    auto xml = xmlOf (stateOf (**source));
    xml->getChildByAttribute ("id", "freeze3")->setAttribute ("value", 0.0);
    xml->getChildByAttribute ("id", "freeze")->setAttribute ("value", 1.0);
    // The changed XML is put in front of the original tail, which holds audio for layer 3 alone.
    const auto block = withXml (stateOf (**source), *xml);

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        explicit Listener (juce::CriticalSection& l) : lock (l) {}

        // A juce::CriticalSection lets its own thread in again, so trying it from here would
        // succeed even while it is held. Waiting for the other thread's answer ties the result to
        // this moment.
        void parameterValueChanged (int, float) override
        {
            // Another thread must be able to take the lock at this moment.
            free = free && std::async (std::launch::async, [this]
            {
                if (! lock.tryEnter())
                    return false;
                lock.exit();
                return true;
            }).get();
            ++calls;
        }

        void parameterGestureChanged (int, bool) override {}

        // A reference to the processor's lock, so the listener must not outlive the processor.
        juce::CriticalSection& lock;
        // Stays false after one failure, and the lock is not tried again from then on.
        bool free = true;
        int calls = 0;
    };

    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 300.0);
    // Created after the freeze was made, so the calls counted come from the restore.
    Listener listener (internals (**host).freezeStoreLock);
    for (auto* parameter : internals (**host).freezeParams)
        parameter->addListener (&listener);

    restore (**host, block);

    // The listener is destroyed before the host, as it was declared later, so it has to be taken
    // off the parameters here.
    for (auto* parameter : internals (**host).freezeParams)
        parameter->removeListener (&listener);

    // A lower limit, because the XML's own values may pass through the switches before the audio
    // decides.
    EXPECT_GE (listener.calls, 2) << "layer 1 off, layer 3 on";
    EXPECT_TRUE (listener.free);
    EXPECT_EQ (freezeValue (**host, 0), 0.0f);
    EXPECT_EQ (freezeValue (**host, 2), 1.0f);
}

// One layer holds a freeze the tail cannot carry. The save writes the other one, and the cache
// must not claim that both were written.
TEST (SessionFreezes, ALayerLeftOutOfTheTailIsTriedAgainByTheNextSave)
{
    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 440.0);

    // A stored freeze the tail cannot carry (its rate is below 8 kHz) waits on layer 2, whose FREEZE is on.
    auto unstorable = std::make_unique<FreezeRecord>();
    // One second at 7000 Hz, so the length is no obstacle and the rate is what keeps the record
    // out. The buffer is cleared because setSize need not do so.
    unstorable->samples.setSize (2, 7000);
    unstorable->samples.clear();
    unstorable->count = 7000;
    unstorable->sampleRate = 7000.0;
    unstorable->id = 42;
    // Put straight into the store, since a load or a restore would have to accept the record
    // first. The store owns it from here on.
    internals (**host).storedFreezes[1] = std::move (unstorable);
    internals (**host).freezeParams[1]->setValueNotifyingHost (1.0f);

    auto& cache = internals (**host).sessionBlobCache;
    const auto first = stateOf (**host);
    EXPECT_EQ (cache.compressions, 1);
    // A 0 and not the 42 of the waiting record. The next save finds that the two do not match and
    // compresses again.
    EXPECT_EQ (cache.ids[1], 0u) << "keyed by what was written";
    EXPECT_NE (cache.ids[0], 0u);

    // The bytes are the same both times, so the counter is the one sign that the work was done
    // again.
    EXPECT_TRUE (sameBlocks (stateOf (**host), first));
    EXPECT_EQ (cache.compressions, 2) << "the layer left out is tried again rather than the old tail reused";

    auto restored = plainHost (48000.0);
    // The block written without layer 2 is complete in itself and restores layer 1 normally.
    restore (**restored, first);
    EXPECT_NE (internals (**restored).storedFreezes[0], nullptr);
    EXPECT_EQ (internals (**restored).storedFreezes[1], nullptr);
}
