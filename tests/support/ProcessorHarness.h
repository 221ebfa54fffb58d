#pragma once

#include "processor/MorvaneFXProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace testsupport
{
/** A play head whose answers a test sets directly. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool hasPpq = true;
    bool playing = false;
    bool recording = false;
    juce::Optional<double> bpm = 120.0;
    double ppq = 0.0;
};

/** A processor driven the way a host drives it: prepared, fed blocks, its output collected. */
class ProcessorHarness
{
public:
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512,
                               int inputs = 2, int outputs = 2);

    /** Sets a parameter to a value in its own units, with host notification as automation would. */
    void set (const char* id, float value);

    /** Renders the input (one vector per input channel, all of the same length) in blocks of the given
        size and returns one vector per output channel. */
    std::vector<std::vector<float>> render (const std::vector<std::vector<float>>& input, int blockSize = -1);

    /** Runs one block of silence with the given MIDI, as a host hands over a block with its events. */
    void processMidi (juce::MidiBuffer& midi, int numSamples = -1);

    /** Renders numSamples of a stereo signal made by a function of the sample index. */
    std::vector<std::vector<float>> renderFunction (int numSamples, const std::function<float (int)>& signal,
                                                    int blockSize = -1);

    MorvaneFXProcessor& operator*() { return *processor; }
    MorvaneFXProcessor* operator->() { return processor.get(); }

    double sampleRate;
    int blockSize;
    int numInputs, numOutputs;
    std::unique_ptr<MorvaneFXProcessor> processor;
    FakePlayHead playHead;
};

/** Moves every parameter to a value of its own (from the seed), except those a state's restore rules itself:
    FREEZE follows the frozen audio, ORBIT is kept, ORBIT PAUSE cleared. */
void moveEveryParameter (MorvaneFXProcessor& processor, int seed);

/** A mono signal of the given length: all zero except one sample. */
std::vector<float> impulse (int length, int position, float height = 1.0f);

/** Index of the largest absolute sample. */
int peakIndex (const std::vector<float>& samples);

/** Largest absolute sample between two indices. */
float peakBetween (const std::vector<float>& samples, int begin, int end);
} // namespace testsupport
