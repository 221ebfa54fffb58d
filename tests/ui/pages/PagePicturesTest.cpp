// Pictures of the FILTERS, SETTINGS and SHIMMER pages in the editor, written as PNG files under the build
// folder's snapshots/pages/ for a person to look at: each page at its defaults and in a working state.

#include "ui/look/UiClock.h"
#include "ui/pages/PageTestSupport.h"

namespace
{
class PagePictures : public editortest::EditorTest
{
protected:
    void TearDown() override
    {
        getMidiMapFile().deleteFile();
        EditorTest::TearDown();
    }

    void save (MorvaneFXEditor& editor, const juce::String& name)
    {
        guitest::TestWindow window (editor, editor.getWidth(), editor.getHeight());
        editor.timerCallback();
        const auto file = guitest::saveSnapshot (editor, "pages", name, 1.0f);
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid()) << name;
    }
};

TEST_F (PagePictures, Filters)
{
    save (*openFullEditor (MorvaneFXEditor::filtersPage), "filters-default");

    // FULL; LOW CUT with IN and OUT off; a resonant HIGH CUT on OUT; a BAND whose LOW is modulated.
    guitest::setParameter (processor, "filtType1", 0.0f);
    guitest::setParameter (processor, "filtIn2", 0.0f);
    guitest::setParameter (processor, "filtLow2", 150.0f);
    guitest::setParameter (processor, "filtType3", 2.0f);
    guitest::setParameter (processor, "filtHigh3", 3000.0f);
    guitest::setParameter (processor, "filtQ3", 4.0f);
    guitest::setParameter (processor, "filtIn3", 0.0f);
    guitest::setParameter (processor, "filtOut3", 1.0f);
    guitest::setParameter (processor, "filtType4", 3.0f);
    guitest::setParameter (processor, "filtLow4", 89.44f);
    guitest::setParameter (processor, "filtHigh4", 4472.14f);
    guitest::setParameter (processor, "mute2", 1.0f);
    guitest::setParameter (processor, "solo4", 1.0f);

    auto editor = openFullEditor (MorvaneFXEditor::filtersPage);
    auto& low4 = processor.modulation.targets[(size_t) processor.targetSlots[targetslot::filtLow4]];
    low4.source = fxmod::sourceLfo1;
    low4.displayValue = 0.6f;
    save (*editor, "filters-types");
    low4.source = fxmod::sourceNone;
    low4.displayValue = -1.0f;
}

TEST_F (PagePictures, Settings)
{
    save (*openFullEditor (MorvaneFXEditor::settingsPage), "settings-default");

    // A mono host input, FOLLOW DAW with RELEASE, MORPH over 4 s, mappings here and a default, and the
    // CLEAR question asked.
    processor.midiLearn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"volume\" cc=\"7\"/><CC param=\"tail\" cc=\"1\"/>"
                                                      "<CC param=\"fade\" cc=\"2\"/></MidiLearn>").get());
    processor.saveMidiMap();
    processor.midiLearn.removeAssignment (processor.midiLearn.indexOf ("fade"));
    processor.sessionMode = SessionMode::follow;
    processor.onStopMode = OnStopMode::release;
    processor.presetChangeMode = PresetChangeMode::morph;
    processor.morphSeconds = 4.0f;
    processor.getDisplay().inputChannelCount = 1;
    processor.getDisplay().inputPeak[0] = 0.25f;

    auto editor = openFullEditor (MorvaneFXEditor::settingsPage);
    auto& page = *editor->settingsPanel;
    page.clearButton.triggerClick();
    guitest::pumpMessages (20);
    save (*editor, "settings-working");

    // A stereo input with one side silent for over a second, the other at full scale.
    processor.midiLearn.clearAll();
    processor.getDisplay().inputChannelCount = 2;
    double now = 1000.0;
    fx::ScopedUiClock clock ([&now] { return now; });
    auto second = openFullEditor (MorvaneFXEditor::settingsPage);
    for (int i = 0; i < 40; ++i)
    {
        processor.getDisplay().inputPeak[0] = 1.0f;
        now += 1000.0 / 30.0;
        second->timerCallback();
    }
    save (*second, "settings-one-sided");
}

TEST_F (PagePictures, ShimmerClimb)
{
    struct Picture { const char* name; int pitch; float amount, lowCut, highCut; bool reverbOn; };
    const Picture pictures[] = {
        { "shimmer-plus12", 2, 35.0f, 200.0f, 7000.0f, true },
        { "shimmer-plus12-plus19-full", 5, 100.0f, 200.0f, 7000.0f, true },
        { "shimmer-minus12-plus12-full", 6, 100.0f, 50.0f, 12000.0f, true },
        { "shimmer-reverb-off", 2, 35.0f, 200.0f, 7000.0f, false },
    };

    for (const auto& p : pictures)
    {
        guitest::setParameter (processor, "shimmerPitch", (float) p.pitch);
        guitest::setParameter (processor, "reverbShimmer", p.amount);
        guitest::setParameter (processor, "shimmerLowCut", p.lowCut);
        guitest::setParameter (processor, "shimmerHighCut", p.highCut);
        guitest::setParameter (processor, "reverbOn", p.reverbOn ? 1.0f : 0.0f);
        save (*openFullEditor (MorvaneFXEditor::shimmerPage), p.name);
    }
}
} // namespace
