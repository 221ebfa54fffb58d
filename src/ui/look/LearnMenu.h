#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class MidiLearn;

namespace fx
{
/** An extra item that a control adds to its learn menu. */
struct MenuAction
{
    juce::String label;
    bool enabled = true;
    std::function<void()> action; // may be empty
};

/** Item ids of the learn menus: the learn items of an entry sit at base + 1..3 (base 0 for the first entry,
    10 for the second); extra items start at 100. */
namespace learnmenu
{
constexpr int learn = 1, cancel = 2, remove = 3;
constexpr int secondEntryBase = 10;
constexpr int firstExtra = 100;
} // namespace learnmenu

/** Adds an entry's learn items at ids base + 1..3: "Learn …" or, while armed, "Cancel … Learn", and
    "Remove … Automation" while it is bound. Switch entries say "Midi CC# / Note", others "Midi CC#". */
void addLearnItems (juce::PopupMenu& menu, const MidiLearn& midiLearn, int entry, int baseId);

/** The learn menu as showLearnMenu builds it: the extras (then a separator), the entry's learn items and,
    when entry2 is 0 or more, a header and the second entry's items. */
juce::PopupMenu buildLearnMenu (const MidiLearn& midiLearn, int entry, int entry2, const juce::String& header2,
                                const std::vector<MenuAction>& extras);

/** Carries out a learn-menu result (0 when dismissed): an extra item's action, or a learn change, after
    which onChange runs (also for a dismissed menu, not after an extra). */
void applyLearnMenuResult (int result, MidiLearn& midiLearn, int entry, int entry2,
                           const std::vector<MenuAction>& extras, const std::function<void()>& onChange);

/** Opens the learn menu for an entry (and optionally a second one under a header) at the pointer,
    asynchronously; the choice is applied only while the target still exists. Nothing opens for entry < 0. */
void showLearnMenu (juce::Component& target, MidiLearn& midiLearn, int entry, std::function<void()> onChange,
                    int entry2 = -1, const juce::String& header2 = {}, std::vector<MenuAction> extras = {});
} // namespace fx

/** The assignment of a learnable entry as text ("64", "C3"); "" when the entry is outside the list or
    unassigned. */
juce::String learnAssignmentText (const MidiLearn& midiLearn, int entry);
