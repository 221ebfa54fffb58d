// Reading damaged or hostile text as large as a state's or a preset's XML may be (4 MB): how long a host waits
// in setStateInformation and the preset bar in a load. Each shape is one a fuzzer found slow; the time must
// grow in proportion to the text, not with its square.

#include "BenchScenarios.h"

#include "persistence/FXPresetManager.h"
#include "persistence/XmlFileReader.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr int textBytes = 4000000;

double seconds (std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
}

/** A state or preset text of about textBytes whose root carries the given attribute text. */
juce::String documentWith (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MorvaneFX " + attributes + "><PARAM id=\"space\" value=\"0.5\"/></MorvaneFX>";
}

/** One attribute whose value is nothing but entities. */
juce::String manyEntities()
{
    return "presetName=\"" + juce::String::repeatedString ("&lt;", textBytes / 4) + "\"";
}

/** As many attributes as fit, each with a name of its own, in an order that is not sorted. Built in a
    stream: appending to a string walks the whole text each time. */
juce::String manyNames()
{
    juce::Random random (7);
    juce::MemoryOutputStream text;

    while ((int) text.getDataSize() < textBytes)
        text << "a" << juce::String::toHexString (random.nextInt64()) << "=\"\" ";

    return text.toString();
}

/** Elements each with a name of its own, in descending order, so that every name sorts to the front of the
    framework's pool of names: refused before the parser sees them. */
juce::String descendingElementNames()
{
    juce::MemoryOutputStream text;

    for (int i = textBytes / 11; --i >= 0;)
        text << "<n" << juce::String (i).paddedLeft ('0', 7) << "/>";

    return text.toString();
}

/** The most distinct names a document may hold, descending, repeated as elements until the text is as large
    as it may be: the worst that is parsed. */
juce::String mostNamesAllowed()
{
    const int names = fxfiles::maxDistinctNames - 10; // the root's and the PARAM's names among them
    juce::MemoryOutputStream text;

    while ((int) text.getDataSize() < textBytes)
        for (int i = names; --i >= 0 && (int) text.getDataSize() < textBytes;)
            text << "<n" << juce::String (i).paddedLeft ('0', 4) << " v=\"0\"/>";

    return text.toString();
}

/** For comparison: PARAM elements of one name each, as many as fit. */
juce::String manyParams()
{
    juce::MemoryOutputStream text;

    for (int i = 0; (int) text.getDataSize() < textBytes; ++i)
        text << "<PARAM id=\"p" << i << "\" value=\"0\"/>";

    return text.toString();
}

/** A state or preset text of about textBytes whose root holds the given elements. */
juce::String documentHolding (const juce::String& elements)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MorvaneFX><PARAM id=\"space\" value=\"0.5\"/>" + elements + "</MorvaneFX>";
}

void measure (const char* what, const juce::String& text)
{
    juce::MemoryBlock state;
    {
        juce::MemoryOutputStream out (state, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }

    MorvaneFXProcessor processor;
    auto began = std::chrono::steady_clock::now();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const double restore = seconds (began);

    const auto file = juce::File::createTempFile (".preset");
    file.replaceWithText (text);
    began = std::chrono::steady_clock::now();
    fxfiles::readXmlFile (file, FXPresetManager::maxFileBytes, FXPresetManager::maxFileNesting);
    const double preset = seconds (began);
    file.deleteFile();

    std::printf ("%-44s %8.1f MB  state %8.3f s  preset %8.3f s\n", what, text.getNumBytesAsUTF8() / 1.0e6, restore, preset);
}

bench::SectionRegistration damagedText ("damaged text of 4 MB", []
{
    measure ("one value of a million entities", documentWith (manyEntities()));
    measure ("attributes with names of their own", documentWith (manyNames()));
    measure ("elements with names of their own, descending", documentHolding (descendingElementNames()));
    measure ("the most names allowed, descending, repeated", documentHolding (mostNamesAllowed()));
    measure ("PARAM elements only (for comparison)", documentHolding (manyParams()));
});
} // namespace
