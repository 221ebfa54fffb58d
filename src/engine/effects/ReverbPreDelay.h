#pragma once

#include <vector>

/** The REVERB's pre-delay: the stereo send into the tank, held back by up to 200 ms. A new delay is not
    jumped to (the read would skip or repeat a stretch of the input): the frames at the old and the new delay
    are cross-faded over 30 ms, and a change during the fade waits for its end. Audio thread only. */
class ReverbPreDelay
{
public:
    /** The pre-delay's setting in its parameter's units; clamped here when it is used. */
    struct Settings
    {
        float delayMs = 20.0f; // 0-200 ms
    };

    /** Sizes the line for the rate and starts empty. Allocates: call while no audio runs. */
    void prepare (double sampleRate);

    /** The line's length in frames: the longest delay and a few frames to spare. */
    int getLength() const noexcept { return length; }

    /** The delay in frames that the settings ask for, at the prepared rate. */
    int framesFor (const Settings& settings) const noexcept;

    /** Aims at a delay in frames (from framesFor): the next block whose fade is free starts towards it. */
    void setTarget (int frames) noexcept { target = frames; }

    /** Takes the delay aimed at, at once, without a fade. */
    void snapToTarget() noexcept;

    /** Starts empty. Costs little however long the line: the frames from before are zeroed block by block,
        just before they are read (zeroAheadOfReads). */
    void clear() noexcept;

    /** At a block's start: starts the fade to a new delay, when one is aimed at and no fade runs. */
    void startBlock() noexcept;

    /** Zeroes the frames from before the last clear that the next `numSamples` read; returns whether some
        are still left for later blocks. */
    bool zeroAheadOfReads (int numSamples) noexcept;

    /** Delays a chunk of frames in place. In stretches where it can (no fade, and no frame read that the
        chunk itself writes), else frame by frame: the same frames either way; `frameByFrame` always goes
        frame by frame (the older way, for comparing the two). */
    void process (float* left, float* right, int count, bool frameByFrame) noexcept;

private:
    /** The frame that lies `frames` behind the one written next, wrapped into the line. */
    int frameBehind (int frames) const noexcept { return write - frames < 0 ? write - frames + length : write - frames; }
    void processFrame (float& left, float& right) noexcept;
    void fadeToNext (float& left, float& right) noexcept;

    double sampleRate = 44100.0;
    std::vector<float> line; // interleaved stereo frames
    int length = 0;
    int write = 0;
    int delay = 0;     // the delay being read
    int target = 0;    // the delay the setting asks for
    int next = 0;      // during a cross-fade: the delay faded to
    float fade = 1.0f; // progress of the cross-fade from delay to next (1: none)
    float fadeStep = 1.0f;
    int written = 0; // frames written since the last clear, up to the length
};
