#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "engine/effects/LaneLoads.h"
#include "engine/effects/ShimmerReverb.h"
#include "support/AllocationCounter.h"
#include "support/UpperVectorHalves.h"

#include <juce_dsp/juce_dsp.h>

#include <functional>

using namespace effecttest;

namespace
{
constexpr double rate = 48000;

struct Stereo
{
    std::vector<float> left, right;
};

/** A reverb with the plain tank only: no damping, shimmer or low band. */
ShimmerReverb::Settings plainTank()
{
    ShimmerReverb::Settings s;
    s.mixPercent = 100.0f;
    s.dampingPercent = 0.0f;
    s.shimmerPercent = 0.0f;
    s.preDelayMs = 0.0f;
    return s;
}

ShimmerReverb makeReverb (const ShimmerReverb::Settings& s, double sampleRate = rate)
{
    ShimmerReverb reverb;
    reverb.settings = s;
    reverb.prepare (sampleRate);
    return reverb;
}

/** Runs a mono layer signal (and optionally a mono dry signal) through in blocks. */
Stereo run (ShimmerReverb& reverb, const std::vector<float>& layer, const std::vector<float>* dry = nullptr,
            int blockSize = 512, const std::function<void (int start)>& beforeBlock = {})
{
    Stereo out { layer, layer };
    const int total = (int) layer.size();
    for (int start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);
        const float* dryChannel = dry != nullptr ? dry->data() + start : nullptr;
        reverb.process (out.left.data() + start, out.right.data() + start, dryChannel, dryChannel,
                        std::min (blockSize, total - start));
    }
    return out;
}

/** The input through two reverbs alike but for the second running its stages apart, sample by sample: the
    reference that every stage run over the chunk must match to the bit. `schedule` changes a reverb's
    settings before the block that starts at `start`. */
std::pair<Stereo, Stereo> runTogetherAndApart (const ShimmerReverb::Settings& s, double sampleRate, bool oneByOne,
                                               const std::vector<float>& input, const std::vector<float>* dry,
                                               int blockSize,
                                               const std::function<void (ShimmerReverb&, int start)>& schedule)
{
    ShimmerReverb together, apart;
    apart.runsStagesApart = true;
    together.loadsOneByOne = apart.loadsOneByOne = oneByOne;
    for (auto* reverb : { &together, &apart })
    {
        reverb->settings = s;
        reverb->prepare (sampleRate);
    }

    const auto scheduleFor = [&schedule] (ShimmerReverb& reverb) {
        return [&schedule, &reverb] (int start) { schedule (reverb, start); };
    };
    auto a = run (together, input, dry, blockSize, scheduleFor (together));
    auto b = run (apart, input, dry, blockSize, scheduleFor (apart));
    return { std::move (a), std::move (b) };
}

std::vector<float> sum (const Stereo& s)
{
    std::vector<float> out (s.left.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = s.left[i] + s.right[i];
    return out;
}

/** Energy in 20 ms windows, in dB, from `from` on. */
std::vector<double> energyCurveDb (const Stereo& s, int from, int window)
{
    std::vector<double> curve;
    for (int start = from; start + window <= (int) s.left.size(); start += window)
    {
        double e = 0;
        for (int i = start; i < start + window; ++i)
            e += (double) s.left[(size_t) i] * s.left[(size_t) i] + (double) s.right[(size_t) i] * s.right[(size_t) i];
        curve.push_back (10.0 * std::log10 (e + 1e-30));
    }
    return curve;
}

/** Energy below lowHz and above highHz in one 8192-sample stretch of a signal. */
std::pair<double, double> bandEnergies (const std::vector<float>& signal, int from, double lowHz, double highHz)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = signal[(size_t) (from + i)] * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());

    double low = 0, high = 0;
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const double hz = bin * rate / size, e = (double) data[(size_t) bin] * data[(size_t) bin];
        if (hz < lowHz)
            low += e;
        else if (hz > highHz)
            high += e;
    }
    return { low, high };
}
} // namespace

TEST (ShimmerReverb, LineLengthsArePrimesOfTheLineTimes)
{
    struct Case { double sampleRate; int lengths[8]; };
    const Case cases[] = {
        { 44100, { 1063, 1319, 1559, 1847, 2113, 2399, 2699, 3041 } },
        { 48000, { 1163, 1433, 1697, 2003, 2309, 2609, 2939, 3307 } },
    };

    for (const auto& c : cases)
    {
        const auto reverb = makeReverb ({}, c.sampleRate);
        for (int j = 0; j < ShimmerReverb::numLines; ++j)
        {
            EXPECT_EQ (reverb.getBaseLength (j), c.lengths[j]) << c.sampleRate << " Hz, line " << j;

            // Room for the largest size (x 1.85) and the modulation, in a power of two.
            const int buffer = reverb.getLineBufferLength (j);
            EXPECT_EQ (buffer & (buffer - 1), 0);
            EXPECT_GE (buffer, std::ceil (1.85 * c.lengths[j]) + 24);
            EXPECT_LT (buffer / 2, std::ceil (1.85 * c.lengths[j]) + 24);
        }
    }

    EXPECT_EQ (makeReverb ({}, 48000).getSleepThreshold(), 24000 + 9600 + 4);
}

TEST (ShimmerReverb, LineGainGivesTheDecayTime)
{
    // 4 s at 44.1 kHz, size 50 % (scale 1.1): the first line is 1169.3 samples long.
    ShimmerReverb::Settings s;
    s.decaySeconds = 4.0f;
    s.sizePercent = 50.0f;
    const auto reverb = makeReverb (s, 44100);
    EXPECT_NEAR (reverb.getLineGain (0), std::pow (10.0, -3.0 * 1169.3 / 176400.0), 1.0e-6);
    EXPECT_NEAR (reverb.getLineGain (0), 0.955, 0.001);
}

TEST (ShimmerReverb, ShapingSettingsGlideThereAndThenStandStill)
{
    // SIZE, DECAY, LOW and DAMPING change the lines' lengths, gains and damping: never at once, but once
    // arrived exactly where a reverb prepared with the new settings stands (so the glide ends for good).
    ShimmerReverb::Settings to;
    to.sizePercent = 90.0f;
    to.decaySeconds = 1.0f;
    to.lowDecay = 1.5f;
    to.dampingPercent = 80.0f;
    to.preDelayMs = 120.0f;
    const auto settled = makeReverb (to);

    auto reverb = makeReverb ({});
    const auto input = noise (512, 7u);
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            auto left = input, right = input;
            reverb.process (left.data(), right.data(), nullptr, nullptr, 512);
        }
    };

    run (10);
    const float before = reverb.getLineGain (7);
    reverb.settings = to;
    run (1);
    const float moved = (reverb.getLineGain (7) - before) / (settled.getLineGain (7) - before);
    EXPECT_GT (moved, 0.0f);
    EXPECT_LT (moved, 0.3f) << "one block (11 ms) later the gain is still on its way";

    run (2000); // about 21 s: the glides arrive well within it
    for (int j = 0; j < ShimmerReverb::numLines; ++j)
        EXPECT_EQ (reverb.getLineGain (j), settled.getLineGain (j)) << j;
}

TEST (ShimmerReverb, ShimmerFeedbackFollowsPitchVoicesAndDecay)
{
    struct Case { int pitch, voices; float shimmer, decay; double expected; };
    const Case cases[] = {
        { 2, 2, 35, 4, 0.2975 },                     // "+12": 1 x 0.35 x 0.85
        { 2, 2, 35, 16, 0.14875 },                   // a 16 s decay halves it
        { 2, 2, 35, 1, 0.2975 },                     // decays under 4 s get no more
        { 6, 2, 35, 4, 0.196 * 0.2975 },             // "-12 +12"
        { 2, 3, 35, 4, 0.778 * 0.2975 },             // three taps
        { 0, 4, 100, 4, 0.719 * 0.85 * 0.966 },      // "-12" with four taps
        { 9, 7, 100, 4, 0.196 * 0.85 * 0.972 },      // out-of-range choices are clamped
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.pitchIndex = c.pitch;
        s.voices = c.voices;
        s.shimmerPercent = c.shimmer;
        s.decaySeconds = c.decay;
        EXPECT_NEAR (makeReverb (s).getShimmerFeedbackTarget(), c.expected, 1.0e-5)
            << "pitch " << c.pitch << ", voices " << c.voices << ", decay " << c.decay;
    }
}

TEST (ShimmerReverb, PurePassesAreBitExact)
{
    const auto layer = noise (4096, 1u), dry = noise (4096, 2u);

    // REVERB off with a silent tank: after three blocks the layer bus leaves as layer + dry.
    ShimmerReverb::Settings off;
    off.on = false;
    auto reverb = makeReverb (off);
    const auto out = run (reverb, layer, &dry);
    EXPECT_TRUE (reverb.isBypassed());
    for (size_t i = 3 * 512; i < layer.size(); ++i)
        ASSERT_EQ (out.left[i], layer[i] + dry[i]) << i;

    // Without a dry bus, REVERB off passes the layer; "space" 0 does the same with REVERB on.
    auto offAlone = makeReverb (off);
    EXPECT_EQ (run (offAlone, layer).left, layer);

    ShimmerReverb::Settings noSpace;
    noSpace.mixPercent = 0.0f;
    auto dryOnly = makeReverb (noSpace);
    const auto passed = run (dryOnly, layer);
    EXPECT_EQ (passed.left, layer);
    EXPECT_EQ (passed.right, layer);
}

TEST (ShimmerReverb, SwitchingOffFadesTheTailThenBypasses)
{
    ShimmerReverb::Settings s;
    s.decaySeconds = 0.5f;
    auto reverb = makeReverb (s);
    const auto burst = noise (4800);
    auto input = burst;
    input.resize (96000, 0.0f);
    auto dry = std::vector<float> (96000, 0.0f);

    const int offAt = 9728;
    const auto out = run (reverb, input, &dry, 512, [&] (int start) { reverb.settings.on = start < offAt; });

    EXPECT_GT (rms (out.left, offAt - 2048, offAt), 0.01);                       // a tail was sounding
    EXPECT_LT (largestKink (out.left, offAt, offAt + 4800), largestKink (out.left, 6000, offAt));
    EXPECT_LT (peak (out.left, offAt + 24000, 48000), 1.0e-5f);                   // faded out
    EXPECT_TRUE (reverb.isBypassed());
}

// An instance on a track that keeps playing: REVERB switched off must not go on costing a whole reverb.
TEST (ShimmerReverb, SwitchedOffWhileItsInputPlaysItRestsOnceTheTailHasDied)
{
    ShimmerReverb::Settings s;
    s.decaySeconds = 0.5f;
    const auto layer = noise (96000, 3u), dry = noise (96000, 4u);

    for (const bool withDry : { false, true })
    {
        auto reverb = makeReverb (s);
        const int offAt = 9728;
        const auto out = run (reverb, layer, withDry ? &dry : nullptr, 512, [&] (int start) { reverb.settings.on = start < offAt; });

        EXPECT_GT (rms (out.left, offAt - 2048, offAt), 0.01) << withDry; // it was sounding
        EXPECT_TRUE (reverb.isBypassed()) << withDry;

        // What passes meanwhile is the input with the faded tail far below it, and once at rest the input exactly.
        double largestDifference = 0.0;
        for (size_t i = (size_t) offAt + 24000; i < layer.size(); ++i)
        {
            const float expected = layer[i] + (withDry ? dry[i] : 0.0f);
            largestDifference = std::max (largestDifference, (double) std::abs (out.left[i] - expected));
        }
        EXPECT_LT (largestDifference, 1.0e-4) << withDry; // -80 dB
        EXPECT_EQ (out.left.back(), layer.back() + (withDry ? dry.back() : 0.0f)) << withDry;
    }
}

// Whatever its DECAY, a REVERB switched off while its input plays passes the buses as soon as its wet gains
// have faded below hearing: what its tank still holds is not rung out first.
TEST (ShimmerReverb, SwitchedOffWhileItsInputPlaysItPassesTheBusesOnceFaded)
{
    struct Case
    {
        const char* name;
        float decaySeconds, mixPercent, stereoPercent;
    };
    const Case cases[] = {
        { "short decay", 0.5f, 30.0f, 0.0f },
        { "default decay", 4.0f, 30.0f, 0.0f },
        { "long decay, full mix, stereo shimmer", 30.0f, 100.0f, 60.0f },
    };

    constexpr int block = 512, offAt = 48 * block;
    const auto layer = noise (offAt + 48000, 5u), dry = noise (offAt + 48000, 6u);

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.decaySeconds = c.decaySeconds;
        s.mixPercent = s.dryMixPercent = c.mixPercent;
        s.stereoPercent = c.stereoPercent;
        s.chorusPercent = 50.0f;
        auto reverb = makeReverb (s);
        int passingFrom = -1;
        const auto out = run (reverb, layer, &dry, block, [&] (int start) {
            reverb.settings.on = start < offAt;
            if (passingFrom < 0 && reverb.isBypassed())
                passingFrom = start;
        });

        // A wet gain of at most 1.3 falls below 1e-5 in under 12 of its 20 ms time constants.
        EXPECT_GT (rms (out.left, offAt - 2048, offAt), 0.01) << c.name;
        ASSERT_GT (passingFrom, offAt) << c.name;
        EXPECT_LE (passingFrom, offAt + (int) (0.24 * rate) + block) << c.name;

        // No step where it starts passing: the block before already left the input within -80 dB of itself.
        double largestDifference = 0.0;
        for (int i = passingFrom - block; i < passingFrom; ++i)
            largestDifference = std::max (largestDifference, (double) std::abs (out.left[(size_t) i] - (layer[(size_t) i] + dry[(size_t) i])));
        EXPECT_LT (largestDifference, 1.0e-4) << c.name;
        for (size_t i = (size_t) passingFrom; i < layer.size(); ++i)
            ASSERT_EQ (out.left[i], layer[i] + dry[i]) << c.name << " at " << i;
    }
}

// Switched on again, the REVERB fades its wet gains in from a silent tank, after a short pause or a long one:
// nothing it held before the switch-off comes back, neither the tank's tail nor the shimmer's voices, chorus
// or pre-delay. Two reverbs that heard different tones before the switch-off and the same signal from then on
// sound the same to the bit once switched on again; over silence they stay silent.
TEST (ShimmerReverb, SwitchedOnAgainItGivesBackNothingFromBeforeTheSwitchOff)
{
    const ShimmerReverb::Settings plain;
    ShimmerReverb::Settings busy;
    busy.pitchIndex = 5; // two intervals
    busy.shimmerPercent = 70.0f;
    busy.stereoPercent = 60.0f;
    busy.chorusPercent = 50.0f;
    busy.outPercent = 40.0f;
    busy.preDelayMs = 150.0f;

    struct Case
    {
        const char* name;
        const ShimmerReverb::Settings& settings;
        double offSeconds;
        bool toneAfter; // silence after the switch-off, or another tone
    };
    const Case cases[] = {
        { "0.5 s off, silence after", plain, 0.5, false },
        { "0.5 s off, another tone after", plain, 0.5, true },
        { "4 s off, silence after", plain, 4.0, false },
        { "4 s off, another tone after", plain, 4.0, true },
        { "stereo shimmer and chorus, 0.5 s off, silence after", busy, 0.5, false },
        { "stereo shimmer and chorus, 4 s off, another tone after", busy, 4.0, true },
    };

    constexpr int block = 512, offAt = 48 * block;

    for (const auto& c : cases)
    {
        const int onAt = offAt + (int) (c.offSeconds * rate) / block * block, total = onAt + 48000;
        const auto after = c.toneAfter ? sine (550.0, rate, total, 0.3f) : std::vector<float> ((size_t) total, 0.0f);
        const auto toneThen = [&] (double hz) {
            auto signal = sine (hz, rate, total, 0.3f);
            std::copy (after.begin() + offAt, after.end(), signal.begin() + offAt);
            return signal;
        };
        const auto first = toneThen (220.0), second = toneThen (330.0);

        auto a = makeReverb (c.settings), b = makeReverb (c.settings);
        float tailAtSwitchOff = 0.0f;
        const auto switching = [onAt, &tailAtSwitchOff] (ShimmerReverb& reverb) {
            return [&reverb, onAt, &tailAtSwitchOff] (int start) {
                if (start == offAt)
                    tailAtSwitchOff = reverb.getTailLevel();
                reverb.settings.on = start < offAt || start >= onAt;
            };
        };
        const auto outA = run (a, first, &first, block, switching (a));
        EXPECT_GT (tailAtSwitchOff, 0.01f) << c.name; // the tank was ringing when switched off
        const auto outB = run (b, second, &second, block, switching (b));

        EXPECT_TRUE (std::equal (outA.left.begin() + onAt, outA.left.end(), outB.left.begin() + onAt)) << c.name;
        EXPECT_TRUE (std::equal (outA.right.begin() + onAt, outA.right.end(), outB.right.begin() + onAt)) << c.name;

        if (c.toneAfter)
            EXPECT_GT (a.getTailLevel(), 0.01f) << c.name; // it sounds again
        else
            EXPECT_EQ (std::max (peak (outA.left, onAt, total), peak (outA.right, onAt, total)), 0.0f) << c.name;
    }
}

TEST (ShimmerReverb, ARestingBlockLeavesItAsAProcessedBlockWould)
{
    // Off and rung out, the REVERB rests: its chain passes the buses itself and the reverb only takes the
    // settings, and only when one has moved. Two reverbs take the same blocks, one resting, the other
    // processing through its rest, while the settings move, stand still and move again: what the settings
    // make must follow in both alike, and once switched on again both must sound the same to the bit.
    ShimmerReverb::Settings s;
    s.decaySeconds = 0.3f;
    s.chorusPercent = 40.0f;
    s.outPercent = 20.0f;
    auto resting = makeReverb (s), processing = makeReverb (s);

    constexpr int block = 32;
    const auto input = noise (block * 8000, 21u);
    Stereo a { input, input }, b { input, input };
    int at = 0;
    const auto processBoth = [&] {
        const float* dry = input.data() + at;
        resting.process (a.left.data() + at, a.right.data() + at, dry, dry, block);
        processing.process (b.left.data() + at, b.right.data() + at, dry, dry, block);
        at += block;
    };

    for (int k = 0; k < 300; ++k)
        processBoth();

    resting.settings.on = processing.settings.on = false;
    while (! resting.restsNextBlock() && at < block * 5000)
        processBoth();
    ASSERT_TRUE (resting.restsNextBlock()) << at;

    const std::vector<float> outValues (block, 90.0f);
    const std::pair<int, std::function<void (ShimmerReverb::Settings&)>> changes[] = {
        { 40, [] (auto& t) { t.chorusPercent = 80.0f; t.stereoPercent = 50.0f; } },
        { 90, [] (auto& t) { t.shimmerPercent = 70.0f; t.pitchIndex = 5; } },
        { 91, [] (auto& t) { t.decaySeconds = 9.0f; } },
        { 150, [] (auto& t) { t.highCutHz = 3000.0f; t.voices = 3; t.shimmerPercent = 20.0f; } },
    };

    for (int k = 0; k < 200; ++k)
    {
        for (const auto& [when, change] : changes)
            if (k == when)
            {
                change (resting.settings);
                change (processing.settings);
            }

        if (k % 50 == 49) // per-sample values handed over for a block that rests are dropped with it
        {
            resting.setShimmerOutValues (outValues.data());
            processing.setShimmerOutValues (outValues.data());
        }

        resting.restBlock();
        processing.process (b.left.data() + at, b.right.data() + at, input.data() + at, input.data() + at, block);
        at += block;

        ASSERT_TRUE (resting.restsNextBlock() && processing.restsNextBlock()) << k;
        EXPECT_EQ (resting.getShimmerFeedbackTarget(), processing.getShimmerFeedbackTarget()) << k;
        EXPECT_EQ (resting.isStereoShimmerActive(), processing.isStereoShimmerActive()) << k;
    }

    resting.settings.on = processing.settings.on = true;
    resting.settings.chorusPercent = processing.settings.chorusPercent = 30.0f;
    const int onAt = at;
    while (at + block <= (int) input.size())
        processBoth();

    EXPECT_GT (resting.getTailLevel(), 0.01f); // it sounds again
    EXPECT_TRUE (std::equal (a.left.begin() + onAt, a.left.begin() + at, b.left.begin() + onAt)
                 && std::equal (a.right.begin() + onAt, a.right.begin() + at, b.right.begin() + onAt));
}

TEST (ShimmerReverb, ImpulseDecaysInTheSetTime)
{
    for (float t60 : { 1.0f, 2.5f })
    {
        auto s = plainTank();
        s.decaySeconds = t60;
        auto reverb = makeReverb (s);

        const int length = (int) (rate * (0.2 + 0.6 * t60));
        const auto out = run (reverb, impulse (length, 0));

        // Fit the energy decay from 0.15 s on (after the build-up) over about 30 dB.
        const int window = 960;
        const auto curve = energyCurveDb (out, (int) (0.15 * rate), window);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const int n = (int) curve.size();
        for (int k = 0; k < n; ++k)
        {
            const double x = k * window / rate;
            sx += x; sy += curve[(size_t) k]; sxx += x * x; sxy += x * curve[(size_t) k];
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // dB per second
        EXPECT_NEAR (-60.0 / slope, t60, 0.05 * t60) << "T60 " << t60;
    }
}

TEST (ShimmerReverb, LowDecayStretchesOnlyTheLowBand)
{
    // "reverbLow" 2 doubles the decay time below the crossover: late in the tail the lows outweigh the
    // highs far more than with 1.
    double lowOverHigh[2] {};
    int k = 0;
    for (float lowDecay : { 1.0f, 2.0f })
    {
        auto s = plainTank();
        s.decaySeconds = 1.0f;
        s.lowDecay = lowDecay;
        s.crossoverHz = 300.0f;
        auto reverb = makeReverb (s);
        const auto out = sum (run (reverb, impulse (48000, 0)));
        const auto [low, high] = bandEnergies (out, 30000, 200.0, 1000.0);
        lowOverHigh[k++] = low / high;
    }
    EXPECT_GT (lowOverHigh[1], 10.0 * lowOverHigh[0]);
}

TEST (ShimmerReverb, DampingDarkensTheTail)
{
    double highOverLow[2] {};
    int k = 0;
    for (float damping : { 0.0f, 80.0f })
    {
        auto s = plainTank();
        s.decaySeconds = 3.0f;
        s.dampingPercent = damping;
        auto reverb = makeReverb (s);
        const auto out = sum (run (reverb, impulse (30000, 0)));
        const auto [low, high] = bandEnergies (out, 14400, 1000.0, 6000.0);
        highOverLow[k++] = high / low;
    }
    EXPECT_LT (highOverLow[1], 0.01 * highOverLow[0]); // at least 20 dB darker
}

TEST (ShimmerReverb, ShimmerAddsTheIntervalToTheTail)
{
    // A 440 Hz burst; late in the tail, the shimmer has put energy at the transposed pitch.
    struct Case { int pitch; double ratio; };
    for (const auto& c : { Case { 2, 2.0 }, Case { 0, 0.5 }, Case { 1, 1.498307 } })
    {
        double shifted[2] {};
        for (int withShimmer = 0; withShimmer < 2; ++withShimmer)
        {
            auto s = plainTank();
            s.decaySeconds = 4.0f;
            s.shimmerPercent = withShimmer != 0 ? 100.0f : 0.0f;
            s.pitchIndex = c.pitch;
            s.highCutHz = 12000.0f;
            s.lowCutHz = 50.0f;
            auto reverb = makeReverb (s);

            auto input = sine (440, rate, 48000);
            std::fill (input.begin() + 9600, input.end(), 0.0f);
            const auto out = sum (run (reverb, input));
            shifted[withShimmer] = shortTimeToneLevel (out, 24000, 48000, 440 * c.ratio, rate)
                                 / shortTimeToneLevel (out, 24000, 48000, 440, rate);
        }
        EXPECT_GT (shifted[1], 4.0 * shifted[0]) << "pitch " << c.pitch;
        EXPECT_GT (shifted[1], 0.3) << "pitch " << c.pitch;
    }
}

TEST (ShimmerReverb, SleepsThroughSilenceAndWakesAtOnce)
{
    auto reverb = makeReverb ({});
    auto input = impulse (48000, 0);
    run (reverb, input);
    EXPECT_FALSE (reverb.isAsleep()); // a 4 s tail is still ringing

    auto s = plainTank();
    s.decaySeconds = 0.2f;
    auto shortTail = makeReverb (s);
    run (shortTail, impulse (4800, 0));
    run (shortTail, std::vector<float> (96000, 0.0f));
    EXPECT_TRUE (shortTail.isAsleep());

    // The first block with sound wakes the tank and is reverberated at once.
    const auto woken = run (shortTail, impulse (512, 0));
    EXPECT_FALSE (shortTail.isAsleep());
    EXPECT_GT (peak (woken.left, 1, 512), 0.0f);
}

TEST (ShimmerReverb, StereoShimmerStartsAndStopsWithItsSetting)
{
    auto s = plainTank();
    s.shimmerPercent = 60.0f;
    auto reverb = makeReverb (s);
    EXPECT_FALSE (reverb.isStereoShimmerActive());

    reverb.settings.stereoPercent = 50.0f;
    const auto both = run (reverb, noise (4800));
    EXPECT_TRUE (reverb.isStereoShimmerActive());
    EXPECT_NE (both.left, both.right);

    reverb.settings.stereoPercent = 0.0f;
    run (reverb, noise (48000));
    EXPECT_FALSE (reverb.isStereoShimmerActive()); // faded below 0.0001 within a second
}

TEST (ShimmerReverb, TheBlockSizeDoesNotChangeTheSound)
{
    // The tank runs a block in chunks as long as its shortest line read allows; one-sample blocks run it
    // sample by sample. Steady settings must give the same output bit for bit whatever the blocks, also at a
    // low rate and the smallest size, where the lines are shorter than a chunk.
    struct Case { const char* name; double sampleRate; int pitch, voices; float stereo, chorus, size; };
    const Case cases[] = {
        { "two intervals, stereo, chorus", 48000, 5, 2, 50.0f, 50.0f, 50.0f },
        { "four taps, stereo", 48000, 2, 4, 50.0f, 0.0f, 50.0f },
        { "three taps, mono, chorus", 44100, 6, 3, 0.0f, 70.0f, 100.0f },
        { "two intervals, mono, chorus", 48000, 5, 2, 0.0f, 50.0f, 50.0f },
        { "short lines at 4 kHz", 4000, 2, 2, 50.0f, 50.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.pitchIndex = c.pitch;
        s.voices = c.voices;
        s.stereoPercent = c.stereo;
        s.chorusPercent = c.chorus;
        s.sizePercent = c.size;
        s.shimmerPercent = 80.0f;
        s.outPercent = 50.0f;
        const int length = (int) c.sampleRate; // past every voice's first filling of its line

        auto bySample = makeReverb (s, c.sampleRate);
        const auto reference = run (bySample, noise (length), nullptr, 1);

        for (int blockSize : { 37, 512 })
        {
            auto reverb = makeReverb (s, c.sampleRate);
            const auto out = run (reverb, noise (length), nullptr, blockSize);
            EXPECT_TRUE (out.left == reference.left && out.right == reference.right) << c.name << ", blocks of " << blockSize;
        }
    }
}

TEST (ShimmerReverb, SettledGainsSoundAsGainsSteppedAtEverySample)
{
    // A smoothed gain whose next step would leave it where it is stands still for the chunk instead of being
    // stepped at every sample. Against one that steps them all the time, it sounds the same to the bit while
    // the gains move, settle (also where a slow one-pole stalls short of its target) and move again: the
    // balances, WIDTH, SHIMMER, the stereo shimmer, the shimmer to the output at block rate and per sample,
    // with and without a dry bus, and REVERB switched off and on.
    struct Move
    {
        double at;
        std::function<void (ShimmerReverb::Settings&)> change;
    };
    const Move moves[] = {
        { 0.3, [] (auto& t) { t.mixPercent = 80.0f; t.widthPercent = 40.0f; } },
        { 0.5, [] (auto& t) { t.dryMixPercent = 0.0f; t.shimmerPercent = 90.0f; } },
        { 0.9, [] (auto& t) { t.stereoPercent = 70.0f; t.outPercent = 0.0f; } },
        { 1.3, [] (auto& t) { t.mixPercent = 0.0f; t.outPercent = 45.0f; t.widthPercent = -0.0f; } },
        { 1.6, [] (auto& t) { t.on = false; } },
        { 1.7, [] (auto& t) { t.on = true; t.mixPercent = 35.0f; t.stereoPercent = 0.0f; } },
    };

    struct Case
    {
        const char* name;
        int blockSize;
        bool withDry, outPerSample;
    };
    const Case cases[] = {
        { "blocks of 512, dry bus", 512, true, false },
        { "blocks of 37, no dry bus", 37, false, false },
        { "blocks of 64, shimmer out per sample", 64, true, true },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.chorusPercent = 30.0f;
        s.outPercent = 20.0f;
        auto settling = makeReverb (s), stepping = makeReverb (s);
        stepping.stepsSettledValues = true;

        const auto input = noise (96000, 23u), dry = noise (96000, 29u);
        std::vector<float> outValues (96000);
        for (size_t i = 0; i < outValues.size(); ++i)
            outValues[i] = i < 40000 ? 50.0f + 40.0f * (float) std::sin (0.001 * (double) i) : 25.0f;

        const auto schedule = [&] (ShimmerReverb& reverb) {
            return [&reverb, &c, &moves, &outValues] (int start) {
                for (const auto& move : moves)
                    if (start <= (int) (move.at * rate) && (int) (move.at * rate) < start + c.blockSize)
                        move.change (reverb.settings);
                if (c.outPerSample)
                    reverb.setShimmerOutValues (outValues.data() + start);
            };
        };

        const auto a = run (settling, input, c.withDry ? &dry : nullptr, c.blockSize, schedule (settling));
        const auto b = run (stepping, input, c.withDry ? &dry : nullptr, c.blockSize, schedule (stepping));
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name;
    }
}

TEST (ShimmerReverb, ASidesSecondIntervalOnTheFirstOnesLineSoundsAsOnALineOfItsOwn)
{
    // A side's two interval voices take the same input, so the second reads and writes the first one's line.
    // It sounds as with a line of its own while the pitch moves between one and two intervals: fading out
    // and back in before it fell silent, or silent (its voice paused while the first one goes on) and then
    // starting again; with the taps and the stereo path changing as well, in small and large blocks.
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize;
        float stereo;
    };
    const Case cases[] = {
        { "mono, blocks of 512", 48000, 512, 0.0f },
        { "stereo, blocks of 32", 48000, 32, 60.0f },
        { "stereo coming in, blocks of 37", 44100, 37, -1.0f },
    };

    // When (seconds) the pitch, the taps or the stereo amount move.
    struct Step
    {
        double at;
        int pitch, voices;
    };
    const Step steps[] = {
        { 0.0, 5, 2 },   // +12 +19 until every voice has filled its line
        { 1.2, 2, 2 },   // +12: the second interval fades out and falls silent
        { 1.7, 6, 2 },   // -12 +12: it starts again from an empty voice
        { 2.2, 2, 3 },   // out again ...
        { 2.205, 5, 3 }, // ... and back before it fell silent
        { 2.6, 5, 4 },
        { 3.0, 2, 2 },
        { 3.3, 5, 2 },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.shimmerPercent = 80.0f;
        s.outPercent = 60.0f;
        s.chorusPercent = 30.0f;
        s.stereoPercent = std::max (0.0f, c.stereo);

        ShimmerReverb shared, ownLines;
        ownLines.secondIntervalsOnOwnLines = true;
        for (auto* reverb : { &shared, &ownLines })
        {
            reverb->settings = s;
            reverb->prepare (c.sampleRate);
        }

        const auto input = noise ((int) (4.0 * c.sampleRate), 17u);
        const auto schedule = [&] (ShimmerReverb& reverb) {
            return [&reverb, &c, &steps] (int start) {
                const double seconds = start / c.sampleRate;
                for (const auto& step : steps)
                    if (seconds >= step.at)
                    {
                        reverb.settings.pitchIndex = step.pitch;
                        reverb.settings.voices = step.voices;
                    }
                if (c.stereo < 0.0f)
                    reverb.settings.stereoPercent = seconds >= 1.9 ? 70.0f : 0.0f;
            };
        };

        const auto a = run (shared, input, nullptr, c.blockSize, schedule (shared));
        const auto b = run (ownLines, input, nullptr, c.blockSize, schedule (ownLines));
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name;
    }
}

TEST (ShimmerReverb, GatheredReadsSoundAsReadsOneByOne)
{
    // Where the machine can, the lines, the voices and the chorus read their samples with gathers: the same
    // floats, so the same sound to the bit as the reads one at a time. Steady and moving sizes (the gliding
    // read), one and two intervals, three and four taps, mono and stereo, with and without the chorus, the
    // chorus coming in and going out (one side's chorus heard while the other's is not cannot happen: both
    // follow one setting).
#if defined(MORVANE_LANE_GATHERS)
    if (! lanes::machineGathers())
        GTEST_SKIP() << "this machine has no gathered loads: both reverbs would read one float at a time";
#else
    GTEST_SKIP() << "built without gathered loads: both reverbs would read one float at a time";
#endif

    struct Case { const char* name; double sampleRate; int pitch, voices; float stereo, chorus, sizeTo, chorusTo; };
    const Case cases[] = {
        { "two intervals, stereo, chorus", 48000, 5, 2, 50.0f, 50.0f, 50.0f, 50.0f },
        { "one interval, stereo, chorus, size moving", 48000, 2, 2, 80.0f, 30.0f, 90.0f, 30.0f },
        { "stereo, chorus coming in", 48000, 2, 2, 60.0f, 0.0f, 50.0f, 80.0f },
        { "stereo, chorus going out", 44100, 5, 2, 60.0f, 80.0f, 50.0f, 0.0f },
        { "four taps, stereo", 96000, 2, 4, 50.0f, 0.0f, 50.0f, 0.0f },
        { "three taps, mono, chorus", 44100, 6, 3, 0.0f, 70.0f, 50.0f, 70.0f },
        { "short lines at 4 kHz", 4000, 2, 2, 50.0f, 50.0f, 0.0f, 50.0f },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.pitchIndex = c.pitch;
        s.voices = c.voices;
        s.stereoPercent = c.stereo;
        s.chorusPercent = c.chorus;
        s.sizePercent = 50.0f;
        s.shimmerPercent = 80.0f;
        s.outPercent = 50.0f;

        auto gathered = makeReverb (s, c.sampleRate);
        auto oneByOne = makeReverb (s, c.sampleRate);
        oneByOne.loadsOneByOne = true;
        const auto input = noise ((int) c.sampleRate / 2);
        const auto first = run (gathered, input), expectedFirst = run (oneByOne, input);

        s.sizePercent = c.sizeTo;
        s.chorusPercent = c.chorusTo;
        gathered.settings = oneByOne.settings = s;
        const auto second = run (gathered, input), expectedSecond = run (oneByOne, input);

        EXPECT_TRUE (first.left == expectedFirst.left && first.right == expectedFirst.right) << c.name;
        EXPECT_TRUE (second.left == expectedSecond.left && second.right == expectedSecond.right) << c.name;
    }
}

TEST (ShimmerReverb, StagesRunOverTheChunkSoundAsStagesRunApart)
{
    // A chunk takes the pre-delay in stretches when none of the frames it reads is one it writes, both
    // shimmer sides' filters side by side while both run one interval, the buses' sends eight samples at a
    // time, both DC blockers in the lanes of a pair and the tank's mixing eight samples at a time with the
    // lines turned. Against all of these sample by sample and side by side, the sound is the same to the
    // bit: pre-delays shorter than a chunk, one chunk long, within a chunk of the line's whole length and one
    // sample past that, a pre-delay moving (cross-fades), the stereo shimmer coming in and going out, with
    // and without the chorus and a dry bus; rates from 22.05 to 192 kHz, blocks from 1 to 512 (chunks of
    // every length, not only multiples of eight), the size, decay and damping moving mid-stream (the lines
    // read gliding, then still again), and both buses' sends fading to silence and back (the tank then
    // takes the buses as they are).
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize;
        float preDelayMs, stereo, chorus;
        bool withDry, moving, tankMoving, sendsFallSilent;
    };
    // At 48 kHz the pre-delay's line holds 9604 frames and a chunk is 64 samples long.
    const Case cases[] = {
        { "20 ms, stereo, chorus, dry bus", 48000, 512, 20.0f, 50.0f, 50.0f, true, false, false, false },
        { "no pre-delay, blocks of 37", 44100, 37, 0.0f, 50.0f, 0.0f, false, false, false, false },
        { "one sample short of a chunk", 48000, 512, 63.0f / 48.0f, 60.0f, 30.0f, true, false, false, false },
        { "one chunk", 48000, 512, 64.0f / 48.0f, 60.0f, 30.0f, false, false, false, false },
        { "a chunk short of the whole line", 48000, 512, 9540.0f / 48.0f, 40.0f, 0.0f, true, false, false, false },
        { "a sample past that", 48000, 512, 9541.0f / 48.0f, 40.0f, 0.0f, true, false, false, false },
        { "moving, stereo coming and going, blocks of 100", 48000, 100, 20.0f, -1.0f, 50.0f, true, true, false, false },
        { "mono shimmer at 4 kHz", 4000, 64, 30.0f, 0.0f, 50.0f, false, false, false, false },
        { "22.05 kHz, blocks of 1", 22050, 1, 10.0f, 0.0f, 0.0f, true, false, false, false },
        { "96 kHz, blocks of 7, tank moving", 96000, 7, 20.0f, 50.0f, 0.0f, false, false, true, false },
        { "192 kHz, blocks of 512, tank moving, dry bus", 192000, 512, 200.0f, 0.0f, 30.0f, true, false, true, false },
        { "44.1 kHz, blocks of 9, pre-delay and tank moving", 44100, 9, 5.0f, -1.0f, 0.0f, true, true, true, false },
        { "both sends falling silent and back, blocks of 300", 48000, 300, 20.0f, 0.0f, 0.0f, true, false, false, true },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.preDelayMs = c.preDelayMs;
        s.stereoPercent = std::max (0.0f, c.stereo);
        s.chorusPercent = c.chorus;
        s.shimmerPercent = 80.0f;
        s.outPercent = 40.0f;

        const int length = (int) (1.5 * c.sampleRate);
        const auto input = noise (length, 31u), dry = noise (length, 37u);
        const auto schedule = [&c] (ShimmerReverb& reverb, int start) {
            const double seconds = start / c.sampleRate;
            if (c.moving)
                reverb.settings.preDelayMs = 20.0f + (float) ((start / c.blockSize * 7) % 90);
            if (c.stereo < 0.0f)
                reverb.settings.stereoPercent = seconds >= 0.4 && seconds < 1.0 ? 70.0f : 0.0f;
            if (c.sendsFallSilent)
            {
                const bool silent = seconds >= 0.2 && seconds < 0.9;
                reverb.settings.mixPercent = silent ? 0.0f : 30.0f;
                reverb.settings.dryMixPercent = silent ? 0.0f : 60.0f;
            }
            if (c.tankMoving)
            {
                const bool during = seconds >= 0.3 && seconds < 0.8;
                reverb.settings.sizePercent = during ? 90.0f : 20.0f;
                reverb.settings.decaySeconds = during ? 1.5f : 6.0f;
                reverb.settings.dampingPercent = during ? 70.0f : 10.0f;
            }
        };

        const auto [a, b] = runTogetherAndApart (s, c.sampleRate, false, input, c.withDry ? &dry : nullptr, c.blockSize, schedule);
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name;
    }
}

TEST (ShimmerReverb, BothSidesStageByStageOverTheChunkSoundAsSampleBySample)
{
    // With the stereo shimmer on one interval, both sides' limiting lowpasses run over the chunk, then both
    // voices (their lines written for the chunk before the taps read), then both sides' filters. Against every
    // stage sample by sample, the sound is the same to the bit: at every rate, in blocks of one sample up to
    // whole chunks and beyond, with the stereo shimmer, a second interval, a change of taps (a layout fading)
    // or the chorus coming in and going out mid-stream; gathered and loaded one by one.
    enum Moving
    {
        steady,
        stereoComesAndGoes,
        secondComesAndGoes,
        tapsChange,
        chorusComesAndGoes
    };
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize, pitchIndex;
        Moving moving;
        bool oneByOne;
    };
    const Case cases[] = {
        { "+12, 48 kHz", 48000, 512, 2, steady, false },
        { "+12, 48 kHz, one by one", 48000, 512, 2, steady, true },
        { "-12, 22.05 kHz, blocks of 1", 22050, 1, 0, steady, false },
        { "+7, 44.1 kHz, blocks of 37, stereo coming and going", 44100, 37, 1, stereoComesAndGoes, false },
        { "+12, 96 kHz, blocks of 64, second interval coming and going", 96000, 64, 2, secondComesAndGoes, false },
        { "the same, one by one", 96000, 64, 2, secondComesAndGoes, true },
        { "+24, 192 kHz, taps 2, 3, 2", 192000, 512, 4, tapsChange, false },
        { "+19, 48 kHz, blocks of 100, chorus coming and going", 48000, 100, 3, chorusComesAndGoes, false },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.pitchIndex = c.pitchIndex;
        s.stereoPercent = c.moving == stereoComesAndGoes ? 0.0f : 60.0f;
        s.chorusPercent = c.moving == chorusComesAndGoes ? 0.0f : 40.0f;
        s.shimmerPercent = 80.0f;
        s.outPercent = 40.0f;

        const int length = (int) (1.5 * c.sampleRate);
        const auto input = noise (length, 43u);
        const auto schedule = [&c, s] (ShimmerReverb& reverb, int start) {
            const double seconds = start / c.sampleRate;
            const bool during = seconds >= 0.5 && seconds < 1.0;
            if (c.moving == stereoComesAndGoes)
                reverb.settings.stereoPercent = during ? 70.0f : s.stereoPercent;
            if (c.moving == secondComesAndGoes)
                reverb.settings.pitchIndex = during ? 5 : c.pitchIndex;
            if (c.moving == tapsChange)
                reverb.settings.voices = during ? 3 : 2;
            if (c.moving == chorusComesAndGoes)
                reverb.settings.chorusPercent = during ? 60.0f : s.chorusPercent;
        };

        const auto [a, b] = runTogetherAndApart (s, c.sampleRate, c.oneByOne, input, nullptr, c.blockSize, schedule);
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name;
        EXPECT_NE (a.left, a.right) << c.name; // the sides differ: both ran
    }
}

TEST (ShimmerReverb, AMonoShimmersVoiceRunOverTheChunkSoundsAsSampleBySample)
{
    // With one side and one interval, the voice keeps its lanes over the chunk once its line is filled and no
    // layout fades. Against the voice run sample by sample, the sound is the same to the bit: at every rate,
    // for every single interval, in odd blocks, through a change of taps (a layout fading), a second interval
    // coming in and going out again, and the stereo shimmer coming and going; gathered and loaded one by one.
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize;
        int pitchIndex;
        float chorus;
        enum { steady, tapsChange, secondComesAndGoes, stereoComesAndGoes } moving;
        bool oneByOne;
    };
    const Case cases[] = {
        { "+12, 44.1 kHz, defaults", 44100, 512, 2, 0.0f, Case::steady, false },
        { "+12, 48 kHz, blocks of 37, chorus", 48000, 37, 2, 40.0f, Case::steady, false },
        { "-12, 96 kHz", 96000, 512, 0, 0.0f, Case::steady, false },
        { "-12, 96 kHz, one by one", 96000, 512, 0, 0.0f, Case::steady, true },
        { "+7, 192 kHz, blocks of 64", 192000, 64, 1, 0.0f, Case::steady, false },
        { "+19, 22.05 kHz, blocks of 1", 22050, 1, 3, 0.0f, Case::steady, false },
        { "+24, taps 2, 3, 2", 48000, 100, 4, 0.0f, Case::tapsChange, false },
        { "+12, then +12 +19, then +12", 48000, 512, 2, 30.0f, Case::secondComesAndGoes, false },
        { "the same, one by one", 48000, 512, 2, 30.0f, Case::secondComesAndGoes, true },
        { "+12, stereo coming and going", 44100, 256, 2, 30.0f, Case::stereoComesAndGoes, false },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings s;
        s.pitchIndex = c.pitchIndex;
        s.chorusPercent = c.chorus;
        s.shimmerPercent = 80.0f;
        s.outPercent = 40.0f;

        const int length = (int) (1.5 * c.sampleRate);
        const auto input = noise (length, 41u);
        const auto schedule = [&c] (ShimmerReverb& reverb, int start) {
            const double seconds = start / c.sampleRate;
            const bool during = seconds >= 0.5 && seconds < 1.0;
            if (c.moving == Case::tapsChange)
                reverb.settings.voices = during ? 3 : 2;
            if (c.moving == Case::secondComesAndGoes)
                reverb.settings.pitchIndex = during ? 5 : c.pitchIndex;
            if (c.moving == Case::stereoComesAndGoes)
                reverb.settings.stereoPercent = during ? 70.0f : 0.0f;
        };

        const auto [a, b] = runTogetherAndApart (s, c.sampleRate, c.oneByOne, input, nullptr, c.blockSize, schedule);
        EXPECT_TRUE (a.left == b.left && a.right == b.right) << c.name;
        EXPECT_GT (peak (a.left, 0, length), 0.0f) << c.name;
    }
}

TEST (ShimmerReverb, ReadsInsideItsBuffersWhereverTheHostsAllocatorPutsThem)
{
    // An LV2 host prepared the reverb at 44.1, 48 and 96 kHz with blocks of 1 to 4096 samples, then at
    // 192 kHz, where its allocator put the larger buffers gigabytes from one another (separate arenas and
    // mappings). The gathered reads reach the lines, the voices and the choruses by indices from one buffer's
    // start: wherever the buffers lie, they must land inside them and read the very floats the reads one at a
    // time do. Here the 192 kHz preparation places every buffer of 32 KiB or more 1 GiB after the one
    // before (the eight lines then span 7 GiB, within a gather's reach), and the host's sequence goes on in
    // blocks of 1, of 4096 and longer than any before, past every voice's first filling of its line.
    constexpr std::size_t gigabyte = std::size_t { 1 } << 30;
    testsupport::SpacedAllocations spaced (gigabyte, 20, 32 * 1024);
    ASSERT_TRUE (spaced.isReserved());

    ShimmerReverb::Settings s;
    s.pitchIndex = 5; // two intervals
    s.stereoPercent = 50.0f;
    s.chorusPercent = 50.0f;
    s.shimmerPercent = 80.0f;
    s.outPercent = 50.0f;

    ShimmerReverb gathered, oneByOne;
    gathered.settings = oneByOne.settings = s;
    oneByOne.loadsOneByOne = true;

    const auto sameSound = [&] (int blockSize, int length)
    {
        const auto input = noise (length, (uint32_t) blockSize);
        const auto a = run (gathered, input, &input, blockSize), b = run (oneByOne, input, &input, blockSize);
        return a.left == b.left && a.right == b.right;
    };

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (int blockSize : { 1, 64, 512, 4096 })
        {
            gathered.prepare (sampleRate);
            oneByOne.prepare (sampleRate);
            EXPECT_TRUE (sameSound (blockSize, std::max (1024, 4 * blockSize))) << sampleRate << " Hz, blocks of " << blockSize;
        }

    {
        testsupport::SpacedAllocations::Placing placing (spaced);
        gathered.prepare (192000);
    }
    oneByOne.prepare (192000);
    ASSERT_GE (spaced.placedBlocks(), 6); // the lines' block, the pre-delay, the voices' lines and the choruses' lines

    EXPECT_TRUE (sameSound (1, 2048));
    EXPECT_TRUE (sameSound (4096, 20 * 4096));
    EXPECT_TRUE (sameSound (16384, 2 * 16384));
    gathered.settings.pitchIndex = oneByOne.settings.pitchIndex = 2; // one interval: both sides' voices side by side
    EXPECT_TRUE (sameSound (512, 16384));
}

TEST (ShimmerReverb, HostileInputNeverLeavesAndNeverSticks)
{
    // Everything on: stereo shimmer with two intervals, four taps, chorus, low band, shimmer to the output.
    ShimmerReverb::Settings s;
    s.pitchIndex = 5;
    s.voices = 4;
    s.shimmerPercent = 100.0f;
    s.stereoPercent = 50.0f;
    s.chorusPercent = 60.0f;
    s.lowDecay = 2.0f;
    s.outPercent = 50.0f;
    s.decaySeconds = 1.0f;
    auto reverb = makeReverb (s);

    const auto bad = hostileBlock (4096);
    const auto hostile = run (reverb, bad, &bad);
    EXPECT_TRUE (allClean (hostile.left) && allClean (hostile.right));

    const auto tone = run (reverb, sine (440, rate, 9600));
    EXPECT_TRUE (allClean (tone.left) && allClean (tone.right));
    EXPECT_GT (rms (tone.left, 4800, 9600), 0.05);

    // Whatever got in rings out like any tail.
    const auto quiet = run (reverb, std::vector<float> (10 * 48000, 0.0f));
    EXPECT_TRUE (allClean (quiet.left) && allClean (quiet.right));
    EXPECT_LT (peak (quiet.left, 9 * 48000, 10 * 48000), 1.0e-4f);

    // Settings that are not numbers are clamped like any other out-of-range value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    reverb.settings.decaySeconds = reverb.settings.mixPercent = reverb.settings.highCutHz = nan;
    reverb.settings.sizePercent = reverb.settings.dampingPercent = reverb.settings.shimmerPercent = nan;
    const auto afterNan = run (reverb, sine (440, rate, 4800));
    EXPECT_TRUE (allClean (afterNan.left) && allClean (afterNan.right));
}

TEST (ShimmerReverb, RunsWithoutAllocating)
{
    ShimmerReverb::Settings s;
    s.shimmerPercent = 80.0f;
    auto reverb = makeReverb (s);
    auto left = noise (512, 1u), right = noise (512, 2u), dry = noise (512, 3u);
    std::vector<float> outValues (512, 40.0f);

    testsupport::ScopedAllocationCount count;
    for (int block = 0; block < 400; ++block)
    {
        auto& t = reverb.settings;
        t.pitchIndex = (block / 20) % 7;
        t.voices = 2 + (block / 30) % 3;
        t.stereoPercent = (block / 50) % 2 == 0 ? 0.0f : 40.0f;
        t.chorusPercent = (float) ((block / 10) % 5) * 20.0f;
        t.dampingPercent = (float) (block % 100);
        t.sizePercent = (float) ((block * 7) % 100);       // the line values glide, the reads go cubic
        t.decaySeconds = 1.0f + (float) (block % 9);
        t.preDelayMs = (float) ((block * 13) % 200);       // cross-fades
        t.on = block % 150 < 120;
        if (block % 3 == 0)
            reverb.setShimmerOutValues (outValues.data());
        reverb.process (left.data(), right.data(), dry.data(), dry.data(), 512);
        if (block == 333)
            reverb.reset();
        if (block == 366)
            reverb.restartModulation();
    }
    reverb.clear();
    EXPECT_EQ (count.allocations(), 0);
}

TEST (ShimmerReverb, ASettingChangedBetweenTwoSmallBlocksIsHeardInTheNext)
{
    // What the settings make is kept from block to block while they stand still. Two reverbs run alike in
    // 32-sample blocks; then one setting moves in one of them: it must be heard at once, or for what acts
    // inside the tank (decay, damping, shimmer ...) as soon as the sound has passed through a line.
    ShimmerReverb::Settings base;
    base.mixPercent = 50.0f;
    base.dryMixPercent = 40.0f;
    base.shimmerPercent = 60.0f;
    base.chorusPercent = 50.0f;
    base.stereoPercent = 50.0f;
    base.outPercent = 30.0f;
    base.lowDecay = 1.5f;

    struct Case { const char* name; std::function<void (ShimmerReverb::Settings&)> change; bool throughTheTank = false; };
    const Case cases[] = {
        { "SPACE", [] (auto& s) { s.mixPercent = 70.0f; } },
        { "dry bus mix", [] (auto& s) { s.dryMixPercent = 10.0f; } },
        { "PRE-DELAY", [] (auto& s) { s.preDelayMs = 5.0f; }, true },
        { "DECAY", [] (auto& s) { s.decaySeconds = 1.0f; }, true },
        { "DAMPING", [] (auto& s) { s.dampingPercent = 90.0f; }, true },
        { "SIZE", [] (auto& s) { s.sizePercent = 80.0f; } },
        { "WIDTH", [] (auto& s) { s.widthPercent = 20.0f; } },
        { "SHIMMER", [] (auto& s) { s.shimmerPercent = 10.0f; }, true },
        { "pitch", [] (auto& s) { s.pitchIndex = 0; } },
        { "voices", [] (auto& s) { s.voices = 4; } },
        { "chorus", [] (auto& s) { s.chorusPercent = 90.0f; } },
        { "timbre", [] (auto& s) { s.timbrePercent = 100.0f; } },
        { "chorus filter", [] (auto& s) { s.filterPercent = 0.0f; } },
        { "LOW", [] (auto& s) { s.lowDecay = 0.5f; }, true },
        { "crossover", [] (auto& s) { s.crossoverHz = 1000.0f; }, true },
        { "low cut", [] (auto& s) { s.lowCutHz = 800.0f; } },
        { "high cut", [] (auto& s) { s.highCutHz = 2500.0f; } },
        { "stereo", [] (auto& s) { s.stereoPercent = 100.0f; } },
        { "shimmer out", [] (auto& s) { s.outPercent = 100.0f; } },
        { "off", [] (auto& s) { s.on = false; } },
    };

    constexpr int block = 32;
    const auto input = noise (block * 3700, 11u);

    for (const auto& c : cases)
    {
        auto steady = makeReverb (base), moved = makeReverb (base);
        Stereo a { input, input }, b { input, input };
        int at = 0;
        const auto step = [&]
        {
            const float* dry = input.data() + at;
            steady.process (a.left.data() + at, a.right.data() + at, dry, dry, block);
            moved.process (b.left.data() + at, b.right.data() + at, dry, dry, block);
            at += block;
        };
        const auto blockDiffers = [&] (int start)
        {
            return ! std::equal (a.left.begin() + start, a.left.begin() + start + block, b.left.begin() + start)
                   || ! std::equal (a.right.begin() + start, a.right.begin() + start + block, b.right.begin() + start);
        };

        for (int k = 0; k < 1000; ++k) // past the shimmer's first filling of its voices
            step();
        ASSERT_FALSE (blockDiffers (at - block)) << c.name;

        c.change (moved.settings);
        bool heard = false;
        for (int k = 0; k < (c.throughTheTank ? 100 : 1) && ! heard; ++k)
        {
            step();
            heard = blockDiffers (at - block);
        }
        EXPECT_TRUE (heard) << c.name;

        // And back: the moved reverb's settings are the steady one's again, so what it makes of them must
        // be too (a stale value would keep it apart for good).
        moved.settings = base;
        for (int k = 0; k < 2500; ++k) // the size glides for more than a second
            step();
        EXPECT_EQ (moved.getShimmerFeedbackTarget(), steady.getShimmerFeedbackTarget()) << c.name;
        for (int j = 0; j < ShimmerReverb::numLines; ++j)
            EXPECT_EQ (moved.getLineGain (j), steady.getLineGain (j)) << c.name << ", line " << j;
        EXPECT_EQ (moved.isBypassed(), steady.isBypassed()) << c.name;
    }
}

TEST (ShimmerReverb, APreparationAtAnotherRateRemakesWhatTheSettingsGive)
{
    // A reverb that ran at 48 kHz and is prepared again at 96 kHz with the same settings must sound like
    // one prepared at 96 kHz from the start: nothing made for the old rate (pre-delay in samples, the
    // lines' gains, the filters) may be kept because the settings did not move. The same after a reset
    // with new settings.
    ShimmerReverb::Settings s;
    s.preDelayMs = 30.0f;
    s.chorusPercent = 40.0f;
    s.stereoPercent = 50.0f;
    s.lowDecay = 1.5f;

    auto reverb = makeReverb (s, rate);
    run (reverb, noise (48000, 3u), nullptr, 32);
    reverb.prepare (96000);
    auto fresh = makeReverb (s, 96000);

    for (int j = 0; j < ShimmerReverb::numLines; ++j)
        EXPECT_EQ (reverb.getLineGain (j), fresh.getLineGain (j)) << j;

    const auto a = run (reverb, noise (96000, 5u), nullptr, 32);
    const auto b = run (fresh, noise (96000, 5u), nullptr, 32);
    EXPECT_TRUE (a.left == b.left && a.right == b.right);

    ShimmerReverb::Settings other = s;
    other.decaySeconds = 9.0f;
    other.sizePercent = 20.0f;
    reverb.settings = other;
    reverb.reset();
    const auto target = makeReverb (other, 96000);
    for (int j = 0; j < ShimmerReverb::numLines; ++j)
        EXPECT_EQ (reverb.getLineGain (j), target.getLineGain (j)) << j;
    EXPECT_EQ (reverb.getShimmerFeedbackTarget(), target.getShimmerFeedbackTarget());
}

// The REVERB's passes built for AVX2 must return with the registers' upper halves clear: left in use, they make
// every SSE instruction after them on the thread slower (the host's next plug-in four times slower, measured).
TEST (ShimmerReverb, ReturnsWithTheVectorRegistersUpperHalvesClear)
{
    if (! uppervectors::canTell())
        GTEST_SKIP() << "this processor does not report which register states are in use";

    struct Case { const char* name; int block; std::function<void (ShimmerReverb::Settings&)> set; };
    const std::vector<Case> cases {
        { "defaults", 512, [] (auto&) {} },
        { "stereo shimmer with chorus", 512, [] (auto& s) { s.stereoPercent = 50.0f; s.chorusPercent = 50.0f; } },
        { "stereo shimmer with chorus, odd blocks", 37, [] (auto& s) { s.stereoPercent = 50.0f; s.chorusPercent = 50.0f; } },
        { "with a pre-delay", 256, [] (auto& s) { s.preDelayMs = 120.0f; } },
    };

    for (const auto& c : cases)
    {
        ShimmerReverb::Settings settings;
        settings.on = true;
        c.set (settings);
        auto reverb = makeReverb (settings);
        const auto input = noise (48000, 7u, 0.3f);
        std::vector<float> left (input), right (input), dry (input);
        int blocksInUse = 0;

        for (int start = 0; start + c.block <= (int) input.size(); start += c.block)
        {
            reverb.process (left.data() + start, right.data() + start, dry.data() + start, dry.data() + start, c.block);
            blocksInUse += uppervectors::inUse() ? 1 : 0;
        }

        EXPECT_EQ (blocksInUse, 0) << c.name;
    }
}
