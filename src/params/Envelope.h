#pragma once

#include "params/ModulatorTransport.h"
#include "params/ModulatorTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace fxmod
{
/** A point (x, y) of a drawn curve and the control point (cx, cy) of the quadratic segment that starts
    there and ends at the next node. All four lie in 0..1. */
struct EnvelopeNode
{
    float x = 0.0f, y = 0.0f, cx = 0.0f, cy = 0.0f;

    bool operator== (const EnvelopeNode& o) const noexcept { return x == o.x && y == o.y && cx == o.cx && cy == o.cy; }
};

/** A fast rise to 1 at a quarter of the cycle, then a long fall to 0. */
inline const std::vector<EnvelopeNode> defaultEnvelopeNodes {
    { 0.0f, 0.0f, 0.05f, 0.85f },
    { 0.25f, 1.0f, 0.4f, 0.05f },
    { 1.0f, 0.0f, 1.0f, 0.0f }
};

/** One drawn envelope's controls for a block, already rounded and clamped where they are indices. */
struct EnvelopeSettings
{
    float rateHz = 1.0f;
    bool sync = false;
    int division = defaultEnvDivision; // index into envDivisionCycles
    int trigger = 0;   // 0 FREE, 1 RETRIG, 2 ONE SHOT
};

/** A curve drawn as quadratic segments (2 to 64 nodes), rendered into a 1025-entry table and played like
    a one-cycle wavetable. The editor edits nodes on the message thread; the audio thread plays its own
    copy of the table and takes a new one only when a single try of the table's spin lock succeeds, so it
    never waits for the editor. */
class Envelope
{
public:
    static constexpr int maxNodes = 64;
    static constexpr int tableSize = 1025; // entry j is the curve at x = j / 1024
    using Table = std::array<float, tableSize>;

    /** Starts with the default curve and its table. */
    Envelope();

    /** Sanitises the nodes (2..64, clamped, sorted, ends at x 0 and 1, control points inside their
        segments), renders the table and publishes both. Consumes the list: it is empty afterwards. */
    void setNodes (std::vector<EnvelopeNode>& newNodes);

    /** A copy of the current, sanitised nodes. */
    std::vector<EnvelopeNode> getNodes() const;

    /** Counts node changes; the editor rereads the nodes when it moves. */
    int getNodesVersion() const noexcept { return nodesVersion.load (std::memory_order_acquire); }

    /** "Envelope" with "index" and one "Node" child per node. */
    std::unique_ptr<juce::XmlElement> createXml (int index) const;

    /** Reads the nodes of an "Envelope" element; none, or fewer than two nodes, gives the default curve. */
    void loadXml (const juce::XmlElement* element);

    /** Rewinds the phase and forgets the trigger mode (the next block applies it again). */
    void prepare (double newSampleRate) noexcept;

    /** Writes n values 0..1 into out (audio thread). triggerSample restarts RETRIG and ONE SHOT (-1 none);
        resetPhases restarts FREE (transport start, preset load). */
    void renderBlock (float* out, int n, const EnvelopeSettings& settings, int triggerSample, bool resetPhases,
                      const ModulatorTransport& transport) noexcept;

    /** Moves through n samples as renderBlock would, to the same phase, but writes only the last value,
        out[n - 1]: for blocks in which nothing reads the envelope (audio thread). */
    void advanceBlock (float* out, int n, const EnvelopeSettings& settings, int triggerSample, bool resetPhases,
                       const ModulatorTransport& transport) noexcept;

    /** The playback position 0..1 at the end of the last block, for the editor's cursor. */
    float getDisplayPhase() const noexcept { return displayPhase.load (std::memory_order_relaxed); }

    /** The table value at a phase, interpolated; phases outside 0..1 (and NaN) read the nearest end. */
    static float lookup (const Table& table, double phase) noexcept;

    /** Renders sanitised nodes into a table (message thread). */
    static void renderTable (const std::vector<EnvelopeNode>& sanitisedNodes, Table& table) noexcept;

    /** The table the audio thread plays and the version it took it from (audio thread, tests). */
    const Table& getAudioTable() const noexcept { return audioTable; }
    int getPlayedTableVersion() const noexcept  { return seenVersion; }
    int getTableVersion() const noexcept        { return tableVersion.load (std::memory_order_acquire); }

    /** The lock that guards the published table; held by setNodes for one copy of 1025 floats. */
    juce::SpinLock& getTableLock() noexcept { return tableLock; }

    /** The playback position 0..1 (audio thread, tests). */
    double getPhase() const noexcept { return phase; }

private:
    void takeNewTable() noexcept;

    /** A block's start, shared by renderBlock and advanceBlock: the table, the trigger mode, the restart and
        the host's position; returns the phase increment per sample. */
    double startBlock (const EnvelopeSettings& settings, int trigger, bool resetPhases,
                       const ModulatorTransport& transport) noexcept;

    /** The table value at a phase, as a block plays it. */
    float valueAt (double p) const noexcept;

    /** Moves the phase through count samples of the given trigger mode without a trigger among them. */
    void stepPhase (int count, int trigger, double increment) noexcept;

    juce::CriticalSection nodeLock; // recursive and priority-inheriting
    std::vector<EnvelopeNode> nodes;
    std::atomic<int> nodesVersion { 0 };
    juce::SpinLock tableLock;
    Table sharedTable {};
    std::atomic<int> tableVersion { 0 };
    Table audioTable {};
    int seenVersion = -1;
    double sampleRate = 44100.0;
    double phase = 0.0;
    bool oneShotDone = false;
    int lastTrigger = -1;
    std::atomic<float> displayPhase { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (Envelope)
};
} // namespace fxmod
