#include <gtest/gtest.h>

#include "Lv2Host.h"
#include "PluginHost.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <malloc.h>

namespace
{
using Type = host::Lv2Host::Type;

struct Lv2Plugin : testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (lv2.error().empty()) << lv2.error();
        ASSERT_EQ (lv2.parameters().size(), 485u);
    }

    /** Asks the plug-in for every value, in a block of its own. */
    void askForAll()
    {
        lv2.request();
        lv2.run (64);
    }

    const host::Lv2Host::Parameter& parameter (const std::string& symbol)
    {
        const auto* p = lv2.find (symbol);
        EXPECT_NE (p, nullptr) << symbol;
        return p != nullptr ? *p : lv2.parameters().front();
    }

    host::Lv2Host lv2 { 48000.0, 512 };
};

const char* nameOf (Type type)
{
    switch (type)
    {
        case Type::boolean: return "bool";
        case Type::integer: return "int";
        case Type::real:    return "float";
        case Type::other:   break;
    }

    return "other";
}

bool sameValue (float a, float b) { return std::abs (a - b) <= 1.0e-5f * std::max (1.0f, std::abs (b)); }

/** While it lives, the C library fills freed memory with a pattern: a plug-in that goes on using memory it has
    freed then crashes at once instead of reading what happens to be left there. */
struct ScribbleOverFreedMemory
{
    ScribbleOverFreedMemory() { mallopt (M_PERTURB, 0xa5); }
    ~ScribbleOverFreedMemory() { mallopt (M_PERTURB, 0); }
};
} // namespace

TEST_F (Lv2Plugin, DescribesEachParameterByItsTypeAndItsOwnRange)
{
    for (const auto& p : lv2.parameters())
    {
        SCOPED_TRACE (p.uri);
        EXPECT_NE (p.type, Type::other);
        EXPECT_FALSE (p.label.empty());
        // The symbol is the parameter's ID, the last part of the URI that sessions store.
        EXPECT_EQ (p.uri, MORVANE_LV2_URI ":" + p.symbol);
        EXPECT_LE (p.minimum, p.defaultValue);
        EXPECT_LE (p.defaultValue, p.maximum);
        EXPECT_LT (p.minimum, p.maximum);

        // Discrete parameters name each of their values; a value of an integer or on/off parameter
        // is a whole number within its range.
        if (p.type != Type::real)
        {
            ASSERT_FALSE (p.scalePoints.empty());
            EXPECT_EQ (p.scalePoints.front().first, p.minimum);
            EXPECT_EQ (p.scalePoints.back().first, p.maximum);
            EXPECT_EQ (p.scalePoints.size(), (size_t) (p.maximum - p.minimum) + 1);

            for (const auto& [value, label] : p.scalePoints)
                EXPECT_EQ (value, std::round (value)) << label;
        }

        if (p.type == Type::boolean)
            EXPECT_TRUE (p.minimum == 0.0f && p.maximum == 1.0f);
    }

    struct Case { const char* symbol; Type type; float defaultValue, minimum, maximum; };
    const Case cases[] = {
        { "freeze", Type::boolean, 0.0f, 0.0f, 1.0f },
        { "reverbOn", Type::boolean, 1.0f, 0.0f, 1.0f },
        { "freezeMode", Type::integer, 0.0f, 0.0f, 1.0f },
        { "orbitMode", Type::integer, 0.0f, 0.0f, 4.0f },
        { "orbitRate", Type::integer, 2.0f, 0.0f, 6.0f },
        { "fade", Type::real, 1.5f, 0.02f, 10.0f },
        { "delayTime", Type::real, 350.0f, 1.0f, 2000.0f },
        { "limiterCeiling", Type::real, -0.3f, -12.0f, 0.0f },
        { "pan1", Type::real, 0.0f, -100.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        const auto& p = parameter (c.symbol);
        EXPECT_EQ (p.type, c.type) << c.symbol << " is " << nameOf (p.type);
        EXPECT_FLOAT_EQ (p.defaultValue, c.defaultValue) << c.symbol;
        EXPECT_FLOAT_EQ (p.minimum, c.minimum) << c.symbol;
        EXPECT_FLOAT_EQ (p.maximum, c.maximum) << c.symbol;
    }

    const auto& orbitMode = parameter ("orbitMode");
    ASSERT_EQ (orbitMode.scalePoints.size(), 5u);
    EXPECT_EQ (orbitMode.scalePoints[3], std::make_pair (3.0f, std::string ("ONSET")));
}

TEST_F (Lv2Plugin, ReportsEveryValueToAHostThatAsks)
{
    // Nothing is reported before the host asks.
    lv2.run (64);
    for (const auto& p : lv2.parameters())
        EXPECT_EQ (lv2.report (p), nullptr) << p.uri;

    // Asked for everything, a new instance reports every parameter at its true default, as a value
    // of the parameter's own type.
    askForAll();

    for (const auto& p : lv2.parameters())
    {
        const auto* report = lv2.report (p);
        ASSERT_NE (report, nullptr) << p.uri;
        EXPECT_EQ (report->type, p.type) << p.uri << " reported as " << nameOf (report->type);
        EXPECT_TRUE (sameValue (report->value, p.defaultValue)) << p.uri << ": " << report->value << ", default " << p.defaultValue;
    }

    // What it runs on: FADE starts at 1.5 s in a range from 0.02 s, REVERB ON is on.
    ASSERT_NE (lv2.report (parameter ("fade")), nullptr);
    EXPECT_FLOAT_EQ (lv2.report (parameter ("fade"))->value, 1.5f);
    ASSERT_NE (lv2.report (parameter ("reverbOn")), nullptr);
    EXPECT_EQ (lv2.report (parameter ("reverbOn"))->value, 1.0f);

    // Asked for one parameter, it reports that one only, with a value the host set before.
    const auto& delayTime = parameter ("delayTime");
    lv2.set (delayTime, 1234.5f);
    lv2.request (&delayTime);
    lv2.run (64);

    for (const auto& p : lv2.parameters())
        EXPECT_EQ (lv2.report (p) != nullptr, &p == &delayTime) << p.uri;

    ASSERT_NE (lv2.report (delayTime), nullptr);
    EXPECT_NEAR (lv2.report (delayTime)->value, 1234.5f, 0.05f);
}

TEST_F (Lv2Plugin, EveryScalePointSelectsTheValueItNames)
{
    // The labels are the plug-in's own value texts, as its VST3 shows them at the same step.
    juce::String error;
    auto vst3 = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (vst3, nullptr) << error;

    std::map<juce::String, juce::AudioProcessorParameter*> vst3ByName;
    for (auto* p : vst3->getParameters())
        vst3ByName[p->getName (100)] = p;

    int discrete = 0;

    for (const auto& p : lv2.parameters())
    {
        if (p.scalePoints.empty())
            continue;

        ++discrete;
        auto* shown = vst3ByName[p.label];
        ASSERT_NE (shown, nullptr) << p.label;
        const auto steps = (float) (p.scalePoints.size() - 1);

        for (size_t i = 0; i < p.scalePoints.size(); ++i)
            EXPECT_EQ (shown->getText ((float) i / steps, 100).toStdString(), p.scalePoints[i].second) << p.uri;
    }

    EXPECT_GT (discrete, 60);
    vst3->releaseResources();

    // The host sets each discrete parameter in turn to each of its scale points and asks for it: it
    // reports back the value, and so the label, that the host chose. (One at a time from the defaults:
    // some switch others, as switching ORBIT ends an ORBIT PAUSE.)
    for (const auto& p : lv2.parameters())
    {
        for (const auto& [value, label] : p.scalePoints)
        {
            lv2.set (p, value);
            lv2.request (&p);
            lv2.run (32);

            const auto* report = lv2.report (p);
            ASSERT_NE (report, nullptr) << p.uri;
            EXPECT_EQ (report->value, value) << p.uri << " set to " << label;
        }

        lv2.set (p, p.defaultValue);
        lv2.run (32);
    }
}

TEST_F (Lv2Plugin, AnOnOffParameterSwitchesAtTheBlockTheHostSetsIt)
{
    const auto& freeze = parameter ("freeze");
    ASSERT_EQ (freeze.type, Type::boolean);

    // FREEZE 1 goes on in block 5 and off in block 9 of blocks of 100 samples: each block's report
    // (asked after the host's change) shows it switched in that block, with no value in between.
    for (int block = 0; block < 12; ++block)
    {
        if (block == 5 || block == 9)
            lv2.set (freeze, block == 5 ? 1.0f : 0.0f);

        lv2.request (&freeze);
        lv2.run (100);

        const auto* report = lv2.report (freeze);
        ASSERT_NE (report, nullptr) << block;
        EXPECT_EQ (report->type, Type::boolean);
        EXPECT_EQ (report->value, block >= 5 && block < 9 ? 1.0f : 0.0f) << "block " << block;
    }
}

TEST_F (Lv2Plugin, IsFiledAsAReverbAndDelayWithNoBlankPresetOrContact)
{
    const auto classes = lv2.pluginClasses();
    const auto has = [&] (const std::string& name)
    { return std::find (classes.begin(), classes.end(), "http://lv2plug.in/ns/lv2core#" + name) != classes.end(); };

    EXPECT_TRUE (has ("ReverbPlugin"));
    EXPECT_TRUE (has ("DelayPlugin"));

    // Its one program is its state, not a preset to pick; and it has no e-mail contact to give.
    EXPECT_TRUE (lv2.presets().empty());
    EXPECT_EQ (lv2.authorEmail(), "");
}

TEST (Lv2PluginAudio, RunsWithoutAllocatingAtAnyRateOrBlockLength)
{
    const int lengths[] = { 1, 2, 3, 64, 441, 512, 1000, 4095, 4096, 1 };

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        host::Lv2Host lv2 { rate, 4096 };
        ASSERT_TRUE (lv2.error().empty()) << lv2.error();
        const auto* freeze = lv2.find ("freeze");
        ASSERT_NE (freeze, nullptr);
        int block = 0;

        for (const auto length : lengths)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    lv2.input (channel)[i] = 0.25f * std::sin (0.01f * (float) (block * 4096 + i));

            // The host's messages go in before the block; the plug-in's answers come out in it.
            if (block == 3)
                lv2.set (*freeze, 1.0f);
            if (block % 2 == 1)
                lv2.request();

            long allocations = 0;
            {
                const testsupport::ScopedAllocationCount count;
                lv2.run (length);
                allocations = count.allocations();
            }

            EXPECT_EQ (allocations, 0) << rate << " Hz, block " << block << " of " << length << " samples";
            ++block;
        }
    }
}

namespace
{
/** The sound of a host's runs: a tone through the plug-in, with VOLUME turned down at one sample of the whole. */
struct RunsOfATone
{
    int runLength = 0, runs = 0, volumeDownAt = 0;

    /** Renders the runs in blocks of at most the given length; the allocations on this thread are counted. */
    std::vector<float> render (host::Lv2Host& lv2, int blockLength, long& allocations) const
    {
        const auto* volume = lv2.find ("volume");
        EXPECT_NE (volume, nullptr);
        std::vector<float> left;
        allocations = 0;

        for (int start = 0; start < runLength * runs && volume != nullptr;)
        {
            const auto length = std::min (blockLength, runLength - start % runLength);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    lv2.input (channel)[i] = 0.25f * std::sin (0.03f * (float) (start + i));

            if (volumeDownAt >= start && volumeDownAt < start + length)
                lv2.set (*volume, -20.0f, volumeDownAt - start);

            {
                const testsupport::ScopedAllocationCount count;
                lv2.run (length);
                allocations += count.allocations();
            }

            left.insert (left.end(), lv2.output (0), lv2.output (0) + length);
            start += length;
        }

        return left;
    }
};

float rms (const std::vector<float>& samples, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) samples[i] * samples[i];
    return (float) std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (Lv2PluginAudio, AHostWithoutBoundedBlocksRunsItInPartsOfThePreparedLength)
{
    // Hosts that render files (lv2file) give the largest block without promising to keep to it, or no
    // options at all; the plug-in then runs their blocks in parts of the length it was prepared for (4096
    // samples when the host names none), each part with the messages of its own samples. What it plays is
    // what a host with bounded blocks of that length hears, the message in the block of its sample.
    using Lengths = host::Lv2Host::BlockLengths;

    struct Case
    {
        const char* what;
        Lengths lengths;
        int announced, preparedLength;
        RunsOfATone tone;
    };

    const Case cases[] = {
        { "the largest block named, runs far longer", Lengths::maximumOnly, 512, 512, { 5000, 3, 7300 } },
        { "no options, runs longer than the default", Lengths::unknown, 0, 4096, { 10000, 2, 12500 } },
        { "no options, short runs", Lengths::unknown, 0, 4096, { 300, 30, 4000 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host::Lv2Host lv2 { 48000.0, c.announced, c.lengths, c.tone.runLength };
        ASSERT_TRUE (lv2.error().empty()) << lv2.error();
        long allocations = 0;
        const auto heard = c.tone.render (lv2, c.tone.runLength, allocations);
        EXPECT_EQ (allocations, 0);

        host::Lv2Host bounded { 48000.0, c.preparedLength };
        ASSERT_TRUE (bounded.error().empty()) << bounded.error();
        long boundedAllocations = 0;
        const auto expected = c.tone.render (bounded, c.preparedLength, boundedAllocations);

        ASSERT_EQ (heard.size(), expected.size());
        EXPECT_EQ (heard, expected);

        // The tone sounded, and the message turned it down.
        const auto at = (size_t) c.tone.volumeDownAt;
        EXPECT_GT (rms (heard, at - 2000, at), 0.05f);
        EXPECT_LT (rms (heard, heard.size() - 2000, heard.size()), 0.5f * rms (heard, at - 2000, at));
    }
}

TEST (Lv2PluginTeardown, AHostClosingAnInstanceWhileItsParameterChangesAreWrittenFreesNothingStillInUse)
{
    // Hosts close an instance on a thread of their own while the plug-in's message thread may be writing the
    // parameter changes of the last blocks into the instance's state (pluginval re-creates its instance at
    // each preparation). Another instance keeps that message thread running, as in a session. Each round
    // closes a little later after its last changes, so that some closes fall inside such a write; freed
    // memory is scribbled over, so that anything still used after its close crashes the test.
    const ScribbleOverFreedMemory scribble;
    host::Lv2Host keeper { 48000.0, 64 };
    ASSERT_TRUE (keeper.error().empty()) << keeper.error();

    for (int round = 0; round < 150; ++round)
    {
        host::Lv2Host lv2 { 48000.0, 64 };
        ASSERT_TRUE (lv2.error().empty()) << lv2.error();

        for (int block = 0; block < 6; ++block)
        {
            for (const auto& parameter : lv2.parameters())
                lv2.set (parameter, (block + round) % 2 == 0 ? parameter.minimum : parameter.maximum);

            lv2.run (64);
            std::this_thread::sleep_for (std::chrono::milliseconds (block < 5 ? 12 : round % 23));
        }
    }
}
