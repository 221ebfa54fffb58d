#pragma once

#include "processor/MorvaneFXProcessor.h"

#include <functional>
#include <vector>

namespace bench
{
/** One named rendering case: how the processor is set up and how it is driven block by block. */
struct Scenario
{
    const char* name;
    std::function<void (MorvaneFXProcessor&)> setUp;
    std::function<void (MorvaneFXProcessor&, int blockIndex)> beforeBlock;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 20.0;
    int warmUpBlocks = 4; // left out of the worst-block figure
};

/** Sets a parameter to a value in its own units, as automation would. */
void setParameter (MorvaneFXProcessor& processor, const char* id, float value);

/** Every scenario, in the order they are printed. */
std::vector<Scenario> scenarios();
} // namespace bench
