#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace fxstandalone
{
/** Whether a processor plays in the standalone application with its input muted: the framework's guard
    against a loop through a microphone and the speakers, on until the user unticks it in the window's
    Options. A FREEZE then takes silence. False in a plug-in host. Message thread. */
bool isInputMuted (const juce::AudioProcessor& processor);
} // namespace fxstandalone
