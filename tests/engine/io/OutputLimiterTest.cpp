#include <gtest/gtest.h>

#include "engine/io/OutputLimiter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

namespace
{
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo (int n) : left ((size_t) n), right ((size_t) n) {}
};

void run (OutputLimiter& limiter, Stereo& s, int blockSize = 256)
{
    for (int start = 0; start < (int) s.left.size(); start += blockSize)
    {
        const int n = std::min (blockSize, (int) s.left.size() - start);
        limiter.process (s.left.data() + start, s.right.data() + start, n);
    }
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace

TEST (OutputLimiter, LatencyIsTheLookAheadLessOneSample)
{
    struct Case { double rate; int latency; };
    for (const auto& c : { Case { 44100.0, 219 }, Case { 48000.0, 239 }, Case { 96000.0, 479 }, Case { 22050.0, 109 } })
    {
        OutputLimiter limiter;
        limiter.prepare (c.rate);
        EXPECT_EQ (limiter.getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (OutputLimiter, AClickLeavesAtTheCeilingExactlyOneLatencyLater)
{
    OutputLimiter limiter;
    limiter.prepare (44100.0);

    Stereo s (44100);
    s.left[1000] = s.right[1000] = 1.0f;
    run (limiter, s);

    const float ceiling = dbToGain (-0.3f);
    EXPECT_NEAR (s.left[1219], ceiling * 0.999999f, 1.0e-6f);
    EXPECT_NEAR (s.right[1219], ceiling * 0.999999f, 1.0e-6f);

    for (int i = 0; i < (int) s.left.size(); ++i)
    {
        if (i != 1219)
        {
            ASSERT_EQ (s.left[(size_t) i], 0.0f) << i;
        }
    }

    EXPECT_GT (limiter.getGainReductionDb(), 0.0f);
}

TEST (OutputLimiter, HoldsTheCeilingThroughALoudBurstAndRecoversSlowlyAfterIt)
{
    OutputLimiter limiter;
    limiter.prepare (48000.0);

    // A tone 12 dB over the ceiling for half a second, then a quiet tone.
    const int n = 48000;
    Stereo s (n);
    for (int i = 0; i < n; ++i)
    {
        const float amplitude = i < 24000 ? dbToGain (12.0f) : 0.1f;
        s.left[(size_t) i] = amplitude * std::sin (0.05f * (float) i);
        s.right[(size_t) i] = amplitude * std::cos (0.031f * (float) i);
    }

    run (limiter, s, 128);

    const float ceiling = dbToGain (-0.3f);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_LE (std::abs (s.left[(size_t) i]), ceiling) << i;
        ASSERT_LE (std::abs (s.right[(size_t) i]), ceiling) << i;
    }

    // A deep reduction hands over to the 400 ms release: 100 ms after the burst the quiet tone is still
    // held well down, while a 40 ms release alone would have let it back to almost full level.
    const int later = 24000 + 239 + 4800;
    float peak = 0.0f;
    for (int i = later; i < later + 480; ++i)
        peak = std::max (peak, std::abs (s.left[(size_t) i]));

    EXPECT_LT (peak, 0.1f * 0.6f);
}

TEST (OutputLimiter, OffIsAPureDelayEvenWithMakeUpSet)
{
    OutputLimiter limiter;
    limiter.settings.makeup = dbToGain (6.0f);
    limiter.settings.enabled = false;
    limiter.prepare (48000.0);

    Stereo s (4000);
    juce::Random random (1);
    std::vector<float> original (4000);
    for (int i = 0; i < 4000; ++i)
    {
        original[(size_t) i] = 3.0f * (random.nextFloat() - 0.5f); // over the ceiling: must pass untouched
        s.left[(size_t) i] = s.right[(size_t) i] = original[(size_t) i];
    }

    run (limiter, s, 100);

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (s.left[(size_t) i], i >= 239 ? original[(size_t) (i - 239)] : 0.0f) << i;

    EXPECT_EQ (limiter.getGainReductionDb(), 0.0f);
}

TEST (OutputLimiter, ThresholdRaisesQuietSignalsWithoutReduction)
{
    OutputLimiter limiter;
    limiter.settings.makeup = 1.0f / dbToGain (-6.0f);
    limiter.prepare (48000.0);

    Stereo s (9600);
    for (int i = 0; i < 9600; ++i)
        s.left[(size_t) i] = s.right[(size_t) i] = 0.1f * std::sin (0.02f * (float) i);

    run (limiter, s);

    float peak = 0.0f;
    for (int i = 4800; i < 9600; ++i)
        peak = std::max (peak, std::abs (s.left[(size_t) i]));

    EXPECT_NEAR (20.0f * std::log10 (peak / 0.1f), 6.0f, 0.05f);
    EXPECT_EQ (limiter.getGainReductionDb(), 0.0f);
}

TEST (OutputLimiter, ResetFromABlockClampsWhatIsAlreadyInTheLookAhead)
{
    OutputLimiter limiter;
    limiter.settings.enabled = false;
    limiter.prepare (48000.0);

    Stereo loud (200);
    std::fill (loud.left.begin(), loud.left.end(), 2.0f);
    std::fill (loud.right.begin(), loud.right.end(), -2.0f);
    run (limiter, loud);   // fills the delay lines with out-of-range samples while off

    limiter.settings.enabled = true;
    limiter.reset (true);

    Stereo silence (400);
    run (limiter, silence);

    const float ceiling = dbToGain (-0.3f);
    for (int i = 0; i < 400; ++i)
    {
        ASSERT_LE (std::abs (silence.left[(size_t) i]), ceiling) << i;
        ASSERT_LE (std::abs (silence.right[(size_t) i]), ceiling) << i;
    }
}

TEST (OutputLimiter, HoldsTheCeilingBeforePreparation)
{
    // Without preparation there are no delay lines to look ahead with (and no crash on them): a peak is held
    // at the ceiling on the spot, a quiet sample passes as it is, and a switched-off limiter touches nothing.
    const float ceiling = dbToGain (-0.3f);

    OutputLimiter limiter;
    Stereo s (16);
    s.left[3] = 5.0f;
    s.right[3] = -1.0f;
    s.left[7] = 0.5f;
    run (limiter, s);
    EXPECT_NEAR (s.left[3], ceiling, 1.0e-5f);
    EXPECT_NEAR (s.right[3], -ceiling / 5.0f, 1.0e-5f) << "one gain for both channels";
    EXPECT_EQ (s.left[7], 0.5f);
    EXPECT_EQ (limiter.getLatencySamples(), 0);

    limiter.settings.enabled = false;
    s.left[3] = 5.0f;
    run (limiter, s);
    EXPECT_EQ (s.left[3], 5.0f);
}

TEST (OutputLimiter, SettingsThatAreNotNumbersNeitherMuteNorOpenTheLimiter)
{
    // A ceiling or make-up gain of NaN, infinity or 0 counts as the default while it lasts, and once real
    // settings return the limiter works as before: no running sum keeps a NaN.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    struct Case { float ceiling, makeup; };
    for (const auto& c : { Case { notANumber, 1.0f }, Case { 1.0f, notANumber }, Case { infinity, 1.0f },
                           Case { 0.0f, 1.0f }, Case { dbToGain (-0.3f), infinity }, Case { -1.0f, 0.0f } })
    {
        OutputLimiter limiter;
        limiter.prepare (48000.0);

        Stereo hostile (4800);
        for (int i = 0; i < 4800; ++i)
            hostile.left[(size_t) i] = hostile.right[(size_t) i] = 4.0f * std::sin (0.05f * (float) i);

        limiter.settings.ceiling = c.ceiling;
        limiter.settings.makeup = c.makeup;
        run (limiter, hostile);

        const float heldCeiling = std::isfinite (c.ceiling) && c.ceiling > 0.0f ? c.ceiling : dbToGain (-0.3f);
        for (float sample : hostile.left)
            ASSERT_LE (std::abs (sample), heldCeiling) << c.ceiling << " " << c.makeup;

        limiter.settings.ceiling = dbToGain (-6.0f);
        limiter.settings.makeup = 1.0f;
        Stereo sane (4800);
        for (int i = 0; i < 4800; ++i)
            sane.left[(size_t) i] = sane.right[(size_t) i] = 2.0f * std::sin (0.05f * (float) i);
        run (limiter, sane);

        const float tail = *std::max_element (sane.left.begin() + 2400, sane.left.end());
        EXPECT_NEAR (tail, dbToGain (-6.0f), 0.02f) << c.ceiling << " " << c.makeup;
    }
}

TEST (OutputLimiter, AfterABurstTheGainClimbsBackSmoothlyToFullLevel)
{
    // Once the peaks have left the window the limiter comes to rest: no sample needs reduction and only the
    // release filters still move the gain. The gain must keep climbing from sample to sample, without a
    // step, until the signal is back at its full level.
    OutputLimiter limiter;
    limiter.prepare (48000.0);

    const int burst = 9600, n = 3 * 48000;
    Stereo s (n);
    std::vector<float> input ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const float amplitude = i < burst ? dbToGain (12.0f) : 0.1f;
        input[(size_t) i] = s.left[(size_t) i] = s.right[(size_t) i] = amplitude * (0.6f + 0.4f * std::sin (0.01f * (float) i));
    }

    run (limiter, s, 512);

    const int latency = limiter.getLatencySamples();
    const int first = burst + latency + 480;
    float previousGain = s.left[(size_t) first] / input[(size_t) (first - latency)];
    for (int i = first + 1; i < n; ++i)
    {
        const float gain = s.left[(size_t) i] / input[(size_t) (i - latency)];
        ASSERT_GE (gain, previousGain - 1.0e-6f) << i;
        ASSERT_LT (gain - previousGain, 1.0e-3f) << i;
        previousGain = gain;
    }

    EXPECT_NEAR (previousGain, 1.0f, 1.0e-3f);
    EXPECT_LT (limiter.getGainReductionDb(), 0.01f);
}

TEST (OutputLimiter, BlocksAtRestGiveWhatOneLongBlockGives)
{
    // Between bursts the limiter rests, and a resting block takes a shortcut that must land on the values
    // the sample-by-sample path gives. One block over the whole signal never rests (its bursts need
    // reduction): every other block size must give it bit for bit, through rests, bursts and rests again.
    const int n = 96000;
    std::vector<float> input ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const bool burst = (i >= 10000 && i < 12000) || (i >= 40000 && i < 40050) || (i >= 40600 && i < 40601);
        input[(size_t) i] = (burst ? dbToGain (12.0f) : 0.1f) * std::sin (0.013f * (float) i);
    }

    struct Case
    {
        bool enabled;
        float makeup;
    };
    for (const auto c : { Case { true, 1.0f }, Case { true, 2.0f }, Case { false, 2.0f } })
    {
        const auto render = [&] (int blockSize)
        {
            OutputLimiter limiter;
            limiter.settings.enabled = c.enabled;
            limiter.settings.makeup = c.makeup;
            limiter.prepare (48000.0);
            Stereo s (n);
            s.left = s.right = input;
            run (limiter, s, blockSize);
            return s.left;
        };

        const auto whole = render (n);
        for (int blockSize : { 1, 32, 37, 512 })
            EXPECT_TRUE (render (blockSize) == whole) << c.enabled << " " << c.makeup << " " << blockSize;
    }
}

namespace
{
/** The limiter's definition, one sample at a time with a monotonic queue for the window's minimum: what
    the limiter must give to the bit, however it runs its stages. */
class PlainLimiter
{
public:
    PlainLimiter (double rate, bool isEnabled) : enabled (isEnabled)
    {
        half = std::max (1, (int) std::lround (rate * 0.005 * 0.5));
        window = 2 * half;
        delay.assign ((size_t) (2 * (2 * half - 1)), 0.0f);
        ring1.assign ((size_t) half, 1.0f);
        ring2.assign ((size_t) half, 1.0f);
        sum1 = sum2 = (double) half;
        fastStep = (float) (1.0 - std::exp (-1.0 / (0.04 * rate)));
        slowStep = (float) (1.0 - std::exp (-1.0 / (0.4 * rate)));
        rampLength = (int) std::floor (0.05 * rate);
    }

    void process (float* left, float* right, int n, float makeup)
    {
        const float target = enabled ? makeup : 1.0f;

        if (target != restingTarget)
        {
            restingTarget = target;
            restingStep = (float) std::exp (std::log ((double) target / (double) gmax) / rampLength);
            restingLeft = rampLength;
        }

        const int length = 2 * half - 1;
        const float peakCeiling = OutputLimiter::defaultCeiling * 0.999999f;

        for (int i = 0; i < n; ++i)
        {
            const float inL = left[i], inR = right[i];

            if (restingLeft > 0)
                gmax = --restingLeft == 0 ? restingTarget : gmax * restingStep;

            const float peak = std::max (std::abs (inL), std::abs (inR));
            const float gain = enabled && peak > 0.0f ? std::min (peakCeiling / peak, gmax) : gmax;

            while (! queue.empty() && queue.back().first >= gain)
                queue.pop_back();

            queue.push_back ({ gain, counter });

            while (queue.front().second <= counter - window)
                queue.pop_front();

            ++counter;
            sum1 += (double) queue.front().first - (double) ring1[(size_t) slot];
            ring1[(size_t) slot] = queue.front().first;
            const float a1 = (float) (sum1 / half);
            sum2 += (double) a1 - (double) ring2[(size_t) slot];
            ring2[(size_t) slot] = a1;
            slot = (slot + 1) % half;
            const float a2 = (float) (sum2 / half);

            fast = fast > a2 ? a2 : fast + (a2 - fast) * fastStep;
            slow = slow > a2 ? a2 : slow + (a2 - slow) * slowStep;
            const float depth = std::clamp (2.0f * (gmax - slow) / gmax, 0.0f, 1.0f);
            const float applied = fast + (slow - fast) * depth;

            left[i] = delay[(size_t) at] * applied;
            delay[(size_t) at] = inL;

            if (right != left)
            {
                right[i] = delay[(size_t) (length + at)] * applied;
                delay[(size_t) (length + at)] = inR;
            }

            at = (at + 1) % length;
        }
    }

private:
    bool enabled;
    int half = 1, window = 2, slot = 0, at = 0, rampLength = 0, restingLeft = 0;
    std::deque<std::pair<float, long long>> queue;
    long long counter = 0;
    std::vector<float> delay, ring1, ring2;
    double sum1 = 0.0, sum2 = 0.0;
    float fastStep = 1.0f, slowStep = 1.0f, fast = 1.0f, slow = 1.0f;
    float gmax = 1.0f, restingTarget = 1.0f, restingStep = 1.0f;
};
} // namespace

TEST (OutputLimiter, EveryBlockGivesWhatTheSampleBySampleDefinitionGives)
{
    // The limiter runs a block stage by stage, with its window's minimum over stretches of the window's
    // length and a shortcut for resting blocks. Against its definition run one sample at a time: loud
    // noise (reduction at almost every sample, the window's minimum jumping about), bursts between rests,
    // at several rates, block sizes that do and do not divide the window or the delay, THRESHOLD moved
    // mid-way (the make-up glide; in two cases while the limiter rests after a quiet start), the limiter
    // off, and mono (one channel passed as both).
    struct Case
    {
        double rate;
        int block;
        bool enabled, mono, bursts;
        double quietUntil = 0.0; // seconds of quiet input first (THRESHOLD moves at 0.75 s)
    };

    const Case cases[] = {
        { 48000.0, 512, true, false, false },
        { 48000.0, 37, true, false, true },
        { 44100.0, 1, true, false, true },
        { 96000.0, 4096, true, false, false },
        { 192000.0, 100, true, true, true },
        { 8000.0, 64, true, false, false },
        { 48000.0, 239, false, false, true },
        { 48000.0, 512, true, true, false },
        { 48000.0, 1024, true, false, true },
        { 96000.0, 4096, true, false, true },
        { 48000.0, 480, true, false, true },
        { 48000.0, 512, true, false, true, 1.0 },
        { 44100.0, 32, true, true, true, 1.0 },
    };

    for (const auto& c : cases)
    {
        const int n = (int) (1.5 * c.rate);
        Stereo input (n);
        std::uint32_t noise = 99;

        for (int i = 0; i < n; ++i)
        {
            const auto next = [&] { noise = noise * 1664525u + 1013904223u; return (float) (noise >> 8) / 16777216.0f - 0.5f; };
            const bool loud = i >= (int) (c.quietUntil * c.rate) && (! c.bursts || (i % 20000 < 3000) || i % 7919 == 0);
            const float level = loud ? 4.0f : 0.2f;
            input.left[(size_t) i] = level * next();
            input.right[(size_t) i] = level * next() * 0.5f;
        }

        OutputLimiter limiter;
        limiter.settings.enabled = c.enabled;
        limiter.prepare (c.rate);
        PlainLimiter plain (c.rate, c.enabled);
        Stereo a = input, b = input;
        bool same = true;

        for (int start = 0; start < n && same; start += c.block)
        {
            const int m = std::min (c.block, n - start);
            const float makeup = start < n / 2 ? 1.0f : 2.0f;
            limiter.settings.makeup = makeup;
            limiter.process (a.left.data() + start, (c.mono ? a.left : a.right).data() + start, m);
            plain.process (b.left.data() + start, (c.mono ? b.left : b.right).data() + start, m, makeup);

            for (int i = start; i < start + m; ++i)
                same = same && a.left[(size_t) i] == b.left[(size_t) i] && a.right[(size_t) i] == b.right[(size_t) i];

            EXPECT_TRUE (same) << c.rate << " " << c.block << " first block that differs at " << start;
        }
    }
}
