/*
 * Drives one processor the way a host would. The constructor settles buses, play head, rate and
 * block size before preparing it; render then cuts its input into blocks, passes each through
 * processBlock and collects the result. renderFunction builds its input and goes through render,
 * while processMidi makes a single call of its own. One processor serves all these calls, so its
 * state carries over from one to the next. The free functions make a test signal, measure peaks
 * and scatter parameter values.
 */
#include "support/ProcessorHarness.h"

namespace testsupport
{
juce::Optional<juce::AudioPlayHead::PositionInfo> FakePlayHead::getPosition() const
{
    if (! hasPosition)
        return {};

    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    info.setIsRecording (recording);

    // Without this the position is still valid but carries no beat position, a case apart from
    // having no position at all.
    if (hasPpq)
        info.setPpqPosition (ppq);

    return info;
}

ProcessorHarness::ProcessorHarness (double rate, int block, int inputs, int outputs)
    : sampleRate (rate), blockSize (block), numInputs (inputs), numOutputs (outputs),
      processor (std::make_unique<MorvaneFXProcessor>())
{
    using Set = juce::AudioChannelSet;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (Set::canonicalChannelSet (inputs));
    layout.outputBuses.add (outputs <= 2 ? Set::canonicalChannelSet (outputs) : Set::discreteChannels (outputs));

    if (! processor->setBusesLayout (layout))
    {
        // Layouts the plug-in refuses (more than two outputs) are still what some hosts hand over:
        // keep the stereo buses and let the test hand over a wider buffer.
        numOutputs = outputs;
    }

    processor->setPlayHead (&playHead);
    // JUCE's prepareToPlay does not store these itself: getSampleRate() and getBlockSize() answer
    // from what is set here, so it comes first.
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void ProcessorHarness::set (const char* id, float value)
{
    auto* p = processor->parameters.getParameter (id);
    jassert (p != nullptr);
    // The host-facing setter takes a normalised 0 to 1 value, hence the conversion from the
    // parameter's own units.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

std::vector<std::vector<float>> ProcessorHarness::render (const std::vector<std::vector<float>>& input, int block)
{
    if (block <= 0)
        block = blockSize;

    const int total = input.empty() ? 0 : (int) input[0].size();
    // processBlock works in place, so the buffer must hold the wider side: 1 input and 2 outputs
    // need 2 channels.
    const int channels = std::max (numInputs, numOutputs);
    std::vector<std::vector<float>> output ((size_t) numOutputs, std::vector<float> ((size_t) total));
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = std::min (block, total - start);
        buffer.setSize (channels, n, false, false, true);
        // The buffer still holds the previous block's output; channels the input does not cover
        // must be silent instead.
        buffer.clear();

        for (int channel = 0; channel < numInputs && channel < (int) input.size(); ++channel)
            buffer.copyFrom (channel, 0, input[(size_t) channel].data() + start, n);

        processor->processBlock (buffer, midi);

        for (int channel = 0; channel < numOutputs; ++channel)
            std::copy (buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n,
                       output[(size_t) channel].begin() + start);
    }

    return output;
}

void ProcessorHarness::processMidi (juce::MidiBuffer& midi, int numSamples)
{
    if (numSamples < 0)
        numSamples = blockSize;

    juce::AudioBuffer<float> buffer (std::max (numInputs, numOutputs), numSamples);
    buffer.clear();
    processor->processBlock (buffer, midi);
}

std::vector<std::vector<float>> ProcessorHarness::renderFunction (int numSamples, const std::function<float (int)>& signal, int block)
{
    std::vector<float> mono ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        mono[(size_t) i] = signal (i);

    return render (std::vector<std::vector<float>> ((size_t) numInputs, mono), block);
}

std::vector<float> impulse (int length, int position, float height)
{
    std::vector<float> signal ((size_t) length, 0.0f);
    // The position must lie within 0 to length - 1; it is not checked.
    signal[(size_t) position] = height;
    return signal;
}

int peakIndex (const std::vector<float>& samples)
{
    int best = 0;

    // The strict comparison keeps the earliest of equal peaks: 0.5, -0.5 gives 0. Empty input also
    // gives 0.
    for (int i = 1; i < (int) samples.size(); ++i)
        if (std::abs (samples[(size_t) i]) > std::abs (samples[(size_t) best]))
            best = i;

    return best;
}

float peakBetween (const std::vector<float>& samples, int begin, int end)
{
    float peak = 0.0f;

    // The end is exclusive and both bounds are clamped: -5 to 200 over 100 samples reads 0 to 99.
    // An empty range gives 0.
    for (int i = std::max (0, begin); i < std::min ((int) samples.size(), end); ++i)
        peak = std::max (peak, std::abs (samples[(size_t) i]));

    return peak;
}
void moveEveryParameter (MorvaneFXProcessor& processor, int seed)
{
    juce::Random random (seed);
    const juce::StringArray ruled { "freeze", "freeze2", "freeze3", "freeze4", "orbit", "orbitPause" };

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ! ruled.contains (ranged->paramID))
            ranged->setValueNotifyingHost (random.nextFloat());
}
} // namespace testsupport
