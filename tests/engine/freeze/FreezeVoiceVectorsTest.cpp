#include <gtest/gtest.h>

#include "engine/freeze/FreezeVoiceVectors.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

// The regions' turns run eight bins at a time where the processor allows: every bin must still take its own
// region's turn (the running counts carried across groups of eight and into the bins left over), and the
// cleared bins none, whatever the length.
TEST (FreezeVoiceVectors, TurnsEveryBinByItsRegionAndClearsTheClearedSpans)
{
    struct Case
    {
        const char* name;
        int count;
        std::vector<int> regionFirstBins; // the first bin of each region after the first
        std::vector<std::pair<int, int>> clearedSpans; // first and last bin, may overlap
    };

    const Case cases[] = {
        { "one bin", 1, {}, {} },
        { "fewer bins than a group", 7, { 3 }, { { 2, 4 } } },
        { "one group, regions at its edges", 8, { 1, 7 }, { { 0, 0 }, { 7, 7 } } },
        { "a bin left over", 9, { 4, 8 }, { { 6, 8 } } },
        { "regions and spans across groups", 8193, { 5, 8, 9, 16, 17, 100, 4000, 8191, 8192 },
          { { 1, 7 }, { 6, 12 }, { 15, 17 }, { 4090, 4096 }, { 4093, 4099 }, { 8186, 8192 } } },
    };

    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int regions = (int) c.regionFirstBins.size() + 1;

        std::vector<std::uint8_t> regionStart ((size_t) c.count + 1, 0);
        std::vector<int> cleared ((size_t) c.count + 2, 0);
        std::vector<int> regionOf ((size_t) c.count, 0);
        std::vector<bool> isCleared ((size_t) c.count, false);

        for (int first : c.regionFirstBins)
        {
            regionStart[(size_t) first] = 1;

            for (int b = first; b < c.count; ++b)
                ++regionOf[(size_t) b];
        }

        for (const auto& [first, last] : c.clearedSpans)
        {
            cleared[(size_t) first] += 1;
            cleared[(size_t) last + 1] -= 1;

            for (int b = first; b <= last; ++b)
                isCleared[(size_t) b] = true;
        }

        std::vector<float> turnRe ((size_t) regions), turnIm ((size_t) regions), z ((size_t) c.count * 2);

        for (int r = 0; r < regions; ++r)
        {
            turnRe[(size_t) r] = value (random);
            turnIm[(size_t) r] = value (random);
        }

        for (auto& x : z)
            x = value (random);

        const auto before = z;
        freezevectors::turnRegions (z.data(), regionStart.data(), cleared.data(), turnRe.data(), turnIm.data(), c.count);

        for (int b = 0; b < c.count; ++b)
        {
            const auto r = (size_t) regionOf[(size_t) b];
            const float keep = isCleared[(size_t) b] ? 0.0f : 1.0f;
            const float tr = keep * turnRe[r], ti = keep * turnIm[r];
            const float re = before[(size_t) b * 2], im = before[(size_t) b * 2 + 1];

            ASSERT_EQ (z[(size_t) b * 2], re * tr - im * ti) << "bin " << b;
            ASSERT_EQ (z[(size_t) b * 2 + 1], re * ti + im * tr) << "bin " << b;
        }
    }
}

// The partials' tracking counts with these running sums, eight at a time where the processor allows.
TEST (FreezeVoiceVectors, RunningSumsCarryAcrossGroupsAndIntoTheValuesLeftOver)
{
    std::mt19937 random (11);
    std::uniform_int_distribution<int> value (-3, 5);

    for (const int count : { 1, 7, 8, 9, 16, 8194 })
    {
        SCOPED_TRACE (count);
        std::vector<int> values ((size_t) count), expected ((size_t) count);

        for (auto& v : values)
            v = value (random);

        std::partial_sum (values.begin(), values.end(), expected.begin());
        freezevectors::runningSums (values.data(), count);
        EXPECT_EQ (values, expected);
    }
}

// The plain frame's energy is taken from its kernels' own energies instead of building it: a kernel alone
// must carry exactly the energy it adds to a clear spectrum, wherever its centre lies between two bins (a
// whole bin takes one bin more; at half a bin two weights are the singular limit), and a dense set of
// kernels, as noise gives, must be off only by their small cross terms.
TEST (FreezeVoiceVectors, KernelEnergiesMatchTheEnergyTheKernelsAdd)
{
    constexpr int n = 4096;

    const auto builtEnergy = [] (const std::vector<float>& centre, const std::vector<float>& amplitude,
                                 const std::vector<float>& phase)
    {
        const int count = (int) centre.size();
        std::vector<int> peak ((size_t) count);
        std::vector<float> re ((size_t) count), im ((size_t) count);
        std::array<std::vector<float>, 7> w;
        for (auto& weights : w)
            weights.assign ((size_t) count, 0.0f);

        for (size_t i = 0; i < (size_t) count; ++i)
        {
            peak[i] = (int) std::lround (centre[i]);
            re[i] = amplitude[i] * std::cos (phase[i]);
            im[i] = amplitude[i] * std::sin (phase[i]);
        }

        freezevectors::computeKernelWeights (centre.data(), peak.data(), count, w[0].data(), w[1].data(), w[2].data(),
                                             w[3].data(), w[4].data(), w[5].data(), w[6].data());
        std::vector<std::complex<float>> spectrum ((size_t) n + 1);
        freezevectors::scatterKernels (reinterpret_cast<float*> (spectrum.data()), n, centre.data(), re.data(), im.data(),
                                       count, w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data(),
                                       w[5].data(), w[6].data());
        return freezevectors::spectrumEnergy (spectrum.data(), n);
    };

    for (const float offset : { 0.0f, 0.001f, 0.25f, 0.4999f, 0.5f, 0.5004f, 0.75f, 0.999f })
    {
        SCOPED_TRACE (offset);
        const std::vector<float> centre { 1000.0f + offset }, amplitude { 3.0f }, phase { 0.7f };
        const double built = builtEnergy (centre, amplitude, phase);
        EXPECT_NEAR (freezevectors::kernelsEnergy (centre.data(), amplitude.data(), 1), built, 1.0e-4 * built);
    }

    // Noise: peaks two to four bins apart, at any offset, loudness and phase.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> centre, amplitude, phase;

    for (float bin = 8.0f; bin < (float) n - 8.0f; bin += 2.0f + 2.0f * unit (random))
    {
        centre.push_back (bin);
        amplitude.push_back (0.1f + unit (random));
        phase.push_back (6.2831853f * unit (random));
    }

    const double built = builtEnergy (centre, amplitude, phase);
    EXPECT_NEAR (freezevectors::kernelsEnergy (centre.data(), amplitude.data(), (int) centre.size()), built, 0.002 * built);
}
