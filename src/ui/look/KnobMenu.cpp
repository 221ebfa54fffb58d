/*
 * Builds a knob's right-click menu for modulation and MIDI learn and carries out the chosen item.
 * showKnobMenu opens the menu asynchronously, and its callback hands the chosen id to
 * applyKnobMenuResult, which routes it to MidiLearn or to the target's atomic fields. Building and
 * applying share nothing but the id layout, so a change to the ids on one side must be made on the
 * other. The menu shows the state at opening time, which is why indices are tested again when the
 * result arrives.
 */
#include "ui/look/KnobMenu.h"

#include "params/ModulationEngine.h"
#include "processor/MidiLearn.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/Palette.h"

namespace fx
{
namespace
{
// Indexed by slot number, so the order must follow the slot constants.
constexpr const char* rangeKindNames[fxmod::numRangeSlots] = { "RANGE START", "RANGE END", "RANGE" };

// A null pointer or a negative index means the knob lacks that part. The upper bound is not tested
// here.
bool hasLearnPart (const MidiLearn* midiLearn, int learnIndex) { return midiLearn != nullptr && learnIndex >= 0; }
bool hasModulationPart (const fxmod::ModulationEngine* engine, int targetIndex) { return engine != nullptr && targetIndex >= 0; }

/** "NONE" … "MACRO" at firstId + source, the chosen one in its source colour ("NONE" in the active colour). */
void addSourceItems (juce::PopupMenu& menu, int firstId, int chosen, bool enabled)
{
    for (int source = 0; source < fxmod::numModSources; ++source)
    {
        juce::Colour colour = fxcolours::menuIdle;
        if (source == chosen)
            colour = source == fxmod::sourceNone ? fxcolours::menuActive : fxcolours::sourceColour (source);

        // The last argument leaves the item unticked: colour alone marks the chosen source.
        menu.addColouredItem (firstId + source, fxmod::modulationSourceNames[source], colour, enabled, false);
    }
}

void assign (std::atomic<int>& field, int value, fxmod::ModulationEngine& engine)
{
    // The value is stored before the counter moves, so a reader that sees the new count also finds
    // the new value. The counter moves even when the value is unchanged.
    field.exchange (value);
    engine.changeCounter.fetch_add (1);
}

void assign (std::atomic<bool>& field, bool value, fxmod::ModulationEngine& engine)
{
    field.exchange (value);
    engine.changeCounter.fetch_add (1);
}

/** A range kind's source item: NONE clears the kind and its inversion; a source takes the kind, clearing the
    kinds it excludes. */
void applyRangeSource (int kind, int source, fxmod::ModulationEngine& engine, fxmod::ModulationTarget& target)
{
    // Inversion goes with the source, so a kind that gets a source again later starts uninverted.
    auto clearSlot = [&] (int slot)
    {
        assign (target.slotSource[(size_t) slot], fxmod::sourceNone, engine);
        assign (target.slotInvert[(size_t) slot], false, engine);
    };

    if (source == fxmod::sourceNone)
    {
        clearSlot (kind);
        return;
    }

    // RANGE moves both ends, so it excludes the single-end kinds and they exclude it.
    if (kind == fxmod::slotRange)
    {
        // The excluded kinds are cleared before the new source is stored, so a concurrent reader
        // may briefly find no range source but does not find both sorts set by this call.
        clearSlot (fxmod::slotRangeStart);
        clearSlot (fxmod::slotRangeEnd);
    }
    else
    {
        clearSlot (fxmod::slotRange);
    }

    // The kind's own inversion is left alone: going from one source straight to another keeps it.
    assign (target.slotSource[(size_t) kind], source, engine);
}

void applyModulationResult (int result, fxmod::ModulationEngine& engine, fxmod::ModulationTarget& target)
{
    using namespace knobmenu;

    if (result == inverse)
    {
        assign (target.invert, ! target.invert.load(), engine);
        return;
    }

    if (result >= modulatorNone && result < modulatorNone + fxmod::numModSources)
    {
        const int source = result - modulatorNone;
        // Only NONE resets the inversion; changing from one source to another keeps it.
        if (source == fxmod::sourceNone)
            assign (target.invert, false, engine);
        assign (target.source, source, engine);
        return;
    }

    // Each range kind's items: its INVERT just below its base, NONE … MACRO from the base on. A result that
    // no item carries writes nothing.
    for (int kind = 0; kind < fxmod::numRangeSlots; ++kind)
    {
        // With kind 1 the base is rangeBase + 100, so rangeBase + 99 is its INVERT and rangeBase +
        // 102 its source 2. The spacing of 100 holds as long as there are at most 99 sources; one
        // more would run into the next kind's INVERT.
        const int base = rangeBase + 100 * kind;

        if (result == base - 1)
        {
            assign (target.slotInvert[(size_t) kind], ! target.slotInvert[(size_t) kind].load(), engine);
            return;
        }

        if (result >= base && result < base + fxmod::numModSources)
        {
            applyRangeSource (kind, result - base, engine, target);
            return;
        }
    }
}
} // namespace

juce::PopupMenu buildKnobMenu (const MidiLearn* midiLearn, int learnIndex, const fxmod::ModulationEngine* engine,
                               int targetIndex)
{
    using namespace knobmenu;
    juce::PopupMenu menu;

    if (hasModulationPart (engine, targetIndex))
    {
        // A stale index reads as no source and no range.
        const auto* target = targetIndex < engine->getTargetCount() ? &engine->targets[(size_t) targetIndex] : nullptr;
        const int source = target != nullptr ? target->source.load() : fxmod::sourceNone;
        const bool inverted = target != nullptr && target->invert.load();

        juce::PopupMenu modulator;
        addSourceItems (modulator, modulatorNone, source, true);
        menu.addSubMenu ("Modulator", modulator);

        // Inversion is offered only once there is a source to invert.
        if (source != fxmod::sourceNone)
        {
            if (inverted)
                menu.addColouredItem (inverse, "Inverse Modulation", fxcolours::modulation);
            else
                menu.addItem (inverse, "Inverse Modulation");
        }

        // All kinds are read before any submenu is built, because whether RANGE START is enabled
        // depends on RANGE and the reverse.
        int slotSources[fxmod::numRangeSlots] {};
        bool slotInverted[fxmod::numRangeSlots] {};
        for (int k = 0; k < fxmod::numRangeSlots; ++k)
        {
            slotSources[k] = target != nullptr ? target->slotSource[(size_t) k].load() : fxmod::sourceNone;
            slotInverted[k] = target != nullptr && target->slotInvert[(size_t) k].load();
        }

        juce::PopupMenu rangeMenu;
        for (int k = 0; k < fxmod::numRangeSlots; ++k)
        {
            // RANGE is open only while both single ends are NONE, and each single end only while
            // RANGE is NONE. With RANGE in use, the user must set it to NONE before RANGE START
            // can be chosen.
            const bool enabled = k == fxmod::slotRange
                                     ? slotSources[fxmod::slotRangeStart] == fxmod::sourceNone
                                           && slotSources[fxmod::slotRangeEnd] == fxmod::sourceNone
                                     : slotSources[fxmod::slotRange] == fxmod::sourceNone;
            const int base = rangeBase + 100 * k;

            juce::PopupMenu kindMenu;
            // INVERT also needs a source on its own kind.
            const bool invertEnabled = enabled && slotSources[k] != fxmod::sourceNone;
            if (slotInverted[k])
                kindMenu.addColouredItem (base - 1, "INVERT", fxcolours::range, invertEnabled);
            else
                kindMenu.addItem (base - 1, "INVERT", invertEnabled);
            kindMenu.addSeparator();
            addSourceItems (kindMenu, base, slotSources[k], enabled);

            rangeMenu.addSubMenu (rangeKindNames[k], kindMenu, enabled);
        }
        menu.addSubMenu ("Range modulation", rangeMenu);
    }

    if (hasLearnPart (midiLearn, learnIndex))
        addLearnItems (menu, *midiLearn, learnIndex, 0);

    return menu;
}

void applyKnobMenuResult (int result, MidiLearn* midiLearn, int learnIndex, fxmod::ModulationEngine* engine,
                          int targetIndex)
{
    // Learn ids are tested first and end here even when the index is out of range, so they never
    // reach the modulation ids. Whatever lies in this span besides learn and cancel counts as
    // remove.
    if (result >= learnmenu::learn && result <= learnmenu::remove)
    {
        if (midiLearn == nullptr || learnIndex < 0 || learnIndex >= midiLearn->size())
            return;

        if (result == learnmenu::learn)
            midiLearn->requestLearn (learnIndex);
        else if (result == learnmenu::cancel)
            midiLearn->cancelLearn (learnIndex);
        else
            midiLearn->removeAssignment (learnIndex);
        return;
    }

    // The target count is tested again because a menu can be built for a stale index; a choice
    // made there is dropped.
    if (engine != nullptr && targetIndex >= 0 && targetIndex < engine->getTargetCount())
        applyModulationResult (result, *engine, engine->targets[(size_t) targetIndex]);
}

void showKnobMenu (juce::Component& component, MidiLearn* midiLearn, int learnIndex,
                   fxmod::ModulationEngine* engine, int targetIndex, std::function<void()> onChange)
{
    // With neither part there would be nothing to list, so no menu opens and onChange is not
    // called.
    if (! hasLearnPart (midiLearn, learnIndex) && ! hasModulationPart (engine, targetIndex))
        return;

    auto menu = buildKnobMenu (midiLearn, learnIndex, engine, targetIndex);
    menu.setLookAndFeel (&component.getLookAndFeel());

    // The component may be deleted while the menu is open; the callback then does nothing.
    // midiLearn and engine are captured as plain pointers with no such test, so they must live at
    // least as long as the component.
    juce::Component::SafePointer<juce::Component> safeComponent (&component);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&component).withMousePosition(),
                        [safeComponent, midiLearn, learnIndex, engine, targetIndex,
                         onChange = std::move (onChange)] (int result)
                        {
                            if (safeComponent == nullptr)
                                return;

                            applyKnobMenuResult (result, midiLearn, learnIndex, engine, targetIndex);

                            // Also runs when the menu is dismissed without a choice (result 0), so
                            // onChange must not assume that something changed.
                            if (onChange)
                                onChange();
                        });
}
} // namespace fx
