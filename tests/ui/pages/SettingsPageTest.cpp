// The SETTINGS page as the user meets it: every setting chosen with the mouse reaches the processor, comes
// back through the host's state and is heard in the audio; the default MIDI map's SAVE, LOAD and CLEAR
// with their questions; and the input diagnostics that the refresh timer feeds.

#include "ui/look/Palette.h"
#include "ui/look/UiClock.h"
#include "ui/pages/PageTestSupport.h"

#include <cmath>

namespace
{
using fxpanels::SettingsPage;
using pagetest::chooseComboItem;
using pagetest::clickMiddle;

/** An editor of its own processor, in the full view on the SETTINGS page, in a window with a mouse. */
struct SettingsEditor
{
    // The comma expression runs left to right: the settings file and the page index are set before
    // createEditor(), so the new editor opens in the full view on the SETTINGS page. Moving either
    // after the call would leave the editor built from whatever was there before.
    explicit SettingsEditor (MorvaneFXProcessor& p)
        : editor ((editortest::writeSettings ("<MorvaneFXUISettings compact=\"0\"/>"), p.pageIndex = MorvaneFXEditor::settingsPage,
                   dynamic_cast<MorvaneFXEditor*> (p.createEditor()))),
          window (*editor, editor->getWidth(), editor->getHeight()),
          mouse (window),
          page (*editor->settingsPanel)
    {
    }

    // Members are initialised in the order declared here: the window takes its size from the
    // editor, the mouse works on the window and the page is reached through the editor.
    // Destruction runs the other way, so mouse and window go before the editor they refer to.
    std::unique_ptr<MorvaneFXEditor> editor;
    guitest::TestWindow window;
    guitest::Mouse mouse;
    // Points into the editor and is valid only as long as this struct lives.
    SettingsPage& page;
};

// The default MIDI map is one file on disk, shared by all processors and so by all tests. Deleting
// it on both sides of each test lets a test count on starting without a default, and keeps its own
// from reaching the next.
class SettingsPageTest : public editortest::EditorTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so both deletions happen inside the
        // environment it provides.
        EditorTest::SetUp();
        getMidiMapFile().deleteFile();
    }

    void TearDown() override
    {
        getMidiMapFile().deleteFile();
        EditorTest::TearDown();
    }

    // Replaces the processor's mappings with the given child elements: a second call does not add
    // to the first. The parsed tree is a temporary that lives until the end of the statement, so
    // the pointer from get() must not be kept.
    static void learn (MorvaneFXProcessor& p, const juce::String& children)
    {
        p.midiLearn.loadFromXml (juce::parseXML ("<MidiLearn>" + children + "</MidiLearn>").get());
    }

    // Counts what is really on disk, independent of the count the page shows. No readable map
    // gives -1, which keeps it apart from a map with no entries (0).
    static int mapEntries()
    {
        const auto map = loadMidiMapXml();
        return map != nullptr ? map->getNumChildElements() : -1;
    }

    // A question swaps the three action buttons for OK and CANCEL in the same row. All five must
    // agree; a half-switched row counts as not asking. isVisible() is each button's own flag, so a
    // hidden page does not change the answer.
    static bool asking (SettingsPage& page)
    {
        return page.okButton.isVisible() && page.cancelButton.isVisible() && ! page.saveDefaultButton.isVisible()
               && ! page.loadDefaultButton.isVisible() && ! page.clearButton.isVisible();
    }
};

//==============================================================================
TEST_F (SettingsPageTest, EverySettingRoundTripsThroughTheHostStateAndShowsInTheNextEditor)
{
    // Item ids start at 1 and the stored modes at 0, so a mode is its item id less one: input item
    // 2 is mode 1, session item 3 is mode 2.
    struct Choice
    {
        int input, presetChange, time, session, onStop; // item ids; time and on-stop 0: left alone
        int inputMode, presetChangeMode;
        // Both times are checked in each row, though at most one is chosen: the other must keep
        // its initial value, 10 s for spillover and 2 s for morph. In the second row spill becomes
        // 30 and morph stays 2.
        float spill, morph;
        int sessionMode, onStopMode;
    };

    // The zeros follow from the page's own rules: OFF leaves the time list empty, and the on-stop
    // list is disabled unless the session mode is FOLLOW DAW, so there is nothing to choose in
    // those rows.
    const Choice choices[] = {
        { 2, 1, 0, 1, 0, 1, 0, 10.0f, 2.0f, 0, 0 },   // MONO - INPUT 1, OFF, session OFF
        { 3, 2, 5, 3, 0, 2, 1, 30.0f, 2.0f, 2, 0 },   // MONO - INPUT 2, SPILLOVER 30 s, SAVE FREEZE
        { 4, 3, 1, 2, 2, 3, 2, 10.0f, 0.5f, 1, 1 },   // MONO - SUM, MORPH 0.5 s, FOLLOW DAW, RELEASE
    };

    for (const auto& c : choices)
    {
        // A new processor for each row, or the untouched settings would carry over from the row
        // before.
        MorvaneFXProcessor first;
        juce::MemoryBlock state;
        {
            // The editor is closed at the end of this scope, before anything is checked or saved,
            // so the values must have reached the processor and not just the page.
            SettingsEditor e (first);
            auto& page = e.page;
            ASSERT_TRUE (chooseComboItem (e.mouse, page.inputCombo, c.input));
            // Comes before the time, because this choice fills the time list: item 5 is 30 s under
            // SPILLOVER but 8 s under MORPH.
            ASSERT_TRUE (chooseComboItem (e.mouse, page.presetChangeCombo, c.presetChange));
            if (c.time > 0)
            {
                ASSERT_TRUE (chooseComboItem (e.mouse, page.timeCombo, c.time));
            }
            // Comes before the on-stop choice, whose list is enabled by FOLLOW DAW alone.
            ASSERT_TRUE (chooseComboItem (e.mouse, page.sessionCombo, c.session));
            if (c.onStop > 0)
            {
                ASSERT_TRUE (chooseComboItem (e.mouse, page.onStopCombo, c.onStop));
            }
        }

        EXPECT_EQ (first.inputMode.load(), c.inputMode);
        EXPECT_EQ ((int) first.presetChangeMode.load(), c.presetChangeMode);
        EXPECT_EQ (first.spillSeconds.load(), c.spill);
        EXPECT_EQ (first.morphSeconds.load(), c.morph);
        EXPECT_EQ ((int) first.sessionMode.load(), c.sessionMode);
        EXPECT_EQ ((int) first.onStopMode.load(), c.onStopMode);
        first.getStateInformation (state);

        MorvaneFXProcessor second;
        // The second processor has had no editor and no choices, so what it holds below can come
        // only from the saved state.
        second.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (second.inputMode.load(), c.inputMode);
        EXPECT_EQ ((int) second.presetChangeMode.load(), c.presetChangeMode);
        EXPECT_EQ (second.spillSeconds.load(), c.spill);
        EXPECT_EQ (second.morphSeconds.load(), c.morph);
        EXPECT_EQ ((int) second.sessionMode.load(), c.sessionMode);
        EXPECT_EQ ((int) second.onStopMode.load(), c.onStopMode);

        SettingsEditor shown (second);
        EXPECT_EQ (shown.page.inputCombo.getSelectedId(), c.input);
        EXPECT_EQ (shown.page.presetChangeCombo.getSelectedId(), c.presetChange);
        EXPECT_EQ (shown.page.sessionCombo.getSelectedId(), c.session);
        // Taken from the mode and not from c.onStop, which is 0 where the list was left alone: the
        // first row has mode 0 and must still show item 1.
        EXPECT_EQ (shown.page.onStopCombo.getSelectedId(), c.onStopMode + 1);
        EXPECT_EQ (shown.page.onStopCombo.isEnabled(), c.sessionMode == 1);
        if (c.time > 0)
        {
            EXPECT_EQ (shown.page.timeCombo.getSelectedId(), c.time);
        }
    }
}

//==============================================================================
/** The amplitude of one frequency in a signal, over whole periods from a start. */
double amplitudeAt (const std::vector<float>& signal, int start, double hz, double rate)
{
    // Only whole periods are summed, so that a tone leaves no remainder in the measure of another
    // one. For 19200 samples, start 9600, 600 Hz at 48 kHz: 9600 * 600 / 48000 = 120 periods, n =
    // 120 * 80 = 9600. At least one period must fit after the start, since n divides the result.
    const int periods = (int) std::floor ((signal.size() - (size_t) start) * hz / rate);
    const int n = (int) std::round (periods * rate / hz);
    double s = 0.0, c = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // Sine and cosine are both summed, so the phase the tone arrives with, for example after a
        // delay in the processor, does not change the result.
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (start + i) / rate;
        s += signal[(size_t) (start + i)] * std::sin (phase);
        c += signal[(size_t) (start + i)] * std::cos (phase);
    }
    // A sine of amplitude A multiplied by itself sums to n * A / 2; the factor 2 / n brings back
    // A.
    return 2.0 / n * std::sqrt (s * s + c * c);
}

TEST_F (SettingsPageTest, TheInputModeChosenOnThePageIsHeardThroughTheProcessor)
{
    // A period is 80 samples at 600 Hz and 32 at 1500 Hz, so a block of 480 holds 6 and 15 whole
    // periods and the two tones can be measured apart. The levels differ too, so swapped channels
    // would show.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    constexpr double leftHz = 600.0, rightHz = 1500.0;
    constexpr float leftLevel = 0.2f, rightLevel = 0.1f;

    MorvaneFXProcessor audio;
    // The two input and two output channels are set before prepareToPlay, which then prepares for
    // that layout.
    audio.setPlayConfigDetails (2, 2, rate, blockSize);
    audio.prepareToPlay (rate, blockSize);
    // Reverb tails or echoes would add to the tones, and a limiter could change their level; with
    // these off the output can be compared with the input by one constant gain.
    for (const char* id : { "reverbOn", "delayOn", "aquaOn", "limiterOn" })
        guitest::setParameter (audio, id, 0.0f);

    SettingsEditor e (audio);
    // Runs on from one render to the next, so the tones continue without a jump in phase when the
    // mode changes between two renders.
    juce::int64 position = 0;

    // 0.4 s of a different tone on each side; what comes out of each side, tone by tone.
    const auto render = [&]
    {
        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // 19200 samples in blocks of 480 make 40 blocks.
        for (int b = 0; b < (int) (0.4 * rate) / blockSize; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++position)
            {
                const double t = (double) position / rate;
                buffer.setSample (0, i, leftLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * leftHz * t));
                buffer.setSample (1, i, rightLevel * (float) std::sin (2.0 * juce::MathConstants<double>::pi * rightHz * t));
            }
            // The block is processed in place: the buffer holds the output afterwards, which is
            // why both channels are filled again for each block.
            audio.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        }

        // The first half is thrown away, so that a transition after a mode change does not enter
        // the measure. The remaining 9600 samples are whole periods of both tones.
        const int start = (int) (0.2 * rate);
        return std::array<double, 4> { amplitudeAt (out[0], start, leftHz, rate), amplitudeAt (out[0], start, rightHz, rate),
                                       amplitudeAt (out[1], start, leftHz, rate), amplitudeAt (out[1], start, rightHz, rate) };
    };

    const auto stereo = render();
    // Measured before any choice is made on the page. The later results are divided by it, so the
    // test does not depend on the dry path's exact level; the assertion below keeps a silent
    // output from becoming the divisor.
    const double gain = stereo[0] / leftLevel; // the dry path's gain
    ASSERT_GT (gain, 0.1);

    // Out left at the left tone, out left at the right tone, out right at the left tone, out right at the right tone.
    struct Case { int item; int mode; std::array<double, 4> expected; };
    // SUM takes half of each side: 0.2 gives 0.1 and 0.1 gives 0.05 on both outputs. Stereo comes
    // last, to show that the way back from a mono mode works as well.
    const Case cases[] = {
        { 2, 1, { leftLevel, 0.0, leftLevel, 0.0 } },
        { 3, 2, { 0.0, rightLevel, 0.0, rightLevel } },
        { 4, 3, { leftLevel / 2.0, rightLevel / 2.0, leftLevel / 2.0, rightLevel / 2.0 } },
        { 1, 0, { leftLevel, 0.0, 0.0, rightLevel } },
    };

    // The gain came from the left side alone; the right side must have the same one, and neither
    // tone may leak across, or the comparisons below would mean little.
    EXPECT_NEAR (stereo[1], 0.0, 0.002);
    EXPECT_NEAR (stereo[2], 0.0, 0.002);
    EXPECT_NEAR (stereo[3] / gain, rightLevel, 0.002);

    for (const auto& c : cases)
    {
        // The choice is made on a processor that keeps running: it is not prepared again between
        // the cases.
        ASSERT_TRUE (chooseComboItem (e.mouse, e.page.inputCombo, c.item));
        ASSERT_EQ (audio.inputMode.load(), c.mode);
        const auto heard = render();
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (heard[k] / gain, c.expected[k], 0.002) << "mode " << c.mode << ", measure " << k;
    }
}

//==============================================================================
TEST_F (SettingsPageTest, TimeListFollowsThePresetChangeModeAndTakesTheNearestStoredTime)
{
    // Set before the editor is created, so the page has to take its first state from the
    // processor. Neither stored time is an item of its list, which makes the choice of the nearest
    // one visible.
    processor.presetChangeMode = PresetChangeMode::off;
    processor.morphSeconds = 3.0f;
    processor.spillSeconds = 12.0f;
    SettingsEditor e (processor);
    auto& time = e.page.timeCombo;

    // OFF uses no time: the list is emptied as well as disabled.
    EXPECT_EQ (time.getNumItems(), 0);
    EXPECT_EQ (time.getTextWhenNothingSelected(), "-");
    EXPECT_FALSE (time.isEnabled());

    // MORPH: 3 s lies as near to 2 s as to 4 s; the earlier item is taken.
    ASSERT_TRUE (chooseComboItem (e.mouse, e.page.presetChangeCombo, 3));
    EXPECT_EQ (processor.presetChangeMode.load(), PresetChangeMode::morph);
    // getItemText() counts from 0 and chooseComboItem() takes ids from 1: "8 s" is index 4 here
    // and id 5 in the choice below.
    ASSERT_EQ (time.getNumItems(), 5);
    EXPECT_EQ (time.getItemText (0), "0.5 s");
    EXPECT_EQ (time.getItemText (4), "8 s");
    EXPECT_EQ (time.getText(), "2 s");
    EXPECT_TRUE (time.isEnabled());
    EXPECT_EQ (processor.morphSeconds.load(), 3.0f) << "showing the nearest item writes nothing";

    ASSERT_TRUE (chooseComboItem (e.mouse, time, 5));
    EXPECT_EQ (processor.morphSeconds.load(), 8.0f);

    // SPILLOVER: a stored 12 s shows 10 s; choosing 20 s writes 20.
    ASSERT_TRUE (chooseComboItem (e.mouse, e.page.presetChangeCombo, 2));
    // The same combo now shows the other stored time. 12 s is 2 s from 10 and 8 s from 20, so 10 s
    // is selected.
    EXPECT_EQ (time.getItemText (0), "2 s");
    EXPECT_EQ (time.getText(), "10 s");
    ASSERT_TRUE (chooseComboItem (e.mouse, time, 4));
    EXPECT_EQ (processor.spillSeconds.load(), 20.0f);
    // Each mode writes its own value: the 20 s went to spillSeconds and left the morph time alone.
    EXPECT_EQ (processor.morphSeconds.load(), 8.0f);

    // A change made elsewhere (a restored state) reaches the page through the timer.
    processor.spillSeconds = 30.0f;
    // Called directly, so the test needs neither a message loop nor a wait.
    e.editor->timerCallback();
    EXPECT_EQ (time.getText(), "30 s");
}

TEST_F (SettingsPageTest, OnlyFollowDawEnablesTheStopRule)
{
    SettingsEditor e (processor);
    auto& page = e.page;

    // The page is rendered on its own, and where it paints nothing the image stays transparent, so
    // the highest alpha in the label's area is that of its text. The maximum is used because the
    // soft edges of the letters would pull down an average.
    const auto labelBrightness = [&page]
    {
        const auto image = guitest::render (page);
        int brightest = 0;
        for (int y = page.onStopLabelArea.getY(); y < page.onStopLabelArea.getBottom(); ++y)
            for (int x = page.onStopLabelArea.getX(); x < page.onStopLabelArea.getRight(); ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getAlpha());
        return brightest;
    };

    // An enabled case must come first: it sets the full strength that the disabled ones are
    // compared with. If the text reached alpha 255, 0.35 of it would be about 89, well below the
    // limit of 153. The last case enables the list again for the choices after the loop.
    struct Case { int item; bool enabled; };
    const Case cases[] = { { 2, true }, { 1, false }, { 3, false }, { 2, true } };
    int fullStrength = 0;

    for (const auto& c : cases)
    {
        ASSERT_TRUE (chooseComboItem (e.mouse, page.sessionCombo, c.item));
        EXPECT_EQ ((int) processor.sessionMode.load(), c.item - 1);
        EXPECT_EQ (page.onStopCombo.isEnabled(), c.enabled) << c.item;

        const int brightness = labelBrightness();
        if (c.enabled)
            fullStrength = brightness;
        else
            EXPECT_LT (brightness, fullStrength * 0.6) << "ON STOP painted at 0.35";
    }

    ASSERT_TRUE (chooseComboItem (e.mouse, page.onStopCombo, 2));
    EXPECT_EQ (processor.onStopMode.load(), OnStopMode::release);
    ASSERT_TRUE (chooseComboItem (e.mouse, page.onStopCombo, 1));
    EXPECT_EQ (processor.onStopMode.load(), OnStopMode::hold);
}

//==============================================================================
TEST_F (SettingsPageTest, SaveAsDefaultWritesAtOnceThenAsksBeforeOverwriting)
{
    // Learned before the editor opens, so the counts below are those the page finds when it is
    // built. Notes and controllers count alike.
    learn (processor, "<CC param=\"tail\" cc=\"1\"/><CC param=\"fade\" cc=\"2\"/><Note param=\"freeze\" note=\"60\"/>");
    SettingsEditor e (processor);
    auto& page = e.page;
    EXPECT_EQ (page.instanceMappingCount, 3);
    EXPECT_EQ (page.defaultMappingCount, 0);
    EXPECT_FALSE (page.loadDefaultButton.isEnabled());

    clickMiddle (e.mouse, page.saveDefaultButton);
    EXPECT_EQ (mapEntries(), 3) << "no default yet: written without a question";
    EXPECT_EQ (page.defaultMappingCount, 3);
    EXPECT_EQ (SettingsPage::mappingCountText (page.defaultMappingCount), "3 mappings");
    EXPECT_FALSE (asking (page));
    EXPECT_TRUE (page.loadDefaultButton.isEnabled());

    // The same button now meets an existing default, and that alone turns the immediate write into
    // a question.
    clickMiddle (e.mouse, page.saveDefaultButton);
    EXPECT_TRUE (asking (page));
    EXPECT_EQ (page.promptText(), "Overwrite the default (3 mappings)?");

    clickMiddle (e.mouse, page.cancelButton);
    EXPECT_FALSE (asking (page));
    // 0 stands for no question waiting; CANCEL must reset it as well as the buttons.
    EXPECT_EQ (page.pendingAction, 0);

    // One mapping fewer here, then saved over the default.
    processor.midiLearn.removeAssignment (processor.midiLearn.indexOf ("fade"));
    // The mapping was removed behind the page's back, so the page's count follows with the tick.
    e.editor->timerCallback();
    EXPECT_EQ (page.instanceMappingCount, 2);
    clickMiddle (e.mouse, page.saveDefaultButton);
    clickMiddle (e.mouse, page.okButton);
    // Two entries in the file show that saving replaces the old map and does not merge into it.
    EXPECT_EQ (mapEntries(), 2);
    EXPECT_EQ (page.defaultMappingCount, 2);
    EXPECT_FALSE (asking (page));
    // Pins the file name: a default saved earlier is found again only under the same one.
    EXPECT_TRUE (getMidiMapFile().getFileName() == "MidiMap.xml");
}

TEST_F (SettingsPageTest, WithNoMappingsHereLoadIsImmediateAndSaveRemovesTheDefault)
{
    learn (processor, "<CC param=\"volume\" cc=\"7\"/>");
    // Saving and then clearing gives the starting point: a default with one mapping and an
    // instance with none. All that follows needs the file, hence the assertion.
    ASSERT_TRUE (processor.saveMidiMap());
    processor.midiLearn.clearAll();

    SettingsEditor e (processor);
    auto& page = e.page;
    EXPECT_EQ (page.defaultMappingCount, 1);
    EXPECT_EQ (page.instanceMappingCount, 0);
    EXPECT_FALSE (page.clearButton.isEnabled());
    EXPECT_TRUE (page.loadDefaultButton.isEnabled());
    // SAVE stays enabled with nothing to save, because saving an empty set removes the default
    // that exists.
    EXPECT_TRUE (page.saveDefaultButton.isEnabled());

    clickMiddle (e.mouse, page.loadDefaultButton);
    EXPECT_FALSE (asking (page)) << "nothing here to replace: loaded at once";
    EXPECT_EQ (processor.midiLearn.getAssignment (processor.midiLearn.indexOf ("volume")), 7);
    EXPECT_EQ (page.instanceMappingCount, 1);

    processor.midiLearn.clearAll();
    e.editor->timerCallback();
    // The instance is empty again but the default still exists, so the same button asks to remove
    // and not to overwrite. One mapping is also the singular case of the text.
    clickMiddle (e.mouse, page.saveDefaultButton);
    EXPECT_TRUE (asking (page));
    EXPECT_EQ (page.promptText(), "Remove the default (1 mapping)?");
    clickMiddle (e.mouse, page.okButton);
    // The file itself goes; an empty map is not written in its place.
    EXPECT_FALSE (getMidiMapFile().exists());
    EXPECT_EQ (page.defaultMappingCount, 0);
    EXPECT_FALSE (page.loadDefaultButton.isEnabled());
    // With neither mappings nor a default there is nothing left to save or remove.
    EXPECT_FALSE (page.saveDefaultButton.isEnabled());
}

TEST_F (SettingsPageTest, ClearAlwaysAsksAndAnotherTabForgetsTheQuestion)
{
    learn (processor, "<CC param=\"tail\" cc=\"1\"/><CC param=\"fade\" cc=\"2\"/>");
    SettingsEditor e (processor);
    auto& page = e.page;

    // There is no default here, so the question concerns only the instance's own mappings.
    clickMiddle (e.mouse, page.clearButton);
    EXPECT_TRUE (asking (page));
    EXPECT_EQ (page.promptText(), "Clear 2 mappings of this instance?");

    // Over the three buttons' row: CANCEL at its right end, OK 6 px to its left, the prompt up to 8 px before OK.
    const auto row = page.saveDefaultButton.getBounds().getUnion (page.clearButton.getBounds());
    // For a row from 0 to 300, CANCEL takes 230 to 300, OK 174 to 224, and the prompt ends at 166.
    EXPECT_EQ (page.cancelButton.getBounds(), row.withTrimmedLeft (row.getWidth() - 70));
    EXPECT_EQ (page.okButton.getBounds(), juce::Rectangle<int> (page.cancelButton.getX() - 6 - 50, row.getY(), 50, row.getHeight()));
    EXPECT_EQ (page.promptArea, row.withRight (page.okButton.getX() - 8));

    // Leaving the page must cancel the question, or a later OK could carry out something asked
    // before the user went elsewhere.
    clickMiddle (e.mouse, pagetest::tabOf (*e.editor, MorvaneFXEditor::filtersPage));
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (page.pendingAction, 0);
    clickMiddle (e.mouse, pagetest::tabOf (*e.editor, MorvaneFXEditor::settingsPage));
    EXPECT_FALSE (asking (page));
    EXPECT_TRUE (page.clearButton.isVisible());
    // Forgetting the question is a cancel: both mappings are still there.
    EXPECT_EQ (processor.midiLearn.countAssignments(), 2);

    // Read just before the clear, so that the difference counts this action alone. Two mappings
    // are removed and the counter still moves by one.
    const int counter = processor.midiLearn.getChangeCounter();
    clickMiddle (e.mouse, page.clearButton);
    clickMiddle (e.mouse, page.okButton);
    EXPECT_EQ (processor.midiLearn.countAssignments(), 0);
    EXPECT_EQ (processor.midiLearn.getChangeCounter(), counter + 1) << "one change for the whole clear";
    EXPECT_EQ (page.instanceMappingCount, 0);
    EXPECT_FALSE (page.clearButton.isEnabled());
    EXPECT_FALSE (getMidiMapFile().exists()) << "the default stays as it was";
}

TEST_F (SettingsPageTest, LoadOverMappingsAsksAndAVanishedMapChangesNothing)
{
    // The default gets "volume" and the instance then two other mappings, so the names tell which
    // set is in use after the load.
    learn (processor, "<CC param=\"volume\" cc=\"7\"/>");
    ASSERT_TRUE (processor.saveMidiMap());
    learn (processor, "<CC param=\"tail\" cc=\"1\"/><CC param=\"fade\" cc=\"2\"/>");

    SettingsEditor e (processor);
    auto& page = e.page;
    clickMiddle (e.mouse, page.loadDefaultButton);
    EXPECT_EQ (page.promptText(), "Replace 2 mappings with the default?");
    clickMiddle (e.mouse, page.okButton);
    // One mapping and not three: loading replaces the instance's mappings and does not add to
    // them.
    EXPECT_EQ (processor.midiLearn.countAssignments(), 1);
    EXPECT_EQ (processor.midiLearn.getAssignment (processor.midiLearn.indexOf ("volume")), 7);

    // Another instance removes the default while this one asks: OK changes nothing and the counts show it.
    learn (processor, "<CC param=\"tail\" cc=\"1\"/>");
    e.editor->timerCallback();
    clickMiddle (e.mouse, page.loadDefaultButton);
    ASSERT_TRUE (asking (page));
    // No tick follows the deletion, so the page still counts on a default when OK is clicked and
    // the load itself has to cope with the missing file.
    ASSERT_TRUE (getMidiMapFile().deleteFile());
    clickMiddle (e.mouse, page.okButton);
    EXPECT_EQ (processor.midiLearn.getAssignment (processor.midiLearn.indexOf ("tail")), 1);
    // The failed load also brings the default's count up to date, without waiting for a tick.
    EXPECT_EQ (page.defaultMappingCount, 0);
    EXPECT_FALSE (page.loadDefaultButton.isEnabled());
}

// A question holds only while there is something for it to act on; otherwise the prompt would go
// on offering to clear mappings that are gone.
TEST_F (SettingsPageTest, AQuestionThatNoLongerAppliesIsDropped)
{
    learn (processor, "<CC param=\"tail\" cc=\"1\"/>");
    SettingsEditor e (processor);
    auto& page = e.page;

    clickMiddle (e.mouse, page.clearButton);
    ASSERT_TRUE (asking (page));

    // The mapping goes another way (the knob's menu, a loaded state): the next tick drops the question.
    processor.midiLearn.clearAll();
    e.editor->timerCallback();
    EXPECT_FALSE (asking (page));
    EXPECT_EQ (page.pendingAction, 0);
}

//==============================================================================
TEST_F (SettingsPageTest, InputDiagnosticsFromTheRefreshTimer)
{
    SettingsEditor e (processor);
    auto& page = e.page;

    // The text for the right side depends on the channel count: with one channel there is no right
    // input to measure, so it reads "-" and not "silent".
    struct Case { int channels; const char* status; const char* right; };
    const Case cases[] = {
        { 0, "No audio input (or the audio is not running).", "silent" },
        { 1, "The host gives one input channel: it always goes to both sides - INPUT has nothing to do.", "-" },
        { 2, "The host gives a stereo input (2 channels).", "silent" },
    };

    for (const auto& c : cases)
    {
        // Written where the page reads it, in place of running audio; the tick then carries it to
        // the page.
        processor.getDisplay().inputChannelCount = c.channels;
        e.editor->timerCallback();
        EXPECT_EQ (page.statusText(), c.status);
        EXPECT_EQ (SettingsPage::levelText (page.inputLevels[1], page.inputChannelCount == 1), c.right);
        EXPECT_EQ (SettingsPage::levelText (page.inputLevels[0], false), "silent");
    }

    // A stereo input whose right side stays silent: the hint after a second of ticks.
    double now = 1000.0;
    // Replaces the UI clock for the rest of the test with the variable above, which the lambda
    // holds by reference. A second then passes by adding milliseconds and not by waiting.
    fx::ScopedUiClock clock ([&now] { return now; });
    processor.getDisplay().inputChannelCount = 2;
    int ticks = 0;
    // Stops at the first tick that shows the hint; the limit of 40 keeps a missing hint from
    // looping for ever.
    for (; ticks < 40 && page.hintText().isEmpty(); ++ticks)
    {
        // Only the left side is fed, before each tick. A peak of 0.1 is -20 dB, while the right
        // side stays silent.
        processor.getDisplay().inputPeak[0] = 0.1f;
        now += 1000.0 / 30.0;
        e.editor->timerCallback();
    }
    // Each tick moves the clock by a thirtieth of a second, so a second is 30 ticks. Two more are
    // allowed for the tick that starts the count and for rounding.
    EXPECT_GE (ticks, 30);
    EXPECT_LE (ticks, 32);
    EXPECT_EQ (page.hintText(), "IN 2 (R) is silent - a mono microphone on input 1? Choose MONO - INPUT 1 (L).");
    // Written directly to get the opposite text without another second of ticks.
    page.louderSide = 0;
    EXPECT_EQ (page.hintText(), "IN 1 (L) is silent - a mono microphone on input 2? Choose MONO - INPUT 2 (R).");
    EXPECT_EQ (SettingsPage::levelText (-20.0f, false), "-20.0 dB");
}

TEST_F (SettingsPageTest, LevelBarsFillFromMinusEightyDecibelsAndTurnWarmAtFullScale)
{
    SettingsEditor e (processor);
    auto& page = e.page;
    const auto row = page.leftLevelRow;
    // Repeats the page's own geometry: 64 px of text and a 6 px gap on each side, 4 px above and
    // below. A row 400 wide leaves a bar of 260. A change to the row's layout has to be made here
    // too.
    const juce::Rectangle<int> bar (row.getX() + 64 + 6, row.getY() + 4, row.getWidth() - 64 - 64 - 12, row.getHeight() - 8);
    const int y = bar.getCentreY();

    // Renders the page anew on each call, so it shows the levels set just before. The fraction
    // must stay below 1, or the pixel lies beside the bar.
    const auto pixelAt = [&] (float fraction)
    {
        return guitest::render (page).getPixelAt (bar.getX() + juce::roundToInt (fraction * bar.getWidth()), y);
    };
    // Compares the colours with a small tolerance for blending; alpha is not looked at.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 8 && std::abs (a.getGreen() - b.getGreen()) <= 8
               && std::abs (a.getBlue() - b.getBlue()) <= 8;
    };

    // Levels are written straight into the page, and no tick may follow: it would replace them
    // with the processor's. At 0 dB the whole bar is warm, its middle as well as its end.
    page.inputLevels = { 0.0f, -80.0f };
    EXPECT_TRUE (near (pixelAt (0.5f), fxcolours::warm));
    EXPECT_TRUE (near (pixelAt (0.97f), fxcolours::warm));

    // (-6 + 80) / 80 = 0.925: a pixel at 0.91 lies inside the fill and one at 0.94 beyond it.
    page.inputLevels = { -6.0f, -80.0f };
    EXPECT_TRUE (near (pixelAt (0.5f), fxcolours::accent));
    EXPECT_TRUE (near (pixelAt (0.91f), fxcolours::accent)) << "-6 dB fills 92.5 %";
    EXPECT_FALSE (near (pixelAt (0.94f), fxcolours::accent));
}

TEST_F (SettingsPageTest, LabelsCarryTheirCombosHelpAndTheDisplaySwitchesReachTheEditor)
{
    SettingsEditor e (processor);
    auto& page = e.page;

    // The labels are areas of the page and not components, so the page itself answers for their
    // tooltips from the position of the mouse.
    const std::pair<juce::Rectangle<int>, juce::ComboBox*> labels[] = {
        { page.inputLabelArea, &page.inputCombo }, { page.modeLabelArea, &page.presetChangeCombo },
        { page.timeLabelArea, &page.timeCombo }, { page.sessionLabelArea, &page.sessionCombo },
        { page.onStopLabelArea, &page.onStopCombo },
    };

    for (const auto& [area, combo] : labels)
    {
        e.mouse.move (page, area.toFloat().getCentre());
        EXPECT_EQ (page.getTooltip(), combo->getTooltip()) << combo->getName();
        // Without this, two empty texts would pass as equal.
        EXPECT_TRUE (combo->getTooltip().isNotEmpty());
    }

    // Outside the labels the tooltip must be empty again, and not remain that of the last label
    // visited.
    e.mouse.move (page, page.descriptionArea.toFloat().getCentre());
    EXPECT_TRUE (page.getTooltip().isEmpty());

    // The click only toggles, so the checks below hold only if the tips are on beforehand.
    ASSERT_TRUE (e.editor->settings.tips);
    clickMiddle (e.mouse, page.tipsToggle);
    EXPECT_FALSE (e.editor->settings.tips);
    EXPECT_EQ (e.editor->tooltipWindow, nullptr);

    // The starting value is read and not assumed; what counts is that the click changes it.
    const bool aside = e.editor->settings.labelsAside;
    clickMiddle (e.mouse, page.labelsAsideToggle);
    EXPECT_NE (e.editor->settings.labelsAside, aside);
}
} // namespace
