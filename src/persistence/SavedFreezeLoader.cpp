#include "persistence/SavedFreezeLoader.h"

#include "persistence/SavedFreezeReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace fxfreezes
{
namespace
{
    constexpr int maxFileChannels = 8;
    constexpr int maxLayers = 4;
    constexpr double minLayerRate = 8000.0;
    constexpr double maxLayerRate = 768000.0;
    constexpr double maxGain = 1000000.0;

    /** The file's audio, all channels, as floats. */
    bool readAudio (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
    {
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));

        if (reader == nullptr)
            return false;

        const int channels = (int) reader->numChannels;
        const auto length = reader->lengthInSamples;
        sampleRate = reader->sampleRate;

        if (channels < 1 || channels > maxFileChannels || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate)
            || length < 1 || (double) length > maxLoadSeconds * sampleRate)
            return false;

        audio.setSize (channels, (int) length);
        return reader->read (audio.getArrayOfWritePointers(), channels, 0, (int) length);
    }

    /** One "Layer" element made into a record; false when any of its values is out of bounds. */
    bool readLayer (const juce::XmlElement& element, const juce::AudioBuffer<float>& audio, double fileRate, LayerFreeze& layer)
    {
        const int number = element.getIntAttribute ("freeze", 0);
        const int first = element.getIntAttribute ("first", -1);
        const int channels = element.getIntAttribute ("channels", 0);
        const int length = std::min (audio.getNumSamples(), element.getIntAttribute ("length", 0));
        const auto gain = (float) element.getDoubleAttribute ("gain", 1.0);
        const double rate = getExactDoubleAttribute (element, "sampleRateBits", "sampleRate", fileRate);
        const double handover = getExactDoubleAttribute (element, "handoverBits", "handover", 0.0);

        // Written as "not inside" so that a value that is not a number fails too.
        if (number < 1 || number > 4 || (channels != 1 && channels != 2) || first < 0
            || first + channels > audio.getNumChannels() || length < 1
            || ! (gain >= 1.0f && gain < (float) maxGain)
            || ! (rate >= minLayerRate && rate <= maxLayerRate)
            || ! std::isfinite (handover))
            return false;

        auto& record = layer.record;
        layer.layer = number - 1;
        record.samples.setSize (2, length);
        record.samples.copyFrom (0, 0, audio, first, 0, length);
        record.samples.copyFrom (1, 0, audio, first + channels - 1, 0, length);

        if (gain != 1.0f)
            record.samples.applyGain (gain);

        record.count = length;
        record.handover = juce::jlimit (0.0, (double) length, handover);
        record.seed = (std::uint32_t) (element.getStringAttribute ("seed").getLargeIntValue() & 0xffffffff);
        record.id = (std::uint64_t) element.getStringAttribute ("id").getHexValue64();

        if (record.id == 0)
            record.id = (std::uint64_t) juce::Random::getSystemRandom().nextInt64() | 1u;

        record.sampleRate = rate;
        return true;
    }
} // namespace

juce::String readSavedFreezeLayers (const juce::File& fileToRead, std::vector<LayerFreeze>& layers, SavedFreezeInfo& info)
{
    const juce::File file (fileToRead); // a copy: the caller may pass the info's own file
    layers.clear();
    const auto name = file.getFileName();
    std::unique_ptr<juce::XmlElement> xml;

    if (! readSavedFreezeInfo (file, info, &xml))
        return "Not a saved freeze: " + name;

    juce::AudioBuffer<float> audio;
    double fileRate = 0.0;

    if (! readAudio (file, audio, fileRate))
        return "Cannot read " + name;

    int seenLayers = 0;

    for (auto* element : xml->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("Layer"))
            continue;

        LayerFreeze layer;

        // At most one element per layer: more could only come from a damaged file, and each would cost a
        // copy of the audio.
        if (layers.size() >= (size_t) maxLayers || ! readLayer (*element, audio, fileRate, layer)
            || (seenLayers & (1 << layer.layer)) != 0)
        {
            layers.clear();
            return "Damaged metadata in " + name;
        }

        seenLayers |= 1 << layer.layer;
        layers.push_back (std::move (layer));
    }

    if (layers.empty())
        return "No layer in " + name;

    return {};
}
} // namespace fxfreezes
