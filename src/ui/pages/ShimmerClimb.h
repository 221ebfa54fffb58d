#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace fxmod { class ModulationEngine; }

namespace fxpanels
{
/** One partial of the climb: a dot of the graph. */
struct ClimbEntry
{
    float frequency;  // Hz
    float level;      // dB relative to the note
    int pass;         // 0 for the note, 1..10
    int parent;       // index of the partial it came from; -1 for the note
};

/** What the climb is worked out from: the shimmer's pitch setting, amount and band, and whether the
    reverb is on. */
struct ClimbInputs
{
    int mode = -1;            // "shimmerPitch" index 0..6
    float amount = 0.35f;     // SHIMMER, 0..1
    float lowCutHz = 200.0f;
    float highCutHz = 7000.0f;
    bool reverbOn = true;

    bool operator== (const ClimbInputs& other) const noexcept
    {
        return mode == other.mode && amount == other.amount && lowCutHz == other.lowCutHz
               && highCutHz == other.highCutHz && reverbOn == other.reverbOn;
    }
    bool operator!= (const ClimbInputs& other) const noexcept { return ! (*this == other); }
};

/** The partials of one note through up to ten passes of the shimmer loop. */
struct ClimbModel
{
    std::vector<ClimbEntry> entries;  // in creation order, the note first
    int passesWithin30dB = 0;         // the last pass whose loudest partial is at -30 dB or above
};

/** Works out the climb: each pass shifts every partial of the pass before by the interval (or both
    intervals), scales it by the amount and by the band's low cut and high cut, drops what falls below
    -48 dB or outside 20 Hz - 32 kHz, and merges partials of one pass closer than 1/240 octave. At most 10
    passes and about 600 partials. */
ClimbModel computeClimb (const ClimbInputs& inputs);

/** The SHIMMER page's graph of how the reverb's shimmer climbs, in the page's CLIMB box: the partials of a
    note, pass by pass from the bottom up, on a log frequency axis from 40 Hz to 16 kHz, each linked to the
    partial it came from, with the shimmer band and a status pill. It is a model of five parameter values
    (modulation included), recomputed only when one of them changes; it does not listen to the audio.
    Message thread only. */
class ShimmerClimb : public juce::Component
{
public:
    ShimmerClimb (juce::AudioProcessorValueTreeState& tree, fxmod::ModulationEngine& engine);

    void paint (juce::Graphics&) override;

    /** The refresh timer's step while the graph shows: recomputes and repaints when an input changed. */
    void refresh();

    /** The status pill's text. */
    juce::String statusText() const;

    /** The inputs as the graph reads them now. */
    ClimbInputs readInputs() const;

    /** Where a frequency and a pass stand in a graph of a size (the frequency clamped to 40 Hz - 16 kHz). */
    static float xForHz (double hz, int width) noexcept;
    static float yForPass (int pass, int height) noexcept;

    ClimbInputs shown;   // the inputs of the last computation
    ClimbModel model;

private:
    float valueOf (int slot) const;

    juce::AudioProcessorValueTreeState& tree;
    fxmod::ModulationEngine& engine;

    enum Input { pitchInput, amountInput, lowCutInput, highCutInput, numInputs };
    std::array<int, numInputs> targetIndices {};
    std::array<juce::RangedAudioParameter*, numInputs> inputParameters {};
    juce::RangedAudioParameter* reverbOnParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShimmerClimb)
};
} // namespace fxpanels
