#pragma once

/** The input mode (stereo, left, right, sum) with a linear 20 ms blend whenever it changes. */
class InputModeBlend
{
public:
    enum Mode { stereo = 0, left = 1, right = 2, sum = 3 };

    /** Fade length from the host's own rate (a rate of 0 or less gives 1 sample); both modes start at mode. */
    void prepare (double hostSampleRate, int mode) noexcept;

    /** Maps a stereo block in place by the requested mode, blending from the previous mode after a change. */
    void process (float* leftChannel, float* rightChannel, int numSamples, int requestedMode) noexcept;

    int inputModeCurrent = stereo;
    int inputModePrevious = stereo;
    int inputModeFadeRemaining = 0;
    int inputModeFadeLength = 1;
};
