/*
 * Drives the processor's MidiLearn table with MIDI blocks and direct calls, checking how a CC or
 * note becomes attached to a parameter and what it does afterwards. The fixture tests arm an
 * entry, play a message that completes the request, then play further messages and read the
 * parameter back. Assignments are plain codes: 0 to 127 for a CC, 128 plus the note number for a
 * note, and a negative value for none. The XML tests load maps into processors of their own and
 * compare the resulting codes. The last test works one table from two threads at once, so it
 * checks that assignments are valid rather than which ones result.
 */
#include <gtest/gtest.h>

#include "processor/LearnableParameters.h"
#include "processor/MidiTestSupport.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/TemporaryHome.h"

#include <thread>

using namespace miditest;

namespace
{
/** A prepared processor with no default map, fed blocks of MIDI as a host would. */
struct MidiLearnStage : testing::Test
{
    TemporaryHome home; // before the processor: it must find no default map
    testsupport::ProcessorHarness host { 48000.0, 256 };
    // Bound to the processor's own table, so it must stay declared after host: members are
    // initialised in declaration order.
    MidiLearn& learn = host->midiLearn;

    // Each pair is a sample position and a message, and the whole list goes into one block. Tests
    // about order within a block use one call; tests about successive blocks use several.
    void send (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        auto midi = buffer (events);
        host.processMidi (midi);
    }

    /** A block whose only event is the given bytes, stored as they are (a message cut short stays short). */
    void sendBytes (std::initializer_list<juce::uint8> bytes)
    {
        const std::vector<juce::uint8> data (bytes);
        juce::MidiBuffer midi;
        midi.addEvent (data.data(), (int) data.size(), 10);
        host.processMidi (midi);
    }

    int entry (const char* id) const { return learn.indexOf (id); }
    // This is the normalised value from 0 to 1, so a switch counts as on above 0.5 and CC 127 on a
    // knob gives 1.
    float value (const char* id) { return host->parameters.getParameter (id)->getValue(); }
    // Returns the raw code, in which CC 60 is 60 and note 60 is 188, so a single number tells both
    // the kind and the controller.
    int assignment (const char* id) const { return learn.getAssignment (learn.indexOf (id)); }

    /** Learns a CC or note for an entry the way the editor does: arm it, then play the controller or note. */
    void learnWith (const char* id, const juce::MidiMessage& message)
    {
        // The entry must accept the kind of message given: a knob armed here and sent a note would
        // keep waiting. The message that completes the request is used up by it, so a switch
        // learned with a note on has not been toggled yet.
        learn.requestLearn (entry (id));
        send ({ { 0, message } });
        // A failed ASSERT returns from this helper, not from the calling test, which carries on
        // with the entry still waiting.
        ASSERT_FALSE (learn.isLearning (entry (id)));
    }
};
} // namespace

TEST_F (MidiLearnStage, RegistersTheLearnableParametersInTheirOrder)
{
    ASSERT_EQ (learn.size(), learnables::count);

    // Spot checks across the table rather than a full copy of it. An entry inserted or removed in
    // the middle shifts the later anchors, which then fail by ID.
    struct Anchor { int entry; const char* id; bool isSwitch; };
    const Anchor anchors[] = {
        { 0, "tail", false }, { 21, "volume", false }, { 22, "drift", false }, { 24, "freeze", true },
        { 33, "freeze4", true }, { 34, "lfo1Rate", false }, { 53, "env4Division", false }, { 58, "orbit", true },
        { 64, "orbitGap", false }, { 80, "lfo4Fade", false }, { 87, "mute1", true }, { 94, "solo4", true },
        { 98, "filtIn1", true }, { 114, "filtOut4", true }, { 115, "orbitPause", true }, { 125, "macro", false },
    };

    for (const auto& a : anchors)
    {
        ASSERT_NE (learn.getParameter (a.entry), nullptr) << a.id;
        EXPECT_EQ (learn.getParameter (a.entry)->getParameterID(), a.id) << a.entry;
        EXPECT_EQ (learn.isSwitch (a.entry), a.isSwitch) << a.id;
    }

    int switches = 0;
    for (int i = 0; i < learn.size(); ++i)
    {
        switches += learn.isSwitch (i) ? 1 : 0;
        EXPECT_EQ (learn.getAssignment (i), MidiLearn::unassigned) << i;
    }

    // FREEZE 1-4, ORBIT, ORBIT PAUSE, mute and solo 1-4, filter IN and OUT 1-4, ...
    EXPECT_EQ (switches, params::countRows ([] (const params::Parameter& p) { return p.learnEntry >= 0 && p.kind == params::Kind::toggle; }));

    // The processor keeps this index to recognise ORBIT among the entries; it has to agree with
    // the "orbit" anchor above.
    EXPECT_EQ (internals (*host).orbitLearnIndex, 58);
    // For each entry the processor holds the matching modulation target, which must be the one
    // findTarget gives for the same ID. FREEZE and MACRO have no target and hold -1.
    EXPECT_EQ (internals (*host).learnTargetIndex[(size_t) entry ("space")], host->modulation.findTarget ("space"));
    EXPECT_EQ (internals (*host).learnTargetIndex[(size_t) entry ("lfo2Division")], host->modulation.findTarget ("lfo2Division"));
    EXPECT_EQ (internals (*host).learnTargetIndex[(size_t) entry ("freeze")], -1);
    EXPECT_EQ (internals (*host).learnTargetIndex[(size_t) entry ("macro")], -1);

    // Queries outside the entries answer "nothing".
    for (int outside : { -1, learnables::count, learnables::count + 1, MidiLearn::maxEntries, 1000 })
    {
        EXPECT_EQ (learn.getParameter (outside), nullptr);
        EXPECT_FALSE (learn.isSwitch (outside));
        EXPECT_EQ (learn.getAssignment (outside), MidiLearn::unassigned);
    }
}

// Uses a table of its own, because the processor's is already filled.
TEST_F (MidiLearnStage, RegistrationSkipsNullAndStopsAt128Entries)
{
    MidiLearn table;
    table.addLearnableParameter (nullptr, true);
    EXPECT_EQ (table.size(), 0);

    const auto& all = host->getParameters();
    // Two more additions than the table holds, so the last two must be dropped. The switch flag is
    // set for index 127 alone, to show that the last place keeps its flag as well as its
    // parameter.
    for (int i = 0; i < 130; ++i)
        table.addLearnableParameter (dynamic_cast<juce::RangedAudioParameter*> (all[i]), i == 127);

    EXPECT_EQ (table.size(), MidiLearn::maxEntries);
    EXPECT_TRUE (table.isSwitch (127));
    // This also shows that none of the first 128 casts gave null: a skipped one would have moved a
    // later parameter into this place.
    EXPECT_EQ (table.getParameter (127), all[127]);
}

TEST_F (MidiLearnStage, LearnedControllerDrivesItsParameterAndTellsTheHost)
{
    learnWith ("tail", cc (20, 90));
    EXPECT_EQ (assignment ("tail"), 20);

    auto* tail = host->parameters.getParameter ("tail");
    const auto range = tail->getNormalisableRange();
    HostListener listener (*host);

    // The expected value is the CC value divided by 127, so 64 gives about 0.5039 and not one
    // half. The channel varies because an assignment stores no channel and answers to any of them.
    struct Case { int value; int channel; float expected; };
    const Case cases[] = {
        { 127, 1, 1.0f }, { 0, 1, 0.0f }, { 64, 1, 64.0f / 127.0f }, { 127, 10, 1.0f }, { 0, 16, 0.0f },
    };

    for (const auto& c : cases)
    {
        send ({ { 100, cc (20, c.value, c.channel) } });
        // The parameter snaps to its step (0.1 %), nothing more.
        EXPECT_NEAR (tail->getValue(), c.expected, 0.001f) << c.value << " on channel " << c.channel;
        ASSERT_FALSE (listener.valuesOf (tail).empty());
        // The host is told the exact quotient, while getValue() returns it after snapping. That is
        // why this comparison is strict and the one above allows 0.001.
        EXPECT_FLOAT_EQ (listener.valuesOf (tail).back(), c.expected) << "the host hears of it";
    }

    // CC 0 and 127 reach the very ends of the parameter's range.
    send ({ { 0, cc (20, 0) } });
    // The raw value is in the parameter's own units, so it is compared for equality with the ends
    // of its range: a tiny rounding error would leave the knob just short of them.
    EXPECT_EQ (host->parameters.getRawParameterValue ("tail")->load(), range.start);
    send ({ { 0, cc (20, 127) } });
    EXPECT_EQ (host->parameters.getRawParameterValue ("tail")->load(), range.end);

    // Other controllers leave it alone.
    send ({ { 0, cc (21, 0) }, { 1, cc (19, 0) } });
    // The value is still 1 from the CC 127 just sent. Both neighbours carry 0, so acting on either
    // would pull it down visibly.
    EXPECT_FLOAT_EQ (tail->getValue(), 1.0f);
}

TEST_F (MidiLearnStage, ARequestIsCompletedByTheNextControllerInBlockOrder)
{
    // The counter moves once when the request is made and once when it is completed, hence +1 and
    // then +2 below. The two later CCs in the block add nothing to it.
    const int counterBefore = learn.getChangeCounter();
    learn.requestLearn (entry ("dry"));
    EXPECT_TRUE (learn.isLearning (entry ("dry")));
    EXPECT_EQ (learn.getChangeCounter(), counterBefore + 1);

    const float dryBefore = value ("dry");

    // The first CC of the block is learned (and does nothing else); the later ones already act on it.
    send ({ { 40, cc (33, 10) }, { 90, cc (34, 127) }, { 200, cc (33, 127) } });
    EXPECT_EQ (assignment ("dry"), 33);
    EXPECT_FALSE (learn.isLearning (entry ("dry")));
    EXPECT_EQ (learn.getChangeCounter(), counterBefore + 2);
    // Guards the next check: if the parameter had started at 1, reaching 1 would prove nothing
    // about the last CC having acted.
    EXPECT_NE (dryBefore, 1.0f);
    EXPECT_FLOAT_EQ (value ("dry"), 1.0f);

    // Learning again replaces the controller.
    learnWith ("dry", cc (35, 0));
    EXPECT_EQ (assignment ("dry"), 35);
}

TEST_F (MidiLearnStage, CancelAndRemoveUndoLearning)
{
    const int counter = learn.getChangeCounter();
    learn.requestLearn (entry ("fade"));
    learn.cancelLearn (entry ("fade"));
    EXPECT_FALSE (learn.isLearning (entry ("fade")));
    // Arming and cancelling each count as a change, even though the entry ends as it began.
    EXPECT_EQ (learn.getChangeCounter(), counter + 2);

    send ({ { 0, cc (40, 100) } });
    EXPECT_EQ (assignment ("fade"), MidiLearn::unassigned);

    learnWith ("fade", cc (41, 0));
    // Taken after learning and before removal, so that CC 41 at 127 below would show up as a
    // change if the assignment were still active.
    const float fadeNow = value ("fade");
    const int beforeRemoval = learn.getChangeCounter();
    learn.removeAssignment (entry ("fade"));
    EXPECT_EQ (assignment ("fade"), MidiLearn::unassigned);
    // One removal advances the counter by two, so code watching it should compare for a difference
    // and not expect steps of one.
    EXPECT_EQ (learn.getChangeCounter(), beforeRemoval + 2);

    send ({ { 0, cc (41, 127) } });
    EXPECT_EQ (value ("fade"), fadeNow);

    // Removal also disarms, and requests outside the entries do nothing.
    learn.requestLearn (entry ("fade"));
    learn.removeAssignment (entry ("fade"));
    EXPECT_FALSE (learn.isLearning (entry ("fade")));

    // Calls with an index outside the entries must leave the counter alone too, otherwise a
    // watcher would see a change where there was none.
    const int beforeOutside = learn.getChangeCounter();
    for (int outside : { -1, learnables::count, MidiLearn::maxEntries })
    {
        learn.requestLearn (outside);
        learn.cancelLearn (outside);
        learn.removeAssignment (outside);
        EXPECT_FALSE (learn.isLearning (outside));
    }
    EXPECT_EQ (learn.getChangeCounter(), beforeOutside);
}

TEST_F (MidiLearnStage, NotesAreLearnedOnlyBySwitchesAndControllersByAll)
{
    learnWith ("mute1", noteOn (60));
    EXPECT_EQ (assignment ("mute1"), 60 + MidiLearn::noteCodeOffset);

    // Only a knob waits: a note leaves it waiting and plays the notes already learned.
    learn.requestLearn (entry ("tail"));
    // The press toggles mute1 on and the release leaves it on. The waiting knob neither takes the
    // note nor keeps it from the switch that has learned it.
    send ({ { 0, noteOn (60) }, { 5, noteOff (60) } });
    EXPECT_TRUE (learn.isLearning (entry ("tail")));
    EXPECT_GT (value ("mute1"), 0.5f);

    // A knob and a switch wait: the note goes to the switch, the next CC to the knob.
    learn.requestLearn (entry ("freeze3"));
    // The knob was armed first but cannot take a note, so the order of the requests does not
    // matter here: the switch gets 62 and the knob goes on waiting.
    send ({ { 0, noteOn (62) } });
    EXPECT_EQ (assignment ("freeze3"), 62 + MidiLearn::noteCodeOffset);
    EXPECT_TRUE (learn.isLearning (entry ("tail")));
    send ({ { 0, cc (21, 5) } });
    EXPECT_EQ (assignment ("tail"), 21);

    // A CC while a knob and a switch wait goes to both.
    learn.requestLearn (entry ("space"));
    // Several entries may share one controller. A single CC completes both requests, and neither
    // assignment displaces the other.
    learn.requestLearn (entry ("solo2"));
    send ({ { 0, cc (22, 0) } });
    EXPECT_EQ (assignment ("space"), 22);
    EXPECT_EQ (assignment ("solo2"), 22);
}

TEST_F (MidiLearnStage, ALearnedNoteTogglesASwitchOncePerPress)
{
    learnWith ("mute2", noteOn (61));
    ASSERT_LT (value ("mute2"), 0.5f);

    // The steps build on each other, since the switch keeps its state between blocks: the first
    // press turns it on, the press on channel 10 turns it off and the last turns it on again.
    // Adding or reordering a step changes the expected values after it.
    struct Step { juce::MidiMessage message; bool mutedAfter; const char* what; };
    const Step steps[] = {
        { noteOn (61), true, "press" },
        { noteOff (61), true, "release never toggles" },
        { noteOn (61, 0), true, "velocity 0 is a release" },
        { noteOn (60), true, "another note" },
        { noteOn (61, 1, 10), false, "press on channel 10" },
        { noteOff (61, 10), false, "release" },
        { noteOn (61, 127), true, "press" },
    };

    for (const auto& s : steps)
    {
        send ({ { 17, s.message } });
        EXPECT_EQ (value ("mute2") > 0.5f, s.mutedAfter) << s.what;
    }

    // Two presses in one block toggle twice.
    send ({ { 1, noteOn (61) }, { 2, noteOff (61) }, { 3, noteOn (61) } });
    // The switch was on before this block, so two toggles bring it back to on. Handling only one
    // of the presses would leave it off.
    EXPECT_GT (value ("mute2"), 0.5f);
}

TEST_F (MidiLearnStage, AControllerTogglesASwitchOnceEachTimeItRisesThrough64)
{
    learnWith ("solo3", cc (64, 0));
    ASSERT_LT (value ("solo3"), 0.5f);

    // A toggle needs the previous value below 64 and the new one at 64 or above. So 64 turns it
    // on, 127 changes nothing because it is still pressed, 0 only releases, and 100 turns it off.
    // Near the end 63 is enough of a release for 90 to toggle again.
    struct Step { int value; bool onAfter; };
    const Step steps[] = {
        { 63, false }, { 64, true }, { 127, true }, { 0, true }, { 100, false }, { 30, false }, { 30, false },
        { 64, true }, { 63, true }, { 90, false },
    };

    for (const auto& s : steps)
    {
        send ({ { 3, cc (64, s.value) } });
        EXPECT_EQ (value ("solo3") > 0.5f, s.onAfter) << "CC value " << s.value;
    }

    // A map loaded meanwhile starts its controller released: the first press toggles.
    send ({ { 0, cc (64, 127) } });
    // CC 64 last stood at 90, so 127 is no new rise and the entry is left in its pressed state. If
    // that state survived the load, the first value of CC 65 would be taken for a continued press
    // and not toggle.
    const bool before = value ("solo3") > 0.5f;
    auto map = juce::parseXML (R"(<MidiLearn><CC param="solo3" cc="65"/></MidiLearn>)");
    learn.loadFromXml (map.get());
    send ({ { 0, cc (65, 127) } });
    EXPECT_NE (value ("solo3") > 0.5f, before);
}

TEST_F (MidiLearnStage, MessagesCutShortOrWithBadDataBytesAreIgnored)
{
    learnWith ("mute3", noteOn (70));
    // With a knob and a switch both waiting, a damaged CC or note that got through would complete
    // at least one request. The note already learned on mute3 covers the other path, a message
    // that plays.
    learn.requestLearn (entry ("tail"));
    learn.requestLearn (entry ("mute4"));
    const float mute3 = value ("mute3");

    // A data byte has to be below 0x80. Merely dropping the top bit would not do: 0xC6 would
    // become 70, the very note learned on mute3, and toggle it.
    const std::vector<std::vector<juce::uint8>> damaged = {
        { 0x90 }, { 0x90, 70 }, { 0x80, 70 }, { 0xB0 }, { 0xB0, 7 },
        { 0xB0, 0x87, 10 }, { 0xB0, 7, 0x90 }, { 0x90, 0xC6, 100 }, { 0x9F, 70, 0xFF },
    };

    for (const auto& bytes : damaged)
    {
        juce::MidiBuffer midi;
        midi.addEvent (bytes.data(), (int) bytes.size(), 10);
        host.processMidi (midi);

        EXPECT_TRUE (learn.isLearning (entry ("tail"))) << (int) bytes.size() << " bytes from " << (int) bytes[0];
        EXPECT_TRUE (learn.isLearning (entry ("mute4"))) << (int) bytes.size() << " bytes from " << (int) bytes[0];
        EXPECT_EQ (value ("mute3"), mute3);
    }

    // A short message before a whole one does not swallow it.
    juce::MidiBuffer midi;
    const juce::uint8 shortNote[] = { 0x90, 70 };
    midi.addEvent (shortNote, 2, 1);
    midi.addEvent (cc (12, 3), 2);
    host.processMidi (midi);
    // Both requests are still open after the damaged messages, so the one whole CC completes the
    // two together.
    EXPECT_EQ (assignment ("tail"), 12);
    EXPECT_EQ (assignment ("mute4"), 12);
    EXPECT_EQ (value ("mute3"), mute3);
}

TEST_F (MidiLearnStage, LearningRunsInAnEmptyBlock)
{
    learn.requestLearn (entry ("volume"));
    auto midi = buffer ({ { 0, cc (9, 1) } });
    // The block has an event but a length of zero samples, so learning cannot depend on there
    // being audio to process.
    host.processMidi (midi, 0);
    EXPECT_EQ (assignment ("volume"), 9);
}

//==============================================================================
namespace
{
// Gives null when the children do not form well-formed XML. The caller owns the element and must
// keep it alive while loadFromXml reads it through the bare pointer.
std::unique_ptr<juce::XmlElement> mapOf (const juce::String& children)
{
    return juce::parseXML ("<MidiLearn>" + children + "</MidiLearn>");
}
} // namespace

TEST (MidiLearnXml, WritesOneChildPerAssignmentInEntryOrderAndReadsItBack)
{
    TemporaryHome home;
    MorvaneFXProcessor processor;
    auto& learn = processor.midiLearn;

    // The children are deliberately out of entry order, with macro, the last, written first. CC 0
    // and note 0 are included because zero is a real assignment and must not be dropped as if it
    // meant none.
    const auto original = mapOf (R"(<CC param="macro" cc="0"/><Note param="freeze" note="60"/>)"
                                 R"(<CC param="orbit" cc="5"/><CC param="tail" cc="127"/><Note param="orbitPause" note="0"/>)");
    learn.loadFromXml (original.get());

    const auto written = learn.createXml();
    EXPECT_EQ (written->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<MidiLearn><CC param="tail" cc="127"/><Note param="freeze" note="60"/><CC param="orbit" cc="5"/>)"
               R"(<Note param="orbitPause" note="0"/><CC param="macro" cc="0"/></MidiLearn>)");

    // A separate processor, so that matching codes can come only from the XML that was written and
    // not from state left in the first table.
    MorvaneFXProcessor second;
    second.midiLearn.loadFromXml (written.get());

    for (int i = 0; i < learn.size(); ++i)
        EXPECT_EQ (second.midiLearn.getAssignment (i), learn.getAssignment (i)) << i;

    // An empty table still gives an element, just one without children, so callers can use the
    // result of createXml without a separate case.
    learn.clearAll();
    EXPECT_EQ (learn.createXml()->getNumChildElements(), 0);
    EXPECT_EQ (learn.countAssignments(), 0);
}

TEST (MidiLearnXml, SkipsWhatIsInvalidAndKeepsTheRest)
{
    TemporaryHome home;
    MorvaneFXProcessor processor;
    auto& learn = processor.midiLearn;
    const int tail = learn.indexOf ("tail"), freeze = learn.indexOf ("freeze"), dry = learn.indexOf ("dry");

    // The two numbers are the codes expected on tail, a knob, and freeze, a switch. Notes show as
    // 128 plus their number, so note 60 gives 188 and note 1 gives 129.
    struct Case { const char* child; int tail; int freeze; };
    constexpr int none = MidiLearn::unassigned;
    const Case cases[] = {
        { R"(<CC param="nope" cc="5"/>)", none, none },
        { R"(<CC param="tail" cc="128"/>)", none, none },
        { R"(<CC param="tail" cc="-1"/>)", none, none },
        { R"(<CC param="tail"/>)", none, none },
        { R"(<CC cc="3"/>)", none, none },
        { R"(<CC param="tail" cc="4294967303"/>)", none, none },   // would wrap to 7 in 32 bits
        { R"(<CC param="tail" cc="99999999999999999999"/>)", none, none },
        { R"(<CC param="tail" cc="  12xyz"/>)", 12, none },        // read as C's atoi reads it
        { R"(<CC param="tail" cc="+7"/>)", 7, none },
        { R"(<CC param="tail" cc="abc"/>)", 0, none },
        { R"(<CC PARAM="tail" cc="3"/>)", none, none },            // attribute names are exact
        { R"(<CC param="Tail" cc="3"/>)", none, none },            // so are IDs
        { R"(<cc param="tail" cc="3"/>)", 3, none },               // tags ignore case
        { R"(<Note param="tail" note="60"/>)", none, none },       // a knob cannot learn a note
        { R"(<Note param="freeze" note="60"/>)", none, 188 },
        { R"(<NOTE param="freeze" note="128"/>)", none, none },
        { R"(<Note param="freeze" cc="60"/>)", none, none },
        { R"(<Other param="tail" cc="3"/>)", none, none },
        { R"(<CC param="tail" cc="1"/><CC param="tail" cc="2"/>)", 2, none },                 // the later wins
        { R"(<Note param="freeze" note="1"/><CC param="freeze" cc="9"/>)", none, 129 },       // a note wins
        { R"(<CC param="freeze" cc="9"/>)", none, 9 },
        { R"(<Wrapper><CC param="tail" cc="3"/></Wrapper>)", none, none },                    // only direct children
    };

    for (const auto& c : cases)
    {
        // Every map also carries one valid child, which always loads.
        const auto map = mapOf (juce::String (c.child) + R"(<CC param="dry" cc="9"/>)");
        // A child that broke the XML itself would give a null map, which clears the table, and the
        // cases expecting nothing would then pass for the wrong reason on tail and freeze.
        ASSERT_NE (map, nullptr) << c.child;
        // The same processor serves all the cases. That works because each load replaces the whole
        // table, so nothing carries over from the case before.
        learn.loadFromXml (map.get());

        EXPECT_EQ (learn.getAssignment (tail), c.tail) << c.child;
        EXPECT_EQ (learn.getAssignment (freeze), c.freeze) << c.child;
        EXPECT_EQ (learn.getAssignment (dry), 9) << c.child;
        // The one is the dry child, and each comparison adds one when a code is expected. An
        // invalid child that landed on some other entry would show here, though the three checks
        // above would miss it.
        EXPECT_EQ (learn.countAssignments(), 1 + (c.tail >= 0) + (c.freeze >= 0)) << c.child;
    }
}

TEST (MidiLearnXml, LoadingReplacesEverythingAndCountsOnce)
{
    TemporaryHome home;
    MorvaneFXProcessor processor;
    auto& learn = processor.midiLearn;

    // Sets up each kind of state the next load has to replace: tail is absent from the second map,
    // space is there with another CC, and two requests are still waiting.
    const auto map = mapOf (R"(<CC param="tail" cc="1"/><CC param="space" cc="2"/>)");
    learn.loadFromXml (map.get());
    learn.requestLearn (learn.indexOf ("fade"));
    learn.requestLearn (learn.indexOf ("shimmerStereo"));

    const auto other = mapOf (R"(<CC param="space" cc="3"/>)");
    int counter = learn.getChangeCounter();
    learn.loadFromXml (other.get());
    // One step for the whole load, although it drops an assignment, changes another and disarms
    // two entries. Watchers see a single change instead of one for each entry touched.
    EXPECT_EQ (learn.getChangeCounter(), counter + 1);
    EXPECT_EQ (learn.getAssignment (learn.indexOf ("tail")), MidiLearn::unassigned);
    EXPECT_EQ (learn.getAssignment (learn.indexOf ("space")), 3);
    EXPECT_FALSE (learn.isLearning (learn.indexOf ("fade")));
    EXPECT_FALSE (learn.isLearning (learn.indexOf ("shimmerStereo")));

    // No element clears everything, and still counts once.
    learn.requestLearn (learn.indexOf ("fade"));
    counter = learn.getChangeCounter();
    learn.loadFromXml (nullptr);
    EXPECT_EQ (learn.getChangeCounter(), counter + 1);
    EXPECT_EQ (learn.countAssignments(), 0);
    EXPECT_FALSE (learn.isLearning (learn.indexOf ("fade")));
}

// The editor and a state restore change requests and assignments while the audio thread learns and plays:
// whatever interleaving happens, every assignment stays a valid one (a note only on a switch).
TEST (MidiLearnThreads, LearningWhileTheEditorChangesAssignmentsStaysConsistent)
{
    TemporaryHome home;
    MorvaneFXProcessor processor;
    auto& learn = processor.midiLearn;
    // Holds a CC on a knob, a note on a switch and a CC on a switch, so loading it during the run
    // puts each valid kind of assignment into the table.
    const auto map = mapOf (R"(<CC param="tail" cc="1"/><Note param="mute1" note="60"/><CC param="solo1" cc="2"/>)");

    const auto isValid = [&learn] (int entry)
    {
        // Read once into a local, since the other thread may change the entry between two reads
        // and the parts of the test below would then judge different values.
        const int a = learn.getAssignment (entry);
        return a == MidiLearn::unassigned || (a >= 0 && a < 128) || (a >= 128 && a < 256 && learn.isSwitch (entry));
    };

    std::atomic<bool> done { false };
    std::thread editor ([&]
    {
        // The fixed seed repeats the same sequence of calls on each run; only the interleaving
        // with the MIDI thread varies.
        juce::Random random (3);
        for (int i = 0; i < 20000; ++i)
        {
            const int entry = random.nextInt (learn.size());
            switch (random.nextInt (6))
            {
                case 0: case 1: learn.requestLearn (entry); break;
                case 2: learn.cancelLearn (entry); break;
                case 3: learn.removeAssignment (entry); break;
                case 4: learn.loadFromXml (map.get()); break;
                // One draw in six ends here, but it clears the table only when i is a multiple of
                // 50. Clearing more often would leave the table empty for much of the run and give
                // the other thread little to play.
                default: if (i % 50 == 0) learn.clearAll(); break;
            }
        }
        done = true;
    });

    juce::MidiBuffer midi;
    // CCs 0 to 3 and notes 60 to 62 overlap with the loaded map, so the same block both completes
    // requests and plays assignments. The values jump about, for example 111 at i = 3 and 20 at i
    // = 4, so the CCs cross 64 in both directions.
    for (int i = 0; i < 16; ++i)
    {
        midi.addEvent (cc (i % 4, (i * 37) % 128), i);
        midi.addEvent (noteOn (60 + i % 3), i);
        midi.addEvent (noteOff (60 + i % 3), i);
    }

    int rounds = 0, invalid = 0;
    // Runs until the editor thread has finished, so the two overlap for as long as it works, and
    // for at least 100 rounds in case it finishes early.
    while (! done || rounds < 100)
    {
        // Called on the table directly, with this thread in the role of the audio thread. Failures
        // are counted and not asserted, because returning before join() would destroy a running
        // std::thread and end the whole program.
        learn.processMidi (midi);
        for (int entry = 0; entry < learn.size(); ++entry)
            invalid += isValid (entry) ? 0 : 1;
        ++rounds;
    }

    editor.join();
    EXPECT_EQ (invalid, 0);

    // Checks the state both threads left behind, now that nothing can change it any more, and
    // names the entry if one is invalid.
    for (int entry = 0; entry < learn.size(); ++entry)
        EXPECT_TRUE (isValid (entry)) << entry;
}
