// Plays the VST3 the way Ardour 7 does, through the plug-in's own interfaces: JUCE's hosting always hands
// a bus exactly as many channels as its arrangement, Ardour does not.

#include <gtest/gtest.h>

#include "Vst3DirectHost.h"

namespace
{
namespace Vst = Steinberg::Vst;

constexpr double rate = 48000.0;
constexpr int blockSize = 1024;

// Ardour's calls on the plug-in's component and processor are this host's order: buses activated, the
// track's arrangement set, the processor set up and activated (Ardour never calls setProcessing); its
// process data carries the channel count that the bus had when the plug-in was first described (two),
// whatever the arrangement.
using ArdourStyleHost = host::Vst3DirectHost;
using HostBus = host::Vst3Bus;
} // namespace

TEST (Vst3ArdourHost, ATrackArrangementReadsItsOwnChannelsOfTheBus)
{
    struct Case
    {
        const char* what;
        Vst::SpeakerArrangement input, output;
        int inputChannels, outputChannels;
    };

    // Ardour's mono track: a mono arrangement on a bus of two channels, the second an unconnected pin.
    const Case cases[] = {
        { "mono track, two-channel bus (Ardour)", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, 2, 2 },
        { "mono track, one-channel bus", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, 1, 2 },
        { "stereo track", Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, 2, 2 },
        { "mono track with a mono output on two channels", Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, 2, 2 },
    };

    constexpr double toneHz = 440.0, strayHz = 1000.0;
    const auto sine = [] (double hz, int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        auto plugin = host::loadVst3 (rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;

        ArdourStyleHost ardour (*plugin, blockSize);
        ASSERT_NE (ardour.processor, nullptr);
        ASSERT_TRUE (ardour.configure (c.input, c.output, rate));

        const auto arrangedInputs = Vst::SpeakerArr::getChannelCount (c.input);
        const auto arrangedOutputs = Vst::SpeakerArr::getChannelCount (c.output);
        HostBus input (c.inputChannels, blockSize), output (c.outputChannels, blockSize);
        std::vector<std::vector<float>> heard ((size_t) c.outputChannels);
        constexpr int blocks = 24;

        for (int block = 0; block < blocks; ++block)
        {
            // The arranged channels carry the tone; a channel beyond the arrangement carries another one,
            // which must not be heard, and the host's output channels hold stale samples.
            for (int ch = 0; ch < c.inputChannels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    input.channels[(size_t) ch][(size_t) i] = sine (ch < arrangedInputs ? toneHz : strayHz, block * blockSize + i);

            for (auto& channel : output.channels)
                std::fill (channel.begin(), channel.end(), 0.25f);

            ardour.process (input, output);

            for (size_t ch = 0; ch < heard.size(); ++ch)
                heard[ch].insert (heard[ch].end(), output.channels[ch].begin(), output.channels[ch].end());
        }

        const int from = blocks * blockSize / 2, to = blocks * blockSize;

        for (int ch = 0; ch < c.outputChannels; ++ch)
        {
            const auto& out = heard[(size_t) ch];

            if (ch < arrangedOutputs)
            {
                EXPECT_GT (host::amplitudeAt (out, from, to, toneHz, rate), 0.05) << "output " << ch;
                EXPECT_LT (host::amplitudeAt (out, from, to, strayHz, rate), 0.01) << "output " << ch;
            }
            else
            {
                EXPECT_TRUE (std::all_of (out.begin() + from, out.end(), [] (float x) { return x == 0.0f; })) << "output " << ch;
            }
        }
    }
}
