/*
 * Saves frozen layers to files and loads them back, through the processor and through the
 * fxfreezes reader and writer. The usual path is to freeze a tone on a source processor, save it,
 * load the file into a second processor and compare switches, stored records and rendered level. A
 * loaded freeze first sits in storedFreezes and reaches the engine later, so the checks right
 * after a load look at the store and the checks on sound come after rendering. Layer arguments
 * count from 0 and mask bit 0 is layer 1, while the list of loaded layers counts from 1. A
 * TemporaryHome is declared first in each test, before the processors that save into it.
 */
#include <gtest/gtest.h>

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeReader.h"
#include "support/FrozenLayers.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/Spectrum.h"
#include "support/TemporaryHome.h"

#include <cmath>

using testsupport::ProcessorHarness;
using testsupport::amplitudeAfter;
using testsupport::freezeTone;
using testsupport::freezeValue;
using testsupport::plainHost;
using testsupport::silence;
using testsupport::tone;
using testsupport::amplitudeAt;
using testsupport::decibels;

namespace
{
// Saves the layers whose bits are set in mask and returns the file written. It uses EXPECT because
// ASSERT cannot return from a function that has a result, so after a failed save the caller
// carries on with whatever info.file holds.
juce::File saveLayers (MorvaneFXProcessor& p, int mask, int kind)
{
    juce::String error;
    fxfreezes::SavedFreezeInfo info;
    p.saveFrozenLayers (error, mask, kind, &info);
    EXPECT_EQ (error, "");
    return info.file;
}
} // namespace

// A save takes the layers that are both in the mask and frozen. With layers 1 and 3 frozen, mask
// 0b0010 leaves nothing and is an error, while 0b1111 gives 0b0101.
TEST (SavedFreezes, SavesTheFrozenLayersAsASlotOrASet)
{
    TemporaryHome home;
    auto host = plainHost (48000.0);
    juce::String error;
    fxfreezes::SavedFreezeInfo info;

    (*host)->saveFrozenLayers (error, 15, fxfreezes::setKind, &info);
    EXPECT_EQ (error, "Nothing is frozen");
    // A refused save leaves no trace on disk, not even the folder.
    EXPECT_FALSE ((*host)->freezeFolder.folder.exists());

    // Indices 0 and 2 are bits 0 and 2 of the mask, so 0b0101 is the most a save can hold from
    // here on.
    freezeTone (*host, 0, 440.0);
    freezeTone (*host, 2, 660.0);

    (*host)->saveFrozenLayers (error, 0b0010, fxfreezes::slotKind, &info);
    EXPECT_EQ (error, "Nothing is frozen") << "layer 2 holds nothing";

    (*host)->saveFrozenLayers (error, 0b0001, fxfreezes::slotKind, &info);
    ASSERT_EQ (error, "");
    // Two saves were refused before this one and took no number, so the count starts at 1. Slots
    // and sets share the numbering, which makes the set below 0002.
    EXPECT_EQ (info.title, "FREEZE 0001");
    EXPECT_FALSE (info.set);
    EXPECT_EQ (info.layerMask, 0b0001);
    EXPECT_TRUE (info.file.isAChildOf (getDataFolder().getChildFile ("Saved Freezes")));

    (*host)->saveFrozenLayers (error, 0b1111, fxfreezes::setKind, &info);
    ASSERT_EQ (error, "");
    EXPECT_EQ (info.title, "FREEZE 0002");
    EXPECT_TRUE (info.set);
    // The mask records what was written, not the 0b1111 that was asked for.
    EXPECT_EQ (info.layerMask, 0b0101);

    // The file holds what the layers play: their seeds, ids, hand-overs and the engine's rate.
    std::vector<fxfreezes::LayerFreeze> layers;
    // The reader returns its error as text, empty on success, and fills both the layers and the
    // info.
    ASSERT_EQ (fxfreezes::readSavedFreezeLayers (info.file, layers, info), "");
    ASSERT_EQ (layers.size(), 2u);
    for (const auto& layer : layers)
    {
        // The engine's own record is the yardstick: layer.layer is the index the file gives, and
        // the copy fails if that layer plays nothing.
        FreezeRecord playing;
        ASSERT_TRUE (internals (**host).freezeEngine.copyLayerFreeze (layer.layer, playing));
        EXPECT_EQ (layer.record.id, playing.id);
        EXPECT_EQ (layer.record.seed, playing.seed);
        EXPECT_EQ (layer.record.handover, playing.handover);
        EXPECT_EQ (layer.record.count, playing.count);
        EXPECT_EQ (layer.record.sampleRate, 48000.0);
    }
}

// One 48 kHz file is loaded into processors at three rates. The level has to stay within 1 dB of
// the source and the tone has to stay at 440 Hz.
TEST (SavedFreezes, ALoadedFreezePlaysTheSavedSoundAlsoAtAnotherRate)
{
    TemporaryHome home;
    auto source = plainHost (48000.0);
    freezeTone (*source, 0, 440.0);
    const float saved = amplitudeAfter (*source, 440.0);
    // Guards the comparisons below: a ratio to a near-silent source would say nothing.
    ASSERT_GT (saved, 0.1f);
    const auto file = saveLayers (**source, 0b0001, fxfreezes::slotKind);

    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        auto host = plainHost (rate);
        juce::String error;
        // The target -1 puts a slot back on the layer it was saved from, here index 0, which is
        // reported as 1.
        juce::Array<int> loaded;
        (*host)->loadSavedFreeze (error, file, -1, &loaded);
        ASSERT_EQ (error, "") << rate;
        EXPECT_EQ (loaded, juce::Array<int> ({ 1 })) << rate;
        EXPECT_EQ (freezeValue (**host, 0), 1.0f) << rate;

        // The cast comes before the division, so this is half a second in whole samples: 22050 at
        // 44.1 kHz, 48000 at 96 kHz.
        host->renderFunction ((int) rate / 2, silence); // fade in
        const float level = amplitudeAfter (*host, 440.0);
        EXPECT_NEAR (decibels (level / saved), 0.0f, 1.0f) << rate;
        // The same pitch: played at the wrong rate the tone would sit at 440 x 48000 / rate.
        if (rate != 48000.0)
        {
            // At 48 kHz this frequency would be 440 Hz itself, hence the condition. The limit of 5
            // % is 26 dB below the tone.
            EXPECT_LT (amplitudeAfter (*host, 440.0 * 48000.0 / rate), 0.05f * level) << rate;
        }
        // An id of 0 stands for a layer that plays no freeze.
        EXPECT_NE (internals (**host).freezeEngine.playingFreezeId (0), 0u) << rate;
    }
}

// The set holds layers 1 and 3, the slot layer 1. The receiving host has its own freeze on layer
// 2, which the set must remove although it has nothing to put there.
TEST (SavedFreezes, ASetReplacesEveryLayerAndASlotGoesOntoTheLayerChosen)
{
    TemporaryHome home;
    auto source = plainHost (48000.0);
    freezeTone (*source, 0, 300.0);
    freezeTone (*source, 2, 700.0);
    const auto set = saveLayers (**source, 0b1111, fxfreezes::setKind);
    const auto slot = saveLayers (**source, 0b0001, fxfreezes::slotKind);

    auto host = plainHost (48000.0);
    freezeTone (*host, 1, 500.0);
    // Shows that 500 Hz can be heard before the load, so that its absence afterwards is the set's
    // doing.
    ASSERT_GT (amplitudeAfter (*host, 500.0), 0.1f);

    juce::String error;
    juce::Array<int> loaded;
    (*host)->loadSavedFreeze (error, set, -1, &loaded);
    ASSERT_EQ (error, "");
    EXPECT_EQ (loaded, juce::Array<int> ({ 1, 3 }));
    // Layer 2 goes from on to off. A layer that the set leaves out is switched off, not left
    // alone.
    const float expected[] = { 1.0f, 0.0f, 1.0f, 0.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (freezeValue (**host, layer), expected[layer]) << layer;
    // Nothing has been rendered since the load, so the new freeze is still in the store. Layer 2
    // has no entry there.
    EXPECT_NE (internals (**host).storedFreezes[0], nullptr);
    EXPECT_EQ (internals (**host).storedFreezes[1], nullptr);

    // Half a second for the new freezes to fade in and the old one to fade out, before the levels
    // are measured.
    host->renderFunction (24000, silence);
    EXPECT_GT (amplitudeAfter (*host, 300.0), 0.1f);
    EXPECT_GT (amplitudeAfter (*host, 700.0), 0.1f);
    EXPECT_LT (amplitudeAfter (*host, 500.0), 0.001f);

    // A set cannot go onto one chosen layer: nothing happens, nothing is said.
    (*host)->loadSavedFreeze (error, set, 3, &loaded);
    EXPECT_EQ (error, "");
    // The list still held 1 and 3 from the load before, so finding it empty shows that the call
    // clears it even when it does nothing.
    EXPECT_TRUE (loaded.isEmpty());
    EXPECT_EQ (freezeValue (**host, 3), 0.0f);

    // The slot of layer 1 onto layer 4; the other layers stay as they are.
    (*host)->loadSavedFreeze (error, slot, 3, &loaded);
    EXPECT_EQ (error, "");
    EXPECT_EQ (loaded, juce::Array<int> ({ 4 }));
    // Compared with the array above, layer 4 is the one that changed.
    const float afterSlot[] = { 1.0f, 0.0f, 1.0f, 1.0f };
    for (int layer = 0; layer < 4; ++layer)
        EXPECT_EQ (freezeValue (**host, layer), afterSlot[layer]) << layer;
    host->renderFunction (24000, silence);
    EXPECT_NE (internals (**host).freezeEngine.playingFreezeId (3), 0u);
}

// Loads into a processor that has not been prepared. The freeze has to wait in the store, can be
// saved from there, and starts once prepareToPlay has run.
TEST (SavedFreezes, ALoadBeforePreparationWaitsForIt)
{
    TemporaryHome home;
    auto source = plainHost (48000.0);
    freezeTone (*source, 0, 440.0);
    const float saved = amplitudeAfter (*source, 440.0);
    const auto file = saveLayers (**source, 0b0001, fxfreezes::slotKind);

    MorvaneFXProcessor fresh;
    juce::String error;
    // The slot was saved from layer 1 and goes onto layer 2. The list of loaded layers is
    // optional, so a null pointer is passed.
    fresh.loadSavedFreeze (error, file, 1, nullptr);
    ASSERT_EQ (error, "");
    ASSERT_NE (internals (fresh).storedFreezes[1], nullptr);
    // The waiting record keeps the rate it was captured at, as this processor has no rate of its
    // own yet.
    EXPECT_EQ (internals (fresh).storedFreezes[1]->sampleRate, 48000.0);
    EXPECT_FALSE (internals (fresh).freezeEngine.layers[1].pendingInstall.load()) << "no engine to hand it to yet";

    // Saving now takes the freeze waiting for its layer.
    fxfreezes::SavedFreezeInfo info;
    fresh.saveFrozenLayers (error, 0b0010, fxfreezes::slotKind, &info);
    ASSERT_EQ (error, "");
    // The new file names layer 2, where the freeze waits now, and not layer 1, which it came from.
    EXPECT_EQ (info.layerMask, 0b0010);
    std::vector<fxfreezes::LayerFreeze> layers;
    ASSERT_EQ (fxfreezes::readSavedFreezeLayers (info.file, layers, info), "");
    // The id survives load and save, so the file made from the store is still the same freeze.
    EXPECT_EQ (layers.front().record.id, internals (fresh).storedFreezes[1]->id);

    // Prepared at another rate, it plays.
    ProcessorHarness host (44100.0, 512);
    // The harness's own processor is destroyed before the new one is built, and the new one gets
    // its file before prepareToPlay. That order is what this part tests.
    host.processor.reset();
    host.processor.reset (new MorvaneFXProcessor());
    host->loadSavedFreeze (error, file, 1, nullptr);
    internals (*host).freezeEngine.useWorkers = false;
    host->prepareToPlay (44100.0, 512);
    // The source came from a plain host, which has limiter and reverb off. They go off here too,
    // or the two levels could not be compared.
    host.set ("limiterOn", 0.0f);
    host.set ("reverbOn", 0.0f);
    host.set ("fade", 0.1f);
    host.renderFunction (22050, silence);
    EXPECT_NEAR (decibels (amplitudeAfter (host, 440.0) / saved), 0.0f, 1.0f);
}

// Each bad file has to give its exact message and leave switches, store and engine as they were.
// One host with a playing layer goes through the whole table, so damage done by an early case
// would show in the later ones.
TEST (SavedFreezes, ADamagedOrForeignFileIsRefusedAndChangesNothing)
{
    TemporaryHome home;
    const auto folder = home.dataHome().getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    // The writer works on this folder directly, so the valid files are made without a processor.
    fxfreezes::FreezeFolder freezes (folder);

    // A valid slot at 8 kHz to start from; each case spoils one thing of a copy.
    auto make = [&] (const juce::String& name, int samples, const std::function<void (juce::XmlElement&)>& spoil)
    {
        juce::String error;
        fxfreezes::SavedFreezeInfo info;
        // The sample count sets the length at 8 kHz: 4000 is half a second, 80000 is ten seconds.
        fxfreezes::writeSavedFreeze (error, freezes, { testsupport::layerFreeze (0, testsupport::makeRecord (8000.0, samples,
                                     testsupport::sine (440.0, 8000.0, 0.5f))) }, fxfreezes::slotKind, {}, {}, &info);
        EXPECT_EQ (error, "");
        const auto file = folder.getChildFile (name);
        // The messages quote the file's name, so each file is renamed to the name its case
        // expects.
        EXPECT_TRUE (info.file.moveFileTo (file));
        // An empty function tests as false, so passing {} leaves the file valid.
        if (spoil)
        {
            EXPECT_TRUE (testsupport::rewriteDescription (file, spoil));
        }
        return file;
    };

    // A valid file of half a second, changed byte by byte.
    auto spoilBytes = [&] (const juce::String& name, const std::function<void (juce::MemoryBlock&)>& spoil,
                           const std::function<void (juce::XmlElement&)>& describe = {})
    {
        // The description is changed before the bytes. A case can thus give the description the
        // same rate as the forged stream header, so that the two agree.
        const auto file = make (name, 4000, describe);
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        spoil (bytes);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    // Keeps the leading part of the file. The inner function captures by value because it runs
    // after cutAt has returned.
    const auto cutAt = [] (double fraction) { return [=] (juce::MemoryBlock& b) { b.setSize ((size_t) (fraction * (double) b.getSize())); }; };
    // STREAMINFO's body starts after "fLaC" and the block's header: rate (20 bits), channels - 1 (3), bits - 1 (5),
    // total samples (36).
    const auto streamClaims = [] (std::uint32_t rate, int channels, std::uint64_t samples)
    {
        return [=] (juce::MemoryBlock& b)
        {
            // Bytes 0 to 9 of the body are the block and frame size limits. The rate starts at
            // byte 10, so those limits stay as they were.
            auto* info = static_cast<std::uint8_t*> (b.getData()) + 8;
            // The sample size is spread over two bytes that are overwritten below, so it is read
            // first and put back. For 24 bits the stored 23 is a 1 in byte 12 and 0111 in byte 13.
            const int bitsMinus1 = ((info[12] & 1) << 4) | (info[13] >> 4);
            // Worked through for 768000, which is 0xBB800: bytes 10 and 11 become 0xBB and 0x80,
            // and the last four bits, 0, go to the top of byte 12. Eight channels add 7 shifted
            // left by one, 0x0E.
            info[10] = (std::uint8_t) (rate >> 12);
            info[11] = (std::uint8_t) (rate >> 4);
            info[12] = (std::uint8_t) (((rate & 0x0f) << 4) | (std::uint32_t) (((channels - 1) << 1) | (bitsMinus1 >> 4)));
            info[13] = (std::uint8_t) (((bitsMinus1 & 0x0f) << 4) | (int) ((samples >> 32) & 0x0f));
            // The low 32 bits go in with the highest byte first. 7680000 is 0x00753000 and becomes
            // 00 75 30 00.
            for (int i = 0; i < 4; ++i)
                info[14 + i] = (std::uint8_t) (samples >> (24 - 8 * i));
        };
    };

    // Ten seconds exactly, the longest that loads. The table has the same file with one more
    // sample, 80001, which is refused.
    const auto tenSeconds = make ("ten seconds.flac", 80000, {});
    const auto noId = make ("no id.flac", 4000, [] (juce::XmlElement& e) { e.getChildByName ("Layer")->removeAttribute ("id"); });
    const auto junk = folder.getChildFile ("junk.flac");
    ASSERT_TRUE (junk.replaceWithText ("not a freeze"));

    struct Case { juce::File file; juce::String error; };
    // Makes a function that overwrites one attribute of the Layer element and leaves the rest
    // valid.
    const auto layer = [] (const char* name, const juce::String& value)
    {
        return [=] (juce::XmlElement& e) { e.getChildByName ("Layer")->setAttribute (name, value); };
    };
    // The files are written while this array is being built, so they exist before the first load.
    // A file without a usable description is not a saved freeze, one whose description fails a
    // check has damaged metadata, and one whose audio is too long, cut or overstated cannot be
    // read.
    const Case cases[] = {
        { junk, "Not a saved freeze: junk.flac" },
        { make ("long.flac", 80001, {}), "Cannot read long.flac" },
        { make ("gain.flac", 4000, layer ("gain", "0.5")), "Damaged metadata in gain.flac" },
        { make ("huge gain.flac", 4000, layer ("gain", "1000000")), "Damaged metadata in huge gain.flac" },
        { make ("channels.flac", 4000, layer ("channels", "3")), "Damaged metadata in channels.flac" },
        { make ("first.flac", 4000, layer ("first", "1")), "Damaged metadata in first.flac" },
        { make ("length.flac", 4000, layer ("length", "0")), "Damaged metadata in length.flac" },
        { make ("rate.flac", 4000, [] (juce::XmlElement& e) { auto* l = e.getChildByName ("Layer"); l->removeAttribute ("sampleRateBits");
                                                              // With the exact bits removed, this text is the one
                                                              // rate left in the description.
                                                              l->setAttribute ("sampleRate", "7999"); }), "Damaged metadata in rate.flac" },
        { make ("rate nan.flac", 4000, [] (juce::XmlElement& e) { auto* l = e.getChildByName ("Layer"); l->setAttribute ("sampleRateBits", "7ff8000000000000");
                                                                  // Bits and text both say not-a-number, so it makes
                                                                  // no difference which of them the reader takes.
                                                                  l->setAttribute ("sampleRate", "nan"); }), "Damaged metadata in rate nan.flac" },
        { make ("hand-over.flac", 4000, [] (juce::XmlElement& e) { auto* l = e.getChildByName ("Layer"); l->setAttribute ("handoverBits", "7ff0000000000000");
                                                                   l->setAttribute ("handover", "inf"); }), "Damaged metadata in hand-over.flac" },
        { make ("twice.flac", 4000, [] (juce::XmlElement& e) { e.addChildElement (new juce::XmlElement (*e.getChildByName ("Layer"))); }),
          "Damaged metadata in twice.flac" },
        // first + channels overflowed, and the copy read far outside the audio.
        { make ("first at the limit.flac", 4000, layer ("first", "2147483647")), "Damaged metadata in first at the limit.flac" },
        // The description and the audio disagree: loaded cut to the audio there is, or played at a rate not its own.
        { make ("length beyond the audio.flac", 4000, layer ("length", "96000")), "Damaged metadata in length beyond the audio.flac" },
        { make ("rate not the stream's.flac", 4000, [] (juce::XmlElement& e) { auto* l = e.getChildByName ("Layer"); l->setAttribute ("sampleRate", "48000");
                                                                              // Bits and text agree on 48000, a rate that is valid
                                                                              // in itself. What gives the file away is its stream,
                                                                              // which runs at 8000.
                                                                              l->setAttribute ("sampleRateBits", "40e7700000000000"); }),
          "Damaged metadata in rate not the stream's.flac" },
        { make ("rate a hertz above the stream's.flac", 4000, [] (juce::XmlElement& e) { auto* l = e.getChildByName ("Layer"); l->removeAttribute ("sampleRateBits");
                                                                                         l->setAttribute ("sampleRate", "8001"); }),
          "Damaged metadata in rate a hertz above the stream's.flac" },
        // The writer divides by the peak: a gain above 1 comes with audio at full scale, never below it.
        { make ("gain beyond the audio.flac", 4000, layer ("gain", "999999")), "Damaged metadata in gain beyond the audio.flac" },
        // Audio cut short loaded with silence in place of what was missing.
        { spoilBytes ("cut at 60 %.flac", cutAt (0.6)), "Cannot read cut at 60 %.flac" },
        { spoilBytes ("cut at 95 %.flac", cutAt (0.95)), "Cannot read cut at 95 %.flac" },
        { spoilBytes ("one byte short.flac", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 1); }), "Cannot read one byte short.flac" },
        { spoilBytes ("cut in its metadata.flac", cutAt (0.02)), "Not a saved freeze: cut in its metadata.flac" },
        // A header promising far more audio than the file holds was allocated in full before anything was read.
        { spoilBytes ("eight channels at 1048575 Hz.flac", streamClaims (1048575, 8, 10485750)), "Cannot read eight channels at 1048575 Hz.flac" },
        { spoilBytes ("eight channels at 768 kHz.flac", streamClaims (768000, 8, 7680000), [] (juce::XmlElement& e)
                      { auto* l = e.getChildByName ("Layer"); l->removeAttribute ("sampleRateBits"); l->setAttribute ("sampleRate", "768000"); }),
          "Cannot read eight channels at 768 kHz.flac" },
    };

    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 440.0);
    // Kept for the end: the layer must still play this same freeze after the whole table.
    const auto playing = internals (**host).freezeEngine.playingFreezeId (0);

    for (const auto& c : cases)
    {
        juce::String error;
        juce::Array<int> loaded;
        (*host)->loadSavedFreeze (error, c.file, -1, &loaded);
        EXPECT_EQ (error, c.error);
        EXPECT_TRUE (loaded.isEmpty());
        for (int l = 0; l < 4; ++l)
        {
            EXPECT_EQ (freezeValue (**host, l), l == 0 ? 1.0f : 0.0f) << c.error;
            // This holds for layer 1 as well: its freeze plays in the engine and is no longer in
            // the store.
            EXPECT_EQ (internals (**host).storedFreezes[(size_t) l], nullptr) << c.error;
            EXPECT_FALSE (internals (**host).freezeEngine.layers[(size_t) l].pendingInstall.load()) << c.error;
        }
    }
    // Rendering gives the engine the chance to take over anything queued by mistake, so the id is
    // compared after it.
    host->renderFunction (4800, silence);
    EXPECT_EQ (internals (**host).freezeEngine.playingFreezeId (0), playing);

    // Ten seconds exactly is fine; a layer without an id gets a new odd one at every load.
    juce::String error;
    (*host)->loadSavedFreeze (error, tenSeconds, 1, nullptr);
    EXPECT_EQ (error, "");
    (*host)->loadSavedFreeze (error, noId, 2, nullptr);
    ASSERT_EQ (error, "");
    // Copied out now, because the second load replaces the record it belongs to.
    const auto firstId = internals (**host).storedFreezes[2]->id;
    (*host)->loadSavedFreeze (error, noId, 2, nullptr);
    ASSERT_EQ (error, "");
    EXPECT_NE (internals (**host).storedFreezes[2]->id, firstId);
    // An odd id cannot be 0, so it cannot be taken for a layer that plays nothing.
    EXPECT_EQ (firstId & 1u, 1u);
    EXPECT_EQ (internals (**host).storedFreezes[2]->id & 1u, 1u);
}

// A saved file carries the preset's name and category, and a star after the name once the
// parameters differ from the preset.
TEST (SavedFreezes, AFileNamesThePresetItWasMadeWith)
{
    TemporaryHome home;
    auto host = plainHost (48000.0);
    freezeTone (*host, 0, 440.0);

    // Saves a new file on each call and reads the names back from it, so the text compared has
    // been through the file.
    const auto presetOf = [&]
    {
        fxfreezes::SavedFreezeInfo info;
        EXPECT_TRUE (fxfreezes::readSavedFreezeInfo (saveLayers (**host, 0b0001, fxfreezes::slotKind), info));
        return std::make_pair (info.preset, info.category);
    };

    // No preset loaded: "Init", edited here, since the plain host switched the limiter and reverb off.
    EXPECT_EQ (presetOf(), std::make_pair (juce::String ("Init*"), juce::String()));

    // Saving the preset makes the current settings its own, which is why the star is gone.
    ASSERT_TRUE ((*host)->presetManager->savePreset ("Glass Pad"));
    EXPECT_EQ (presetOf(), std::make_pair (juce::String ("Glass Pad"), juce::String ("User presets")));

    host->set ("tail", 0.25f);
    EXPECT_EQ (presetOf(), std::make_pair (juce::String ("Glass Pad*"), juce::String ("User presets")));
}
