#include <gtest/gtest.h>

#include "engine/orbit/OrbitState.h"

#include <string>

namespace
{
/** The sequencer alone, reading plain values instead of a plug-in's parameters; nothing sets its switches
    unless a case does so itself, so any write of its own would show in the values. */
struct SwitchRig
{
    SwitchRig()
    {
        OrbitParameters p;

        for (int layer = 0; layer < OrbitState::numLayers; ++layer)
        {
            bind (p.freeze[(size_t) layer], freezeValue[(size_t) layer], freezeRaw[(size_t) layer]);
            bind (p.mute[(size_t) layer], muteValue[(size_t) layer], muteRaw[(size_t) layer]);
            bind (p.solo[(size_t) layer], soloValue[(size_t) layer], soloRaw[(size_t) layer]);
        }

        bind (p.orbit, orbitValue, orbitRaw);
        bind (p.orbitMode, modeValue, modeRaw);
        bind (p.orbitPause, pauseValue, pauseRaw);
        orbit.connect (p);
        orbit.setSampleRate (48000.0);
    }

    static void bind (const params::FiniteParameterValue*& slot, params::FiniteParameterValue& value, std::atomic<float>& raw)
    {
        value.bind (&raw);
        slot = &value;
    }

    /** One block's advance, its switches written as "F1+" (FREEZE 1 on), "O-" (ORBIT off), "P+" (PAUSE on). */
    std::string advance (int numSamples = 512)
    {
        return describe (orbit.advanceBlock (numSamples, 2.0f, {}));
    }

    static std::string describe (const OrbitSwitches& switches)
    {
        std::string s;

        for (const auto& change : switches)
        {
            if (! s.empty())
                s += ' ';

            if (change.target == OrbitSwitches::orbit)
                s += 'O';
            else if (change.target == OrbitSwitches::orbitPause)
                s += 'P';
            else
                s += 'F' + std::to_string (change.target + 1);

            s += change.on ? '+' : '-';
        }

        return s;
    }

    std::string values() const
    {
        std::string s;
        for (const auto& raw : freezeRaw)
            s += raw.load() > 0.5f ? '1' : '0';
        return s + (orbitRaw.load() > 0.5f ? 'O' : '-') + (pauseRaw.load() > 0.5f ? 'P' : '-');
    }

    std::array<std::atomic<float>, OrbitState::numLayers> freezeRaw {}, muteRaw {}, soloRaw {};
    std::atomic<float> orbitRaw { 0.0f }, modeRaw { 0.0f }, pauseRaw { 0.0f };
    std::array<params::FiniteParameterValue, OrbitState::numLayers> freezeValue, muteValue, soloValue;
    params::FiniteParameterValue orbitValue, modeValue, pauseValue;
    OrbitState orbit;
};

constexpr float roundMode = 0.0f, triggerMode = 2.0f;
} // namespace

// The sequencer asks for its switches and sets none itself: the processor sets them, in the order given,
// before the next call reads the parameters.
TEST (OrbitSwitches, ReturnedInOrderAndNeverWritten)
{
    struct Case
    {
        const char* what;
        float mode;
        float orbitBefore, pauseBefore; // set before a first, settling block
        float orbitNow, pauseNow;       // set before the block whose switches are checked
        const char* expected;
    };

    const Case cases[] = {
        { "ROUND started: the first step comes at once", roundMode, 0.0f, 0.0f, 1.0f, 0.0f, "F1+" },
        { "a TRIGGER press while paused: the step, then the pause ends", triggerMode, 0.0f, 0.0f, 1.0f, 1.0f, "F1+ P-" },
        { "a pause in TRIGGER mode ends at once", triggerMode, 0.0f, 0.0f, 0.0f, 1.0f, "P-" },
        { "nothing to do", roundMode, 0.0f, 0.0f, 0.0f, 0.0f, "" },
    };

    for (const auto& c : cases)
    {
        SwitchRig rig;
        rig.modeRaw = c.mode;
        rig.orbitRaw = c.orbitBefore;
        rig.pauseRaw = c.pauseBefore;
        rig.advance();

        rig.orbitRaw = c.orbitNow;
        rig.pauseRaw = c.pauseNow;
        const auto before = rig.values();
        EXPECT_EQ (rig.advance(), c.expected) << c.what;
        EXPECT_EQ (rig.values(), before) << c.what;
    }
}

TEST (OrbitSwitches, LeavingTriggerModeSwitchesOrbitOffAfterTheFreezeSwitches)
{
    SwitchRig rig;
    rig.modeRaw = triggerMode;
    rig.advance();
    rig.orbitRaw = 1.0f;
    ASSERT_EQ (rig.advance(), "F1+");
    rig.freezeRaw[0] = 1.0f; // as the processor sets it

    rig.modeRaw = roundMode;
    EXPECT_EQ (rig.advance(), "O-") << "ORBIT goes off instead of starting a sequence";
    EXPECT_EQ (rig.values(), "1000O-");
}

TEST (OrbitSwitches, NoteActionsAskForOrbitAndPause)
{
    struct Case
    {
        const char* what;
        int kind;
        float orbitNow, pauseNow;
        int heldSamples; // from the press to its release; -1: no release, the action runs after half a second
        const char* expected;
    };

    const Case cases[] = {
        { "a held press of a stopped ORBIT starts it", OrbitState::noteActionOn, 0.0f, 0.0f, -1, "O+" },
        { "a held press of a running ORBIT stops it", OrbitState::noteActionOff, 1.0f, 0.0f, -1, "O-" },
        { "a toggle reads ORBIT as it is", OrbitState::noteActionToggle, 1.0f, 0.0f, -1, "O-" },
        { "a short press pauses", OrbitState::noteActionOff, 1.0f, 0.0f, 1000, "P+" },
        { "a short press of a paused ORBIT resumes it", OrbitState::noteActionOff, 1.0f, 1.0f, 1000, "P-" },
        { "a long press released runs its own action", OrbitState::noteActionOff, 1.0f, 0.0f, 30000, "O-" },
    };

    for (const auto& c : cases)
    {
        SwitchRig rig;
        rig.orbitRaw = c.orbitNow;
        rig.pauseRaw = c.pauseNow;
        const auto before = rig.values();
        rig.orbit.schedulePendingNoteAction (c.kind, 0);

        std::string switches;

        if (c.heldSamples < 0)
        {
            EXPECT_EQ (SwitchRig::describe (rig.orbit.runPendingNoteAction (23999)), "") << c.what;
            switches = SwitchRig::describe (rig.orbit.runPendingNoteAction (1));
        }
        else
        {
            switches = SwitchRig::describe (rig.orbit.releasePendingNoteAction (c.heldSamples));
        }

        EXPECT_EQ (switches, c.expected) << c.what;
        EXPECT_EQ (rig.values(), before) << c.what;
        EXPECT_FALSE (rig.orbit.hasPendingNoteAction()) << c.what;
    }
}
