#pragma once

#include "persistence/FlacMetadata.h"
#include "persistence/SavedFreezeWriter.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

namespace testsupport
{
/** A freeze record of two channels made by a function of (channel, sample index). */
inline FreezeRecord makeRecord (double sampleRate, int count, const std::function<float (int, int)>& sample,
                                double handover = 0.0, std::uint32_t seed = 0, std::uint64_t id = 0)
{
    FreezeRecord record;
    record.samples.setSize (2, count);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < count; ++i)
            record.samples.setSample (channel, i, sample (channel, i));

    record.count = count;
    record.handover = handover;
    record.seed = seed;
    record.id = id;
    record.sampleRate = sampleRate;
    return record;
}

inline fxfreezes::LayerFreeze layerFreeze (int layer, FreezeRecord record)
{
    fxfreezes::LayerFreeze entry;
    entry.layer = layer;
    entry.record = std::move (record);
    return entry;
}

/** A sine of the given frequency and amplitude at a rate, as a record function (the same on both channels). */
inline std::function<float (int, int)> sine (double hz, double sampleRate, float amplitude)
{
    return [=] (int, int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate); };
}

/** Runs a program and gives its exit code and everything it printed. */
struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

inline ToolRun runTool (const juce::StringArray& arguments)
{
    ToolRun run;
    juce::ChildProcess process;

    if (process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (20000);
        run.exitCode = (int) process.getExitCode();
    }

    return run;
}

/** Rewrites a saved freeze's comments in place: the edit sees the comments and may change them. */
inline bool rewriteComments (const juce::File& file, const std::function<void (juce::StringPairArray&)>& edit)
{
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return false;

    std::vector<fxfreezes::FlacBlock> blocks;
    std::size_t audioStart = 0;

    if (! fxfreezes::scanFlacMetadata (bytes.getData(), bytes.getSize(), blocks, audioStart))
        return false;

    juce::StringPairArray comments;

    for (const auto& block : blocks)
        if (block.type == fxfreezes::flacblock::vorbisComment)
            fxfreezes::parseVorbisComment (static_cast<const char*> (bytes.getData()) + block.position + 4,
                                           (std::size_t) block.length, comments);

    edit (comments);
    juce::MemoryBlock rebuilt;
    return fxfreezes::rebuildFlacComments (bytes, comments, rebuilt) && file.replaceWithData (rebuilt.getData(), rebuilt.getSize());
}

/** Rewrites the description XML of a saved freeze in place. */
inline bool rewriteDescription (const juce::File& file, const std::function<void (juce::XmlElement&)>& edit)
{
    return rewriteComments (file, [&] (juce::StringPairArray& comments)
    {
        auto xml = juce::parseXML (comments["MFX_FREEZE"]);

        if (xml != nullptr)
        {
            edit (*xml);
            comments.set ("MFX_FREEZE", xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        }
    });
}
} // namespace testsupport
