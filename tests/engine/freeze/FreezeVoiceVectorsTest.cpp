#include <gtest/gtest.h>

#include "engine/freeze/FreezeVoiceVectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
/** The bits of each value: results that must be the same to the bit are compared as these. */
std::vector<std::uint32_t> bitsOf (const std::vector<float>& values)
{
    std::vector<std::uint32_t> result (values.size());
    std::memcpy (result.data(), values.data(), values.size() * sizeof (float));
    return result;
}

/** A float's bits, so that values are compared to the bit (−0 apart from +0). */
std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** A pair's kernel values, four floats a kernel, from the values of each spectrum. */
std::vector<float> sideBySide (const std::vector<float>& re, const std::vector<float>& im, const std::vector<float>& otherRe,
                               const std::vector<float>& otherIm)
{
    std::vector<float> values;
    for (size_t i = 0; i < re.size(); ++i)
        values.insert (values.end(), { re[i], im[i], otherRe[i], otherIm[i] });
    return values;
}
} // namespace

// The regions' turns run eight bins at a time where the processor allows: every bin must still take its own
// region's turn (the running counts carried across groups of eight and into the bins left over), and the
// cleared bins none, whatever the length; in place, and from a kept spectrum into another.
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
        { "whole groups cleared, as in a dense spectrum", 41, { 3, 10, 20, 33 }, { { 2, 9 }, { 8, 31 }, { 32, 39 } } },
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
        freezevectors::turnRegions (z.data(), z.data(), regionStart.data(), cleared.data(), turnRe.data(), turnIm.data(), c.count);

        std::vector<float> elsewhere (z.size(), std::numeric_limits<float>::quiet_NaN());
        freezevectors::turnRegions (before.data(), elsewhere.data(), regionStart.data(), cleared.data(), turnRe.data(),
                                    turnIm.data(), c.count);
        ASSERT_EQ (std::memcmp (elsewhere.data(), z.data(), z.size() * sizeof (float)), 0);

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

// The tracking's counts of previous partials below each bin are written bin by bin in one pass for peaks in rising
// order: every bin must hold the count that marks and running sums give, with stretches between partials shorter
// and longer than a vector, equal bins, bins off either end (taken at the ends), and bins out of order.
TEST (FreezeVoiceVectors, PartialsBelowEachBinAreCountedAsTheirMarksSumUp)
{
    struct Case
    {
        const char* name;
        int n;
        std::vector<int> bins;
    };

    std::vector<int> dense; // as noise gives them: a peak every few bins, now and then a long gap
    std::mt19937 random (13);
    std::uniform_int_distribution<int> gap (2, 6);

    for (int bin = 1; bin < 16383; bin += gap (random) + (bin % 97 == 0 ? 40 : 0))
        dense.push_back (bin);

    const Case cases[] = {
        { "no partials", 9, {} },
        { "one partial at bin 0", 9, { 0 } },
        { "one partial at the top bin", 9, { 9 } },
        { "neighbours and a long gap", 40, { 1, 2, 3, 30, 31 } },
        { "stretches of a vector's length and one more", 40, { 8, 16, 25, 33 } },
        { "equal bins", 20, { 4, 4, 4, 12, 12 } },
        { "bins off either end", 20, { -7, -1, 5, 25, 1000 } },
        { "out of order", 20, { 4, 12, 7, 15 } },
        { "out of order at the end", 20, { 2, 9, 18, 3 } },
        { "a dense spectrum", 16384, dense },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int count = (int) c.bins.size();
        std::vector<int> expected ((size_t) c.n + 2, 0);

        for (int x = 0; x < c.n + 2; ++x)
            for (const int bin : c.bins)
                expected[(size_t) x] += (int) (std::clamp (bin, 0, c.n) < x);

        std::vector<int> below ((size_t) c.n + 2 + freezevectors::countSlack, -1);
        freezevectors::countPartialsBelow (c.bins.data(), count, c.n, below.data());
        below.resize ((size_t) c.n + 2);
        EXPECT_EQ (below, expected);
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

// A kernel's weights are made in groups, in a short form wherever no kernel of the group lies (nearly) half a bin
// from a whole bin, whose denominators vanish: each kernel's weights must be the same bits alone as among others,
// whether its group takes the short form or the full one, and must be the kernel's values, π/4 at the limits.
TEST (FreezeVoiceVectors, KernelWeightsAreTheSameAloneAndInAnyGroup)
{
    struct Case
    {
        const char* name;
        std::vector<float> offsets; // centres 10 bins apart at these offsets from their whole bins
    };

    std::mt19937 random (19);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> anywhere, onlyFarFromHalf;
    for (int i = 0; i < 100; ++i)
    {
        anywhere.push_back (unit (random));
        onlyFarFromHalf.push_back (0.4f * unit (random) + (i % 2 == 0 ? 0.0f : 0.6f));
    }

    std::vector<float> halfAtGroupEnds (70, 0.3f);
    for (const int i : { 0, 31, 32, 63, 69 })
        halfAtGroupEnds[(size_t) i] = 0.5f;

    const Case cases[] = {
        { "no kernel near half a bin", onlyFarFromHalf },
        { "one kernel at half a bin among many", [&] { auto o = onlyFarFromHalf; o[40] = 0.5f; return o; }() },
        { "half bins at the groups' ends and in the last, short group", halfAtGroupEnds },
        { "just inside and outside the limits", { 0.49976f, 0.50024f, 0.4997f, 0.5003f, 0.25f, 0.5f, 0.0f, 0.49999997f } },
        { "whole bins", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "anywhere", anywhere },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int count = (int) c.offsets.size();
        std::vector<float> centre;
        std::vector<int> peak;

        for (int i = 0; i < count; ++i)
        {
            centre.push_back (20.0f + 10.0f * (float) i + c.offsets[(size_t) i]);
            peak.push_back (20 + 10 * i + i % 3 - 1);
        }

        std::array<std::vector<float>, 7> together;
        for (auto& weights : together)
            weights.assign ((size_t) count, 0.0f);
        freezevectors::computeKernelWeights (centre.data(), peak.data(), count, together[0].data(), together[1].data(),
                                             together[2].data(), together[3].data(), together[4].data(), together[5].data(),
                                             together[6].data());

        for (size_t i = 0; i < (size_t) count; ++i)
        {
            float alone[7];
            freezevectors::computeKernelWeights (&centre[i], &peak[i], 1, &alone[0], &alone[1], &alone[2], &alone[3], &alone[4],
                                                 &alone[5], &alone[6]);
            const int whole = (int) std::floor (centre[i]);
            const double u = (double) centre[i] - whole;

            for (size_t m = 0; m < 7; ++m)
            {
                ASSERT_EQ (bitsOf (together[m][i]), bitsOf (alone[m])) << "kernel " << i << ", weight " << m;

                // κ(o) = cos (π o) / (1 − 4 o²), o = m − 3 − u, with the sign of the bin's distance from the peak bin.
                const double o = (double) m - 3.0 - u, d = 1.0 - 4.0 * o * o;
                const double kappa = std::abs (d) < 1.0e-3 ? 0.25 * 3.14159265358979 : std::cos (3.14159265358979 * o) / d;
                const double sign = (whole + (int) m - peak[i] + 1) % 2 == 0 ? 1.0 : -1.0;
                const double expected = m == 0 && u != 0.0 ? 0.0 : sign * kappa;
                ASSERT_NEAR (together[m][i], expected, 1.0e-4) << "kernel " << i << ", weight " << m;
            }
        }
    }
}

// A pair's kernel values are made eight kernels at a time where the processor allows and stored side by side: each
// kernel's four floats must be the two spectra's values as kernelValues makes them, bit for bit, for any count
// (the kernels after the last group of eight too), with partials not rebuilt and values of every sign.
TEST (FreezeVoiceVectors, KernelValuePairsAreEachSpectrumsValuesSideBySide)
{
    std::mt19937 random (23);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    for (const int count : { 0, 1, 7, 8, 13, 64, 1029 })
    {
        SCOPED_TRACE (count);
        const auto size = (size_t) count;
        std::vector<float> amplitude (size), flicker (size), attenuation (size), cosines (size), sines (size);

        for (size_t i = 0; i < size; ++i)
        {
            amplitude[i] = 10.0f * std::abs (unit (random));
            flicker[i] = i % 5 == 2 ? 0.0f : 3.0f * std::abs (unit (random)); // not rebuilt
            attenuation[i] = i % 7 == 3 ? 1.0f : std::abs (unit (random));
            cosines[i] = unit (random);
            sines[i] = i % 11 == 0 ? -0.0f : unit (random);
        }

        constexpr float mix = 0.7071f;
        std::vector<float> re (size), im (size), plainRe (size), plainIm (size), values (4 * size + 1, 123.0f);
        freezevectors::kernelValues (amplitude.data(), flicker.data(), attenuation.data(), cosines.data(), sines.data(), mix,
                                     count, re.data(), im.data());
        freezevectors::kernelValues (amplitude.data(), flicker.data(), nullptr, cosines.data(), sines.data(), mix, count,
                                     plainRe.data(), plainIm.data());
        freezevectors::kernelValuePairs (amplitude.data(), flicker.data(), attenuation.data(), cosines.data(), sines.data(),
                                         mix, count, values.data());

        const auto expected = sideBySide (re, im, plainRe, plainIm);

        for (size_t j = 0; j < 4 * size; ++j)
            ASSERT_EQ (bitsOf (values[j]), bitsOf (expected[j])) << "kernel " << j / 4 << ", float " << j % 4;

        EXPECT_EQ (values[4 * size], 123.0f); // nothing written past the last kernel
    }
}

// SNAP builds its two spectra side by side, bin by bin, and the last pass takes their energies and DARKEN's tilt
// at once: each spectrum, each energy and the tilted spectrum must be what the passes over one spectrum give,
// bit for bit, for kernels at the spectrum's ends, kernels with no value in one spectrum or both, residual moves
// off either end, and lengths that leave bins after the last whole group of the energy sums.
TEST (FreezeVoiceVectors, PairsOfSpectraAreBuiltAndFinishedAsEachSpectrumAlone)
{
    std::mt19937 random (13);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto value = [&] { return 2.0f * unit (random) - 1.0f; };

    for (const int n : { 8, 37, 1024, 8192 })
    {
        SCOPED_TRACE (n);

        // Kernels from below bin 1 to beyond n − 1; every seventh has no value in the first spectrum, every
        // eleventh none in the second, every thirteenth none in either.
        std::vector<float> centre, valueRe, valueIm, otherRe, otherIm;
        std::vector<int> peak;

        for (float bin = 0.25f; bin < (float) n + 2.0f; bin += 1.5f + 3.0f * unit (random))
        {
            const auto i = centre.size();
            const bool none = i % 7 == 0 || i % 13 == 0, otherNone = i % 11 == 0 || i % 13 == 0;
            centre.push_back (bin);
            peak.push_back ((int) bin);
            valueRe.push_back (none ? 0.0f : value());
            valueIm.push_back (none ? 0.0f : value());
            otherRe.push_back (otherNone ? 0.0f : value());
            otherIm.push_back (otherNone ? 0.0f : value());
        }

        const int count = (int) centre.size();
        std::array<std::vector<float>, 7> w;
        for (auto& weights : w)
            weights.assign ((size_t) count, 0.0f);
        freezevectors::computeKernelWeights (centre.data(), peak.data(), count, w[0].data(), w[1].data(), w[2].data(),
                                             w[3].data(), w[4].data(), w[5].data(), w[6].data());

        // A residual in regions of two to five bins, each moved by a step that may take it off either end.
        std::vector<float> residual (2 * (size_t) n);
        std::vector<std::uint8_t> regionStart ((size_t) n + 1, 0);
        std::vector<int> steps (1, (int) (unit (random) * 5.0f) - 2);

        for (auto& x : residual)
            x = value();

        for (int b = 2 + (int) (unit (random) * 4.0f); b < n; b += 2 + (int) (unit (random) * 4.0f))
        {
            regionStart[(size_t) b] = 1;
            steps.push_back ((int) (unit (random) * 9.0f) - 4);
        }

        // Each spectrum alone.
        std::vector<float> first (2 * (size_t) n + 2, 0.0f), second (2 * (size_t) n + 2, 0.0f);
        freezevectors::moveResidual (residual.data(), n, regionStart.data(), steps.data(), first.data());
        freezevectors::moveResidual (residual.data(), n, regionStart.data(), steps.data(), second.data());
        freezevectors::scatterKernels (first.data(), n, centre.data(), valueRe.data(), valueIm.data(), count, w[0].data(),
                                       w[1].data(), w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data());
        freezevectors::scatterKernels (second.data(), n, centre.data(), otherRe.data(), otherIm.data(), count, w[0].data(),
                                       w[1].data(), w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data());

        // Both side by side.
        std::vector<float> pairs (4 * (size_t) n + 4, 0.0f);
        freezevectors::moveResidualToPairs (residual.data(), n, regionStart.data(), steps.data(), pairs.data());
        const auto values = sideBySide (valueRe, valueIm, otherRe, otherIm);
        freezevectors::scatterKernelPairs (pairs.data(), n, centre.data(), values.data(), count, w[0].data(), w[1].data(),
                                           w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data());

        for (int b = 0; b <= n; ++b)
            for (int part = 0; part < 2; ++part)
            {
                ASSERT_EQ (bitsOf (pairs[4 * (size_t) b + (size_t) part]), bitsOf (first[2 * (size_t) b + (size_t) part])) << "bin " << b;
                ASSERT_EQ (bitsOf (pairs[4 * (size_t) b + 2 + (size_t) part]), bitsOf (second[2 * (size_t) b + (size_t) part]))
                    << "bin " << b;
            }

        // A tilt that leaves the lowest bins, falls, and silences the top quarter.
        std::vector<float> tilt ((size_t) n + 1, 1.0f);
        for (int b = n / 8; b <= n; ++b)
            tilt[(size_t) b] = b >= n - n / 4 ? 0.0f : 1.0f / (1.0f + 0.01f * (float) b);

        std::vector<float> tilted = first;
        for (int b = 1; b < n; ++b)
            for (int part = 0; part < 2; ++part)
            {
                float& x = tilted[2 * (size_t) b + (size_t) part];
                x = tilt[(size_t) b] == 0.0f ? 0.0f : x * tilt[(size_t) b];
            }

        const auto energyOf = [n] (const std::vector<float>& spectrum)
        { return freezevectors::spectrumEnergy (reinterpret_cast<const std::complex<float>*> (spectrum.data()), n); };

        for (const bool withTilt : { false, true })
        {
            SCOPED_TRACE (withTilt ? "tilted" : "not tilted");
            const float* gains = withTilt ? tilt.data() : nullptr;
            const auto& expected = withTilt ? tilted : first;

            // Finishing leaves the bins it reads clear, so that the next pair built there starts from +0.
            std::vector<float> out (2 * (size_t) n + 2, 0.0f), finished = pairs;
            const auto fromPairs = freezevectors::finishPairs (finished.data(), n, gains, out.data());
            EXPECT_EQ (fromPairs.first, energyOf (first));
            EXPECT_EQ (fromPairs.second, energyOf (second));
            EXPECT_EQ (fromPairs.tilted, energyOf (expected));

            for (size_t j = 4; j < 4 * (size_t) n; ++j)
                ASSERT_EQ (bitsOf (finished[j]), 0u) << "bin " << j / 4;

            std::vector<float> inPlace = first;
            const auto alone = freezevectors::finishSpectrum (inPlace.data(), n, gains);
            EXPECT_EQ (alone.first, energyOf (first));
            EXPECT_EQ (alone.tilted, energyOf (expected));

            for (int b = 1; b < n; ++b)
                for (int part = 0; part < 2; ++part)
                {
                    const auto j = 2 * (size_t) b + (size_t) part;
                    ASSERT_EQ (bitsOf (out[j]), bitsOf (expected[j])) << "bin " << b;
                    ASSERT_EQ (bitsOf (inPlace[j]), bitsOf (expected[j])) << "bin " << b;
                }
        }
    }
}

// Kernels that share no bin with the one added before them are added several bins at a time: every bin must
// still take each kernel's product in the kernels' order, bit for bit as one kernel and one bin at a time,
// whether kernels stand alone or overlap, fall out of order, touch the spectrum's ends or have no value.
TEST (FreezeVoiceVectors, KernelsAreAddedInOrderBinByBinWhereverTheyFall)
{
    struct Case
    {
        const char* name;
        int n;
        std::vector<float> centre;
        int noValueEvery; // every such kernel has no value in the first spectrum, the one after it none in the second
    };

    std::mt19937 random (17);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> noise;
    for (float bin = 0.25f; bin < 4096.0f; bin += 1.0f + 4.0f * unit (random))
        noise.push_back (bin);

    const Case cases[] = {
        { "none", 64, {}, 0 },
        { "one partial", 64, { 30.3f }, 0 },
        { "lone kernels, one on a whole bin", 64, { 10.2f, 20.0f, 30.7f, 37.5f }, 0 },
        { "overlapping kernels", 64, { 10.0f, 12.5f, 13.1f, 16.9f, 19.0f, 26.0f, 26.0f }, 0 },
        { "out of order, as moved partials fall", 64, { 40.5f, 30.2f, 34.0f, 20.1f, 40.5f, 47.6f, 10.0f }, 0 },
        { "at bin 0 and the last bins", 64, { 0.25f, 0.9f, 3.5f, 4.0f, 56.99f, 59.5f, 63.0f, 63.6f, 64.0f }, 0 },
        { "kernels without a value", 64, { 5.0f, 15.0f, 25.0f, 35.0f, 38.0f, 45.0f, 55.0f }, 2 },
        { "noise", 4096, noise, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = c.n, count = (int) c.centre.size();
        std::vector<int> peak ((size_t) count);
        std::vector<float> valueRe ((size_t) count), valueIm ((size_t) count), otherRe ((size_t) count), otherIm ((size_t) count);

        for (size_t i = 0; i < (size_t) count; ++i)
        {
            peak[i] = (int) std::lround (c.centre[i]);
            const bool none = c.noValueEvery > 0 && i % (size_t) c.noValueEvery == 0;
            const bool otherNone = c.noValueEvery > 0 && i % (size_t) c.noValueEvery == 1;
            valueRe[i] = none ? 0.0f : 2.0f * unit (random) - 1.0f;
            valueIm[i] = none ? 0.0f : 2.0f * unit (random) - 1.0f;
            otherRe[i] = otherNone ? 0.0f : 2.0f * unit (random) - 1.0f;
            otherIm[i] = otherNone ? 0.0f : 2.0f * unit (random) - 1.0f;
        }

        std::array<std::vector<float>, 7> w;
        for (auto& weights : w)
            weights.assign ((size_t) count + 1, 0.0f);
        freezevectors::computeKernelWeights (c.centre.data(), peak.data(), count, w[0].data(), w[1].data(), w[2].data(),
                                             w[3].data(), w[4].data(), w[5].data(), w[6].data());

        // The spectra start from something, as the residual leaves them, so that the order of the sums shows,
        // with some bins at −0, which a spectrum without a kernel's value must keep.
        std::vector<float> start (2 * (size_t) n + 2);
        for (size_t j = 0; j < start.size(); ++j)
            start[j] = j % 5 == 3 ? -0.0f : 100.0f * (2.0f * unit (random) - 1.0f);

        const auto byHand = [&] (const std::vector<float>& re, const std::vector<float>& im) {
            auto z = start;
            for (size_t i = 0; i < (size_t) count; ++i)
                for (int m = 0; m < 7; ++m)
                {
                    const int x = (int) std::floor (c.centre[i]) - 3 + m;
                    if ((re[i] != 0.0f || im[i] != 0.0f) && x >= 1 && x <= n - 1)
                    {
                        z[2 * (size_t) x] += w[(size_t) m][i] * re[i];
                        z[2 * (size_t) x + 1] += w[(size_t) m][i] * im[i];
                    }
                }
            return z;
        };

        const auto expected = byHand (valueRe, valueIm), otherExpected = byHand (otherRe, otherIm);

        auto single = start;
        freezevectors::scatterKernels (single.data(), n, c.centre.data(), valueRe.data(), valueIm.data(), count,
                                       w[0].data(), w[1].data(), w[2].data(), w[3].data(), w[4].data(), w[5].data(),
                                       w[6].data());

        std::vector<float> pairs (4 * (size_t) n + 4);
        for (size_t b = 0; b <= (size_t) n; ++b)
            for (size_t part = 0; part < 2; ++part)
                pairs[4 * b + part] = pairs[4 * b + 2 + part] = start[2 * b + part];

        const auto values = sideBySide (valueRe, valueIm, otherRe, otherIm);
        freezevectors::scatterKernelPairs (pairs.data(), n, c.centre.data(), values.data(), count, w[0].data(), w[1].data(),
                                           w[2].data(), w[3].data(), w[4].data(), w[5].data(), w[6].data());

        for (size_t b = 0; b <= (size_t) n; ++b)
            for (size_t part = 0; part < 2; ++part)
            {
                ASSERT_EQ (bitsOf (single[2 * b + part]), bitsOf (expected[2 * b + part])) << "bin " << b;
                ASSERT_EQ (bitsOf (pairs[4 * b + part]), bitsOf (expected[2 * b + part])) << "pairs, bin " << b;
                ASSERT_EQ (bitsOf (pairs[4 * b + 2 + part]), bitsOf (otherExpected[2 * b + part])) << "pairs, bin " << b;
            }
    }
}

// A frame's peaks and regions are found sixteen bins at a time where the processor allows, and each gap between
// two peaks is searched on its own: both forms must give what the definitions give, whatever the gaps' lengths,
// ties and plateaus, and wherever the peaks fall against the groups of sixteen and the spectrum's ends.
TEST (FreezeVoiceVectors, PeaksAndRegionsAreWhatTheDefinitionsGive)
{
    struct Case
    {
        const char* name;
        std::vector<float> power; // bins 0 … n
        float threshold;
    };

    std::mt19937 random (13);
    const auto randomPowers = [&random] (int bins, int levels)
    {
        // Few levels give ties and plateaus; many give noise.
        std::uniform_int_distribution<int> level (0, levels - 1);
        std::vector<float> power ((size_t) bins);

        for (auto& p : power)
            p = (float) level (random) * 0.125f;

        return power;
    };

    std::vector<float> gaps (1, 0.0f); // peaks with gaps of 1 … 9 bins, each gap's minimum twice
    for (int length = 1; length <= 9; ++length)
    {
        gaps.push_back (8.0f);
        for (int j = 0; j < length; ++j)
            gaps.push_back (j == length / 2 || j == length - 1 ? 1.0f : 2.0f + (float) j);
    }
    gaps.push_back (8.0f);
    gaps.push_back (0.0f);

    // The same gaps over and over, so that sixteen gaps at a time meet every length, ending with a short gap
    // just below bin n.
    std::vector<float> gapsAgain (1, 0.0f);
    for (int time = 0; time < 6; ++time)
        gapsAgain.insert (gapsAgain.end(), gaps.begin() + 1 + time, gaps.end() - 1);
    for (const float p : { 8.0f, 1.0f, 8.0f, 0.0f })
        gapsAgain.push_back (p);

    std::vector<float> quietMiddle ((size_t) 200, 1.0f); // a long gap with peaks under the threshold in it
    quietMiddle[3] = quietMiddle[190] = 100.0f;
    for (size_t k = 20; k < 170; k += 7)
        quietMiddle[k] = 2.0f;

    const Case cases[] = {
        { "three bins", { 0.0f, 1.0f, 0.0f }, 0.5f },
        { "a peak at the first and the last bin", { 0.0f, 5.0f, 1.0f, 2.0f, 1.0f, 3.0f, 2.0f, 1.0f, 4.0f, 0.0f }, 0.5f },
        { "gaps of every length", gaps, 0.5f },
        { "gaps of every length, over and over", gapsAgain, 0.5f },
        { "long quiet gap", quietMiddle, 50.0f },
        { "nothing above the threshold", randomPowers (300, 4), 100.0f },
        { "plateaus and ties", randomPowers (8193, 3), 0.0f },
        { "noise, a group and a bit", randomPowers (18, 1000), 1.0f },
        { "noise", randomPowers (8193, 1 << 20), 100.0f },
        { "noise at the largest order", randomPowers (16385, 1 << 20), 1.0e-18f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = (int) c.power.size() - 1;
        const float* p = c.power.data();

        std::vector<int> expectedPeaks, expectedBounds;

        for (int k = 1; k < n; ++k)
            if (p[k - 1] < p[k] && p[k] >= p[k + 1] && p[k] > c.threshold)
                expectedPeaks.push_back (k);

        for (size_t i = 0; i + 1 < expectedPeaks.size(); ++i)
        {
            int quietest = expectedPeaks[i] + 1;
            for (int k = quietest; k < expectedPeaks[i + 1]; ++k)
                quietest = p[k] < p[quietest] ? k : quietest;
            expectedBounds.push_back (quietest);
        }

        if (! expectedPeaks.empty())
            expectedBounds.push_back (n + 1);

        for (const auto find : { freezevectors::peaksAndRegions, freezevectors::peaksAndRegionsScan })
        {
            std::vector<int> peaks ((size_t) n / 2 + 1, -1), bounds ((size_t) n / 2 + 1, -1);
            const int count = find (p, n, c.threshold, peaks.data(), bounds.data());
            peaks.resize ((size_t) count);
            bounds.resize ((size_t) count);

            EXPECT_EQ (peaks, expectedPeaks);
            EXPECT_EQ (bounds, expectedBounds);
        }
    }
}

// The peak search's powers carry the spectrum's energy, summed in the same pass: it must be spectrumEnergy's sum
// bit for bit (the level of every frame hangs on it), and the powers and the largest as computed bin by bin,
// whether the bins fill whole groups of sixteen or leave some over.
TEST (FreezeVoiceVectors, PowersCarryTheSpectrumsEnergyBitForBit)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> value (-1000.0f, 1000.0f);

    for (const int n : { 1, 2, 16, 17, 18, 33, 8192, 16384 })
    {
        SCOPED_TRACE (n);
        std::vector<float> spectrum (2 * (size_t) n + 2), power ((size_t) n + 1, -1.0f);

        for (auto& x : spectrum)
            x = value (random);

        double energy = -1.0;
        const float loudest = freezevectors::powersOf (spectrum.data(), n, power.data(), energy);

        EXPECT_EQ (energy, freezevectors::spectrumEnergy (reinterpret_cast<const std::complex<float>*> (spectrum.data()), n));

        float expectedLoudest = 0.0f;

        for (int k = 0; k <= n; ++k)
        {
            const float re = spectrum[2 * (size_t) k], im = spectrum[2 * (size_t) k + 1];
            ASSERT_EQ (power[(size_t) k], re * re + im * im) << "bin " << k;
            expectedLoudest = std::max (expectedLoudest, power[(size_t) k]);
        }

        EXPECT_EQ (loudest, expectedLoudest);
    }
}

// The analysis window is copied as the analysis takes it and its blocks' levels summed in the same pass: the
// copy and the sums must be what usableSample and sumOfSquares give, bit for bit, non-finite and huge samples too.
TEST (FreezeVoiceVectors, BlockSumsOfTheCopyAreTheSumsOfSquaresOfItsBlocks)
{
    std::mt19937 random (19);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& [blockLength, blocks] : { std::pair { 256, 8 }, std::pair { 1024, 16 }, std::pair { 48, 3 } })
    {
        SCOPED_TRACE (blockLength);
        const int n = blockLength * blocks;
        std::vector<float> in ((size_t) n), out ((size_t) n), expected ((size_t) n);

        for (auto& x : in)
            x = value (random);

        in[5] = std::numeric_limits<float>::quiet_NaN();
        in[(size_t) n - 1] = std::numeric_limits<float>::infinity();
        in[(size_t) blockLength] = 3.0e9f;

        std::vector<double> sums ((size_t) blocks, -1.0);
        freezevectors::copyUsableSummingBlocks (in.data(), out.data(), blockLength, blocks, sums.data());
        std::transform (in.begin(), in.end(), expected.begin(), freezevectors::usableSample);

        EXPECT_EQ (0, std::memcmp (out.data(), expected.data(), sizeof (float) * (size_t) n));

        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ (sums[(size_t) i], freezevectors::sumOfSquares (expected.data() + i * blockLength, blockLength)) << "block " << i;
    }
}

// The residual moves eight bins at a time where the processor allows: every bin must still land where the move
// bin by bin puts it, with the same sums bit for bit, whether eight bins share a region or a region starts among
// them, land inside the spectrum or off either end (into bin n), are cleared (±0) or not, with even and odd
// steps, into one spectrum and into a pair, and onto sums already made there.
TEST (FreezeVoiceVectors, TheResidualMovesAsBinByBinWhereverItsRegionsLand)
{
    struct Case
    {
        const char* name;
        int n;
        int shortestRegion, longestRegion; // bins
        int largestStep;                   // steps are −largestStep … largestStep
        int clearedEvery, clearedLength;   // a span of cleared bins (±0) every so many bins; 0: none
    };

    const Case cases[] = {
        { "fewer bins than a group", 7, 2, 3, 2, 0, 0 },
        { "long regions, small steps", 256, 20, 40, 3, 0, 0 },
        { "short regions starting inside every group", 512, 2, 5, 4, 0, 0 },
        { "steps that leave the spectrum at either end", 200, 9, 30, 60, 0, 0 },
        { "a dense spectrum, mostly cleared", 8193, 2, 5, 4, 23, 19 },
        { "cleared spans shorter than a group", 1024, 2, 5, 4, 9, 7 },
        { "wide cleared stretches, long regions", 4096, 30, 90, 6, 40, 25 },
    };

    std::mt19937 random (23);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::uniform_int_distribution<int> regionLength (c.shortestRegion, c.longestRegion), step (-c.largestStep, c.largestStep);
        std::vector<std::uint8_t> regionStart ((size_t) c.n + 8, 0);
        std::vector<int> steps (1, step (random));

        for (int b = regionLength (random); b < c.n; b += regionLength (random))
        {
            regionStart[(size_t) b] = 1;
            steps.push_back (step (random));
        }

        std::vector<float> residual (2 * (size_t) c.n);
        for (auto& x : residual)
            x = value (random);

        if (c.clearedEvery > 0)
            for (int b = 0; b < c.n; ++b)
                if (b % c.clearedEvery < c.clearedLength)
                    for (int part = 0; part < 2; ++part)
                        residual[2 * (size_t) b + (size_t) part] = (b + part) % 3 == 0 ? -0.0f : 0.0f;

        for (const bool pairs : { false, true })
        {
            SCOPED_TRACE (pairs ? "into a pair" : "into one spectrum");
            const size_t size = (pairs ? 4 : 2) * ((size_t) c.n + 1);
            std::vector<float> moved (size, 0.0f), expected (size, 0.0f);

            // Twice over, so that the second move adds onto the sums of the first.
            for (int time = 0; time < 2; ++time)
            {
                if (pairs)
                    freezevectors::moveResidualToPairs (residual.data(), c.n, regionStart.data(), steps.data(), moved.data());
                else
                    freezevectors::moveResidual (residual.data(), c.n, regionStart.data(), steps.data(), moved.data());

                freezevectors::moveResidualScan (residual.data(), c.n, regionStart.data(), steps.data(), expected.data(), pairs);
                ASSERT_EQ (bitsOf (moved), bitsOf (expected)) << "move " << time + 1;
            }
        }
    }
}

// The analysis window is flattened, weighed by the sine window and its later twin windowed in one pass, stretch by
// stretch: the flattened samples, the windowed later ones and the products' total must be what flattenStretch,
// usableSample × window and dotProduct give, bit for bit, with levels that rise, fall or vanish, and later samples
// that are not finite or too loud.
TEST (FreezeVoiceVectors, TheWindowIsFlattenedWeighedAndItsLaterTwinWindowedInOnePass)
{
    struct Case
    {
        const char* name;
        int blockLength, blocks;
        std::vector<float> levels; // one a block; 0 gives "no level"
    };

    const Case cases[] = {
        { "the smallest window", 256, 8, { 0.1f, 0.2f, 0.4f, 0.2f, 0.1f, 0.05f, 0.3f, 0.3f } },
        { "levels that vanish and return", 1024, 16, { 0.5f, 0.0f, 0.0f, 1.0e-10f, 0.01f, 2.0f, 2.0f, 0.0f, 0.7f, 0.1f, 0.1f,
                                                      0.2f, 0.0f, 0.3f, 1.0e3f, 0.5f } },
        { "two blocks", 2048, 2, { 0.25f, 0.05f } },
    };

    std::mt19937 random (29);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int n = c.blockLength * c.blocks, half = c.blockLength / 2;
        const float inverseBlock = 1.0f / (float) c.blockLength, reference = 0.3f;
        std::vector<float> samples ((size_t) n), later ((size_t) n), window ((size_t) n);

        for (int j = 0; j < n; ++j)
        {
            samples[(size_t) j] = value (random);
            later[(size_t) j] = value (random);
            window[(size_t) j] = std::sin (freezevectors::pi * ((float) j + 0.5f) / (float) n);
        }

        later[3] = std::numeric_limits<float>::quiet_NaN();
        later[(size_t) n / 2] = -std::numeric_limits<float>::infinity();
        later[(size_t) n - 1] = 5.0e7f;

        // The stretches as the voice flattens them: to the first block's centre, centre to centre, to the end.
        std::vector<std::array<int, 3>> stretches { { 0, half, 0 } }; // from, to, the block whose level starts it
        for (int i = 0; i < c.blocks - 1; ++i)
            stretches.push_back ({ i * c.blockLength + half, (i + 1) * c.blockLength + half, i });
        stretches.push_back ({ (c.blocks - 1) * c.blockLength + half, n, c.blocks - 1 });

        // The later window in its own order, and sorted into the even samples followed by the odd ones.
        for (const bool inHalves : { false, true })
        {
            SCOPED_TRACE (inHalves ? "even and odd apart" : "in order");
            std::vector<float> fused = samples, windowedLater ((size_t) n, -1.0f), plain = samples;
            freezevectors::LaterWindow laterWindow { later.data(), window.data(), windowedLater.data() };
            laterWindow.windowedLaterOdd = inHalves ? windowedLater.data() + n / 2 : nullptr;

            for (size_t s = 0; s < stretches.size(); ++s)
            {
                const auto [from, to, block] = stretches[s];
                const bool inner = s > 0 && s + 1 < stretches.size();
                const float start = c.levels[(size_t) block], slope = inner ? c.levels[(size_t) block + 1] - start : 0.0f;
                const int origin = inner ? from : 0;

                freezevectors::flattenWindowedStretch (fused.data(), from, to, start, slope, origin, inverseBlock, reference, laterWindow);
                freezevectors::flattenStretch (plain.data(), from, to, start, slope, origin, inverseBlock, reference);
            }

            std::vector<float> expectedLater ((size_t) n);
            for (int j = 0; j < n; ++j)
            {
                const int at = inHalves ? (j % 2 == 0 ? j / 2 : n / 2 + j / 2) : j;
                expectedLater[(size_t) at] = freezevectors::usableSample (later[(size_t) j]) * window[(size_t) j];
            }

            EXPECT_EQ (bitsOf (fused), bitsOf (plain));
            EXPECT_EQ (bitsOf (windowedLater), bitsOf (expectedLater));
            EXPECT_EQ (freezevectors::laneTotal (laterWindow.lanes), freezevectors::dotProduct (plain.data(), window.data(), n));
        }
    }
}

// At the largest frames the transform reads the even and the odd samples apart, and the window is made in that
// order: each sample must hold windowFrame's value, bit for bit, at its place, for lengths around the vector widths.
TEST (FreezeVoiceVectors, TheWindowMadeInHalvesHoldsTheWindowsValuesEvenSamplesFirst)
{
    std::mt19937 random (31);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const int count : { 2, 14, 16, 18, 30, 32, 34, 62, 64, 66, 4098, 32768 })
    {
        SCOPED_TRACE (count);
        std::vector<float> flat ((size_t) count), window ((size_t) count), inOrder ((size_t) count), inHalves ((size_t) count, -1.0f);

        for (int j = 0; j < count; ++j)
        {
            flat[(size_t) j] = value (random);
            window[(size_t) j] = std::sin (freezevectors::pi * ((float) j + 0.5f) / (float) count);
        }

        const float mean = 0.0123f;
        freezevectors::windowFrame (flat.data(), window.data(), mean, count, inOrder.data());
        freezevectors::windowFrameInHalves (flat.data(), window.data(), mean, count, inHalves.data());

        for (int j = 0; j < count; ++j)
            ASSERT_EQ (bitsOf (inHalves[(size_t) (j % 2 == 0 ? j / 2 : count / 2 + j / 2)]), bitsOf (inOrder[(size_t) j])) << "sample " << j;
    }
}
