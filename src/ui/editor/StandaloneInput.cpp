#include "ui/editor/StandaloneInput.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The framework's standalone window, as the standalone application builds it (header only).
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace fxstandalone
{
bool isInputMuted (const juce::AudioProcessor& processor)
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return false;

    auto* holder = juce::StandalonePluginHolder::getInstance();

    return holder != nullptr && holder->processor.get() == &processor && holder->getProcessorHasPotentialFeedbackLoop()
        && (bool) holder->getMuteInputValue().getValue();
}
} // namespace fxstandalone
