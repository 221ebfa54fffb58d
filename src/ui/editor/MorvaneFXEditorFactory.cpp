// The processor's editor is made here, beside the editor, so that the processor's own files include nothing
// of the editor: the editor knows the processor, never the other way round.

#include "ui/editor/MorvaneFXEditor.h"

bool MorvaneFXProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* MorvaneFXProcessor::createEditor()
{
    return new MorvaneFXEditor (*this);
}
