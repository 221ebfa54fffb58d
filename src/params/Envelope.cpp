#include "params/Envelope.h"

#include "params/Clamp01.h"
#include "params/ModulatorTables.h"
#include "params/PhaseRun.h"

#include <algorithm>
#include <cmath>

namespace fxmod
{
namespace
{
    constexpr int stepsPerSegment = 96;
    constexpr float tableStep = 0.0009765625f; // 1 / 1024

    // A phase that has just passed the end of the cycle lies below 2, where subtracting 1 is what
    // subtracting its floor gives.
    inline double wrapped (double p) noexcept { return p >= 1.0 ? p - (p < 2.0 ? 1.0 : std::floor (p)) : p; }

    // The additions p + increment, up to count, as the sample loop makes them, until a sum reaches 1 or more
    // (not made): the number made. A binade at a time where it can, else one at a time.
    int addsBelowOne (double& p, double increment, int count) noexcept
    {
        int made = 0;

        while (made < count)
        {
            const auto run = PhaseRun::within (p, increment, count - made);
            p += (double) run.steps * run.step;
            made += run.steps;

            if (made == count)
                break;

            const double next = p + increment;

            if (! (next < 1.0))
                break;

            p = next;
            ++made;
        }

        return made;
    }

    // Fraction of a cycle at a host position, 0 <= t < 1.
    double cyclePosition (double quarterNotes, double cyclesPerBar) noexcept
    {
        const double c = cyclesPerBar * quarterNotes * 0.25;
        const double t = c - std::floor (c);
        return t < 1.0 ? t : 0.0;
    }
} // namespace

Envelope::Envelope()
{
    auto initial = defaultEnvelopeNodes;
    setNodes (initial);
}

void Envelope::setNodes (std::vector<EnvelopeNode>& newNodes)
{
    std::vector<EnvelopeNode> list;
    list.swap (newNodes);

    if (list.size() < 2)
        list = defaultEnvelopeNodes;
    else if (list.size() > (size_t) maxNodes)
        list.resize ((size_t) maxNodes);

    for (auto& node : list)
    {
        node.x = clamp01 (node.x);
        node.y = clamp01 (node.y);
        node.cy = clamp01 (node.cy);
    }

    std::stable_sort (list.begin(), list.end(), [] (const EnvelopeNode& a, const EnvelopeNode& b) { return a.x < b.x; });

    list.front().x = 0.0f;
    list.back().x = 1.0f;

    // A handle is held inside its own segment, so the curve never runs backwards; a handle that is not a
    // number (a damaged file) sits on its node.
    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        auto& node = list[i];

        if (std::isnan (node.cx) || node.cx < node.x)
            node.cx = node.x;
        else
            node.cx = std::min (node.cx, list[i + 1].x);
    }

    list.back().cx = 1.0f;
    list.back().cy = list.back().y;

    Table table;
    renderTable (list, table);

    {
        const juce::ScopedLock sl (nodeLock);
        nodes.swap (list);
    }

    {
        const juce::SpinLock::ScopedLockType sl (tableLock);
        sharedTable = table;
        tableVersion.fetch_add (1, std::memory_order_release);
    }

    nodesVersion.fetch_add (1, std::memory_order_release);
}

std::vector<EnvelopeNode> Envelope::getNodes() const
{
    const juce::ScopedLock sl (nodeLock);
    return nodes;
}

void Envelope::renderTable (const std::vector<EnvelopeNode>& sanitisedNodes, Table& table) noexcept
{
    table.fill (0.0f);

    if (sanitisedNodes.empty())
        return;

    struct Point { float x, y; };
    int e = 0;

    for (size_t a = 0; a + 1 < sanitisedNodes.size(); ++a)
    {
        const auto& from = sanitisedNodes[a];
        const auto& to = sanitisedNodes[a + 1];

        if (! (from.x < to.x))
            continue; // zero-width segment

        Point previous { from.x, from.y };

        for (int k = 1; k <= stepsPerSegment; ++k)
        {
            const float u = (float) k / (float) stepsPerSegment;
            const float w0 = (1.0f - u) * (1.0f - u), w1 = 2.0f * (1.0f - u) * u, w2 = u * u;
            const Point b { w0 * from.x + w1 * from.cx + w2 * to.x, w0 * from.y + w1 * from.cy + w2 * to.y };

            while (e < tableSize && (float) e * tableStep <= b.x)
            {
                if (b.x > previous.x)
                    table[(size_t) e] = previous.y + clamp01 (((float) e * tableStep - previous.x) / (b.x - previous.x)) * (b.y - previous.y);
                else
                    table[(size_t) e] = b.y;
                ++e;
            }

            previous = b;
        }
    }

    for (; e < tableSize; ++e)
        table[(size_t) e] = sanitisedNodes.back().y;
}

float Envelope::lookup (const Table& table, double phase) noexcept
{
    // Clamped on both sides, so no phase (negative, beyond 1 or NaN) can index outside the table.
    const double pos = phase > 0.0 ? 1024.0 * std::min (1.0, phase) : 0.0;
    const int j = std::clamp ((int) pos, 0, tableSize - 2);
    const float f = (float) (pos - j);
    return table[(size_t) j] + (table[(size_t) j + 1] - table[(size_t) j]) * f;
}

void Envelope::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    phase = 0.0;
    oneShotDone = false;
    lastTrigger = -1;
}

void Envelope::takeNewTable() noexcept
{
    const int version = tableVersion.load (std::memory_order_acquire);

    if (version == seenVersion)
        return;

    // One attempt per block: when the editor is publishing right now, the old table plays one more block.
    if (! tableLock.tryEnter())
        return;

    audioTable = sharedTable;
    seenVersion = tableVersion.load (std::memory_order_relaxed);
    tableLock.exit();
}

double Envelope::startBlock (const EnvelopeSettings& settings, int trigger, bool resetPhases,
                             const ModulatorTransport& transport) noexcept
{
    const int division = std::clamp (settings.division, 0, numEnvDivisions - 1);

    takeNewTable();

    if (trigger != lastTrigger)
    {
        oneShotDone = trigger == 2;
        if (oneShotDone)
            phase = 0.0;
        lastTrigger = trigger;
    }

    if (trigger == 0 && resetPhases)
        phase = 0.0;

    const double cyclesPerBar = envDivisionCycles[division];
    const double increment = settings.sync ? transport.tempoBpm * cyclesPerBar / 240.0 / sampleRate
                                           : (settings.rateHz > 0.0001f ? settings.rateHz : 0.0001f) / sampleRate;

    if (trigger == 0 && settings.sync && transport.playing)
    {
        // Follow the host, but only correct a drift of eight samples' worth of phase or more, so that
        // the ordinary rounding between blocks never makes the curve step.
        const double target = cyclePosition (transport.positionQuarterNotes, cyclesPerBar);
        double d = target - phase;
        if (d > 0.5)
            d -= 1.0;
        else if (d < -0.5)
            d += 1.0;

        if (std::abs (d) >= std::max (0.000001, 8.0 * increment))
            phase = target;
    }

    return increment;
}

inline float Envelope::valueAt (double p) const noexcept
{
    // Inside the cycle the lookup needs neither the clamps nor the end cases.
    if (p > 0.0 && p < 1.0)
    {
        const double pos = 1024.0 * p;
        const int j = (int) pos;
        const float f = (float) (pos - j);
        return audioTable[(size_t) j] + (audioTable[(size_t) j + 1] - audioTable[(size_t) j]) * f;
    }

    return lookup (audioTable, p);
}

void Envelope::renderBlock (float* out, int n, const EnvelopeSettings& settings, int triggerSample, bool resetPhases,
                            const ModulatorTransport& transport) noexcept
{
    const int trigger = std::clamp (settings.trigger, 0, 2);
    const double increment = startBlock (settings, trigger, resetPhases, transport);

    if (trigger == 2)
    {
        for (int s = 0; s < n; ++s)
        {
            if (s == triggerSample)
            {
                phase = 0.0;
                oneShotDone = false;
            }

            out[s] = valueAt (phase);

            if (! oneShotDone)
            {
                phase += increment;
                if (phase >= 1.0)
                {
                    phase = 1.0; // holds the last node's value until the next trigger
                    oneShotDone = true;
                }
            }
        }
    }
    else if (trigger == 1)
    {
        for (int s = 0; s < n; ++s)
        {
            if (s == triggerSample)
            {
                phase = 0.0;
                oneShotDone = false;
            }

            out[s] = valueAt (phase);
            phase = wrapped (phase + increment);
        }
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            out[s] = valueAt (phase);
            phase = wrapped (phase + increment);
        }
    }

    displayPhase.store ((float) phase, std::memory_order_relaxed);
}

void Envelope::advanceBlock (float* out, int n, const EnvelopeSettings& settings, int triggerSample, bool resetPhases,
                             const ModulatorTransport& transport) noexcept
{
    if (n <= 0)
        return;

    const int trigger = std::clamp (settings.trigger, 0, 2);
    const double increment = startBlock (settings, trigger, resetPhases, transport);
    int s = 0;

    // FREE ignores triggers, as renderBlock does.
    if (trigger != 0 && triggerSample >= 0 && triggerSample < n)
    {
        stepPhase (triggerSample, trigger, increment);
        phase = 0.0;
        oneShotDone = false;
        s = triggerSample;
    }

    stepPhase (n - 1 - s, trigger, increment);
    out[n - 1] = valueAt (phase);
    stepPhase (1, trigger, increment);

    displayPhase.store ((float) phase, std::memory_order_relaxed);
}

void Envelope::stepPhase (int count, int trigger, double increment) noexcept
{
    if (trigger == 2)
    {
        if (! oneShotDone && addsBelowOne (phase, increment, count) < count)
        {
            phase = 1.0;
            oneShotDone = true;
        }

        return;
    }

    while (count > 0)
    {
        count -= addsBelowOne (phase, increment, count);

        if (count > 0)
        {
            phase = wrapped (phase + increment);
            --count;
        }
    }
}

std::unique_ptr<juce::XmlElement> Envelope::createXml (int index) const
{
    auto element = std::make_unique<juce::XmlElement> ("Envelope");
    element->setAttribute ("index", index);

    for (const auto& node : getNodes())
    {
        auto* child = element->createNewChildElement ("Node");
        child->setAttribute ("x", juce::String (node.x));
        child->setAttribute ("y", juce::String (node.y));
        child->setAttribute ("cx", juce::String (node.cx));
        child->setAttribute ("cy", juce::String (node.cy));
    }

    return element;
}

void Envelope::loadXml (const juce::XmlElement* element)
{
    std::vector<EnvelopeNode> list;

    if (element != nullptr)
    {
        // Nodes beyond the 64th would be dropped anyway; they are not even read.
        for (auto* child : element->getChildWithTagNameIterator ("Node"))
        {
            if (list.size() >= (size_t) maxNodes)
                break;

            list.push_back ({ (float) child->getDoubleAttribute ("x"), (float) child->getDoubleAttribute ("y"),
                              (float) child->getDoubleAttribute ("cx"), (float) child->getDoubleAttribute ("cy") });
        }
    }

    if (list.size() < 2)
        list = defaultEnvelopeNodes;

    setNodes (list);
}
} // namespace fxmod
