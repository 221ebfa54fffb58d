#pragma once

#include <atomic>
#include <cstdint>

/** Where a porthole reads a layer's recent output: the audio thread's ring of mono samples, its write
    position (every sample written since the last preparation; ring index = position & mask) and the rate
    of those samples. A plain view: it owns nothing and is read without a lock (the positions and the rate
    are atomics, and a reader only takes samples the write position has already passed). */
struct PortholeRing
{
    static constexpr int size = 32768;
    static constexpr std::int64_t mask = size - 1;

    const float* samples = nullptr;
    const std::atomic<std::int64_t>* writePosition = nullptr;
    const std::atomic<double>* sampleRate = nullptr;
};
