// The editor in the framework's standalone window, as a new user of the standalone application meets it:
// the input is muted there (the framework's guard against a loop through a microphone and the speakers),
// so a FREEZE takes silence and the editor says why; the window grows with the full view and stays on its
// screen.

#include "ui/editor/EditorTestSupport.h"
#include "ui/editor/ScreenGrab.h"
#include "ui/editor/StandaloneInput.h"
#include "ui/look/LookResources.h"
#include "ui/pages/PageTestSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
using editortest::EditorTest;

class StandaloneWindow : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editortest::writeSettings ("<MorvaneFXUISettings compact=\"1\" spectralCloud=\"0\"/>");

        // As the standalone application opens it, on the settings of a first start.
        window = std::make_unique<juce::StandaloneFilterWindow> ("Morvane FX", juce::Colours::black, &windowSettings, false);
        window->setVisible (true);
        ASSERT_TRUE (guitest::pumpUntil ([this] { return window->isShowing() && editor() != nullptr; }));
        mouse = std::make_unique<guitest::Mouse> (*window);
        parked = std::make_unique<pagetest::ParkedSystemPointer>();
        guitest::pumpMessages (100);
    }

    void TearDown() override
    {
        parked.reset();
        mouse.reset();
        window.reset();
        // The framework remembers the format the last processor was made for; later tests make plain ones.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
        EditorTest::TearDown();
    }

    MorvaneFXEditor* editor() { return dynamic_cast<MorvaneFXEditor*> (window->getAudioProcessor()->getActiveEditor()); }

    void click (juce::Component& target)
    {
        mouse->click (target, target.getLocalBounds().getCentre().toFloat());
        guitest::pumpMessages (60);
    }

    juce::Rectangle<int> screenArea() const
    {
        return juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
    }

    juce::PropertySet windowSettings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<guitest::Mouse> mouse;
    std::unique_ptr<pagetest::ParkedSystemPointer> parked;
};

TEST_F (StandaloneWindow, AFreezeOfTheMutedInputSaysSoInTheToast)
{
    auto& e = *editor();
    ASSERT_TRUE ((bool) window->pluginHolder->getMuteInputValue().getValue()) << "the framework's default";
    EXPECT_TRUE (fxstandalone::isInputMuted (*window->getAudioProcessor()));

    click (e.freezeButtons[0]);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return e.toast.isVisible(); }, 1000)) << "no word of the silence frozen";
    EXPECT_EQ (e.toast.getMessage(), MorvaneFXEditor::mutedInputMessage);
    EXPECT_TRUE (e.toast.showsError());
    EXPECT_LE (fxFont (12.0f, 1.1f).getStringWidthFloat (MorvaneFXEditor::mutedInputMessage), (float) e.toast.getWidth() - 20.0f)
        << "the whole message fits the toast";
    window->repaint();
    guitest::pumpMessages (100);
    editortest::savePicture (editortest::grabFromScreen (*window), "editor", "standalone-input-muted");

    // Unmuted in the Options: a FREEZE says nothing.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return ! e.toast.isVisible(); }, 4000));
    window->pluginHolder->getMuteInputValue().setValue (false);
    EXPECT_FALSE (fxstandalone::isInputMuted (*window->getAudioProcessor()));
    click (e.freezeButtons[1]);
    guitest::pumpMessages (200);
    EXPECT_TRUE (e.freezeButtons[1].getToggleState());
    EXPECT_FALSE (e.toast.isVisible());
}

TEST_F (StandaloneWindow, TheFullViewKeepsTheWindowOnItsScreen)
{
    auto& e = *editor();
    const auto area = screenArea();

    // Towards the right of the screen, as a user may leave the compact window.
    window->setTopLeftPosition (area.getRight() - window->getWidth() - 40, area.getY() + 60);
    guitest::pumpMessages (100);
    ASSERT_TRUE (area.contains (window->getScreenBounds()));

    click (e.compactButton);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return e.getWidth() == MorvaneFXEditor::fullWidth; }));
    guitest::pumpMessages (200);

    ASSERT_TRUE (area.contains (window->getScreenBounds())) << window->getScreenBounds().toString();
    EXPECT_TRUE (area.contains (window->getPeer()->getBounds())) << "where the display has the window";
    EXPECT_TRUE (area.contains (e.getScreenBounds())) << "the whole editor on screen";
    window->repaint();
    guitest::pumpMessages (100);
    editortest::savePicture (editortest::grabFromScreen (*window), "editor", "standalone-full");

    // Back to compact: where it is, and on screen.
    click (e.compactButton);
    ASSERT_TRUE (guitest::pumpUntil ([&] { return e.getWidth() == MorvaneFXEditor::compactWidth; }));
    EXPECT_TRUE (area.contains (window->getScreenBounds()));
}

TEST_F (EditorTest, InAPluginHostAFreezeSaysNothingOfAnInput)
{
    auto editor = openEditor();
    guitest::TestWindow window (*editor, editor->getWidth(), editor->getHeight());
    EXPECT_FALSE (fxstandalone::isInputMuted (processor));
    guitest::setParameter (processor, "freeze", 1.0f);
    editor->timerCallback();
    EXPECT_FALSE (editor->toast.isVisible());
}
} // namespace
