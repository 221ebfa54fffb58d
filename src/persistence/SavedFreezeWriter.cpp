/*
 * Packs frozen layers into one FLAC file and describes them in its comment block, so that a reader
 * can take them apart again. writeSavedFreeze gives each usable layer a ChannelPlan with its place
 * in the stream, copyLayer fills and scales those channels, encodeFlac compresses them in memory,
 * and describe turns the plans into XML. copyLayer sets each plan's gain, so it must run before
 * describe. The folder is not touched until encoding has succeeded. Name picking is shared with
 * renaming through makeUniqueFreezeFile.
 */
#include "persistence/SavedFreezeWriter.h"

#include "persistence/AtomicFileWriter.h"
#include "persistence/FlacMetadata.h"
#include "persistence/SavedFreezeReader.h"
#include "platform/FileOperations.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace fxfreezes
{
namespace
{
    constexpr int maxChannels = 8;
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 655350.0;     // the largest rate a FLAC frame header states exactly
    // In hertz. Layers whose rates differ by no more than this share one stream.
    constexpr double sameRateTolerance = 1.0e-6;
    constexpr int bitsPerSample = 24;
    constexpr std::size_t smallestEncodedBytes = 8;
    // A file name in bytes, leaving room for " (9999).flac" and the temporary names made beside it
    // within the 255 bytes a Linux file name may have.
    constexpr int maxBaseNameBytes = 180;

   #ifdef JucePlugin_VersionString
    constexpr const char* versionText = JucePlugin_VersionString;
   #else
    constexpr const char* versionText = "1.0.0";
   #endif

    /** How one layer goes into the stream. */
    struct ChannelPlan
    {
        // Points into the caller's vector of layers, which must outlive the plan and stay
        // unchanged.
        const LayerFreeze* entry = nullptr;
        // The layer's first channel in the stream, counted from 0.
        int first = 0;
        int channels = 1;
        int length = 0;
        // Factor that brings the stored samples back to their original level; 1 unless the layer
        // peaks above full scale.
        float gain = 1.0f;
    };

    // Shortest decimal text that reads back as the same value.
    template <typename Number>
    juce::String decimalText (Number value)
    {
        // std::to_chars writes no terminator, so one byte of the buffer is held back for it.
        char buffer[64] {};
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value);
        *result.ptr = 0;
        return juce::String (buffer);
    }

    // Copies the bit pattern rather than rounding to decimal, so the exact double can be restored:
    // 1.0 gives "3ff0000000000000".
    juce::String bitsText (double value)
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return juce::String::toHexString ((juce::int64) bits);
    }

    bool isNameTaken (const juce::File& file)
    {
        // exists() follows a link, so a link whose target is gone would look like a free name
        // without the second test.
        return file.exists() || file.isSymbolicLink();
    }

    juce::File childFile (const juce::File& folder, const juce::String& name)
    {
        // Joined by hand: File::getChildFile would read a leading "~" as a home folder.
        return juce::File (folder.getFullPathName() + "/" + name);
    }

    // Turns a title into a base name that is never empty, hidden or too long. The "FREEZE" prefix
    // is added after the length cut, so the result can reach 186 bytes, which still leaves room
    // for the suffix and extension.
    juce::String legalBaseName (const juce::String& title)
    {
        auto base = juce::File::createLegalFileName (title);
        juce::String cleaned;

        for (auto c : base)
            if (c >= 0x20 && c != 0x7f)
                cleaned += juce::String::charToString (c);

        cleaned = cleaned.trim();

        // Drops whole characters while measuring bytes, so a multi-byte UTF-8 character is never
        // cut in half.
        while (cleaned.getNumBytesAsUTF8() > (size_t) maxBaseNameBytes)
            cleaned = cleaned.dropLastCharacters (1);

        // The cut may have left a space at the end, hence a second trim.
        cleaned = cleaned.trim();

        // A leading dot would hide the file on Linux: ".take" becomes "FREEZE.take".
        if (cleaned.isEmpty() || cleaned.startsWithChar ('.'))
            cleaned = "FREEZE" + cleaned;

        return cleaned;
    }

    // Copies one layer into its channels of the stream, which must already be cleared, and scales
    // it down if it would clip. Sets plan.gain.
    void copyLayer (juce::AudioBuffer<float>& stream, ChannelPlan& plan)
    {
        const auto& samples = plan.entry->record.samples;

        for (int k = 0; k < plan.channels; ++k)
        {
            float* destination = stream.getWritePointer (plan.first + k);

            // The stream's channel is already silent, so there is nothing to copy.
            if (samples.hasBeenCleared())
                continue;

            const float* source = samples.getReadPointer (std::min (k, samples.getNumChannels() - 1));

            // A sample that is not a number or is infinite would poison the gain and the encoder: it
            // is written as silence.
            for (int i = 0; i < plan.length; ++i)
                destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
        }

        // The largest absolute sample over all the layer's channels. They share one gain, which
        // keeps the balance between left and right.
        float peak = 0.0f;

        for (int k = 0; k < plan.channels; ++k)
            peak = std::max (peak, juce::FloatVectorOperations::findMaximum (stream.getReadPointer (plan.first + k), plan.length));

        for (int k = 0; k < plan.channels; ++k)
            peak = std::max (peak, -juce::FloatVectorOperations::findMinimum (stream.getReadPointer (plan.first + k), plan.length));

        // Quiet layers are not raised. A layer running from -1.6 to 1.2 gets gain 1.6 and is
        // stored from -1.0 to 0.75, inside the range of the integer samples.
        plan.gain = std::max (peak, 1.0f);

        if (plan.gain > 1.0f)
            for (int k = 0; k < plan.channels; ++k)
                juce::FloatVectorOperations::multiply (stream.getWritePointer (plan.first + k), 1.0f / plan.gain, plan.length);
    }

    bool encodeFlac (const juce::AudioBuffer<float>& stream, double sampleRate, juce::MemoryBlock& encoded)
    {
        juce::FlacAudioFormat format;
        auto* output = new juce::MemoryOutputStream (encoded, false);
        // The writer owns the stream once it exists; the default quality option is the encoder's default.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (output, sampleRate,
                                                                                (unsigned int) stream.getNumChannels(),
                                                                                bitsPerSample, {}, 0));
        // Without a writer, nobody has taken over the stream, so it is deleted here.
        if (writer == nullptr)
        {
            delete output;
            return false;
        }

        const bool written = writer->writeFromFloatArrays (stream.getArrayOfReadPointers(), stream.getNumChannels(),
                                                           stream.getNumSamples());
        writer.reset(); // finishes the stream and writes the final STREAMINFO
        // The size counts only now: the memory stream trims the block to the bytes written when
        // the writer destroys it.
        return written && encoded.getSize() > smallestEncodedBytes;
    }

    std::unique_ptr<juce::XmlElement> describe (const std::vector<ChannelPlan>& plans, int number, int kind,
                                                const juce::String& presetLabel, const juce::String& category,
                                                std::int64_t saved, double sampleRate)
    {
        auto root = std::make_unique<juce::XmlElement> ("MFXFreeze");
        root->setAttribute ("version", 1);
        root->setAttribute ("number", number);
        root->setAttribute ("kind", kind == setKind ? "set" : "slot");
        root->setAttribute ("preset", presetLabel);
        root->setAttribute ("category", category);
        // XmlElement has no 64-bit integer attribute, so this and the seed are passed as text to
        // keep every digit.
        root->setAttribute ("saved", juce::String (saved));

        for (const auto& plan : plans)
        {
            const auto& record = plan.entry->record;
            auto* layer = root->createNewChildElement ("Layer");
            // Numbered from 1 here, while the layer index and "first" count from 0.
            layer->setAttribute ("freeze", plan.entry->layer + 1);
            layer->setAttribute ("first", plan.first);
            layer->setAttribute ("channels", plan.channels);
            layer->setAttribute ("length", plan.length);
            layer->setAttribute ("handover", decimalText (record.handover));
            // The exact value beside the readable one; getExactDoubleAttribute reads such pairs.
            layer->setAttribute ("handoverBits", bitsText (record.handover));
            layer->setAttribute ("seed", juce::String ((juce::uint64) record.seed));
            layer->setAttribute ("id", juce::String::toHexString ((juce::int64) record.id));
            layer->setAttribute ("gain", decimalText (plan.gain));
            // The stream's common rate, not the record's own, which may differ within the
            // tolerance.
            layer->setAttribute ("sampleRate", decimalText (sampleRate));
            layer->setAttribute ("sampleRateBits", bitsText (sampleRate));
        }

        return root;
    }
} // namespace

juce::String freezeTitle (int number)
{
    // Padding only adds digits: 12345 keeps its five, and a negative number gives "FREEZE 0000".
    return "FREEZE " + juce::String (std::max (0, number)).paddedLeft ('0', 4);
}

juce::String layerListText (int layerMask)
{
    juce::StringArray numbers;

    // Mask 13 has bits 0, 2 and 3 set and gives "1 3 4". Higher bits are ignored.
    for (int layer = 0; layer < 4; ++layer)
        if ((layerMask & (1 << layer)) != 0)
            numbers.add (juce::String (layer + 1));

    return numbers.joinIntoString (" ");
}

bool makeUniqueFreezeFile (juce::File& file, const juce::File& folder, const juce::String& title,
                           const juce::File& beingRenamed, juce::String& titleOut)
{
    const auto base = legalBaseName (title);
    const auto isFree = [&] (const juce::File& candidate)
    {
        // The file being renamed does not block its own name, so a new title that leads to the
        // same file name gets no suffix.
        return ! isNameTaken (candidate) || (beingRenamed != juce::File() && platform::isSameFile (candidate, beingRenamed));
    };

    file = childFile (folder, base + ".flac");
    titleOut = title;

    if (isFree (file))
        return true;

    // The plain name counts as the first, so numbering starts at 2. A name is free only at the
    // moment of the test; the caller's write must still refuse to replace a file.
    for (int n = 2; n <= maxNameSuffix; ++n)
    {
        const auto suffix = " (" + juce::String (n) + ")";
        const auto candidate = childFile (folder, base + suffix + ".flac");

        if (isFree (candidate))
        {
            file = candidate;
            titleOut = title + suffix;
            return true;
        }
    }

    file = juce::File();
    return false;
}

void writeSavedFreeze (juce::String& error, FreezeFolder& folder, const std::vector<LayerFreeze>& layers, int kind,
                       const juce::String& presetLabel, const juce::String& category, SavedFreezeInfo* info)
{
    error.clear();
    std::vector<ChannelPlan> plans;
    double sampleRate = 0.0;
    int totalChannels = 0, longest = 0, layerMask = 0;

    for (const auto& entry : layers)
    {
        const auto& record = entry.record;
        ChannelPlan plan;
        plan.entry = &entry;
        // The count may exceed what the buffer holds, so the shorter of the two is used.
        plan.length = std::min ((int) record.count, record.samples.getNumSamples());

        // An unusable layer is skipped without an error, so the others can still be saved.
        if (plan.length <= 0 || record.samples.getNumChannels() == 0 || entry.layer < 0 || entry.layer > 3)
            continue;

        // A rate or hand-over that is not a finite number cannot be described (or read back) faithfully.
        if (! std::isfinite (record.sampleRate) || ! std::isfinite (record.handover))
        {
            error = "Cannot write this layer";
            return;
        }

        if (sampleRate <= 0.0)
            sampleRate = record.sampleRate;
        else if (std::abs (record.sampleRate - sampleRate) > sameRateTolerance)
        {
            error = "The layers have different sample rates";
            return;
        }

        const auto& samples = record.samples;
        // Two channels with identical bits are stored once. The channel count is at least 2 when
        // memcmp runs, because empty buffers were skipped above.
        const bool sameChannels = samples.getNumChannels() == 1
                                  || std::memcmp (samples.getReadPointer (0), samples.getReadPointer (1),
                                                  sizeof (float) * (size_t) plan.length) == 0;
        plan.channels = sameChannels ? 1 : 2;
        // Channels are laid end to end: a mono, a stereo and a mono layer start at 0, 1 and 3 and
        // need 4 in all.
        plan.first = totalChannels;
        totalChannels += plan.channels;
        longest = std::max (longest, plan.length);
        layerMask |= 1 << entry.layer;
        plans.push_back (plan);
    }

    if (plans.empty())
    {
        error = "Nothing is frozen";
        return;
    }

    // Four stereo layers fill the eight channels exactly. A repeated layer index is not merged, so
    // a longer list can exceed them.
    if (totalChannels > maxChannels || sampleRate < minSampleRate || sampleRate > maxSampleRate)
    {
        error = "Cannot write this layer";
        return;
    }

    juce::AudioBuffer<float> stream (totalChannels, longest);
    // A new AudioBuffer is not zeroed. Clearing it makes layers shorter than the longest end in
    // silence.
    stream.clear();

    for (auto& plan : plans)
        copyLayer (stream, plan);

    juce::MemoryBlock encoded;

    if (! encodeFlac (stream, sampleRate, encoded))
    {
        error = "FLAC encoding failed";
        return;
    }

    const auto& directory = folder.folder;

    if (! directory.isDirectory() && directory.createDirectory().failed())
    {
        error = "Cannot create " + directory.getFullPathName();
        return;
    }

    // The next number: one above the largest listed, then past every plain name already taken. Numbers
    // beyond the range (only a damaged or foreign file has them) do not count.
    juce::Array<SavedFreezeInfo> listed;
    scanSavedFreezes (listed, folder);
    int largest = 0;

    // The maximum itself is left out too, so that adding one stays in range: 3, 7 and 9999999 give
    // 8.
    for (const auto& entry : listed)
        if (entry.number > 0 && entry.number < maxFreezeNumber)
            largest = std::max (largest, entry.number);

    int number = largest + 1;

    // Also steps over names held by files or links that the scan did not list.
    while (number <= maxFreezeNumber && isNameTaken (childFile (directory, freezeTitle (number) + ".flac")))
        ++number;

    juce::File file;
    juce::String title;

    if (number > maxFreezeNumber || ! makeUniqueFreezeFile (file, directory, freezeTitle (number), {}, title))
    {
        error = "No free file name in " + directory.getFullPathName();
        return;
    }

    // Read once, so the description and the DATE comment state the same moment.
    const auto now = juce::Time::getCurrentTime();
    const auto description = describe (plans, number, kind, presetLabel, category, now.toMilliseconds(), sampleRate);

    juce::String comment = kind == setKind ? "Morvane FX freeze set: FREEZE " : "Morvane FX freeze: FREEZE ";
    comment << layerListText (layerMask);

    if (presetLabel.isNotEmpty())
        comment << ", preset " << presetLabel;

    juce::StringPairArray comments;
    comments.set ("TITLE", title);
    comments.set ("DATE", now.toISO8601 (true));
    comments.set ("ENCODER", juce::String ("Morvane FX ") + versionText);
    comments.set ("COMMENT", comment);
    // A non-empty entry under this name is what marks a FLAC file as a saved freeze when it is
    // renamed.
    comments.set ("MFX_FREEZE", description->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    juce::MemoryBlock bytes;

    if (! rebuildFlacComments (encoded, comments, bytes))
    {
        error = "FLAC metadata failed";
        return;
    }

    // The name was free a moment ago; a file another instance has written there since is never replaced.
    error = fxfiles::writeFileAtomically (file, bytes, fxfiles::ExistingTarget::keep);

    if (error.isNotEmpty())
        return;

    // A failure here is reported, but the file just written stays in the folder.
    if (info != nullptr && ! readSavedFreezeInfo (file, *info))
        error = "Cannot read back " + file.getFullPathName();
}
} // namespace fxfreezes
