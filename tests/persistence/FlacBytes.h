#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport
{
/** Hand-made FLAC metadata, byte by byte: "fLaC", then blocks with any header, length and body. */
class FlacBytes
{
public:
    explicit FlacBytes (std::string start = "fLaC") : text (std::move (start)) {}

    /** A block with a header byte (type, plus 0x80 when last) and a body; the stated length may lie. */
    FlacBytes& block (int headerByte, const std::string& body, std::optional<std::uint32_t> statedLength = {})
    {
        const auto length = statedLength.value_or ((std::uint32_t) body.size());
        text += { (char) headerByte, (char) (length >> 16), (char) (length >> 8), (char) length };
        text += body;
        return *this;
    }

    FlacBytes& raw (const std::string& bytes)
    {
        text += bytes;
        return *this;
    }

    juce::MemoryBlock bytes() const { return juce::MemoryBlock (text.data(), text.size()); }

    bool writeTo (const juce::File& file) const { return file.replaceWithData (text.data(), text.size()); }

private:
    std::string text;
};

/** A STREAMINFO body of the given size (34 in a sound file) stating a sample rate. */
inline std::string streamInfo (std::uint32_t sampleRate = 48000, size_t size = 34)
{
    std::string body (size, '\0');
    if (size > 12)
    {
        body[10] = (char) (sampleRate >> 12);
        body[11] = (char) (sampleRate >> 4);
        body[12] = (char) ((sampleRate & 0x0f) << 4);
    }
    return body;
}

inline std::string littleEndian32 (std::uint32_t value)
{
    return { (char) value, (char) (value >> 8), (char) (value >> 16), (char) (value >> 24) };
}

/** A VORBIS_COMMENT body; the vendor length and entry count may be stated falsely, and an entry's length
    by giving it as a pair. */
inline std::string commentBody (const std::vector<std::string>& entries, std::optional<std::uint32_t> vendorLength = {},
                                std::optional<std::uint32_t> count = {}, std::optional<std::uint32_t> lastEntryLength = {})
{
    const std::string vendor = "test";
    std::string body = littleEndian32 (vendorLength.value_or ((std::uint32_t) vendor.size())) + vendor
                       + littleEndian32 (count.value_or ((std::uint32_t) entries.size()));

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const bool last = i + 1 == entries.size();
        body += littleEndian32 (last && lastEntryLength ? *lastEntryLength : (std::uint32_t) entries[i].size()) + entries[i];
    }

    return body;
}

/** A description of one layer (FREEZE 2, one second at 48 kHz) as the writer makes it. */
inline std::string description (const std::string& rootAttributes = "version=\"1\" number=\"4\" kind=\"set\" saved=\"1000\"",
                                const std::string& layers = "<Layer freeze=\"2\" length=\"48000\" sampleRate=\"48000\"/>")
{
    return "<MFXFreeze " + rootAttributes + ">" + layers + "</MFXFreeze>";
}
} // namespace testsupport
