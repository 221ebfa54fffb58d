// What the glass buttons and the header do beyond a plain click: modifier clicks, ORBIT's press and hold,
// their menus' extra items, saving freezes and opening the library window.

#include "ui/editor/MorvaneFXEditor.h"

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

// Saving frozen layers from the window (Ctrl-click on a porthole or on ORBIT) and the menus' save and
// library items come with the freeze-save actions.
void MorvaneFXEditor::saveFreezes (int, int) {}

std::vector<fx::MenuAction> MorvaneFXEditor::layerMenuActions (int) { return {}; }

std::vector<fx::MenuAction> MorvaneFXEditor::orbitMenuActions() { return {}; }

void MorvaneFXEditor::openLibrary()
{
    if (libraryWindow != nullptr)
        libraryWindow->open();
}
