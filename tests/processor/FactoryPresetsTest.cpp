// The factory presets as a musician meets them: installed at the plug-in's first start, listed as read-only
// categories, chosen by MIDI program changes, and each one played.

#include <gtest/gtest.h>

#include "../persistence/PresetTestSupport.h"
#include "params/ModulationTarget.h"
#include "persistence/FactoryPresetInstaller.h"
#include "persistence/FactoryPresetTable.h"
#include "persistence/XmlFileReader.h"
#include "processor/ProgramChangeWatch.h"
#include "support/MessageLoop.h"
#include "support/ProcessorInternals.h"

#include <cmath>
#include <map>
#include <set>

using fxpresets::FactoryPreset;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double pi = 3.14159265358979323846;

/** The plug-in as a host creates it. */
std::unique_ptr<MorvaneFXProcessor> createPlugIn()
{
    return std::unique_ptr<MorvaneFXProcessor> (dynamic_cast<MorvaneFXProcessor*> (createPluginFilter()));
}

/** The table's categories, each with its presets in the order the preset bar lists them (ignoring case). */
std::map<juce::String, juce::StringArray> tableCategories()
{
    std::map<juce::String, juce::StringArray> categories;

    for (const auto& preset : fxpresets::factoryPresets())
        categories[preset.category].add (preset.name);

    for (auto& entry : categories)
        entry.second.sort (true);

    return categories;
}

/** Played into every preset, over and over: an A minor seventh arpeggio, one plucked note (four harmonics,
    fading) every half second, peaks near -3 dBFS: hot enough to give the LIMITER work once layers stack up. */
float arpeggio (int i)
{
    constexpr double notesHz[] = { 220.0, 261.63, 329.63, 392.0, 440.0 };
    const double t = i / rate;
    const int note = (int) (t / 0.5);
    const double local = t - 0.5 * note;
    const double f = notesHz[note % 5];
    double sum = 0.0;

    for (int harmonic = 1; harmonic <= 4; ++harmonic)
        sum += std::sin (2.0 * pi * f * harmonic * local) / harmonic;

    return (float) (0.4 * std::exp (-local / 0.4) * sum);
}

/** The layers whose FREEZE is on, one bit each. */
int frozenLayers (MorvaneFXProcessor& processor)
{
    int frozen = 0;

    for (int layer = 0; layer < params::numLayers; ++layer)
        frozen |= processor.raw (rawparams::layerIndex (rawparams::freeze, layer)) > 0.5f ? 1 << layer : 0;

    return frozen;
}

/** What a preset played as its gesture says gives. */
struct Performance
{
    float peak = 0.0f;     // the largest sample of the whole render
    float tailRms = 0.0f;  // the last 0.75 s, with the input silent a while
    int frozenAtEnd = 0;   // layers
    int freezeChanges = 0; // FREEZE switches: by ORBIT, or the one press
    bool finite = true;
};

/** Plays the arpeggio for 2.5 s with the host playing at 120 BPM, then silence. FREEZE 1 is pressed at 1 s;
    or ORBIT runs from 0.25 s and is paused at 2.4 s (after its step on the second bar), so that the layers it
    froze hold. */
Performance perform (testsupport::ProcessorHarness& host, FactoryPreset::Gesture gesture)
{
    constexpr double playSeconds = 2.5, totalSeconds = 3.75, tailSeconds = 0.75;
    const int blocks = (int) (totalSeconds * rate / block);
    const int tailFrom = blocks - (int) (tailSeconds * rate / block);

    host.playHead.playing = true;
    host.playHead.bpm = 120.0;
    host.playHead.ppq = 0.0;

    Performance result;
    double tailSum = 0.0;
    int tailCount = 0, lastFrozen = frozenLayers (*host);

    for (int b = 0; b < blocks; ++b)
    {
        const double seconds = b * block / rate;

        if (gesture == FactoryPreset::Gesture::freeze && seconds >= 1.0 && frozenLayers (*host) == 0)
            host.set ("freeze", 1.0f);

        if (gesture == FactoryPreset::Gesture::orbit && seconds >= 0.25 && seconds < 0.35)
            host.set ("orbit", 1.0f);

        if (gesture == FactoryPreset::Gesture::orbit && seconds >= 2.4 && seconds < 2.5)
            host.set ("orbitPause", 1.0f);

        const int start = b * block;
        const auto out = host.renderFunction (block, [start, playSeconds] (int i)
        {
            return start + i < playSeconds * rate ? arpeggio (start + i) : 0.0f;
        });
        host.playHead.ppq += block / rate * 2.0;

        for (const auto& channel : out)
        {
            for (const float sample : channel)
            {
                result.finite = result.finite && std::isfinite (sample);
                result.peak = std::max (result.peak, std::abs (sample));

                if (b >= tailFrom)
                {
                    tailSum += (double) sample * sample;
                    ++tailCount;
                }
            }
        }

        const int frozen = frozenLayers (*host);
        result.freezeChanges += juce::countNumberOfBits ((juce::uint32) (frozen ^ lastFrozen));
        lastFrozen = frozen;
    }

    result.tailRms = (float) std::sqrt (tailSum / std::max (1, tailCount));
    result.frozenAtEnd = juce::countNumberOfBits ((juce::uint32) lastFrozen);
    return result;
}

/** A parameter's value in its own units. */
float valueOf (MorvaneFXProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

/** Whether a value is the one the table sets, within a step of the parameter's and float rounding. */
bool holds (MorvaneFXProcessor& processor, const char* id, float expected)
{
    auto* parameter = processor.parameters.getParameter (id);
    const float tolerance = std::max (1.0e-4f * std::max (1.0f, std::abs (expected)),
                                      parameter != nullptr ? 0.5f * parameter->getNormalisableRange().interval : 0.0f);
    return std::abs (valueOf (processor, id) - expected) <= tolerance;
}
} // namespace

TEST (FactoryPresets, TheLibraryHasTwoOrThreeCategoriesOfUsableUniqueNamesEachWithItsFile)
{
    const auto& table = fxpresets::factoryPresets();
    const auto categories = tableCategories();
    EXPECT_GE (table.size(), 12u);
    EXPECT_LE (table.size(), 20u);
    EXPECT_GE (categories.size(), 2u);
    EXPECT_LE (categories.size(), 3u);

    std::set<juce::String> names;
    const auto library = FactoryPresetInstaller::shippedLibrary();
    EXPECT_EQ (library.version, fxpresets::factoryLibraryVersion);
    ASSERT_EQ (library.presets.size(), table.size()) << "every row has its embedded file";

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        EXPECT_TRUE (fxpresets::isUsableName (row.name)) << row.name;
        EXPECT_TRUE (fxpresets::isUsableName (row.category)) << row.category;
        EXPECT_NE (juce::String (row.category).compareIgnoreCase (fxpresets::userCategoryName), 0);
        EXPECT_TRUE (names.insert (juce::String (row.name).toLowerCase()).second) << row.name << " is in the library twice";
        EXPECT_EQ (library.presets[i].category, row.category);
        EXPECT_EQ (library.presets[i].name, row.name);
    }

    // A changed library reaches the machines that have the old one only under a new version: after making the
    // files again, raise factoryLibraryVersion and give its content here.
    const std::map<int, juce::String> contentOfVersion { { 1, "c67ed0e1fb9be701" } };
    juce::MemoryOutputStream all;

    for (const auto& preset : library.presets)
        all << preset.category << "/" << preset.name << "\n" << preset.bytes;

    const auto content = juce::String::toHexString ((juce::int64) juce::String::fromUTF8 ((const char*) all.getData(), (int) all.getDataSize()).hashCode64());
    ASSERT_EQ (contentOfVersion.count (library.version), 1u) << "the content of version " << library.version << " is " << content;
    EXPECT_EQ (contentOfVersion.at (library.version), content) << "the library changed: raise factoryLibraryVersion";
}

TEST (FactoryPresets, EachFileIsWhatItsRowDials)
{
    testsupport::ProcessorHarness host;
    const auto library = FactoryPresetInstaller::shippedLibrary();

    for (size_t i = 0; i < library.presets.size(); ++i)
    {
        const auto& row = fxpresets::factoryPresets()[i];
        const auto& bytes = library.presets[i].bytes;
        juce::String error;
        const auto xml = fxfiles::parseXmlText ((const char*) bytes.getData(), bytes.getSize(), 32, error);
        ASSERT_NE (xml, nullptr) << row.name << ": " << error;
        EXPECT_EQ (xml->getStringAttribute (fxpresets::presetNameId), row.name);

        host->applyPresetXml (*xml, PresetTarget::presetFromFile);

        for (const auto& setting : row.settings)
            EXPECT_TRUE (holds (*host, setting.id, setting.value))
                << row.name << ": " << setting.id << " is " << valueOf (*host, setting.id) << ", not " << setting.value;

        std::map<juce::String, const fxpresets::FactoryModulation*> assigned;

        for (const auto& assignment : row.modulation)
            assigned[assignment.target] = &assignment;

        for (const char* target : params::modulationTargetIds)
        {
            const auto& record = host->modulation.targets[(size_t) host->modulation.findTarget (target)];
            const auto found = assigned.find (target);

            if (found == assigned.end())
            {
                EXPECT_EQ (record.source.load(), fxmod::sourceNone) << row.name << ": " << target;
                continue;
            }

            const auto& expected = *found->second;
            EXPECT_STREQ (fxmod::modulationSourceNames[record.source.load()], expected.source) << row.name << ": " << target;
            EXPECT_EQ (record.invert.load(), expected.invert) << row.name << ": " << target;
            auto* parameter = host->parameters.getParameter (target);
            EXPECT_NEAR (parameter->convertFrom0to1 (valueOf (*host, ("modEnd_" + juce::String (target)).toRawUTF8())),
                         expected.endValue, 1.0e-3f * std::max (1.0f, std::abs (expected.endValue)))
                << row.name << ": the far end of " << target;
        }
    }
}

TEST (FactoryPresets, AFirstStartListsThemAsReadOnlyCategoriesAndProgramChangesChooseThem)
{
    TemporaryHome home;
    auto plugin = createPlugIn();
    ASSERT_NE (plugin, nullptr);
    auto& presets = *plugin->presetManager;

    const auto expected = tableCategories();
    juce::StringArray factoryNames;

    for (const auto& entry : expected)
        factoryNames.add (entry.first);

    factoryNames.sort (true);
    auto names = factoryNames;
    names.insert (0, fxpresets::userCategoryName);
    EXPECT_EQ (presets.getCategoryNames(), names);

    for (const auto& category : presets.getCategories())
    {
        if (category.name == fxpresets::userCategoryName)
            continue;

        EXPECT_FALSE (category.user) << category.name << " is read-only";
        EXPECT_EQ (category.tag, "FACTORY");
        presets.setCurrentCategoryByName (category.name);
        EXPECT_EQ (presets.getPresetNames(), expected.at (category.name)) << category.name;
    }

    // A program change on a factory category loads its preset by position, as the preset bar lists them.
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    const auto category = factoryNames[0];
    presets.setCurrentCategoryByName (category);

    for (const int program : { 2, 0 })
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        plugin->processBlock (buffer, midi);

        for (int waited = 0; waited < 2000 && internals (*plugin).pendingProgram >= 0; waited += ProgramChangeWatch::intervalMilliseconds)
            testsupport::runMessageThreadFor (ProgramChangeWatch::intervalMilliseconds);

        EXPECT_EQ (presets.getPresetName(), expected.at (category)[program]);
        EXPECT_EQ (presets.getPresetCategory(), category);
        EXPECT_FALSE (plugin->isPresetEdited());
    }

    plugin->releaseResources();
    plugin.reset();

    // Deleted, a factory category stays deleted at the next start.
    const auto root = home.dataHome().getChildFile ("Tallowen/Morvane FX/Presets");
    ASSERT_TRUE (root.getChildFile (category).deleteRecursively());
    auto next = createPlugIn();
    EXPECT_FALSE (next->presetManager->getCategoryNames().contains (category));
    EXPECT_EQ (next->presetManager->getCategoryNames().size(), names.size() - 1);
}

TEST (FactoryPresets, APlugInThatCannotWriteItsPresetsStillStarts)
{
    TemporaryHome home;
    presettest::writeText (home.dataHome().getChildFile ("Tallowen/Morvane FX/Presets"), "not a folder");

    auto plugin = createPlugIn();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->presetManager->getCategoryNames(), juce::StringArray { fxpresets::userCategoryName });

    // Once the folder can be made, the next start installs the library.
    home.dataHome().getChildFile ("Tallowen/Morvane FX/Presets").deleteFile();
    plugin.reset();
    auto next = createPlugIn();
    EXPECT_EQ (next->presetManager->getCategoryNames().size(), (int) tableCategories().size() + 1);
}

TEST (FactoryPresets, EachPlaysWithinTheCeilingAndShowsItsNameAndCategory)
{
    TemporaryHome home;
    FactoryPresetInstaller::installShippedLibrary();

    for (const auto& row : fxpresets::factoryPresets())
    {
        testsupport::ProcessorHarness host (rate, block);
        auto& presets = *host->presetManager;
        presets.setCurrentCategoryByName (row.category);
        ASSERT_TRUE (presets.loadPreset (row.name)) << row.name;
        // Played from a clean start, as a musician who picks it before playing hears it.
        host->prepareToPlay (rate, block);

        const auto played = perform (host, row.gesture);
        const float ceiling = juce::Decibels::decibelsToGain (valueOf (*host, "limiterCeiling"));

        EXPECT_TRUE (played.finite) << row.name;
        EXPECT_LE (played.peak, ceiling * (1.0f + 1.0e-6f)) << row.name << ": above the LIMITER's ceiling";
        EXPECT_GT (played.peak, 0.1f) << row.name;
        EXPECT_GT (juce::Decibels::gainToDecibels (played.tailRms), -50.0f) << row.name << ": silent once the playing stopped";
        EXPECT_GE (played.frozenAtEnd, 1) << row.name << ": nothing held";

        if (row.gesture == FactoryPreset::Gesture::orbit)
        {
            EXPECT_GE (played.freezeChanges, 2) << row.name << ": ORBIT never stepped";
        }

        // Shown as the preset bar shows it: its name without the edited mark (FREEZE and ORBIT are no part of a
        // preset), in its category on show.
        EXPECT_EQ (presets.getPresetName(), row.name);
        EXPECT_FALSE (host->isPresetEdited()) << row.name;
        EXPECT_EQ (presets.getCurrentCategoryName(), row.category);
        EXPECT_EQ (presets.getPresetCategory(), row.category);
        EXPECT_TRUE (presets.getPresetNames().contains (row.name));
    }
}
