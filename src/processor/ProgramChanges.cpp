#include "processor/ProgramChanges.h"

void ProgramChanges::handleMidi (const juce::MidiBuffer& midi) noexcept
{
    constexpr int programChangeStatus = 0xc0;
    int program = -1;

    // Any channel; of several in one block, the last counts.
    for (const auto event : midi)
        if (event.numBytes >= 2 && (event.data[0] & 0xf0) == programChangeStatus)
            program = event.data[1] & 0x7f;

    if (program < 0)
        return;

    // Only the number: the message thread looks for it (see ProgramChangeWatch) and loads the preset.
    pendingProgram.store (program);
}

void ProgramChanges::handleAsyncUpdate()
{
    // A close waits for the load under way, however long the preset takes to read.
    const ClosingGate::Pass pass (closingGate);

    if (pass.admitted())
        loadPendingProgram();
}

void ProgramChanges::loadPendingProgram()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const int program = pendingProgram.exchange (-1);

    if (program < 0 || presetManager == nullptr)
        return;

    const auto names = presetManager->getPresetNames();

    if (program >= names.size())
        return;

    // The preset already loaded from the category on show is not loaded again (no undo step, no switch).
    const auto& name = names[program];

    if (name == presetManager->getPresetName() && presetManager->isLoadedCategoryCurrent())
        return;

    presetManager->loadPreset (name);
    presetLoadCounter.fetch_add (1);
}
