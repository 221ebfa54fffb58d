#include "params/PhaseRun.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fxmod
{
namespace
{
    /** The double 2^(e - 1023) for a biased exponent field e (1 to 2046). */
    double powerOfTwo (std::uint64_t exponentField) noexcept
    {
        const std::uint64_t bits = exponentField << 52;
        double x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }
} // namespace

PhaseRun PhaseRun::within (double p, double increment, int count) noexcept
{
    constexpr std::uint64_t lowestExponent = 64; // p below about 1e-289: the spacing would leave the normal range

    std::uint64_t bits;
    std::memcpy (&bits, &p, sizeof (bits));
    const std::uint64_t exponent = bits >> 52; // the sign bit of a positive p is clear

    if (! (p > 0.0 && p < 1.0) || exponent < lowestExponent || ! (increment > 0.0) || count <= 0)
        return {};

    const double top = powerOfTwo (exponent + 1);
    const double u = powerOfTwo (exponent - 52);
    const double r = increment / u; // exact: u is a power of two
    const double whole = std::floor (r);

    if (r - whole == 0.5)
        return {};

    PhaseRun run;
    run.step = (r - whole < 0.5 ? whole : whole + 1.0) * u;

    if (run.step == 0.0)
    {
        run.steps = count; // every sum rounds back to p
        return run;
    }

    // Sum j lands below the top when p + (j + 1) step < top (it then rounds to the spacing of this binade:
    // a sum that rounds up to the top itself, which may be a whole cycle, is left to be made alone). The
    // phases are exact multiples of u up to the top, and past it the test can only fail, so it is exact.
    // The estimate is off by a step at most; the tests settle it.
    const auto landsBelowTop = [&] (int j) { return p + (double) (j + 1) * run.step < top; };
    const double estimate = std::ceil ((top - p) / run.step) - 1.0;
    int k = estimate <= 0.0 ? 0 : (estimate >= (double) count ? count : (int) estimate);

    while (k > 0 && ! landsBelowTop (k - 1))
        --k;
    while (k < count && landsBelowTop (k))
        ++k;

    run.steps = k;
    return run;
}
} // namespace fxmod
