#pragma once

#include "engine/freeze/PortholeRing.h"
#include "params/ParameterIds.h"

#include <array>
#include <atomic>
#include <cstddef>

/** What the window shows of the audio thread: per layer its display level and porthole ring, ORBIT's step
    progress, release and flashes, the onset flashes, the meters and the host's input channels. The audio
    thread publishes it (the meters as the stages measure them, the rest at the end of each block); the
    editor, its pages and the porthole renderer read this rather than the freeze engine, ORBIT or the onset
    detector. Every value is an atomic with relaxed order, so a reader may see a value one block old but
    never a torn one; nothing here locks or allocates. */
struct ProcessorDisplay
{
    struct Layer
    {
        std::atomic<float> level { 0.0f };   // 0 or less: the layer is silent
        PortholeRing ring;                   // set at construction, then only read
    };

    std::array<Layer, params::numLayers> layers;

    std::atomic<float> orbitProgress { 0.0f };        // position inside the current step, 0..1
    std::atomic<bool> orbitProgressVisible { false }; // a timed sequence or a release is under way
    std::atomic<bool> orbitReleasing { false };       // the sequence is releasing its layers
    std::atomic<int> orbitFlashCounter { 0 };         // one increment per TRIGGER step
    std::atomic<int> onsetFlashCounter { 0 };         // one increment per onset or new note that steps ORBIT

    // Meters: the audio thread only raises them; the editor takes each with an exchange that leaves 0.
    std::array<std::atomic<float>, 2> outputPeak {};
    std::atomic<float> gainReductionPeak { 0.0f };    // dB, 0 or more
    std::array<std::atomic<float>, 2> inputPeak {};
    std::atomic<int> inputChannelCount { 0 };         // the host's input channels in the last block

    /** The display level of a layer (0-3); 0 for any other number. */
    float layerLevel (int layer) const noexcept
    {
        return layer >= 0 && layer < params::numLayers
                   ? layers[(size_t) layer].level.load (std::memory_order_relaxed) : 0.0f;
    }

    /** Takes a meter's peak since the last take, leaving 0 behind. */
    static float take (std::atomic<float>& meter) noexcept { return meter.exchange (0.0f, std::memory_order_relaxed); }
};
