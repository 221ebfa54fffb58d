#pragma once

#include "ui/look/ImageSource.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/MenuPressGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

class MidiLearn;

/** A circular glass button of a FREEZE layer, bound by its owner to the layer's "freeze" parameter. It glows
    with the layer's level, shows the layer's porthole picture, its mute / solo state and its MIDI binding,
    and turns modifier clicks into actions: Shift / Alt for solo / mute, Ctrl for saving the layer, a
    right-click for the learn menu. The owner writes the display members (level, silenced, muteOn, soloOn)
    from its timer. */
class FreezeButton : public MenuPressGuard<juce::Button>
{
public:
    FreezeButton();
    ~FreezeButton() override;

    /** Brings the cached learn state up to date with MidiLearn; repaints on a change. */
    void refreshLearnLabel();

    void mouseDown (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The labels-aside position v (0 labels in the middle, 1 aside) at a moment, without changing anything. */
    float labelPositionAt (double nowMs) const noexcept;

    /** The area labelVBlank repaints while a transition runs: the glass, whole pixels plus one, in the button. */
    juce::Rectangle<int> glassRepaintArea() const;

    std::function<void (bool shift)> onModifierClick;   // Shift-click (true) or Alt-click (false)
    std::function<void()> onCommandClick;                // Ctrl-click
    std::function<std::vector<fx::MenuAction>()> menuActions;
    fxcloud::ImageSource* imageSource = nullptr;

    juce::Image numberHalo, textHalo;
    struct HaloKey
    {
        float width = 0.0f, height = 0.0f, pixelScale = 0.0f, layer = 0.0f;
        bool operator== (const HaloKey& other) const noexcept
        {
            return width == other.width && height == other.height && pixelScale == other.pixelScale && layer == other.layer;
        }
    } haloKey;

    float labelValue = 0.0f, labelTarget = 0.0f;
    double labelStartMs = -200.0;
    bool labelDone = true;
    bool labelsAside = false;

protected:
    juce::VBlankAttachment labelVBlank;

public:
    float hitInset = 10.0f;
    float level = 0.0f;
    bool silenced = false, muteOn = false, soloOn = false;
    int layer = 0;
    MidiLearn* midiLearn = nullptr;
    int learnIndex = -1;
    bool learning = false;
    juce::String learnText;

    static constexpr double labelTransitionMs = 200.0;

    /** The geometry of a glass button: its disc, band and glass. */
    struct Glass;

protected:
    /** Opens the learn menu (with the owner's extra items) for this button's entry and a second one. */
    void openLearnMenu (int entry2, const juce::String& header2, std::function<void()> onChange);

private:
    struct Labels;

    void onLabelVBlank();

    // The steps of painting, back to front.
    void paintLevelGlow (juce::Graphics&, const Glass&, float shownLevel) const;
    static void paintBandMarks (juce::Graphics&, const Glass&);
    bool paintPorthole (juce::Graphics&, const Glass&, float shownLevel) const;
    void paintShadeRingAndHighlight (juce::Graphics&, const Glass&) const;
    float advanceLabelTransition (bool pictureShown);
    void paintLabelHalos (juce::Graphics&, const Glass&, const Labels&, float shownLevel, float pixelScale);
    void paintLabels (juce::Graphics&, const Glass&, const Labels&, bool highlighted, float shownLevel) const;
    void paintMuteSoloPill (juce::Graphics&, const Glass&, const Labels&) const;
    void paintLearnState (juce::Graphics&, const Glass&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreezeButton)
};

/** The ORBIT button in the middle of the FREEZE buttons: it shows the progress of the current step,
    flashes on each step or onset and pulses while paused. While ORBIT is on (or releasing), a short press
    calls onClick (pause / resume) and a press held for 500 ms calls onHoldWhileOn (or
    onHoldWhileReleasing); otherwise a click switches it as a plain toggle. In TRIGGER mode it reads "NEXT"
    and every click toggles it. A right-click offers MIDI learn of ORBIT and of PAUSE. */
class OrbitButton : public FreezeButton,
                    public juce::Timer
{
public:
    OrbitButton();
    ~OrbitButton() override;

    /** Switches between ORBIT and NEXT (TRIGGER mode): text, tooltip, flash reset. */
    void setTriggerMode (bool on);

    /** refreshLearnLabel for ORBIT, then the same for the PAUSE entry. */
    void refreshLearnLabels();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    /** Whether the PAUSED pulse shows: paused, not TRIGGER, and on or releasing. */
    bool isPulsing() const noexcept;

    std::function<void()> onClick;
    std::function<void()> onHoldWhileOn;
    std::function<void()> onHoldWhileReleasing;

    enum HoldKind { holdClick = 3, holdWhileReleasing = 1, holdWhileOn = 4 };

    bool pressActive = false;
    double pressElapsedMs = 0.0;
    int holdKind = holdWhileOn;
    bool pressDown = false;
    double pressLastMs = 0.0;
    bool paused = false;
    bool releasing = false;
    int pauseLearnIndex = -1;
    bool pauseLearning = false;
    juce::String pauseLearnText;
    float stepPosition = -1.0f;
    bool triggerMode = false;
    float flash = 0.0f;
    std::int64_t flashCount = -1;   // steps and onsets counted so far; -1 until the first count

    static constexpr double holdMs = 500.0;

    static const char* const orbitTooltip;
    static const char* const triggerTooltip;

private:
    void runHoldAction();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbitButton)
};
