/*
 * Loads the built VST3 and LV2 bundles through JUCE's hosting classes and offers the small
 * operations a host performs on them. Both loaders scan for a description, create the instance,
 * enable its buses and prepare it, so the result can go straight to render. On failure they return
 * null with a reason in error. PluginWindow borrows the plug-in, which must outlive it.
 */
#include "PluginHost.h"

namespace host
{
juce::File vst3Bundle() { return juce::File (MORVANE_VST3_BUNDLE); }
juce::File lv2Bundle()  { return juce::File (MORVANE_LV2_BUNDLE); }

juce::PluginDescription describeVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, vst3Bundle().getFullPathName());

    // Copied out because the array deletes its descriptions on return; loadVst3 reads an empty
    // name as nothing found.
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double sampleRate, int blockSize, juce::String& error)
{
    const auto description = describeVst3();

    if (description.name.isEmpty())
    {
        error = "no plug-in found in " + vst3Bundle().getFullPathName();
        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (double sampleRate, int blockSize, juce::String& error)
{
    juce::LV2PluginFormat format;
    // This scan must come first: the lookup below goes by URI, which the format resolves only
    // among bundles it has already loaded.
    format.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, MORVANE_LV2_URI);

    if (found.isEmpty())
    {
        error = "no plug-in " MORVANE_LV2_URI " found beside " + lv2Bundle().getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

PluginWindow::PluginWindow (juce::AudioPluginInstance& plugin) : view (plugin.createEditorIfNeeded())
{
    window.setOpaque (true);

    if (view != nullptr)
        window.addAndMakeVisible (*view);

    window.setBounds (40, 40, 1200, 560);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
}

PluginWindow::~PluginWindow()
{
    if (view != nullptr)
        window.removeChildComponent (view.get());

    view.reset();
    window.removeFromDesktop();
}

void render (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Works in place: the output overwrites the input in buffer, so callers refill it before each
    // block.
    plugin.processBlock (buffer, midi);
}

double amplitudeAt (const std::vector<float>& x, int begin, int end, double hz, double rate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = begin; i < end; ++i)
    {
        // Hann weight, 0 at both ends, to limit leakage from other frequencies. The range needs at
        // least three samples, since with two both weights and their sum are zero.
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i - begin) / (end - begin - 1));
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * i / rate;
        re += w * x[(size_t) i] * std::cos (phase);
        im += w * x[(size_t) i] * std::sin (phase);
        windowSum += w;
    }
    // A sine of amplitude A gives a magnitude near A * windowSum / 2: with windowSum 256,
    // amplitude 0.5 yields 64, and 2 * 64 / 256 = 0.5.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}
} // namespace host
