/*
 * Converts one frozen layer to another sample rate into a newly allocated record. Both public
 * functions share the same two helpers, so the predicted length and the length produced agree
 * unless maxSamples cuts the conversion short.
 */
#include "engine/freeze/FreezeRecord.h"

namespace
{
constexpr int interpolatorTailSamples = 64;  // zeros after the audio, so the interpolator can finish
constexpr double interpolatorDelaySamples = 100.0; // the windowed-sinc interpolator's latency

// An unknown or unusable rate on either side also counts as unchanged, which keeps zero out of the
// divisions by either rate.
bool keepsItsRate (const FreezeRecord& source, double newSampleRate) noexcept
{
    return source.sampleRate <= 0.0 || std::abs (source.sampleRate - newSampleRate) < 1.0e-6 || newSampleRate <= 0.0;
}

// The count is held within the buffer, so a record claiming more samples than it has is not read
// past its end.
int availableSamples (const FreezeRecord& source) noexcept
{
    return std::max (0, std::min ((int) source.count, source.samples.getNumSamples()));
}
} // namespace

int resampledLength (const FreezeRecord& source, double newSampleRate) noexcept
{
    if (keepsItsRate (source, newSampleRate))
        return source.count;

    // count x new / old rather than count / ratio: the quotient of the rates must not cost a sample.
    return std::max (0, (int) std::floor ((double) availableSamples (source) * newSampleRate / source.sampleRate));
}

std::unique_ptr<FreezeRecord> resampleFreezeRecord (const FreezeRecord& source, double newSampleRate, int maxSamples)
{
    auto result = std::make_unique<FreezeRecord>();
    result->seed = source.seed;
    result->id = source.id;
    result->sampleRate = newSampleRate;

    if (keepsItsRate (source, newSampleRate))
    {
        result->samples.makeCopyOf (source.samples);
        result->count = source.count;
        result->handover = source.handover;
        return result;
    }

    const int available = availableSamples (source);
    const double ratio = source.sampleRate / newSampleRate;
    int n = resampledLength (source, newSampleRate);

    if (maxSamples >= 0)
        n = std::min (n, maxSamples);

    // At least one sample is allocated even when n is 0; count still says 0.
    result->samples.setSize (2, std::max (1, n));
    result->samples.clear();

    std::vector<float> input ((size_t) (available + interpolatorTailSamples), 0.0f);
    juce::WindowedSincInterpolator interpolator;

    for (int channel = 0; channel < 2; ++channel)
    {
        // A mono source feeds both channels; one without channels gives -1 and leaves silence.
        const int from = std::min (channel, source.samples.getNumChannels() - 1);

        if (from >= 0 && available > 0)
            std::copy (source.samples.getReadPointer (from), source.samples.getReadPointer (from) + available, input.begin());

        std::fill (input.begin() + available, input.end(), 0.0f);
        // Clears the history left by the previous channel.
        interpolator.reset();

        if (n > 0)
            interpolator.process (ratio, input.data(), result->samples.getWritePointer (channel), n,
                                  (int) input.size(), 0);
    }

    result->count = n;
    // The delay is in source samples, so it is added before dividing: 1000 at 48000 to 96000 Hz
    // gives (1000 + 100) / 0.5 = 2200.
    result->handover = (source.handover + interpolatorDelaySamples) / ratio;
    return result;
}
