#include "processor/MidiLearnRouter.h"

#include "processor/LearnableParameters.h"
#include "processor/MidiMapFile.h"

namespace
{
constexpr float sameValueTolerance = 1.0e-6f;

float clampUnit (float value) noexcept
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

void MidiLearnRouter::registerLearnableParameters()
{
    for (const auto& learnable : learnables::table)
        midiLearn.addLearnableParameter (parameters.getParameter (learnable.id), learnable.isSwitch);

    orbitLearnIndex = midiLearn.indexOf ("orbit");
    midiLearn.switchHook = [this] (int entry, bool pressed, int samplePosition)
    {
        return pressLearnedOrbit (entry, pressed, samplePosition);
    };
}

void MidiLearnRouter::connectControllerHook()
{
    learnTargetIndex.fill (-1);

    for (const char* id : params::modulationTargetIds)
    {
        const int entry = midiLearn.indexOf (id);

        if (entry >= 0)
            learnTargetIndex[(size_t) entry] = modulation.findTarget (id);
    }

    midiLearn.controllerHook = [this] (int entry, float value01) { return moveModulationWindow (entry, value01); };
}

//==============================================================================
bool MidiLearnRouter::pressLearnedOrbit (int entry, bool pressed, int samplePosition) noexcept
{
    // Only ORBIT has its own press, hold and release; every other switch toggles.
    if (entry != orbitLearnIndex)
        return false;

    if (! pressed)
    {
        hostSwitches.apply (orbit.releasePendingNoteAction (samplePosition));
        return true;
    }

    orbit.cancelPendingNoteAction();

    if (juce::roundToInt (raw (rawparams::orbitMode)) == OrbitState::trigger)
    {
        // In TRIGGER every press is a step: ORBIT toggles, and the release does nothing.
        if (hostSwitches.orbit != nullptr)
            hostSwitches.set (hostSwitches.orbit, hostSwitches.orbit->getValue() < 0.5f);

        return true;
    }

    const bool orbitOn = raw (rawparams::orbit) > 0.5f;

    // A running (or releasing) ORBIT waits for the release: a short press pauses, a held one stops (or
    // restarts) it once the press has lasted half a second. A stopped ORBIT starts at once.
    if (orbitOn || orbit.releasing.load (std::memory_order_relaxed))
        orbit.schedulePendingNoteAction (orbitOn ? OrbitState::noteActionOff : OrbitState::noteActionOn, samplePosition);
    else
        hostSwitches.set (hostSwitches.orbit, true);

    return true;
}

bool MidiLearnRouter::moveModulationWindow (int entry, float value01) noexcept
{
    // A CC on a modulated parameter moves its modulation window; on any other parameter it sets the value.
    if (entry < 0 || entry >= MidiLearn::maxEntries)
        return false;

    const int index = learnTargetIndex[(size_t) entry];

    if (index < 0 || index >= modulation.getTargetCount())
        return false;

    auto& target = modulation.targets[(size_t) index];

    if (target.source.load (std::memory_order_relaxed) == fxmod::sourceNone
        || target.parameter == nullptr || target.modEndParameter == nullptr)
        return false;

    float start = target.parameter->getValue();
    float end = target.modEndParameter->getValue();

    // Nobody moved the window since the last CC: continue from the window asked for rather than from the
    // parameters' quantised values, so that rounding does not creep over a run of CC values.
    if (std::abs (start - target.hookStartApplied) < sameValueTolerance
        && std::abs (end - target.hookEndApplied) < sameValueTolerance)
    {
        start = target.hookStart;
        end = target.hookEnd;
    }

    // A collapsed window keeps the direction it had.
    if (start != end)
        target.hookDescending = start > end;

    const float sign = target.hookDescending ? -1.0f : 1.0f;
    const float position = clampUnit (value01);

    bool rangeModulated = false;

    for (const auto& slot : target.slotSource)
        rangeModulated = rangeModulated || slot.load (std::memory_order_relaxed) != fxmod::sourceNone;

    float newStart, newEnd;

    if (rangeModulated)
    {
        // The range sources move the ends; the CC sets how wide the window opens around its centre.
        const float centre = 0.5f * (start + end);
        const float halfWidth = position * std::min (centre, 1.0f - centre);
        newStart = centre - sign * halfWidth;
        newEnd = centre + sign * halfWidth;
    }
    else
    {
        // The CC slides the window along the range, keeping its width.
        const float width = std::abs (end - start);
        const float low = position * (1.0f - width);
        newStart = target.hookDescending ? low + width : low;
        newEnd = target.hookDescending ? low : low + width;
    }

    newStart = clampUnit (newStart);
    newEnd = clampUnit (newEnd);

    target.parameter->setValueNotifyingHost (newStart);
    target.modEndParameter->setValueNotifyingHost (newEnd);
    target.hookStart = newStart;
    target.hookEnd = newEnd;
    target.hookStartApplied = target.parameter->getValue();
    target.hookEndApplied = target.modEndParameter->getValue();
    return true;
}

//==============================================================================
bool MidiLearnRouter::saveMidiMap()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED

    const auto map = midiLearn.createXml();

    // With nothing learned, the default becomes "nothing learned": no file rather than an empty map.
    if (map->getNumChildElements() == 0)
        return deleteMidiMapFile();

    return writeMidiMapXml (*map);
}

bool MidiLearnRouter::loadMidiMap()
{
    const auto map = loadMidiMapXml();

    if (map == nullptr)
        return false;

    midiLearn.loadFromXml (map.get());
    return true;
}
