// What the glass buttons and the header do beyond a plain click: modifier clicks, ORBIT's press and hold,
// their menus' extra items, saving freezes and opening the library window.

#include "ui/editor/MorvaneFXEditor.h"

#include "persistence/SavedFreezeWriter.h"
#include "ui/pages/FreezePanel.h"

void MorvaneFXEditor::toggleParameter (const char* parameterId)
{
    if (auto* parameter = tree.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }
}

void MorvaneFXEditor::setParameter (const char* parameterId, bool on)
{
    if (auto* parameter = tree.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }
}

void MorvaneFXEditor::saveFreezes (int layerMask, int kind)
{
    juce::String error;
    fxfreezes::SavedFreezeInfo info;
    fxProcessor.saveFrozenLayers (error, layerMask, kind, &info);

    if (error.isNotEmpty())
    {
        // A slot of one layer names it: "FREEZE 2: NOTHING IS FROZEN".
        auto message = error;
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

std::vector<fx::MenuAction> MorvaneFXEditor::layerMenuActions (int layer)
{
    return {
        { "Save freeze " + juce::String (layer + 1), fxProcessor.layerHoldsFreeze (layer),
          [this, layer] { saveFreezes (1 << layer, fxfreezes::slotKind); } },
        { "Saved freezes...", true, [this] { openLibrary(); } },
    };
}

std::vector<fx::MenuAction> MorvaneFXEditor::orbitMenuActions()
{
    bool anyFrozen = false;
    for (int layer = 0; layer < params::numLayers && ! anyFrozen; ++layer)
        anyFrozen = fxProcessor.layerHoldsFreeze (layer);

    return {
        { "Save all freezes (set)", anyFrozen, [this] { saveFreezes (allLayers, fxfreezes::setKind); } },
        { "Saved freezes...", true, [this] { openLibrary(); } },
    };
}

void MorvaneFXEditor::openLibrary()
{
    if (libraryWindow != nullptr)
        libraryWindow->open();
}
