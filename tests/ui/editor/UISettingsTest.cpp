// The UI settings file: what every new editor reads, how it is written, and what a damaged file gives.

#include "ui/editor/EditorTestSupport.h"

#include "persistence/FactoryPresetInstaller.h"
#include "support/Watchdog.h"

namespace
{
using editortest::EditorTest;
using editortest::settingsFile;
using editortest::writeSettings;

class UISettingsFile : public EditorTest
{
};

struct Flags
{
    bool compact, tips, spectralCloud, labelsAside;
};

void expectFlags (const UISettings& s, Flags f, const juce::String& what)
{
    EXPECT_EQ (s.compact, f.compact) << what;
    EXPECT_EQ (s.tips, f.tips) << what;
    EXPECT_EQ (s.spectralCloud, f.spectralCloud) << what;
    EXPECT_EQ (s.labelsAside, f.labelsAside) << what;
}

TEST_F (UISettingsFile, FirstEditorWritesTheDefaults)
{
    ASSERT_FALSE (settingsFile().exists());
    auto editor = openEditor();
    expectFlags (editor->settings, { true, true, true, false }, "no file");

    ASSERT_TRUE (settingsFile().existsAsFile());
    const auto text = settingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<MorvaneFXUISettings compact=\"1\" tips=\"1\" spectralCloud=\"1\" labelsAside=\"0\"/>")) << text;

    // Written through a temporary file that is gone afterwards: besides the settings file, the folder holds at
    // most the factory library's record, which the plug-in writes when an instance is made.
    for (const auto& file : settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false))
        EXPECT_TRUE (file == settingsFile() || file.getFileName() == FactoryPresetInstaller::recordFileName)
            << file.getFullPathName();
}

TEST_F (UISettingsFile, ReadsAttributesByTheBooleanRuleWhateverTheRoot)
{
    struct Case { const char* xml; Flags expected; };
    const Case cases[] = {
        { "<Other compact=\"0\"/>", { false, true, true, false } },
        { "<MorvaneFXUISettings compact=\"true\"/>", { true, true, true, false } },
        { "<MorvaneFXUISettings compact=\"yes\" labelsAside=\"Y\"/>", { true, true, true, true } },
        { "<MorvaneFXUISettings compact=\" 1\"/>", { true, true, true, false } },
        { "<MorvaneFXUISettings compact=\"no\"/>", { false, true, true, false } },
        { "<MorvaneFXUISettings compact=\"off\"/>", { false, true, true, false } },
        { "<MorvaneFXUISettings compact=\"\"/>", { false, true, true, false } },
        { "<MorvaneFXUISettings tips=\"0\"/>", { true, false, true, false } },
        { "<MorvaneFXUISettings compact=\"0\" tips=\"0\" spectralCloud=\"0\" labelsAside=\"1\"><Child/></MorvaneFXUISettings>",
          { false, false, false, true } },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.xml);
        expectFlags (UISettings::load(), c.expected, c.xml);
    }
}

TEST_F (UISettingsFile, DamagedMissingOrOversizedFilesGiveTheDefaults)
{
    const Flags defaults { true, true, true, false };

    writeSettings ("not xml at all");
    expectFlags (UISettings::load(), defaults, "not XML");

    writeSettings ("");
    expectFlags (UISettings::load(), defaults, "empty");

    // Damage that ran the XML parser off the stack or kept it looping: refused, or read in full.
    struct Case { const char* what; juce::String text; Flags expected; };
    const Case cases[] = {
        { "a recursive entity", "<!DOCTYPE MorvaneFXUISettings [<!ENTITY a \"x&a;\">]><MorvaneFXUISettings compact=\"&a;\"/>", defaults },
        { "a document type", "<!DOCTYPE MorvaneFXUISettings><MorvaneFXUISettings compact=\"0\"/>", defaults },
        { "nesting after a stray character and a quote",
          "<MorvaneFXUISettings compact=\"0\" ?\"" + juce::String::repeatedString ("<a>", 2000) + "\"/>", defaults },
        { "an attribute given twice", "<MorvaneFXUISettings compact=\"0\" compact=\"1\"/>", defaults },
        { "cut short", "<MorvaneFXUISettings compact=\"0\"", defaults },
        { "an instruction then text", "<MorvaneFXUISettings compact=\"0\"><?x?>y</MorvaneFXUISettings>", { false, true, true, false } },
    };

    for (const auto& c : cases)
    {
        writeSettings (c.text);
        auto read = std::make_shared<UISettings>();
        ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [read] { *read = UISettings::load(); })) << c.what;
        expectFlags (*read, c.expected, c.what);
    }

    // A file far larger than the settings can be is not read at all (nor parsed into a deep tree).
    juce::String huge ("<MorvaneFXUISettings compact=\"0\">");
    huge << juce::String::repeatedString ("<a>", 40000) << juce::String::repeatedString ("</a>", 40000) << "</MorvaneFXUISettings>";
    writeSettings (huge);
    expectFlags (UISettings::load(), defaults, "oversized");

    // A folder in the file's place: the editor opens with the defaults, its save fails silently and the
    // folder with what it holds stays as it was.
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());
    ASSERT_TRUE (settingsFile().getChildFile ("kept.txt").replaceWithText ("kept"));
    expectFlags (UISettings::load(), defaults, "a folder");
    {
        auto editor = openEditor();
        EXPECT_EQ (editor->getWidth(), 320);
        editor->views.setTips (false);
    }
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (settingsFile().getChildFile ("kept.txt").loadFileAsString(), "kept");
    settingsFile().deleteRecursively();
}

TEST_F (UISettingsFile, OnlyFullViewAndTipsOffShowsNoTooltipWindow)
{
    writeSettings ("<MorvaneFXUISettings compact=\"0\" tips=\"0\"/>");
    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1160);
    EXPECT_EQ (editor->tooltipWindow, nullptr);

    // The texts stay on the controls, so turning TIPS on shows them at once.
    EXPECT_TRUE (editor->controls.knob ("tail").slider.getTooltip().startsWith ("TAIL:"));
}

TEST_F (UISettingsFile, FlagSwitchesWriteOnlyOnChange)
{
    auto editor = openEditor();
    settingsFile().deleteFile();

    // The same value again writes nothing.
    editor->views.setTips (true);
    editor->views.setSpectralCloud (true);
    editor->views.setLabelsAside (false);
    EXPECT_FALSE (settingsFile().exists());

    editor->views.setTips (false);
    EXPECT_EQ (editor->tooltipWindow, nullptr);
    ASSERT_TRUE (settingsFile().existsAsFile());
    expectFlags (UISettings::load(), { true, false, true, false }, "tips off");

    editor->views.setTips (true);
    EXPECT_NE (editor->tooltipWindow, nullptr);

    editor->views.setLabelsAside (true);
    for (auto& button : editor->freezeButtons)
        EXPECT_TRUE (button.labelsAside);
    expectFlags (UISettings::load(), { true, true, true, true }, "labels aside");

    editor->views.setSpectralCloud (false);
    expectFlags (UISettings::load(), { true, true, false, true }, "cloud off");

    // The next editor opens as this one was left; closing writes nothing.
    settingsFile().deleteFile();
    editor->views.setSpectralCloud (false);
    editor.reset();
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (UISettingsFile, TheSettingsPageSwitchesReachTheFlags)
{
    auto editor = openEditor();
    ASSERT_TRUE (editor->settingsPanel->onTips != nullptr);
    editor->settingsPanel->onTips (false);
    EXPECT_FALSE (editor->settings.tips);
    EXPECT_EQ (editor->tooltipWindow, nullptr);
    editor->settingsPanel->onLabelsAside (true);
    EXPECT_TRUE (editor->settings.labelsAside);
    editor->settingsPanel->onSpectralCloud (false);
    EXPECT_FALSE (editor->settings.spectralCloud);
    expectFlags (UISettings::load(), { true, false, false, true }, "from the page");
}
} // namespace
