#include <gtest/gtest.h>

#include "params/Envelope.h"
#include "params/ModulationParameters.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using fxmod::Envelope;
using fxmod::EnvelopeNode;
using fxmod::EnvelopeSettings;

namespace
{
constexpr double rate48k = 48000.0;

std::vector<float> render (Envelope& env, const EnvelopeSettings& settings, int n, int triggerSample = -1,
                           bool resetPhases = false, fxmod::ModulatorTransport transport = {})
{
    std::vector<float> out ((size_t) n);
    env.renderBlock (out.data(), n, settings, triggerSample, resetPhases, transport);
    return out;
}

/** A flat curve at one level, a constant source. */
std::vector<EnvelopeNode> flat (float y) { return { { 0.0f, y, 0.5f, y }, { 1.0f, y, 1.0f, y } }; }

/** A straight rise from 0 to 1 (control points on the line), so the table is x itself. */
std::vector<EnvelopeNode> ramp() { return { { 0.0f, 0.0f, 0.5f, 0.5f }, { 1.0f, 1.0f, 1.0f, 1.0f } }; }
} // namespace

TEST (Envelope, DefaultCurveAndItsTable)
{
    Envelope env;
    EXPECT_EQ (env.getNodes(), fxmod::defaultEnvelopeNodes);

    env.prepare (rate48k);
    render (env, {}, 1);
    const auto& table = env.getAudioTable();

    EXPECT_FLOAT_EQ (table[0], 0.0f);      // the first node's y
    EXPECT_FLOAT_EQ (table[256], 1.0f);    // the peak node at x 0.25
    EXPECT_FLOAT_EQ (table[1024], 0.0f);   // the last node's y
    EXPECT_NEAR (table[64], 0.5601f, 1.0e-3f); // on the first segment's curve at x 1/16 (u = 0.393)
    EXPECT_LT (table[900], 0.1f);          // the long fall ends low

    for (float v : table)
        ASSERT_TRUE (v >= 0.0f && v <= 1.0f);
}

TEST (Envelope, TableLookupInterpolatesAndClampsThePhase)
{
    Envelope::Table table {};
    for (int j = 0; j < Envelope::tableSize; ++j)
        table[(size_t) j] = (float) j;

    struct Case { double phase; float expected; };
    const Case cases[] = {
        { 0.0, 0.0f }, { 0.5 / 1024.0, 0.5f }, { 0.5, 512.0f }, { 1.0, 1024.0f }, { 1023.25 / 1024.0, 1023.25f },
        { -3.0, 0.0f }, { 7.0, 1024.0f }, { std::nan (""), 0.0f }, { INFINITY, 1024.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Envelope::lookup (table, c.phase), c.expected) << c.phase;
}

TEST (Envelope, SetNodesSanitises)
{
    Envelope env;

    {
        std::vector<EnvelopeNode> one { { 0.5f, 0.5f, 0.5f, 0.5f } };
        env.setNodes (one);
        EXPECT_TRUE (one.empty());
        EXPECT_EQ (env.getNodes(), fxmod::defaultEnvelopeNodes);
    }

    {
        std::vector<EnvelopeNode> same (4, { 0.3f, 0.5f, 0.3f, 0.5f });
        same[1].y = 0.2f;
        env.setNodes (same);
        const auto nodes = env.getNodes();
        ASSERT_EQ (nodes.size(), 4u);
        EXPECT_EQ (nodes.front().x, 0.0f);
        EXPECT_EQ (nodes[1].x, 0.3f);
        EXPECT_EQ (nodes[1].y, 0.2f); // a stable sort keeps equal x in order
        EXPECT_EQ (nodes[2].x, 0.3f);
        EXPECT_EQ (nodes.back().x, 1.0f);
    }

    {
        std::vector<EnvelopeNode> many;
        for (int i = 0; i < 70; ++i)
            many.push_back ({ (float) (69 - i) / 69.0f, 0.5f, 0.0f, 0.5f });
        env.setNodes (many);
        const auto nodes = env.getNodes();
        ASSERT_EQ (nodes.size(), 64u);
        EXPECT_EQ (nodes[1].x, 7.0f / 69.0f); // the first 64 kept (x from 1 down to 6/69), sorted, 6/69 moved to 0
    }

    {
        std::vector<EnvelopeNode> handles {
            { 0.0f, 0.0f, 0.5f, 2.0f },                 // handle beyond the next node, cy above 1
            { 0.4f, std::nanf (""), 0.1f, -1.0f },      // handle before its node, y not a number
            { 0.6f, 1.0f, std::nanf (""), 0.5f },       // handle not a number
            { 1.0f, 0.3f, 0.2f, 0.9f },                 // the last handle does not matter
        };
        env.setNodes (handles);
        const auto nodes = env.getNodes();
        ASSERT_EQ (nodes.size(), 4u);
        EXPECT_EQ (nodes[0].cx, 0.4f);
        EXPECT_EQ (nodes[0].cy, 1.0f);
        EXPECT_EQ (nodes[1].cx, 0.4f);
        EXPECT_EQ (nodes[1].y, 0.0f);
        EXPECT_EQ (nodes[1].cy, 0.0f);
        EXPECT_EQ (nodes[2].cx, 0.6f);
        EXPECT_EQ (nodes[3].cx, 1.0f);
        EXPECT_EQ (nodes[3].cy, 0.3f);
    }
}

TEST (Envelope, SyncedIncrements)
{
    struct Case { int division; double tempo; double sampleRate; double cyclesPerSecond; };
    const Case cases[] = {
        { 8, 120.0, 48000.0, 2.0 },       // "1/4"
        { 10, 120.0, 48000.0, 4.0 },      // "1/8"
        { 0, 120.0, 48000.0, 0.03125 },   // "16BAR"
        { 7, 90.0, 44100.0, 2.25 },       // "1/4T"
        { 12, 150.0, 96000.0, 10.0 },     // "1/16"
    };

    for (const auto& c : cases)
    {
        Envelope env;
        env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (ramp()));
        env.prepare (c.sampleRate);

        EnvelopeSettings settings;
        settings.sync = true;
        settings.division = c.division;
        const int n = 1000;
        const auto out = render (env, settings, n, -1, false, { c.tempo, 0.0, false });

        const double increment = c.cyclesPerSecond / c.sampleRate;
        EXPECT_NEAR (env.getPhase(), n * increment, 1.0e-9) << fxmod::envDivisionNames[c.division];
        EXPECT_NEAR (out[(size_t) n - 1], (n - 1) * increment, 1.0e-4) << fxmod::envDivisionNames[c.division];
    }
}

TEST (Envelope, OneShotRunsOnceAfterATriggerAndHoldsTheEnd)
{
    Envelope env;
    std::vector<EnvelopeNode> nodes { { 0.0f, 0.2f, 0.5f, 0.5f }, { 1.0f, 0.8f, 1.0f, 0.8f } };
    env.setNodes (nodes);
    env.prepare (1000.0);

    EnvelopeSettings settings;
    settings.trigger = 2;
    const auto parked = render (env, settings, 500);
    EXPECT_FLOAT_EQ (parked.back(), 0.2f); // armed: holds entry 0 until a trigger

    const auto run = render (env, settings, 1500, 0);
    EXPECT_FLOAT_EQ (run[0], 0.2f);
    EXPECT_NEAR (run[500], 0.5f, 1.0e-3f);
    EXPECT_FLOAT_EQ (run[1000], 0.8f);
    EXPECT_FLOAT_EQ (run[1499], 0.8f);
    EXPECT_FLOAT_EQ (env.getDisplayPhase(), 1.0f);
}

TEST (Envelope, SyncedFreeFollowsHostJumpsButNotSmallDrifts)
{
    Envelope env;
    env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (ramp()));
    env.prepare (rate48k);

    EnvelopeSettings settings;
    settings.sync = true;
    settings.division = 4; // "1BAR": one cycle per four quarter notes
    render (env, settings, 480, -1, false, { 120.0, 0.0, true });
    const double increment = 0.5 / rate48k;

    // The host says three samples further on than the envelope: left alone.
    const double expected = 480 * increment;
    render (env, settings, 480, -1, false, { 120.0, 4.0 * (expected + 3.0 * increment), true });
    EXPECT_NEAR (env.getPhase(), 2 * expected, 1.0e-9);

    // A loop back to the start: followed at once.
    render (env, settings, 480, -1, false, { 120.0, 0.0, true });
    EXPECT_NEAR (env.getPhase(), expected, 1.0e-9);
}

TEST (Envelope, AdvancingLeavesThePhaseAndLastValueRenderingWould)
{
    // advanceBlock moves an envelope nothing reads a binade of its phase at a time; it must end each block
    // on renderBlock's phase and last value to the bit, through wraps, triggers, a ONE SHOT's end and a
    // switch out of ONE SHOT at its end (phase 1).
    struct Case
    {
        const char* name;
        double sampleRate;
        float rateHz;
        int trigger;
        int blockSize;
        int blocks;
    };
    const Case cases[] = {
        { "FREE, 1 Hz", rate48k, 1.0f, 0, 512, 400 },
        { "FREE, slowest at 192 kHz", 192000.0, 0.0001f, 0, 4096, 60 },
        { "FREE, 20 Hz at 22.05 kHz", 22050.0, 20.0f, 0, 512, 200 },
        { "FREE, a third of the rate, odd blocks", 44100.0, 1.0f / 3.0f, 0, 37, 3000 },
        { "FREE, one sample per block", rate48k, 13.0f, 0, 1, 9000 },
        { "RETRIG, 2.7 Hz", rate48k, 2.7f, 1, 256, 600 },
        { "ONE SHOT, 0.9 Hz", rate48k, 0.9f, 2, 512, 600 },
        { "ONE SHOT, 17 Hz, blocks of 100", 96000.0, 17.0f, 2, 100, 2000 },
    };

    for (const auto& c : cases)
    {
        Envelope rendered, advanced;
        rendered.prepare (c.sampleRate);
        advanced.prepare (c.sampleRate);
        std::vector<float> out ((size_t) c.blockSize), last ((size_t) c.blockSize);

        for (int b = 0; b < c.blocks; ++b)
        {
            EnvelopeSettings settings;
            settings.rateHz = c.rateHz;
            // Late on, a ONE SHOT that has ended switches to FREE from phase 1.
            settings.trigger = c.trigger == 2 && b > c.blocks * 3 / 4 ? 0 : c.trigger;
            const int trigger = b % 97 == 5 ? (b * 31) % c.blockSize : -1;
            const bool restart = b % 113 == 50;

            rendered.renderBlock (out.data(), c.blockSize, settings, trigger, restart, {});
            advanced.advanceBlock (last.data(), c.blockSize, settings, trigger, restart, {});

            ASSERT_EQ (advanced.getPhase(), rendered.getPhase()) << c.name << ", block " << b;
            ASSERT_EQ (last.back(), out.back()) << c.name << ", block " << b;
            ASSERT_EQ (advanced.getDisplayPhase(), rendered.getDisplayPhase()) << c.name << ", block " << b;
        }
    }
}

TEST (Envelope, AudioThreadOnlyTriesTheTableLock)
{
    Envelope env;
    env.prepare (rate48k);
    env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (flat (0.25f)));
    render (env, {}, 64);
    EXPECT_FLOAT_EQ (env.getAudioTable()[512], 0.25f);

    env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (flat (0.75f)));

    {
        // The editor is publishing right now: this block plays the old table and does not wait.
        const juce::SpinLock::ScopedLockType held (env.getTableLock());
        const auto out = render (env, {}, 64);
        EXPECT_FLOAT_EQ (out.back(), 0.25f);
        EXPECT_NE (env.getPlayedTableVersion(), env.getTableVersion());
    }

    const auto out = render (env, {}, 64);
    EXPECT_FLOAT_EQ (out.back(), 0.75f);
    EXPECT_EQ (env.getPlayedTableVersion(), env.getTableVersion());
}

TEST (Envelope, ConcurrentEditsNeverTearTheTable)
{
    // The editor republishes the curve as fast as it can while blocks render: every block plays one whole
    // table, the old one or the new one, never a mixture.
    Envelope env;
    env.prepare (rate48k);
    env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (flat (0.25f)));
    std::atomic<bool> done { false };

    std::thread editor ([&]
    {
        for (int i = 0; i < 2000; ++i)
            env.setNodes (*std::make_unique<std::vector<EnvelopeNode>> (flat (i % 2 == 0 ? 0.75f : 0.25f)));
        done = true;
    });

    int blocks = 0, torn = 0;
    while (! done.load() || blocks < 10)
    {
        const auto out = render (env, {}, 16);
        const float level = out.front() < 0.5f ? 0.25f : 0.75f;
        for (float v : env.getAudioTable())
            if (std::abs (v - level) > 1.0e-6f)
                ++torn;
        ++blocks;
    }

    editor.join();
    EXPECT_EQ (torn, 0);
    render (env, {}, 16);
    EXPECT_EQ (env.getPlayedTableVersion(), env.getTableVersion());
}

TEST (Envelope, XmlRoundTripAndDamagedInput)
{
    Envelope source;
    std::vector<EnvelopeNode> nodes { { 0.0f, 0.1f, 0.2f, 0.9f }, { 0.35f, 0.7f, 0.6f, 0.05f }, { 1.0f, 0.4f, 1.0f, 0.4f } };
    source.setNodes (nodes);

    const auto xml = source.createXml (2);
    EXPECT_EQ (xml->getTagName(), "Envelope");
    EXPECT_EQ (xml->getStringAttribute ("index"), "2");
    EXPECT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("x"), "0.35");

    Envelope copy;
    copy.loadXml (xml.get());
    EXPECT_EQ (copy.getNodes(), source.getNodes());
    EXPECT_TRUE (copy.createXml (2)->isEquivalentTo (xml.get(), false));

    // One node: the default curve. No element: the default curve.
    auto single = juce::parseXML (R"(<Envelope index="0"><Node x="0.5" y="0.5" cx="0.5" cy="0.5"/></Envelope>)");
    copy.loadXml (single.get());
    EXPECT_EQ (copy.getNodes(), fxmod::defaultEnvelopeNodes);
    copy.loadXml (source.createXml (0).get());
    copy.loadXml (nullptr);
    EXPECT_EQ (copy.getNodes(), fxmod::defaultEnvelopeNodes);

    // A handle that is not a number sits on its node; missing attributes read 0.
    auto damaged = juce::parseXML (R"(<Envelope index="1"><Node x="0" y="0.5" cx="nan" cy="0.5"/>)"
                                   R"(<Node x="0.5" y="1"/><Node x="1" y="0" cx="1" cy="0"/></Envelope>)");
    copy.loadXml (damaged.get());
    const auto read = copy.getNodes();
    ASSERT_EQ (read.size(), 3u);
    EXPECT_EQ (read[0].cx, 0.0f);
    EXPECT_EQ (read[1].cx, 0.5f);
    EXPECT_EQ (read[1].cy, 0.0f);

    for (float v : copy.getAudioTable())
        ASSERT_FALSE (std::isnan (v));
}
