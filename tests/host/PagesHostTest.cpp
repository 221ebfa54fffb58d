// The FILTERS page inside the built VST3, as a DAW shows it: a click of the user's pointer on a type
// button or a switch of a layer's panel reaches the host's parameter, inside a change gesture.

#include <gtest/gtest.h>

#include "HostScreen.h"
#include "PluginHost.h"

namespace
{
using host::clickOnScreen;
using host::pumpUntil;

/** What the host hears of one of its parameters. */
struct HostParameterWatch : juce::AudioProcessorParameter::Listener
{
    explicit HostParameterWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int changes = 0, begins = 0, ends = 0;
};

} // namespace

TEST (Vst3HostPages, FilterPanelClicksReachTheHostsParameters)
{
    juce::String error;
    auto plugin = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const auto settings = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
                              .getChildFile ("Morvane FX").getChildFile ("UISettings.xml");
    settings.getParentDirectory().createDirectory();
    ASSERT_TRUE (settings.replaceWithText ("<MorvaneFXUISettings compact=\"0\"/>"));

    auto* type1 = host::parameterNamed (*plugin, "Filter 1 Type");
    auto* in2 = host::parameterNamed (*plugin, "Filter 2 In");
    ASSERT_NE (type1, nullptr);
    ASSERT_NE (in2, nullptr);
    ASSERT_NEAR (type1->getValue(), 1.0f / 3.0f, 1.0e-6f) << "LOW CUT";
    ASSERT_EQ (in2->getValue(), 1.0f);

    {
        const host::PluginWindow window (*plugin);
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 1160; })) << editor->getWidth();

        // The FILTERS tab (fifth from the left), then BAND of FREEZE 1's panel and IN of FREEZE 2's.
        HostParameterWatch typeWatch (*type1), inWatch (*in2);
        const auto origin = editor->getScreenPosition();
        clickOnScreen (origin + juce::Point<int> (708, 24));
        pumpUntil ([] { return false; }, 200);

        clickOnScreen (origin + juce::Point<int> (495, 379));
        EXPECT_TRUE (pumpUntil ([&] { return type1->getValue() == 1.0f; })) << type1->getValue();
        EXPECT_GE (typeWatch.changes, 1);
        EXPECT_EQ (typeWatch.begins, 1);
        EXPECT_EQ (typeWatch.ends, 1);

        clickOnScreen (origin + juce::Point<int> (599, 481));
        EXPECT_TRUE (pumpUntil ([&] { return in2->getValue() == 0.0f; })) << in2->getValue();
        EXPECT_EQ (inWatch.begins, 1);
        EXPECT_EQ (inWatch.ends, 1);
    }

    // The host's project keeps what the page set.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    auto reopened = host::loadVst3 (48000.0, 512, error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (host::parameterNamed (*reopened, "Filter 1 Type")->getValue(), 1.0f);
    EXPECT_EQ (host::parameterNamed (*reopened, "Filter 2 In")->getValue(), 0.0f);
    plugin->releaseResources();
    reopened->releaseResources();
}
