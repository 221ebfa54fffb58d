#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** MIDI learn: binds MIDI controllers (CC numbers) and notes to up to 128 learnable parameters.

    The processor registers the learnable parameters once, in its constructor, and installs the two hooks;
    the entry list, the switch mask and the hooks never change afterwards, so the audio thread reads them
    without a lock. An entry's index is its identity everywhere.

    Threads: the audio thread runs processMidi (and through it the hooks) at the start of every block. The
    message thread (and a host thread restoring a state) raises and cancels learn requests, removes
    assignments and loads maps. The two sides share only atomics: the request words, the assignments and the
    change counter. The held flags belong to the audio thread alone. A learn that races with a removal may
    leave either result; both are valid states. */
class MidiLearn
{
public:
    static constexpr int maxEntries = 128;
    static constexpr int unassigned = -1;
    static constexpr int noteCodeOffset = 128; // an assignment of 128-255 is a note: note number + 128

    /** Asked first for each learned CC on a continuous entry, with the CC value as 0..1; true means handled. */
    using ControllerHook = std::function<bool (int entry, float value01)>;

    /** Asked first for each press and release of a switch entry, at its sample in the block; true means
        handled (a release's result is ignored: releases never toggle). */
    using SwitchHook = std::function<bool (int entry, bool pressed, int samplePosition)>;

    MidiLearn();

    //==============================================================================
    // Set up once by the processor's constructor, before the first block.

    /** Appends a learnable parameter as the next entry; a null parameter or a 129th entry adds nothing. */
    void addLearnableParameter (juce::RangedAudioParameter* parameter, bool isSwitch);

    ControllerHook controllerHook;
    SwitchHook switchHook;

    //==============================================================================
    /** The MIDI learn stage of the audio callback: completes pending learn requests with the CC or note that
        arrives and drives learned parameters through the host-notifying setter (audio thread). */
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    //==============================================================================
    // Queries; any thread. An entry outside 0..size() - 1 reads as nothing.

    /** The number of entries. */
    int size() const noexcept { return (int) parameters.size(); }

    /** The first entry whose parameter ID equals the text exactly, else -1. */
    int indexOf (const juce::String& parameterId) const noexcept;

    /** The entry's parameter (owned by the parameter tree), or null. */
    juce::RangedAudioParameter* getParameter (int entry) const noexcept;

    /** Whether the entry is an on/off switch (learns notes as well as CCs, and toggles). */
    bool isSwitch (int entry) const noexcept;

    /** Whether the entry waits for a CC or note to learn. */
    bool isLearning (int entry) const noexcept;

    /** The entry's assignment: -1 none, 0-127 a CC number, 128-255 a note number + 128. */
    int getAssignment (int entry) const noexcept;

    /** The number of entries with an assignment. */
    int countAssignments() const noexcept;

    /** Raised after every change of a request or an assignment; observers compare it with what they saw. */
    int getChangeCounter() const noexcept { return changeCounter.load(); }

    //==============================================================================
    // Message thread. An entry outside 0..size() - 1 is ignored.

    /** Arms the entry: the next CC (or, for a switch, note) that arrives is learned for it. */
    void requestLearn (int entry);

    /** Disarms the entry. */
    void cancelLearn (int entry);

    /** Disarms the entry and removes its assignment. */
    void removeAssignment (int entry);

    /** Removes every assignment and disarms every entry. */
    void clearAll();

    /** The "MidiLearn" element: a "CC" (param, cc) or "Note" (param, note) child per assigned entry. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Replaces every assignment by those of a "MidiLearn" element, skipping children that name no entry,
        carry a number outside 0-127, or give a note to a continuous entry; null clears everything. May also
        run on a host thread (state restore). */
    void loadFromXml (const juce::XmlElement* element);

private:
    using Mask = std::array<std::uint64_t, 2>;

    static constexpr int bitsPerWord = 64;
    static std::uint64_t bitOf (int entry) noexcept { return std::uint64_t { 1 } << (entry % bitsPerWord); }
    bool isEntry (int entry) const noexcept { return entry >= 0 && entry < size(); }
    void markChanged() noexcept { changeCounter.fetch_add (1); }

    void notePressed (int code, int samplePosition) noexcept;
    void noteReleased (int code, int samplePosition) noexcept;
    void controllerChanged (int controller, int value, int samplePosition) noexcept;
    Mask takeSwitchRequests() noexcept;
    Mask takeAllRequests() noexcept;
    void pressSwitch (int entry, int samplePosition) noexcept;
    void assignTaken (const Mask& taken, int code) noexcept;

    std::vector<juce::RangedAudioParameter*> parameters; // not owned: the parameter tree owns them
    Mask switchMask {};
    std::array<std::atomic<int>, maxEntries> assignments;

    // Audio thread only. For a switch driven by a CC: whether the last value seen was at or above 64, and
    // which CC that value came from (so that a map loaded meanwhile starts the new CC released).
    std::array<std::uint8_t, maxEntries> heldFlags {};
    std::array<std::int16_t, maxEntries> heldController {};

    std::array<std::atomic<std::uint64_t>, 2> learnRequests;
    std::atomic<int> changeCounter { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};
