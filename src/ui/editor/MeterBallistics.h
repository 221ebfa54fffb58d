#pragma once

#include "ui/look/Meters.h"

/** How the meters move between the peaks that the refresh timer takes from the processor: the VU meter's
    fall, hold and clip lamp, and the gain-reduction meter's release. Message thread. */
namespace meterballistics
{
/** Ticks the clip lamp stays lit: the clipping tick and the 78 after it. */
constexpr int clipTicks = 79;

/** A peak at or above this lights the clip lamp. */
constexpr float clipPeak = 0.999f;

/** The part of the VU column a peak fills: a logarithmic curve that fills the column at about 0.717. */
float vuTarget (float peak) noexcept;

/** One tick of the VU meter with the two channels' peaks at a time in seconds: the level falls at most
    1.5 per second and rises at once; the hold waits 1.2 s, then falls at 0.6 per second. The first update
    (no previous time) may rise but not fall, and no update falls by more than 0.25 s worth. */
void advanceVuMeter (fxmeters::VuMeter& meter, float peakLeft, float peakRight, double nowSeconds) noexcept;

/** One tick of the gain-reduction meter with the largest reduction (dB) of the ticks' blocks. */
void advanceGainReductionMeter (fxmeters::GainReductionMeter& meter, float reductionDb) noexcept;
} // namespace meterballistics
