#pragma once

#include "processor/MorvaneFXProcessor.h"

#include <atomic>
#include <thread>

namespace editortest
{
/** A processor of its own playing live on an audio thread, as in a host, with a sine input whose pitch the
    test chooses (0 Hz is silence): the rig for freezing layers on tones while an editor is open. The audio
    thread counts what it allocates. */
class LiveProcessor
{
public:
    explicit LiveProcessor (double sampleRate = 48000.0, int blockSize = 256);
    ~LiveProcessor();

    /** The input from now on: a sine at this pitch and gain, or silence at 0 Hz. */
    void setTone (float hz, float gain = 0.5f);

    /** Plays a tone for a moment, then switches the layer's FREEZE on and waits (running the message loop)
        until the layer sounds at full level; false when it did not within two seconds. */
    bool freezeOnTone (int layer, float hz);

    /** Switches a layer's FREEZE off and waits until it has fallen silent. */
    bool release (int layer);

    /** Runs the message loop until the audio thread has played this many more blocks. */
    bool waitBlocks (int count);

    float displayLevel (int layer) const;

    MorvaneFXProcessor processor;
    std::atomic<long> allocations { 0 };
    std::atomic<int> blocks { 0 };

private:
    void run();

    const double rate;
    const int blockSize;
    std::atomic<float> toneHz { 0.0f }, toneGain { 0.0f };
    std::atomic<bool> running { true };
    std::thread audio;
};
} // namespace editortest
