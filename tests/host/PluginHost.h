#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg::Vst
{
class IComponent;
}

/** A minimal DAW: finds the built plug-in bundles and loads them through JUCE's own plug-in hosting. */
namespace host
{
/** The built VST3 bundle of Morvane FX. */
juce::File vst3Bundle();

/** The built LV2 bundle of Morvane FX. */
juce::File lv2Bundle();

/** Loads the VST3 as a DAW does, prepared for the given rate and block size; null with a message on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize, juce::String& error);

/** Loads the LV2 (found by its URI in the built bundle's folder) as a DAW does, prepared for the given rate
    and block size; null with a message on failure. Its MIDI input port carries every MIDI event, program
    changes included. */
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate, int blockSize, juce::String& error);

/** The plug-in's parameter with the given name, as the host lists it; null when there is none. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

/** The description the VST3 format scan gives of the bundle (empty name when the scan finds nothing). */
juce::PluginDescription describeVst3();

/** The component of a loaded VST3 (null for another format), to drive the plug-in's interfaces directly. */
Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin);

/** The names of every program in the program lists the loaded VST3 publishes. */
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin);

/** Lets the message thread deliver what the plug-in posted (a latency change reaches a VST3 host this way). */
void pumpMessages (int milliseconds = 100);

/** Renders one block through a loaded plug-in, with the given MIDI. */
void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

/** A host's plug-in window: a top-level window with the plug-in's editor embedded in it. Closing it (its
    end) takes the editor out and deletes it before the window leaves the screen. */
class PluginWindow
{
public:
    explicit PluginWindow (juce::AudioPluginInstance& plugin);
    ~PluginWindow();

    /** The editor shown; null when the plug-in made none. */
    juce::AudioProcessorEditor* editor() const { return view.get(); }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> view;

    JUCE_DECLARE_NON_COPYABLE (PluginWindow)
};

/** Amplitude of one frequency in samples [begin, end) of a signal (a single-bin DFT with a Hann window). */
double amplitudeAt (const std::vector<float>& x, int begin, int end, double hz, double rate);
} // namespace host
