#include "engine/orbit/OrbitState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double defaultTempoBpm = 120.0;
constexpr double fallbackSampleRate = 44100.0;
constexpr double noteActionDelaySeconds = 0.5;
constexpr double gridEpsilonSteps = 1e-6;
// A step taken at once on a start or release counts for the grid step it falls in, unless the host is
// already in the last quarter of that step: then the next grid line would follow too closely.
constexpr double lateStartFraction = 0.75;

// A step queues at most two switches, so one is taken only while two places remain in the queue.
constexpr int stepEventLimit = OrbitState::maxEventsPerBlock - 1;
} // namespace

double OrbitState::stepLengthSamples (int rateIndex, double tempoBpm, double rate) noexcept
{
    const auto tempo = tempoBpm > 0.0 ? tempoBpm : defaultTempoBpm;
    const auto perBar = stepsPerBar[std::clamp (rateIndex, 0, numRates - 1)];
    return std::max (1.0, 240.0 / (tempo * perBar) * rate);
}

double OrbitState::effectiveSampleRate() const noexcept
{
    return sampleRate > 0.0 ? sampleRate : fallbackSampleRate;
}

bool OrbitState::readSwitch (const OrbitParameters::Value* value) const noexcept
{
    return value != nullptr && value->load() > 0.5f;
}

//==============================================================================
void OrbitState::resetForHostStart() noexcept
{
    state = State::off;
    wasOn = false;
    stepIndex = 0;
    lastLayer = -1;
    releaseLayer = 0;
    elapsed = 0.0;
    reArm = {};
    lastMode = round;
    stopRequest = false;
    pauseClearRequest = false;
    triggerCount = 0;
    blockLength = 0;
    stepNow = false;
    gridValid = false;
    progress.store (0.0f, std::memory_order_relaxed);
    progressVisible.store (false, std::memory_order_relaxed);
    releasing.store (false, std::memory_order_relaxed);
}

//==============================================================================
void OrbitState::schedulePendingNoteAction (int kind, int samplePosition) noexcept
{
    pendingNoteAction = true;
    pendingNoteKind = kind;
    // Counted from the press, not from the start of its block.
    pendingNoteElapsed = -(double) samplePosition;
}

OrbitSwitches OrbitState::runPendingNoteAction (int numSamples) noexcept
{
    if (! pendingNoteAction)
        return {};

    pendingNoteElapsed += numSamples;

    if (pendingNoteElapsed < noteActionDelaySeconds * effectiveSampleRate())
        return {};

    pendingNoteAction = false;
    return carryOutNoteAction (pendingNoteKind);
}

OrbitSwitches OrbitState::releasePendingNoteAction (int samplePosition) noexcept
{
    if (! pendingNoteAction)
        return {};

    pendingNoteAction = false;
    // The ORBIT stage has added the length of every block since the press's own.
    const double heldSamples = pendingNoteElapsed + samplePosition;
    return carryOutNoteAction (heldSamples < noteActionDelaySeconds * effectiveSampleRate() ? noteActionTogglePause
                                                                                            : pendingNoteKind);
}

OrbitSwitches OrbitState::carryOutNoteAction (int kind) const noexcept
{
    OrbitSwitches switches;

    switch (kind)
    {
        case noteActionOn:          switches.add (OrbitSwitches::orbit, true); break;
        case noteActionToggle:      switches.add (OrbitSwitches::orbit, ! readSwitch (parameters.orbit)); break;
        case noteActionTogglePause: switches.add (OrbitSwitches::orbitPause, ! readSwitch (parameters.orbitPause)); break;
        case noteActionOff:         switches.add (OrbitSwitches::orbit, false); break;
        default: break;
    }

    return switches;
}

//==============================================================================
bool OrbitState::acceptsTriggers() const noexcept
{
    return state == State::running && ! paused && (lastMode == onset || lastMode == newNote);
}

bool OrbitState::queueTrigger (double offsetSamples) noexcept
{
    if (triggerCount >= maxTriggers)
        return false;

    triggers[(size_t) triggerCount++] = offsetSamples;
    return true;
}

//==============================================================================
void OrbitState::rebuildOrderList (const std::array<bool, numLayers>& nowEnabled) noexcept
{
    const auto oldCount = orderCount;
    const auto oldStepIndex = stepIndex;

    enabled = nowEnabled;
    orderCount = 0;

    for (int layer = 0; layer < numLayers; ++layer)
        if (enabled[(size_t) layer])
            order[(size_t) orderCount++] = layer;

    if (orderCount == 0)
    {
        stepIndex = 0;
        return;
    }

    auto positionOf = [this] (int layer)
    {
        for (int p = 0; p < orderCount; ++p)
            if (order[(size_t) p] == layer)
                return p;
        return -1;
    };

    if (lastMode == oneShot)
    {
        // Carry on with the first layer after the last one switched on; none left means the shot is done.
        stepIndex = orderCount;

        for (int p = 0; p < orderCount; ++p)
            if (order[(size_t) p] > lastLayer)
            {
                stepIndex = p;
                break;
            }

        if (stepIndex == orderCount && state == State::running)
            state = State::done;

        return;
    }

    if (lastLayer < 0)
    {
        stepIndex = 0;
        return;
    }

    int position = 0;

    for (int offset : { 1, 2, 3, 0 })
    {
        const auto p = positionOf ((lastLayer + offset) % numLayers);

        if (p >= 0)
        {
            position = p;
            break;
        }
    }

    // Once the list had been filled, the sequence stays in the phase that also switches layers off.
    stepIndex = position + (oldStepIndex >= oldCount - 1 ? orderCount : 0);
}

void OrbitState::queue (int layer, bool on) noexcept
{
    if (eventCount < maxEventsPerBlock)
        events[(size_t) eventCount++] = { layer, on };
}

void OrbitState::switchOnEntering (int layer) noexcept
{
    // A layer that is already frozen is switched off now and on again at the start of the next block,
    // so that it captures a new moment.
    if (freezeOn[(size_t) layer])
    {
        queue (layer, false);
        reArm[(size_t) layer] = true;
    }
    else
    {
        queue (layer, true);
    }

    freezeOn[(size_t) layer] = true;
    lastLayer = layer;
}

void OrbitState::stepRound (bool oneShotStep) noexcept
{
    const auto n = orderCount;

    if (n < 1)
        return;

    if (oneShotStep)
    {
        switchOnEntering (order[(size_t) std::min (stepIndex, n - 1)]);

        if (++stepIndex >= n)
            state = State::done;

        return;
    }

    const auto entering = order[(size_t) (stepIndex % n)];

    // Once the list is full, the layer that comes next in it leaves: n - 1 layers sound at a time.
    if (stepIndex >= n - 1)
    {
        const auto leaving = order[(size_t) ((stepIndex + 1) % n)];

        if (leaving != entering)
        {
            if (reArm[(size_t) leaving])
                reArm[(size_t) leaving] = false;
            else if (freezeOn[(size_t) leaving])
                queue (leaving, false);

            freezeOn[(size_t) leaving] = false;
        }
    }

    switchOnEntering (entering);

    stepIndex += 1;

    if (stepIndex >= 4 * n)
        stepIndex -= 3 * n;
}

void OrbitState::manualStep() noexcept
{
    bool anyFrozen = false;

    for (int p = 0; p < orderCount; ++p)
        anyFrozen = anyFrozen || freezeOn[(size_t) order[(size_t) p]];

    // With nothing frozen the sequence starts again from the first layer.
    if (orderCount == 0 || ! anyFrozen)
        stepIndex = 0;

    stepRound (false);
}

void OrbitState::releaseStep() noexcept
{
    for (int offset = 0; offset < numLayers; ++offset)
    {
        const auto layer = (releaseLayer + offset) % numLayers;

        if (freezeOn[(size_t) layer] && enabled[(size_t) layer])
        {
            queue (layer, false);
            freezeOn[(size_t) layer] = false;
            releaseLayer = (layer + 1) % numLayers;
            break;
        }
    }

    // Muted and solo-silenced layers are left as they are.
    for (int layer = 0; layer < numLayers; ++layer)
        if (freezeOn[(size_t) layer] && enabled[(size_t) layer])
            return;

    state = State::off;
}

bool OrbitState::timedStepsRun (int mode) const noexcept
{
    return state == State::releasing || (state == State::running && (mode == round || mode == oneShot));
}

void OrbitState::timedStep (bool oneShotMode) noexcept
{
    if (state == State::releasing)
        releaseStep();
    else
        stepRound (oneShotMode);
}

//==============================================================================
OrbitSwitches OrbitState::advanceBlock (int numSamples, float rateValue, const Transport& transport) noexcept
{
    if (numSamples <= 0)
        return {};

    auto block = readBlock (rateValue, transport);
    eventCount = 0;

    if (block.enabled != enabled)
        rebuildOrderList (block.enabled);

    const bool triggerStepDue = startOrStop (block);

    wasOn = block.orbitOn;
    lastMode = block.mode;
    lastRate = block.rate;
    blockLength = numSamples;
    reArmLayers();

    if (block.mode == trigger)
    {
        runTriggerMode (triggerStepDue);
        return takeSwitches();
    }

    takeInputTriggers (numSamples, block.mode);
    advanceSteps (numSamples, block, transport);
    return takeSwitches();
}

OrbitState::Block OrbitState::readBlock (float rateValue, const Transport& transport) noexcept
{
    Block block;
    block.orbitOn = readSwitch (parameters.orbit);
    const auto modeValue = parameters.orbitMode != nullptr ? parameters.orbitMode->load() : 0.0f;
    block.mode = std::isfinite (modeValue) ? (int) std::clamp (std::lround (modeValue), 0L, 4L) : round;
    block.pauseOn = readSwitch (parameters.orbitPause);

    bool anySolo = false;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        freezeOn[(size_t) layer] = readSwitch (parameters.freeze[(size_t) layer]);
        anySolo = anySolo || readSwitch (parameters.solo[(size_t) layer]);
    }

    for (int layer = 0; layer < numLayers; ++layer)
        block.enabled[(size_t) layer] = ! readSwitch (parameters.mute[(size_t) layer])
                                        && (! anySolo || readSwitch (parameters.solo[(size_t) layer]));

    // A modulated rate lands anywhere between the choices; halves go to the even one.
    const int rateIndex = std::isfinite (rateValue) ? (int) std::clamp (std::nearbyint ((double) rateValue), 0.0, (double) (numRates - 1))
                                                    : 2;
    block.rate = rateIndex;
    block.perBar = stepsPerBar[rateIndex];
    block.tempo = transport.tempoBpm > 0.0 ? transport.tempoBpm : defaultTempoBpm;
    block.stepLength = stepLengthSamples (rateIndex, block.tempo, effectiveSampleRate());
    return block;
}

bool OrbitState::startOrStop (Block& block) noexcept
{
    const int mode = block.mode;
    const auto stepLength = block.stepLength;
    bool& orbitOn = block.orbitOn;

    // Pause, mode, start and stop.
    paused = block.pauseOn;

    // Switching ORBIT on or off, or being in TRIGGER mode, always ends a pause.
    if (paused && (mode == trigger || orbitOn != wasOn))
    {
        paused = false;
        pauseClearRequest = true;
    }

    bool triggerStepDue = false;

    if (mode == trigger)
    {
        state = State::off;
        triggerStepDue = lastMode == trigger && orbitOn != wasOn;
    }
    else if (lastMode == trigger && orbitOn && wasOn)
    {
        // Leaving TRIGGER mode with ORBIT on switches ORBIT off instead of starting a sequence.
        stopRequest = true;
        wasOn = false;
        orbitOn = false;
    }

    if (state == State::done && (mode == round || mode == onset || mode == newNote))
    {
        state = State::running;

        if (mode == round)
            elapsed = 0.0;
    }

    stepNow = false;

    if (mode != trigger && orbitOn && ! wasOn)
    {
        const bool timed = mode == round || mode == oneShot;
        state = State::running;
        stepIndex = 0;
        stepNow = timed;
        elapsed = timed ? stepLength : 0.0; // the first timed step comes at once
        triggerCount = 0;
    }

    if (mode != trigger && ! orbitOn && wasOn && state != State::off)
    {
        state = State::releasing;
        stepNow = true;
        releaseLayer = lastLayer < 0 ? 0 : (lastLayer + 1) % numLayers;
        elapsed = stepLength;
        reArm = {};
        triggerCount = 0;
    }

    return triggerStepDue;
}

void OrbitState::reArmLayers() noexcept
{
    // Layers switched off by the previous block's step come back on.
    for (int layer = 0; layer < numLayers; ++layer)
    {
        if (reArm[(size_t) layer])
        {
            reArm[(size_t) layer] = false;
            queue (layer, true);
            freezeOn[(size_t) layer] = true;
        }
    }
}

void OrbitState::runTriggerMode (bool triggerStepDue) noexcept
{
    if (triggerStepDue)
    {
        manualStep();
        orbitFlashCounter.fetch_add (1, std::memory_order_relaxed);
    }

    triggerCount = 0;
    progressVisible.store (false, std::memory_order_relaxed);
    releasing.store (false, std::memory_order_relaxed);
    progress.store (0.0f, std::memory_order_relaxed);
}

void OrbitState::takeInputTriggers (int numSamples, int mode) noexcept
{
    // Step triggers from the input.
    if ((mode == onset || mode == newNote) && state == State::running && ! paused)
    {
        int kept = 0;

        for (int i = 0; i < triggerCount; ++i)
        {
            const auto t = triggers[(size_t) i];

            if (t < numSamples && eventCount < stepEventLimit)
            {
                manualStep();
                elapsed = 0.0;
            }
            else
            {
                // Not yet due, or due but crowded out of this block's queue: it fires in a later block.
                triggers[(size_t) kept++] = t - numSamples;
            }
        }

        triggerCount = kept;
    }
    else if (! (paused && (state == State::running || state == State::releasing)))
    {
        triggerCount = 0;
    }
}

void OrbitState::advanceSteps (int numSamples, const Block& block, const Transport& transport) noexcept
{
    const int mode = block.mode;
    const auto tempo = block.tempo;
    const auto perBar = block.perBar;

    // Timed steps.
    if (transport.followSession && transport.playing && tempo > 0.0 && sampleRate > 0.0)
    {
        gridActive = true;
        const auto quarterNotes = perBar > 1e-6 ? 4.0 / perBar : 4.0;

        if (! gridValid || quarterNotes != quarterNotesPerStep)
            gridResync = true;

        quarterNotesPerStep = quarterNotes;
        gridValid = true;
        gridPosition = transport.positionQuarterNotes / quarterNotesPerStep;
        stepsPerSample = tempo / (60.0 * sampleRate) / quarterNotesPerStep;

        advanceOnGrid (numSamples, mode);
    }
    else
    {
        gridActive = false;
        advanceFreeRunning (numSamples, mode, block.stepLength);
    }
}

void OrbitState::advanceOnGrid (int numSamples, int mode) noexcept
{
    gridEndPosition = gridPosition + stepsPerSample * numSamples;
    const auto last = (std::int64_t) std::ceil (gridEndPosition - gridEpsilonSteps) - 1;

    const bool jumpedBack = (double) (lastGridStep - 1) > gridPosition + gridEpsilonSteps;
    const bool jumpedAhead = gridPosition > (double) (lastGridStep + 2);

    // After a jump the sequence picks up on the new grid; the steps skipped over are not fired.
    if (gridResync || jumpedBack || jumpedAhead)
    {
        lastGridStep = (std::int64_t) std::ceil (gridPosition - gridEpsilonSteps) - 1;
        gridResync = false;
    }

    if (! timedStepsRun (mode))
    {
        stepNow = false;
        lastGridStep = std::max (lastGridStep, last);
    }
    else
    {
        if (stepNow && ! paused)
        {
            timedStep (mode == oneShot);

            const auto whole = std::floor (gridPosition + gridEpsilonSteps);
            lastGridStep = (std::int64_t) whole + (gridPosition - whole > lateStartFraction ? 1 : 0);
            stepNow = false;
        }

        if (! paused)
        {
            while (lastGridStep < last && eventCount < stepEventLimit && timedStepsRun (mode))
            {
                // With an empty order list a step does nothing; no need to walk the remaining grid lines.
                if (state == State::running && orderCount == 0)
                    break;

                ++lastGridStep;
                timedStep (mode == oneShot);
            }
        }

        // Grid lines of a pause, and steps beyond the event limit, are dropped.
        lastGridStep = std::max (lastGridStep, last);
    }

    const bool visible = timedStepsRun (mode);
    progressVisible.store (visible, std::memory_order_relaxed);
    releasing.store (state == State::releasing, std::memory_order_relaxed);
    progress.store (visible ? (float) (gridEndPosition - std::floor (gridEndPosition)) : 0.0f, std::memory_order_relaxed);
}

void OrbitState::advanceFreeRunning (int numSamples, int mode, double stepLength) noexcept
{
    if (gridValid)
    {
        // The host stopped: the free-running clock carries on with the phase the grid had reached.
        gridValid = false;

        if (! stepNow)
            elapsed = (gridEndPosition - std::floor (gridEndPosition)) * stepLength;
    }

    double left = numSamples;

    while (! paused && timedStepsRun (mode))
    {
        const auto remaining = stepLength - elapsed;

        if (remaining >= left || eventCount >= stepEventLimit)
        {
            elapsed += left;
            break;
        }

        left -= std::max (remaining, 0.0);
        elapsed = 0.0;
        timedStep (mode == oneShot);
    }

    const bool visible = timedStepsRun (mode);
    progressVisible.store (visible, std::memory_order_relaxed);
    releasing.store (state == State::releasing, std::memory_order_relaxed);
    progress.store (visible ? (float) std::clamp (elapsed / stepLength, 0.0, 1.0) : 0.0f, std::memory_order_relaxed);
}

OrbitSwitches OrbitState::takeSwitches() noexcept
{
    OrbitSwitches switches;

    for (int i = 0; i < eventCount; ++i)
    {
        const auto& event = events[(size_t) i];
        switches.add (event.layer, event.on);
    }

    eventCount = 0;

    if (stopRequest)
    {
        stopRequest = false;
        switches.add (OrbitSwitches::orbit, false);
    }

    if (pauseClearRequest)
    {
        pauseClearRequest = false;
        switches.add (OrbitSwitches::orbitPause, false);
    }

    return switches;
}

//==============================================================================
bool OrbitState::detectFreezePresses() noexcept
{
    bool pressed = false;

    for (int layer = 0; layer < numLayers; ++layer)
    {
        const bool on = readSwitch (parameters.freeze[(size_t) layer]);
        pressed = pressed || (on && ! freezeWasOn[(size_t) layer]);
        freezeWasOn[(size_t) layer] = on;
    }

    return pressed;
}
