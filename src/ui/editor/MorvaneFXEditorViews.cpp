// The compact and full views, the page tabs and the display flags (UI settings).

#include "ui/editor/MorvaneFXEditor.h"

#include "ui/editor/PortholeLights.h"
#include "ui/pages/EnvPage.h"
#include "ui/pages/FiltersPage.h"
#include "ui/pages/LfoPage.h"
#include "ui/pages/MatrixPage.h"
#include "ui/pages/SettingsPage.h"

void MorvaneFXEditor::updateVisibility()
{
    const bool full = ! settings.compact;
    const int page = fxProcessor.pageIndex.load (std::memory_order_relaxed);

    for (auto& tab : pageTabs)
        tab.setVisible (full);

    for (auto* component : mainGroup)
        if (component != nullptr)
            component->setVisible (full && page <= mainPage);

    const std::pair<juce::Component*, int> pages[] = {
        { lfoPanel.get(), lfoPage }, { envPanel.get(), envPage }, { matrixPanel.get(), matrixPage },
        { settingsPanel.get(), settingsPage }, { filtersPanel.get(), filtersPage },
    };

    for (const auto& [component, index] : pages)
        if (component != nullptr)
            component->setVisible (full && page == index);

    for (auto* component : shimmerGroup)
        if (component != nullptr)
            component->setVisible (full && page >= shimmerPage);

    repaint();
}

void MorvaneFXEditor::compactClicked()
{
    settings.compact = compactButton.getToggleState();
    settings.save();
    updateVisibility();
    setSize (settings.compact ? compactWidth : fullWidth, editorHeight);
    repaint();
}

void MorvaneFXEditor::tabClicked (int page)
{
    // The radio group switches the other tabs off, and their handlers run too: only the lit tab acts.
    if (! pageTabs[(size_t) page].getToggleState())
        return;

    fxProcessor.pageIndex.store (juce::jlimit (0, numPages - 1, page), std::memory_order_relaxed);
    updateVisibility();
}

void MorvaneFXEditor::setTips (bool on)
{
    if (on != settings.tips)
    {
        settings.tips = on;
        settings.save();
    }

    applyTips();
}

void MorvaneFXEditor::applyTips()
{
    if (settings.tips && tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
    else if (! settings.tips)
        tooltipWindow.reset();
}

void MorvaneFXEditor::setSpectralCloud (bool on)
{
    if (on != settings.spectralCloud)
    {
        settings.spectralCloud = on;
        settings.save();
    }

    // The context is attached only with a renderer to run on it, and only where OpenGL can work: without
    // it the editor paints itself and the portholes show no picture.
    if (portholes != nullptr)
    {
        const bool attached = isCloudAttached();

        if (on && ! attached && fxcloud::cloudCanAttach())
        {
            repaint();
            openGLContext.detach();
            cloudWatchdog.reset();
            openGLContext.attachTo (*this);
        }
        else if (! on && attached)
        {
            openGLContext.detach();
        }
    }

    for (auto& button : freezeButtons)
        button.repaint();
}

void MorvaneFXEditor::setLabelsAside (bool on)
{
    if (on != settings.labelsAside)
    {
        settings.labelsAside = on;
        settings.save();
    }

    if (portholes != nullptr)
        portholes->setLabelsAside (on);

    for (auto& button : freezeButtons)
    {
        if (button.labelsAside != on)
        {
            button.labelsAside = on;
            button.repaint();
        }
    }
}
