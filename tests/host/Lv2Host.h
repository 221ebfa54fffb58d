#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host
{
/** A bare LV2 host that meets the plug-in as Ardour and jalv do: it reads the bundle's description
    through lilv, runs the plug-in block by block, and reaches its parameters only through patch
    messages on the control port, with values of each parameter's declared type. */
class Lv2Host
{
public:
    enum class Type { boolean, integer, real, other };

    /** A parameter as the bundle describes it. */
    struct Parameter
    {
        std::string uri, symbol, label;
        Type type = Type::other;
        float defaultValue = 0.0f, minimum = 0.0f, maximum = 0.0f;
        std::vector<std::pair<float, std::string>> scalePoints;   // value, label
    };

    /** A value the plug-in sent on its control output. */
    struct Report
    {
        float value = 0.0f;
        Type type = Type::other;
    };

    /** What the host promises about the length of its blocks. */
    enum class BlockLengths
    {
        bounded,     // the largest block as an option, and never a longer one (bounded block lengths)
        maximumOnly, // the largest block as an option, without that promise
        unknown      // no options at all
    };

    /** Loads the built bundle and instantiates the plug-in for the rate and largest block (its buffers hold
        the longer of that and longestRun samples). */
    Lv2Host (double sampleRate, int maxBlockSize, BlockLengths lengths = BlockLengths::bounded, int longestRun = 0);
    ~Lv2Host();

    /** Empty when the plug-in runs; otherwise why it does not. */
    const std::string& error() const;

    const std::vector<Parameter>& parameters() const;
    const Parameter* find (const std::string& symbol) const;

    /** The classes the bundle gives the plug-in. */
    std::vector<std::string> pluginClasses() const;

    /** The URIs of the presets the bundle offers for the plug-in. */
    std::vector<std::string> presets() const;

    /** The maintainer's e-mail link; empty when there is none. */
    std::string authorEmail() const;

    /** Queues for the next block a patch:Set of the parameter, as an atom of its declared type, at the
        block's first sample or a later one (messages are queued in the order of their samples). */
    void set (const Parameter& parameter, float value, int sample = 0);

    /** Queues for the next block a patch:Get, of one parameter or (null) of all. */
    void request (const Parameter* parameter = nullptr);

    /** Runs one block of the given length on the stereo input, after the queued messages. */
    void run (int numSamples);

    float* input (int channel);
    const float* output (int channel) const;

    /** The value of the parameter that the plug-in sent in the last block (patch:Set); null if none. */
    const Report* report (const Parameter& parameter) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace host
