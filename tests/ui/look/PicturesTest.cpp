// Pictures of every control in its states, written as PNG files under the build folder's snapshots/look/
// for a person to look at. Each test also checks that its picture was written and decodes.

#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/look/FXToggle.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/HeaderButtons.h"
#include "ui/look/Meters.h"
#include "ui/look/Palette.h"
#include "ui/look/Toast.h"
#include "ui/look/UiClock.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using guitest::sharedProcessor;

/** Controls side by side on the editor's background, each with a caption under it. */
class Sheet : public juce::Component
{
public:
    Sheet (int cellWidth, int cellHeight, int columns)
        : cellW (cellWidth), cellH (cellHeight), cols (columns)
    {
        // Children without a look of their own inherit this one, so the controls need no setup for
        // it.
        setLookAndFeel (&look);
    }

    // The Component base outlives the look member, so the look has to be detached here, before the
    // members are destroyed.
    ~Sheet() override
    {
        removeAllChildren();
        setLookAndFeel (nullptr);
    }

    // Puts the component into the next free cell, row by row, and keeps ownership; the returned
    // reference lets the caller set its state afterwards. With 76 x 84 cells in 5 columns, index 7
    // is column 2 of row 1: the cell starts at (152, 98) and the control gets (156, 102, 68, 76).
    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> component, const juce::String& caption)
    {
        // The reference stays valid after the move below, because only the pointer moves into the
        // vector, not the component.
        auto& ref = *component;
        const int index = (int) owned.size();
        const int x = (index % cols) * cellW, y = (index / cols) * (cellH + captionH);
        addAndMakeVisible (ref);
        ref.setBounds (x + margin, y + margin, cellW - 2 * margin, cellH - 2 * margin);
        captions.add (caption);
        owned.push_back (std::move (component));
        // The height covers whole rows, so it grows only when a new row begins.
        setSize (cols * cellW, ((index / cols) + 1) * (cellH + captionH));
        return ref;
    }

    // Draws only the background and the captions; the controls are children and paint themselves
    // on top. A caption lies in the 14-pixel strip under its cell, found from the same index
    // arithmetic as in add().
    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (fxcolours::bgTop, 0, 0, fxcolours::bgBottom, 0, (float) getHeight(), false));
        g.fillAll();
        g.setFont (juce::Font (10.0f));
        g.setColour (fxcolours::textDim);
        for (int i = 0; i < captions.size(); ++i)
            g.drawText (captions[i], (i % cols) * cellW, (i / cols) * (cellH + captionH) + cellH, cellW, captionH,
                        juce::Justification::centred);
    }

    // The picture must be twice as wide as the sheet: 380 gives 760 pixels. A failed ASSERT leaves
    // only this method, so the calling test goes on after it.
    void save (const juce::String& name)
    {
        const auto file = guitest::saveSnapshot (*this, "look", name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        const auto decoded = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (decoded.isValid()) << name;
        EXPECT_EQ (decoded.getWidth(), getWidth() * 2);
    }

    // Declared before the owned controls, so it is destroyed after them.
    FXLookAndFeel look;

private:
    int cellW, cellH, cols;
    static constexpr int captionH = 14, margin = 4;
    // Runs in step with the captions: entry i of both belongs to cell i, so add() must append to
    // each exactly once.
    std::vector<std::unique_ptr<juce::Component>> owned;
    juce::StringArray captions;
};

/** A porthole picture made in code: rings of colour, as a layer's sound might look. */
struct FakeImageSource : fxcloud::ImageSource
{
    juce::Image getImage (int layer, int size) override
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        // From the largest ring to the smallest, since each disc covers the middle of the one
        // before. Ring 8 has a radius of size / 2 and touches the edges, ring 1 has size / 16.
        // Brightness falls from 0.94 outside to 0.38 in the centre, the layer number shifts the
        // hue, and the corners stay transparent.
        for (int ring = 8; ring > 0; --ring)
        {
            const float r = (float) size * (float) ring / 16.0f;
            g.setColour (juce::Colour::fromHSV (0.08f * (float) (ring + layer), 0.7f, 0.3f + 0.08f * (float) ring, 1.0f));
            g.fillEllipse ((float) size / 2.0f - r, (float) size / 2.0f - r, 2 * r, 2 * r);
        }
        return image;
    }
};

class Pictures : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (sharedProcessor()); }
    void TearDown() override { guitest::resetProcessor (sharedProcessor()); }
};

TEST_F (Pictures, Knobs)
{
    auto& processor = sharedProcessor();
    auto& learn = guitest::midiLearnOf (processor);
    Sheet sheet (76, 84, 5);

    auto knob = [&] (const char* id, const char* label, bool bipolar) { return std::make_unique<FXKnob> (processor.parameters, id, label, bipolar); };

    sheet.add (knob ("tail", "TAIL", false), "default");
    // The three REVERB knobs on this sheet are all bound to this parameter, so all of them stand
    // at 60.
    guitest::setParameter (processor, "space", 60.0f);
    sheet.add (knob ("space", "REVERB", false), "value");
    guitest::setParameter (processor, "pan1", -40.0f);
    sheet.add (knob ("pan1", "PAN", true), "bipolar");
    sheet.add (knob ("level1", "LEVEL", false), "disabled").setEnabled (false);
    sheet.add (knob ("space", "REVERB", false), "hovered").hovered = true;

    // Modulated by LFO1, with range modulation of both ends.
    auto& modulated = sheet.add (knob ("drift", "DRIFT", false), "modulated");
    // Enabling comes first, because the next line uses the knob's targetIndex to index the
    // processor's targets; a negative one would turn into a huge size_t.
    modulated.enableModulation (processor.modulation, processor.parameters);
    auto& target = processor.modulation.targets[(size_t) modulated.targetIndex];
    target.source = fxmod::sourceLfo1;
    target.displayValue = 0.55f;
    // Called after the target's fields are written, so that the knob takes them over for the
    // picture.
    modulated.refreshModulation();

    auto& ranged = sheet.add (knob ("space", "REVERB", false), "range");
    ranged.enableModulation (processor.modulation, processor.parameters);
    auto& rangeTarget = processor.modulation.targets[(size_t) ranged.targetIndex];
    rangeTarget.source = fxmod::sourceEnv2;
    // Set in addition to the target's main source, so this knob has two sources at once: one for
    // the value and one for the range.
    rangeTarget.slotSource[fxmod::slotRange] = fxmod::sourceMacro;
    rangeTarget.displayValue = 0.7f;
    ranged.refreshModulation();

    auto& learning = sheet.add (knob ("tail", "TAIL", false), "learning");
    learning.enableMidiLearn (learn);
    learn.requestLearn (learning.learnIndex);
    learning.refreshLearnState();

    auto& learnt = sheet.add (knob ("level1", "LEVEL", false), "CC 74");
    learnt.enableMidiLearn (learn);
    // A load can end a waiting learn request, as the channel switch test in LearnMenuTest.cpp
    // shows. The "learning" knob has already refreshed its state above, while its request was
    // still open.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"level1\" cc=\"74\"/></MidiLearn>").get());
    learnt.refreshLearnState();

    // Replaces the bounds add() gave it. This is index 9, column 4 of row 1, so the corner stays
    // at (308, 102) and only the size shrinks, from 68 x 76 to 30 x 40.
    sheet.add (knob ("tail", "TAIL", false), "small").setBounds (4 + 76 * 4, 84 + 14 + 4, 30, 40);

    sheet.save ("knobs");
}

TEST_F (Pictures, KnobMenu)
{
    auto& processor = sharedProcessor();
    FXKnob knob (processor.parameters, "space", "REVERB", false);
    knob.setBounds (0, 0, 60, 76);
    knob.enableMidiLearn (guitest::midiLearnOf (processor));
    knob.enableModulation (processor.modulation, processor.parameters);
    // Set before the right-click, so the menu is built for a knob that already has a source.
    processor.modulation.targets[(size_t) knob.targetIndex].source = fxmod::sourceLfo2;
    guitest::TestWindow window (knob, 60, 76);
    guitest::Mouse mouse (window);

    mouse.rightClick (knob.slider, { 30.0f, 30.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    // Down highlights an item, right opens its submenu, and the second down moves on inside that
    // submenu.
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pressMenuKey (juce::KeyPress::rightKey);
    guitest::pressMenuKey (juce::KeyPress::downKey);
    guitest::pumpMessages (100);

    // The menu and its open submenu, each a window of its own.
    auto& desktop = juce::Desktop::getInstance();
    int saved = 0;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* menu = desktop.getComponent (i);
        // The framework's menu window class is not public, so it is recognised by its type name. A
        // substring is enough because compilers decorate that name differently.
        if (juce::String (typeid (*menu).name()).contains ("MenuWindow"))
        {
            const auto file = guitest::saveSnapshot (*menu, "look", "knob-menu-" + juce::String (++saved), 2.0f);
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid());
        }
    }
    // One window would mean that the keys above opened no submenu.
    EXPECT_EQ (saved, 2);
    // The pump after the dismissal lets the menus finish closing while the knob they were opened
    // from still exists.
    juce::PopupMenu::dismissAllActiveMenus();
    guitest::pumpMessages (50);
}

TEST_F (Pictures, FreezeAndOrbitButtons)
{
    auto& learn = guitest::midiLearnOf (sharedProcessor());
    FakeImageSource pictures;
    double now = 10000.0;
    // UI time now stands still at 10000 and moves only when the test changes now. The clock is
    // declared after that variable, so it is gone before the variable it reads.
    fx::ScopedUiClock clock ([&] { return now; });
    // Declared after the picture source, so the buttons are destroyed before the object their
    // imageSource points to.
    Sheet sheet (110, 110, 6);

    auto freeze = [&] (int layer) { auto b = std::make_unique<FreezeButton>(); b->layer = layer; return b; };

    sheet.add (freeze (0), "off");
    sheet.add (freeze (1), "on").setToggleState (true, juce::dontSendNotification);
    auto& glowing = sheet.add (freeze (2), "on, level 0.8");
    glowing.setToggleState (true, juce::dontSendNotification);
    glowing.level = 0.8f;
    auto& silenced = sheet.add (freeze (3), "silenced, mute");
    silenced.level = 1.0f;
    silenced.silenced = true;
    silenced.muteOn = true;
    auto& solo = sheet.add (freeze (0), "solo");
    solo.soloOn = true;
    solo.level = 0.4f;
    auto& picture = sheet.add (freeze (1), "picture");
    picture.imageSource = &pictures;
    picture.level = 1.0f;
    picture.setToggleState (true, juce::dontSendNotification);

    auto& aside = sheet.add (freeze (2), "labels aside");
    aside.imageSource = &pictures;
    aside.level = 1.0f;
    aside.labelsAside = true;
    aside.soloOn = true;
    // The snapshot itself is thrown away; it is taken for the painting. It needs the bounds that
    // add() has set and the flags from the lines above.
    aside.createComponentSnapshot (aside.getLocalBounds()); // starts the transition
    // The save at the end therefore paints this button 400 ms into its transition, without any
    // real waiting.
    now += 400.0;

    auto& learning = sheet.add (freeze (3), "learning");
    learning.midiLearn = &learn;
    learning.learnIndex = learn.indexOf ("freeze");
    auto& bound = sheet.add (freeze (1), "note C3");
    bound.midiLearn = &learn;
    bound.learnIndex = learn.indexOf ("freeze2");
    // Loaded before the request below, since a load can end a waiting request. Note 60 appears as
    // C3: learn codes for notes start at 128, and 128 + 60 = 188 is the code for C3. The two CC
    // bindings are for the ORBIT+PAUSE button further down.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><Note param=\"freeze2\" note=\"60\"/>"
                                        "<CC param=\"orbit\" cc=\"20\"/><CC param=\"orbitPause\" cc=\"21\"/></MidiLearn>").get());
    bound.refreshLearnLabel();
    learn.requestLearn (learning.learnIndex);
    learning.refreshLearnLabel();

    auto orbit = [&] { return std::make_unique<OrbitButton>(); };
    sheet.add (orbit(), "orbit off");
    auto& running = sheet.add (orbit(), "on, step 0.3");
    running.setToggleState (true, juce::dontSendNotification);
    running.stepPosition = 0.3f;
    auto& paused = sheet.add (orbit(), "paused");
    paused.setToggleState (true, juce::dontSendNotification);
    paused.paused = true;
    auto& next = sheet.add (orbit(), "NEXT, flash");
    next.setTriggerMode (true);
    next.flash = 0.8f;
    auto& learnt = sheet.add (orbit(), "ORBIT+PAUSE CC");
    learnt.midiLearn = &learn;
    learnt.learnIndex = learn.indexOf ("orbit");
    learnt.pauseLearnIndex = learn.indexOf ("orbitPause");
    // Both indices must be set by now, as this one call refreshes the orbit label and the pause
    // label together.
    learnt.refreshLearnLabels();
    auto& disabled = sheet.add (freeze (0), "disabled");
    disabled.setEnabled (false);

    sheet.save ("glass-buttons");
}

TEST_F (Pictures, SwitchesTogglesAndButtons)
{
    auto& processor = sharedProcessor();
    auto& learn = guitest::midiLearnOf (processor);
    Sheet sheet (90, 34, 5);

    // The last argument counts channels from 0, while the parameter id counts from 1: mute2 goes
    // with 1.
    sheet.add (std::make_unique<ChannelSwitch> (processor.parameters, "mute2", false, 1), "M off");
    guitest::setParameter (processor, "mute1", 1.0f);
    sheet.add (std::make_unique<ChannelSwitch> (processor.parameters, "mute1", false, 0), "M on");
    guitest::setParameter (processor, "solo1", 1.0f);
    auto& solo = sheet.add (std::make_unique<ChannelSwitch> (processor.parameters, "solo1", true, 0), "S on, CC");
    solo.midiLearn = &learn;
    solo.learnIndex = learn.indexOf ("solo1");
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"solo1\" cc=\"64\"/></MidiLearn>").get());
    solo.refreshMidiTooltip();
    auto& learning = sheet.add (std::make_unique<ChannelSwitch> (processor.parameters, "filtIn1", "IN", "IN filter.", fxcolours::warm), "IN learning");
    learning.midiLearn = &learn;
    learning.learnIndex = learn.indexOf ("filtIn1");
    // Requested after the load above, which could have ended it. The solo switch has already read
    // its binding by then.
    learn.requestLearn (learning.learnIndex);
    learning.refreshMidiTooltip();
    sheet.add (std::make_unique<ChannelSwitch> (processor.parameters, "filtOut1", "OUT", "OUT filter.", fxcolours::warm), "OUT off");

    // Nothing in this test sets delayOn or reverbOn, so the captions "toggle off" and "toggle on"
    // rely on the values the fixture's reset leaves.
    sheet.add (std::make_unique<FXToggle> (processor.parameters, "delayOn", "DELAY"), "toggle off");
    sheet.add (std::make_unique<FXToggle> (processor.parameters, "reverbOn", "REVERB"), "toggle on");
    sheet.add (std::make_unique<FXToggle> (processor.parameters, "reverbOn", "REVERB"), "disabled").setEnabled (false);

    auto text = [] (const char* t) { return std::make_unique<juce::TextButton> (t); };
    sheet.add (text ("SAVE"), "text button");
    auto& onButton = sheet.add (text ("A/B"), "text on, small");
    onButton.setToggleState (true, juce::dontSendNotification);
    // The look checks only whether this property exists; even false would select the small font.
    onButton.getProperties().set ("fxSmall", true);

    auto& combo = sheet.add (std::make_unique<juce::ComboBox>(), "combo box");
    combo.addItemList ({ "ROUND", "ONE SHOT", "TRIGGER" }, 1);
    // Ids start at 1, so 2 selects ONE SHOT.
    combo.setSelectedId (2, juce::dontSendNotification);

    sheet.add (std::make_unique<CompactButton>(), "full view");
    sheet.add (std::make_unique<CompactButton>(), "compact").setToggleState (true, juce::dontSendNotification);
    sheet.add (std::make_unique<CompactButton>(), "disabled").setEnabled (false);
    sheet.add (std::make_unique<fxfreezes::LibraryButton>(), "library");

    sheet.save ("switches-toggles-buttons");
}

TEST_F (Pictures, ToastAndMeters)
{
    Sheet toasts (300, 30, 1);
    // show() runs after add() has set the bounds, so the toast already has its final 292 x 22
    // size.
    toasts.add (std::make_unique<fxfreezes::Toast>(), "saved").show ("SAVED  Init 3", false);
    toasts.add (std::make_unique<fxfreezes::Toast>(), "error").show ("FREEZE 2: NOTHING IS FROZEN", true);
    toasts.add (std::make_unique<fxfreezes::Toast>(), "too long")
        .show ("SAVED  A very long preset name that does not fit into the toast at all", false);
    toasts.save ("toast");

    Sheet meters (52, 130, 8);
    for (float level : { 0.0f, 0.3f, 0.7f, 1.0f })
    {
        auto& vu = meters.add (std::make_unique<fxmeters::VuMeter>(), "VU " + juce::String (level));
        vu.channels[0].level = level;
        vu.channels[1].level = level * 0.8f;
        // Channel 0 holds its peak 0.15 above the level, capped at full scale: 0.7 gives 0.85, and
        // 1.0 stays 1.0. Channel 1 plays at 0.8 of the level but holds the full level, so its
        // marker also sits above its bar.
        vu.channels[0].hold = juce::jmin (1.0f, level + 0.15f);
        vu.channels[1].hold = level;
        // Only the full-scale meter shows the clip light.
        vu.clipCountdown = level >= 1.0f ? 10 : 0;
    }
    // From no reduction, through a barely visible 0.05, up to 12; value and hold are equal, so the
    // marker sits at the end of the bar.
    for (float db : { 0.0f, 0.05f, 3.2f, 8.0f, 12.0f })
    {
        auto& gr = meters.add (std::make_unique<fxmeters::GainReductionMeter>(), "GR " + juce::String (db));
        gr.value = db;
        gr.hold = db;
    }
    auto& tinyVu = meters.add (std::make_unique<fxmeters::VuMeter>(), "VU h 4");
    // Overrides the 44 x 122 cell size but keeps the position, to show that the meter and its clip
    // light still draw at a height of 4 pixels.
    tinyVu.setSize (24, 4);
    tinyVu.clipCountdown = 1;
    auto& shortGr = meters.add (std::make_unique<fxmeters::GainReductionMeter>(), "GR h 14");
    shortGr.setSize (32, 14);
    // Only the hold is set here; the value keeps its initial state, so the marker is drawn
    // independently of the bar.
    shortGr.hold = 2.0f;
    meters.save ("meters");
}
} // namespace
