#include "engine/dsp/RealFft.h"

#include <fftw3.h>

#include <array>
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

            for (const bool forward : { true, false })
            {
                auto plan = make (forward, FFTW_MEASURE | FFTW_WISDOM_ONLY);
                if (plan == nullptr)
                    plan = make (forward, FFTW_ESTIMATE);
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
}

RealFft::~RealFft() = default;

void RealFft::forward (const float* in, std::complex<float>* out) const noexcept
{
    if (isValid() && kind == Kind::outOfPlaceAligned)
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (in),
                               reinterpret_cast<fftwf_complex*> (out));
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
