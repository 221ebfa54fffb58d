#pragma once

#include "engine/freeze/SpectralScratch.h"

#include <juce_core/juce_core.h>

#include <vector>

class FreezeVoice;

namespace SpectralFrameWorker
{
/** A thread that renders the freeze voices' frames ahead of the audio thread, one frame per requesting
    voice per round, taking each voice's lock word by compare-and-swap and never waiting for it. */
class Worker : public juce::Thread
{
public:
    /** Worker number n (from 1) over the engine's voice list, with its own scratch for FFT orders up to
        scratchOrder. */
    Worker (int number, const std::vector<FreezeVoice*>& voiceList, int scratchOrder);
    ~Worker() override;

    void run() override;

    /** Wakes the worker and waits until it has left its loop. It is never killed: a killed worker could
        leave a voice locked for good. */
    void stopAndWait();

    const std::vector<FreezeVoice*>& voices;
    const int index;
    SpectralScratch scratch;
};
} // namespace SpectralFrameWorker
