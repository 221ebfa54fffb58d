#pragma once

#include "processor/MorvaneFXProcessor.h"

#include <functional>
#include <vector>

// Each feature adds its own benchmark file with registrations like:
//
//   static bench::ScenarioRegistration dry ({ "dry path with limiter", [] (MorvaneFXProcessor& p) { ... } });
//   static bench::SectionRegistration frames ("freeze voice frames", [] { ... print figures ... });

namespace bench
{
/** One named rendering case of the whole processor: how it is set up and driven block by block. */
struct Scenario
{
    const char* name;
    std::function<void (MorvaneFXProcessor&)> setUp = {};
    std::function<void (MorvaneFXProcessor&, int blockIndex)> beforeBlock = {};
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
    int warmUpBlocks = 4; // left out of the worst-block figure
    /** Blocks reported apart from the worst-block figure (e.g. capture blocks); none by default. */
    std::function<bool (int blockIndex)> isSpecialBlock = {};
    /** Hand over blocks no faster than a live host would (one per block duration), so that helper threads
        have the time they have in a host; the render then takes as long as the audio. */
    bool realTimePacing = false;
    /** Whether the frame workers run when the output is hashed or rendered. Workers that race an unpaced
        render decide when a capture finds its voice free, so such renders differ from run to run. */
    bool workersInRenders = true;
    /** The render's input, written into a stereo buffer of the render's length; the benchmark's fixed mix of
        noise and a 220 Hz tone when not given. */
    std::function<void (juce::AudioBuffer<float>&, double sampleRate)> input = {};
};

/** A free-standing measurement (a single stage, an FFT floor) that prints its own lines. */
struct Section
{
    const char* name;
    std::function<void()> run;
};

struct ScenarioRegistration { explicit ScenarioRegistration (Scenario s); };
struct SectionRegistration  { SectionRegistration (const char* name, std::function<void()> run); };

std::vector<Scenario>& scenarios();
std::vector<Section>& sections();

/** Sets a parameter to a value in its own units, as automation would. */
void setParameter (MorvaneFXProcessor& processor, const char* id, float value);

/** The dry path: REVERB off, the output limiter on. */
void dryWithLimiter (MorvaneFXProcessor& processor);

/** AQUA and DELAY on (feedback 50 %), REVERB with a stereo shimmer and the chorus: the busy effect chain. */
void busyEffects (MorvaneFXProcessor& processor);

/** The busy effect chain and the output limiter. */
void busyEffectsAndLimiter (MorvaneFXProcessor& processor);

/** Everything on: the busy effect chain, the limiter and the five partial effects (the layers are left to the
    scenario to freeze). */
void everythingOn (MorvaneFXProcessor& processor);

/** CPU time of the calling thread, so that other load on the machine counts less than on a wall clock. */
double threadCpuSeconds();
inline double threadCpuMicroseconds() { return 1.0e6 * threadCpuSeconds(); }
} // namespace bench
