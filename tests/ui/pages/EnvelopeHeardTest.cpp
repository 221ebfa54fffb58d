// What the user draws in the ENV page is what the processor plays: ENV 1 moves the DRY volume, and each
// edit made with the mouse (remove a point, link the ends, add a point, move it, bend a segment) is heard
// in the processor's output, window by window, as the new curve predicts.

#include "params/ModulationEngine.h"
#include "ui/pages/EnvPage.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fxmod::EnvelopeNode;
using guitest::Mouse;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr float rateHz = 2.0f;
constexpr float amplitude = 0.1f;
constexpr int window = 480;       // 10 ms: ten periods of the 1 kHz test tone
constexpr int measuredBlocks = 94; // a little over one cycle of the envelope

class EnvelopeHeard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& [id, value] : { std::pair<const char*, float> { "reverbOn", 0.0f }, { "delayOn", 0.0f },
                                         { "limiterOn", 0.0f }, { "dry", -60.0f }, { "env1Rate", rateHz } })
            guitest::setParameter (processor, id, value);

        // The window runs from silence (the knob at -60 dB) to 0 dB (the far end at 0 dB's place).
        auto* dry = processor.parameters.getParameter ("dry");
        zeroDbPlace = dry->convertTo0to1 (0.0f);
        guitest::setParameter (processor, "modEnd_dry", zeroDbPlace);
        processor.modulation.assignSource (processor.modulation.findTarget ("dry"), fxmod::sourceEnv1, false);

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        page = std::make_unique<fxpanels::EnvPage> (processor.parameters, processor.modulation, processor.midiLearn);
        page->setSize (818, 456);
        testWindow = std::make_unique<guitest::TestWindow> (*page, 818, 456);
        mouse = std::make_unique<Mouse> (*testWindow);
    }

    void TearDown() override
    {
        mouse.reset();
        testWindow.reset();
        page.reset();
        processor.releaseResources();
    }

    /** Renders blocks of a 1 kHz tone; returns the left output. */
    std::vector<float> render (int blocks)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (sampleCount + i) / sampleRate);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            sampleCount += blockSize;
        }

        return out;
    }

    /** The DRY gain the curve now in ENV 1 gives at a phase of its cycle. */
    float predictedGain (const fxmod::Envelope::Table& table, double phase) const
    {
        const float env = fxmod::Envelope::lookup (table, phase - std::floor (phase));
        const float db = processor.parameters.getParameter ("dry")->convertFrom0to1 (env * zeroDbPlace);
        return db > -59.95f ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    struct Heard
    {
        std::vector<float> measured, predicted; // the gain per window, as heard and as the curve says
        float largestError = 0.0f;
    };

    /** Lets the edit settle for a quarter second, then compares one cycle of output with the curve. */
    Heard listen()
    {
        render (24);

        auto& envelope = processor.modulation.envelopes[0];
        fxmod::Envelope::Table table;
        fxmod::Envelope::renderTable (envelope.getNodes(), table);
        EXPECT_EQ (envelope.getPlayedTableVersion(), envelope.getTableVersion()) << "the audio thread plays the new curve";

        const double phase0 = envelope.getPhase();
        const int latency = processor.getLatencySamples();
        const auto out = render (measuredBlocks);

        Heard heard;
        for (int start = latency; start + window <= (int) out.size(); start += window)
        {
            double heardSquares = 0.0, predictedSquares = 0.0;
            for (int i = start; i < start + window; ++i)
            {
                heardSquares += (double) out[(size_t) i] * out[(size_t) i];
                const float g = predictedGain (table, phase0 + (double) (i - latency) * rateHz / sampleRate);
                predictedSquares += (double) g * g;
            }

            const auto measured = (float) std::sqrt (2.0 * heardSquares / window) / amplitude;
            const auto predicted = (float) std::sqrt (predictedSquares / window);
            heard.measured.push_back (measured);
            heard.predicted.push_back (predicted);
            heard.largestError = std::max (heard.largestError, std::abs (measured - predicted));
        }

        return heard;
    }

    static float largest (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); }
    static float smallest (const std::vector<float>& v) { return *std::min_element (v.begin(), v.end()); }

    juce::Point<float> at (float x, float y) { return page->editor.toPixels (x, y); }

    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {})
    {
        mouse->wait (1000);
        mouse->press (page->editor, from, keys);
        mouse->dragTo (page->editor, to);
        mouse->release();
    }

    MorvaneFXProcessor processor;
    float zeroDbPlace = 0.0f;
    juce::int64 sampleCount = 0;
    std::unique_ptr<fxpanels::EnvPage> page;
    std::unique_ptr<guitest::TestWindow> testWindow;
    std::unique_ptr<Mouse> mouse;
};

TEST_F (EnvelopeHeard, DryFollowsEveryEditOfTheCurve)
{
    // The default curve first: a rise to 1 and a long fall.
    auto heard = listen();
    EXPECT_GT (largest (heard.measured), 0.9f);
    EXPECT_LT (smallest (heard.measured), 0.05f);
    EXPECT_LT (heard.largestError, 0.05f);

    // Its peak removed: a straight line at 0, the dry signal gone.
    mouse->doubleClick (page->editor, at (0.25f, 1.0f));
    ASSERT_EQ (page->editor.nodes.size(), 2u);
    heard = listen();
    EXPECT_LT (largest (heard.measured), 0.002f);

    // Both ends pulled to the top (Ctrl): a line at 1, the dry signal at full level all the time.
    drag (at (0.0f, 0.0f), at (0.0f, 1.0f), Mouse::ctrl());
    heard = listen();
    EXPECT_GT (smallest (heard.measured), 0.98f);
    EXPECT_LT (largest (heard.measured), 1.02f);

    // A point added at the bottom in the middle: loud at the ends of the cycle, silent in its middle.
    mouse->doubleClick (page->editor, at (0.5f, 0.0f));
    ASSERT_EQ (page->editor.nodes.size(), 3u);
    heard = listen();
    EXPECT_GT (largest (heard.measured), 0.9f);
    EXPECT_LT (smallest (heard.measured), 0.05f);
    EXPECT_LT (heard.largestError, 0.05f);

    // That point moved right and up, then the segment before it bent down to the floor.
    drag (at (0.5f, 0.0f), at (0.75f, 0.4f));
    EXPECT_NEAR (page->editor.nodes[1].x, 0.75f, 0.002f);
    heard = listen();
    EXPECT_GT (smallest (heard.measured), 0.07f) << "the lowest point is no longer the floor";
    EXPECT_LT (heard.largestError, 0.05f);

    const auto handle = at (page->editor.nodes[0].cx, page->editor.nodes[0].cy);
    drag (handle, at (0.375f, 0.0f));
    EXPECT_NEAR (page->editor.nodes[0].cy, 0.0f, 0.002f);
    const auto bent = listen();
    EXPECT_LT (bent.largestError, 0.05f);
    EXPECT_LT (smallest (bent.measured), 0.7f * smallest (heard.measured)) << "the bend pulls the curve down";
}
} // namespace
