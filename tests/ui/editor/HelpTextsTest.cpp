// Every control of the left column, the header and the MAIN and SHIMMER pages carries its help text, word
// for word, with the command key written as Linux users press it.

#include "ui/editor/EditorTestSupport.h"

namespace
{
using editortest::EditorTest;

// The fixture adds nothing of its own; it names the suite, while openEditor() and processor come
// from EditorTest. GoogleTest builds a fresh fixture for each TEST_F, so the mode changed in the
// last test does not reach the fixture of another.
class HelpTexts : public EditorTest
{
};

// Pairs one control with the text it must carry. The row holds a getter instead of a control,
// because the table is built once and is not tied to an editor; each getter is handed the editor
// the test has open.
struct Row
{
    // The label is printed when a comparison fails and is not used to find the control. Controls
    // that share a caption get their section in brackets, as in MIX (REVERB) and MIX (DELAY), so
    // that a failure names one of them.
    const char* control;
    // A std::function lets buttons, boxes, toggles and knobs sit in the same table although their
    // tooltips are reached in different ways. It must be given a live editor, since it looks the
    // control up at the moment of the call.
    std::function<juce::String (MorvaneFXEditor&)> tooltip;
    // The complete expected string. It is compared character by character, so punctuation and
    // spacing count as well: the MODE text has two spaces before REPLACE.
    juce::String text;
};

// A knob's help text sits on its inner slider, not on the FXKnob around it, so the knob rows go
// through here, while buttons, boxes and toggles are asked directly.
juce::String knobTip (FXKnob& knob) { return knob.slider.getTooltip(); }

// Builds the rows on the first call and hands out the same vector from then on. The caller gets a
// reference to a static object, which stays valid after the function returns.
const std::vector<Row>& table()
{
    // Adjacent string literals are joined with nothing between them, so a piece that continues on
    // the next line has to end in its own space. Knobs are looked up by parameter id.
    // "reverbShimmer" has a knob in two sections, so its two rows also pass the section,
    // reverbSection or shimmerSection, to say which one is meant. The ORBIT row holds the text for
    // the modes other than TRIGGER, which swaps it. A new control is compared once it has a row
    // here.
    static const std::vector<Row> rows = {
        { "COMPACT", [] (auto& e) { return e.compactButton.getTooltip(); },
          "COMPACT: the compact view (presets, FREEZE 1-4, ORBIT and four knobs). Off: the full view with every section and the tabs." },
        { "ORBIT", [] (auto& e) { return e.orbitButton.getTooltip(); },
          "ORBIT: switches FREEZE 1-4 on in turn, one every RATE. ROUND: on round and round, three layers at a time. ONE SHOT: 1, 2, 3, 4 once. "
          "Off: releases them in turn. TRIGGER: the button becomes NEXT. ONSET / NEW NOTE: on = listening, a step for every strike / new note in "
          "the input (the glass flashes on each, ORBIT off too). While on: click = PAUSE / RESUME (the layers play on), hold = off. While "
          "releasing: click = PAUSE / RESUME, hold = on again. Ctrl-click: SAVE every frozen layer as one set (SAVED FREEZES). Right-click: MIDI "
          "Learn of ORBIT and of PAUSE (CC or note)." },
        { "ORBIT mode box", [] (auto& e) { return e.orbitModeBox.getTooltip(); },
          "ORBIT mode. ROUND: FREEZE 1-4 on in turn, round and round, three layers at a time. ONE SHOT: 1, 2, 3, 4 once; ORBIT off releases "
          "them in turn. TRIGGER: the button becomes NEXT - each click is one ROUND step by hand, RATE unused. ONSET: ORBIT on listens - every "
          "strike in the input is a ROUND step. NEW NOTE: every new steady note in the input is a ROUND step (a melody builds a pad). ONSET / "
          "NEW NOTE: SENS, DELAY, GAP in the full view; RATE paces the release." },
        { "TAIL", [] (auto& e) { return knobTip (e.controls.knob ("tail")); }, "TAIL: the volume of all the frozen layers together, -60 to +6 dB." },
        { "FADE", [] (auto& e) { return knobTip (e.controls.knob ("fade")); }, "FADE: how long a layer takes to fade in on FREEZE and out on its release, 0.02-10 s." },
        { "RATE", [] (auto& e) { return knobTip (e.controls.knob ("orbitRate")); },
          "RATE: the length of an ORBIT step at the host's tempo (120 BPM without one), 4 bars down to a quarter note. ONSET / NEW NOTE: the "
          "pace of the release. TRIGGER: not used." },
        { "MACRO", [] (auto& e) { return knobTip (e.controls.knob ("macro")); },
          "MACRO: a modulator you turn by hand (or with a MIDI CC). Right-click any other knob > Modulator > MACRO - one move of this knob then "
          "drives all of them, each through its own range." },
        { "SAVED FREEZES", [] (auto& e) { return e.libraryButton.getTooltip(); },
          "SAVED FREEZES: save the frozen layers, load them back, rename. Ctrl-click on a porthole saves its layer, on ORBIT all of them." },

        { "MODE box", [] (auto& e) { return e.controls.choice ("freezeMode").getTooltip(); },
          "LAYER: the input goes on, the freeze sounds under it.  REPLACE: the freeze takes the input's place." },
        { "BEATS", [] (auto& e) { return knobTip (e.controls.knob ("loopBeats")); },
          "BEATS: every frozen partial gets a slightly detuned twin and pulses against it - how fast. AMP sets how deep." },
        { "AMP", [] (auto& e) { return knobTip (e.controls.knob ("loopBeatsAmp")); }, "AMP: how deep the BEATS pulsing is. 0 = no beats at all." },
        { "SPARKLE", [] (auto& e) { return knobTip (e.controls.knob ("loopSparkle")); }, "SPARKLE: every frozen partial flickers up and down in level on its own." },
        { "SNAP", [] (auto& e) { return knobTip (e.controls.knob ("loopSnap")); },
          "SNAP: pulls the sound onto a harmonic series - partials close to it get stronger, the rest fade. Organ-like and pure at high settings." },
        { "DARKEN", [] (auto& e) { return knobTip (e.controls.knob ("loopDarken")); },
          "DARKEN: the high partials slowly die away, as in a ringing bell. Turning it back down brings the brightness back." },
        { "STRETCH", [] (auto& e) { return knobTip (e.controls.knob ("loopStretch")); },
          "STRETCH: right = the partials stretched apart (bell-like), left = squeezed together (soft, strange metal)." },
        { "REVERB toggle", [] (auto& e) { return e.controls.toggle ("reverbOn").getTooltip(); },
          "REVERB: a shimmer reverb, last of the effects. The frozen layers (MIX) and the dry signal (DRY REVERB MIX) share it." },
        { "DECAY", [] (auto& e) { return knobTip (e.controls.knob ("reverbDecay")); }, "DECAY: the reverb time, 0.2-20 s." },
        { "SIZE", [] (auto& e) { return knobTip (e.controls.knob ("reverbSize")); }, "SIZE: the size of the space." },
        { "DAMP", [] (auto& e) { return knobTip (e.controls.knob ("reverbDamping")); }, "DAMP: darkens the tail as it decays - the highs die sooner." },
        { "LOW", [] (auto& e) { return knobTip (e.controls.knob ("reverbLow")); },
          "LOW: how long the bass rings against DECAY, x0.1 to x2.0. x1.0 = as the rest; lower tames the long sub (a contact microphone). "
          "XOVER sets where the bass starts." },
        { "XOVER", [] (auto& e) { return knobTip (e.controls.knob ("reverbLowXover")); }, "XOVER: where LOW's bass starts, 50-500 Hz. For the sub alone: about 80-120 Hz." },
        { "PRE", [] (auto& e) { return knobTip (e.controls.knob ("reverbPreDelay")); }, "PRE: pre-delay - the gap before the reverb starts, 0-200 ms." },
        { "WIDTH", [] (auto& e) { return knobTip (e.controls.knob ("reverbWidth")); }, "WIDTH: the stereo width of the reverb." },
        { "SHIMMER (REVERB)", [] (auto& e) { return knobTip (e.controls.knob ("reverbShimmer", fxcontrols::reverbSection)); },
          "SHIMMER: how much of the tail climbs round the loop, an octave up by default. Its interval, band and chorus: the SHIMMER tab." },
        { "MIX (REVERB)", [] (auto& e) { return knobTip (e.controls.knob ("space")); },
          "MIX: how much reverb the frozen layers get (the dry signal has its own REVERB MIX in DRY)." },
        { "VOL (OUT)", [] (auto& e) { return knobTip (e.controls.knob ("volume")); },
          "VOL: the output level, -60 to +6 dB, before the limiter. The meter: left and right at the very end of the chain." },
        { "DELAY toggle", [] (auto& e) { return e.controls.toggle ("delayOn").getTooltip(); }, "DELAY: echoes before the reverb, so the repeats ring in the same space." },
        { "TIME", [] (auto& e) { return knobTip (e.controls.knob ("delayTime")); },
          "TIME: the time between repeats, 1 ms - 2 s. Moved while it plays, it bends the echoes' pitch, as on a tape delay." },
        { "FEEDBACK", [] (auto& e) { return knobTip (e.controls.knob ("delayFeedback")); }, "FEEDBACK: how many repeats." },
        { "TONE", [] (auto& e) { return knobTip (e.controls.knob ("delayTone")); }, "TONE: the brightness of the repeats." },
        { "MIX (DELAY)", [] (auto& e) { return knobTip (e.controls.knob ("delayMix")); },
          "MIX: the level of the frozen layers' repeats (the dry signal has its own DELAY MIX in DRY)." },
        { "AQUA toggle", [] (auto& e) { return e.controls.toggle ("aquaOn").getTooltip(); },
          "AQUA: under water - a wandering murky lowpass and a slow pitch sway. Off = the original sound." },
        { "DEPTH", [] (auto& e) { return knobTip (e.controls.knob ("aquaDepth")); }, "DEPTH: how far under water - the pitch sway and the murky lowpass." },
        { "LIMITER toggle", [] (auto& e) { return e.controls.toggle ("limiterOn").getTooltip(); },
          "LIMITER: the ceiling of the whole plugin, last in the chain. THRESHOLD: the level peaks are held down to (with as much makeup, so "
          "lower = louder, denser). CEILING: where the output peaks land. Off, it still delays by its look-ahead, so the latency stays true." },
        { "THRESHOLD", [] (auto& e) { return knobTip (e.controls.knob ("limiterThreshold")); },
          "THRESHOLD: the level the peaks are held down to, -24 to 0 dB - with as much makeup, so lower = louder and denser. The meter: how much "
          "the limiter takes off." },
        { "CEILING", [] (auto& e) { return knobTip (e.controls.knob ("limiterCeiling")); }, "CEILING: the highest level the output reaches, -12 to 0 dB." },
        { "SENS", [] (auto& e) { return knobTip (e.controls.knob ("orbitSens")); },
          "SENS (ONSET): how easily a strike is heard, 0-100. The ORBIT porthole flashes on every one it hears, even with ORBIT off - set it by eye." },
        { "DELAY (ORBIT)", [] (auto& e) { return knobTip (e.controls.knob ("orbitDelay")); },
          "DELAY (ONSET / NEW NOTE): how long after the strike or note its layer is frozen, 0-2000 ms. 400 = just after the attack." },
        { "GAP", [] (auto& e) { return knobTip (e.controls.knob ("orbitGap")); }, "GAP (ONSET / NEW NOTE): the shortest time between two steps, 50-4000 ms." },
        { "DRY VOL", [] (auto& e) { return knobTip (e.controls.knob ("dry")); },
          "DRY VOL: the level of the input passing through, -60 to +6 dB. At the minimum Morvane FX is a pure freeze (on a send)." },
        { "DRY REVERB MIX", [] (auto& e) { return knobTip (e.controls.knob ("dryReverbMix")); },
          "DRY REVERB MIX: how much of the dry signal goes into the reverb (the layers have REVERB's own MIX). Dimmed while the reverb is off." },
        { "DRY DELAY MIX", [] (auto& e) { return knobTip (e.controls.knob ("dryDelayMix")); },
          "DRY DELAY MIX: how much of the dry signal goes into the delay (the layers have DELAY's own MIX). Dimmed while the delay is off." },

        { "SHIMMER (page)", [] (auto& e) { return knobTip (e.controls.knob ("reverbShimmer", fxcontrols::shimmerSection)); },
          "SHIMMER: how much of the tail goes round through PITCH - the same knob as in REVERB (MAIN)." },
        { "PITCH", [] (auto& e) { return knobTip (e.controls.knob ("shimmerPitch")); },
          "PITCH: the interval each trip round the loop adds. -12, +7, +12 (classic), +19, +24, +12 +19 and -12 +12 (two shifters at once). "
          "Level-matched: it changes the colour, not the amount." },
        { "VOICES", [] (auto& e) { return knobTip (e.controls.knob ("shimmerVoices")); },
          "VOICES: grains overlapping in the shifter. 2 = the classic. 3 / 4 = half the swell and dip on steady tones (frozen layers), the "
          "octave a little further from exact." },
        { "STEREO", [] (auto& e) { return knobTip (e.controls.knob ("shimmerStereo")); },
          "STEREO: 0 = one shimmer on the mono sum. Up = the left and right sides climb on their own, with their own grain - a wide, moving shimmer." },
        { "OUT (SHIMMER)", [] (auto& e) { return knobTip (e.controls.knob ("shimmerOut")); },
          "OUT: the transposed tail straight to the output, outside the loop - heard at once, never feeding back; 100 % = as loud as the tail. "
          "Works at SHIMMER 0 too. Modulation here is per sample." },
        { "LOW CUT", [] (auto& e) { return knobTip (e.controls.knob ("shimmerLowCut")); },
          "LOW CUT: the bottom of the shimmer's band - lower lets the octave-down settings sink further." },
        { "HIGH CUT", [] (auto& e) { return knobTip (e.controls.knob ("shimmerHighCut")); },
          "HIGH CUT: the top of the shimmer's band, where the climb leaves the loop - higher = a longer, brighter climb." },
        { "AMOUNT", [] (auto& e) { return knobTip (e.controls.knob ("shimmerChorus")); },
          "CHORUS AMOUNT: two detuned copies of the shimmer mixed in - a thicker octave. 0 = off." },
        { "TIMBRE", [] (auto& e) { return knobTip (e.controls.knob ("shimmerTimbre")); }, "CHORUS TIMBRE: how far the two copies are detuned, up to +-18 cents." },
        { "FILTER", [] (auto& e) { return knobTip (e.controls.knob ("shimmerFilter")); }, "CHORUS FILTER: a lowpass on the chorus copies only, dark at 0, open at 100." },
    };
    // Returning the static vector by const reference avoids copying its strings and functions, and
    // keeps a test from changing the rows another test reads.
    return rows;
}

// Compares the texts of an editor as it opens, with no parameter touched first. That matters for
// ORBIT, whose row holds only when the editor does not open in TRIGGER mode.
TEST_F (HelpTexts, EveryControlCarriesItsText)
{
    auto editor = openEditor();
    // EXPECT_EQ lets the loop go on after a mismatch, so a single run reports all the rows that
    // differ, each with its label.
    for (const auto& row : table())
        EXPECT_EQ (row.tooltip (*editor), row.text) << row.control;
}

// The four layers share their wording apart from the number, so these texts are built in a loop
// instead of listed in the table: four texts for each of four layers, sixteen comparisons. A
// control wired to the wrong layer shows up as a wrong number.
TEST_F (HelpTexts, LayerTextsNameTheirLayer)
{
    auto editor = openEditor();

    for (int layer = 0; layer < 4; ++layer)
    {
        // The code counts layers from 0 and the texts count from 1: layer 0 reads "FREEZE 1" and
        // layer 3 reads "FREEZE 4". It has to be a juce::String, because adding an int to a
        // literal would move the pointer instead of joining text.
        const juce::String n (layer + 1);
        // The neighbouring literals are joined before the additions run, so the long tail is one
        // piece appended after the number.
        EXPECT_EQ (editor->freezeButtons[(size_t) layer].getTooltip(),
                   "FREEZE " + n + ": hold the last moment of the input as an endless tail, on top of the other channels. Alt-click: MUTE "
                   "(the layer kept, not heard), Shift-click: SOLO. Ctrl-click: SAVE the layer (SAVED FREEZES). Right-click: MIDI Learn (CC or note).");
        // The number appears twice here, for the knob itself and for the FREEZE button it belongs
        // to, and both must agree with the id taken from layerLevelIds.
        EXPECT_EQ (knobTip (editor->controls.knob (params::layerLevelIds[layer])), "LEVEL " + n + ": the volume of FREEZE " + n + "'s layer, -60 to +6 dB.");
        // The number stands only at the head of this text. The rest is the same for the four
        // layers, so the head is what tells a swapped DRIFT knob from the right one.
        EXPECT_EQ (knobTip (editor->controls.knob (params::layerDriftIds[layer])),
                   "DRIFT " + n + ": where in the captured seconds the layer starts. 0 = the very last moment; higher starts earlier and the "
                   "tail travels forward to the press over about 30 s. Read at FREEZE - it changes the next layer, not the one playing.");
        // As with DRIFT, the number is in the head alone, and the remaining wording speaks of "the
        // layer" in general.
        EXPECT_EQ (knobTip (editor->controls.knob (params::layerPanIds[layer])),
                   "PAN " + n + ": the layer's place, L100 to R100. A mono layer is panned at constant power, a stereo one is balanced "
                   "(L100 keeps only its left side).");
    }
}

// Walks the real component tree instead of the table, so a tooltip that has no row above is
// checked too. It then covers the one text the walk cannot see, because it appears only after a
// mode change.
TEST_F (HelpTexts, NoTextAnywhereSpeaksOfTheCommandKey)
{
    auto editor = openEditor();
    // Counts the tooltips that are not empty. Without this count the test would also pass on a
    // tree where no tooltip was found.
    int withText = 0;

    // The visitor calls itself, which needs a named std::function: a lambda declared with auto
    // could not refer to itself in its own capture. It captures withText and itself by reference,
    // which holds because it is called only while this test's locals are alive.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        // TooltipClient is an interface apart from Component, so the cast asks whether this
        // component also implements it. The result is null for one that does not, and the walk
        // then just goes on to its children.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        {
            // Read once, so that the count and both checks judge the same string.
            const auto tip = client->getTooltip();
            // An empty tooltip passes both checks below without proving anything, so it adds 0.
            withText += tip.isNotEmpty() ? 1 : 0;
            // The match is case-sensitive. The failure message prints the whole tooltip, since the
            // walk has no label to tell which control it came from.
            EXPECT_FALSE (tip.contains ("Cmd")) << tip;
            EXPECT_FALSE (tip.contains ("Command")) << tip;
        }
        // This stands outside the cast's branch on purpose: a plain container without a tooltip
        // still has children that carry one. getChildren() also returns hidden children, so
        // visibility does not limit the walk.
        for (auto* child : c.getChildren())
            visit (*child);
    };
    // The walk starts at the editor itself, so a tooltip on the top component would be counted and
    // checked as well.
    visit (*editor);
    // At least 81 texts must have been seen. A drop below that means the walk no longer reaches
    // the controls or that tooltips have been lost, and then the two checks above say little.
    EXPECT_GT (withText, 80);

    // TRIGGER mode swaps ORBIT's text and back.
    guitest::setParameter (processor, "orbitMode", 2.0f);
    // The test runs the editor's timer step by hand, so the check does not depend on when the
    // timer would next fire.
    editor->timerCallback();
    // The start of the text is enough to tell the two versions apart; the table holds no full
    // wording for the TRIGGER version.
    EXPECT_TRUE (editor->orbitButton.getTooltip().startsWith ("NEXT"));
    // The walk above ran before the switch and saw the other ORBIT text, so the key name in this
    // one needs its own check.
    EXPECT_TRUE (editor->orbitButton.getTooltip().contains ("Ctrl-click"));
    guitest::setParameter (processor, "orbitMode", 0.0f);
    // Going back needs its own timer step, just as the way there did. Without it the button could
    // still hold the NEXT text.
    editor->timerCallback();
    EXPECT_TRUE (editor->orbitButton.getTooltip().startsWith ("ORBIT: switches"));
}
} // namespace
