#pragma once

namespace fxmod
{
/** A stretch of a running phase's additions, each rounded as `phase + increment` rounds it, that all stay
    inside the binade the phase starts in: the phase after i of them is exactly start + i * step, so a
    stretch can be worked out at once, or its phases side by side, instead of one addition after another. */
struct PhaseRun
{
    int steps = 0;     // the additions in the stretch (0: none can be taken this way, make the next one alone)
    double step = 0.0; // what each of them adds

    /** The stretch from a phase 0 < p < 1 by a positive increment, at most count additions long, each of
        whose sums comes out below the top of p's binade [top / 2, top). Every double there is a multiple of
        the binade's spacing u, so such a sum is the phase plus the increment rounded to a multiple of u: one
        step for the whole stretch. None when the increment lies halfway between two multiples (the sum's
        last bit then decides which way it rounds) or when the spacing would leave the normal range. */
    static PhaseRun within (double p, double increment, int count) noexcept;
};
} // namespace fxmod
