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
    // The writer divides a layer by its peak when that is above full scale, so a layer with a gain above 1
    // reaches full scale in the file, less at most a step of its 24-bit samples.
    constexpr float fullScale = 1.0f - 1.0e-5f;
    constexpr int readChunkSamples = 1 << 16;

    /** What one "Layer" element says. */
    struct LayerPlan
    {
        const juce::XmlElement* element = nullptr;
        int number = 0, first = 0, channels = 0, length = 0;
        double gain = 1.0, rate = 0.0, handover = 0.0;
    };

    /** Whether the stream's header describes what a saved freeze can be: 1 to 8 channels at a rate a layer
        may have, 1 sample to ten seconds. */
    bool isPlausibleStream (const juce::AudioFormatReader& reader)
    {
        const double rate = reader.sampleRate;
        return reader.numChannels >= 1 && reader.numChannels <= maxFileChannels && rate >= minLayerRate
            && rate <= maxLayerRate && reader.lengthInSamples >= 1
            && (double) reader.lengthInSamples <= maxLoadSeconds * rate;
    }

    /** One "Layer" element checked against the stream's header, before any audio is read; false when any of
        its values is out of bounds. */
    bool planLayer (const juce::XmlElement& element, const juce::AudioFormatReader& reader, LayerPlan& plan)
    {
        const int fileChannels = (int) reader.numChannels;
        plan.element = &element;
        plan.number = element.getIntAttribute ("freeze", 0);
        plan.first = element.getIntAttribute ("first", -1);
        plan.channels = element.getIntAttribute ("channels", 0);
        plan.length = element.getIntAttribute ("length", 0);
        plan.gain = element.getDoubleAttribute ("gain", 1.0);
        plan.rate = getExactDoubleAttribute (element, "sampleRateBits", "sampleRate", reader.sampleRate);
        plan.handover = getExactDoubleAttribute (element, "handoverBits", "handover", 0.0);

        // Written as "not inside" so that a value that is not a number fails too; the first channel is
        // compared with the channels left after it, so that no sum can overflow. The writer makes the stream
        // as long as its longest layer and stores the layers' rate in it as whole hertz (rounded down): a
        // layer longer than the stream, or at a rate the stream's is not, was never written so.
        return plan.number >= 1 && plan.number <= 4 && (plan.channels == 1 || plan.channels == 2)
            && plan.first >= 0 && plan.first <= fileChannels - plan.channels
            && plan.length >= 1 && plan.length <= reader.lengthInSamples
            && plan.gain >= 1.0 && plan.gain < maxGain
            && plan.rate >= minLayerRate && plan.rate <= maxLayerRate
            && plan.rate >= reader.sampleRate && plan.rate < reader.sampleRate + 1.0
            && std::isfinite (plan.handover);
    }

    /** The file's audio, every channel, as floats. The buffer grows with the audio as it is decoded, so that a
        header promising more than the file holds costs no memory before the reading finds that out; audio
        that ends before the header says fails the read. */
    bool readAudio (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio)
    {
        const int channels = (int) reader.numChannels;
        const int length = (int) reader.lengthInSamples;
        float* destinations[maxFileChannels] {};

        for (int done = 0; done < length;)
        {
            const int count = std::min (readChunkSamples, length - done);

            if (audio.getNumSamples() < done + count)
                audio.setSize (channels, std::min (length, std::max (done + count, 2 * audio.getNumSamples())), true, false, true);

            for (int channel = 0; channel < channels; ++channel)
                destinations[channel] = audio.getWritePointer (channel, done);

            if (! reader.read (destinations, channels, done, count))
                return false;

            done += count;
        }

        return true;
    }

    /** A gain above 1 comes with audio at full scale: the writer could not have written it otherwise. */
    bool gainFitsAudio (const LayerPlan& plan, const juce::AudioBuffer<float>& audio)
    {
        float peak = 0.0f;

        for (int k = 0; k < plan.channels; ++k)
            peak = std::max (peak, audio.getMagnitude (plan.first + k, 0, plan.length));

        return plan.gain <= 1.0 || peak >= fullScale;
    }

    LayerFreeze makeLayer (const LayerPlan& plan, const juce::AudioBuffer<float>& audio)
    {
        LayerFreeze layer;
        auto& record = layer.record;
        layer.layer = plan.number - 1;
        record.samples.setSize (2, plan.length);
        record.samples.copyFrom (0, 0, audio, plan.first, 0, plan.length);
        record.samples.copyFrom (1, 0, audio, plan.first + plan.channels - 1, 0, plan.length);

        if (const auto gain = (float) plan.gain; gain != 1.0f)
            record.samples.applyGain (gain);

        record.count = plan.length;
        record.handover = juce::jlimit (0.0, (double) plan.length, plan.handover);
        record.seed = (std::uint32_t) (plan.element->getStringAttribute ("seed").getLargeIntValue() & 0xffffffff);
        record.id = (std::uint64_t) plan.element->getStringAttribute ("id").getHexValue64();

        if (record.id == 0)
            record.id = (std::uint64_t) juce::Random::getSystemRandom().nextInt64() | 1u;

        record.sampleRate = plan.rate;
        return layer;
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

    juce::FlacAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (file), true));

    if (reader == nullptr || ! isPlausibleStream (*reader))
        return "Cannot read " + name;

    std::vector<LayerPlan> plans;
    int seenLayers = 0;

    for (auto* element : xml->getChildIterator())
    {
        if (! element->getTagName().equalsIgnoreCase ("Layer"))
            continue;

        LayerPlan plan;

        // At most one element per layer: more could only come from a damaged file, and each would cost a
        // copy of the audio.
        if (plans.size() >= (size_t) maxLayers || ! planLayer (*element, *reader, plan)
            || (seenLayers & (1 << (plan.number - 1))) != 0)
            return "Damaged metadata in " + name;

        seenLayers |= 1 << (plan.number - 1);
        plans.push_back (plan);
    }

    if (plans.empty())
        return "No layer in " + name;

    juce::AudioBuffer<float> audio;

    if (! readAudio (*reader, audio))
        return "Cannot read " + name;

    for (const auto& plan : plans)
        if (! gainFitsAudio (plan, audio))
            return "Damaged metadata in " + name;

    for (const auto& plan : plans)
        layers.push_back (makeLayer (plan, audio));

    return {};
}
} // namespace fxfreezes
