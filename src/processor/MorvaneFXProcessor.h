#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "params/ParameterIds.h"
#include "processor/RawParameters.h"

#include <array>
#include <atomic>

/** The folder shared by presets and saved freezes: the data folder / "Tallowen" / "Morvane FX". Creates nothing. */
juce::File getDataFolder();

/** The plug-in object: owns every engine and manager, declares the buses and fixed properties, and runs
    the audio callback as a pipeline of stages. */
class MorvaneFXProcessor : public juce::AudioProcessor,
                           private juce::AsyncUpdater
{
public:
    MorvaneFXProcessor();
    ~MorvaneFXProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** Builds the 485 host-visible parameters in their fixed order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The current raw value of a cached parameter (see rawparams), in the parameter's own units. */
    float raw (int index) const noexcept { return rawValues[(size_t) index]->load (std::memory_order_relaxed); }

    //==============================================================================
    // Settings that are not host parameters. The editor and the state reader write them on the message
    // thread; the audio thread reads them once per block.
    std::atomic<int> pageIndex { 0 };        // editor page 0-6; outlives editors, never stored
    std::atomic<int> sessionMode { 2 };      // 0 off, 1 follow, 2 save
    std::atomic<int> onStopMode { 0 };       // 0 hold, 1 release

    /** Guards the stored freezes; taken on the message and host threads only, never by the audio thread. */
    juce::CriticalSection freezeStoreLock;

    juce::AudioProcessorValueTreeState parameters;

    std::atomic<int> inputMode { 0 };        // 0 stereo, 1 left, 2 right, 3 sum

    /** The FREEZE 1-4, ORBIT and ORBIT PAUSE parameters, for changes that the host must hear about. */
    std::array<juce::RangedAudioParameter*, params::numLayers> freezeParams {};
    juce::RangedAudioParameter* orbitParam = nullptr;
    juce::RangedAudioParameter* orbitPauseParam = nullptr;

    std::atomic<int> presetChangeMode { 1 }; // 0 off, 1 spillover, 2 morph
    std::atomic<float> spillSeconds { 10.0f };
    std::atomic<float> morphSeconds { 2.0f };

    /** Raw-value pointers of the parameters the audio thread reads every block, indexed by rawparams. */
    std::array<std::atomic<float>*, rawparams::count> rawValues {};

private:
    void handleAsyncUpdate() override;
    void cacheParameterPointers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneFXProcessor)
};
