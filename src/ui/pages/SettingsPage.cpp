/*
 * Lets the user edit the processor's input, preset change and session settings and manage its MIDI
 * mappings. A choice in a combo box is stored in the processor, and the refresh methods then read
 * the settings back into cached copies, from which the controls are set and paint draws. MIDI
 * actions that would overwrite or remove something first go through ask, which holds them in
 * pendingAction until okClicked carries them out or endAsking drops them. resized works out the
 * rectangles that paint and getTooltip use, since labels, levels and texts are painted and not
 * components of their own.
 */
#include "ui/pages/SettingsPage.h"

#include "processor/MidiMapFile.h"
#include "processor/MorvaneFXProcessor.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace fxpanels
{
namespace
{
// Both tables must keep numTimeChoices entries: one combo box shows either of them, and item id i
// + 1 stands for entry i in whichever is in use.
constexpr float spillChoices[] = { 2.0f, 5.0f, 10.0f, 20.0f, 30.0f };
constexpr float morphChoices[] = { 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
constexpr int numTimeChoices = 5;
// Caps applied when a chosen time is stored. The longest choices are 30 and 8 seconds, so the caps
// take effect only if longer entries are added to the tables.
constexpr float longestSpillSeconds = 60.0f, longestMorphSeconds = 30.0f;
// A level has to be above this to count as sound. It lies half a decibel above the -80 dB where
// the level bar starts, so a reading at the bottom of the bar is shown as silent.
constexpr float silentDb = -79.5f;
constexpr float dimmedAlpha = 0.35f;

namespace help
{
const char* const input = "What the stereo input is. STEREO: left and right as they come. MONO - INPUT 1 / 2: one side "
                          "(a microphone on that input) on both sides. MONO - SUM: both inputs mixed to one, on both "
                          "sides. Saved with the session, not in presets.";
const char* const spectralCloud = "The frozen layer's real spectrum in each lit porthole (OpenGL).";
const char* const labelsAside = "While a porthole shows its picture (SPECTRAL CLOUD), FREEZE fades out and the number "
                                "moves small to the top, so the picture is not covered. Off: the labels stay.";
const char* const tips = "TIPS: these descriptions when the mouse rests on a control. Off: none, in every instance.";
const char* const presetChange = "What a preset change does with the sound. OFF: the new settings glide in on the same "
                                 "reverb and delay. SPILLOVER: the new preset at once, the old one's reverb and delay "
                                 "tails ring out beside it. MORPH: the whole sound glides from the old preset to the new "
                                 "one (A/B and UNDO still change at once). Saved with the session, not in presets.";
const char* const time = "SPILLOVER: how long the old preset's tails may ring (less when they die away sooner). MORPH: "
                         "how long the glide takes.";
const char* const session = "How Morvane FX works with the DAW's project - one or the other. FOLLOW DAW: PLAY / REC starts "
                            "from a clean slate (the input history, the unfrozen layers, the reverb and delay tails, "
                            "ORBIT) and ORBIT steps on the host's grid, so the same track and the same FREEZE automation "
                            "sound the same in every playback. SAVE FREEZE: the layers frozen when the project is saved "
                            "come back when it is opened. OFF: neither. Saved with the session, not in presets.";
const char* const onStop = "FOLLOW DAW: what STOP does. HOLD: the frozen layers ring on. RELEASE: every FREEZE (and "
                           "ORBIT) goes off, the layers fade over FADE.";
const char* const saveDefault = "This instance's MIDI Learn mappings become the default: every new instance of Morvane FX "
                                "starts with them. A saved project keeps its own. With no mappings here (CLEAR MIDI LEARN "
                                "first), the default is removed.";
const char* const loadDefault = "The default mappings replace this instance's.";
const char* const clear = "Removes every MIDI Learn mapping of this instance (UNDO cannot bring them back; LOAD DEFAULT "
                          "can, if they are the default). The default stays.";
} // namespace help

// Indexed by the session mode's integer value, so the order must stay that of the sessionCombo
// items: off, follow, save.
const char* const sessionDescriptions[] = {
    "The transport changes nothing; the frozen layers are not saved with the project.",
    "PLAY / REC starts clean, ORBIT on the host's grid: the same track and FREEZE automation sound the same in every "
    "playback. Start 3 s before a FREEZE to hear it made again.",
    "The layers frozen when the project is saved come back when it is opened. The transport changes nothing.",
};

// One decimal below a second, none asked for from there on: 0.5 gives "0.5 s" and 30 gives "30 s".
juce::String secondsText (float seconds)
{
    return juce::String (seconds, seconds < 1.0f ? 1 : 0) + " s";
}

/** A combo's selected id turned into a setting index 0..count - 1 (nothing selected: 0). */
int indexOfId (int id, int count) noexcept
{
    // Ids count from 1 and indices from 0: with a count of 4, id 3 gives 2 and id 9 gives 3.
    // Callers cast the result to an enum, so it must not run past the last item.
    return id <= 0 ? 0 : juce::jmin (id, count) - 1;
}

void prepareCombo (juce::ComboBox& combo, const juce::String& name, const juce::StringArray& items, const char* tooltip)
{
    combo.setName (name);
    // The first id is 1 because a JUCE combo box uses 0 for "nothing selected". The whole page
    // relies on the resulting rule that an item's id is its setting index plus 1.
    combo.addItemList (items, 1);
    combo.setTooltip (tooltip);
    combo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void setFont (juce::Graphics& g, float height, float scale)
{
    g.setFont (fxFont (height, scale));
}

/** Cuts a row off the top of what remains of an area, never taller than what remains. */
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int height)
{
    // The clamp keeps out negative heights; JUCE itself limits the upper end. Once an area is used
    // up, further rows come out with height 0 instead of overlapping others.
    return area.removeFromTop (juce::jmax (0, height));
}

/** A control of a size centred vertically in the next width of a row (cut from the row's left). */
juce::Rectangle<int> placeInRow (juce::Rectangle<int>& row, int width, int height)
{
    const auto cell = row.removeFromLeft (width);
    // The cell's width is kept and only the height shrinks: a 24 px control in a 26 px row gets 1
    // px above and below.
    return cell.withSizeKeepingCentre (cell.getWidth(), juce::jmin (height, cell.getHeight()));
}
} // namespace

//==============================================================================
SettingsPage::SettingsPage (MorvaneFXProcessor& processorToUse)
    : processor (processorToUse)
{
    setName ("SETTINGS");

    prepareCombo (inputCombo, "INPUT", { "STEREO", "MONO - INPUT 1 (L)", "MONO - INPUT 2 (R)", "MONO - SUM (L+R)" }, help::input);
    cachedInputMode = processor.inputMode.load (std::memory_order_relaxed);
    // Set without a notification, so that showing the processor's mode does not run inputChanged
    // and write it back. The clamp gives a mode outside 0..3 the nearest item.
    inputCombo.setSelectedId (juce::jlimit (0, 3, cachedInputMode) + 1, juce::dontSendNotification);
    inputCombo.onChange = [this] { inputChanged(); };

    // The table holds pointers to the callback members, not copies of them, so a callback assigned
    // after construction is still found when the toggle is clicked.
    const std::tuple<juce::ToggleButton*, const char*, std::function<void (bool)>*> toggles[] = {
        { &spectralCloudToggle, help::spectralCloud, &onSpectralCloud },
        { &labelsAsideToggle, help::labelsAside, &onLabelsAside },
        { &tipsToggle, help::tips, &onTips },
    };

    for (const auto& [toggle, tooltip, callback] : toggles)
    {
        toggle->setTooltip (tooltip);
        toggle->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The captures are written as initialisers because C++17 does not let a lambda capture
        // structured bindings by name alone.
        toggle->onClick = [toggle = toggle, callback = callback]
        {
            // With no callback assigned, a click just flips the toggle; calling an empty
            // std::function would throw.
            if (*callback)
                (*callback) (toggle->getToggleState());
        };
    }

    prepareCombo (presetChangeCombo, "PRESET CHANGE", { "OFF", "SPILLOVER", "MORPH" }, help::presetChange);
    presetChangeCombo.onChange = [this] { presetChangeChanged(); };

    // No items are added here, unlike for the other combo boxes: the list of times depends on the
    // preset change mode, so refreshPresetChange fills it.
    timeCombo.setName ("TIME");
    timeCombo.setTooltip (help::time);
    timeCombo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    timeCombo.onChange = [this] { timeChanged(); };
    refreshPresetChange();

    prepareCombo (sessionCombo, "SESSION", { "OFF", "FOLLOW DAW", "SAVE FREEZE" }, help::session);
    sessionCombo.onChange = [this] { sessionChanged(); };
    prepareCombo (onStopCombo, "ON STOP", { "HOLD", "RELEASE" }, help::onStop);
    onStopCombo.onChange = [this] { onStopChanged(); };
    refreshSessionControls();

    saveDefaultButton.setTooltip (help::saveDefault);
    loadDefaultButton.setTooltip (help::loadDefault);
    clearButton.setTooltip (help::clear);
    saveDefaultButton.onClick = [this] { saveDefaultClicked(); };
    loadDefaultButton.onClick = [this] { loadDefaultClicked(); };
    // Clearing goes through the question each time, while saving and loading ask only if there are
    // mappings to overwrite.
    clearButton.onClick = [this] { ask (clearAction); };
    okButton.onClick = [this] { okClicked(); };
    cancelButton.onClick = [this] { endAsking(); };

    for (auto* button : { &saveDefaultButton, &loadDefaultButton, &clearButton, &okButton, &cancelButton })
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // The casts give the list's elements one common type, without which the loop could not deduce
    // it from the braces.
    for (juce::Component* control : { (juce::Component*) &inputCombo, (juce::Component*) &spectralCloudToggle,
                                       (juce::Component*) &labelsAsideToggle, (juce::Component*) &tipsToggle,
                                       (juce::Component*) &presetChangeCombo, (juce::Component*) &timeCombo,
                                       (juce::Component*) &sessionCombo, (juce::Component*) &onStopCombo,
                                       (juce::Component*) &saveDefaultButton, (juce::Component*) &loadDefaultButton,
                                       (juce::Component*) &clearButton })
        addAndMakeVisible (control);

    // These two are added hidden, because they share a row with the three MIDI buttons; ask swaps
    // the two groups and endAsking swaps them back.
    addChildComponent (okButton);
    addChildComponent (cancelButton);

    // Runs last because it also enables the buttons set up above. The default map is loaded here
    // to get its first count.
    refreshMidiLearnButtons (true);
}

SettingsPage::~SettingsPage() = default;

//==============================================================================
void SettingsPage::showDisplayFlags (bool spectralCloud, bool labelsAside, bool tips)
{
    // No notifications here: the flags come from outside, and reporting them back through the
    // callbacks would echo the caller's own values.
    spectralCloudToggle.setToggleState (spectralCloud, juce::dontSendNotification);
    labelsAsideToggle.setToggleState (labelsAside, juce::dontSendNotification);
    tipsToggle.setToggleState (tips, juce::dontSendNotification);
}

void SettingsPage::showInputMode (int inputMode)
{
    // Compared with what was last shown, not with the combo box: a choice the user has just made reaches
    // the processor through the combo box's asynchronous notification, and must not be undone meanwhile.
    if (inputMode == cachedInputMode)
        return;

    // The mode is remembered as given, before clamping. A mode of 7 is shown as the fourth item,
    // and the next call with 7 returns early because 7 is what was remembered.
    cachedInputMode = inputMode;
    inputCombo.setSelectedId (juce::jlimit (0, 3, inputMode) + 1, juce::dontSendNotification);
}

void SettingsPage::inputChanged()
{
    // The cache has to follow the user's choice too; otherwise the next showInputMode with the
    // mode stored here would see a difference and set the combo box again.
    cachedInputMode = indexOfId (inputCombo.getSelectedId(), 4);
    processor.inputMode.store (cachedInputMode, std::memory_order_relaxed);
    repaint();
}

void SettingsPage::presetChangeChanged()
{
    processor.presetChangeMode.store (static_cast<PresetChangeMode> (indexOfId (presetChangeCombo.getSelectedId(), 3)),
                                      std::memory_order_relaxed);
    // The times on offer differ between the modes, so the second combo box has to be rebuilt from
    // the mode just stored.
    refreshPresetChange();
}

void SettingsPage::timeChanged()
{
    // The id is 0 while nothing is selected, as after refreshPresetChange has emptied the list. No
    // time is stored then.
    const int id = timeCombo.getSelectedId();

    if (id <= 0)
        return;

    const int item = juce::jmin (id, numTimeChoices) - 1;
    // The mode decides what an item means: the third one is 10 seconds for SPILLOVER and 2 seconds
    // for MORPH. With the mode off, neither time is touched.
    const auto mode = processor.presetChangeMode.load (std::memory_order_relaxed);

    if (mode == PresetChangeMode::spillover)
        processor.spillSeconds.store (juce::jmin (spillChoices[item], longestSpillSeconds), std::memory_order_relaxed);
    else if (mode == PresetChangeMode::morph)
        processor.morphSeconds.store (juce::jmin (morphChoices[item], longestMorphSeconds), std::memory_order_relaxed);
}

void SettingsPage::sessionChanged()
{
    processor.sessionMode.store (static_cast<SessionMode> (indexOfId (sessionCombo.getSelectedId(), 3)), std::memory_order_relaxed);
    // Besides the combo boxes, this updates the painted description and whether ON STOP can be
    // used.
    refreshSessionControls();
}

void SettingsPage::onStopChanged()
{
    // Only the second item means release; the first one, or no selection, falls back to hold.
    processor.onStopMode.store (onStopCombo.getSelectedId() == 2 ? OnStopMode::release : OnStopMode::hold, std::memory_order_relaxed);
    refreshSessionControls();
}

void SettingsPage::refreshPresetChange()
{
    // The processor's values are read once into the cache, and the rest of the method works from
    // those copies, so the list and its selection belong to the same mode.
    cachedPresetChangeMode = processor.presetChangeMode.load (std::memory_order_relaxed);
    cachedSpillSeconds = processor.spillSeconds.load (std::memory_order_relaxed);
    cachedMorphSeconds = processor.morphSeconds.load (std::memory_order_relaxed);

    presetChangeCombo.setSelectedId ((int) cachedPresetChangeMode + 1, juce::dontSendNotification);
    // The old items must go first, since their ids are used again for the new ones. Clearing
    // silently keeps timeChanged from running for a selection the user did not make.
    timeCombo.clear (juce::dontSendNotification);

    if (cachedPresetChangeMode == PresetChangeMode::off)
    {
        // With the mode off there is no time to choose: the emptied list shows a dash and is
        // disabled, and both stored times stay as they are.
        timeCombo.setTextWhenNothingSelected ("-");
        timeCombo.setEnabled (false);
        return;
    }

    const bool morph = cachedPresetChangeMode == PresetChangeMode::morph;
    const float* choices = morph ? morphChoices : spillChoices;
    const float current = morph ? cachedMorphSeconds : cachedSpillSeconds;
    // A stored time need not be one of the choices. A spill time of 7.5 s is 2.5 from both 5 and
    // 10, and shows as 5 s. The stored value itself is not changed by this; it stays until the
    // user picks an item.
    int nearest = 0;

    for (int i = 0; i < numTimeChoices; ++i)
    {
        timeCombo.addItem (secondsText (choices[i]), i + 1);

        // On equal distance the earlier item stays.
        if (std::abs (choices[i] - current) < std::abs (choices[nearest] - current))
            nearest = i;
    }

    timeCombo.setSelectedId (nearest + 1, juce::dontSendNotification);
    timeCombo.setEnabled (true);
}

void SettingsPage::refreshSessionControls()
{
    cachedSessionMode = processor.sessionMode.load (std::memory_order_relaxed);
    cachedOnStopMode = processor.onStopMode.load (std::memory_order_relaxed);

    sessionCombo.setSelectedId ((int) cachedSessionMode + 1, juce::dontSendNotification);
    onStopCombo.setSelectedId ((int) cachedOnStopMode + 1, juce::dontSendNotification);
    // STOP's behaviour matters only while following the DAW. In the other modes the combo box
    // still shows the stored choice, but greyed out.
    onStopCombo.setEnabled (cachedSessionMode == SessionMode::follow);
    // The box's description and the ON STOP label are painted from cachedSessionMode, so setting
    // the combo boxes does not refresh them.
    repaint (dawBox);
}

//==============================================================================
// The default MIDI map.

void SettingsPage::refreshMidiLearnButtons (bool readDefault)
{
    auto& learn = processor.midiLearn;
    seenLearnCounter = learn.getChangeCounter();
    instanceMappingCount = learn.countAssignments();

    // Without readDefault the count from the last load is kept, so a caller that knows only this
    // instance has changed can skip loading the map.
    if (readDefault)
    {
        const auto map = loadMidiMapXml();
        // Each child element counts as one mapping. No map at all and a map without children both
        // give 0, and the page treats them alike.
        defaultMappingCount = map != nullptr ? map->getNumChildElements() : 0;
    }

    loadDefaultButton.setEnabled (defaultMappingCount > 0);
    // Saving stays possible with no mappings here as long as a default exists, because saving an
    // empty set is how the default is removed.
    saveDefaultButton.setEnabled (defaultMappingCount > 0 || instanceMappingCount > 0);
    clearButton.setEnabled (instanceMappingCount > 0);

    // A question is stale once its reason has gone: nothing left to clear, nothing here to replace
    // or no default to load, or no default to overwrite. OK would then act on something other than
    // what the prompt described.
    const bool stale = (pendingAction == clearAction && instanceMappingCount == 0)
                       || (pendingAction == loadAction && (instanceMappingCount == 0 || defaultMappingCount == 0))
                       || (pendingAction == saveAction && defaultMappingCount == 0);
    // endAsking only resets the pending action and the buttons' visibility and never calls back
    // into this method, so the two cannot loop.
    if (stale)
        endAsking();

    repaint (midiLearnBox);
}

void SettingsPage::saveDefaultClicked()
{
    // The default is counted afresh before deciding, as it may have been written or removed since
    // the page was last refreshed. An old count of 0 would let a default be overwritten without a
    // question.
    refreshMidiLearnButtons (true);

    if (defaultMappingCount > 0)
    {
        ask (saveAction);
        return;
    }

    // Nothing to overwrite: saved at once (with no mappings here, this removes a map file left unreadable).
    processor.saveMidiMap();
    // Counted again after saving, so that LOAD DEFAULT becomes available once there is a default.
    refreshMidiLearnButtons (true);
}

void SettingsPage::loadDefaultClicked()
{
    // Only mappings of this instance can be lost by loading. With none, the default is loaded at
    // once.
    if (instanceMappingCount > 0)
    {
        ask (loadAction);
        return;
    }

    loadDefaultMap();
    refreshMidiLearnButtons (true);
}

void SettingsPage::okClicked()
{
    // The action is taken from pendingAction, so this has to come before endAsking, which resets
    // it.
    switch (pendingAction)
    {
        case saveAction:  processor.saveMidiMap(); break;
        case loadAction:  loadDefaultMap(); break;
        case clearAction: processor.midiLearn.clearAll(); break;
        default: break;
    }

    // The question is closed before the refresh. After a clear, for instance, the count is 0, and
    // a still pending clearAction would be judged stale and closed there instead.
    endAsking();
    refreshMidiLearnButtons (true);
}

void SettingsPage::loadDefaultMap()
{
    // A map that has vanished since it was counted changes nothing.
    processor.loadMidiMap();
}

void SettingsPage::ask (int action)
{
    // Only the kind of action is kept. The prompt's text is built from the current counts at each
    // paint, so it stays right if they change while the question is open.
    pendingAction = action;

    // The prompt, OK and CANCEL lie over the same row as these three, so the groups must not be
    // visible together.
    for (auto* button : { &saveDefaultButton, &loadDefaultButton, &clearButton })
        button->setVisible (false);

    okButton.setVisible (true);
    cancelButton.setVisible (true);
    repaint (midiLearnBox);
}

void SettingsPage::endAsking()
{
    // Works as well with no question open, which visibilityChanged relies on when the page is
    // hidden: the buttons are simply put in their usual state again.
    pendingAction = noAction;

    for (auto* button : { &saveDefaultButton, &loadDefaultButton, &clearButton })
        button->setVisible (true);

    okButton.setVisible (false);
    cancelButton.setVisible (false);
    repaint (midiLearnBox);
}

void SettingsPage::visibilityChanged()
{
    // Another instance may have changed the default map meanwhile; a question asked before is forgotten.
    if (isVisible())
        refreshMidiLearnButtons (true);
    else
        endAsking();
}

juce::String SettingsPage::mappingCountText (int count)
{
    // Also covers the start, when no count has been taken, and gives a word that fits the table
    // rows.
    if (count <= 0)
        return "none";

    return count == 1 ? "1 mapping" : juce::String (count) + " mappings";
}

juce::String SettingsPage::promptText() const
{
    switch (pendingAction)
    {
        case clearAction: return "Clear " + mappingCountText (instanceMappingCount) + " of this instance?";
        case loadAction:  return "Replace " + mappingCountText (instanceMappingCount) + " with the default?";
        case saveAction:
            // With no mappings here, saving removes the default, so the verb changes: "Remove the
            // default (3 mappings)?" The number is that of the default, the side that would be
            // lost.
            return (instanceMappingCount > 0 ? "Overwrite the default (" : "Remove the default (")
                   + mappingCountText (defaultMappingCount) + ")?";
        default: return {};
    }
}

juce::String SettingsPage::statusText() const
{
    if (inputChannelCount <= 0)
        return "No audio input (or the audio is not running).";

    // paint follows the same rule and draws the second level row as having no input when the count
    // is 1.
    if (inputChannelCount == 1)
        return "The host gives one input channel: it always goes to both sides - INPUT has nothing to do.";

    return "The host gives a stereo input (2 channels).";
}

juce::String SettingsPage::hintText() const
{
    // Written as a negated comparison so that a NaN gives no hint either. From exactly 1 on, the
    // hint is shown.
    if (! (oneSidedTime >= 1.0f))
        return {};

    // The louder side is the one carrying the sound, so the text names the other one as silent and
    // suggests the mono mode of the louder.
    return louderSide == 1 ? "IN 2 (R) is silent - a mono microphone on input 1? Choose MONO - INPUT 1 (L)."
                           : "IN 1 (L) is silent - a mono microphone on input 2? Choose MONO - INPUT 2 (R).";
}

juce::String SettingsPage::levelText (float levelDb, bool noInput)
{
    if (noInput)
        return "-";

    // At -12.34 this reads "-12.3 dB", at -79.5 or below "silent". A NaN fails the comparison and
    // also reads as silent.
    return levelDb > silentDb ? juce::String (levelDb, 1) + " dB" : "silent";
}

juce::String SettingsPage::getTooltip()
{
    // The labels are painted on the page and have no tooltips of their own, so the page answers
    // for them from the last mouse position, using the same texts as the combo boxes beside them.
    const auto mouse = hoverPoint;
    const std::pair<juce::Rectangle<int>, const char*> labels[] = {
        { inputLabelArea, help::input }, { modeLabelArea, help::presetChange }, { timeLabelArea, help::time },
        { sessionLabelArea, help::session }, { onStopLabelArea, help::onStop },
    };

    for (const auto& [area, text] : labels)
        if (area.contains (mouse))
            return text;

    return {};
}

void SettingsPage::mouseMove (const juce::MouseEvent& e)
{
    // The position is relative to the page, like the label rectangles from resized, so the two can
    // be compared directly.
    hoverPoint = e.getPosition();
}

void SettingsPage::mouseExit (const juce::MouseEvent&)
{
    // A point outside the page: no label area reaches negative coordinates, so none matches until
    // the mouse is back.
    hoverPoint = { -1, -1 };
}

//==============================================================================
void SettingsPage::resized()
{
    constexpr int gap = 8;
    const int W = juce::jmax (0, getWidth()), H = juce::jmax (0, getHeight());

    // The left column takes 58 % of the width without the gap. At 1008 px that is 580 for the left
    // and 420 for the right, which starts at 588.
    const int leftWidth = juce::jmin (W, juce::roundToInt ((W - gap) * 0.58));
    const int rightWidth = juce::jmax (0, W - leftWidth - gap);
    const int rightX = leftWidth + gap;

    // The DAW box sits at the bottom, 128 px high but never more than half the page; the audio
    // input box gets the rest above it. At a height of 500 they span 372 to 500 and 0 to 364.
    const int dawHeight = juce::jmin (H / 2, 128);
    dawBox = { 0, H - dawHeight, leftWidth, dawHeight };
    audioInputBox = { 0, 0, leftWidth, juce::jmax (0, H - dawHeight - gap) };

    // The right column is filled from the top, and the MIDI box takes what is left. At a height of
    // 500 the three boxes are 150, 110 and 224 px high, with two gaps of 8.
    const int displayHeight = juce::jmin (H / 2, 150);
    displayBox = { rightX, 0, rightWidth, displayHeight };
    const int belowDisplay = juce::jmax (0, H - displayHeight - gap);
    const int presetHeight = juce::jmin (belowDisplay / 2, 110);
    presetChangeBox = { rightX, displayHeight + gap, rightWidth, presetHeight };
    const int midiTop = presetChangeBox.getBottom() + gap;
    midiLearnBox = { rightX, midiTop, rightWidth, juce::jmax (0, H - midiTop) };

    // Each box: its content inset 14 and 8, the first 26 px for the title, the rows below it.
    const auto rowsOf = [] (juce::Rectangle<int> box)
    {
        auto content = juce::Rectangle<int> (box.getX() + 14, box.getY() + 8, juce::jmax (0, box.getWidth() - 28),
                                             juce::jmax (0, box.getHeight() - 16));
        // paint draws the titles at the same inset, up to 18 px high, so the title strip and the
        // drawing there have to be changed together.
        content.removeFromTop (26);
        return content;
    };

    // AUDIO INPUT.
    {
        // Rows are cut from the top and cells from the left, so the order of the calls is the
        // layout. If the box is too low, the last rows shrink to nothing first.
        auto rows = rowsOf (audioInputBox);
        auto row = takeTop (rows, 26);
        inputLabelArea = row.removeFromLeft (52);
        inputCombo.setBounds (placeInRow (row, 220, 24));
        takeTop (rows, 14);
        leftLevelRow = takeTop (rows, 18);
        takeTop (rows, 6);
        rightLevelRow = takeTop (rows, 18);
        takeTop (rows, 10);
        statusArea = takeTop (rows, 30);
        hintArea = takeTop (rows, 30);
    }

    // DISPLAY.
    {
        auto rows = rowsOf (displayBox);
        for (auto* toggle : { &spectralCloudToggle, &labelsAsideToggle, &tipsToggle })
        {
            // The width is capped so that the clickable area ends near the label. Three toggles
            // with their gaps take 102 px of the 108 left in a box of full height.
            toggle->setBounds (takeTop (rows, 24).withWidth (juce::jmin (180, rows.getWidth())));
            takeTop (rows, 10);
        }
    }

    // PRESET CHANGE.
    {
        auto rows = rowsOf (presetChangeBox);
        auto row = takeTop (rows, 26);
        modeLabelArea = row.removeFromLeft (48);
        presetChangeCombo.setBounds (placeInRow (row, 150, 24));
        takeTop (rows, 8);
        row = takeTop (rows, 26);
        timeLabelArea = row.removeFromLeft (48);
        timeCombo.setBounds (placeInRow (row, 150, 24));
    }

    // DAW.
    {
        auto rows = rowsOf (dawBox);
        auto row = takeTop (rows, 26);
        sessionLabelArea = row.removeFromLeft (64);
        sessionCombo.setBounds (placeInRow (row, 160, 24));
        row.removeFromLeft (16);
        onStopLabelArea = row.removeFromLeft (64);
        onStopCombo.setBounds (placeInRow (row, 110, 24));
        takeTop (rows, 8);
        // The description gets all that remains: 52 px in a box of full height, room for the three
        // lines paint allows it.
        descriptionArea = rows;
    }

    // MIDI LEARN.
    {
        auto rows = rowsOf (midiLearnBox);
        instanceRow = takeTop (rows, 18);
        defaultRow = takeTop (rows, 18);
        takeTop (rows, 8);
        auto buttons = takeTop (rows, 24);
        // Kept before the row is cut into buttons, because the confirmation controls are laid over
        // the same full row.
        const auto buttonRow = buttons;
        // The 12 px are the two gaps of 6. CLEAR takes what remains, with the pixels lost in the
        // division: in a row of 392 the buttons are 126, 126 and 128 px wide.
        const int buttonWidth = juce::jmax (0, (buttons.getWidth() - 12) / 3);
        saveDefaultButton.setBounds (buttons.removeFromLeft (buttonWidth));
        buttons.removeFromLeft (6);
        loadDefaultButton.setBounds (buttons.removeFromLeft (buttonWidth));
        buttons.removeFromLeft (6);
        clearButton.setBounds (buttons);

        // Over the same row: CANCEL at its right end, OK 6 to its left, the prompt up to 8 before OK.
        auto confirm = buttonRow;
        cancelButton.setBounds (confirm.removeFromRight (70));
        confirm.removeFromRight (6);
        okButton.setBounds (confirm.removeFromRight (50));
        promptArea = confirm.withTrimmedRight (juce::jmin (8, confirm.getWidth()));

        takeTop (rows, 6);
        noteArea = takeTop (rows, 30);
    }
}

//==============================================================================
void SettingsPage::paint (juce::Graphics& g)
{
    const std::pair<juce::Rectangle<int>, const char*> boxes[] = {
        { dawBox, "DAW" }, { audioInputBox, "AUDIO INPUT" }, { displayBox, "DISPLAY" },
        { presetChangeBox, "PRESET CHANGE" }, { midiLearnBox, "MIDI LEARN" },
    };

    // The backgrounds come first, as they would otherwise darken the text drawn on them.
    for (const auto& box : { audioInputBox, displayBox, presetChangeBox, midiLearnBox, dawBox })
    {
        // A box without area is skipped, since taking 1 px off its size for the outline would make
        // it negative.
        if (box.isEmpty())
            continue;

        const auto area = box.toFloat();
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (area, 8.0f);
        g.setColour (fxcolours::accentLine.withAlpha ((juce::uint8) 0x73));
        // Half a pixel inwards, so that the 1 px line, which is centred on its path, fills whole
        // pixels inside the box.
        g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f, 8.0f, 1.0f);
    }

    g.setColour (fxcolours::textTitle);
    setFont (g, 13.0f, 1.2f);
    for (const auto& [box, title] : boxes)
        g.drawText (title, box.getX() + 14, box.getY() + 8, juce::jmax (0, box.getWidth() - 28),
                    juce::jlimit (0, 18, box.getHeight() - 16), juce::Justification::centredLeft, false);

    // Labels.
    setFont (g, 11.0f, 1.1f);
    // The lambda sets the colour but not the font, so whoever uses it must have set the label font
    // first. That is why the font is set again before INPUT further down.
    const auto label = [&g] (const char* text, juce::Rectangle<int> area, float alpha = 1.0f)
    {
        g.setColour (fxcolours::textDim.withMultipliedAlpha (alpha));
        g.drawText (text, area, juce::Justification::centredLeft, false);
    };

    label ("SESSION", sessionLabelArea);
    // Dimmed under the same condition that disables the combo box beside it in
    // refreshSessionControls.
    label ("ON STOP", onStopLabelArea, cachedSessionMode == SessionMode::follow ? 1.0f : dimmedAlpha);
    label ("MODE", modeLabelArea);
    label ("TIME", timeLabelArea);
    // The label keeps to the first 110 px of the row, and the count drawn later starts where it
    // ends.
    label ("THIS INSTANCE", instanceRow.withWidth (juce::jmin (110, instanceRow.getWidth())));
    label ("DEFAULT", defaultRow.withWidth (juce::jmin (110, defaultRow.getWidth())));

    // What the session mode does.
    g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0xcc));
    setFont (g, 11.0f, 1.0f);
    g.drawFittedText (sessionDescriptions[(int) cachedSessionMode],
                      descriptionArea, juce::Justification::topLeft, 3, 1.0f);

    // The two mapping counts.
    g.setColour (fxcolours::textBright.withAlpha ((juce::uint8) 0xe6));
    setFont (g, 11.5f, 1.0f);
    for (const auto& [row, count] : { std::pair { instanceRow, instanceMappingCount }, std::pair { defaultRow, defaultMappingCount } })
        g.drawText (mappingCountText (count), row.withTrimmedLeft (juce::jmin (110, row.getWidth())),
                    juce::Justification::centredLeft, false);

    // The prompt shares its place with the hidden buttons, so it is drawn only while a question is
    // open.
    if (pendingAction != noAction)
    {
        g.setColour (fxcolours::warm);
        setFont (g, 11.5f, 1.05f);
        g.drawFittedText (promptText(), promptArea, juce::Justification::centredLeft, 1, 0.8f);
    }

    g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0xcc));
    setFont (g, 11.0f, 1.0f);
    g.drawFittedText (defaultMappingCount > 0 ? "New instances start with the default. Presets carry no mappings."
                                              : "New instances start with no mappings. Presets carry none.",
                      noteArea, juce::Justification::topLeft, 2, 1.0f);

    // The audio input.
    setFont (g, 11.0f, 1.1f);
    label ("INPUT", inputLabelArea);
    drawLevelRow (g, leftLevelRow, "IN 1 (L)", false, inputLevels[0]);
    // With a single channel the second row shows a dash and an empty bar, whatever its level value
    // holds.
    drawLevelRow (g, rightLevelRow, "IN 2 (R)", inputChannelCount == 1, inputLevels[1]);

    g.setColour (fxcolours::textBright.withAlpha ((juce::uint8) 0xd9));
    setFont (g, 11.5f, 1.0f);
    g.drawFittedText (statusText(), statusArea, juce::Justification::centredLeft, 2);

    if (const auto hint = hintText(); hint.isNotEmpty())
    {
        g.setColour (fxcolours::warm);
        setFont (g, 11.5f, 1.05f);
        g.drawFittedText (hint, hintArea, juce::Justification::centredLeft, 2);
    }
}

void SettingsPage::drawLevelRow (juce::Graphics& g, juce::Rectangle<int> row, const juce::String& text, bool noInput,
                                 float levelDb) const
{
    const int x = row.getX(), y = row.getY(), w = row.getWidth(), h = row.getHeight();
    const int labelWidth = juce::jmin (w, 64);
    // The label is served first and the value gets up to 64 px of the rest, so in a narrow row the
    // bar vanishes before the texts do.
    const int valueWidth = juce::jmin (w - labelWidth, 64);
    // Negated so that a NaN counts as silent, in line with levelText.
    const bool silent = ! (levelDb > silentDb);
    const bool faded = noInput || silent;

    g.setColour (fxcolours::textDim);
    setFont (g, 11.0f, 1.1f);
    g.drawText (text, x, y, labelWidth, h, juce::Justification::centredLeft, false);

    g.setColour (fxcolours::textBright.withAlpha ((juce::uint8) (faded ? 0x80 : 0xe6)));
    g.drawText (levelText (levelDb, noInput), x + w - valueWidth, y, valueWidth, h, juce::Justification::centredRight, false);

    // The bar lies between label and value with 6 px on either side. A row of 392 by 18 leaves it
    // 252 by 10, and at 140 px or less no bar is drawn.
    const juce::Rectangle<float> bar ((float) (x + labelWidth + 6), (float) (y + 4), (float) juce::jmax (w - labelWidth - valueWidth - 12, 0),
                                      (float) juce::jmax (h - 8, 0));
    if (bar.isEmpty())
        return;

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (bar, 3.0f);

    if (! noInput)
    {
        // Linear in decibels from -80 to 0: -20 dB fills three quarters. Levels beyond either end
        // are held at an empty or a full bar.
        const float fraction = juce::jlimit (0.0f, 1.0f, (levelDb + 80.0f) / 80.0f);
        // The warm colour marks a level within 0.1 dB of full scale or above it, where the bar's
        // length can no longer show a difference.
        g.setColour (levelDb > -0.1f ? fxcolours::warm : fxcolours::accent);
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * fraction), 3.0f);
    }

    // Drawn after the fill so that the outline stays visible over it.
    g.setColour (fxcolours::accentLine);
    g.drawRoundedRectangle (bar, 3.0f, 1.0f);
}
} // namespace fxpanels
