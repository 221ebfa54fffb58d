// The editor as a DAW opens it: the built VST3 creates its window inside the host's, switches between its
// compact and full views at a click of the user's pointer, and closes, while the host's processing thread
// renders on at a live pace all the while.

#include <gtest/gtest.h>

#include "HostScreen.h"
#include "PluginHost.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
using host::clickOnScreen;
using host::pumpUntil;

/** A DAW's processing thread: one block per block duration, counting what it allocates. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& pluginToRun)
        : plugin (pluginToRun), thread ([this] { run(); })
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };

    /** The most allocations any block in [from, to) made. */
    int mostAllocations (int from, int to) const
    {
        int most = 0;
        for (int i = juce::jmax (0, from); i < juce::jmin (to, (int) perBlock.size()); ++i)
            most = juce::jmax (most, perBlock[(size_t) i]);
        return most;
    }

private:
    void run()
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        std::minstd_rand random (19);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        const auto blockTime = std::chrono::microseconds (blockSize * 1000000 / 48000);
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, noise (random));

            {
                const testsupport::ScopedAllocationCount count;
                host::render (plugin, buffer, midi);
                const int index = blocks.load();
                if (index < (int) perBlock.size())
                    perBlock[(size_t) index] = (int) count.allocations();
            }

            ++blocks;
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<int> perBlock = std::vector<int> (100000, 0); // written by the thread, read after it stopped
    std::atomic<bool> running { true };
    std::thread thread;
};

/** The UI settings file that the plug-in's editors read, in the test's own settings folder. */
juce::File uiSettingsFile()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
        .getChildFile ("Morvane FX").getChildFile ("UISettings.xml");
}
} // namespace

TEST (Vst3HostEditor, OpensSwitchesViewsAndClosesWhileTheAudioRuns)
{
    juce::String error;
    auto plugin = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    uiSettingsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (uiSettingsFile().replaceWithText ("<MorvaneFXUISettings compact=\"1\"/>"));

    // Something to show: FREEZE 1 and 2 on, the layers playing under the editor's meters.
    plugin->getParameters()[0]->setValueNotifyingHost (1.0f);
    plugin->getParameters()[1]->setValueNotifyingHost (1.0f);

    // The host automating a knob: each change reaches the plug-in inside a block, on the processing thread.
    juce::AudioProcessorParameter* decay = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "Reverb Decay")
            decay = parameter;
    ASSERT_NE (decay, nullptr);

    const auto automate = [&]
    {
        for (int step = 0; step < 20; ++step)
        {
            decay->setValueNotifyingHost ((float) (step % 10) / 10.0f);
            pumpUntil ([] { return false; }, 50);
        }
    };

    AudioThread audio (*plugin);
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks > 40; }));

    // Counted from before the host's first parameter change: the first one on a processing thread allocates
    // nothing either.
    const int countFrom = audio.blocks;

    automate();
    const int editorOpened = audio.blocks;

    {
        const host::PluginWindow window (*plugin);
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);

        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 320 && editor->getHeight() == 512; }))
            << editor->getWidth() << " x " << editor->getHeight();

        // COMPACT sits at (286, 12, 20, 20) in the plug-in's window.
        const auto compactSwitch = editor->getScreenPosition() + juce::Point<int> (296, 22);
        int blocksBefore = audio.blocks;
        clickOnScreen (compactSwitch);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1160; })) << editor->getWidth();
        EXPECT_EQ (editor->getHeight(), 512);
        EXPECT_TRUE (uiSettingsFile().loadFileAsString().contains ("compact=\"0\""));
        EXPECT_GT (audio.blocks.load(), blocksBefore) << "the audio ran on while the view switched";

        // A second of the full view with its meters and timer running while the host automates a knob on it.
        automate();
        blocksBefore = audio.blocks;
        clickOnScreen (compactSwitch);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 320; })) << editor->getWidth();
        EXPECT_TRUE (uiSettingsFile().loadFileAsString().contains ("compact=\"1\""));
        EXPECT_GT (audio.blocks.load(), blocksBefore);
    }

    // The processor keeps working after its window closed.
    const int blocksAfterClose = audio.blocks;
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks > blocksAfterClose + 20; }));

    // A second editor opens as the first was left.
    {
        const host::PluginWindow window (*plugin);
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 320; }));
    }

    const int editorClosed = audio.blocks;
    audio.stop();
    EXPECT_GT (editorClosed - editorOpened, 50) << "the processing thread kept going";

    // Not one block allocated: under automation before the editor opened, and while it opened, switched
    // views under automation and closed.
    EXPECT_EQ (audio.mostAllocations (countFrom, editorOpened), 0) << "before the editor opened";
    EXPECT_EQ (audio.mostAllocations (editorOpened, editorClosed), 0) << "with the editor open";
    plugin->releaseResources();
}

TEST (Lv2HostEditor, OpensAndClosesWhileTheAudioRunsAndAnotherThreadSavesAndRestores)
{
    // What pluginval's editor tests do to the LV2, through this host's framework (whose embedding of a
    // plug-in's window survives a close right after a resize, as pluginval's does not).
    juce::String error;
    auto plugin = host::loadLv2 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    AudioThread audio (*plugin);
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks > 20; }));

    for (int round = 0; round < 3; ++round)
    {
        const host::PluginWindow window (*plugin);
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() > 0 && editor->getHeight() > 0; }));

        // A host thread saves the state, moves every parameter and restores the state while the editor shows.
        std::atomic<bool> restored { false };
        std::thread stateThread ([&] {
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            juce::Random random (round);
            for (auto* parameter : plugin->getParameters())
                parameter->setValue (random.nextFloat());
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        });
        EXPECT_TRUE (pumpUntil ([&] { return restored.load(); }, 10000));
        stateThread.join();

        // The last round closes at once, before the message loop has caught up with the opening.
        if (round < 2)
            pumpUntil ([] { return false; }, 300);
    }

    const int blocksAfterClose = audio.blocks;
    EXPECT_TRUE (pumpUntil ([&] { return audio.blocks > blocksAfterClose + 20; })) << "the audio ran on";
    audio.stop();
    plugin->releaseResources();
}
