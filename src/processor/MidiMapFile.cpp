#include "processor/MidiMapFile.h"

#include "platform/Folders.h"

#include <cstring>

namespace
{
// A full map is a few kilobytes (one short line per learnable parameter) two levels deep. Anything far beyond
// that is not a map, and the XML parser descends one level of recursion per level of nesting.
constexpr juce::int64 maxMapFileBytes = 1 << 20;
constexpr int maxMapNestingDepth = 16;

/** Whether the text nests its elements no deeper than the limit. The scan follows the parser's own reading of
    tags (any closing tag closes the innermost element); text the parser will refuse anyway passes. */
bool isShallowEnough (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0;

    const auto skipPast = [&p] (const char* terminator)
    {
        const auto found = p.indexOf (juce::CharPointer_ASCII (terminator));

        if (found < 0)
            return false;

        p += found + (int) std::strlen (terminator);
        return true;
    };

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
        {
            if (! skipPast ("-->"))
                return true; // unterminated: the parser refuses it
        }
        else if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
        {
            if (! skipPast ("]]>"))
                return true;
        }
        else if (*p == '!')
        {
            // A declaration (a document type): to its closing '>', past quotes and its bracketed part.
            juce::juce_wchar quote = 0;
            int brackets = 0;

            for (;;)
            {
                const auto c = p.getAndAdvance();

                if (c == 0)
                    return true;

                if (quote != 0)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '[')
                    ++brackets;
                else if (c == ']')
                    brackets = std::max (0, brackets - 1);
                else if (c == '>' && brackets == 0)
                    break;
            }
        }
        else if (*p == '?')
        {
            if (! skipPast ("?>"))
                return true;
        }
        else if (*p == '/')
        {
            depth = std::max (0, depth - 1);

            if (! skipPast (">"))
                return true;
        }
        else
        {
            // An opening tag: read to its end, past quoted attribute values; "/>" closes it at once.
            juce::juce_wchar quote = 0, previous = 0;

            for (;;)
            {
                const auto c = p.getAndAdvance();

                if (c == 0)
                    return true;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    if (previous != '/' && ++depth > maxMapNestingDepth)
                        return false;

                    break;
                }

                previous = c;
            }
        }
    }

    return true;
}

/** The file's text, or nothing when it cannot be read or is larger than a map can be. */
bool readCapped (const juce::File& file, juce::String& text)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (juce::pointer_sized_int) maxMapFileBytes + 1);

    if ((juce::int64) bytes.getSize() > maxMapFileBytes)
        return false;

    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}
} // namespace

juce::File getUISettingsFile()
{
    return platform::settingsFolder().getChildFile ("UISettings.xml");
}

juce::File getMidiMapFile()
{
    return getUISettingsFile().getSiblingFile ("MidiMap.xml");
}

std::unique_ptr<juce::XmlElement> loadMidiMapXml()
{
    const auto file = getMidiMapFile();
    juce::String text;

    if (file == juce::File() || ! file.existsAsFile() || ! readCapped (file, text) || ! isShallowEnough (text))
        return nullptr;

    // Parsed from the text, not the file: the parser then has no way to open any other file.
    auto root = juce::XmlDocument::parse (text);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("MidiLearn"))
        return nullptr;

    return root;
}

bool writeMidiMapXml (const juce::XmlElement& map)
{
    const auto file = getMidiMapFile();

    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        map.writeTo (out, {});
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool deleteMidiMapFile()
{
    const auto file = getMidiMapFile();
    return ! file.existsAsFile() || file.deleteFile();
}
