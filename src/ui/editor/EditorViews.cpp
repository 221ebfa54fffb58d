/*
 * Applies the user's choice of view and display flags to the editor's components. The choices live
 * elsewhere, the flags in the editor's settings and the page index in the processor, so each
 * handler first stores the new value and then brings the components into line with it. Handlers
 * that change what is on show go through updateVisibility(), which works everything out again from
 * the stored values.
 */
#include "ui/editor/EditorViews.h"

#include "ui/editor/MorvaneFXEditor.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/SettingsPage.h"

namespace
{
using Editor = MorvaneFXEditor;
} // namespace

EditorViews::EditorViews (MorvaneFXEditor& editorToShow) : editor (editorToShow)
{
}

void EditorViews::updateVisibility()
{
    const bool full = ! editor.settings.compact;
    const int page = editor.fxProcessor.pageIndex.load (std::memory_order_relaxed);

    for (auto& tab : editor.pageTabs)
        tab.setVisible (full);

    // A page index below the main page still shows this group, and the shimmer group likewise
    // takes any index above its own, so a stray value does not leave the view empty.
    for (auto* component : editor.mainGroup)
        if (component != nullptr)
            component->setVisible (full && page <= Editor::mainPage);

    const std::pair<juce::Component*, int> pages[] = {
        { editor.lfoPanel.get(), Editor::lfoPage },           { editor.envPanel.get(), Editor::envPage },
        { editor.matrixPanel.get(), Editor::matrixPage },     { editor.settingsPanel.get(), Editor::settingsPage },
        { editor.filtersPanel.get(), Editor::filtersPage },
    };

    for (const auto& [component, index] : pages)
        if (component != nullptr)
            component->setVisible (full && page == index);

    for (auto* component : editor.shimmerGroup)
        if (component != nullptr)
            component->setVisible (full && page >= Editor::shimmerPage);

    editor.repaint();
}

void EditorViews::compactClicked()
{
    // The button has already switched over when this runs, so its state is the new setting.
    editor.settings.compact = editor.compactButton.getToggleState();
    editor.settings.save();
    updateVisibility();
    editor.setSize (editor.settings.compact ? Editor::compactWidth : Editor::fullWidth, Editor::editorHeight);
    editor.repaint();
}

void EditorViews::tabClicked (int page)
{
    // The radio group switches the other tabs off, and their handlers run too: only the lit tab acts.
    if (! editor.pageTabs[(size_t) page].getToggleState())
        return;

    // The index is clamped before it is stored, since updateVisibility() reads it straight back.
    editor.fxProcessor.pageIndex.store (juce::jlimit (0, Editor::numPages - 1, page), std::memory_order_relaxed);
    updateVisibility();
}

void EditorViews::setTips (bool on)
{
    if (on != editor.settings.tips)
    {
        editor.settings.tips = on;
        editor.settings.save();
    }

    // Runs even when the flag did not change, so the window is made if the flag was on but no
    // window existed yet.
    applyTips();
}

void EditorViews::applyTips()
{
    // An existing window is kept, so repeated calls do not replace it.
    if (editor.settings.tips && editor.tooltipWindow == nullptr)
        editor.tooltipWindow = std::make_unique<juce::TooltipWindow> (&editor);
    else if (! editor.settings.tips)
        editor.tooltipWindow.reset();
}

void EditorViews::setSpectralCloud (bool on)
{
    if (on != editor.settings.spectralCloud)
    {
        editor.settings.spectralCloud = on;
        editor.settings.save();
    }

    // The cloud is told even when the setting is unchanged; only the saving depends on a change.
    editor.cloud.attach (on);

    for (auto& button : editor.freezeButtons)
        button.repaint();
}

void EditorViews::setLabelsAside (bool on)
{
    if (on != editor.settings.labelsAside)
    {
        editor.settings.labelsAside = on;
        editor.settings.save();
    }

    editor.cloud.setLabelsAside (on);

    for (auto& button : editor.freezeButtons)
    {
        // Each button is compared on its own, so one that is out of step with the setting is still
        // corrected, and the others are not repainted.
        if (button.labelsAside != on)
        {
            button.labelsAside = on;
            button.repaint();
        }
    }
}
