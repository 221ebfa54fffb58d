// lv2file, Debian's command-line tool that applies an LV2 plug-in to a sound file, renders a file through the
// built LV2: such a host names its largest block as an option but does not promise to keep to it, and sets
// control ports only, so the plug-in plays at its defaults.

#include <gtest/gtest.h>

#include "PluginHost.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int lengthSamples = 96000;

float toneAt (int i) { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate); }

/** A folder of its own, removed with everything in it at the end. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-lv2file", {}, false);
};

bool writeTone (const juce::File& file)
{
    juce::AudioBuffer<float> tone (2, lengthSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < lengthSamples; ++i)
            tone.setSample (channel, i, toneAt (i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (tone, 0, lengthSamples);
}

bool readSound (const juce::File& file, juce::AudioBuffer<float>& sound)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr)
        return false;

    sound.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&sound, 0, (int) reader->lengthInSamples, 0, true, true);
}
} // namespace

TEST (Lv2OfflineTools, Lv2fileRendersAFileThroughThePlugIn)
{
    const auto tool = juce::File ("/usr/bin/lv2file");
    ASSERT_TRUE (tool.existsAsFile()) << "lv2file is not installed (tools/install-packages installs it)";

    // The bundle on a path without a space, as the tool's LV2 path.
    const ScratchFolder scratch;
    const auto plugins = scratch.folder.getChildFile ("lv2");
    ASSERT_TRUE (plugins.createDirectory());
    ASSERT_TRUE (host::lv2Bundle().copyDirectoryTo (plugins.getChildFile ("morvane-fx.lv2")));

    const auto in = scratch.folder.getChildFile ("in.wav"), out = scratch.folder.getChildFile ("out.wav");
    ASSERT_TRUE (writeTone (in));

    juce::ChildProcess lv2file;
    ASSERT_TRUE (lv2file.start (juce::StringArray { "env", "LV2_PATH=" + plugins.getFullPathName(), tool.getFullPathName(),
                                                    "-i", in.getFullPathName(), "-o", out.getFullPathName(), MORVANE_LV2_URI }));
    const auto said = lv2file.readAllProcessOutput();
    ASSERT_TRUE (lv2file.waitForProcessToFinish (120000)) << said;
    ASSERT_EQ (lv2file.getExitCode(), 0u) << said;

    juce::AudioBuffer<float> rendered;
    ASSERT_TRUE (readSound (out, rendered)) << said;
    ASSERT_EQ (rendered.getNumChannels(), 2);
    ASSERT_EQ (rendered.getNumSamples(), lengthSamples);

    // The tone came through the plug-in (its reverb and delay at their defaults), not past it.
    double difference = 0.0, level = 0.0;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < lengthSamples; ++i)
        {
            const auto sample = rendered.getSample (channel, i);
            ASSERT_TRUE (std::isfinite (sample)) << channel << ", " << i;
            level += (double) sample * sample;
            difference += std::pow ((double) sample - toneAt (i), 2.0);
        }
    }

    const auto rms = [] (double sum) { return std::sqrt (sum / (2.0 * lengthSamples)); };
    EXPECT_GT (rms (level), 0.05);
    EXPECT_GT (rms (difference), 0.05);
}
