// The portholes' cost per frame: the analysis of each layer's newest output (on the OpenGL render thread,
// only when new samples arrived), and, where the display offers OpenGL, a whole frame of four portholes
// drawn (analysis, upload and shader, finished by the driver), with the audio thread's block times measured
// beside it with the cloud off and on.
//
//   build/bench/MorvaneBench porthole                  analysis only when no display is set
//   xvfb-run -s "-screen 0 1280x1024x24" build/bench/MorvaneBench porthole     with the drawing

#include "BenchScenarios.h"

#include "platform/OpenGLDisplay.h"
#include "ui/editor/PortholeLights.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using fxcloud::PortholeAnalysis;

using bench::threadCpuMicroseconds;

// The fields are picked values from the sorted set, not interpolated ones; all three stay zero
// when nothing was measured.
struct Spread
{
    double median = 0, p99 = 0, worst = 0;
};

// Takes its own copy because sorting would otherwise reorder the caller's measurements.
Spread spreadOf (std::vector<double> values)
{
    if (values.empty())
        return {};

    // With 590 values the median is index 295, and the 99% figure is index 583 (589 * 0.99 =
    // 583.11, cut down), so six values lie above it. An even count takes the upper of the two
    // middle values.
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values[(size_t) ((double) (values.size() - 1) * 0.99)], values.back() };
}

/** A ring written as the audio thread writes it: a chord of partials with a slow tremolo. */
struct BenchRing
{
    explicit BenchRing (double rate) { sampleRate = rate; }

    // Time comes from the absolute write position, so the chord runs on without a jump from one
    // call to the next.
    void append (int count, int voice)
    {
        const auto start = write.load();
        for (int i = 0; i < count; ++i)
        {
            const double t = (double) (start + i) / sampleRate.load();
            double x = 0.0;
            for (int k = 1; k <= 12; ++k)
                x += 0.05 / k * std::sin (juce::MathConstants<double>::twoPi * (110.0 * (voice + 1)) * k * t);
            // Only the index is masked; the position itself keeps growing. The partials sum to at
            // most about 0.155 and the tremolo factor stays between 0.6 and 1.0, so nothing clips.
            samples[(size_t) ((start + i) & fxcloud::PortholeRing::mask)] = (float) (x * (0.8 + 0.2 * std::sin (3.0 * t)));
        }
        // Published after the samples are in place, so a reader that sees the new position also
        // finds the audio before it.
        write = start + count;
    }

    // A view into this object's own storage, valid only while the BenchRing lives and its vector
    // is not resized.
    fxcloud::PortholeRing ring() const { return { samples.data(), &write, &sampleRate }; }

    std::vector<float> samples = std::vector<float> (fxcloud::PortholeRing::size, 0.0f);
    std::atomic<std::int64_t> write { 0 };
    std::atomic<double> sampleRate { 0.0 };
};

// Calls update twice per frame on one ring: first with a frame's worth of new samples, then with
// none, which isolates the cost of a frame where the audio has not moved on.
void measureAnalysis()
{
    std::printf ("analysis of one porthole per frame (60 frames a second, a chord of 12 partials):\n");
    std::printf ("%-34s %12s %12s %12s\n", "case", "median us", "99% us", "worst us");

    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        BenchRing ring (rate);
        ring.append (20000, 0);
        PortholeAnalysis analysis;
        const auto smoothing = PortholeAnalysis::Smoothing::forStep (1.0 / 60.0);
        std::vector<double> fresh, unchanged;

        for (int frame = 0; frame < 600; ++frame)
        {
            // One frame of audio: 735 samples at 44.1 kHz, 1600 at 96 kHz, 3200 at 192 kHz.
            ring.append ((int) (rate / 60.0), 0);
            double t0 = threadCpuMicroseconds();
            analysis.update (ring.ring(), 1.0f, 1.0 / 60.0, smoothing);
            double t1 = threadCpuMicroseconds();
            analysis.update (ring.ring(), 1.0f, 1.0 / 60.0, smoothing);
            double t2 = threadCpuMicroseconds();

            // The first ten frames are left out, so the start-up cost of a new analysis does not
            // colour the worst case; 590 of each kind remain.
            if (frame >= 10)
            {
                fresh.push_back (t1 - t0);
                unchanged.push_back (t2 - t1);
            }
        }

        const auto f = spreadOf (fresh), u = spreadOf (unchanged);
        char name[64];
        std::snprintf (name, sizeof (name), "%.1f kHz, %d-point, new samples", rate / 1000.0, 1 << analysis.transformOrder());
        std::printf ("%-34s %12.1f %12.1f %12.1f\n", name, f.median, f.p99, f.worst);
        std::snprintf (name, sizeof (name), "%.1f kHz, no new samples", rate / 1000.0);
        std::printf ("%-34s %12.2f %12.2f %12.2f\n", name, u.median, u.p99, u.worst);
        std::printf ("  peaks drawn %zu (at most %d), bands %d\n", analysis.peaks().size(), PortholeAnalysis::maxPeaks,
                     PortholeAnalysis::numBands);
    }
}

/** The renderer with each frame timed on the render thread, the driver's work included (glFinish). */
struct TimedRenderer : juce::OpenGLRenderer
{
    explicit TimedRenderer (fxcloud::PortholeLights& l) : lights (l) {}

    void newOpenGLContextCreated() override { lights.newOpenGLContextCreated(); }
    void openGLContextClosing() override { lights.openGLContextClosing(); }

    void renderOpenGL() override
    {
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = threadCpuMicroseconds();
        lights.renderOpenGL();
        // Waits until the driver has completed the commands; without it the wall time would cover
        // little more than handing them over.
        juce::gl::glFinish();
        const double cpu = threadCpuMicroseconds() - cpu0;
        const double wall = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - wall0).count();

        // Taken after both clocks are read, so waiting for the lock is not counted as drawing.
        const std::scoped_lock lock (mutex);
        frameWall.push_back (wall);
        frameCpu.push_back (cpu);
    }

    fxcloud::PortholeLights& lights;
    // Guards both vectors, which the render thread fills and measureDrawing clears and reads.
    std::mutex mutex;
    std::vector<double> frameWall, frameCpu;
};

/** A processor with four frozen layers playing at a live pace; the block times of its audio thread. */
struct LiveAudio
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;

    // The processor is prepared before the thread starts, since run calls processBlock at once.
    // Construction then blocks for about 3.7 seconds while the layers are frozen.
    LiveAudio()
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        bench::setParameter (processor, "fade", 0.02f);
        thread = std::thread ([this] { run(); });

        for (int layer = 0; layer < 4; ++layer)
        {
            // Each layer freezes its own pitch: 220, 330, 440 and 550 Hz.
            hz = 110.0f * (float) (layer + 2);
            std::this_thread::sleep_for (std::chrono::milliseconds (800));
            bench::setParameter (processor, params::layerFreezeIds[layer], 1.0f);
        }

        // The input falls silent, so that what is measured later is the frozen layers sounding on
        // their own.
        hz = 0.0f;
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
    }

    ~LiveAudio()
    {
        // The thread must have ended before releaseResources, or a block could still be
        // processing.
        running = false;
        thread.join();
        processor.releaseResources();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = hz > 0.0f ? 0.4f * (float) std::sin (phase) : 0.0f;
                // Kept within one turn and carried across blocks, so a pitch change bends the sine
                // without a step.
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * hz / rate, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            // CPU time of this thread only: the sleep and time spent preempted do not count.
            const double t0 = threadCpuMicroseconds();
            processor.processBlock (buffer, midi);
            const double took = threadCpuMicroseconds() - t0;

            if (measuring)
            {
                const std::scoped_lock lock (mutex);
                blockTimes.push_back (took);
            }

            midi.clear();
            // Counted from the last deadline, not from now, so a late wake-up does not add up; 256
            // samples at 48 kHz give 5333 us.
            next += std::chrono::microseconds ((int) (blockSize * 1.0e6 / rate));
            std::this_thread::sleep_until (next);
        }
    }

    // Collects the block times of a span while the caller sleeps; five seconds give about 937
    // blocks.
    std::vector<double> measure (double seconds)
    {
        {
            // Released before the sleep, because run needs the same lock to store each block time.
            const std::scoped_lock lock (mutex);
            blockTimes.clear();
        }
        measuring = true;
        std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
        measuring = false;
        const std::scoped_lock lock (mutex);
        return blockTimes;
    }

    MorvaneFXProcessor processor;
    std::atomic<float> hz { 0.0f };
    std::atomic<bool> running { true }, measuring { false };
    std::mutex mutex;
    std::vector<double> blockTimes;
    std::thread thread;
};

void measureDrawing()
{
    if (! platform::displayOffersOpenGL())
    {
        std::printf ("\nno display with OpenGL: the drawing is not measured (run under xvfb-run)\n");
        return;
    }

    // Declared first so that it is destroyed last: the rings and the level callback below refer to
    // its processor.
    LiveAudio audio;
    // The baseline is taken before an OpenGL context exists, with the same four layers sounding.
    const auto off = spreadOf (audio.measure (5.0));

    juce::OpenGLContext context;
    const auto& display = audio.processor.getDisplay();
    std::array<fxcloud::PortholeRing, 4> rings;
    for (int layer = 0; layer < 4; ++layer)
        rings[(size_t) layer] = display.layers[(size_t) layer].ring;

    fxcloud::PortholeLights lights (context, rings, [&display] (int layer)
    {
        return display.layerLevel (layer);
    });
    TimedRenderer timed (lights);

    // The portholes of the full view at a pixel scale of 1: 100 pixels across.
    for (int layer = 0; layer < 4; ++layer)
        lights.getImage (layer, 100);

    juce::Component window;
    window.setOpaque (true);
    window.setBounds (0, 0, 320, 512);
    // The renderer and the version have to be set before attachTo, which starts the context with
    // them.
    context.setRenderer (&timed);
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    // Leaves the component's own painting out of the frames, so only the portholes are drawn.
    context.setComponentPaintingEnabled (false);
    context.attachTo (window);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // Frames at 60 a second, as the vertical-blank pass asks for them (at most one per 14 ms).
    std::atomic<bool> ticking { true };
    std::thread ticker ([&]
    {
        auto next = std::chrono::steady_clock::now();
        while (ticking)
        {
            context.triggerRepaint();
            next += std::chrono::microseconds (16667);
            std::this_thread::sleep_until (next);
        }
    });

    // Half a second for the context and shaders to start; the frames timed until then are thrown
    // away.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    {
        const std::scoped_lock lock (timed.mutex);
        timed.frameWall.clear();
        timed.frameCpu.clear();
    }

    // The blocks are timed while the ticker keeps asking for frames, about 300 over the five
    // seconds.
    const auto on = spreadOf (audio.measure (5.0));
    ticking = false;
    // The ticker uses the context, so it has to end before the detach.
    ticker.join();

    Spread wall, cpu;
    size_t frames = 0;
    {
        // Still needed here: the context is attached, and the render thread may be adding a frame.
        const std::scoped_lock lock (timed.mutex);
        wall = spreadOf (timed.frameWall);
        cpu = spreadOf (timed.frameCpu);
        frames = timed.frameWall.size();
    }

    // Detached while timed and lights still exist, since the context calls them until then.
    context.detach();
    window.removeFromDesktop();

    std::printf ("\nfour portholes of 100 px per frame, live layers at 48 kHz (%zu frames, shaders ready: %s):\n", frames,
                 lights.isReady() ? "yes" : "no");
    std::printf ("%-34s %12s %12s %12s\n", "", "median us", "99% us", "worst us");
    std::printf ("%-34s %12.0f %12.0f %12.0f\n", "frame, wall (driver finished)", wall.median, wall.p99, wall.worst);
    std::printf ("%-34s %12.0f %12.0f %12.0f\n", "frame, render thread CPU", cpu.median, cpu.p99, cpu.worst);
    std::printf ("\naudio thread, one block of 256 at 48 kHz, four layers frozen (CPU us):\n");
    std::printf ("%-34s %12.1f %12.1f %12.1f\n", "spectral cloud off", off.median, off.p99, off.worst);
    std::printf ("%-34s %12.1f %12.1f %12.1f\n", "spectral cloud on, 60 frames/s", on.median, on.p99, on.worst);
}

// The analysis runs first, before the live audio thread and the render thread exist to compete
// with it.
void runPortholeBench()
{
    measureAnalysis();
    measureDrawing();
}

bench::SectionRegistration portholes ("porthole renderer", runPortholeBench);
} // namespace
