// The analysis behind each porthole picture, on rings the test writes as the audio thread would.

#include "ui/editor/PortholeAnalysis.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using fxcloud::PortholeAnalysis;
using Result = PortholeAnalysis::Result;

/** A layer's ring of recent output, written like the audio thread writes it. */
struct TestRing
{
    explicit TestRing (double rate) { sampleRate = rate; }

    /** Appends sines (frequency, amplitude) for a number of samples. */
    void append (std::vector<std::pair<double, float>> partials, int count)
    {
        // Sample positions count from the ring's first sample, not from this call. The sine's
        // phase follows from the position, so a partial appended twice at the same rate goes on
        // without a jump.
        const auto start = write.load();

        for (int i = 0; i < count; ++i)
        {
            const auto position = start + i;
            double x = 0.0;
            for (auto [hz, amplitude] : partials)
                x += amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) position / sampleRate.load());
            // The position keeps growing, and the mask folds it back into the ring, where new
            // samples replace the oldest.
            samples[(size_t) (position & fxcloud::PortholeRing::mask)] = (float) x;
        }

        // Moved once the samples are in place, because a reader takes what lies before this
        // position as written.
        write = start + count;
    }

    // The returned view points into this object and owns nothing, so the TestRing has to outlive
    // it.
    fxcloud::PortholeRing ring() const { return { samples.data(), &write, &sampleRate }; }

    std::vector<float> samples = std::vector<float> (fxcloud::PortholeRing::size, 0.0f);
    std::atomic<std::int64_t> write { 0 };
    std::atomic<double> sampleRate { 0.0 };
};

// One picture at 60 per second. At 48 kHz that is 800 samples, the amount some tests append per
// frame.
constexpr double frame = 1.0 / 60.0;
const auto smoothing = PortholeAnalysis::Smoothing::forStep (frame);

// Maps an axis position from 0 to 1 onto a radius from 0.05 to 0.93. For 1000 Hz the position is
// about 0.537, which gives 0.05 + 0.88 * 0.537 = 0.523.
float ringRadius (float u) { return 0.05f + (0.93f - 0.05f) * u; }

TEST (PortholeAnalysis, TransformFollowsTheRate)
{
    // The transform doubles with the rate so that a bin stays about equally wide: 44100 / 4096 is
    // 10.8 Hz, 50000 / 4096 is 12.2 Hz and 192000 / 16384 is 11.7 Hz.
    const struct { double rate; int order; } cases[] = {
        { 44100.0, 12 }, { 48000.0, 12 }, { 50000.0, 12 }, { 88200.0, 13 }, { 96000.0, 13 }, { 192000.0, 14 },
    };

    for (const auto& c : cases)
    {
        TestRing ring (c.rate);
        // 20000 samples fill even the longest transform in the list, 2^14 = 16384.
        ring.append ({ { 1000.0, 0.5f } }, 20000);
        PortholeAnalysis analysis;
        EXPECT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed) << c.rate;
        EXPECT_EQ (analysis.transformOrder(), c.order) << c.rate;
        EXPECT_FLOAT_EQ (analysis.binWidthHz(), (float) (c.rate / (1 << c.order))) << c.rate;
    }
}

TEST (PortholeAnalysis, AFullScaleSineIsOneRingAtItsPitch)
{
    TestRing ring (48000.0);
    ring.append ({ { 1000.0, 1.0f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    // 1000 Hz lies at bin 85.33 (1000 / 11.72), so no bin meets it exactly and the maximum may
    // read a little low.
    EXPECT_NEAR (analysis.frameMaximumDb(), 0.0f, 1.5f) << "within the window's scalloping between two bins";
    ASSERT_EQ (analysis.peaks().size(), 1u);
    const auto peak = analysis.peaks().front();
    // The axis is logarithmic. The expected value puts 1000 Hz at 25 times the lower end, 40 Hz,
    // on a span of 400 times, up to 16 kHz: log 25 / log 400 = 0.537.
    EXPECT_NEAR (peak.position, std::log (25.0f) / std::log (400.0f), 0.002f);
    EXPECT_NEAR (ringRadius (peak.position), 0.52f, 0.01f);
    EXPECT_FLOAT_EQ (peak.strength, 1.0f);

    // The rows: the partial's band is lit, far bands are dark; the halo is wider than the ring.
    const int band = juce::roundToInt (255.0f * peak.position);
    // The band here is 255 * 0.537, rounded to 137. Twenty bands further out, at 157, the ring's
    // own light must be gone while the halo still reaches.
    EXPECT_GT (analysis.shownRow (PortholeAnalysis::partialsRow)[band], 0.95f);
    EXPECT_LT (analysis.shownRow (PortholeAnalysis::partialsRow)[band + 20], 0.01f);
    EXPECT_GT (analysis.shownRow (PortholeAnalysis::haloRow)[band + 20], 0.2f);
    EXPECT_GT (analysis.shownRow (PortholeAnalysis::envelopeRow)[band], 0.5f);
    EXPECT_LT (analysis.shownRow (PortholeAnalysis::envelopeRow)[10], analysis.shownRow (PortholeAnalysis::envelopeRow)[band]);

    // Loudness: a full-scale sine is -3 dB RMS, (81 / 72) clamped, reached through the level smoothing.
    EXPECT_NEAR (analysis.shownLevel(), smoothing.level, 1.0e-4f);
    EXPECT_TRUE (analysis.isActive());
}

TEST (PortholeAnalysis, AFullScaleSineOnABinReadsZeroDecibels)
{
    TestRing ring (48000.0);
    // Bin 86 exactly, 1007.8 Hz: a whole number of cycles fits the transform, so the reading may
    // be held to 0.01 dB instead of the 1.5 dB allowed between bins.
    ring.append ({ { 86.0 * 48000.0 / 4096.0, 1.0f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    EXPECT_NEAR (analysis.frameMaximumDb(), 0.0f, 0.01f);
    EXPECT_NEAR (analysis.referenceDb(), 0.0f, 0.01f);
}

TEST (PortholeAnalysis, PartialsAreFoundAtTheirPitchesStrongestFirst)
{
    TestRing ring (44100.0);
    // The middle pitch is the strongest and the highest the weakest, so a list left in order of
    // pitch would fail the checks below.
    ring.append ({ { 220.0, 0.05f }, { 1320.0, 0.5f }, { 7000.0, 0.01f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 0.7f, frame, smoothing), Result::analysed);

    const auto& peaks = analysis.peaks();
    ASSERT_EQ (peaks.size(), 3u);
    const double expected[] = { 1320.0, 220.0, 7000.0 };

    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (peaks[i].position, PortholeAnalysis::axisPosition (expected[i]), 0.003f) << i;

    EXPECT_GT (peaks[0].strength, peaks[1].strength);
    EXPECT_GT (peaks[1].strength, peaks[2].strength);
}

TEST (PortholeAnalysis, AtMostFortyPeaksAreKept)
{
    std::vector<std::pair<double, float>> partials;
    // The pitches climb by 4.5 % a step from 60 Hz to about 11.3 kHz. The lowest lie closer
    // together than one bin and merge, but the upper ones stand far enough apart to leave more
    // candidates than maxPeaks. The amplitudes rise with the pitch, so finding order is the
    // reverse of the order wanted.
    for (int i = 0; i < 120; ++i)
        partials.push_back ({ 60.0 * std::pow (1.045, i), 0.004f + 0.0001f * (float) i });

    TestRing ring (48000.0);
    ring.append (partials, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    ASSERT_EQ ((int) analysis.peaks().size(), PortholeAnalysis::maxPeaks);
    // Neighbours may be equal, so ties in strength are allowed.
    for (size_t i = 1; i < analysis.peaks().size(); ++i)
        EXPECT_GE (analysis.peaks()[i - 1].strength, analysis.peaks()[i].strength);

    // Partials this dense share bands, and their light has to stay capped where it overlaps.
    for (int b = 0; b < PortholeAnalysis::numBands; ++b)
        EXPECT_LE (analysis.shownRow (PortholeAnalysis::partialsRow)[b], 1.0f) << "light adds up to 1 at most";
}

TEST (PortholeAnalysis, ANoiseFloorAndTheSkirtOfAPartialAreNoPeaks)
{
    TestRing ring (48000.0);
    // A fixed seed gives the same noise on each run.
    juce::Random random (3);
    ring.append ({ { 2000.0, 0.3f } }, 8192);
    // Noise of at most 0.0005 lies on top of the 0.3 sine, some 55 dB below it. Indexing the
    // samples directly works because the append began at position 0.
    for (int i = 0; i < 8192; ++i)
        ring.samples[(size_t) i] += 0.001f * (random.nextFloat() - 0.5f);

    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    ASSERT_EQ (analysis.peaks().size(), 1u);
    EXPECT_NEAR (analysis.peaks().front().position, PortholeAnalysis::axisPosition (2000.0), 0.003f);
}

TEST (PortholeAnalysis, AQuietLayerNeverShowsAPicture)
{
    // -90 dB per bin: the layer glows, but the porthole waits for something audible.
    TestRing ring (48000.0);
    PortholeAnalysis analysis;

    for (int f = 0; f < 5; ++f)
    {
        // New samples arrive before each update, so the answer is waiting for sound and not
        // unchanged. An amplitude of 3.0e-5 is about -90 dB.
        ring.append ({ { 1000.0, 3.0e-5f } }, 800);
        EXPECT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::waiting) << f;
        EXPECT_FALSE (analysis.isActive());
        EXPECT_FALSE (PortholeAnalysis::hasPicture (Result::waiting, analysis.isActive()));
    }
}

TEST (PortholeAnalysis, WithoutNewSamplesTheRowsStay)
{
    TestRing ring (48000.0);
    ring.append ({ { 500.0, 0.5f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    // A copy, because shownRow() returns a pointer to the analysis's own values and would
    // otherwise be compared with itself.
    const std::vector<float> before (analysis.shownRow (0), analysis.shownRow (0) + PortholeAnalysis::numBands);

    // Nothing was appended, so the write position is the one the last update saw.
    EXPECT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::unchanged);
    EXPECT_TRUE (PortholeAnalysis::hasPicture (Result::unchanged, analysis.isActive())) << "drawn again, still moving";
    EXPECT_EQ (before, std::vector<float> (analysis.shownRow (0), analysis.shownRow (0) + PortholeAnalysis::numBands));

    // A ring that was never written (or has no rate yet) is no news either.
    TestRing empty (0.0);
    // Unchanged alone does not decide whether there is a picture: the analysis above was active
    // and keeps its own, while this one never was and has none.
    PortholeAnalysis fresh;
    EXPECT_EQ (fresh.update (empty.ring(), 1.0f, frame, smoothing), Result::unchanged);
    EXPECT_FALSE (PortholeAnalysis::hasPicture (Result::unchanged, fresh.isActive()));
}

TEST (PortholeAnalysis, APartialThatStopsFadesOverAQuarterSecond)
{
    TestRing ring (48000.0);
    ring.append ({ { 800.0, 0.5f }, { 3000.0, 0.5f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    // 800 Hz is 20 times 40 Hz, and 20 is the square root of 400, so it lies in the middle of the
    // axis, at position 0.5.
    const int band = juce::roundToInt (255.0f * PortholeAnalysis::axisPosition (800.0));
    const float lit = analysis.shownRow (PortholeAnalysis::partialsRow)[band];

    // The 800 Hz partial leaves; the other keeps the porthole active.
    ring.append ({ { 3000.0, 0.5f } }, 8192);
    // The 8192 samples just added are two whole transforms, so nothing of the 800 Hz tone is left
    // in the window.
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    // The target drops to nothing at once, while the shown row follows it by the fall share of one
    // frame. That is why the two rows are checked against different values.
    EXPECT_NEAR (analysis.shownRow (PortholeAnalysis::partialsRow)[band], lit * (1.0f - smoothing.fall), 0.01f);
    EXPECT_NEAR (analysis.targetRow (PortholeAnalysis::partialsRow)[band], 0.0f, 0.01f);
}

TEST (PortholeAnalysis, ALayerThatFallsSilentForgetsWhatItHeard)
{
    TestRing ring (48000.0);
    ring.append ({ { 400.0, 0.5f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    // A level of 0 resets the analysis straight away, even though the ring has no new samples.
    EXPECT_EQ (analysis.update (ring.ring(), 0.0f, frame, smoothing), Result::silent);
    EXPECT_FALSE (analysis.isActive());
    // The write position becomes the earliest sample a later transform may use.
    EXPECT_EQ (analysis.validFrom(), ring.write.load());
    EXPECT_TRUE (analysis.peaks().empty());
    EXPECT_EQ (analysis.shownLevel(), 0.0f);
    for (int b = 0; b < PortholeAnalysis::numBands; ++b)
        ASSERT_EQ (analysis.shownRow (PortholeAnalysis::envelopeRow)[b], 0.0f);

    // It starts again with less than a transform of new sound: the old tone never comes back.
    ring.append ({ { 6000.0, 0.5f } }, 1500);
    // Only 1500 of the 4096 samples in a transform are new. The ring still holds the 400 Hz tone
    // before them, and a single peak at 6000 Hz shows that it was left out. So short a stretch
    // places the peak less exactly, hence the wider tolerance.
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    ASSERT_EQ (analysis.peaks().size(), 1u);
    EXPECT_NEAR (analysis.peaks().front().position, PortholeAnalysis::axisPosition (6000.0), 0.01f);
}

TEST (PortholeAnalysis, ANewRateStartsTheRowsFromNothing)
{
    TestRing ring (48000.0);
    ring.append ({ { 400.0, 0.5f } }, 8192);
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    // Prepared again at 96 kHz: the first frame takes its rows as they are, without smoothing from the old.
    ring.sampleRate = 96000.0;
    // Two transforms at the new order, 2 * 8192, so the old tone is out of the window and could
    // come back only through smoothing.
    ring.append ({ { 2000.0, 0.5f } }, 16384);
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);
    EXPECT_EQ (analysis.transformOrder(), 13);
    const int oldBand = juce::roundToInt (255.0f * PortholeAnalysis::axisPosition (400.0));
    // With smoothing from the old rows, this band would still hold part of its light, as in the
    // test of a partial that stops.
    EXPECT_LT (analysis.shownRow (PortholeAnalysis::partialsRow)[oldBand], 0.01f);
}

TEST (PortholeAnalysis, BrokenSamplesDrawNothingBroken)
{
    TestRing ring (48000.0);
    ring.append ({ { 1000.0, 0.5f } }, 8192);
    // Samples 8000 and 8001 lie in the newest 4096 of the 8192 written, so the transform does read
    // them.
    ring.samples[8000] = std::numeric_limits<float>::quiet_NaN();
    ring.samples[8001] = std::numeric_limits<float>::infinity();
    PortholeAnalysis analysis;
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    // Rows 0 to 2 are checked in full, since a single NaN passed through a transform can spread to
    // all its bins.
    for (int row = 0; row < 3; ++row)
        for (int b = 0; b < PortholeAnalysis::numBands; ++b)
            ASSERT_TRUE (std::isfinite (analysis.shownRow (row)[b]) && analysis.shownRow (row)[b] >= 0.0f
                         && analysis.shownRow (row)[b] <= 1.0f) << row << " " << b;

    EXPECT_TRUE (std::isfinite (analysis.shownLevel()));
    // The tone has to survive: two bad samples must not cost the whole frame its picture.
    EXPECT_FALSE (analysis.peaks().empty());
}

TEST (PortholeAnalysis, AFrameAllocatesNothing)
{
    TestRing ring (48000.0);
    ring.append ({ { 300.0, 0.3f }, { 900.0, 0.2f } }, 8192);
    PortholeAnalysis analysis;
    // The first update runs before counting starts, so what is measured is a frame of an analysis
    // already in use at this rate.
    ASSERT_EQ (analysis.update (ring.ring(), 1.0f, frame, smoothing), Result::analysed);

    // Dense partials too, the most candidates a frame can find.
    std::vector<std::pair<double, float>> partials;
    // 200 equal partials 70 Hz apart, from 45 Hz to about 14 kHz. That is some six bins between
    // neighbours.
    for (int i = 0; i < 200; ++i)
        partials.push_back ({ 45.0 + 70.0 * i, 0.002f });
    ring.append (partials, 800);

    // Placed after the test's own vectors are filled and appended, since their allocations would
    // be counted too.
    const testsupport::ScopedAllocationCount count;
    for (int f = 0; f < 5; ++f)
    {
        analysis.update (ring.ring(), 1.0f, frame, smoothing);
        // Moving the position alone makes the next update see new samples. Calling append() here
        // would copy its vector and spoil the count.
        ring.write += 800;
    }
    // The reset on falling silent is held to the same rule, so it runs inside the counted part.
    analysis.update (ring.ring(), 0.0f, frame, smoothing);
    EXPECT_EQ (count.allocations(), 0);
}
} // namespace
