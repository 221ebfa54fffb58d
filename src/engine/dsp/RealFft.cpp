#include "engine/dsp/RealFft.h"

#include <fftw3.h>

#include <array>
#include <cmath>
#include <mutex>

namespace dsp
{
namespace
{
/** FFTW's planner is not thread-safe: every plan of the process is made under this lock. Plans are kept
    for the life of the process, one forward and one inverse per size and kind. */
struct PlanCache
{
    static constexpr int largestOrder = 20;

    struct Plans
    {
        fftwf_plan forward = nullptr, inverse = nullptr;
        bool measured = false; // measured plans from the system's wisdom
    };

    std::mutex lock;
    bool systemWisdomRead = false;
    std::array<std::array<Plans, largestOrder + 1>, 2> plans {};

    Plans get (int order, RealFft::Kind kind)
    {
        if (order < 1 || order > largestOrder)
            return {};

        const std::lock_guard<std::mutex> guard (lock);
        auto& slot = plans[kind == RealFft::Kind::outOfPlaceAligned ? 0 : 1][(size_t) order];

        if (slot.forward != nullptr && slot.inverse != nullptr)
            return slot;

        if (! systemWisdomRead)
        {
            fftwf_import_system_wisdom(); // measured plans an administrator saved for this machine, if any
            systemWisdomRead = true;
        }

        const int n = 1 << order;

        // Planning arrays from fftwf_malloc have the alignment of AlignedVector's or better; the new-array
        // execute calls only need the same alignment modulo FFTW's SIMD width.
        float* real = fftwf_alloc_real ((size_t) n + 2);
        fftwf_complex* bins = fftwf_alloc_complex ((size_t) n / 2 + 1);

        if (real == nullptr || bins == nullptr)
        {
            fftwf_free (real);
            fftwf_free (bins);
            return {};
        }

        if (kind == RealFft::Kind::outOfPlaceAligned)
        {
            // A measured plan from wisdom when there is one (no measuring here: it never takes long).
            const auto make = [&] (bool forward, unsigned flags)
            {
                return forward ? fftwf_plan_dft_r2c_1d (n, real, bins, flags)
                               : fftwf_plan_dft_c2r_1d (n, bins, real, flags);
            };

            slot.measured = true;

            for (const bool forward : { true, false })
            {
                auto plan = make (forward, FFTW_MEASURE | FFTW_WISDOM_ONLY);

                if (plan == nullptr)
                {
                    plan = make (forward, FFTW_ESTIMATE);
                    slot.measured = false;
                }

                (forward ? slot.forward : slot.inverse) = plan;
            }
        }
        else
        {
            auto* interleaved = reinterpret_cast<fftwf_complex*> (real);
            slot.forward = fftwf_plan_dft_r2c_1d (n, real, interleaved, FFTW_ESTIMATE | FFTW_UNALIGNED);
            slot.inverse = fftwf_plan_dft_c2r_1d (n, interleaved, real, FFTW_ESTIMATE | FFTW_UNALIGNED);
        }

        fftwf_free (real);
        fftwf_free (bins);
        return slot;
    }
};

PlanCache& planCache()
{
    // Never destroyed: plug-in instances may outlive static destruction order, and plans are small.
    static auto* cache = new PlanCache();
    return *cache;
}
} // namespace

RealFft::RealFft (int order, Kind kindToUse) : kind (kindToUse)
{
    const auto plans = planCache().get (order, kind);
    forwardPlan = plans.forward;
    inversePlan = plans.inverse;
    size = isValid() ? 1 << order : 0;

    // A measured plan from the system's wisdom is kept as it is.
    if (size != 0 && kind == Kind::outOfPlaceAligned && order >= splitOrder && ! plans.measured)
    {
        halfForwardPlan = planCache().get (order - 1, kind).forward;

        if (halfForwardPlan != nullptr)
        {
            const int quarter = size / 4;
            twiddles.resize ((size_t) quarter + 1);

            for (int k = 0; k <= quarter; ++k)
            {
                const double angle = 2.0 * 3.14159265358979323846 * k / size;
                twiddles[(size_t) k] = { (float) std::cos (angle), (float) -std::sin (angle) };
            }

            // Exact where the butterflies meet bins whose imaginary parts are 0.
            twiddles.front() = { 1.0f, 0.0f };
            twiddles.back() = { 0.0f, -1.0f };
            halves.assign ((size_t) size, 0.0f);
            oddBins.assign ((size_t) quarter + 1, {});
        }
    }
}

RealFft::~RealFft() = default;

void RealFft::forward (const float* in, std::complex<float>* out) const noexcept
{
    if (! isValid() || kind != Kind::outOfPlaceAligned)
        return;

    if (halfForwardPlan != nullptr)
        forwardInHalves (in, out);
    else
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (in),
                               reinterpret_cast<fftwf_complex*> (out));
}

void RealFft::forwardInHalves (const float* in, std::complex<float>* out) const noexcept
{
    // X[k] = E[k] + W^k O[k] and X[N/2 − k] = conj (E[k] − W^k O[k]) for k = 0 … N/4, from the bins E of the even
    // samples (made in place of X's first quarter) and O of the odd ones, W = e^(−2πi/N).
    const int half = size / 2, quarter = size / 4;
    float* even = halves.data();
    float* odd = even + half;

    for (int i = 0; i < half; ++i)
    {
        even[i] = in[2 * i];
        odd[i] = in[2 * i + 1];
    }

    const auto plan = static_cast<fftwf_plan> (halfForwardPlan);
    fftwf_execute_dft_r2c (plan, even, reinterpret_cast<fftwf_complex*> (out));
    fftwf_execute_dft_r2c (plan, odd, reinterpret_cast<fftwf_complex*> (oddBins.data()));

    auto* x = reinterpret_cast<float*> (out);
    const auto* o = reinterpret_cast<const float*> (oddBins.data());
    const auto* w = reinterpret_cast<const float*> (twiddles.data());

    for (int k = 0; k <= quarter; ++k)
    {
        const float wr = w[2 * k], wi = w[2 * k + 1], oddRe = o[2 * k], oddIm = o[2 * k + 1];
        const float tr = wr * oddRe - wi * oddIm, ti = wr * oddIm + wi * oddRe;
        const float evenRe = x[2 * k], evenIm = x[2 * k + 1];
        x[2 * k] = evenRe + tr;
        x[2 * k + 1] = evenIm + ti;
        x[2 * (half - k)] = evenRe - tr;
        x[2 * (half - k) + 1] = ti - evenIm;
    }
}

void RealFft::inverse (std::complex<float>* in, float* out) const noexcept
{
    if (isValid() && kind == Kind::outOfPlaceAligned)
        fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (in), out);
}

void RealFft::forwardInPlace (float* data) const noexcept
{
    if (isValid() && kind == Kind::inPlaceUnaligned)
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), data, reinterpret_cast<fftwf_complex*> (data));
}
} // namespace dsp
