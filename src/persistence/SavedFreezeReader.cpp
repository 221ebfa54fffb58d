#include "persistence/SavedFreezeReader.h"

#include "persistence/FlacMetadata.h"
#include "persistence/XmlFileReader.h"
#include "platform/FileOperations.h"

#include <cmath>
#include <cstring>

namespace fxfreezes
{
namespace
{
    constexpr int streamInfoRateBytes = 18; // the part of STREAMINFO up to and including the sample rate

    /** What the metadata walk gathers: the stream's rate and every comment of every comment block. */
    struct FlacTags
    {
        double sampleRate = 0.0;
        juce::StringPairArray comments;
    };

    bool readBytes (juce::InputStream& in, void* destination, std::int64_t count)
    {
        return count >= 0 && count <= std::numeric_limits<int>::max()
               && in.read (destination, (int) count) == (int) count;
    }

    // The metadata blocks from the file's start: STREAMINFO first, each block inside the file, a last block
    // within 128. Audio frames are never read; blocks other than STREAMINFO and comments are skipped.
    bool readFlacTags (juce::FileInputStream& in, FlacTags& tags)
    {
        const auto total = in.getTotalLength();
        char marker[4] {};

        if (! readBytes (in, marker, 4) || std::memcmp (marker, "fLaC", 4) != 0)
            return false;

        for (int count = 0; count < flacblock::maxBlocks; ++count)
        {
            std::uint8_t header[flacblock::headerBytes] {};

            if (! readBytes (in, header, flacblock::headerBytes))
                return false;

            const std::int64_t length = ((std::int64_t) header[1] << 16) | ((std::int64_t) header[2] << 8) | header[3];
            const auto bodyStart = in.getPosition();

            if (length > total - bodyStart)
                return false;

            const int type = header[0] & 0x7f;

            if (count == 0 && (type != flacblock::streamInfo || length < flacblock::streamInfoBytes))
                return false;

            if (count == 0)
            {
                std::uint8_t info[streamInfoRateBytes] {};

                if (! readBytes (in, info, streamInfoRateBytes))
                    return false;

                tags.sampleRate = (double) (((std::uint32_t) info[10] << 12) | ((std::uint32_t) info[11] << 4) | (info[12] >> 4));
            }
            else if (type == flacblock::vorbisComment)
            {
                juce::MemoryBlock body ((size_t) length);

                if (! readBytes (in, body.getData(), length) || ! parseVorbisComment (body.getData(), body.getSize(), tags.comments))
                    return false;
            }

            if (! in.setPosition (bodyStart + length))
                return false;

            if ((header[0] & flacblock::lastBlockFlag) != 0)
                return true;
        }

        return false;
    }

    std::unique_ptr<juce::XmlElement> parseDescription (const juce::String& text)
    {
        const auto bytes = text.getNumBytesAsUTF8();

        // Plain elements only: the writer never writes a comment, CDATA or a document type.
        if (bytes > (size_t) maxDescriptionBytes || text.contains ("<!"))
            return {};

        juce::String error;
        auto xml = fxfiles::parseXmlText (text.toRawUTF8(), bytes, maxDescriptionDepth, error);

        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("MFXFreeze")
            || ! xml->hasAttribute ("version") || xml->getIntAttribute ("version") < 1)
            return {};

        return xml;
    }
} // namespace

bool readSavedFreezeInfo (const juce::File& file, SavedFreezeInfo& info, std::unique_ptr<juce::XmlElement>* xmlOut)
{
    FlacTags tags;

    // Only a regular file is opened: a named pipe would wait for a writer for good (the library is listed,
    // loaded and renamed on the message thread), and a device may never end.
    if (! platform::isRegularFile (file))
        return false;

    {
        juce::FileInputStream in (file);

        if (in.failedToOpen() || ! readFlacTags (in, tags))
            return false;
    }

    auto xml = parseDescription (tags.comments["MFX_FREEZE"]);

    if (xml == nullptr)
        return false;

    int layerMask = 0, layerCount = 0;
    double seconds = 0.0;

    for (auto* layer : xml->getChildIterator())
    {
        if (! layer->getTagName().equalsIgnoreCase ("Layer"))
            continue;

        const int freeze = layer->getIntAttribute ("freeze", 0);

        if (! layer->hasAttribute ("freeze") || freeze < 1 || freeze > 4)
            return false;

        layerMask |= 1 << (freeze - 1);
        ++layerCount;

        const double rate = layer->getDoubleAttribute ("sampleRate");
        const double layerSeconds = layer->getDoubleAttribute ("length") / rate;

        if (rate > 0.0 && std::isfinite (layerSeconds))
            seconds = std::max (seconds, layerSeconds);
    }

    if (layerCount == 0)
        return false;

    // Filled apart and assigned last: the caller's file may be the info's own.
    SavedFreezeInfo result;
    result.file = file;
    result.title = tags.comments["TITLE"];

    if (result.title.isEmpty())
        result.title = file.getFileNameWithoutExtension();

    result.saved = xml->getStringAttribute ("saved").getLargeIntValue();

    if (result.saved == 0)
    {
        std::int64_t size = 0;
        platform::fileStamp (file, result.saved, size);
    }

    result.preset = xml->getStringAttribute ("preset");
    result.category = xml->getStringAttribute ("category");
    result.number = xml->getIntAttribute ("number", 0);
    result.set = xml->getStringAttribute ("kind") == "set";
    result.layerMask = layerMask;
    result.layerCount = layerCount;
    result.flacSampleRate = tags.sampleRate;
    result.seconds = seconds;
    info = std::move (result);

    if (xmlOut != nullptr)
        *xmlOut = std::move (xml);

    return true;
}

double getExactDoubleAttribute (const juce::XmlElement& element, const juce::String& bitsName,
                                const juce::String& decimalName, double defaultValue)
{
    if (element.hasAttribute (bitsName))
    {
        const auto bits = (std::uint64_t) element.getStringAttribute (bitsName).getHexValue64();
        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));

        if (std::isfinite (value))
            return value;
    }

    if (element.hasAttribute (decimalName))
        return element.getDoubleAttribute (decimalName);

    return defaultValue;
}
} // namespace fxfreezes
