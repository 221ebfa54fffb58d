// The two meanings MIDI has beyond setting a value: a CC on a modulated parameter moves its modulation
// window, and a learned note or CC on ORBIT starts it, pauses it or (held) stops it.

#include <gtest/gtest.h>

#include "processor/MidiTestSupport.h"
#include "support/ProcessorHarness.h"
#include "support/TemporaryHome.h"

using namespace miditest;

namespace
{
struct LearnedProcessor
{
    explicit LearnedProcessor (int blockSize = 256) : host (48000.0, blockSize) {}

    void load (const char* children)
    {
        const auto map = juce::parseXML (juce::String ("<MidiLearn>") + children + "</MidiLearn>");
        host->midiLearn.loadFromXml (map.get());
    }

    void send (std::initializer_list<std::pair<int, juce::MidiMessage>> events, int numSamples = -1)
    {
        auto midi = buffer (events);
        host.processMidi (midi, numSamples);
    }

    juce::RangedAudioParameter* parameter (const juce::String& id) { return host->parameters.getParameter (id); }
    void set (const char* id, float value) { host.set (id, value); }

    TemporaryHome home;
    testsupport::ProcessorHarness host;
};
} // namespace

TEST (MidiLearnControllerHook, ACcOnAModulatedParameterMovesItsWindow)
{
    LearnedProcessor p;
    p.load (R"(<CC param="space" cc="7"/>)");
    const int target = p.host->modulation.findTarget ("space");
    auto* start = p.parameter ("space");
    auto* end = p.parameter ("modEnd_space");

    // Without modulation the CC simply sets the knob.
    p.send ({ { 0, cc (7, 127) } });
    EXPECT_FLOAT_EQ (start->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (end->getValue(), 1.0f);

    p.host->modulation.assignSource (target, fxmod::sourceLfo1, false);

    struct Case { const char* what; bool rangeSlot; float fromStart, fromEnd; int value; float toStart, toEnd; };
    const Case cases[] = {
        // Without a range source the CC slides the window along, keeping its width and direction.
        { "ascending, CC 0", false, 0.2f, 0.6f, 0, 0.0f, 0.4f },
        { "ascending, CC 127", false, 0.2f, 0.6f, 127, 0.6f, 1.0f },
        { "descending, CC 0", false, 0.6f, 0.2f, 0, 0.4f, 0.0f },
        { "descending, CC 127", false, 0.6f, 0.2f, 127, 1.0f, 0.6f },
        { "full width stays", false, 0.0f, 1.0f, 90, 0.0f, 1.0f },
        // With a range source the CC opens the window around its centre.
        { "range, CC 0 collapses", true, 0.3f, 0.7f, 0, 0.5f, 0.5f },
        { "range, CC 127 opens fully", true, 0.3f, 0.7f, 127, 0.0f, 1.0f },
        { "range, descending", true, 0.7f, 0.3f, 127, 1.0f, 0.0f },
        { "range, off centre", true, 0.1f, 0.3f, 127, 0.0f, 0.4f },
    };

    for (const auto& c : cases)
    {
        p.host->modulation.assignSlot (target, fxmod::slotRange, c.rangeSlot ? fxmod::sourceLfo2 : fxmod::sourceNone, false);
        start->setValueNotifyingHost (c.fromStart);
        end->setValueNotifyingHost (c.fromEnd);

        HostListener listener (*p.host);
        p.send ({ { 30, cc (7, c.value) } });

        EXPECT_NEAR (start->getValue(), c.toStart, 1.0e-3f) << c.what;
        EXPECT_NEAR (end->getValue(), c.toEnd, 1.0e-3f) << c.what;
        EXPECT_EQ (listener.valuesOf (start).size(), 1u) << c.what << ": the host hears of the start";
        EXPECT_EQ (listener.valuesOf (end).size(), 1u) << c.what << ": and of the end";
    }
}

TEST (MidiLearnControllerHook, ACollapsedWindowRemembersItsDirection)
{
    LearnedProcessor p;
    p.load (R"(<CC param="level2" cc="8"/>)");
    const int target = p.host->modulation.findTarget ("level2");
    auto* start = p.parameter ("level2");
    auto* end = p.parameter ("modEnd_level2");

    p.host->modulation.assignSource (target, fxmod::sourceEnv1, false);
    p.host->modulation.assignSlot (target, fxmod::slotRangeEnd, fxmod::sourceMacro, false);
    start->setValueNotifyingHost (0.7f);
    end->setValueNotifyingHost (0.3f);

    p.send ({ { 0, cc (8, 0) } });
    EXPECT_NEAR (start->getValue(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (end->getValue(), 0.5f, 1.0e-3f);

    // Opened again, the start goes up and the end down, as before the collapse.
    p.send ({ { 0, cc (8, 127) } });
    EXPECT_NEAR (start->getValue(), 1.0f, 1.0e-3f);
    EXPECT_NEAR (end->getValue(), 0.0f, 1.0e-3f);

    // A run of CC values lands where the last one says, without rounding creeping in.
    for (int value = 0; value <= 127; ++value)
        p.send ({ { 0, cc (8, value) } });
    for (int value = 127; value >= 64; --value)
        p.send ({ { 0, cc (8, value) } });

    EXPECT_NEAR (start->getValue(), 0.5f + 0.5f * 64.0f / 127.0f, 1.0e-3f);
    EXPECT_NEAR (end->getValue(), 0.5f - 0.5f * 64.0f / 127.0f, 1.0e-3f);
}

//==============================================================================
namespace
{
/** ORBIT with a learned note, driven by blocks of one size at 48 kHz; records in which block (and so at which
    sample) the host heard ORBIT and ORBIT PAUSE change. */
struct OrbitNote : LearnedProcessor
{
    static constexpr int note = 50;
    static constexpr int halfSecond = 24000;

    explicit OrbitNote (int blockSizeToUse) : LearnedProcessor (blockSizeToUse), blockSize (blockSizeToUse)
    {
        host.playHead.hasPosition = false;
        load (R"(<Note param="orbit" note="50"/>)");
        orbit = parameter ("orbit");
        pause = parameter ("orbitPause");
    }

    bool orbitOn() { return orbit->getValue() > 0.5f; }
    bool paused() { return pause->getValue() > 0.5f; }

    /** Plays blocks up to the absolute sample given; the event (if any) lands at its sample in its block. */
    void playTo (int sample, const juce::MidiMessage* event = nullptr)
    {
        while (now + blockSize <= sample)
            block ({});

        if (event != nullptr)
            block ({ { sample - now, *event } });
    }

    void block (std::initializer_list<std::pair<int, juce::MidiMessage>> events)
    {
        const bool wasOn = orbitOn(), wasPaused = paused();
        send (events, blockSize);
        if (wasOn != orbitOn())
            orbitChanges.push_back (now);
        if (wasPaused != paused())
            pauseChanges.push_back (now);
        now += blockSize;
    }

    /** The block start of the first block whose end reaches the given sample. */
    int blockReaching (int sample) const { return (sample - 1) / blockSize * blockSize; }

    int blockSize;
    int now = 0;
    juce::RangedAudioParameter* orbit = nullptr;
    juce::RangedAudioParameter* pause = nullptr;
    std::vector<int> orbitChanges, pauseChanges;
};
} // namespace

TEST (MidiLearnOrbitNote, PressStartsAStoppedOrbitAtOnce)
{
    for (int blockSize : { 32, 1024 })
    {
        OrbitNote p (blockSize);
        const auto on = noteOn (OrbitNote::note), off = noteOff (OrbitNote::note);

        p.playTo (3000, &on);
        EXPECT_TRUE (p.orbitOn()) << blockSize;
        EXPECT_EQ (p.orbitChanges, std::vector<int> { p.blockReaching (3001) }) << blockSize;

        p.playTo (60000, &off);
        p.playTo (70000);
        EXPECT_TRUE (p.orbitOn()) << blockSize << ": a release does nothing";
        EXPECT_TRUE (p.pauseChanges.empty()) << blockSize;
    }
}

TEST (MidiLearnOrbitNote, ShortPressOnARunningOrbitTogglesPauseAtTheRelease)
{
    struct Case { int blockSize; int heldSamples; };
    const Case cases[] = { { 32, 100 }, { 32, OrbitNote::halfSecond - 1 }, { 1024, 5000 }, { 1024, OrbitNote::halfSecond - 1 } };

    for (const auto& c : cases)
    {
        OrbitNote p (c.blockSize);
        p.set ("orbit", 1.0f);
        const auto on = noteOn (OrbitNote::note), off = noteOff (OrbitNote::note);
        const int press = 10007;

        p.playTo (press, &on);
        EXPECT_TRUE (p.orbitChanges.empty()) << c.blockSize << ": nothing changes at the press";

        p.playTo (press + c.heldSamples, &off);
        EXPECT_EQ (p.pauseChanges, std::vector<int> { p.blockReaching (press + c.heldSamples + 1) })
            << c.blockSize << ", held " << c.heldSamples;
        EXPECT_TRUE (p.paused());

        p.playTo (press + 3 * OrbitNote::halfSecond);
        EXPECT_TRUE (p.orbitOn()) << c.blockSize << ", held " << c.heldSamples;
        EXPECT_TRUE (p.orbitChanges.empty());

        // The next short press ends the pause.
        p.playTo (press + 4 * OrbitNote::halfSecond, &on);
        p.playTo (press + 4 * OrbitNote::halfSecond + 50, &off);
        EXPECT_FALSE (p.paused());
    }
}

TEST (MidiLearnOrbitNote, HoldingHalfASecondStopsOrbitInTheBlockThatReachesIt)
{
    struct Case { int blockSize; int press; };
    const Case cases[] = { { 32, 10007 }, { 32, 9984 }, { 1024, 10007 }, { 1024, 10240 } };

    for (const auto& c : cases)
    {
        OrbitNote p (c.blockSize);
        p.set ("orbit", 1.0f);
        const auto on = noteOn (OrbitNote::note), off = noteOff (OrbitNote::note);

        p.playTo (c.press, &on);
        p.playTo (c.press + 2 * OrbitNote::halfSecond, &off);
        p.playTo (c.press + 3 * OrbitNote::halfSecond);

        // Not at the release: in the first block whose end lies half a second after the press.
        EXPECT_EQ (p.orbitChanges, std::vector<int> { p.blockReaching (c.press + OrbitNote::halfSecond) })
            << c.blockSize << ", press at " << c.press;
        EXPECT_FALSE (p.orbitOn());
        EXPECT_TRUE (p.pauseChanges.empty()) << "the release after the hold does nothing";
    }

    // A release at exactly half a second counts as a hold, wherever it falls in its block.
    for (int blockSize : { 32, 1024 })
    {
        OrbitNote p (blockSize);
        p.set ("orbit", 1.0f);
        const auto on = noteOn (OrbitNote::note), off = noteOff (OrbitNote::note);
        const int press = 777;

        p.playTo (press, &on);
        p.playTo (press + OrbitNote::halfSecond, &off);
        p.playTo (press + 2 * OrbitNote::halfSecond);
        EXPECT_FALSE (p.orbitOn()) << blockSize;
        EXPECT_TRUE (p.pauseChanges.empty()) << blockSize;
    }
}

TEST (MidiLearnOrbitNote, TriggerModeTogglesOnEveryPressAndAControllerActsAsANote)
{
    OrbitNote p (256);
    p.set ("orbitMode", 2.0f); // TRIGGER
    const auto on = noteOn (OrbitNote::note), off = noteOff (OrbitNote::note);

    const bool expected[] = { true, false, true };
    int sample = 1000;

    for (bool orbitAfter : expected)
    {
        p.playTo (sample, &on);
        EXPECT_EQ (p.orbitOn(), orbitAfter);
        p.playTo (sample + 40000, &off);
        EXPECT_EQ (p.orbitOn(), orbitAfter) << "a release does nothing";
        sample += 50000;
    }

    // A CC learned on ORBIT presses at 64 and releases below: a running ORBIT pauses on a short press.
    OrbitNote q (256);
    q.load (R"(<CC param="orbit" cc="80"/>)");
    q.set ("orbit", 1.0f);
    const auto down = cc (80, 127), up = cc (80, 0);
    q.playTo (5000, &down);
    q.playTo (6000, &up);
    EXPECT_TRUE (q.paused());
    EXPECT_TRUE (q.orbitOn());
}
