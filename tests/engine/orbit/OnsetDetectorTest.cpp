#include <gtest/gtest.h>

#include "engine/orbit/OnsetDetector.h"
#include "engine/orbit/OrbitTestRig.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <functional>
#include <limits>

using orbittest::OrbitRig;

namespace
{
constexpr float onsetMode = 3.0f, newNoteMode = 4.0f;

using Steps = std::vector<std::string>;

struct PitchAt
{
    long long sample; // absolute input sample of the analysis
    float note;
};

/** The detector behind the ORBIT stages of a real processor's parameters, driven as the audio callback will:
    ORBIT first, then detection over the same block. */
struct DetectionRig
{
    explicit DetectionRig (double sampleRate = 48000.0) : rig (sampleRate) { detector.prepare (sampleRate); }

    OnsetDetector::Settings settings() const
    {
        OnsetDetector::Settings s;
        s.orbitOn = rig.value ("orbit") > 0.5f;
        s.orbitMode = rig.value ("orbitMode");
        s.sensitivity = rig.value ("orbitSens");
        s.delayMs = rig.value ("orbitDelay");
        s.gapMs = rig.value ("orbitGap");
        return s;
    }

    /** Runs the input (the same on both channels) and pitch events through in blocks; onsets are recorded
        from `origin` on. */
    void run (const std::vector<float>& input, int blockSize, const std::vector<PitchAt>& pitches = {},
              long long origin = 0)
    {
        size_t nextPitch = 0;

        for (size_t start = 0; start + (size_t) blockSize <= input.size(); start += (size_t) blockSize)
        {
            events.clear();
            while (nextPitch < pitches.size() && pitches[nextPitch].sample < (long long) (start + (size_t) blockSize))
            {
                events.push_back ({ pitches[nextPitch].note, (int) (pitches[nextPitch].sample - (long long) start) });
                ++nextPitch;
            }

            rig.runBlock (blockSize);

            const auto flashesBefore = detector.onsetFlashCounter.load();
            detector.detectBlock (input.data() + start, input.data() + start, blockSize,
                                  events.data(), (int) events.size(), settings(), rig.orbit);

            for (int i = 0; i < detector.getNumOnsets(); ++i)
                onsets.push_back (origin + (long long) start + detector.getOnsetPosition (i));

            if (detector.onsetFlashCounter.load() != flashesBefore)
                flashBlocks.push_back (rig.block - 1);
        }
    }

    std::vector<int> stepBlocks() const
    {
        std::vector<int> blocks;
        for (const auto& entry : rig.freezeSwitchLog())
            blocks.push_back (entry.first);
        return blocks;
    }

    OrbitRig rig;
    OnsetDetector detector;
    std::vector<fxmod::PitchEvent> events = [] { std::vector<fxmod::PitchEvent> v; v.reserve (fxmod::maxPitchEventsPerBlock); return v; }();
    std::vector<long long> onsets;
    std::vector<int> flashBlocks;
};

std::vector<float> silence (double seconds, double sampleRate)
{
    return std::vector<float> ((size_t) std::lround (seconds * sampleRate), 0.0f);
}

/** Adds a sine from a start to an end sample, with 2 ms linear ramps at both ends unless asked otherwise. */
void addTone (std::vector<float>& signal, double sampleRate, double hz, float gainDb, long long from, long long to,
              double rampSeconds = 0.002)
{
    const auto amplitude = std::pow (10.0f, gainDb / 20.0f);
    const auto ramp = std::max (1.0, rampSeconds * sampleRate);

    for (auto i = from; i < to && i < (long long) signal.size(); ++i)
    {
        const auto envelope = std::min ({ 1.0, (double) (i - from + 1) / ramp, (double) (to - i) / ramp });
        signal[(size_t) i] += amplitude * (float) (envelope * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate));
    }
}

/** A struck click: a full-scale first sample, then 30 ms of noise decaying with a 5 ms time constant. */
void addClick (std::vector<float>& signal, double sampleRate, long long at, juce::Random& random)
{
    const auto length = (long long) (0.03 * sampleRate);
    signal[(size_t) at] = 1.0f;

    for (long long i = 1; i < length && at + i < (long long) signal.size(); ++i)
        signal[(size_t) (at + i)] = (random.nextFloat() * 2.0f - 1.0f) * (float) std::exp (-(double) i / (0.005 * sampleRate));
}

float toDb (float linear) { return 20.0f * std::log10 (linear); }
} // namespace

TEST (OnsetDetector, SensitivitySetsTheThresholds)
{
    struct Case { float sens; float floorDb, gateDb, riseDb, rearmDb, fluxOffsetDb; };
    const Case cases[] = {
        { 70.0f, -62.5f, -72.5f, 5.0f, 2.5f, 4.4f },
        { 0.0f, -45.0f, -55.0f, 12.0f, 6.0f, 10.0f },
        { 100.0f, -70.0f, -80.0f, 2.0f, 1.0f, 2.0f },
        { 150.0f, -70.0f, -80.0f, 2.0f, 1.0f, 2.0f },  // clamped to 100
        { -20.0f, -45.0f, -55.0f, 12.0f, 6.0f, 10.0f }, // clamped to 0
    };

    for (const auto& c : cases)
    {
        OnsetDetector::Settings settings;
        settings.sensitivity = c.sens;
        settings.delayMs = 400.0f;
        settings.gapMs = 200.0f;
        const auto t = OnsetDetector::thresholdsFor (settings, 48000.0);

        EXPECT_NEAR (toDb (t.levelFloor), c.floorDb, 1e-3f) << "SENS " << c.sens;
        EXPECT_NEAR (t.gateDb, c.gateDb, 1e-4f) << "SENS " << c.sens;
        EXPECT_NEAR (toDb (t.riseRatio), c.riseDb, 1e-3f) << "SENS " << c.sens;
        EXPECT_NEAR (toDb (t.rearmRatio), c.rearmDb, 1e-3f) << "SENS " << c.sens;
        EXPECT_NEAR (t.fluxOffsetDb, c.fluxOffsetDb, 1e-4f) << "SENS " << c.sens;
        EXPECT_DOUBLE_EQ (t.delaySamples, 19200.0);
        EXPECT_DOUBLE_EQ (t.gapSamples, 9600.0);
    }
}

TEST (OnsetDetector, FluxBandAndSpectrumScale)
{
    struct Case { double sampleRate; int low, high; };
    for (const auto& c : { Case { 44100.0, 1, 348 }, Case { 48000.0, 1, 320 }, Case { 96000.0, 1, 160 },
                           Case { 192000.0, 1, 80 }, Case { 0.0, 1, 348 } })
    {
        OnsetDetector detector;
        detector.prepare (c.sampleRate);
        EXPECT_EQ (detector.getLowBin(), c.low) << c.sampleRate;
        EXPECT_EQ (detector.getHighBin(), c.high) << c.sampleRate;
    }

    // A full-scale sine centred on bin 64 reads 0 dB there; bins far from it sit at the floor 60 dB down.
    DetectionRig d;
    auto input = silence (0.1, 48000.0);
    addTone (input, 48000.0, 64 * 48000.0 / 1024, 0.0f, 0, (long long) input.size(), 0.0);
    d.run (input, 512);

    EXPECT_NEAR (d.detector.getSpectrumDb()[64], 0.0f, 0.01f);
    EXPECT_NEAR (d.detector.getSpectrumDb()[200], -60.0f, 0.01f);
}

TEST (OnsetDetector, LevelDetectorFiresAtTheSampleAndRespectsTheGap)
{
    // 44.1 kHz, SENS 70, GAP 200 ms: single full-scale samples after 2 s of silence, then 100 ms and
    // 250 ms after the first.
    constexpr double sr = 44100.0;
    auto input = silence (3.0, sr);
    const long long first = 88200 + 77;
    const long long tooSoon = first + 4410;
    const long long later = first + 11025;
    for (auto at : { first, tooSoon, later })
        input[(size_t) at] = 1.0f;

    for (int blockSize : { 512, 100 })
    {
        DetectionRig d (sr);
        d.run (input, blockSize);
        EXPECT_EQ (d.onsets, (std::vector<long long> { first, later })) << "blocks of " << blockSize;
    }
}

TEST (OnsetDetector, SilenceAndQuietInputNeverFire)
{
    struct Case { float sens; float toneDb; size_t onsets; const char* what; };
    const Case cases[] = {
        { 70.0f, -200.0f, 0, "silence" },
        { 70.0f, -75.0f, 0, "below the frame gate" },
        { 70.0f, -55.0f, 1, "a held tone above the floor: exactly one onset" },
        { 0.0f, -58.0f, 0, "SENS 0 ignores what SENS 70 hears" },
        { 0.0f, -12.0f, 1, "a loud held tone at SENS 0" },
    };

    for (const auto& c : cases)
    {
        DetectionRig d;
        d.rig.set ("orbitSens", c.sens);
        auto input = silence (4.5, 48000.0);
        addTone (input, 48000.0, 330.0, c.toneDb, 9600, 72000);
        d.run (input, 512);

        EXPECT_EQ (d.onsets.size(), c.onsets) << c.what;
        EXPECT_EQ (d.detector.getSlowLevel(), 0.0f) << c.what << ": the slow follower decays to exactly 0";
    }
}

TEST (OnsetDetector, LevelRiseMustPassTheSensitivityRatio)
{
    // SENS 70 asks for a 5 dB rise: a held tone stepped up by 7 dB strikes again, by 3 dB it does not.
    struct Case { float stepDb; size_t onsets; };
    for (const auto& c : { Case { 7.0f, 2 }, Case { 3.0f, 1 } })
    {
        DetectionRig d;
        auto input = silence (2.0, 48000.0);
        addTone (input, 48000.0, 330.0, -20.0f, 4800, 96000, 0.001);
        const auto gain = std::pow (10.0f, c.stepDb / 20.0f) - 1.0f; // in phase: the step adds to the tone
        addTone (input, 48000.0, 330.0, -20.0f + toDb (gain), 48000, 96000, 0.001);
        d.run (input, 512);

        ASSERT_EQ (d.onsets.size(), c.onsets) << "step of " << c.stepDb << " dB";
        if (c.onsets == 2)
        {
            EXPECT_NEAR ((double) d.onsets[1], 48000.0, 160.0) << "within a period of the tone";
        }
    }
}

TEST (OnsetDetector, SpectralFluxHearsANewChordAtTheSameLevel)
{
    // A bright held tone moves from 220 Hz to 311 Hz with the same waveform (phase continuous): the level
    // does not rise, but the spectrum is new, heard once within a few frames of the change.
    constexpr double sr = 48000.0;
    constexpr int harmonics = 45;
    std::vector<float> input ((size_t) (1.5 * sr), 0.0f);
    const long long start = 4800, change = 48000;
    double phase = 0.0;

    for (auto i = start; i < (long long) input.size(); ++i)
    {
        double x = 0.0;
        for (int k = 1; k <= harmonics; ++k)
            x += std::sin (k * phase) / std::sqrt ((double) k);

        input[(size_t) i] = (float) (0.1 * std::min (1.0, (double) (i - start + 1) / 96.0) * x);
        phase += 2.0 * juce::MathConstants<double>::pi * (i < change ? 220.0 : 311.0) / sr;
    }

    DetectionRig d;
    d.run (input, 512);

    ASSERT_EQ (d.onsets.size(), 2u);
    EXPECT_NEAR ((double) d.onsets[0], (double) start, 48.0) << "the tone's start";
    EXPECT_GE (d.onsets[1], change);
    EXPECT_LT (d.onsets[1], change + 2048);
}

TEST (OnsetDetector, ClicksStepOrbitAtTheirTimesRespectingGapAndDelay)
{
    // Clicks at 48 kHz; those 100 ms and 150 ms after another fall inside the 200 ms GAP and are no onsets.
    constexpr double sr = 48000.0;
    constexpr int blockSize = 512;
    const std::vector<long long> clicks { 12000, 28800, 33600, 52800, 60000, 72000 };
    const std::vector<long long> heard { 12000, 28800, 52800, 72000 };

    auto input = silence (2.5, sr);
    juce::Random random (7);
    for (auto at : clicks)
        addClick (input, sr, at, random);

    for (float delayMs : { 0.0f, 400.0f })
    {
        DetectionRig d (sr);
        d.rig.set ("orbitMode", onsetMode);
        d.rig.set ("orbitDelay", delayMs);
        d.rig.set ("orbit", 1.0f);
        d.run (input, blockSize);

        // Heard within a few samples of each click's start (the attack follower needs one or two).
        ASSERT_EQ (d.onsets.size(), heard.size()) << "DELAY " << delayMs;
        for (size_t k = 0; k < heard.size(); ++k)
        {
            EXPECT_GE (d.onsets[k], heard[k]);
            EXPECT_LE (d.onsets[k], heard[k] + 8);
        }
        EXPECT_EQ (d.detector.onsetFlashCounter.load(), (int) heard.size());

        // A step fires at the start of the block holding click + DELAY; with no delay, that block has
        // already run, so the step comes at the start of the next one.
        std::vector<int> expected;
        for (auto at : d.onsets)
        {
            const auto onsetBlock = (int) (at / blockSize);
            expected.push_back (std::max (onsetBlock + 1, (int) ((at + (long long) (delayMs * 48)) / blockSize)));
        }

        EXPECT_EQ (d.stepBlocks(), expected) << "DELAY " << delayMs;
        EXPECT_EQ (d.rig.freezeSteps(), (Steps { "+1", "+2", "+3", "-1+4" })) << "DELAY " << delayMs;
    }
}

TEST (OnsetDetector, OnsetsOnlyFlashWhileOrbitTakesNoSteps)
{
    struct Case { float orbit; float pause; const char* what; };
    for (const auto& c : { Case { 0.0f, 0.0f, "ORBIT off" }, Case { 1.0f, 1.0f, "ORBIT paused" } })
    {
        DetectionRig d;
        d.rig.set ("orbitMode", onsetMode);
        d.rig.set ("orbit", c.orbit);
        d.rig.runBlock (512); // ORBIT starts (or not) before the pause comes in
        d.rig.set ("orbitPause", c.pause);

        auto input = silence (1.5, 48000.0);
        juce::Random random (3);
        for (long long at : { 6000, 24000, 48000 })
            addClick (input, 48000.0, at, random);
        d.run (input, 512);

        EXPECT_EQ (d.onsets.size(), 3u) << c.what;
        EXPECT_EQ (d.detector.onsetFlashCounter.load(), 3) << c.what;
        EXPECT_EQ (d.rig.orbit.getTriggerCount(), 0) << c.what;
        EXPECT_TRUE (d.rig.freezeSteps().empty()) << c.what;
    }
}

TEST (OnsetDetector, NewNoteStepsOnSteadyNewNotesOnly)
{
    // Pitch events every 256 samples at 48 kHz, GAP 50 ms, no DELAY.
    constexpr int hop = 256;
    constexpr int blockSize = 512;
    std::vector<PitchAt> pitches;
    auto hold = [&] (int fromEvent, int toEvent, auto noteOf)
    {
        for (int e = fromEvent; e < toEvent; ++e)
            pitches.push_back ({ (long long) e * hop, noteOf (e) });
    };

    hold (0, 20, [] (int) { return 69.0f; });  // A: new at its fourth event (event 3)
    hold (20, 40, [] (int) { return 81.0f; }); // the A an octave up continues the same note
    hold (40, 60, [] (int) { return 72.0f; }); // C: new at event 43
    // A 5.5 Hz vibrato of 0.3 semitone either way, then the note bent by 0.45 semitone: still the same C.
    hold (60, 100, [] (int e) { return 72.0f + 0.3f * (float) std::sin (e * 2.0 * juce::MathConstants<double>::pi * 5.5 * hop / 48000.0); });
    hold (100, 120, [] (int) { return 72.45f; });
    // D, wobbling within 0.35 of its running mean from the start: new at its fourth event (event 123).
    const float wobble[] = { 74.0f, 74.3f, 73.85f, 74.3f };
    hold (120, 140, [&] (int e) { return e < 124 ? wobble[e - 120] : 74.0f; });
    // E with three dropouts after two events: they do not break it, so it is new at its fourth voiced event (146).
    hold (140, 160, [] (int e) { return e >= 142 && e < 145 ? -1.0f : 76.0f; });

    DetectionRig d;
    d.rig.set ("orbitMode", newNoteMode);
    d.rig.set ("orbitDelay", 0.0f);
    d.rig.set ("orbitGap", 50.0f);
    d.rig.set ("orbit", 1.0f);
    d.run (silence (160 * hop / 48000.0 + 0.1, 48000.0), blockSize, pitches);

    // Each new note flashes in the block of its fourth steady event and steps at the start of the next.
    std::vector<int> noteBlocks, stepBlocks;
    for (int event : { 3, 43, 123, 146 })
    {
        noteBlocks.push_back (event * hop / blockSize);
        stepBlocks.push_back (event * hop / blockSize + 1);
    }

    EXPECT_EQ (d.flashBlocks, noteBlocks);
    EXPECT_EQ (d.stepBlocks(), stepBlocks);
    EXPECT_TRUE (d.onsets.empty()) << "silent input: the notes come from the pitch events alone";
}

TEST (OnsetDetector, NewNoteInsideTheGapWaitsWhileItIsHeld)
{
    // GAP 4000 ms: a new note 1 s after the first is held for 4 s; it steps once the gap has passed.
    constexpr int hop = 256;
    std::vector<PitchAt> pitches;
    for (int e = 0; e < 188; ++e)
        pitches.push_back ({ (long long) e * hop, 60.0f });
    for (int e = 188; e < 1000; ++e)
        pitches.push_back ({ (long long) e * hop, 67.0f });

    DetectionRig d;
    d.rig.set ("orbitMode", newNoteMode);
    d.rig.set ("orbitGap", 4000.0f);
    d.rig.set ("orbit", 1.0f);
    d.run (silence (1000 * hop / 48000.0, 48000.0), 512, pitches);

    // The first note steps at its fourth event (sample 768); the second when 192000 samples have passed.
    const long long firstStep = 3 * hop;
    const long long secondStep = (firstStep + 192000 + hop - 1) / hop * hop;
    EXPECT_EQ (d.flashBlocks, (std::vector<int> { (int) (firstStep / 512), (int) (secondStep / 512) }));
}

TEST (OnsetDetector, UnnumberedInputLeavesNoTrace)
{
    // NaN and infinite samples (and a NaN pitch) in the middle of a tone: afterwards the detector hears as before.
    constexpr double sr = 48000.0;
    auto input = silence (4.0, sr);
    addTone (input, sr, 330.0, -12.0f, 4800, 48000);
    input[20000] = std::numeric_limits<float>::quiet_NaN();
    input[20001] = std::numeric_limits<float>::infinity();
    input[20002] = -std::numeric_limits<float>::infinity();
    input[(size_t) (1.5 * sr)] = 1.0f;

    DetectionRig d;
    d.rig.set ("orbitMode", newNoteMode);
    d.run (input, 512, { { 1000, std::numeric_limits<float>::quiet_NaN() }, { 1256, 60.0f } });

    ASSERT_FALSE (d.onsets.empty());
    EXPECT_EQ (d.onsets.back(), (long long) (1.5 * sr)) << "the click after the tone is heard at its sample";
    EXPECT_EQ (d.detector.getSlowLevel(), 0.0f);
}

TEST (OnsetDetector, SteadyStateAllocatesNothing)
{
    constexpr double sr = 48000.0;
    DetectionRig d (sr);
    d.rig.set ("orbit", 1.0f);
    std::vector<float> noise (512 * 200);
    juce::Random random (11);
    for (auto& x : noise)
        x = random.nextFloat() - 0.5f;

    std::vector<fxmod::PitchEvent> events;
    for (int k = 0; k < 2; ++k)
        events.push_back ({ 60.0f + (float) k, 256 * k });

    long long allocations = 0;

    for (float mode : { onsetMode, newNoteMode, 0.0f })
    {
        d.rig.set ("orbitMode", mode);
        const auto settings = d.settings();

        for (size_t start = 0; start < noise.size(); start += 512)
        {
            testsupport::ScopedAllocationCount count;
            d.detector.detectBlock (noise.data() + start, noise.data() + start, 512, events.data(), 2, settings, d.rig.orbit);
            allocations += count.allocations();
        }
    }

    EXPECT_EQ (allocations, 0);
}

TEST (OnsetDetector, AfterATimedModeTheDetectorsHearAsIfInOnsetAllAlong)
{
    // Two seconds in ROUND over a sound that started long before, then ONSET or NEW NOTE is chosen at a
    // block's start and a click comes 0.5 s later: from the first sample on, the onsets are those of a
    // detector in ONSET throughout (the sound already playing is heard where it began, not at the switch),
    // and the click is heard within a frame of its start.
    constexpr double sr = 48000.0;
    constexpr int blockSize = 512;
    constexpr long long click = 24000;

    struct Case
    {
        const char* what;
        std::function<void (std::vector<float>&)> playing;
    };
    juce::Random random (11);
    const Case cases[] = {
        { "silence", [] (std::vector<float>&) {} },
        { "a held tone", [] (std::vector<float>& s) { addTone (s, sr, 330.0, -12.0f, 0, (long long) s.size(), 0.0); } },
        { "noise", [&random] (std::vector<float>& s)
          {
              for (auto& x : s)
                  x += 0.05f * (random.nextFloat() * 2.0f - 1.0f);
          } },
    };

    for (const auto& c : cases)
    {
        auto whole = silence (3.0, sr);
        c.playing (whole);
        const auto switchAt = whole.begin() + (long long) (2.0 * sr) / blockSize * blockSize;
        const std::vector<float> timed (whole.begin(), switchAt);
        std::vector<float> listening (switchAt, whole.end());
        addClick (listening, sr, click, random);
        const auto origin = (long long) timed.size();

        DetectionRig inOnset (sr);
        inOnset.rig.set ("orbitMode", onsetMode);
        inOnset.run (timed, blockSize);
        inOnset.run (listening, blockSize, {}, origin);
        ASSERT_FALSE (inOnset.onsets.empty()) << c.what;
        EXPECT_GE (inOnset.onsets.back(), origin + click) << c.what;
        EXPECT_LT (inOnset.onsets.back(), origin + click + OnsetDetector::hopSize) << c.what;

        for (float mode : { onsetMode, newNoteMode })
        {
            DetectionRig d (sr);
            d.rig.set ("orbitMode", 0.0f);
            d.run (timed, blockSize);
            d.rig.set ("orbitMode", mode);
            d.run (listening, blockSize, {}, origin);
            EXPECT_EQ (d.onsets, inOnset.onsets) << c.what << ", mode " << mode;
        }
    }
}

TEST (OnsetDetector, AStrikeJustAfterTheReturnToOnsetIsHeard)
{
    // A click 1100 samples after ONSET is chosen, 23 ms after a tone heard in ROUND stopped: it is heard within
    // a few samples of its start (the slow follower still holds some of the tone), as by a detector in ONSET
    // throughout.
    constexpr double sr = 48000.0;
    auto timed = silence (94 * 512 / sr, sr), listening = silence (0.5, sr); // a second, in whole blocks
    juce::Random random (5);
    addTone (timed, sr, 220.0, -20.0f, 0, (long long) timed.size());
    addClick (listening, sr, 1100, random);

    for (int blockSize : { 512, 32 })
    {
        DetectionRig d (sr), inOnset (sr);

        for (auto [rig, before] : { std::pair { &d, 0.0f }, std::pair { &inOnset, onsetMode } })
        {
            rig->rig.set ("orbitMode", before);
            rig->run (timed, blockSize);
            rig->onsets.clear();
            rig->rig.set ("orbitMode", onsetMode);
            rig->run (listening, blockSize);
        }

        ASSERT_EQ (d.onsets.size(), 1u) << "blocks of " << blockSize;
        EXPECT_GE (d.onsets[0], 1100) << "blocks of " << blockSize;
        EXPECT_LE (d.onsets[0], 1100 + 16) << "blocks of " << blockSize;
        EXPECT_EQ (d.onsets, inOnset.onsets) << "blocks of " << blockSize;
    }
}

TEST (OnsetDetector, AClickRightAfterASwitchToOnsetOrNewNoteIsHeard)
{
    // A click every 0.5 s, GAP 50 ms, DELAY 0: two seconds in ROUND, then ONSET or NEW NOTE chosen at a block's
    // start 5, 10 or 20 ms before a click. That click is heard at its first sample, and so are the two after it.
    constexpr double sr = 48000.0;
    constexpr long long switchAt = 96256; // two seconds, rounded up to whole blocks of 512
    constexpr long long clickEvery = 24000;

    for (float mode : { onsetMode, newNoteMode })
        for (double leadMs : { 5.0, 10.0, 20.0 })
            for (int blockSize : { 32, 512 })
            {
                const auto lead = (long long) std::lround (leadMs * 0.001 * sr);
                auto input = silence (3.5, sr);
                juce::Random random (3);

                for (auto click = (switchAt + lead) % clickEvery; click + 1440 < (long long) input.size(); click += clickEvery)
                    addClick (input, sr, click, random);

                DetectionRig d (sr);
                d.rig.set ("orbitGap", 50.0f);
                d.rig.set ("orbitDelay", 0.0f);
                d.rig.set ("orbitMode", 0.0f);
                d.run ({ input.begin(), input.begin() + switchAt }, blockSize);
                d.onsets.clear();
                d.rig.set ("orbitMode", mode);
                d.run ({ input.begin() + switchAt, input.end() }, blockSize);

                EXPECT_EQ (d.onsets, (std::vector<long long> { lead, lead + clickEvery, lead + 2 * clickEvery }))
                    << "mode " << mode << ", " << leadMs << " ms, blocks of " << blockSize;
            }
}
