/*
 * Carries out the glass buttons' extra actions on the processor and reports the result to the
 * user. Parameter changes go through the host's gesture calls. Saving runs through saveFreezes(),
 * which both menus call with a layer mask and a kind, and its outcome goes to the toast and, on
 * success, to the library window if there is one.
 */
#include "ui/editor/FreezeActions.h"

#include "persistence/SavedFreezeWriter.h"
#include "processor/MorvaneFXProcessor.h"
#include "ui/look/Toast.h"
#include "ui/pages/FreezePanel.h"

FreezeActions::FreezeActions (MorvaneFXProcessor& processorToUse, fxfreezes::Toast& toastToUse,
                              const std::unique_ptr<fxfreezes::FreezePanel>& library)
    : processor (processorToUse), toast (toastToUse), libraryWindow (library)
{
}

void FreezeActions::toggleParameter (const char* parameterId)
{
    if (auto* parameter = processor.parameters.getParameter (parameterId))
    {
        // The begin and end calls must stay paired around the change, as hosts use them to mark
        // one touch when recording automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }
}

void FreezeActions::setParameter (const char* parameterId, bool on)
{
    if (auto* parameter = processor.parameters.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

void FreezeActions::saveFreezes (int layerMask, int kind)
{
    juce::String error;
    fxfreezes::SavedFreezeInfo info;
    processor.saveFrozenLayers (error, layerMask, kind, &info);

    if (error.isNotEmpty())
    {
        // A slot of one layer names it: "FREEZE 2: NOTHING IS FROZEN".
        auto message = error;
        // The mask has one bit per layer, so a slot of layer 1 has mask 2 and matches 1 << 1,
        // which gives "FREEZE 2: ". A set keeps the plain error.
        for (int layer = 0; layer < params::numLayers; ++layer)
            if (kind == fxfreezes::slotKind && layerMask == 1 << layer)
                message = "FREEZE " + juce::String (layer + 1) + ": " + error;

        toast.show (message.toUpperCase(), true);
        return;
    }

    auto message = "SAVED  " + info.title;
    if (kind == fxfreezes::setKind)
        message << "  (" << fxfreezes::layerListText (info.layerMask) << ")";

    toast.show (message, false);

    // An open library shows the new entry selected, with the same news in its status line.
    if (libraryWindow != nullptr)
        libraryWindow->showSaved (info);
}

std::vector<fx::MenuAction> FreezeActions::layerMenuActions (int layer)
{
    // Whether saving is enabled is decided when the menu is built, so the list should be made
    // afresh for each opening.
    return {
        { "Save freeze " + juce::String (layer + 1), processor.layerHoldsFreeze (layer),
          [this, layer] { saveFreezes (1 << layer, fxfreezes::slotKind); } },
        { "Saved freezes...", true, [this] { openLibrary(); } },
    };
}

std::vector<fx::MenuAction> FreezeActions::orbitMenuActions()
{
    bool anyFrozen = false;
    // The loop stops at the first frozen layer, since one is enough to enable the set item.
    for (int layer = 0; layer < params::numLayers && ! anyFrozen; ++layer)
        anyFrozen = processor.layerHoldsFreeze (layer);

    return {
        { "Save all freezes (set)", anyFrozen, [this] { saveFreezes (allLayers, fxfreezes::setKind); } },
        { "Saved freezes...", true, [this] { openLibrary(); } },
    };
}

void FreezeActions::openLibrary()
{
    if (libraryWindow != nullptr)
        libraryWindow->open();
}
