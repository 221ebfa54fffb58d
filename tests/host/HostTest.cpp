/*
 * Checks what a host sees of the built plug-in: its description, parameters, bus layouts, saved
 * state, latency and sound, in VST3 and, for the manifest and the bounce, in LV2. Tests on the
 * fixture share one way of loading, at 48 kHz in blocks of 512; the others load for themselves
 * because they need another rate, block size or format, or must decide when an instance ends. For
 * audio, a buffer is filled, host::render overwrites it with the output, and the result is
 * collected and measured. Parameter values are set and read normalised, from 0 to 1.
 */
#include <gtest/gtest.h>

#include "PluginHost.h"
#include "support/BusyProcessors.h"

#include <algorithm>
#include <cstring>

namespace
{
// GoogleTest builds a new fixture for each test, so a parameter or layout changed in one test does
// not reach the next.
struct Vst3Host : testing::Test
{
    // A fatal failure here makes GoogleTest skip the test body, so the bodies use plugin without a
    // null check.
    void SetUp() override
    {
        juce::String error;
        plugin = host::loadVst3 (48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // Runs after a failed SetUp too, when plugin is still null.
    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

using Set = juce::AudioChannelSet;

// Exactly one input and one output bus, so that a case can be written as a pair of channel sets.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST_F (Vst3Host, LoadsWithItsNameAndFixedProperties)
{
    const auto description = host::describeVst3();
    EXPECT_EQ (description.name, "Morvane FX");
    EXPECT_EQ (description.manufacturerName, "Tallowen");
    EXPECT_FALSE (description.isInstrument);

    EXPECT_EQ (plugin->getName(), "Morvane FX");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    // Its single program is its state, not a preset to pick: the host is offered no (blank) program.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_EQ (host::vst3ProgramNames (*plugin).size(), 0) << "a program list was published";
    EXPECT_EQ (plugin->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (plugin->getMainBusNumOutputChannels(), 2);

    // Frozen layers ring on for as long as FREEZE is held: a VST3 host is told the tail is endless.
    EXPECT_TRUE (std::isinf (plugin->getTailLengthSeconds()));
}

TEST_F (Vst3Host, Shows485ParametersInTheirFixedOrder)
{
    const auto all = plugin->getParameters();
    // Guards the indexing below. More than 485 is allowed because the wrapper appends parameters
    // of its own.
    ASSERT_GE (all.size(), 485);

    // Positions count from 1 while the array counts from 0: position 485 is read from all[484]. A
    // parameter inserted or removed anywhere shifts the anchors after it.
    struct Anchor { int position; const char* name; };
    const Anchor anchors[] = {
        { 1, "Freeze 1" }, { 5, "Freeze Mode" }, { 9, "Drift 1" }, { 24, "Reverb Mix" }, { 39, "Limiter On" },
        { 40, "LFO1 Shape" }, { 105, "Input Pitch Smooth" }, { 106, "Reverb Mix Mod Range" }, { 133, "Pan 1" },
        { 141, "Orbit" }, { 146, "Reverb Mix Range Start" }, { 208, "Orbit Sens" }, { 211, "Mute 1" },
        { 219, "Filter 1 Type" }, { 243, "Orbit Pause" }, { 256, "Shimmer Chorus Filter" }, { 269, "Macro" },
        { 270, "Tail Mod Range" }, { 485, "ENV4 Division Range End" },
    };

    for (const auto& a : anchors)
        EXPECT_EQ (all[a.position - 1]->getName (100), juce::String (a.name)) << "position " << a.position;

    // The suffix is matched with its leading space: "Reverb Mix Mod Range" counts, "Reverb Mix
    // Range Start" does not. The total covers the parameters that lie between the anchors.
    int modRanges = 0;
    for (int i = 0; i < 485; ++i)
        modRanges += all[i]->getName (100).endsWith (" Mod Range") ? 1 : 0;

    EXPECT_EQ (modRanges, 107);

    // After the plug-in's own 485 come only the VST3 wrapper's: its bypass switch and the parameters
    // through which VST3 hosts deliver MIDI controllers (which MIDI learn needs).
    for (int i = 485; i < all.size(); ++i)
    {
        const auto name = all[i]->getName (100);
        EXPECT_TRUE (name == "Bypass" || name.startsWith ("MIDI CC")) << i << " " << name;
    }
}

TEST_F (Vst3Host, ValueTextsAndTypedValues)
{
    // Index 37 is position 38. The name is asserted first, so a shifted order stops the test here
    // instead of showing up as a wrong text of some other parameter.
    auto* volume = plugin->getParameters()[37];
    ASSERT_EQ (volume->getName (100), "Volume");
    EXPECT_EQ (volume->getText (0.0f, 100), "-inf dB");
    EXPECT_EQ (volume->getText (volume->getDefaultValue(), 100), "0.0 dB");

    auto* pan1 = plugin->getParameters()[132];
    ASSERT_EQ (pan1->getName (100), "Pan 1");
    // Pan is centred at 0.5, so 0.25 lies halfway to the left and reads L50. Typing R50 goes the
    // other way and must land on 0.75.
    EXPECT_EQ (pan1->getText (0.25f, 100), "L50");
    EXPECT_NEAR (pan1->getValueForText ("R50"), 0.75f, 1.0e-4f);
}

TEST_F (Vst3Host, AcceptsAndRefusesBusLayouts)
{
    // JUCE wants bus layouts changed while the plug-in is not prepared to play, and loading has
    // left it ready to run.
    plugin->releaseResources();

    struct Case { Set input; Set output; bool accepted; const char* what; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, "mono to mono" },
        { Set::mono(), Set::stereo(), true, "mono to stereo" },
        { Set::stereo(), Set::stereo(), true, "stereo to stereo" },
        { Set::stereo(), Set::mono(), false, "stereo to mono" },
        { Set::stereo(), Set::create5point1(), false, "5.1 output" },
    };

    // The cases share one instance, so each request starts from the layout that was accepted last;
    // a refusal is reported by the return value.
    for (const auto& c : cases)
        EXPECT_EQ (plugin->setBusesLayout (layoutOf (c.input, c.output)), c.accepted) << c.what;

    // After the refusals an ordinary stereo layout must still be taken.
    EXPECT_TRUE (plugin->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
}

TEST_F (Vst3Host, StateMovesToASecondInstance)
{
    // Pairs of zero-based index and normalised value. Index 268 is position 269, the Macro, and
    // 484 is the last of the plug-in's own parameters.
    const std::pair<int, float> changes[] = { { 9, 0.3f }, { 25, 0.77f }, { 141, 1.0f }, { 268, 0.42f }, { 484, 0.2f } };

    for (auto [index, value] : changes)
        plugin->getParameters()[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    juce::String error;
    auto second = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());

    // Values are compared as the host shows them: the state holds each value snapped to its step.
    for (auto [index, value] : changes)
    {
        const auto* original = plugin->getParameters()[index];
        const auto* copy = second->getParameters()[index];
        EXPECT_EQ (copy->getText (copy->getValue(), 100), original->getText (original->getValue(), 100)) << original->getName (100);
        // Equal texts alone would also pass if both instances had stayed at their defaults; this
        // shows that the requested value arrived. The tolerance leaves room for the snapping to a
        // step.
        EXPECT_NEAR (copy->getValue(), value, 0.01f) << original->getName (100);
    }

    second->releaseResources();
}

TEST (Lv2Bundle, ManifestNamesThePluginByItsAbsoluteUri)
{
    const auto manifest = host::lv2Bundle().getChildFile ("manifest.ttl");
    ASSERT_TRUE (manifest.existsAsFile()) << manifest.getFullPathName();
    // The angle brackets make this a match of the whole URI, so a longer one that merely begins
    // the same way does not pass.
    EXPECT_TRUE (manifest.loadFileAsString().contains ("<" MORVANE_LV2_URI ">"));
}

TEST (Vst3HostAudio, ReportsLatencyPerSampleRateAndDelaysAnImpulseByIt)
{
    struct Case { double rate; int latency; };

    // The latencies are just under 5 ms at each rate: 239 / 48000 is 4.98 ms and 479 / 96000 is
    // 4.99 ms.
    for (const auto& c : { Case { 44100.0, 219 }, Case { 48000.0, 239 }, Case { 96000.0, 479 } })
    {
        juce::String error;
        auto plugin = host::loadVst3 (c.rate, 256, error);
        ASSERT_NE (plugin, nullptr) << error;

        // The plug-in learns its rate when the host activates it and announces the latency then.
        host::pumpMessages();
        EXPECT_EQ (plugin->getLatencySamples(), c.latency) << c.rate;

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Stays -1 if the impulse does not come out within the 8 blocks, which then fails the
        // comparison below.
        int arrival = -1;

        for (int block = 0; block < 8 && arrival < 0; ++block)
        {
            buffer.clear();
            // The first block is silent, so the impulse sits at sample 256 + 10 = 266 of the
            // stream, and at 48 kHz it is due at 266 + 239 = 505, which is sample 249 of the same
            // block.
            if (block == 1)
                buffer.setSample (0, 10, 0.5f), buffer.setSample (1, 10, 0.5f);

            host::render (*plugin, buffer, midi);

            // Half the impulse's height is the threshold, so quieter sound around it is not taken
            // for the arrival. Both loops stop at the first hit.
            for (int i = 0; i < 256 && arrival < 0; ++i)
                if (std::abs (buffer.getSample (0, i)) > 0.25f)
                    arrival = block * 256 + i;
        }

        EXPECT_EQ (arrival, 256 + 10 + c.latency) << c.rate;
        plugin->releaseResources();
    }
}

namespace
{
/** Renders seconds of a mono signal (both channels) through a loaded plug-in and returns the left output. */
std::vector<float> renderSignal (juce::AudioPluginInstance& plugin, double rate, double seconds, const std::function<float (int)>& signal)
{
    // Must not exceed the block size the plug-in was loaded with; the callers load with 512.
    constexpr int block = 512;
    const int total = (int) (seconds * rate);
    std::vector<float> out ((size_t) total);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += block)
    {
        // The last block may be short: one second at 48 kHz is 93 blocks of 512 and a rest of 384.
        // The buffer shrinks to it without being reallocated.
        const int n = std::min (block, total - start);
        buffer.setSize (2, n, false, false, true);
        // The signal counts from 0 again in each call. Half a second of 440 Hz is 220 whole
        // periods, so a tone continued by a second call has no jump in phase.
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, signal (start + i)), buffer.setSample (1, i, signal (start + i));
        host::render (plugin, buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }

    return out;
}

} // namespace

TEST_F (Vst3Host, StateRoundTripThroughTheHostIsByteIdentical)
{
    const std::pair<int, float> changes[] = { { 9, 0.3f }, { 25, 0.77f }, { 100, 0.6f }, { 268, 0.42f }, { 484, 0.2f } };
    for (auto [index, value] : changes)
        plugin->getParameters()[index]->setValueNotifyingHost (value);

    juce::MemoryBlock first;
    plugin->getStateInformation (first);
    ASSERT_GT (first.getSize(), 0u);

    juce::String error;
    auto second = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Stricter than comparing shown values: a value that moves when loaded and saved again, or
    // entries written in another order, would fail here.
    EXPECT_EQ (again, first);
    second->releaseResources();
}

TEST (Vst3HostState, AStateWithAFrozenLayerPlaysAfterAReload)
{
    constexpr double rate = 48000.0;
    const auto tone = [] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate); };
    const auto silence = [] (int) { return 0.0f; };
    juce::MemoryBlock state;

    {
        juce::String error;
        auto plugin = host::loadVst3 (rate, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        // With the reverb off, its tail cannot be mistaken for the frozen layer.
        host::parameterNamed (*plugin, "Reverb On")->setValueNotifyingHost (0.0f);

        renderSignal (*plugin, rate, 0.5, tone);
        host::parameterNamed (*plugin, "Freeze 1")->setValueNotifyingHost (1.0f);
        renderSignal (*plugin, rate, 0.5, tone);
        // The input has stopped, so what sounds in the second half of this second is held by the
        // layer. Without this check a silent result after the reload could not be blamed on the
        // state.
        const auto heard = renderSignal (*plugin, rate, 1.0, silence);
        ASSERT_GT (host::amplitudeAt (heard, 24000, 48000, 440.0, rate), 0.05);

        plugin->getStateInformation (state);
        // The first instance ends with this scope, and the saved state is all that passes to the
        // next one.
        plugin->releaseResources();
    }

    // A new session: the plug-in is loaded, given the project's state and played with no input.
    juce::String error;
    auto plugin = host::loadVst3 (rate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (host::parameterNamed (*plugin, "Freeze 1")->getValue(), 1.0f);

    const auto out = renderSignal (*plugin, rate, 2.0, silence);
    EXPECT_GT (host::amplitudeAt (out, 48000, 96000, 440.0, rate), 0.05);
    // 330 Hz was not in the tone. A low level there tells the restored 440 Hz from noise or
    // broadband sound.
    EXPECT_LT (host::amplitudeAt (out, 48000, 96000, 330.0, rate), 0.01);
    plugin->releaseResources();
}

namespace
{
/** A project played through the loaded VST3 at 96 kHz in blocks of 128: a chirp with noise, the four layers
    frozen one after another and the second released and pressed again, in the given mode per block. Returns
    both channels of the output. */
std::vector<float> playProject (juce::AudioPluginInstance& plugin, const std::function<bool (int block)>& offlineAt)
{
    constexpr double rate = 96000.0;
    constexpr int block = 128;
    // 2.5 s are 240000 samples, exactly 1875 blocks of 128, so no short block is needed at the
    // end.
    const int total = (int) (2.5 * rate);
    std::vector<float> out;
    out.reserve (2 * (size_t) total);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0, index = 0; start < total; start += block, ++index)
    {
        const double t = start / rate;
        for (int layer = 0; layer < 4; ++layer)
        {
            // The layers freeze at 0.1, 0.35, 0.6 and 0.85 s. Layer 1, counted from 0, is let go
            // from 1.4 to 1.6 s and then frozen anew.
            const bool on = t >= 0.1 + 0.25 * layer && ! (layer == 1 && t >= 1.4 && t < 1.6);
            host::parameterNamed (plugin, "Freeze " + juce::String (layer + 1))->setValueNotifyingHost (on ? 1.0f : 0.0f);
        }

        for (int i = 0; i < block; ++i)
        {
            const int at = start + i;
            // The unsigned product wraps, which makes the noise a function of the position alone:
            // every run gets the same input. The upper 24 bits scale to 0 up to 1, then to about
            // -0.025 to 0.025.
            const auto hash = (std::uint32_t) at * 2654435761u;
            // The phase grows with the square of time, so the pitch rises from 200 Hz at the start
            // to 450 Hz at 2.5 s.
            const float x = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 50.0 * at / rate) * at / rate)
                            + 0.05f * ((float) (hash >> 8) / 16777216.0f - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        plugin.setNonRealtime (offlineAt (index));
        host::render (plugin, buffer, midi);

        // The result is not interleaved by sample: 128 left samples are followed by 128 right
        // ones, block after block.
        for (int channel = 0; channel < 2; ++channel)
            out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + block);
    }

    return out;
}
} // namespace

// A DAW bounces faster than real time in the VST3 offline process mode, and an LV2 host marks it on the
// free-wheeling port: in either format the same project bounced twice, with every processor kept busy, must
// give the same bits. Played live with a bounce in the middle (the mode switched between blocks while layers
// sound and workers hold frames), it must play through.
TEST (HostAudio, AnOfflineBounceIsTheSameEveryTimeInEitherFormat)
{
    struct Format
    {
        const char* name;
        std::unique_ptr<juce::AudioPluginInstance> (*load) (double, int, juce::String&);
    };

    for (const auto& format : { Format { "VST3", host::loadVst3 }, Format { "LV2", host::loadLv2 } })
    {
        SCOPED_TRACE (format.name);
        std::vector<std::vector<float>> bounces;

        {
            // Lives for both bounces and ends before the live pass.
            const testsupport::BusyProcessors busy;

            for (int run = 0; run < 2; ++run)
            {
                juce::String error;
                auto plugin = format.load (96000.0, 128, error);
                ASSERT_NE (plugin, nullptr) << error;
                // The plug-in comes loaded and prepared, so it is released and prepared again to
                // have the offline mode in force from the start.
                plugin->releaseResources();
                plugin->setNonRealtime (true);
                plugin->prepareToPlay (96000.0, 128);
                bounces.push_back (playProject (*plugin, [] (int) { return true; }));
                plugin->releaseResources();
            }
        }

        // Two silent bounces would also be identical, so the first must contain sound.
        ASSERT_GT (*std::max_element (bounces[0].begin(), bounces[0].end()), 0.05f);
        // Bytes are compared, not numbers, so even a zero of the other sign counts as a
        // difference.
        EXPECT_TRUE (std::memcmp (bounces[0].data(), bounces[1].data(), bounces[0].size() * sizeof (float)) == 0);

        juce::String error;
        auto plugin = format.load (96000.0, 128, error);
        ASSERT_NE (plugin, nullptr) << error;
        // Blocks 900 to 1299 run from 1.2 s to about 1.73 s, so the second layer's release and new
        // freeze both fall into the offline stretch.
        const auto live = playProject (*plugin, [] (int index) { return index >= 900 && index < 1300; });
        plugin->releaseResources();
        EXPECT_EQ (live.size(), bounces[0].size());
    }
}
