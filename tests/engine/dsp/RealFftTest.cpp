#include "engine/dsp/RealFft.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace
{
using Complex = std::complex<float>;

std::vector<float> testSignal (int n)
{
    juce::Random random (7);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.5f * (float) std::sin (0.01 * i) + 0.1f * (random.nextFloat() - 0.5f);
    return x;
}
} // namespace

// Every size the freeze voice uses, and the smallest ones: the bins agree with the framework's FFT, and
// forward then inverse gives the signal back N times (the transforms are unscaled), through the aligned
// out-of-place arrays. As a real inverse transform does, the inverse reads no imaginary part of bins 0 and N/2.
TEST (RealFft, AgreesWithTheFrameworkAndRoundTrips)
{
    for (int order = 2; order <= 16; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        const auto signal = testSignal (n);

        dsp::RealFft fft (order);
        ASSERT_TRUE (fft.isValid());
        EXPECT_EQ (fft.getSize(), n);

        dsp::AlignedVector<float> in (signal.begin(), signal.end()), back ((size_t) n);
        dsp::AlignedVector<Complex> bins ((size_t) n / 2 + 1);
        fft.forward (in.data(), bins.data());

        std::vector<float> reference (2 * (size_t) n);
        std::copy (signal.begin(), signal.end(), reference.begin());
        juce::dsp::FFT (order).performRealOnlyForwardTransform (reference.data(), true);

        float largest = 0.0f, error = 0.0f;
        for (int k = 0; k <= n / 2; ++k)
        {
            const Complex expected (reference[2 * (size_t) k], reference[2 * (size_t) k + 1]);
            largest = std::max (largest, std::abs (expected));
            error = std::max (error, std::abs (bins[(size_t) k] - expected));
        }
        EXPECT_LT (error, 1.0e-5f * largest);

        bins.front().imag (1000.0f);
        bins.back().imag (-1000.0f);
        fft.inverse (bins.data(), back.data());
        for (int i = 0; i < n; i += std::min (n / 4, 97))
            EXPECT_NEAR (back[(size_t) i] / (float) n, signal[(size_t) i], 1.0e-5f);
    }
}

// From the split order on, the forward transform also takes its samples already sorted into the even ones followed
// by the odd ones: the bins must be those of the samples in order, bit for bit. Below it there is no such form.
TEST (RealFft, SamplesGivenEvenFirstGiveTheSameBins)
{
    for (int order = 2; order <= 16; ++order)
    {
        SCOPED_TRACE (order);
        const int n = 1 << order;
        dsp::RealFft fft (order);
        ASSERT_TRUE (fft.isValid());

        if (order < dsp::RealFft::splitOrder)
        {
            EXPECT_FALSE (fft.takesHalves());
            continue;
        }

        // Measured plans from the system's wisdom take the samples in order only.
        if (! fft.takesHalves())
            continue;

        const auto signal = testSignal (n);
        dsp::AlignedVector<float> inOrder (signal.begin(), signal.end()), sorted ((size_t) n);

        for (int j = 0; j < n; ++j)
            sorted[(size_t) (j % 2 == 0 ? j / 2 : n / 2 + j / 2)] = signal[(size_t) j];

        dsp::AlignedVector<Complex> bins ((size_t) n / 2 + 1), fromHalves ((size_t) n / 2 + 1, Complex (-1.0f, -1.0f));
        fft.forward (inOrder.data(), bins.data());
        fft.forwardFromHalves (sorted.data(), fromHalves.data());

        EXPECT_EQ (std::memcmp (bins.data(), fromHalves.data(), sizeof (Complex) * bins.size()), 0);
    }
}

// The passes that make a real transform of a complex one of half the size run eight pairs of bins at a time
// where the processor allows, from both ends of the spectrum towards its middle: they must give, bit for bit, what
// the pair-by-pair form gives (whatever is left over for it, and however the two ends meet), and that must be
// what the definitions give.
TEST (RealFft, HalfSizeBinPassesAreWhatTheDefinitionsGive)
{
    using Exact = std::complex<double>;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    // Sizes with no group of eight, exactly one, one and a pair left over, and those of the voice.
    for (const int n : { 4, 8, 16, 36, 40, 64, 2048, 32768 })
    {
        SCOPED_TRACE (n);
        const int m = n / 2, quarter = n / 4;
        std::vector<float> cosines ((size_t) quarter + 1), sines ((size_t) quarter + 1);

        for (int k = 0; k <= quarter; ++k)
        {
            cosines[(size_t) k] = (float) std::cos (2.0 * M_PI * k / n);
            sines[(size_t) k] = (float) std::sin (2.0 * M_PI * k / n);
        }

        cosines.back() = 0.0f;
        sines.back() = 1.0f;

        std::vector<float> input ((size_t) n + 2);
        for (auto& x : input)
            x = value (random);

        const auto bin = [&input] (int k) { return Exact (input[2 * (size_t) k], input[2 * (size_t) k + 1]); };
        const auto twiddle = [&] (int k) { return Exact (cosines[(size_t) k], -(double) sines[(size_t) k]); }; // W^k
        const auto check = [&] (void (*pass) (float*, const float*, const float*, int) noexcept,
                                void (*plain) (float*, const float*, const float*, int) noexcept, int bins, auto&& definition) {
            auto fast = input, reference = input;
            pass (fast.data(), cosines.data(), sines.data(), n);
            plain (reference.data(), cosines.data(), sines.data(), n);

            for (int k = 0; k < bins; ++k)
            {
                const Exact expected = definition (k);
                const Exact got (reference[2 * (size_t) k], reference[2 * (size_t) k + 1]);
                EXPECT_LT (std::abs (got - expected), 1.0e-5 * (1.0 + std::abs (expected))) << k;
                EXPECT_EQ (0, std::memcmp (&fast[2 * (size_t) k], &reference[2 * (size_t) k], 2 * sizeof (float))) << k;
            }
        };

        // X[k] = E[k] + W^k O[k], k = 0 … N/2, from the half-size bins Z[0 … N/2 − 1].
        check (dsp::realBinsFromHalfSize, dsp::realBinsFromHalfSizePlain, m + 1, [&] (int k) {
            const int j = k % m, r = (m - j) % m;
            const Exact even = 0.5 * (bin (j) + std::conj (bin (r)));
            const Exact odd = (bin (j) - std::conj (bin (r))) / Exact (0.0, 2.0);
            const Exact w = k <= quarter ? twiddle (k) : -std::conj (twiddle (m - k)); // W^(N/2 − k') = −conj W^k'
            return even + w * odd;
        });

        // The butterflies of a transform in halves: X[k] = E[k] + W^k O[k], k = 0 … N/2, from E and O at 0 … N/4 (the
        // input's first bins stand for E, the odd samples' bins O are their own array), each the bins of a real
        // transform of N/2 points: bins 0 and N/4 are real.
        {
            std::vector<float> odd ((size_t) n / 2 + 2);
            for (auto& x : odd)
                x = value (random);

            auto evens = input;

            for (auto* bins : { &evens, &odd })
                (*bins)[1] = (*bins)[2 * (size_t) quarter + 1] = 0.0f;

            auto fast = evens, reference = evens;
            dsp::joinEvenAndOddBins (fast.data(), odd.data(), cosines.data(), sines.data(), n);
            dsp::joinEvenAndOddBinsPlain (reference.data(), odd.data(), cosines.data(), sines.data(), n);

            for (int k = 0; k <= m; ++k)
            {
                const int j = std::min (k, m - k);
                const Exact o (odd[2 * (size_t) j], odd[2 * (size_t) j + 1]);
                const Exact e (evens[2 * (size_t) j], evens[2 * (size_t) j + 1]), t = twiddle (j) * o;
                const Exact expected = k <= quarter ? e + t : std::conj (e - t);
                const Exact got (reference[2 * (size_t) k], reference[2 * (size_t) k + 1]);
                EXPECT_LT (std::abs (got - expected), 1.0e-5 * (1.0 + std::abs (expected))) << k;
                EXPECT_EQ (0, std::memcmp (&fast[2 * (size_t) k], &reference[2 * (size_t) k], 2 * sizeof (float))) << k;
            }
        }

        // Z[k] = X[k] + conj X[N/2 − k] + i (X[k] − conj X[N/2 − k]) conj W^k, k = 0 … N/2 − 1, with bins 0 and N/2
        // taken as real.
        check (dsp::halfSizeBinsFromReal, dsp::halfSizeBinsFromRealPlain, m, [&] (int k) {
            const auto x = [&] (int b) { return b == 0 || b == m ? Exact (bin (b).real(), 0.0) : bin (b); };
            const Exact w = k <= quarter ? twiddle (k) : -std::conj (twiddle (m - k));
            return x (k) + std::conj (x (m - k)) + Exact (0.0, 1.0) * (x (k) - std::conj (x (m - k))) * std::conj (w);
        });
    }
}

// The in-place kind leaves the bins where the samples were, as the framework's FFT does, bit for bit.
TEST (RealFft, InPlaceKindMatchesTheFrameworkExactly)
{
    constexpr int order = 10, n = 1 << order;
    const auto signal = testSignal (n);
    std::vector<float> ours (2 * n), theirs (2 * n);
    std::copy (signal.begin(), signal.end(), ours.begin());
    std::copy (signal.begin(), signal.end(), theirs.begin());

    // An odd offset: the in-place kind makes no assumption about alignment.
    std::vector<float> shifted (2 * n + 3);
    std::copy (signal.begin(), signal.end(), shifted.begin() + 1);

    dsp::RealFft fft (order, dsp::RealFft::Kind::inPlaceUnaligned);
    fft.forwardInPlace (ours.data());
    fft.forwardInPlace (shifted.data() + 1);
    juce::dsp::FFT (order).performRealOnlyForwardTransform (theirs.data(), true);

    for (int i = 0; i < n + 2; ++i)
    {
        EXPECT_EQ (ours[(size_t) i], theirs[(size_t) i]) << i;
        EXPECT_EQ (shifted[(size_t) i + 1], theirs[(size_t) i]) << i;
    }
}

// Plans are made by whoever comes first, from any non-audio thread: many threads asking at once for the
// same and different sizes all get working plans (FFTW's planner itself is not thread-safe).
TEST (RealFft, PlansMadeFromManyThreadsAtOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int order = 11; order <= 13; ++order)
            {
                dsp::RealFft fft (order + (t % 2), t % 3 == 0 ? dsp::RealFft::Kind::inPlaceUnaligned
                                                              : dsp::RealFft::Kind::outOfPlaceAligned);
                if (! fft.isValid())
                    ++failures;
            }
        });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
}

// Sizes outside what the plan store keeps are refused rather than planned.
TEST (RealFft, RefusesSizesItCannotPlan)
{
    for (const int order : { -1, 0, 21, 40 })
    {
        dsp::RealFft fft (order);
        EXPECT_FALSE (fft.isValid()) << order;
        EXPECT_EQ (fft.getSize(), 0);
    }
}
