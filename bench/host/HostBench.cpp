// Morvane FX beside a limiter and a hall reverb, all loaded as a DAW loads them (the framework's plug-in
// hosting): the built VST3 and LV2 of Morvane FX, LSP's stereo limiter (Debian's lsp-plugins-lv2) and
// Dragonfly Hall (Debian's dragonfly-reverb-lv2), both at their defaults. Each render is 10 s of stereo
// noise at 48 kHz (or the rate given); the CPU time of the whole process is read around it, so that the plug-ins' own threads
// count. Renders take turns (ours, the other, ours, …) so that other load on the machine falls on both
// alike; the figures are medians of the rounds, the ratios medians of each round's ratio. It asserts nothing.
//
// Three tables:
// - an instance with nothing frozen: passing audio through (REVERB and LIMITER off, the rest at defaults)
//   against the limiter, at 512- and 32-sample blocks, also as a fresh instance given a state with those
//   settings before its first block (a DAW reopening a project), timed from that block, and at the plug-in's
//   defaults against the hall; then
//   what all the loaded instances cost by their threads alone while no block is processed;
// - everything on (four layers frozen, the partial effects, AQUA, DELAY, the shimmer, the limiter) against
//   the hall, while the tails' DRIFT travel moves their analysis windows (to 30 s after FREEZE), and after.
//
//   build/bench/MorvaneHostBench            three rounds of each everything-on table, seven of the first
//   build/bench/MorvaneHostBench 7          seven rounds, fifteen of the first
//   build/bench/MorvaneHostBench --idle 9   only the first table, nine rounds
//   build/bench/MorvaneHostBench --list     the parameters of each plug-in, as the host sees them
//   build/bench/MorvaneHostBench --rate 96000 …   any of the above at another sample rate

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include <unistd.h>

#include <unistd.h>

namespace
{
double sampleRate = 48000.0; // set once from the command line, before anything is loaded
constexpr int blockSize = 512;
constexpr double renderSeconds = 10.0;
constexpr const char* hallUri = "https://github.com/michaelwillis/dragonfly-reverb";
constexpr const char* limiterUri = "http://lsp-plug.in/plugins/lv2/limiter_stereo";

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** CPU time of this process's threads by thread name (user and system, seconds), from /proc. */
std::map<juce::String, double> threadCpuByName()
{
    std::map<juce::String, double> result;
    const double secondsPerTick = 1.0 / (double) sysconf (_SC_CLK_TCK);

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto folder = entry.getFile();
        const auto name = folder.getChildFile ("comm").loadFileAsString().trim();
        const auto fields = juce::StringArray::fromTokens (folder.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), true);

        if (fields.size() > 12) // after the name: state first, then utime and stime as the 12th and 13th
            result[name] += secondsPerTick * (fields[11].getDoubleValue() + fields[12].getDoubleValue());
    }
    return result;
}

/** What the loaded instances cost while no block is processed (a stopped transport, no window open): the
    threads they keep running of their own. */
void measureQuiet (double seconds)
{
    auto before = threadCpuByName();
    juce::Thread::sleep ((int) (seconds * 1000.0));

    std::printf ("All of them loaded, none processing, %.0f s (CPU ms per second, by thread name):\n", seconds);
    for (const auto& [name, cpu] : threadCpuByName())
        std::printf ("  %-24s %6.2f\n", name.toRawUTF8(), 1000.0 * (cpu - before[name]) / seconds);
}

std::unique_ptr<juce::AudioPluginInstance> prepared (std::unique_ptr<juce::AudioPluginInstance> instance, int block)
{
    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setRateAndBufferSizeDetails (sampleRate, block);
        instance->prepareToPlay (sampleRate, block);
    }
    return instance;
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::String& error, int block = blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::File (MORVANE_VST3_BUNDLE).getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 in " MORVANE_VST3_BUNDLE;
        return nullptr;
    }
    return prepared (format.createInstanceFromDescription (*found.getFirst(), sampleRate, block, error), block);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& folders, const juce::String& uri, juce::String& error,
                                                    int block = blockSize)
{
    juce::LV2PluginFormat format;
    format.searchPathsForPlugins (juce::FileSearchPath (folders), false, false);
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);

    if (found.isEmpty())
    {
        error = "no LV2 plug-in " + uri + " in " + folders;
        return nullptr;
    }
    return prepared (format.createInstanceFromDescription (*found.getFirst(), sampleRate, block, error), block);
}

std::unique_ptr<juce::AudioPluginInstance> loadOurs (const juce::String& format, juce::String& error, int block = blockSize)
{
    return format == "VST3" ? loadVst3 (error, block)
                            : loadLv2 (juce::File (MORVANE_LV2_BUNDLE).getParentDirectory().getFullPathName(),
                                       MORVANE_LV2_URI, error, block);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

bool setNormalised (juce::AudioPluginInstance& plugin, const char* name, float value, juce::String& error)
{
    auto* parameter = findParameter (plugin, name);
    if (parameter == nullptr)
    {
        error = juce::String ("no parameter \"") + name + "\"";
        return false;
    }
    parameter->setValueNotifyingHost (value);
    return true;
}

/** Everything on: AQUA, DELAY, a stereo shimmer with chorus, the limiter and all partial effects, then the
    four layers frozen one after another on the noise. Returns false with a message when a parameter is missing. */
bool switchEverythingOn (juce::AudioPluginInstance& plugin, juce::String& error)
{
    const std::pair<const char*, float> normalised[] = {
        { "Aqua On", 1.0f }, { "Delay On", 1.0f }, { "Delay Feedback", 0.5f }, { "Shimmer Stereo", 0.5f },
        { "Shimmer Chorus", 0.5f }, { "Limiter On", 1.0f }, { "Beats", 0.7f }, { "Sparkle", 0.7f },
        { "Snap", 0.7f }, { "Darken", 0.7f }, { "Stretch", 0.65f }, { "Reverb On", 1.0f },
    };

    for (const auto& [name, value] : normalised)
        if (! setNormalised (plugin, name, value, error))
            return false;
    return true;
}

/** The state of an instance of ours passing audio through (REVERB and LIMITER off), as a project keeps it. */
juce::MemoryBlock passingState (const juce::String& format, juce::String& error)
{
    juce::MemoryBlock state;
    auto source = loadOurs (format, error);
    if (source == nullptr || ! setNormalised (*source, "Reverb On", 0.0f, error) || ! setNormalised (*source, "Limiter On", 0.0f, error))
        return state;

    // One block: an LV2 host hands the values over in the block after they are set.
    juce::AudioBuffer<float> buffer (std::max (2, source->getTotalNumOutputChannels()), source->getBlockSize());
    buffer.clear();
    juce::MidiBuffer midi;
    source->processBlock (buffer, midi);

    source->getStateInformation (state);
    source->releaseResources();
    return state;
}

/** A new instance given that state before its first block, as a DAW reopening the project has it. */
std::unique_ptr<juce::AudioPluginInstance> loadRestored (const juce::String& format, const juce::MemoryBlock& state, juce::String& error)
{
    auto plugin = loadOurs (format, error);
    if (plugin != nullptr)
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    return plugin;
}

struct Render
{
    double processCpu = 0, audioThreadCpu = 0;
};

/** Renders seconds of noise in blocks of the size the plug-in was prepared for; FREEZE 1-4 (when given)
    switch on in the first second. A bypassed render goes through the host's bypass (the plug-in's callback
    then does next to nothing), which leaves the host's and the wrapper's own cost per block. The noise is made before the clocks start, and the clocks are read once
    around the whole render: a read of a CPU clock is a system call here, and at small blocks reads around
    each block would cost more than some plug-ins do. */
Render render (juce::AudioPluginInstance& plugin, double seconds, juce::Random& random,
               const std::vector<juce::AudioProcessorParameter*>& freezes = {}, bool bypassed = false)
{
    const int block = plugin.getBlockSize();
    const int blocks = (int) (seconds * sampleRate / block);
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), block);
    juce::AudioBuffer<float> noise (2, blocks * block);
    juce::MidiBuffer midi;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));

    const double process = processCpuSeconds(), thread = threadCpuSeconds();

    for (int b = 0; b < blocks; ++b)
    {
        for (size_t layer = 0; layer < freezes.size(); ++layer)
            if (b == (int) (0.2 * (double) (layer + 1) * sampleRate / block))
                freezes[layer]->setValueNotifyingHost (1.0f);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, noise, c % 2, b * block, block);

        if (bypassed)
            plugin.processBlockBypassed (buffer, midi);
        else
            plugin.processBlock (buffer, midi);
        midi.clear();
    }

    return { processCpuSeconds() - process, threadCpuSeconds() - thread };
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** The first table: Morvane FX with nothing frozen, passing audio through (REVERB and LIMITER off) against
    the limiter at 512- and 32-sample blocks, and at its defaults against the hall. Beside them, the limiter's
    own cost at 32-sample blocks against 512, and ours bypassed by the host at both sizes: what a block costs
    the host and the wrapper alone, the floor under any callback of ours. */
bool measureIdle (juce::AudioPluginInstance& hall, int rounds, juce::Random& random)
{
    juce::String error;
    auto limiter = loadLv2 ("/usr/lib/lv2", limiterUri, error);
    auto limiter32 = limiter != nullptr ? loadLv2 ("/usr/lib/lv2", limiterUri, error, 32) : nullptr;
    if (limiter32 == nullptr)
    {
        std::printf ("LSP limiter: %s (install lsp-plugins-lv2)\n", error.toRawUTF8());
        return false;
    }

    struct Ours
    {
        std::unique_ptr<juce::AudioPluginInstance> passing, passing32, defaults, bypassed, bypassed32;
        juce::MemoryBlock passingState;
        std::vector<double> passingCpu, passing32Cpu, defaultsCpu, passingThread, toLimiter, toHall, smallToLarge;
        std::vector<double> restoredCpu, restoredThread, restoredToLimiter;
        std::vector<double> bypassedCpu, bypassed32Cpu, bypassedSmallToLarge;
    };
    std::map<juce::String, Ours> ours;

    for (const juce::String format : { "VST3", "LV2" })
    {
        auto& o = ours[format];
        o.passing = loadOurs (format, error);
        o.passing32 = o.passing != nullptr ? loadOurs (format, error, 32) : nullptr;
        o.defaults = o.passing32 != nullptr ? loadOurs (format, error) : nullptr;
        o.bypassed = o.defaults != nullptr ? loadOurs (format, error) : nullptr;
        o.bypassed32 = o.bypassed != nullptr ? loadOurs (format, error, 32) : nullptr;
        o.passingState = o.bypassed32 != nullptr ? passingState (format, error) : juce::MemoryBlock();

        bool ready = o.passingState.getSize() > 0;
        for (auto* plugin : { o.bypassed.get(), o.bypassed32.get() })
        {
            auto* bypass = plugin != nullptr ? plugin->getBypassParameter() : nullptr;

            if (bypass == nullptr)
            {
                error = "no host bypass";
                ready = false;
                break;
            }
            bypass->setValueNotifyingHost (1.0f);
        }

        for (auto* plugin : { o.passing.get(), o.passing32.get() })
            ready = ready && setNormalised (*plugin, "Reverb On", 0.0f, error) && setNormalised (*plugin, "Limiter On", 0.0f, error);

        if (! ready)
        {
            std::printf ("Morvane FX %s: %s\n", format.toRawUTF8(), error.toRawUTF8());
            return false;
        }

        for (auto* plugin : { o.passing.get(), o.passing32.get(), o.defaults.get() })
            render (*plugin, 1.0, random); // warm-up
        for (auto* plugin : { o.bypassed.get(), o.bypassed32.get() })
            render (*plugin, 1.0, random, {}, true);
    }
    render (*limiter, 1.0, random);
    render (*limiter32, 1.0, random);

    std::vector<double> limiterCpu, limiterThread, hallCpu, limiter32Cpu, limiterSmallToLarge;

    for (int round = 0; round < rounds; ++round)
    {
        for (auto& [format, o] : ours)
        {
            const auto limiterCost = render (*limiter, renderSeconds, random);
            const auto passingCost = render (*o.passing, renderSeconds, random);
            const double limiterRender = limiterCost.processCpu, passing = passingCost.processCpu;
            const double passing32 = render (*o.passing32, renderSeconds, random).processCpu;
            const double hallRender = render (hall, renderSeconds, random).processCpu;
            const double defaults = render (*o.defaults, renderSeconds, random).processCpu;
            const double limiterSmall = render (*limiter32, renderSeconds, random).processCpu;
            const double bypassed = render (*o.bypassed, renderSeconds, random, {}, true).processCpu;
            const double bypassed32 = render (*o.bypassed32, renderSeconds, random, {}, true).processCpu;

            // A fresh instance each round, timed from its first block.
            Render restoredCost;
            if (auto restored = loadRestored (format, o.passingState, error))
            {
                restoredCost = render (*restored, renderSeconds, random);
                restored->releaseResources();
            }

            limiterCpu.push_back (limiterRender);
            limiterThread.push_back (limiterCost.audioThreadCpu);
            o.passingThread.push_back (passingCost.audioThreadCpu);
            hallCpu.push_back (hallRender);
            o.passingCpu.push_back (passing);
            o.passing32Cpu.push_back (passing32);
            o.defaultsCpu.push_back (defaults);
            o.toLimiter.push_back (passing / limiterRender);
            o.toHall.push_back (defaults / hallRender);
            o.smallToLarge.push_back (passing32 / passing);
            limiter32Cpu.push_back (limiterSmall);
            limiterSmallToLarge.push_back (limiterSmall / limiterRender);
            o.bypassedCpu.push_back (bypassed);
            o.bypassed32Cpu.push_back (bypassed32);
            o.bypassedSmallToLarge.push_back (bypassed32 / bypassed);
            o.restoredCpu.push_back (restoredCost.processCpu);
            o.restoredThread.push_back (restoredCost.audioThreadCpu);
            o.restoredToLimiter.push_back (restoredCost.processCpu / limiterRender);
        }
    }

    const auto perSecond = [] (const std::vector<double>& seconds) { return 1000.0 * median (seconds) / renderSeconds; };
    std::printf ("Nothing frozen\n%.1f kHz, %.0f s of noise per render, %d rounds, medians (CPU ms per audio second, all threads)\n",
                 sampleRate / 1000.0, renderSeconds, rounds);
    std::printf ("  LSP limiter stereo (LV2), blocks of 512          %6.2f   audio thread %5.2f\n", perSecond (limiterCpu),
                 perSecond (limiterThread));
    std::printf ("  LSP limiter stereo (LV2), blocks of 32           %6.2f   x%.2f of its figure at 512\n",
                 perSecond (limiter32Cpu), median (limiterSmallToLarge));
    std::printf ("  Dragonfly Hall (LV2), blocks of 512              %6.2f\n", perSecond (hallCpu));

    for (auto& [format, o] : ours)
    {
        const auto name = format.paddedRight (' ', 4);
        std::printf ("  Morvane FX passing through (%s), blocks of 512 %6.2f   audio thread %5.2f   x%.2f of the limiter\n",
                     name.toRawUTF8(), perSecond (o.passingCpu), perSecond (o.passingThread), median (o.toLimiter));
        std::printf ("  Morvane FX passing through, restored (%s)       %6.2f   audio thread %5.2f   x%.2f of the limiter\n",
                     name.toRawUTF8(), perSecond (o.restoredCpu), perSecond (o.restoredThread), median (o.restoredToLimiter));
        std::printf ("  Morvane FX passing through (%s), blocks of 32  %6.2f   x%.2f of its figure at 512\n",
                     name.toRawUTF8(), perSecond (o.passing32Cpu), median (o.smallToLarge));
        std::printf ("  Morvane FX at its defaults (%s), blocks of 512 %6.2f   x%.2f of the hall\n", name.toRawUTF8(),
                     perSecond (o.defaultsCpu), median (o.toHall));
        std::printf ("  Morvane FX bypassed by the host (%s), blocks of 512 %6.2f, of 32 %6.2f   x%.2f\n", name.toRawUTF8(),
                     perSecond (o.bypassedCpu), perSecond (o.bypassed32Cpu), median (o.bypassedSmallToLarge));
    }

    measureQuiet (10.0);

    for (auto& [format, o] : ours)
        for (auto* plugin : { o.passing.get(), o.passing32.get(), o.defaults.get(), o.bypassed.get(), o.bypassed32.get() })
            plugin->releaseResources();
    limiter->releaseResources();
    limiter32->releaseResources();
    return true;
}

void list (juce::AudioPluginInstance& plugin)
{
    std::printf ("%s:\n", plugin.getName().toRawUTF8());
    for (auto* parameter : plugin.getParameters())
        std::printf ("  %s\n", parameter->getName (256).toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    // Morvane FX makes its presets folder and reads its MIDI map when loaded: in a temporary home.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("morvane-host-bench-home-" + juce::String ((int) getpid()) + "-", {}, false);
    home.createDirectory();
    setenv ("XDG_DATA_HOME", home.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeHome { [&home] { home.deleteRecursively(); } };

    juce::ScopedJuceInitialiser_GUI juce;

    // "--rate N" comes first when given; the arguments after it are read as without it.
    if (argc > 2 && juce::String (argv[1]) == "--rate")
    {
        sampleRate = juce::jlimit (22050.0, 192000.0, juce::String (argv[2]).getDoubleValue());
        argc -= 2;
        argv += 2;
    }

    const bool listOnly = argc > 1 && juce::String (argv[1]) == "--list";
    const bool idleOnly = argc > 1 && juce::String (argv[1]) == "--idle";
    const char* roundsArgument = idleOnly ? (argc > 2 ? argv[2] : nullptr) : (argc > 1 && ! listOnly ? argv[1] : nullptr);
    const int rounds = roundsArgument != nullptr ? std::max (1, juce::String (roundsArgument).getIntValue()) : 3;

    juce::String error;
    auto hall = loadLv2 ("/usr/lib/lv2", hallUri, error);
    if (hall == nullptr)
    {
        std::printf ("Dragonfly Hall: %s (install dragonfly-reverb-lv2)\n", error.toRawUTF8());
        return 1;
    }

    juce::Random random (20261216);

    if (! listOnly)
    {
        render (*hall, 2.0, random); // the hall's tail fills before anything is timed
        if (! measureIdle (*hall, idleOnly ? rounds : 2 * rounds + 1, random))
            return 1;
        if (idleOnly)
            return 0;
        std::printf ("\n");
    }

    std::map<juce::String, std::unique_ptr<juce::AudioPluginInstance>> ours;
    for (const juce::String format : { "VST3", "LV2" })
    {
        auto& plugin = ours[format];
        plugin = loadOurs (format, error);
        if (plugin == nullptr)
        {
            std::printf ("Morvane FX %s: %s\n", format.toRawUTF8(), error.toRawUTF8());
            return 1;
        }
        if (listOnly)
            continue;
        if (! switchEverythingOn (*plugin, error))
        {
            std::printf ("Morvane FX %s: %s\n", format.toRawUTF8(), error.toRawUTF8());
            return 1;
        }
    }

    if (listOnly)
    {
        list (*hall);
        for (auto& [format, plugin] : ours)
            list (*plugin);
        return 0;
    }

    // Warm-up: the four layers freeze on the noise before anything is timed.
    for (auto& [format, plugin] : ours)
    {
        std::vector<juce::AudioProcessorParameter*> freezes;
        for (const char* name : { "Freeze 1", "Freeze 2", "Freeze 3", "Freeze 4" })
            if (auto* parameter = findParameter (*plugin, name))
                freezes.push_back (parameter);
        if (freezes.size() != 4)
        {
            std::printf ("Morvane FX %s: FREEZE parameters not found\n", format.toRawUTF8());
            return 1;
        }
        render (*plugin, 2.0, random, freezes);
    }

    // Two tables: tails during the DRIFT travel (30 s from FREEZE; each frame analyses a new window) and
    // tails after it (the window stands still, as in a tail held for minutes).
    double elapsed = 2.0; // seconds each of our plug-ins has rendered since its layers froze (about)
    const auto measure = [&] (const char* title)
    {
        const double from = elapsed;
        std::vector<double> hallCpu, hallThread;
        std::map<juce::String, std::vector<double>> cpu, thread, ratio, threadRatio;

        for (int round = 0; round < rounds; ++round)
        {
            for (auto& [format, plugin] : ours)
            {
                const auto hallRender = render (*hall, renderSeconds, random);
                const auto ourRender = render (*plugin, renderSeconds, random);
                hallCpu.push_back (hallRender.processCpu);
                hallThread.push_back (hallRender.audioThreadCpu);
                cpu[format].push_back (ourRender.processCpu);
                thread[format].push_back (ourRender.audioThreadCpu);
                ratio[format].push_back (ourRender.processCpu / hallRender.processCpu);
                threadRatio[format].push_back (ourRender.audioThreadCpu / hallRender.audioThreadCpu);
            }
        }

        elapsed += renderSeconds * rounds;
        const auto perSecond = [] (double seconds) { return 1000.0 * seconds / renderSeconds; };
        std::printf ("%s: %.0f-%.0f s after FREEZE\n%.1f kHz, blocks of 512, %.0f s of noise per render, %d rounds, medians"
                     " (CPU ms per audio second)\n",
                     title, from, elapsed, sampleRate / 1000.0, renderSeconds, rounds);
        std::printf ("  Dragonfly Hall (LV2)          all threads %6.2f   audio thread %6.2f\n",
                     perSecond (median (hallCpu)), perSecond (median (hallThread)));

        for (auto& [format, plugin] : ours)
            std::printf ("  Morvane FX everything on (%s) all threads %6.2f   audio thread %6.2f   ratio all threads x%.2f"
                         "   audio thread x%.2f\n",
                         format.paddedRight (' ', 4).toRawUTF8(), perSecond (median (cpu[format])),
                         perSecond (median (thread[format])), median (ratio[format]), median (threadRatio[format]));
    };

    measure ("Young tails (the DRIFT travel moves the window until 30 s)");

    // Untimed until every tail is past its travel.
    if (elapsed < 31.0)
    {
        for (auto& [format, plugin] : ours)
            render (*plugin, 31.0 - elapsed, random);
        elapsed = 31.0;
    }

    std::printf ("\n");
    measure ("Settled tails (the travel has ended: the window stands still)");

    for (auto& [format, plugin] : ours)
        plugin->releaseResources();
    hall->releaseResources();
    return 0;
}
