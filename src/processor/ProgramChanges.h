#pragma once

#include "persistence/FXPresetManager.h"
#include "processor/ClosingGate.h"
#include "processor/ProgramChangeWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** MIDI program changes: the audio thread leaves the last program number of a block, and the message thread
    loads the n-th preset of the category on show. The watch wakes the load; a close waits for a load under
    way (the closing gate) and calls off one not yet begun. */
class ProgramChanges : private juce::AsyncUpdater
{
public:
    /** Must be made on the message thread: the watch starts at once. The preset manager is null until the
        processor has made it; a raised load counter tells the editor a preset was loaded. */
    ProgramChanges (ClosingGate& gate, const std::unique_ptr<FXPresetManager>& manager, std::atomic<int>& loadCounter)
        : closingGate (gate), presetManager (manager), presetLoadCounter (loadCounter)
    {
    }

    /** Leaves the number of a block's last program change, on any channel, for the message thread (audio
        thread). */
    void handleMidi (const juce::MidiBuffer& midi) noexcept;

    /** Loads the preset that the last program change asked for, if any (message thread). */
    void loadPendingProgram();

    /** Calls off a load asked for and not yet begun; the processor's close, with the message thread held. */
    void cancelPendingLoad() { cancelPendingUpdate(); }

private:
    // The tests' and the benchmark's door (see the processor).
    friend struct ProcessorInternals;

    void handleAsyncUpdate() override;

    ClosingGate& closingGate;
    const std::unique_ptr<FXPresetManager>& presetManager;
    std::atomic<int>& presetLoadCounter;

    /** The program number a MIDI program change left for the message thread (0-127), -1 when none. */
    std::atomic<int> pendingProgram { -1 };

    /** Wakes the message thread's preset load for a pending program number; the first part to go. */
    ProgramChangeWatch programChangeWatch { pendingProgram, [this] { triggerAsyncUpdate(); } };

    JUCE_DECLARE_NON_COPYABLE (ProgramChanges)
};
