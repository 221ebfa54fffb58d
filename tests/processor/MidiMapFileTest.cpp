#include <gtest/gtest.h>

#include "processor/MidiMapFile.h"
#include "processor/MorvaneFXProcessor.h"
#include "support/TemporaryHome.h"
#include "support/Watchdog.h"

#include <cstdlib>

namespace
{
juce::String mapText (const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MidiLearn>" + children + "</MidiLearn>\r\n";
}

void writeMapFile (const juce::String& text)
{
    const auto file = getMidiMapFile();
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    juce::FileOutputStream out (file);
    out.writeText (text, false, false, nullptr);
}

/** The assignments of a processor as "id=code" texts, in entry order. */
std::vector<std::string> assignmentsOf (const MorvaneFXProcessor& processor)
{
    std::vector<std::string> found;
    const auto& learn = processor.midiLearn;

    for (int entry = 0; entry < learn.size(); ++entry)
        if (learn.getAssignment (entry) >= 0)
            found.push_back ((learn.getParameter (entry)->getParameterID() + "=" + juce::String (learn.getAssignment (entry))).toStdString());

    return found;
}

using Assignments = std::vector<std::string>;
} // namespace

TEST (MidiMapFile, LivesBesideTheEditorSettingsInTheSettingsFolder)
{
    TemporaryHome home;
    EXPECT_EQ (getUISettingsFile(), home.configHome().getChildFile ("Morvane FX/UISettings.xml"));
    EXPECT_EQ (getMidiMapFile(), home.configHome().getChildFile ("Morvane FX/MidiMap.xml"));
    EXPECT_FALSE (home.configHome().exists()) << "finding the files creates nothing";
}

TEST (MidiMapFile, ASavedMapIsWhatTheNextProcessorStartsWith)
{
    TemporaryHome home;
    MorvaneFXProcessor first;
    EXPECT_TRUE (assignmentsOf (first).empty());

    const auto map = juce::parseXML (mapText (R"(<CC param="tail" cc="20"/><Note param="freeze2" note="61"/>)"
                                              R"(<CC param="orbit" cc="64"/><CC param="macro" cc="0"/>)"));
    first.midiLearn.loadFromXml (map.get());
    ASSERT_TRUE (first.saveMidiMap());

    // Written whole in the framework's XML text format, with no temporary file left beside it.
    const auto text = getMidiMapFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MidiLearn>\r\n  <CC param=\"tail\" cc=\"20\"/>\r\n")) << text;
    EXPECT_EQ (getMidiMapFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    MorvaneFXProcessor second;
    EXPECT_EQ (assignmentsOf (second), (Assignments { "tail=20", "freeze2=189", "orbit=64", "macro=0" }));
    EXPECT_TRUE (second.midiLearn.createXml()->isEquivalentTo (first.midiLearn.createXml().get(), false));

    // LOAD DEFAULT brings the map back after the instance changed.
    second.midiLearn.clearAll();
    EXPECT_TRUE (second.loadMidiMap());
    EXPECT_EQ (assignmentsOf (second), assignmentsOf (first));

    // Saving with nothing learned removes the default instead of writing an empty one.
    second.midiLearn.clearAll();
    EXPECT_TRUE (second.saveMidiMap());
    EXPECT_FALSE (getMidiMapFile().exists());
    EXPECT_TRUE (second.saveMidiMap());
    EXPECT_FALSE (second.loadMidiMap());

    MorvaneFXProcessor third;
    EXPECT_TRUE (assignmentsOf (third).empty());
}

TEST (MidiMapFile, DamagedMapsLoadTheirValidPart)
{
    TemporaryHome home;

    juce::String tooDeep = "<MidiLearn>";
    for (int i = 0; i < 40; ++i)
        tooDeep << "<a>";
    tooDeep << R"(<CC param="tail" cc="1"/>)";
    for (int i = 0; i < 40; ++i)
        tooDeep << "</a>";
    tooDeep << "</MidiLearn>";

    // Deep enough to overflow the stack of a recursive parser.
    juce::String veryDeep;
    veryDeep.preallocateBytes (700000);
    veryDeep << "<MidiLearn>";
    for (int i = 0; i < 100000; ++i)
        veryDeep << "<a>";

    const juce::String oversized = mapText (R"(<CC param="tail" cc="1"/><!--)" + juce::String::repeatedString ("x", 1 << 20) + "-->");

    struct Case { const char* what; juce::String text; Assignments expected; };
    const Case cases[] = {
        { "empty", "", {} },
        { "not XML", "MIDI map, version 2", {} },
        { "binary", juce::String::charToString (0xFFFD) + "\x01\x02", {} },
        { "another root", R"(<MidiMap><CC param="tail" cc="1"/></MidiMap>)", {} },
        { "cut short", R"(<MidiLearn><CC param="tail" cc="1"/><CC param="dr)", {} },
        { "root in other case", R"(<midiLEARN><CC param="tail" cc="1"/></midiLEARN>)", { "tail=1" } },
        { "invalid children among valid ones",
          mapText (R"(<CC param="gone" cc="3"/><CC param="tail" cc="200"/><CC param="dry" cc="-4"/><CC param="fade"/>)"
                   R"(<Note param="space" note="60"/><Note param="mute1" note="128"/><CC param="volume" cc="7"/>)"
                   R"(<Note param="mute2" note="62"/><Unknown/>text)"),
          { "volume=7", "mute2=190" } },
        { "duplicates", mapText (R"(<CC param="tail" cc="1"/><CC param="tail" cc="2"/><CC param="dry" cc="2"/>)"
                                 R"(<Note param="freeze" note="0"/><CC param="freeze" cc="5"/>)"),
          { "tail=2", "dry=2", "freeze=128" } },
        { "a child nesting a little", mapText (R"(<CC param="tail" cc="1"><Comment/></CC>)"), { "tail=1" } },
        { "nested too deep", tooDeep, {} },
        { "nested far too deep", veryDeep, {} },
        { "larger than a map can be", oversized, {} },
        // Document types are refused: one that defines an entity by itself ran the parser off the stack.
        { "a document type", R"(<?xml version="1.0"?><!DOCTYPE MidiLearn [<!ELEMENT MidiLearn ANY><!ATTLIST CC cc CDATA "0">]>)"
                             R"(<MidiLearn><CC param="tail" cc="4"/></MidiLearn>)", {} },
        { "a recursive entity", R"(<!DOCTYPE MidiLearn [<!ENTITY a "x&a;">]><MidiLearn><CC param="&a;" cc="7"/></MidiLearn>)", {} },
        // Looped for ever in the parser.
        { "an instruction then text", mapText (R"(<?x?>y<CC param="tail" cc="5"/>)"), { "tail=5" } },
        // Ran the parser off the stack behind a tag it gave up on.
        { "nesting after a stray character and a quote",
          mapText ("<CC param=\"tail\" cc=\"1\" ?\"" + juce::String::repeatedString ("<a>", 100000) + "\"/>"), {} },
        // One value was checked and another saved.
        { "an attribute given twice", mapText (R"(<CC param="tail" cc="1" cc="2"/><CC param="dry" cc="3"/>)"), {} },
        { "comments and instructions", R"(<?xml version="1.0"?><!-- <deep><deep> --><?tool x?>)"
                                       R"(<MidiLearn><![CDATA[<a><b>]]><CC param="tail" cc="'>3'"/><CC param="dry" cc="4"/></MidiLearn>)",
          { "tail=0", "dry=4" } },
    };

    for (const auto& c : cases)
    {
        writeMapFile (c.text);

        // Read once on a watched thread first: a read that never ends fails the test instead of hanging it
        // in the processor's constructor.
        ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [] { loadMidiMapXml(); })) << c.what << ": the read did not end";
        MorvaneFXProcessor processor;
        EXPECT_EQ (assignmentsOf (processor), c.expected) << c.what;
    }

    // A missing map, and a folder where the map should be, leave a new processor unmapped.
    getMidiMapFile().deleteFile();
    EXPECT_EQ (loadMidiMapXml(), nullptr);
    ASSERT_TRUE (getMidiMapFile().createDirectory());
    EXPECT_EQ (loadMidiMapXml(), nullptr);
    MorvaneFXProcessor processor;
    EXPECT_TRUE (assignmentsOf (processor).empty());
    EXPECT_FALSE (processor.loadMidiMap());
}

TEST (MidiMapFile, AFailedSaveIsReportedAndKeepsTheOldMap)
{
    TemporaryHome home;
    MorvaneFXProcessor processor;
    const auto map = juce::parseXML (mapText (R"(<CC param="tail" cc="20"/>)"));
    processor.midiLearn.loadFromXml (map.get());

    // The settings folder cannot be made: a file stands in its place.
    ASSERT_TRUE (home.configHome().createDirectory());
    ASSERT_TRUE (getMidiMapFile().getParentDirectory().replaceWithText ("not a folder"));
    EXPECT_FALSE (processor.saveMidiMap());
    EXPECT_FALSE (processor.loadMidiMap());
    ASSERT_TRUE (getMidiMapFile().getParentDirectory().deleteFile());

    // A folder stands where the map goes: it is neither replaced nor reported as saved.
    ASSERT_TRUE (getMidiMapFile().getChildFile ("inside").create());
    EXPECT_FALSE (processor.saveMidiMap());
    EXPECT_TRUE (getMidiMapFile().getChildFile ("inside").existsAsFile());
}

// The new map is written beside the old one first and then moved over it; when the writing fails, the old
// map stays whole. The failure is made with a path length that fits the map's own name but not the longer
// name of the file written first (this holds for any user, root included).
TEST (MidiMapFile, AnInterruptedSaveLeavesTheOldMapWhole)
{
    TemporaryHome home;
    constexpr int longestPath = 4095;
    const int folderLength = longestPath - (int) juce::String ("/MidiMap.xml").length();

    auto configHome = home.configHome();
    const int belowConfig = folderLength - (int) juce::String ("/Morvane FX").length() - configHome.getFullPathName().length();
    ASSERT_GT (belowConfig, 2);

    for (int left = belowConfig; left > 0;)
    {
        const int part = std::min (200, left - 1);
        configHome = configHome.getChildFile (juce::String::repeatedString ("d", std::max (1, part)));
        left -= std::max (1, part) + 1;
    }

    ASSERT_TRUE (configHome.createDirectory());
    setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

    const auto file = getMidiMapFile();
    ASSERT_EQ (file.getFullPathName().length(), longestPath);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    const juce::String oldMap = mapText (R"(<CC param="dry" cc="3"/>)");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.writeText (oldMap, false, false, nullptr);
    }

    MorvaneFXProcessor processor;
    ASSERT_EQ (assignmentsOf (processor), (Assignments { "dry=3" }));

    const auto map = juce::parseXML (mapText (R"(<CC param="tail" cc="20"/>)"));
    processor.midiLearn.loadFromXml (map.get());
    EXPECT_FALSE (processor.saveMidiMap());
    EXPECT_EQ (file.loadFileAsString(), oldMap);
}
