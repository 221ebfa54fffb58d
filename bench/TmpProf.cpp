/*
 * Renders a three-second sine with noise through one FreezeVoice, frame by frame, first with the
 * effects at zero and then at 0.5, calling a profiling hook around 100 frames.
 */
#include "BenchScenarios.h"
#include "engine/FreezeVoice.h"
#include <cmath>
#include <cstdio>
// Weak, so a profiling build can link its own definition over this empty one.
__attribute__ ((weak)) void profDump() {}
namespace {
void run (float effects)
{
    const double rate = 48000;
    SpectralScratch scratch; FreezeVoice voice; voice.prepare (rate, 512, scratch);
    const int length = 3 * 48000; voice.sourceBuffer.setSize (2, length); juce::Random r (20261216);
    for (int c = 0; c < 2; ++c) for (int i = 0; i < length; ++i) voice.sourceBuffer.setSample (c, i, 0.25f * (float) std::sin (6.283185307 * 220 * i / rate) + 0.1f * (r.nextFloat() * 2 - 1));
    voice.source = &voice.sourceBuffer; voice.sourceLength = length; voice.setOrder (voice.maxOrder);
    voice.beats = voice.sparkle = voice.snap = voice.darken = voice.stretch = effects; voice.beatsAmp = effects > 0 ? 1.0f : 0.0f;
    voice.start (1234, 0.0);
    // Moving the read position up to the write position marks earlier output as consumed before
    // each frame.
    for (int i = 0; i < 10; ++i) { voice.ringRead.store (voice.ringWrite.load()); voice.renderFrame (true); }
    profDump();
    for (int i = 0; i < 100; ++i) { voice.ringRead.store (voice.ringWrite.load()); voice.renderFrame (true); }
    std::printf ("effects %.1f: total us over 100 frames:\n", effects); profDump();
}
bench::SectionRegistration tmp ("tmpprof", [] { run (0.0f); run (0.5f); });
}
