#include <gtest/gtest.h>

#include "FreezeVoiceFixture.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

using namespace voicetest;

// A voice whose analysis window stands still takes the kept analysis instead of analysing the same audio
// again. Each test renders the same script twice, once with the reuse and once analysing every frame
// afresh, and the two must agree bit for bit.

namespace
{
constexpr double rate = 48000.0;
constexpr int order = 13; // N = 8192: the same code as the largest order, in less time

/** Noise over a tone, different per channel and per `variant`: thousands of partials in every frame. */
std::function<float (int, int)> noisyTone (std::uint32_t variant = 0)
{
    return [variant] (int c, int i)
    {
        const auto bits = ((std::uint32_t) i + variant * 7919u) * 2654435761u + (std::uint32_t) c * 40503u;
        const auto noise = (float) (bits >> 8) / 16777216.0f - 0.5f;
        return 0.3f * (float) std::sin (twoPi * (220.0 + 30.0 * variant) * i / rate) + 0.15f * noise;
    };
}

/** Tones at the spectrum's ends (a few hertz, and just below half the rate) over soft noise: kernels at the first
    and the last bins, and partials that STRETCH and the BEATS twins move past them. */
float atTheEnds (int c, int i)
{
    const auto bits = (std::uint32_t) i * 2654435761u + (std::uint32_t) c * 40503u;
    const auto noise = (float) (bits >> 8) / 16777216.0f - 0.5f;
    return 0.3f * (float) std::sin (twoPi * 9.0 * i / rate) + 0.3f * (float) std::sin (twoPi * (rate / 2 - 12.0) * i / rate)
           + 0.02f * noise;
}

void setAllEffects (FreezeVoice& v, float value)
{
    v.beats = value;
    v.beatsAmp = value;
    v.sparkle = value;
    v.snap = value;
    v.darken = value;
    v.stretch = -value;
}

/** A voice with the reuse on or off, frozen on `length` samples of noisyTone at a hand-over. */
struct Voice
{
    Voice (bool reuse, int length, double handover, float effects, std::uint32_t variant = 0,
           SpectralScratch* sharedScratch = nullptr, const std::function<float (int, int)>& source = {})
        : f (rate)
    {
        if (sharedScratch != nullptr)
            f.voice.prepare (rate, 512, *sharedScratch); // frames rendered with another voice's scratch

        f.voice.reuseAnalysis = reuse;
        f.load (length, source ? source : noisyTone (variant), order);
        setAllEffects (f.voice, effects);
        started = f.start (0x5EEDu, handover);
    }

    /** Renders `frames` frames and appends both channels' samples. */
    void render (int frames)
    {
        std::vector<float> l, r;
        f.renderStereo (frames * f.voice.hop, l, r);
        left.insert (left.end(), l.begin(), l.end());
        right.insert (right.end(), r.begin(), r.end());
    }

    VoiceFixture f;
    bool started = false;
    std::vector<float> left, right;
};

/** Index of the first sample where two renders differ in bits, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;

    return -1;
}

void expectSameBits (const Voice& reused, const Voice& fresh)
{
    ASSERT_FALSE (reused.left.empty());
    EXPECT_EQ (firstDifference (reused.left, fresh.left), -1) << "left channel";
    EXPECT_EQ (firstDifference (reused.right, fresh.right), -1) << "right channel";
}

/** A window that stands still at once: the hand-over at the end of the room leaves no travel. */
int settledLength() { return 3 * (1 << order); }
double settledHandover() { return settledLength() - (1 << order) - (1 << order) / 4; }
} // namespace

TEST (FreezeVoiceAnalysisReuse, ASettledWindowSoundsAsIfAnalysedEveryFrame)
{
    // Each effect alone too: the frames that take a kept analysis also take the regions and the kernels' weights
    // kept beside it, which the effects move (the fade-in moves them in every frame of the first second).
    using Knobs = std::vector<std::atomic<float> FreezeVoice::*>;
    struct Case
    {
        const char* name;
        int length;
        double handover;
        float effects;
        Knobs alone = {};
        std::function<float (int, int)> source = {};
    };

    // 80 samples of room over the 30 s travel: the window moves by one sample every two or three frames.
    const int creeping = (1 << order) + (1 << order) / 4 + 80;
    const Case cases[] = {
        { "settled at once, no effects", settledLength(), settledHandover(), 0.0f },
        { "settled at once, all effects", settledLength(), settledHandover(), 1.0f },
        { "settled at once, effects at a third", settledLength(), settledHandover(), 0.33f },
        { "creeping under a sample a frame, all effects", creeping, 0.0, 1.0f },
        { "settled at once, BEATS alone", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::beats, &FreezeVoice::beatsAmp } },
        { "settled at once, SPARKLE alone", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::sparkle } },
        { "settled at once, SNAP alone", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::snap } },
        { "settled at once, DARKEN alone", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::darken } },
        { "settled at once, STRETCH alone", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::stretch } },
        { "tones at the spectrum's ends, settled, all effects", settledLength(), settledHandover(), 1.0f, {}, atTheEnds },
        { "tones at the spectrum's ends, STRETCH up", settledLength(), settledHandover(), 1.0f, { &FreezeVoice::stretch }, atTheEnds },
        { "tones at the spectrum's ends, creeping, all effects", creeping, 0.0, 1.0f, {}, atTheEnds },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float all = c.alone.empty() ? c.effects : 0.0f;
        Voice reused (true, c.length, c.handover, all, 0, nullptr, c.source);
        Voice fresh (false, c.length, c.handover, all, 0, nullptr, c.source);
        ASSERT_TRUE (reused.started && fresh.started);

        for (auto* v : { &reused, &fresh })
            for (auto knob : c.alone)
                v->f.voice.*knob = c.effects;

        // Long enough for the effects' fade-in, DARKEN's deepening and many frames at one window.
        reused.render (60);
        fresh.render (60);

        expectSameBits (reused, fresh);
        EXPECT_GT (reused.f.voice.reusedAnalyses, 10);
        EXPECT_EQ (fresh.f.voice.reusedAnalyses, 0);
    }
}

TEST (FreezeVoiceAnalysisReuse, AWindowThatChangesIsAnalysedAfresh)
{
    // After frames at a settled window (the kept analysis in use), something changes what the window holds;
    // from then on the reused voice must sound as a voice analysing every frame does.
    const auto otherSource = std::make_shared<juce::AudioBuffer<float>> (2, settledLength());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < settledLength(); ++i)
            otherSource->setSample (c, i, noisyTone (3) (c, i));

    struct Case { const char* name; std::function<void (VoiceFixture&)> change; };
    const Case cases[] = {
        { "the window moves by one sample", [] (VoiceFixture& f) { f.voice.position -= 1.0; } },
        { "restarted on new audio at the same place", [] (VoiceFixture& f)
          {
              f.load (settledLength(), noisyTone (1), order);
              ASSERT_TRUE (f.start (0x5EEDu, settledHandover()));
          } },
        { "restarted on the same audio at the same place", [] (VoiceFixture& f)
          {
              ASSERT_TRUE (f.start (0x5EEDu, settledHandover()));
          } },
        { "a smaller order", [] (VoiceFixture& f) { f.voice.setOrder (order - 1); } },
        { "pointed at other audio", [otherSource] (VoiceFixture& f) { f.voice.source = otherSource.get(); } },
        { "the audio rewritten in place", [] (VoiceFixture& f)
          {
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < settledLength(); ++i)
                      f.voice.sourceBuffer.setSample (c, i, noisyTone (2) (c, i));

              f.voice.forgetAnalysis();
          } },
    };

    for (const auto& c : cases)
    {
        for (const float effects : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (c.name + juce::String (effects > 0 ? ", all effects" : ", no effects"));
            Voice reused (true, settledLength(), settledHandover(), effects);
            Voice fresh (false, settledLength(), settledHandover(), effects);
            ASSERT_TRUE (reused.started && fresh.started);

            reused.render (12);
            fresh.render (12);
            ASSERT_GT (reused.f.voice.reusedAnalyses, 5);

            c.change (reused.f);
            c.change (fresh.f);
            reused.render (12);
            fresh.render (12);

            expectSameBits (reused, fresh);
        }
    }
}

TEST (FreezeVoiceAnalysisReuse, VoicesTakingTurnsOnOneScratchKeepTheirOwnAnalyses)
{
    // As on the audio thread, where every voice renders with the engine's one scratch: between two frames of a
    // voice, another voice's frame fills the scratch with its own analysis. A frame that takes its kept
    // analysis reads the partials where they are kept, so a third voice whose window travels, analysing its
    // own partials into the scratch every frame, must not be heard in the other two either.
    for (const float effects : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (effects);
        SpectralScratch shared;
        Voice first (true, settledLength(), settledHandover(), effects, 0, &shared);
        Voice second (true, settledLength(), settledHandover(), effects, 1, &shared);
        Voice travelling (true, settledLength(), 0.0, effects, 2, &shared);
        Voice firstFresh (false, settledLength(), settledHandover(), effects, 0);
        Voice secondFresh (false, settledLength(), settledHandover(), effects, 1);
        Voice travellingFresh (false, settledLength(), 0.0, effects, 2);
        ASSERT_TRUE (first.started && second.started && travelling.started && firstFresh.started && secondFresh.started
                     && travellingFresh.started);

        for (int frame = 0; frame < 30; ++frame)
            for (auto* v : { &first, &travelling, &second, &firstFresh, &secondFresh, &travellingFresh })
                v->render (1);

        expectSameBits (first, firstFresh);
        expectSameBits (second, secondFresh);
        expectSameBits (travelling, travellingFresh);
        EXPECT_GT (first.f.voice.reusedAnalyses, 10);
        EXPECT_GT (second.f.voice.reusedAnalyses, 10);
        EXPECT_EQ (travelling.f.voice.reusedAnalyses, 0);
    }
}

TEST (FreezeVoiceAnalysisReuse, PartialsTrackedWithoutTheSearchContinueAsTheSearchWouldHaveThem)
{
    // A channel whose peaks are the previous frame's skips the tracking search. A voice that always searches
    // must sound the same, through windows that settle, move and settle again, and peaks that come and go.
    const auto loneTone = [] (double bin)
    {
        auto buffer = std::make_shared<juce::AudioBuffer<float>> (2, settledLength());

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < settledLength(); ++i)
                buffer->setSample (c, i, 0.5f * (float) std::sin (twoPi * bin * i / (1 << order)));

        return buffer;
    };

    // One partial each, four bins apart: as many peaks as before, none of them where a previous one was.
    const auto toneAt100 = loneTone (100.0);
    const auto toneAt104 = loneTone (104.0);

    struct Case { const char* name; int length; double handover; std::function<void (VoiceFixture&, int)> beforeFrame; };
    const Case cases[] = {
        { "settled at once", settledLength(), settledHandover(), [] (VoiceFixture&, int) {} },
        // 80 samples of room over the travel: some frames move by a sample, and peaks come and go.
        { "creeping under a sample a frame", (1 << order) + (1 << order) / 4 + 80, 0.0, [] (VoiceFixture&, int) {} },
        { "moved by one sample, then settled again", settledLength(), settledHandover(), [] (VoiceFixture& f, int frame)
          {
              if (frame == 12)
                  f.voice.position -= 1.0;
          } },
        { "one sample to and fro every few frames", settledLength(), settledHandover(), [] (VoiceFixture& f, int frame)
          {
              if (frame % 5 == 4)
                  f.voice.position += frame % 10 == 4 ? -1.0 : 1.0;
          } },
        { "a lone partial that jumps four bins and back", settledLength(), settledHandover(),
          [toneAt100, toneAt104] (VoiceFixture& f, int frame)
          {
              if (frame == 1 || frame == 20)
                  f.voice.source = toneAt100.get();
              else if (frame == 12)
                  f.voice.source = toneAt104.get();
          } },
    };

    for (const auto& c : cases)
    {
        for (const float effects : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (c.name + juce::String (effects > 0 ? ", all effects" : ", no effects"));
            Voice direct (true, c.length, c.handover, effects);
            Voice searched (true, c.length, c.handover, effects);
            searched.f.voice.directTracking = false;
            ASSERT_TRUE (direct.started && searched.started);

            for (int frame = 1; frame < 40; ++frame)
            {
                for (auto* v : { &direct, &searched })
                {
                    c.beforeFrame (v->f, frame);
                    v->render (1);
                }
            }

            expectSameBits (direct, searched);
            EXPECT_GT (direct.f.voice.directlyTracked, 10);
            EXPECT_EQ (searched.f.voice.directlyTracked, 0);
        }
    }
}

TEST (FreezeVoiceAnalysisReuse, EffectValuesKeptForASettledWindowFollowTheEffectSettings)
{
    // A frame that takes a kept analysis also takes the shifts, detunes and attenuations an earlier frame made
    // of it while SNAP, STRETCH and BEATS stand still. Each knob moved at a settled window, one at a time and
    // back, must sound as a voice analysing every frame does, while it moves and once it has settled again.
    struct Change { int frame; std::atomic<float> FreezeVoice::*knob; float value; };
    const Change changes[] = {
        { 24, &FreezeVoice::snap, 0.2f },   { 32, &FreezeVoice::stretch, 0.6f }, { 40, &FreezeVoice::beats, 0.3f },
        { 48, &FreezeVoice::darken, 0.1f }, { 56, &FreezeVoice::sparkle, 0.0f }, { 64, &FreezeVoice::snap, 1.0f },
        { 72, &FreezeVoice::stretch, -1.0f }, { 80, &FreezeVoice::beats, 1.0f },
    };

    Voice reused (true, settledLength(), settledHandover(), 1.0f);
    Voice fresh (false, settledLength(), settledHandover(), 1.0f);
    ASSERT_TRUE (reused.started && fresh.started);

    for (int frame = 1; frame < 90; ++frame)
    {
        for (auto* v : { &reused, &fresh })
        {
            for (const auto& change : changes)
                if (change.frame == frame)
                    (v->f.voice.*change.knob) = change.value;

            v->render (1);
        }
    }

    expectSameBits (reused, fresh);
    EXPECT_GT (reused.f.voice.reusedAnalyses, 60);
}
