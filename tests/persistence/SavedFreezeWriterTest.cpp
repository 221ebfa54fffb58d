/*
 * Writes frozen layers to FLAC files in a temporary home, then checks them from two sides: the
 * flac and metaflac command line tools examine the stream and its comments, and
 * readSavedFreezeInfo and readSavedFreezeLayers turn the file back into records. FolderFixture
 * gives a test its own folder, and save reduces a write to its error text, empty on success.
 * Further tests cover how titles are numbered and turned into file names, down to the point where
 * no name is left. The tools must be installed, since runTool starts them by name.
 */
#include <gtest/gtest.h>

#include "persistence/AtomicFileWriter.h"
#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeReader.h"
#include "persistence/SavedFreezeWriter.h"
#include "platform/FileOperations.h"
#include "support/TemporaryHome.h"
#include "persistence/SavedFreezeFixtures.h"

#include <cmath>
#include <limits>

using namespace fxfreezes;
using testsupport::layerFreeze;
using testsupport::makeRecord;
using testsupport::runTool;
using testsupport::sine;

namespace
{
constexpr double rate = 48000.0;

/** A saved-freeze folder inside a temporary home. */
struct FolderFixture
{
    // home comes first because folder's path is built from it. The folder itself is not created
    // here: a test that saves at once leaves that to the writer, while one that needs it before
    // any save creates it first.
    TemporaryHome home;
    FreezeFolder folder { home.dataHome().getChildFile ("Saved Freezes") };

    juce::Array<juce::File> files() const
    {
        // Lists every file and not just *.flac, so a temporary file left behind by a failed write
        // is noticed too. A folder that does not exist gives an empty list.
        return folder.folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    }
};

juce::String save (FolderFixture& f, const std::vector<LayerFreeze>& layers, int kind = slotKind,
                   SavedFreezeInfo* info = nullptr, const juce::String& preset = {}, const juce::String& category = {})
{
    juce::String error;
    writeSavedFreeze (error, f.folder, layers, kind, preset, category, info);
    return error;
}

/** Three layers as a set: a mono layer (identical channels) loud enough to need a gain, a stereo layer and
    a short mono one, at a rate whose exact value only the bit pattern keeps. */
std::vector<LayerFreeze> threeLayers (double sampleRate)
{
    std::vector<LayerFreeze> layers;
    // Layers 0, 1 and 3 are used and 2 is left out, so a layer's index can differ from its place
    // in the list. The lengths of 6000, 5000 and 2600 frames differ too; the longest sets the
    // length of the stream.
    layers.push_back (layerFreeze (0, makeRecord (sampleRate, 6000, sine (440.0, sampleRate, 2.5f), 1234.0625, 77u, 0x1234abcdull)));
    // The channels differ in level, sign and frequency, so they cannot be stored as one. 0.1 + 0.2
    // is a double just above 0.3 that a short decimal text would lose, and the seed and id lie
    // beyond the signed ranges.
    layers.push_back (layerFreeze (1, makeRecord (sampleRate, 5000, [] (int channel, int i)
    {
        return (channel == 0 ? 0.3f : -0.2f) * (float) std::sin (0.01 * i * (channel + 1));
    }, 0.1 + 0.2, 0xfffffffeu, 0xffffffffffffffffull)));
    layers.push_back (layerFreeze (3, makeRecord (sampleRate, 2600, sine (1000.0, sampleRate, 0.5f), 17.0, 1u, 9u)));
    return layers;
}
} // namespace

TEST (SavedFreezeWriter, TitlesAndLayerLists)
{
    // At least four digits, padded with zeros: 7 gives 0007, while 12345 is not cut. Negative
    // numbers count as 0.
    const std::pair<int, const char*> titles[] = { { 7, "FREEZE 0007" }, { 0, "FREEZE 0000" }, { -3, "FREEZE 0000" },
                                                   { 12345, "FREEZE 12345" }, { 9999, "FREEZE 9999" } };
    for (const auto& [number, text] : titles)
        EXPECT_EQ (freezeTitle (number), text) << number;

    // Bit n stands for layer n, shown one higher: 0b1101 has bits 0, 2 and 3, hence "1 3 4". 0x30
    // has bits 4 and 5 alone, which belong to no layer, hence an empty text.
    const std::pair<int, const char*> lists[] = { { 0, "" }, { 1, "1" }, { 0b1101, "1 3 4" }, { 15, "1 2 3 4" }, { 0x30, "" } };
    for (const auto& [mask, text] : lists)
        EXPECT_EQ (layerListText (mask), text) << mask;
}

TEST (SavedFreezeWriter, ASlotAndASetAreStandardFlacThatTheReferenceToolsAccept)
{
    FolderFixture f;
    SavedFreezeInfo slot, set;
    // Layer index 2 appears as FREEZE 3 in the COMMENT expected below. Both channels of the sine
    // are equal, which is why the slot is expected to have one channel.
    ASSERT_EQ (save (f, { layerFreeze (2, makeRecord (rate, 4800, sine (440.0, rate, 0.5f), 100.0, 5u, 6u)) }, slotKind, &slot), "");
    ASSERT_EQ (save (f, threeLayers (rate), setKind, &set), "");

    EXPECT_EQ (slot.file.getFileName(), "FREEZE 0001.flac");
    EXPECT_EQ (set.file.getFileName(), "FREEZE 0002.flac");

    for (const auto& [info, channels, comment] : { std::make_tuple (slot, "1", "Morvane FX freeze: FREEZE 3"),
                                                   std::make_tuple (set, "4", "Morvane FX freeze set: FREEZE 1 2 4") })
    {
        const auto path = info.file.getFullPathName();
        // flac -t decodes the whole stream and compares it with its check sums without writing a
        // file; -s keeps it quiet unless something fails.
        const auto test = runTool ({ "flac", "-t", "-s", path });
        EXPECT_EQ (test.exitCode, 0) << test.output;

        const auto list = runTool ({ "metaflac", "--list", path });
        ASSERT_EQ (list.exitCode, 0) << list.output;
        EXPECT_TRUE (list.output.contains ("type: 0 (STREAMINFO)"));
        EXPECT_TRUE (list.output.contains ("bits-per-sample: 24"));
        EXPECT_TRUE (list.output.contains (juce::String ("channels: ") + channels));
        EXPECT_TRUE (list.output.contains ("sample_rate: 48000 Hz"));
        EXPECT_TRUE (list.output.contains ("vendor string: Morvane FX"));
        EXPECT_TRUE (list.output.contains ("comments: 5"));
        EXPECT_TRUE (list.output.contains ("TITLE=" + info.title));
        EXPECT_TRUE (list.output.contains ("ENCODER=Morvane FX 1.0.0"));
        // The line break pins the end of the comment: without a preset name nothing may follow the
        // layer numbers.
        EXPECT_TRUE (list.output.contains (juce::String ("COMMENT=") + comment + "\n"));
        EXPECT_TRUE (list.output.contains ("MFX_FREEZE=<MFXFreeze version=\"1\""));
        EXPECT_FALSE (list.output.contains ("PADDING"));
        // Exactly one comment block, and it closes the metadata.
        EXPECT_EQ (list.output.indexOf ("VORBIS_COMMENT"), list.output.lastIndexOf ("VORBIS_COMMENT"));
        EXPECT_TRUE (list.output.fromFirstOccurrenceOf ("VORBIS_COMMENT)", false, false).trimStart().startsWith ("is last: true"));

        // TITLE, DATE, ENCODER, COMMENT, MFX_FREEZE, in this order.
        const auto tags = runTool ({ "metaflac", "--export-tags-to=-", path }).output;
        juce::StringArray keys;
        // The name ends at the first "=" because the values, such as the XML in MFX_FREEZE,
        // contain more of them.
        for (const auto& line : juce::StringArray::fromLines (tags))
            if (line.containsChar ('='))
                keys.add (line.upToFirstOccurrenceOf ("=", false, false));
        EXPECT_EQ (keys.joinIntoString (","), "TITLE,DATE,ENCODER,COMMENT,MFX_FREEZE");
        EXPECT_TRUE (juce::Time::fromISO8601 (runTool ({ "metaflac", "--show-tag=DATE", path }).output
                                                  .fromFirstOccurrenceOf ("=", false, false).trim()).toMilliseconds()
                     - info.saved < 2000);
    }
}

TEST (SavedFreezeWriter, ReadsBackTheSameSamplesSeedHandOverRateAndTitles)
{
    FolderFixture f;
    const double oddRate = 47999.123456789; // only the bit pattern keeps every digit
    const auto layers = threeLayers (oddRate);
    SavedFreezeInfo written;
    ASSERT_EQ (save (f, layers, setKind, &written, "Glass Pad*", "User presets"), "");

    EXPECT_EQ (written.title, "FREEZE 0001");
    EXPECT_EQ (written.number, 1);
    EXPECT_TRUE (written.set);
    EXPECT_EQ (written.layerMask, 0b1011);
    EXPECT_EQ (written.layerCount, 3);
    EXPECT_EQ (written.preset, "Glass Pad*");
    EXPECT_EQ (written.category, "User presets");
    // The FLAC header holds a whole number of hertz here, so 47999.123456789 becomes 47999; the
    // exact rate has to be kept apart from it, as the check of back.sampleRate below demands.
    EXPECT_EQ (written.flacSampleRate, 47999.0);
    EXPECT_NEAR (written.seconds, 6000.0 / oddRate, 1.0e-6);
    EXPECT_NEAR ((double) written.saved, (double) juce::Time::currentTimeMillis(), 5000.0);

    std::unique_ptr<juce::XmlElement> xml;
    SavedFreezeInfo info;
    ASSERT_TRUE (readSavedFreezeInfo (written.file, info, &xml));
    // The mono layer takes one channel, so the stereo layer starts at channel 1 and the last at 3.
    const int firsts[] = { 0, 1, 3 }, channelCounts[] = { 1, 2, 1 };
    int index = 0;
    for (auto* layer : xml->getChildWithTagNameIterator ("Layer"))
    {
        EXPECT_EQ (layer->getIntAttribute ("first"), firsts[index]);
        EXPECT_EQ (layer->getIntAttribute ("channels"), channelCounts[index]);
        ++index;
    }
    // Without this count the loop would also pass for a description that has no Layer element.
    EXPECT_EQ (index, 3);
    EXPECT_EQ (runTool ({ "metaflac", "--show-tag=COMMENT", written.file.getFullPathName() }).output.trim(),
               "COMMENT=Morvane FX freeze set: FREEZE 1 2 4, preset Glass Pad*");

    std::vector<LayerFreeze> loaded;
    ASSERT_EQ (readSavedFreezeLayers (written.file, loaded, info), "");
    ASSERT_EQ (loaded.size(), layers.size());

    for (size_t k = 0; k < layers.size(); ++k)
    {
        const auto& original = layers[k].record;
        const auto& back = loaded[k].record;
        EXPECT_EQ (loaded[k].layer, layers[k].layer);
        EXPECT_EQ (back.count, original.count);
        EXPECT_EQ (back.seed, original.seed);
        EXPECT_EQ (back.id, original.id);
        EXPECT_EQ (back.handover, original.handover);       // exactly, bit for bit
        EXPECT_EQ (back.sampleRate, oddRate);

        // 24-bit precision of the stored value, scaled back by the layer's gain (2.5 for the loud one).
        const float gain = std::max (1.0f, original.samples.getMagnitude (0, original.count));
        float worst = 0.0f;
        // Both channels are compared for mono layers too, so the one stored channel must come back
        // in both.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < original.count; ++i)
                worst = std::max (worst, std::abs (back.samples.getSample (channel, i) - original.samples.getSample (channel, i)));
        // 8388608 is 2^23, the steps of a 24-bit sample on one side of zero. One and a half steps
        // are allowed, widened by the gain: for 2.5 that is 3.75 / 8388608, about 4.5e-7.
        EXPECT_LT (worst, gain * 1.5f / 8388608.0f) << k;
        EXPECT_NEAR (back.samples.getMagnitude (0, back.count), original.samples.getMagnitude (0, original.count), gain * 1.0e-6f) << k;
    }
}

TEST (SavedFreezeWriter, FourStereoLayersFillEightChannelsAndSilenceFollowsAShortLayer)
{
    FolderFixture f;
    std::vector<LayerFreeze> layers;
    // Lengths of 3000, 4000, 5000 and 6000 frames. The right channel is the left one inverted, so
    // no layer can be folded to mono, and 4 x 2 channels reach the limit of 8 that a FLAC stream
    // has.
    for (int layer = 0; layer < 4; ++layer)
        layers.push_back (layerFreeze (layer, makeRecord (rate, 3000 + 1000 * layer, [layer] (int channel, int i)
        {
            return 0.1f * (float) (layer + 1) * (channel == 0 ? 1.0f : -1.0f) * (float) std::sin (0.02 * i);
        })));

    SavedFreezeInfo info;
    ASSERT_EQ (save (f, layers, setKind, &info), "");
    EXPECT_TRUE (runTool ({ "metaflac", "--show-channels", info.file.getFullPathName() }).output.trim() == "8");
    EXPECT_EQ (runTool ({ "metaflac", "--show-total-samples", info.file.getFullPathName() }).output.trim(), "6000");

    std::vector<LayerFreeze> loaded;
    ASSERT_EQ (readSavedFreezeLayers (info.file, loaded, info), "");
    ASSERT_EQ (loaded.size(), 4u);
    EXPECT_EQ (loaded[0].record.count, 3000);   // its own length, not the stream's
    EXPECT_NEAR (loaded[3].record.samples.getSample (1, 100), layers[3].record.samples.getSample (1, 100), 1.0e-6f);
}

TEST (SavedFreezeWriter, RefusesWhatItCannotWriteAndLeavesNoFile)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const auto tone = sine (440.0, rate, 0.5f);

    struct Case { const char* name; std::vector<LayerFreeze> layers; const char* error; };
    std::vector<Case> cases;
    cases.push_back ({ "no layer", {}, "Nothing is frozen" });
    // A record with no frames or a layer index above 3 does not count as frozen, so these two
    // cases give the message of an empty list.
    cases.push_back ({ "empty record", { layerFreeze (0, makeRecord (rate, 0, tone)) }, "Nothing is frozen" });
    cases.push_back ({ "layer index 4", { layerFreeze (4, makeRecord (rate, 3000, tone)) }, "Nothing is frozen" });
    cases.push_back ({ "44.1 and 48 kHz", { layerFreeze (0, makeRecord (44100.0, 3000, tone)), layerFreeze (1, makeRecord (rate, 3000, tone)) },
                       "The layers have different sample rates" });
    cases.push_back ({ "700 kHz", { layerFreeze (0, makeRecord (700000.0, 3000, tone)) }, "Cannot write this layer" });
    cases.push_back ({ "7999 Hz", { layerFreeze (0, makeRecord (7999.0, 3000, tone)) }, "Cannot write this layer" });
    cases.push_back ({ "unknown rate", { layerFreeze (0, makeRecord (0.0, 3000, tone)) }, "Cannot write this layer" });
    // Comparisons with NaN are false, so a check of the form "rate < low || rate > high" would let
    // it through; it has to be turned away explicitly.
    cases.push_back ({ "rate not a number", { layerFreeze (0, makeRecord (nan, 3000, tone)) }, "Cannot write this layer" });
    cases.push_back ({ "infinite rate", { layerFreeze (0, makeRecord (infinity, 3000, tone)) }, "Cannot write this layer" });
    cases.push_back ({ "hand-over not a number", { layerFreeze (0, makeRecord (rate, 3000, tone, nan)) }, "Cannot write this layer" });
    cases.push_back ({ "infinite hand-over", { layerFreeze (0, makeRecord (rate, 3000, tone, -infinity)) }, "Cannot write this layer" });

    for (const auto& c : cases)
    {
        FolderFixture f;
        EXPECT_EQ (save (f, c.layers), c.error) << c.name;
        EXPECT_TRUE (f.files().isEmpty()) << c.name;
    }
}

TEST (SavedFreezeWriter, SamplesThatAreNotNumbersAreWrittenAsSilence)
{
    FolderFixture f;
    auto record = makeRecord (rate, 4000, sine (440.0, rate, 0.5f));
    record.samples.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    record.samples.setSample (1, 20, std::numeric_limits<float>::infinity());
    record.samples.setSample (1, 30, -std::numeric_limits<float>::infinity());

    SavedFreezeInfo info;
    ASSERT_EQ (save (f, { layerFreeze (0, record) }, slotKind, &info), "");
    EXPECT_EQ (runTool ({ "flac", "-t", "-s", info.file.getFullPathName() }).exitCode, 0);

    std::vector<LayerFreeze> loaded;
    ASSERT_EQ (readSavedFreezeLayers (info.file, loaded, info), "");
    const auto& back = loaded.front().record;
    EXPECT_EQ (back.samples.getSample (0, 10), 0.0f);
    EXPECT_EQ (back.samples.getSample (1, 20), 0.0f);
    EXPECT_EQ (back.samples.getSample (1, 30), 0.0f);
    // An infinite sample must not enter the search for the peak: the gain would become infinite
    // and the remaining samples would vanish. The neighbour's unchanged value shows that it did
    // not.
    EXPECT_NEAR (back.samples.getSample (0, 11), record.samples.getSample (0, 11), 1.0e-6f); // gain stayed 1
}

TEST (SavedFreezeWriter, NumbersFollowTheLargestListedAndSkipTakenNames)
{
    FolderFixture f;
    const std::vector<LayerFreeze> one { layerFreeze (0, makeRecord (rate, 3000, sine (440.0, rate, 0.5f))) };
    SavedFreezeInfo info;

    // Saved freezes numbered 3 and 7 (renamed on disk), and a plain "FREEZE 0008.flac" that is no freeze.
    for (int number : { 3, 7 })
    {
        ASSERT_EQ (save (f, one, slotKind, &info), "");
        // The number is changed in the description and the file then gets a name of another form,
        // so the count must come from the description and not from "FREEZE nnnn" names.
        ASSERT_TRUE (testsupport::rewriteDescription (info.file, [number] (juce::XmlElement& e) { e.setAttribute ("number", number); }));
        ASSERT_TRUE (info.file.moveFileTo (f.folder.folder.getChildFile ("Saved " + juce::String (number) + ".flac")));
    }
    ASSERT_TRUE (f.folder.folder.getChildFile ("FREEZE 0008.flac").replaceWithText ("not a freeze"));

    // 7 is the largest number listed, so 8 would be next; its name is taken by the text file, and
    // 9 follows.
    ASSERT_EQ (save (f, one, slotKind, &info), "");
    EXPECT_EQ (info.title, "FREEZE 0009");
    EXPECT_EQ (info.number, 9);

    // A foreign number far out of range does not push the count to its end.
    ASSERT_TRUE (testsupport::rewriteDescription (info.file, [] (juce::XmlElement& e) { e.setAttribute ("number", 2147483647); }));
    // One more than 2147483647 would overflow an int, so a number this large must be left out
    // before the next is worked out.
    ASSERT_EQ (save (f, one, slotKind, &info), "");
    EXPECT_EQ (info.title, "FREEZE 0010") << "7 is the largest number counted; 8 and 9 are taken names";
    EXPECT_EQ (info.number, 10);
}

TEST (SavedFreezeWriter, ATitleTakenAgainAndAgainIsNumbered)
{
    FolderFixture f;
    ASSERT_TRUE (f.folder.folder.createDirectory());
    juce::StringArray titles, names;

    for (int i = 0; i < 4; ++i)
    {
        juce::File file;
        juce::String title;
        // This picks a free name and creates nothing. The file has to be created before the next
        // round, or the same name would come back.
        ASSERT_TRUE (makeUniqueFreezeFile (file, f.folder.folder, "Glass Pad", {}, title));
        ASSERT_TRUE (file.create());
        titles.add (title);
        names.add (file.getFileName());
    }

    EXPECT_EQ (titles.joinIntoString ("|"), "Glass Pad|Glass Pad (2)|Glass Pad (3)|Glass Pad (4)");
    EXPECT_EQ (names.joinIntoString ("|"), "Glass Pad.flac|Glass Pad (2).flac|Glass Pad (3).flac|Glass Pad (4).flac");

    // The file being renamed does not count as taken, also when named through another path to it.
    juce::File file;
    juce::String title;
    const auto viaDots = juce::File (f.folder.folder.getFullPathName() + "/../Saved Freezes/Glass Pad (2).flac");
    // Glass Pad.flac belongs to another file, but (2) is the one being renamed, so it may keep its
    // number instead of moving on to (5).
    ASSERT_TRUE (makeUniqueFreezeFile (file, f.folder.folder, "Glass Pad", viaDots, title));
    EXPECT_EQ (title, "Glass Pad (2)");

    // Names differ by letter case on Linux: "glass pad.flac" is another, free name.
    ASSERT_TRUE (makeUniqueFreezeFile (file, f.folder.folder, "glass pad", {}, title));
    EXPECT_EQ (file.getFileName(), "glass pad.flac");
}

TEST (SavedFreezeWriter, ATitleCannotLeadOutOfTheFolder)
{
    FolderFixture f;
    ASSERT_TRUE (f.folder.folder.createDirectory());
    // The two bytes are one letter in UTF-8, so 300 letters take 600 bytes, more than the 255 that
    // Linux file systems usually allow for a name.
    const juce::String longTitle = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 300);

    // Characters that a file name may not hold are dropped; if the rest is empty or starts with a
    // dot, FREEZE goes in front. "../x" becomes "..x" without the slash and then "FREEZE..x".
    const std::pair<juce::String, juce::String> cases[] = {
        { "../x", "FREEZE..x.flac" },          // slashes go, and a leading "." is never left
        { "../../etc/passwd", "FREEZE....etcpasswd.flac" },
        { "/abs", "abs.flac" },
        { "~x", "~x.flac" },                   // a file named "~x", not a home folder
        { "~", "~.flac" },
        { ".hidden", "FREEZE.hidden.flac" },
        { "..", "FREEZE...flac" },
        { "", "FREEZE.flac" },
        { "   ", "FREEZE.flac" },
        { " a:b*c?\"<>| ", "abc.flac" },
        { juce::String ("line\nbreak\ttab"), "linebreaktab.flac" },
    };

    for (const auto& [title, expected] : cases)
    {
        juce::File file;
        juce::String titleOut;
        ASSERT_TRUE (makeUniqueFreezeFile (file, f.folder.folder, title, {}, titleOut)) << title;
        EXPECT_EQ (file.getFileName(), expected) << title;
        // The cleaning applies to the file name; the title comes back unchanged, slashes and
        // blanks included.
        EXPECT_EQ (titleOut, title);
        EXPECT_TRUE (platform::isSameFile (file.getParentDirectory(), f.folder.folder)) << title;

        // And writing it puts the file there, nowhere else.
        EXPECT_EQ (fxfiles::writeFileAtomically (file, juce::MemoryBlock ("x", 1), fxfiles::ExistingTarget::keep), "") << title;
        EXPECT_TRUE (file.existsAsFile()) << title;
        // Needed because several titles give the same name: "" and "   " both become FREEZE.flac,
        // and the second would get a (2) if the first were still there.
        file.deleteFile();
    }

    // A title far longer than a Linux file name may be still gives a name that can be written.
    juce::File file;
    juce::String titleOut;
    ASSERT_TRUE (makeUniqueFreezeFile (file, f.folder.folder, longTitle, {}, titleOut));
    // The limit covers ".flac" as well: 195 bytes remain for the name, which is room for 97 of
    // these two-byte letters.
    EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 200u);
    // Fails if the cut goes through the middle of a letter, since half a letter is not part of the
    // title.
    EXPECT_TRUE (longTitle.startsWith (file.getFileNameWithoutExtension()));
    EXPECT_EQ (fxfiles::writeFileAtomically (file, juce::MemoryBlock ("x", 1), fxfiles::ExistingTarget::keep), "");
}

TEST (SavedFreezeWriter, WhenEveryNameIsTakenNothingIsOverwritten)
{
    FolderFixture f;
    const auto& folder = f.folder.folder;
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Pad.flac").create());
    for (int n = 2; n <= maxNameSuffix; ++n)
        ASSERT_TRUE (folder.getChildFile ("Pad (" + juce::String (n) + ").flac").create());

    juce::File file;
    juce::String title;
    EXPECT_FALSE (makeUniqueFreezeFile (file, folder, "Pad", {}, title));
    EXPECT_EQ (file, juce::File());

    // The writer at the end of its numbers: a clear error, the existing file untouched.
    const std::vector<LayerFreeze> one { layerFreeze (0, makeRecord (rate, 3000, sine (440.0, rate, 0.5f))) };
    SavedFreezeInfo info;
    ASSERT_EQ (save (f, one, slotKind, &info), "");
    // With maxFreezeNumber - 1 listed, one number is left, and its name is occupied just below.
    // The Pad files do not count, as they are empty and no freezes.
    ASSERT_TRUE (testsupport::rewriteDescription (info.file, [] (juce::XmlElement& e) { e.setAttribute ("number", maxFreezeNumber - 1); }));
    const auto last = folder.getChildFile (freezeTitle (maxFreezeNumber) + ".flac");
    ASSERT_TRUE (last.replaceWithText ("keep me"));

    EXPECT_EQ (save (f, one), "No free file name in " + folder.getFullPathName());
    EXPECT_EQ (last.loadFileAsString(), "keep me");
}
