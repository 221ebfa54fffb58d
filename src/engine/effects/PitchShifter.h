#pragma once

#include <vector>

/** One time-domain pitch-shift voice. It writes its input into a short line and reads it back through 2, 3
    or 4 taps spread evenly over a window of W samples; each tap is weighted by a sine-shaped window and
    slides toward the newest sample by (ratio - 1) samples per sample. A tap that leaves the window jumps
    back to the other end where its weight is zero, so the jump is silent. Audio thread only. */
class PitchShifter
{
public:
    /** Sizes the line for a window of windowMs at sampleRate (at least 64 samples) and empties it. The
        pitch step and tap count are kept. Allocates: call while no audio runs. */
    void prepareVoice (double sampleRate, double windowMs);

    /** Empties the line and puts the taps back at their starting place. Costs the same however long the
        line is: the line is not swept, samples older than the clear read as silence. No allocation. */
    void clear() noexcept;

    /** Takes one input sample and returns one output sample. */
    float processSample (float x) noexcept;

    /** Takes one input sample without reading the taps: the line and the tap position move exactly as in
        processSample, for a voice whose output is not heard at the moment. */
    void advance (float x) noexcept;

    /** Weighted sum of the taps for a layout of `count` taps at the current position; advances nothing. */
    float readTaps (int count) const noexcept;

    /** Changes the tap layout (2-4). The old layout fades out over 20 ms so the change does not click. */
    void setTapCount (int count) noexcept;

    // Window length in samples, buffer length and the position of the first tap.
    float getWindow() const noexcept { return window; }
    int getBufferLength() const noexcept { return (int) buffer.size(); }

    /** Pitch ratio - 1: subtracted from the tap position every sample (1 is an octave up). */
    float step = 1.0f;

private:
    float readTap (float offset) const noexcept;
    float writtenSample (int index) const noexcept;
    void write (float x) noexcept;
    void moveTaps() noexcept;

    std::vector<float> buffer;
    int mask = 15;
    int writeIndex = 0;        // position of the newest sample
    int written = 0;           // samples written since the last clear, up to the buffer length
    float window = 64.0f;      // W in samples
    float delay = 32.0f;       // offset of the first tap behind the newest sample, 0 <= delay < W
    int taps = 2;
    int previousTaps = 2;
    int fadeLeft = 0;
    int fadeLength = 960;
};
