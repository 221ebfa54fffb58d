// The MIDI-learn menu, the learn texts and badge, and the channel switch that uses them.

#include "ui/look/ChannelSwitch.h"
#include "ui/look/LearnDisplay.h"
#include "ui/look/LearnMenu.h"
#include "ui/look/LookResources.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using guitest::Mouse;
using guitest::sharedProcessor;

class LearnMenu : public ::testing::Test
{
protected:
    void SetUp() override { guitest::resetProcessor (processor); }
    void TearDown() override { guitest::resetProcessor (processor); }

    juce::StringArray itemsOf (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            lines.add (item.isSeparator ? "---" : item.isSectionHeader ? "[" + item.text + "]"
                                                                       : juce::String (item.itemID) + " " + item.text
                                                                             + (item.isEnabled ? "" : " (disabled)"));
        }
        return lines;
    }

    MorvaneFXProcessor& processor = sharedProcessor();
    MidiLearn& learn = guitest::midiLearnOf (processor);
};

TEST_F (LearnMenu, AssignmentTexts)
{
    const std::pair<int, const char*> codes[] = {
        { -1, "" }, { 0, "0" }, { 60, "60" }, { 127, "127" }, { 128, "C-2" }, { 188, "C3" }, { 189, "C#3" }, { 255, "G8" }, { 256, "" }
    };
    for (const auto& [code, text] : codes)
        EXPECT_EQ (learnCodeText (code), text) << code;

    const int entry = learn.indexOf ("freeze");
    EXPECT_EQ (learnAssignmentText (learn, entry), "");
    learn.loadFromXml (juce::parseXML ("<MidiLearn><Note param=\"freeze\" note=\"61\"/></MidiLearn>").get());
    EXPECT_EQ (learnAssignmentText (learn, entry), "C#3");
    EXPECT_EQ (learnAssignmentText (learn, -1), "");
    EXPECT_EQ (learnAssignmentText (learn, learn.size()), "");

    // Badge width: at least 1.5 h, else the text plus 0.4 h.
    EXPECT_FLOAT_EQ (learnBadgeWidth ("7", 12.0f), 18.0f);
    const float wide = learnBadgeWidth ("127", 12.0f);
    EXPECT_FLOAT_EQ (wide, 0.4f * 12.0f + std::ceil (fxFont (0.85f * 12.0f, 1.0f).getStringWidthFloat ("127")));
}

TEST_F (LearnMenu, ItemsFollowTheEntrysKindRequestAndBinding)
{
    const int level = learn.indexOf ("level1"), freeze = learn.indexOf ("freeze"), orbit = learn.indexOf ("orbit"),
              pause = learn.indexOf ("orbitPause");

    EXPECT_EQ (itemsOf (fx::buildLearnMenu (learn, level, -1, {}, {})), juce::StringArray ("1 Learn Midi CC#"));
    EXPECT_EQ (itemsOf (fx::buildLearnMenu (learn, freeze, -1, {}, {})), juce::StringArray ("1 Learn Midi CC# / Note"));

    // Armed and bound: cancel and remove, no learn item.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"freeze\" cc=\"5\"/></MidiLearn>").get());
    learn.requestLearn (freeze);
    EXPECT_EQ (itemsOf (fx::buildLearnMenu (learn, freeze, -1, {}, {})),
               juce::StringArray ("2 Cancel Midi CC# / Note Learn", "3 Remove Midi CC# / Note Automation"));

    // Extras first, then a separator; a second entry under its header at ids 11-13.
    std::vector<fx::MenuAction> extras { { "SAVE ALL", true, {} }, { "CLEAR", false, {} } };
    EXPECT_EQ (itemsOf (fx::buildLearnMenu (learn, orbit, pause, "PAUSE", extras)),
               juce::StringArray ({ "100 SAVE ALL", "101 CLEAR (disabled)", "---", "1 Learn Midi CC# / Note", "[PAUSE]",
                                    "11 Learn Midi CC# / Note" }));

    // An entry outside the list still offers learning, which then changes nothing.
    EXPECT_EQ (itemsOf (fx::buildLearnMenu (learn, learn.size() + 3, -1, {}, {})), juce::StringArray ("1 Learn Midi CC#"));
}

TEST_F (LearnMenu, ResultsChangeRequestsAndBindingsAndAlwaysReport)
{
    const int orbit = learn.indexOf ("orbit"), pause = learn.indexOf ("orbitPause");
    int reports = 0, extraRuns = 0;
    const std::function<void()> onChange = [&] { ++reports; };
    std::vector<fx::MenuAction> extras { { "A", true, [&] { ++extraRuns; } }, { "B", true, {} } };
    auto apply = [&] (int result) { fx::applyLearnMenuResult (result, learn, orbit, pause, extras, onChange); };

    apply (1);
    EXPECT_TRUE (learn.isLearning (orbit));
    apply (11);
    EXPECT_TRUE (learn.isLearning (pause));
    apply (12); // cancels the second entry only
    EXPECT_FALSE (learn.isLearning (pause));
    EXPECT_TRUE (learn.isLearning (orbit));

    // Remove disarms and unbinds, counting twice.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"orbit\" cc=\"20\"/></MidiLearn>").get());
    learn.requestLearn (orbit);
    const int before = learn.getChangeCounter();
    apply (3);
    EXPECT_FALSE (learn.isLearning (orbit));
    EXPECT_EQ (learn.getAssignment (orbit), -1);
    EXPECT_EQ (learn.getChangeCounter() - before, 2);

    // A dismissal changes nothing but reports; extras run their action and do not report.
    reports = 0;
    const int counterBefore = learn.getChangeCounter();
    apply (0);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (learn.getChangeCounter(), counterBefore);
    apply (100);
    apply (101); // no action: nothing
    apply (150); // no such extra
    EXPECT_EQ (extraRuns, 1);
    EXPECT_EQ (reports, 1);

    // An entry outside the list: nothing changes, but the owner still hears of it.
    fx::applyLearnMenuResult (1, learn, learn.size() + 3, -1, {}, onChange);
    EXPECT_EQ (learn.getChangeCounter(), counterBefore);
    EXPECT_EQ (reports, 2);
}

TEST_F (LearnMenu, ChannelSwitchTogglesOnClickButNeverOnRightClick)
{
    ChannelSwitch mute (processor.parameters, "mute1", false, 0);
    mute.setBounds (0, 0, 24, 18);
    guitest::TestWindow window (mute, 24, 18);
    Mouse mouse (window);
    guitest::HostListener host (processor, "mute1");

    const juce::String base = "MUTE 1: the layer stays frozen but is not heard - un-mute brings the same sound back. "
                              "ORBIT skips a muted channel.";
    EXPECT_EQ (mute.getButtonText(), "M");
    EXPECT_EQ (mute.getTooltip(), base + " Right-click: MIDI Learn (CC or note).");

    mouse.click (mute, { 12.0f, 9.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "mute1"), 1.0f);
    EXPECT_EQ (host.gestureBegins, 1);

    // Without learn a right-click is a click like any other.
    mouse.rightClick (mute, { 12.0f, 9.0f });
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "mute1"), 0.0f);

    // With learn it opens the menu and never toggles, also when the menu is dismissed.
    mute.midiLearn = &learn;
    mute.learnIndex = learn.indexOf ("mute1");
    mute.refreshMidiTooltip();
    mouse.rightClick (mute, { 12.0f, 9.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "mute1"), 0.0f);
    juce::PopupMenu::dismissAllActiveMenus();
    guitest::pumpMessages (50);
    EXPECT_FLOAT_EQ (guitest::parameterValue (processor, "mute1"), 0.0f);

    // Choosing "Learn" with the keyboard arms the entry; the switch shows brackets after the menu's report.
    mouse.rightClick (mute, { 12.0f, 9.0f });
    ASSERT_TRUE (guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }));
    ASSERT_TRUE (guitest::chooseMenuItemByKeys (1));
    ASSERT_TRUE (guitest::pumpUntil ([&] { return mute.learning; }));
    EXPECT_TRUE (learn.isLearning (mute.learnIndex));

    // A binding: the tooltip names it and the switch shows its dot.
    learn.loadFromXml (juce::parseXML ("<MidiLearn><CC param=\"mute1\" cc=\"64\"/></MidiLearn>").get());
    mute.refreshMidiTooltip();
    EXPECT_FALSE (mute.learning);
    EXPECT_EQ (mute.assignmentText, "64");
    EXPECT_EQ (mute.getTooltip(), base + " MIDI: 64. Right-click: MIDI Learn (CC or note).");
    const auto image = guitest::render (mute);
    EXPECT_GT (guitest::countPixelsNear (image, juce::Colour (0xffedd047), 30, { 19, 0, 5, 5 }, 0x80), 3);
}

TEST_F (LearnMenu, SoloSwitchAndGeneralSwitch)
{
    ChannelSwitch solo (processor.parameters, "solo3", true, 2);
    EXPECT_EQ (solo.getButtonText(), "S");
    EXPECT_EQ (solo.colour, juce::Colour (0xffbff7ea));
    EXPECT_TRUE (solo.getTooltip().startsWith ("SOLO 3: only the soloed layers are heard (MUTE still wins)."));

    ChannelSwitch in (processor.parameters, "filtIn2", "IN", "Filter on what the layer captures.", juce::Colours::orange);
    EXPECT_EQ (in.getButtonText(), "IN");
    EXPECT_TRUE (in.getToggleState()) << "bound at once: IN defaults on";
    EXPECT_EQ (in.getTooltip(), "Filter on what the layer captures. Right-click: MIDI Learn (CC or note).");
}
} // namespace
