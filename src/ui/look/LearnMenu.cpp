/*
 * Builds the popup menu that starts, cancels or removes a MIDI-learn binding, and carries out the
 * chosen item. The item id is the only link between the two halves: building offsets the ids by
 * entry, and applying splits them again, so both must use the same entries and the same extras in
 * the same order. showLearnMenu joins them through an asynchronous callback.
 */
#include "ui/look/LearnMenu.h"

#include "processor/MidiLearn.h"
#include "ui/look/LearnDisplay.h"

juce::String learnAssignmentText (const MidiLearn& midiLearn, int entry)
{
    if (entry < 0 || entry >= midiLearn.size())
        return {};

    return learnCodeText (midiLearn.getAssignment (entry));
}

namespace fx
{
void addLearnItems (juce::PopupMenu& menu, const MidiLearn& midiLearn, int entry, int baseId)
{
    // MidiLearn is queried only for an entry inside its list; one outside still gets a plain learn
    // item, which applyLearnMenuResult ignores.
    const bool listed = entry >= 0 && entry < midiLearn.size();
    const juce::String what = listed && midiLearn.isSwitch (entry) ? "Midi CC# / Note" : "Midi CC#";

    if (listed && midiLearn.isLearning (entry))
        menu.addItem (baseId + learnmenu::cancel, "Cancel " + what + " Learn");
    else
        menu.addItem (baseId + learnmenu::learn, "Learn " + what);

    if (listed && midiLearn.getAssignment (entry) >= 0)
        menu.addItem (baseId + learnmenu::remove, "Remove " + what + " Automation");
}

juce::PopupMenu buildLearnMenu (const MidiLearn& midiLearn, int entry, int entry2, const juce::String& header2,
                                const std::vector<MenuAction>& extras)
{
    juce::PopupMenu menu;

    for (size_t i = 0; i < extras.size(); ++i)
        menu.addItem (learnmenu::firstExtra + (int) i, extras[i].label, extras[i].enabled, false);

    if (! extras.empty())
        menu.addSeparator();

    addLearnItems (menu, midiLearn, entry, 0);

    if (entry2 >= 0)
    {
        menu.addSectionHeader (header2);
        addLearnItems (menu, midiLearn, entry2, learnmenu::secondEntryBase);
    }
    return menu;
}

void applyLearnMenuResult (int result, MidiLearn& midiLearn, int entry, int entry2,
                           const std::vector<MenuAction>& extras, const std::function<void()>& onChange)
{
    if (result >= learnmenu::firstExtra)
    {
        // Id 101 is extras[1]; an index past the end or an empty action does nothing.
        const auto index = (size_t) (result - learnmenu::firstExtra);
        if (index < extras.size() && extras[index].action)
            extras[index].action();
        return;
    }

    // Result 12 is above 10, so it becomes code 2, cancel, for entry2; result 2 cancels for entry.
    const bool second = result > learnmenu::secondEntryBase;
    const int target = second ? entry2 : entry;
    const int code = second ? result - learnmenu::secondEntryBase : result;

    if (target >= 0 && target < midiLearn.size())
    {
        switch (code)
        {
            case learnmenu::learn:  midiLearn.requestLearn (target); break;
            case learnmenu::cancel: midiLearn.cancelLearn (target); break;
            case learnmenu::remove: midiLearn.removeAssignment (target); break;
            default: break;
        }
    }

    if (onChange)
        onChange();
}

void showLearnMenu (juce::Component& target, MidiLearn& midiLearn, int entry, std::function<void()> onChange,
                    int entry2, const juce::String& header2, std::vector<MenuAction> extras)
{
    if (entry < 0)
        return;

    // Has to come before extras is moved into the callback below.
    auto menu = buildLearnMenu (midiLearn, entry, entry2, header2, extras);
    menu.setLookAndFeel (&target.getLookAndFeel());

    // The callback runs after this function has returned, when the target may be gone; the safe
    // pointer then reads null. MidiLearn is held by a plain pointer, so it must live at least as
    // long as the target.
    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    auto* learn = &midiLearn;

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition(),
                        [safeTarget, learn, entry, entry2, extras = std::move (extras),
                         onChange = std::move (onChange)] (int result)
                        {
                            if (safeTarget == nullptr)
                                return;

                            applyLearnMenuResult (result, *learn, entry, entry2, extras, onChange);
                        });
}
} // namespace fx
