// Every reader of outside data over one corpus of damage: the host's state block, a preset, Favourites.xml, the
// MIDI map, the editor's settings and a saved freeze (its description and its audio). The shapes are the ones a
// fuzzer found harmful; each read runs on a watched thread, so a read that never ends fails instead of hanging
// the suite, and the sanitizer builds run the same reads for what they catch.

#include <gtest/gtest.h>

#include "persistence/SavedFreezeFixtures.h"
#include "persistence/SavedFreezeLoader.h"
#include "persistence/SavedFreezeReader.h"
#include "persistence/SessionFreezeTail.h"
#include "persistence/StateBlock.h"
#include "processor/MidiMapFile.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"
#include "support/ProcessorInternals.h"
#include "support/TemporaryHome.h"
#include "support/Watchdog.h"
#include "ui/editor/UISettings.h"

#include <cmath>
#include <map>
#include <set>

namespace
{
juce::MemoryBlock bytesOf (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

juce::String textOf (const juce::MemoryBlock& bytes) { return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()); }

juce::MemoryBlock stateBlockOf (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getSize());
    out.write (text.getData(), text.getSize());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock stateOf (MorvaneFXProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

//==============================================================================
/** A document for one reader: its root, root attributes and one child that make a reading of it visible. */
struct Document
{
    juce::String root, attributes, child;
};

/** One shape of damage, written for any reader's document; sound shapes are well-formed XML. */
struct Shape
{
    const char* what;
    std::function<juce::MemoryBlock (const Document&)> make;
    bool sound;
};

juce::MemoryBlock around (const Document& d, const juce::String& extraAttributes, const juce::String& inside)
{
    return bytesOf ("<" + d.root + " " + d.attributes + extraAttributes + ">" + d.child + inside + "</" + d.root + ">");
}

juce::String nesting (int depth) { return juce::String::repeatedString ("<a>", depth); }

/** Elements and attributes with names of their own, each sorting to the front in turn (every one moved all
    the others in the framework's pool of names): far more than any file of the plug-in uses, few enough for
    every reader's size cap. */
juce::String descendingNames()
{
    juce::MemoryOutputStream text;
    for (int i = 2000; --i >= 0;)
        text << "<n" << juce::String (i).paddedLeft ('0', 5) << " a" << juce::String (i).paddedLeft ('0', 5) << "=\"\"/>";
    return text.toString();
}

const Shape shapes[] = {
    { "the sound document", [] (const Document& d) { return around (d, {}, {}); }, true },
    { "an instruction then text", [] (const Document& d) { return around (d, {}, "<?x?>y"); }, true },
    { "many entities in one value", [] (const Document& d) { return around (d, " v=\"" + juce::String::repeatedString ("&lt;", 1500) + "\"", {}); }, true },
    { "a recursive entity", [] (const Document& d)
      { return bytesOf ("<!DOCTYPE " + d.root + " [<!ENTITY a \"x&a;\">]>" + textOf (around (d, " v=\"&a;\"", "&a;"))); }, false },
    { "entities that multiply", [] (const Document& d)
      {
          juce::String dtd = "<!ENTITY e0 \"xxxxxxxxxx\">";
          for (int i = 1; i < 6; ++i)
              dtd << "<!ENTITY e" << i << " \"" << juce::String::repeatedString ("&e" + juce::String (i - 1) + ";", 10) << "\">";
          return bytesOf ("<!DOCTYPE " + d.root + " [" + dtd + "]>" + textOf (around (d, " v=\"&e5;\"", {})));
      }, false },
    { "nesting after a stray character and a quote", [] (const Document& d) { return around (d, {}, "<x v=\"1\" ?\"" + nesting (20000) + "\"/>"); }, false },
    { "nesting after an unquoted value and a quote", [] (const Document& d) { return around (d, {}, "<x v=1\"" + nesting (20000) + "\"/>"); }, false },
    { "nesting after a missing '=' and a quote", [] (const Document& d) { return around (d, {}, "<x v \"" + nesting (20000) + "\"/>"); }, false },
    { "nested far too deep", [] (const Document& d) { return around (d, {}, nesting (20000)); }, false },
    { "an attribute given twice", [] (const Document& d) { return around (d, " v=\"1\" v=\"2\"", {}); }, false },
    { "an error, then a warning", [] (const Document& d) { return around (d, {}, "<b ?/>&#xZZ;"); }, false },
    { "a hexadecimal reference at the end", [] (const Document& d) { return bytesOf ("<" + d.root + " " + d.attributes + " v=\"&#x"); }, false },
    { "cut inside the root's tag", [] (const Document& d) { return bytesOf ("<" + d.root + " " + d.attributes); }, false },
    { "not UTF-8", [] (const Document& d) { auto b = around (d, " v=\"#\"", {}); static_cast<char*> (b.getData())[b.getSize() / 2] = '\xff'; return b; }, false },
    { "a zero byte inside a value", [] (const Document& d) { auto b = around (d, " v=\"#\"", {});
                                                            *static_cast<char*> (std::memchr (b.getData(), '#', b.getSize())) = 0; return b; }, false },
    { "names of their own in descending order", [] (const Document& d) { return around (d, {}, descendingNames()); }, false },
};

//==============================================================================
/** One reader, reading bytes as its file or block in a home of its own: true when it took what it read. */
struct Reader
{
    const char* name;
    Document document;
    std::function<bool (const juce::MemoryBlock&)> read;
};

/** A saved freeze (one layer, half a second at 8 kHz) as the writer makes it. */
juce::File writeFreeze (const juce::File& folder, const juce::String& name)
{
    fxfreezes::FreezeFolder freezes (folder);
    juce::String error;
    fxfreezes::SavedFreezeInfo info;
    fxfreezes::writeSavedFreeze (error, freezes, { testsupport::layerFreeze (1, testsupport::makeRecord (8000.0, 4000,
                                 testsupport::sine (440.0, 8000.0, 0.5f), 100.0, 7, 9)) }, fxfreezes::slotKind, "Init", {}, &info);
    EXPECT_EQ (error, "");
    const auto file = folder.getChildFile (name);
    EXPECT_TRUE (info.file.moveFileTo (file));
    return file;
}

/** The freeze file with its description replaced by any bytes (the comment block is written by hand, so
    that bytes no string holds reach the reader too), and with as many more comments as asked for, each of a
    key of its own. */
bool replaceDescription (const juce::File& file, const juce::MemoryBlock& description, int moreComments = 0)
{
    juce::MemoryBlock bytes;
    std::vector<fxfreezes::FlacBlock> blocks;
    std::size_t audioStart = 0;

    if (! file.loadFileAsData (bytes) || ! fxfreezes::scanFlacMetadata (bytes.getData(), bytes.getSize(), blocks, audioStart))
        return false;

    juce::MemoryOutputStream body;
    const auto entry = [&body] (const void* data, std::size_t size) { body.writeInt ((int) size); body.write (data, size); };
    entry ("test", 4);
    body.writeInt (2 + moreComments);
    entry ("TITLE=Corpus", 12);
    juce::MemoryBlock value ("MFX_FREEZE=", 11);
    value.append (description.getData(), description.getSize());
    entry (value.getData(), value.getSize());

    for (int i = 0; i < moreComments; ++i)
    {
        const auto comment = "K" + juce::String (i).paddedLeft ('0', 6) + "=x";
        entry (comment.toRawUTF8(), comment.getNumBytesAsUTF8());
    }

    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    const auto* data = static_cast<const char*> (bytes.getData());
    out.write (data + 4, (size_t) blocks.front().length + 4);   // STREAMINFO, not the last block
    const auto length = body.getDataSize();
    const std::uint8_t header[] = { 0x84, (std::uint8_t) (length >> 16), (std::uint8_t) (length >> 8), (std::uint8_t) length };
    out.write (header, 4);
    out.write (body.getData(), length);
    out.write (data + audioStart, bytes.getSize() - audioStart);
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** Every reader, each in the same temporary home (they use different files). */
struct Readers
{
    Readers()
    {
        freeze = writeFreeze (home.dataHome().getChildFile ("freezes"), "Corpus.flac");
        stateBefore = stateOf (*state);
    }

    std::vector<Reader> all()
    {
        return {
            { "the state", { "MorvaneFX", "presetName=\"read\"", "<PARAM id=\"space\" value=\"10\"/>" }, [this] (const juce::MemoryBlock& text)
              {
                  const auto block = stateBlockOf (text);
                  state->setStateInformation (block.getData(), (int) block.getSize());
                  const bool read = stateOf (*state) != stateBefore;
                  state->setStateInformation (stateBefore.getData(), (int) stateBefore.getSize());
                  return read;
              } },
            { "a preset", { "MorvaneFX", "", "<PARAM id=\"space\" value=\"10\"/>" }, [this] (const juce::MemoryBlock& text)
              {
                  const auto file = presets->presetManager->getPresetsRoot().getChildFile ("User presets/Corpus.preset");
                  return file.replaceWithData (text.getData(), text.getSize()) && presets->presetManager->loadPreset ("Corpus");
              } },
            { "Favourites.xml", { "Favourites", "", "<Favourite category=\"A\" preset=\"B\"/>" }, [this] (const juce::MemoryBlock& text)
              {
                  // Read by a new processor's preset manager while it is made.
                  const auto file = presets->presetManager->getPresetsRoot().getChildFile ("Favourites.xml");
                  return file.replaceWithData (text.getData(), text.getSize())
                         && ! testsupport::ProcessorHarness()->presetManager->getFavourites().isEmpty();
              } },
            { "the MIDI map", { "MidiLearn", "", "<CC param=\"tail\" cc=\"1\"/>" }, [] (const juce::MemoryBlock& text)
              {
                  getMidiMapFile().getParentDirectory().createDirectory();
                  return getMidiMapFile().replaceWithData (text.getData(), text.getSize()) && loadMidiMapXml() != nullptr;
              } },
            { "the editor's settings", { "MorvaneFXUISettings", "compact=\"0\"", "" }, [] (const juce::MemoryBlock& text)
              {
                  getUISettingsFile().getParentDirectory().createDirectory();
                  return getUISettingsFile().replaceWithData (text.getData(), text.getSize()) && ! UISettings::load().compact;
              } },
            { "a saved freeze's description", { "MFXFreeze", "version=\"1\"", "<Layer freeze=\"2\" first=\"0\" channels=\"1\" length=\"4000\"/>" },
              [this] (const juce::MemoryBlock& text)
              {
                  const auto file = freeze.getSiblingFile ("Described.flac");
                  fxfreezes::SavedFreezeInfo info;
                  std::vector<fxfreezes::LayerFreeze> layers;
                  // The library lists what the metadata reader takes and loads what the loader takes (which
                  // checks the values too).
                  const bool listed = freeze.copyFileTo (file) && replaceDescription (file, text) && fxfreezes::readSavedFreezeInfo (file, info);
                  const bool loaded = fxfreezes::readSavedFreezeLayers (file, layers, info).isEmpty();
                  EXPECT_TRUE (listed || ! loaded);

                  for (const auto& layer : layers)
                  {
                      const auto& record = layer.record;
                      EXPECT_TRUE (record.count > 0 && record.count <= record.samples.getNumSamples()) << record.count;
                      EXPECT_TRUE (record.handover >= 0.0 && record.handover <= record.count) << record.handover;
                      EXPECT_TRUE (std::isfinite (record.samples.getMagnitude (0, record.count)));
                  }

                  return loaded;
              } },
        };
    }

    TemporaryHome home;
    testsupport::ProcessorHarness state, presets;
    juce::MemoryBlock stateBefore;
    juce::File freeze;
};
} // namespace

TEST (DamagedFiles, EveryReaderRefusesEveryDamagedShapeAndReadsEverySoundOne)
{
    Readers readers;

    for (auto& reader : readers.all())
    {
        for (const auto& shape : shapes)
        {
            const auto bytes = shape.make (reader.document);
            auto read = std::make_shared<bool> (false);
            ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [&reader, bytes, read] { *read = reader.read (bytes); }))
                << reader.name << ", " << shape.what << ": the read did not end";
            EXPECT_EQ (*read, shape.sound) << reader.name << ", " << shape.what;
        }
    }
}

TEST (DamagedFiles, EveryReaderRefusesItsOwnDocumentCutShort)
{
    Readers readers;

    for (auto& reader : readers.all())
    {
        const auto whole = shapes[0].make (reader.document);

        for (double fraction : { 0.1, 0.3, 0.5, 0.7, 0.9 })
        {
            auto bytes = whole;
            bytes.setSize ((size_t) (fraction * (double) whole.getSize()));
            auto read = std::make_shared<bool> (true);
            ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [&reader, bytes, read] { *read = reader.read (bytes); }))
                << reader.name << ", cut at " << fraction;
            EXPECT_FALSE (*read) << reader.name << ", cut at " << fraction;
        }
    }
}

namespace
{
/** The text of an element with every attribute of the given name set to a value. */
juce::MemoryBlock withEvery (const juce::XmlElement& document, const juce::String& name, const juce::String& value)
{
    juce::XmlElement copy (document);
    std::function<void (juce::XmlElement&)> set = [&] (juce::XmlElement& e)
    {
        if (e.hasAttribute (name))
            e.setAttribute (name, value);
        for (auto* child : e.getChildIterator())
            set (*child);
    };
    set (copy);
    return bytesOf (copy.toString (juce::XmlElement::TextFormat().singleLine()));
}

/** The names of every attribute that holds a number, anywhere in the element. */
std::set<juce::String> numberAttributes (const juce::XmlElement& element)
{
    std::set<juce::String> names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeValue (i).containsOnly ("0123456789.-+eE") && element.getAttributeValue (i).containsAnyOf ("0123456789"))
            names.insert (element.getAttributeName (i));
    for (auto* child : element.getChildIterator())
        for (const auto& name : numberAttributes (*child))
            names.insert (name);
    return names;
}
} // namespace

TEST (DamagedFiles, IntegerLimitsInEveryNumberFieldReadSafely)
{
    Readers readers;

    // Each reader's own document as the plug-in writes it, with MIDI assignments, modulation and envelope
    // nodes, so that every number field is there.
    auto& source = *readers.state;
    source.midiLearn.loadFromXml (juce::parseXML (R"(<MidiLearn><CC param="space" cc="7"/><Note param="orbit" note="60"/></MidiLearn>)").get());
    source.modulation.assignSource (source.modulation.findTarget ("space"), 3, true);
    source.modulation.assignSlot (source.modulation.findTarget ("reverbDecay"), 1, 11, true);
    std::vector<fxmod::EnvelopeNode> nodes { { 0.0f, 0.1f, 0.2f, 0.8f }, { 0.37f, 0.9f, 0.5f, 0.2f }, { 1.0f, 0.3f, 0.0f, 0.0f } };
    source.modulation.envelopes[2].setNodes (nodes);
    UISettings flags;
    flags.labelsAside = true;
    std::unique_ptr<juce::XmlElement> description;
    fxfreezes::SavedFreezeInfo info;
    ASSERT_TRUE (fxfreezes::readSavedFreezeInfo (readers.freeze, info, &description));

    std::map<juce::String, std::unique_ptr<juce::XmlElement>> documents;
    documents["the state"] = source.createStateXml();
    documents["a preset"] = source.createPresetXml();
    documents["the MIDI map"] = source.midiLearn.createXml();
    documents["the editor's settings"] = flags.toXml();
    documents["a saved freeze's description"] = std::move (description);

    const char* limits[] = { "2147483647", "-2147483648", "4294967296", "9223372036854775807", "-9223372036854775808", "1e999", "nan",
                             "1e9999999999", "-1e-9999999999" };

    for (auto& reader : readers.all())
    {
        const auto& document = documents[reader.name];

        if (document == nullptr)
            continue; // the favourites hold no numbers

        const auto names = numberAttributes (*document);
        EXPECT_GE (names.size(), 1u) << reader.name;

        for (const auto& name : names)
        {
            for (const char* limit : limits)
            {
                const auto bytes = withEvery (*document, name, limit);
                ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [&reader, bytes] { reader.read (bytes); }))
                    << reader.name << ", " << name << " = " << limit;
            }
        }
    }

    // What a state of such numbers leaves in the parameters: values, all of them finite and in range.
    const auto names = numberAttributes (*documents["the state"]);
    testsupport::ProcessorHarness restored;

    for (const auto& name : names)
    {
        for (const char* limit : limits)
        {
            const auto block = stateBlockOf (withEvery (*documents["the state"], name, limit));
            restored->setStateInformation (block.getData(), (int) block.getSize());

            for (auto* parameter : restored->getParameters())
            {
                const auto value = parameter->getValue();
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f) << name << " = " << limit << ": " << parameter->getName (40) << " " << value;
            }
        }
    }
}

TEST (DamagedFiles, ASavedFreezeWithCommentsOfKeysOfTheirOwnIsRefusedInTime)
{
    // Each comment searched every key before it: with 200000 of them the library had not listed the file after
    // half a minute.
    Readers readers;
    std::unique_ptr<juce::XmlElement> description;
    fxfreezes::SavedFreezeInfo info;
    ASSERT_TRUE (fxfreezes::readSavedFreezeInfo (readers.freeze, info, &description));
    const auto file = readers.freeze.getSiblingFile ("Tagged.flac");

    for (int comments : { 10, 200000 })
    {
        ASSERT_TRUE (readers.freeze.copyFileTo (file));
        ASSERT_TRUE (replaceDescription (file, bytesOf (description->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())), comments));
        auto outcome = std::make_shared<std::pair<bool, juce::String>>();
        ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [file, outcome]
        {
            fxfreezes::SavedFreezeInfo read;
            std::vector<fxfreezes::LayerFreeze> layers;
            outcome->first = fxfreezes::readSavedFreezeInfo (file, read);
            outcome->second = fxfreezes::readSavedFreezeLayers (file, layers, read);
        })) << comments << " comments";

        EXPECT_EQ (outcome->first, comments == 10) << comments << " comments: listed";
        EXPECT_EQ (outcome->second.isEmpty(), comments == 10) << comments << " comments: " << outcome->second;
    }
}

TEST (DamagedFiles, ASavedFreezeCutAnywhereIsRefused)
{
    Readers readers;
    juce::MemoryBlock whole;
    ASSERT_TRUE (readers.freeze.loadFileAsData (whole));
    const auto file = readers.freeze.getSiblingFile ("Cut.flac");

    for (int tenth = 1; tenth < 10; ++tenth)
    {
        for (auto size : { whole.getSize() * (size_t) tenth / 10, whole.getSize() - (size_t) tenth })
        {
            ASSERT_TRUE (file.replaceWithData (whole.getData(), size));
            auto error = std::make_shared<juce::String>();
            ASSERT_TRUE (testsupport::finishesWithin (testsupport::readLimit, [file, error]
            {
                std::vector<fxfreezes::LayerFreeze> layers;
                fxfreezes::SavedFreezeInfo info;
                *error = fxfreezes::readSavedFreezeLayers (file, layers, info);
            })) << size;
            EXPECT_NE (*error, "") << "cut to " << size << " of " << whole.getSize() << " bytes";
        }
    }
}

TEST (DamagedFiles, AStateCutAnywhereChangesNothingOrLosesOnlyItsFrozenAudio)
{
    // A state with a frozen layer, cut at several places in its text and in its frozen audio.
    testsupport::ProcessorHarness source;
    internals (*source).freezeEngine.useWorkers = false;
    source->prepareToPlay (48000.0, 512);
    source.renderFunction (24000, [] (int i) { return 0.5f * (float) std::sin (0.05 * i); });
    source.set ("freeze", 1.0f);
    source.renderFunction (4096, [] (int i) { return 0.5f * (float) std::sin (0.05 * i); });
    const auto whole = stateOf (*source);
    const auto textEnd = (size_t) fxstate::stateTextLength (whole.getData()) + 9;
    ASSERT_GT (whole.getSize(), textEnd + 100) << "the state carries frozen audio";

    testsupport::ProcessorHarness host;
    const auto before = stateOf (*host);

    for (int tenth = 1; tenth < 10; ++tenth)
    {
        for (auto size : { textEnd * (size_t) tenth / 10, textEnd + (whole.getSize() - textEnd) * (size_t) tenth / 10 })
        {
            host->setStateInformation (whole.getData(), (int) size);
            const auto after = stateOf (*host);

            if (size < textEnd)
                EXPECT_EQ (after, before) << "cut to " << size << " bytes: refused, nothing changed";
            else
                EXPECT_EQ (internals (*host).freezeParams[0]->getValue(), 0.0f) << "cut to " << size << " bytes: the state without its freeze";

            host->setStateInformation (before.getData(), (int) before.getSize());
        }
    }
}

namespace
{
/** The payload of frozen audio holding one mono record of `samples` at `rate`, of which only `written`
    samples are there. */
juce::MemoryBlock oneRecord (double rate, int samples, int written, std::uint32_t seed = 1)
{
    juce::MemoryOutputStream out;
    out.writeInt (1); // version
    out.writeInt (1); // records
    out.writeInt (0); // layer
    out.writeInt64 (5);
    out.writeDouble (rate);
    out.writeInt (samples);
    out.writeDouble (0.0); // hand-over
    out.writeInt ((int) seed);
    out.writeInt (1); // channels
    for (int i = 0; i < written; ++i)
        out.writeFloat (0.25f);
    return out.getMemoryBlock();
}

std::uint32_t adler32Of (const juce::MemoryBlock& bytes)
{
    std::uint32_t a = 1, b = 0;
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        a = (a + (std::uint8_t) bytes[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void appendBigEndian (juce::MemoryOutputStream& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.writeByte ((char) (value >> shift));
}

juce::MemoryBlock compressed (const juce::MemoryBlock& payload)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 1, 15);
        zip.write (payload.getData(), payload.getSize());
    }
    return out.getMemoryBlock();
}

/** A zlib stream that holds the payload in a stored block not marked as the last and then stops at the
    payload's check sum, which inflate reads as the header of one more stored block. */
juce::MemoryBlock streamThatNeverEnds()
{
    for (std::uint32_t seed = 1;; ++seed)
    {
        const auto payload = oneRecord (8000.0, 800, 800, seed);
        const auto check = adler32Of (payload);

        if (((check >> 24) & 0x06) != 0) // not a stored block's header for inflate: try another payload
            continue;

        juce::MemoryOutputStream out;
        out.writeByte (0x78);
        out.writeByte (0x01);
        out.writeByte (0x00); // a stored block, not the last
        out.writeShort ((short) payload.getSize());
        out.writeShort ((short) ~payload.getSize());
        out << payload;
        appendBigEndian (out, check);
        return out.getMemoryBlock();
    }
}
} // namespace

TEST (DamagedFiles, DamagedFrozenAudioInAStateRestoresNoFreezeAndAllocatesOnlyWhatItHolds)
{
    struct Case { const char* what; juce::MemoryBlock stream; bool restored; };

    const auto sound = compressed (oneRecord (8000.0, 800, 800));
    auto soundWithMore = sound;
    soundWithMore.append (static_cast<const char*> (sound.getData()) + sound.getSize() - 4, 4);

    const Case cases[] = {
        { "sound frozen audio", sound, true },
        // 61 MB were allocated before the audio was found missing.
        { "a record that claims ten seconds at 768 kHz and holds nothing", compressed (oneRecord (768000.0, 7680000, 0)), false },
        // Read as a whole record: the end of the input was taken for the end of the stream.
        { "a stream that never ends", streamThatNeverEnds(), false },
        { "a stream followed by more bytes", soundWithMore, false },
    };

    testsupport::ProcessorHarness host;

    for (const auto& c : cases)
    {
        auto block = stateBlockOf (bytesOf ("<MorvaneFX session=\"save\"><PARAM id=\"space\" value=\"10\"/></MorvaneFX>"));
        fxstate::appendSessionTail (block, c.stream);

        testsupport::ScopedLargestAllocation largest;
        host->setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_EQ (internals (*host).storedFreezes[0] != nullptr, c.restored) << c.what;
        EXPECT_EQ (internals (*host).freezeParams[0]->getValue(), c.restored ? 1.0f : 0.0f) << c.what;
        // The whole restore, its text included, stays far below what the first claim alone asked for.
        EXPECT_LT (largest.largestBytes(), (size_t) 1 << 20) << c.what;
    }
}
