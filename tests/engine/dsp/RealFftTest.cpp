#include "engine/dsp/RealFft.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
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

// Every size the freeze voice uses, and one more made in halves: the bins agree with the framework's FFT, and
// forward then inverse gives the signal back N times (the transforms are unscaled), through the aligned
// out-of-place arrays.
TEST (RealFft, AgreesWithTheFrameworkAndRoundTrips)
{
    for (int order = 10; order <= dsp::RealFft::splitOrder + 1; ++order)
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

        fft.inverse (bins.data(), back.data());
        for (int i = 0; i < n; i += 97)
            EXPECT_NEAR (back[(size_t) i] / (float) n, signal[(size_t) i], 1.0e-5f);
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
