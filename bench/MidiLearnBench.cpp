// The MIDI learn stage alone: a block of learned controllers and notes handed to the processor's MIDI learn,
// as the head of the audio callback hands it over; and the two MIDI stages of the callback (learn, then
// program changes) on a block of program changes.

#include "BenchScenarios.h"
#include "support/ProcessorInternals.h"

#include <chrono>
#include <cstdio>

namespace
{
void runLearnStage (const char* what, const juce::String& map, bool modulated, int eventsPerBlock)
{
    MorvaneFXProcessor processor;
    const auto xml = juce::parseXML (map);
    processor.midiLearn.loadFromXml (xml.get());

    if (modulated)
        for (int t = 0; t < processor.modulation.getTargetCount(); ++t)
            processor.modulation.assignSource (t, fxmod::sourceLfo1, false);

    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) eventsPerBlock * 16);
    constexpr int blocks = 4000;
    double busy = 0.0;

    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        for (int i = 0; i < eventsPerBlock; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1 + i % 8, (block + i * 7) % 128), i);

        const auto began = std::chrono::steady_clock::now();
        processor.midiLearn.processMidi (midi);
        busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    }

    std::printf ("%-58s %8.0f ns per event\n", what, 1.0e9 * busy / (blocks * (double) eventsPerBlock));
}

/** The callback's MIDI stages alone: a block without samples runs them and returns. */
void runMidiStages (const char* what, int eventsPerBlock)
{
    MorvaneFXProcessor processor;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) eventsPerBlock * 16);
    constexpr int blocks = 4000;
    double busy = 0.0;

    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        for (int i = 0; i < eventsPerBlock; ++i)
            midi.addEvent (juce::MidiMessage::programChange (1 + i % 16, (block + i * 7) % 128), i);

        const auto began = std::chrono::steady_clock::now();
        processor.processBlock (empty, midi);
        busy += std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

        // What the message thread would do between blocks: take the number (nothing to load: no presets).
        internals (processor).pendingProgram = -1;
    }

    std::printf ("%-58s %8.0f ns per event\n", what, 1.0e9 * busy / (blocks * (double) eventsPerBlock));
}

bench::SectionRegistration learnStage ("MIDI learn stage", []
{
    // Sixteen knobs learned on eight controllers, two per controller.
    juce::String map = "<MidiLearn>";
    const char* knobs[] = { "tail", "fade", "space", "dry", "loopBeats", "loopSparkle", "reverbSize", "delayMix",
                            "level1", "level2", "pan1", "pan2", "lfo1Depth", "shimmerChorus", "reverbWidth", "volume" };
    for (int i = 0; i < 16; ++i)
        map << "<CC param=\"" << knobs[i] << "\" cc=\"" << (1 + i % 8) << "\"/>";
    map << "</MidiLearn>";

    runLearnStage ("no assignments, 32 CCs per block", "<MidiLearn/>", false, 32);
    runLearnStage ("16 learned knobs on 8 CCs, 32 CCs per block", map, false, 32);
    runLearnStage ("16 learned knobs, all modulated (window moves)", map, true, 32);
    runMidiStages ("learn and program-change stages, 32 program changes", 32);
});
} // namespace
