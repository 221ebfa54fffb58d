#include "processor/MorvaneFXProcessor.h"

#include "platform/Folders.h"

juce::File getDataFolder()
{
    return platform::dataFolder();
}

namespace
{
bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

MorvaneFXProcessor::MorvaneFXProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("MorvaneFX"), createParameterLayout())
{
    cacheParameterPointers();
}

MorvaneFXProcessor::~MorvaneFXProcessor()
{
    cancelPendingUpdate();
}

void MorvaneFXProcessor::cacheParameterPointers()
{
    for (int index = 0; index < rawparams::count; ++index)
        rawValues[(size_t) index] = parameters.getRawParameterValue (rawparams::idOf (index));

    for (int layer = 0; layer < params::numLayers; ++layer)
        freezeParams[(size_t) layer] = parameters.getParameter (params::layerFreezeIds[layer]);

    orbitParam = parameters.getParameter ("orbit");
    orbitPauseParam = parameters.getParameter ("orbitPause");
}

//==============================================================================
const juce::String MorvaneFXProcessor::getName() const { return "Morvane FX"; }

double MorvaneFXProcessor::getTailLengthSeconds() const
{
    // A VST3 host is told the tail never ends: frozen layers play on for as long as FREEZE stays on.
    if (wrapperType == wrapperType_VST3)
        return std::numeric_limits<double>::infinity();

    return 20.0;
}

bool MorvaneFXProcessor::acceptsMidi() const  { return true; }
bool MorvaneFXProcessor::producesMidi() const { return false; }
bool MorvaneFXProcessor::isMidiEffect() const { return false; }

bool MorvaneFXProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* MorvaneFXProcessor::createEditor()
{
    // The plug-in's own editor replaces this generic one; until then every parameter stays reachable.
    return new juce::GenericAudioProcessorEditor (*this);
}

int MorvaneFXProcessor::getNumPrograms()                              { return 1; }
int MorvaneFXProcessor::getCurrentProgram()                           { return 0; }
void MorvaneFXProcessor::setCurrentProgram (int)                      {}
const juce::String MorvaneFXProcessor::getProgramName (int)           { return {}; }
void MorvaneFXProcessor::changeProgramName (int, const juce::String&) {}

bool MorvaneFXProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto input = layout.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainInputChannelSet();
    const auto output = layout.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layout.getMainOutputChannelSet();

    if (! isMonoOrStereo (input) || ! isMonoOrStereo (output))
        return false;

    return input.size() <= output.size();
}

//==============================================================================
void MorvaneFXProcessor::prepareToPlay (double, int) {}

void MorvaneFXProcessor::releaseResources() {}

void MorvaneFXProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

//==============================================================================
void MorvaneFXProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void MorvaneFXProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

void MorvaneFXProcessor::handleAsyncUpdate() {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvaneFXProcessor();
}
