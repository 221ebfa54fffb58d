#include <gtest/gtest.h>

#include "engine/freeze/LayerFilter.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Band
{
    LayerFilterTiming timing;
    LayerFilter lowCut, highCut;

    Band (bool lowOn, float lowHz, bool highOn, float highHz, float q = 0.70710677f)
    {
        timing.prepare (rate);
        lowCut.setTargets (lowOn, lowHz, q, rate);
        highCut.setTargets (highOn, highHz, q, rate);
        lowCut.prepare (timing, true);
        highCut.prepare (timing, false);
    }

    void process (std::vector<float>& l, std::vector<float>& r, int block = 256)
    {
        for (int start = 0; start < (int) l.size(); start += block)
        {
            const int n = std::min (block, (int) l.size() - start);
            lowCut.process (timing, l.data() + start, r.data() + start, n);
            highCut.process (timing, l.data() + start, r.data() + start, n);
        }
    }
};

/** Steady-state gain in dB of a sine through the stages. */
float gainDb (Band& band, float hz)
{
    const int n = 48000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = std::sin (2.0f * 3.14159265f * hz * (float) i / (float) rate);

    band.process (l, r);

    double in = 0.0, out = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        const double x = std::sin (2.0 * 3.14159265358979 * hz * i / rate);
        in += x * x;
        out += (double) l[(size_t) i] * l[(size_t) i];
    }

    return (float) (10.0 * std::log10 (out / in));
}
} // namespace

TEST (LayerFilter, BandIsTwoFourthOrderButterworthSlopes)
{
    struct Case { float hz; float db; float tolerance; };
    for (const auto& c : { Case { 700.0f, -0.3f, 0.15f }, Case { 100.0f, -48.0f, 1.5f }, Case { 4000.0f, -48.0f, 1.5f } })
    {
        Band band (true, 400.0f, true, 1000.0f);
        EXPECT_NEAR (gainDb (band, c.hz), c.db, c.tolerance) << c.hz;
    }
}

TEST (LayerFilter, QRaisesAResonantPeakAtTheCutoff)
{
    Band butterworth (true, 400.0f, false, 20000.0f);
    Band resonant (true, 400.0f, false, 20000.0f, 10.0f);
    Band soft (true, 400.0f, false, 20000.0f, 0.5f);

    EXPECT_NEAR (gainDb (butterworth, 400.0f), -3.0f, 0.2f);
    EXPECT_GT (gainDb (resonant, 400.0f), 15.0f);
    EXPECT_LT (gainDb (soft, 400.0f), -4.0f);
}

TEST (LayerFilter, AStageThatIsOffLeavesTheAudioUntouched)
{
    Band off (false, 400.0f, false, 1000.0f);
    std::vector<float> l { 0.1f, -0.7f, 0.3f, 1.0f }, r { 0.5f, 0.5f, -0.5f, 0.0f };
    const auto l0 = l, r0 = r;
    off.process (l, r);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
    EXPECT_FALSE (off.lowCut.isActive());
}

TEST (LayerFilter, SwitchingOnFadesInOverTwentyMilliseconds)
{
    Band band (false, 1000.0f, false, 20000.0f);
    band.lowCut.setTargets (true, 1000.0f, 0.70710677f, rate);

    // A 50 Hz tone (far below the cutoff) fades from its full level to almost nothing over 960 samples.
    std::vector<float> l (2400), r (2400);
    for (int i = 0; i < 2400; ++i)
        l[(size_t) i] = r[(size_t) i] = std::sin (2.0f * 3.14159265f * 50.0f * (float) i / 48000.0f);
    const auto dry = l;

    band.process (l, r, 64);

    EXPECT_NEAR (band.lowCut.enable, 1.0f, 1.0e-6f);
    EXPECT_NEAR (l[480], dry[480] * 0.5f, 0.02f); // half way through the fade, half of the dry signal
    EXPECT_LT (std::abs (l[2000]), 0.01f);

    // Switching off again fades out and clears the states once silent.
    band.lowCut.setTargets (false, 1000.0f, 0.70710677f, rate);
    band.process (l, r, 64);
    EXPECT_EQ (band.lowCut.enable, 0.0f);
    EXPECT_EQ (band.lowCut.section1.ic1Left, 0.0f);
}

TEST (LayerFilter, TheCutoffTargetFollowsEveryChangeOfCutoffAndRate)
{
    // The targets are written every block and the cutoff's log is kept while the cutoff stands still: it
    // must still follow every change, back to an earlier value, and a new rate that moves the top clamp.
    struct Step { float hz; double rate; };
    const Step steps[] = {
        { 1000.0f, rate }, { 1000.0f, rate }, { 2000.0f, rate }, { 1000.0f, rate },
        { 30000.0f, rate }, { 30000.0f, 96000.0 }, { 30000.0f, 96000.0 }, { 30000.0f, rate },
        { 2.0f, rate }, { 10.0f, rate }, { 10.000001f, rate },
    };

    LayerFilter stage;
    for (const auto& s : steps)
    {
        stage.setTargets (true, s.hz, 0.9f, s.rate);
        EXPECT_EQ (stage.logCutoffTarget, std::log (std::clamp (s.hz, 10.0f, 0.45f * (float) s.rate)))
            << s.hz << " Hz at " << s.rate;
    }
}

TEST (LayerFilter, SettledCoefficientsFollowANewCutoffAndANewRate)
{
    // A settled stage keeps its coefficients instead of making the same ones every 32 samples. A new
    // cutoff must still glide in, and a stage prepared again at another rate must filter exactly as one
    // prepared there from the start.
    std::vector<float> l (9600, 0.25f), r (9600, -0.25f);
    Band band (true, 1000.0f, false, 20000.0f);
    band.process (l, r);
    const float settledG = band.lowCut.section1.g;

    band.lowCut.setTargets (true, 4000.0f, 0.70710677f, rate);
    band.process (l, r);
    EXPECT_NE (band.lowCut.section1.g, settledG);
    EXPECT_NEAR (band.lowCut.magnitudeAt (4000.0), 0.7071, 0.005) << "-3 dB at the new cutoff";

    band.lowCut.settleOnTargets (band.timing); // exactly on its targets, as after a long steady stretch
    LayerFilterTiming faster;
    faster.prepare (96000.0);
    band.lowCut.prepare (faster, true);
    LayerFilter fresh;
    fresh.setTargets (true, 4000.0f, 0.70710677f, 96000.0);
    fresh.prepare (faster, true);

    std::vector<float> l2 (9600), r2 (9600);
    for (size_t i = 0; i < l2.size(); ++i)
        l2[i] = r2[i] = std::sin (0.01f * (float) i);
    auto l3 = l2, r3 = r2;
    band.lowCut.process (faster, l2.data(), r2.data(), (int) l2.size());
    fresh.process (faster, l3.data(), r3.data(), (int) l3.size());
    EXPECT_TRUE (l2 == l3 && r2 == r3);
    EXPECT_TRUE (band.lowCut.matches (fresh));
}

TEST (LayerFilter, FilteringIntoOtherChannelsGivesWhatFilteringInPlaceGives)
{
    // The freeze engine filters its input history straight into each layer's ring. Read and written apart,
    // a stage must give what it gives in place, on, fading in, fading out and off (which copies).
    struct Case { const char* name; bool onBefore, onAfter; };
    const Case cases[] = { { "on", true, true }, { "fading in", false, true }, { "fading out", true, false },
                           { "off", false, false } };

    for (const auto& c : cases)
    {
        LayerFilterTiming timing;
        timing.prepare (rate);
        LayerFilter inPlace, apart;
        for (auto* stage : { &inPlace, &apart })
        {
            stage->setTargets (c.onBefore, 300.0f, 2.0f, rate);
            stage->prepare (timing, true);
            stage->setTargets (c.onAfter, 500.0f, 2.0f, rate);
        }

        std::vector<float> l (1500), r (1500);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = std::sin (0.03f * (float) i);
            r[i] = std::cos (0.011f * (float) i);
        }
        const auto inL = l, inR = r;
        std::vector<float> outL (l.size(), 9.0f), outR (l.size(), 9.0f);

        for (int start = 0; start < (int) l.size(); start += 37)
        {
            const int n = std::min (37, (int) l.size() - start);
            inPlace.process (timing, l.data() + start, r.data() + start, n);
            apart.process (timing, inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start, n);
        }

        EXPECT_TRUE (outL == l && outR == r) << c.name;
        EXPECT_TRUE (apart.matches (inPlace)) << c.name;
    }
}
