#include <gtest/gtest.h>

#include "params/ParameterTable.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"

#include <memory>
#include <string>
#include <vector>

using testsupport::ProcessorHarness;

namespace
{
/** What the block's stages were last given of the parameters, as numbers: the settings of the running effect
    chain, each layer's targets and the partial effects its voices hold, the layer mix, the limiter, the output
    VOLUME, ORBIT and the onset detector. The stages themselves, not the snapshot on the way to them: a value
    gathered but never handed on reaches nothing. A setting a stage gains belongs here too: a parameter that
    reaches only a setting missing here shows as reaching nothing. */
std::vector<float> whatTheStagesWereGiven (MorvaneFXProcessor& processor)
{
    const auto in = internals (processor);
    std::vector<float> v;
    const auto add = [&v] (auto... values) { (v.push_back ((float) values), ...); };

    const auto& chain = in.chainSwitch.getActiveChain();
    add (chain.aqua.settings.on, chain.aqua.settings.depth);

    for (const auto* delay : { &chain.layerDelay.settings, &chain.dryDelay.settings })
        add (delay->on, delay->delayTimeMs, delay->feedbackPercent, delay->tonePercent, delay->mixPercent);

    const auto& r = chain.reverb.settings;
    add (r.on, r.mixPercent, r.dryMixPercent, r.preDelayMs, r.decaySeconds, r.dampingPercent, r.sizePercent,
         r.widthPercent, r.shimmerPercent, r.pitchIndex, r.chorusPercent, r.timbrePercent, r.filterPercent,
         r.lowDecay, r.crossoverHz, r.voices, r.lowCutHz, r.highCutHz, r.stereoPercent, r.outPercent);

    for (const auto& layer : in.freezeEngine.layers)
    {
        add (layer.freezeOn, layer.drift, layer.level.getTargetValue(), layer.pan.getTargetValue(),
             layer.audible.getTargetValue());

        for (const auto* filter : { &layer.inLowCut, &layer.inHighCut, &layer.outLowCut, &layer.outHighCut })
            add (filter->enableTarget, filter->logCutoffTarget, filter->qTarget);

        for (const auto& voice : layer.voices)
            add (voice.beats.load(), voice.beatsAmp.load(), voice.sparkle.load(), voice.snap.load(),
                 voice.darken.load(), voice.stretch.load());
    }

    const auto& mix = in.layerMix;
    add (mix.getMode() == LayerMix::Mode::replace, mix.getTailGainTarget(), mix.getDryGainTarget(),
         mix.getFadeSeconds());

    const auto& limiter = in.limiter.settings;
    add (limiter.enabled, limiter.makeup, limiter.ceiling);
    add (in.outputVolume.getTargetGain(), in.outputVolume.isSilent());

    add ((int) in.orbit.getState(), in.orbit.isPaused(), in.orbit.getLastMode(), in.orbit.getLastRate());

    const auto& onsets = in.onsetDetector.getSettings();
    add (onsets.orbitOn, onsets.orbitMode, onsets.sensitivity, onsets.delayMs, onsets.gapMs);
    return v;
}

/** A value of the row's parameter well away from its default, on the parameter's 0-1 scale. */
float movedValue (const params::Parameter& row, const juce::RangedAudioParameter& parameter)
{
    if (row.kind == params::Kind::toggle)
        return row.defaultValue > 0.5f ? 0.0f : 1.0f;

    if (row.kind == params::Kind::choice)
    {
        const int index = (int) row.defaultValue;
        return parameter.convertTo0to1 ((float) (index + 1 < row.numChoices ? index + 1 : index - 1));
    }

    const float atDefault = parameter.convertTo0to1 (row.defaultValue);
    return atDefault <= 0.5f ? atDefault + 0.4f : atDefault - 0.4f;
}

void runBlock (ProcessorHarness& host)
{
    juce::AudioBuffer<float> buffer (2, host.blockSize);
    juce::MidiBuffer midi;
    buffer.clear();
    host->processBlock (buffer, midi);
}
} // namespace

// The parameter table says which parameters the audio thread reads (raw, or modulated through their target).
// Each of them, moved by the host, must change what some stage is given in the next block: a row added with its
// DSP but never handed to its stage (one line missing where the block gathers the settings) shows here by ID.
TEST (ParameterReach, EveryParameterTheAudioThreadReadsReachesAStage)
{
    const auto freshHost = []
    {
        auto host = std::make_unique<ProcessorHarness> (48000.0, 256);
        runBlock (*host);
        return host;
    };

    auto host = freshHost();
    const auto atDefaults = whatTheStagesWereGiven (**host);
    runBlock (*host);
    ASSERT_EQ (whatTheStagesWereGiven (**host), atDefaults)
        << "a block in which nothing moved gave the stages something new: a move would prove nothing";

    std::string unreached;
    int rowsRead = 0;

    for (const auto& row : params::table)
    {
        if (! (row.raw || row.modulated))
            continue;

        ++rowsRead;
        auto* parameter = (*host)->parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        const auto before = whatTheStagesWereGiven (**host);

        parameter->setValueNotifyingHost (movedValue (row, *parameter));
        runBlock (*host);

        if (whatTheStagesWereGiven (**host) == before)
            unreached += std::string (unreached.empty() ? "" : ", ") + row.id;

        // Back at its default the next row starts where this one did, unless the move set something going
        // that outlasts it (ORBIT releasing, the FREEZE switches it pressed): then on a fresh instance.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        runBlock (*host);

        if (whatTheStagesWereGiven (**host) != before)
            host = freshHost();
    }

    EXPECT_EQ (rowsRead, params::engine::numRows); // every row the engine addresses was moved
    EXPECT_EQ (unreached, "") << "read by the audio thread, but reaching no stage";
}
