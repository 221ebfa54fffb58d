#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

#include <atomic>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

using testsupport::ProcessorHarness;

// The plug-in driven as a careless or broken host drives it: absurd sample rates and block sizes, audio far
// beyond any real level, automation and states that hand parameters NaN or infinity. Whatever comes in,
// nothing may crash, nothing but normal numbers may leave, the limiter's ceiling must hold while it is on,
// and the sound must come back once the host behaves again.

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

float noise (int i)
{
    auto h = (std::uint32_t) i * 2654435761u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (float) (h & 0xFFFFu) / 32768.0f - 1.0f;
}

float tone (int i)          { return 0.25f * std::sin (0.05f * (float) i); }
float hotTone (int i)       { return 4.0f * std::sin (0.05f * (float) i); }         // +12 dBFS
float hugeNoise (int i)     { return 1.0e19f * noise (i); }                          // about +380 dBFS
float hugeSquare (int i)    { return (i / 40) % 2 == 0 ? 1.0e30f : -1.0e30f; }
float largestFloats (int i) { return i % 2 == 0 ? FLT_MAX : -FLT_MAX; }

/** Every parameter of the processor at one normalised value, as a host's automation would set it. */
void setEveryParameter (MorvaneFXProcessor& processor, float normalised)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (normalised);
}

/** A stored state whose every parameter value is the given text ("nan", "inf", "-inf"). */
void restoreStateWithEveryValue (MorvaneFXProcessor& processor, const char* text)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("value"))
            child->setAttribute ("value", text);

    juce::MemoryBlock spoiled;
    juce::AudioProcessor::copyXmlToBinary (*xml, spoiled);
    processor.setStateInformation (spoiled.getData(), (int) spoiled.getSize());
}

void setNormalised (MorvaneFXProcessor& processor, const char* id, float normalised)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (normalised);
    else
        ADD_FAILURE() << "no parameter " << id;
}

/** The limiter's ceiling (linear) and whether it is on, as the parameters say; a value that is not finite
    leaves the setting it had before the hostile stretch (these tests start each from the default). */
float ceilingGain (MorvaneFXProcessor& processor)
{
    const float db = processor.parameters.getRawParameterValue ("limiterCeiling")->load();
    return dbToGain (std::isfinite (db) ? db : -0.3f);
}

bool limiterOn (MorvaneFXProcessor& processor)
{
    const float on = processor.parameters.getRawParameterValue ("limiterOn")->load();
    return std::isfinite (on) ? on > 0.5f : true;
}

/** Every sample a normal number or 0, and (while the limiter is on) under its ceiling. */
void expectSafeOutput (const std::vector<std::vector<float>>& output, float ceiling, bool limited, const std::string& where)
{
    for (size_t channel = 0; channel < output.size(); ++channel)
    {
        for (size_t i = 0; i < output[channel].size(); ++i)
        {
            const float s = output[channel][i];
            ASSERT_TRUE (s == 0.0f || std::isnormal (s)) << where << ": channel " << channel << " sample " << i << " is " << s;

            if (limited)
            {
                ASSERT_LE (std::abs (s), ceiling) << where << ": channel " << channel << " sample " << i;
            }
        }
    }
}

struct HostileCase
{
    const char* name;
    double sampleRate;
    int blockSize;
    float (*input) (int);                        // the hostile stretch's input
    bool frozen;                                 // all four layers frozen during the hostile stretch
    void (*spoil) (MorvaneFXProcessor&);         // what the host does to the parameters, or null
};

const HostileCase hostileCases[] = {
    // Audio far beyond any real level, captured by the freezes.
    { "huge noise, frozen",             48000.0,   512,   hugeNoise,     true,  nullptr },
    { "1e30 square, frozen",                 44100.0,   256,   hugeSquare,    true,  nullptr },
    { "largest floats, every effect",   48000.0,   64,    largestFloats, true,
      [] (MorvaneFXProcessor& p) { setNormalised (p, "delayOn", 1.0f); setNormalised (p, "aquaOn", 1.0f); } },

    // Blocks longer than the layers' four seconds of input history, and rates and blocks at their extremes.
    { "8 kHz, 65536-sample blocks",     8000.0,    65536, hotTone,       true,  nullptr },
    { "1 kHz, 4096-sample blocks",      1000.0,    4096,  hotTone,       true,  nullptr },
    { "1 Hz",                           1.0,       64,    hotTone,       true,  nullptr },
    { "384 kHz, 65536-sample blocks",   384000.0,  65536, hotTone,       true,  nullptr },
    { "one-sample blocks",              44100.0,   1,     hotTone,       true,  nullptr },

    // Automation that is not a number, of every kind of parameter.
    { "NaN LIMITER CEILING",            48000.0,   512,   hotTone,       false, [] (MorvaneFXProcessor& p) { setNormalised (p, "limiterCeiling", notANumber); } },
    { "NaN LIMITER ON",                 48000.0,   512,   hotTone,       false, [] (MorvaneFXProcessor& p) { setNormalised (p, "limiterOn", notANumber); } },
    { "NaN VOLUME and THRESHOLD",       48000.0,   512,   hotTone,       false,
      [] (MorvaneFXProcessor& p) { setNormalised (p, "volume", notANumber); setNormalised (p, "limiterThreshold", notANumber); } },
    { "NaN choices",                    48000.0,   512,   hotTone,       true,
      [] (MorvaneFXProcessor& p) { for (auto* id : { "shimmerPitch", "shimmerVoices", "orbitMode", "orbitRate", "filtType1" }) setNormalised (p, id, notANumber); } },
    { "NaN LFO driving a target",       48000.0,   512,   hotTone,       true,
      [] (MorvaneFXProcessor& p)
      {
          p.modulation.assignSource (p.modulation.findTarget ("space"), fxmod::sourceLfo1, false);
          p.modulation.assignSource (p.modulation.findTarget ("level1"), fxmod::sourceLfo2, false);
          for (auto* id : { "lfo1Rate", "lfo2Rate", "lfo2Depth", "modEnd_space", "modEnd_level1", "space", "level1" })
              setNormalised (p, id, notANumber);
      } },
    { "every parameter NaN",            48000.0,   512,   hotTone,       false, [] (MorvaneFXProcessor& p) { setEveryParameter (p, notANumber); } },
    { "every parameter plus infinity",  48000.0,   512,   hotTone,       false, [] (MorvaneFXProcessor& p) { setEveryParameter (p, infinity); } },
    { "every parameter minus infinity", 48000.0,   512,   hotTone,       false, [] (MorvaneFXProcessor& p) { setEveryParameter (p, -infinity); } },
    { "a state of NaN values",          48000.0,   512,   hotTone,       true,  [] (MorvaneFXProcessor& p) { restoreStateWithEveryValue (p, "nan"); } },
    { "a state of infinite values",     48000.0,   512,   hotTone,       true,  [] (MorvaneFXProcessor& p) { restoreStateWithEveryValue (p, "-inf"); } },
};

/** A case's name as a test name: letters and digits, the rest as underscores. */
std::string caseName (const ::testing::TestParamInfo<HostileCase>& param)
{
    std::string name;
    for (const char* c = param.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}
} // namespace

class HostileHost : public ::testing::TestWithParam<HostileCase> {};

TEST_P (HostileHost, SurvivesAndRecovers)
{
    const auto& c = GetParam();
    ProcessorHarness host (c.sampleRate, c.blockSize);

    // At least a quarter of a second of hostility and a second of sane audio after it, in whole blocks.
    const auto blocksFor = [&] (double seconds, int least)
    {
        return std::max (least, (int) std::ceil (seconds * c.sampleRate / c.blockSize)) * c.blockSize;
    };

    std::vector<float> sane;
    for (auto* parameter : host->getParameters())
        sane.push_back (parameter->getValue());

    if (c.frozen)
        for (auto* id : { "freeze", "freeze2", "freeze3", "freeze4" })
            host.set (id, 1.0f);

    if (c.spoil != nullptr)
        c.spoil (*host);

    const auto hostile = host.renderFunction (blocksFor (0.25, 2), c.input);
    expectSafeOutput (hostile, ceilingGain (*host), limiterOn (*host), "hostile stretch");

    // The host behaves again: every parameter back where it was, the input a quiet tone.
    const auto parameters = host->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (sane[(size_t) i]);

    const int saneLength = blocksFor (1.0, 3);
    const auto after = host.renderFunction (saneLength, tone);
    expectSafeOutput (after, dbToGain (-0.3f), true, "sane stretch");

    // The tone (0.25) comes through again: no stage stuck at NaN or at silence.
    for (const auto& channel : after)
        EXPECT_GT (testsupport::peakBetween (channel, saneLength - saneLength / 4, saneLength), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Cases, HostileHost, ::testing::ValuesIn (hostileCases), caseName);

TEST (HostileHostTiming, BlocksBeforePreparationStayUnderTheCeiling)
{
    // A host that processes before preparing: there is no look-ahead yet, but the ceiling holds all the same.
    MorvaneFXProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, hotTone (i)), buffer.setSample (1, i, -hotTone (i));

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    const float ceiling = dbToGain (-0.3f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_LE (std::abs (buffer.getSample (channel, i)), ceiling) << channel << " " << i;

    EXPECT_GT (buffer.getMagnitude (0, 0, 64), 0.9f * ceiling) << "held at the ceiling, not silenced";
}

TEST (HostileHostThreads, ParametersAndStatesChangedWhileProcessing)
{
    // A host that automates from its own thread and restores states while the audio thread runs, with some
    // of its values not numbers at all.
    ProcessorHarness host (48000.0, 256);
    host.set ("freeze", 1.0f);
    host.set ("delayOn", 1.0f);

    juce::MemoryBlock state;
    host->getStateInformation (state);

    std::atomic<bool> done { false };
    std::thread automation ([&]
    {
        const auto parameters = host->getParameters();
        std::uint32_t step = 1;

        while (! done.load())
        {
            step = step * 1664525u + 1013904223u;
            auto* parameter = parameters[(int) (step >> 8) % parameters.size()];
            const float value = (step & 7u) == 0 ? notANumber : (float) (step >> 16) / 65536.0f;
            parameter->setValueNotifyingHost (value);

            if ((step & 63u) == 0)
                host->setStateInformation (state.getData(), (int) state.getSize());

            std::this_thread::yield();
        }
    });

    const auto output = host.renderFunction (48000, hotTone);
    done.store (true);
    automation.join();

    expectSafeOutput (output, 0.0f, false, "while automated"); // the limiter may be switched off here
}
