#include "ui/pages/PresetBarTestSupport.h"

#include "ui/pages/DisplayEvents.h"
#include "ui/pages/PageTestSupport.h"

#include <cmath>
#include <functional>

namespace presetbar
{
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
} // namespace

juce::String presetText (Values values)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MorvaneFX>\r\n";

    for (const auto& [id, value] : values)
        text << "  <PARAM id=\"" << id << "\" value=\"" << juce::String (value) << "\"/>\r\n";

    return text + "</MorvaneFX>\r\n";
}

std::map<juce::String, juce::MemoryBlock> diskContents (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        juce::MemoryBlock bytes;

        if (entry.getFile().isSymbolicLink())
            bytes.append ("<link>", 6);
        else if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (bytes);
        else
            bytes.append ("<folder>", 8);

        contents[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }

    return contents;
}

juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();
        paths.add (file.getRelativePathFrom (folder) + (file.isDirectory() && ! file.isSymbolicLink() ? "/" : ""));
    }

    paths.sort (false);
    return paths;
}

//==============================================================================
PresetBarTest::PresetBarTest()
{
    // The processor finds its presets root in the temporary data home made just before it.
    processor = std::make_unique<MorvaneFXProcessor>();
    processor->setPlayConfigDetails (2, 2, rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    processor->presetChangeMode = PresetChangeMode::off; // a preset change is heard at once
}

PresetBarTest::~PresetBarTest()
{
    closeEditor();
    guitest::pumpMessages (20);
    processor->releaseResources();
    processor.reset();
}

void PresetBarTest::writePreset (const juce::String& relativePath, Values values)
{
    const auto file = root().getChildFile (relativePath + ".preset");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (presetText (values)));
}

void PresetBarTest::openEditor()
{
    editor.reset (dynamic_cast<MorvaneFXEditor*> (processor->createEditor()));
    window = std::make_unique<guitest::TestWindow> (*editor, editor->getWidth(), editor->getHeight());
    mouse = std::make_unique<guitest::Mouse> (*window);
    pagetest::parkSystemPointer();
    settle (60);
    flush();
    holdKeyboard();
}

void PresetBarTest::closeEditor()
{
    // A menu left open must not outlive the window it belongs to.
    juce::PopupMenu::dismissAllActiveMenus();
    mouse.reset();
    window.reset();
    editor.reset();
}

std::map<juce::String, juce::MemoryBlock> PresetBarTest::outsidePresets()
{
    auto contents = diskContents (home());
    const auto presets = root().getRelativePathFrom (home());

    for (auto it = contents.begin(); it != contents.end();)
        it = it->first == presets || it->first.startsWith (presets + "/") ? contents.erase (it) : std::next (it);

    return contents;
}

//==============================================================================
void PresetBarTest::click (juce::Component& target)
{
    mouse->click (target, target.getLocalBounds().toFloat().getCentre());
    flush();
}

void PresetBarTest::rightClick (juce::Component& target)
{
    mouse->rightClick (target, target.getLocalBounds().toFloat().getCentre());
    flush();
}

bool PresetBarTest::choose (juce::ComboBox& combo, const juce::String& itemText)
{
    int target = -1;

    for (int i = 0; i < combo.getNumItems(); ++i)
        if (combo.getItemText (i) == itemText)
            target = i;

    if (target < 0)
        return false;

    // The display's own pointer stays where no list reaches, so it never picks a row by hovering.
    pagetest::parkSystemPointer();
    click (combo);

    if (! guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }))
        return false;

    const int selected = combo.getSelectedItemIndex();

    // The combo tells of a new choice through an asynchronous update; the test goes on once it has arrived.
    struct Heard : juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox* c) override { heard = true; text = c->getText(); }
        bool heard = false;
        juce::String text;
    } heard;

    combo.addListener (&heard);

    // The arrow keys walk the list until the item is highlighted (the list may open on the selected item or
    // on none), then return picks it.
    bool found = false;

    for (int i = 0; i < combo.getNumItems() && ! found; ++i)
        found = guitest::pressMenuKey (juce::KeyPress::downKey) && highlightedMenuItem() == itemText;

    if (found)
        guitest::pressMenuKey (juce::KeyPress::returnKey);
    else
        guitest::pressMenuKey (juce::KeyPress::escapeKey);

    const bool chosen = found && guitest::pumpUntil ([&]
    {
        // (What the choice sets off may rebuild the list: a favourite whose file has gone is dropped.)
        return guitest::activeMenuWindow() == nullptr
            && (heard.heard || (selected == target && combo.getSelectedItemIndex() == target));
    });
    combo.removeListener (&heard);
    afterMenu();
    const bool closed = guitest::activeMenuWindow() == nullptr;

    if (! chosen || (heard.heard && heard.text != itemText) || ! closed)
    {
        ADD_FAILURE() << combo.getName() << ": choosing " << itemText << " from item " << selected << " gave "
                      << (heard.heard ? heard.text : juce::String ("no change")) << ", now item "
                      << combo.getSelectedItemIndex() << (found ? "" : ", never highlighted")
                      << (closed ? "" : ", list still open");
        return false;
    }

    return true;
}

juce::String PresetBarTest::highlightedMenuItem()
{
    // A menu item takes the accessibility focus when the keys highlight it.
    const std::function<juce::String (juce::Component&)> find = [&find] (juce::Component& parent) -> juce::String
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->hasFocus (false))
                return handler->getTitle();

            if (const auto title = find (*child); title.isNotEmpty())
                return title;
        }

        return {};
    };

    auto* menu = guitest::activeMenuWindow();
    return menu != nullptr ? find (*menu) : juce::String();
}

void PresetBarTest::type (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        window->peer().handleKeyPress (juce::KeyPress ((int) c, 0, c));
    }

    flush();
}

void PresetBarTest::pressKey (int keyCode)
{
    window->peer().handleKeyPress (juce::KeyPress (keyCode));
    flush();
}

bool PresetBarTest::chooseFromMenu (int downPresses)
{
    if (! guitest::pumpUntil ([] { return guitest::activeMenuWindow() != nullptr; }))
        return false;

    const bool chosen = guitest::chooseMenuItemByKeys (downPresses);
    afterMenu();
    return chosen;
}

void PresetBarTest::afterMenu()
{
    flush();
    holdKeyboard();
}

void PresetBarTest::holdKeyboard()
{
    // A window that has just shown, or whose menu window took the keyboard while it showed, is handed the
    // keyboard by a window manager; the virtual display has none, so the test does that.
    if (window != nullptr && ! window->peer().isFocused())
    {
        window->peer().grabFocus();
        flush();
    }
}

void PresetBarTest::settle (int milliseconds)
{
    guitest::pumpMessages (milliseconds);
}

void PresetBarTest::flush()
{
    // Messages run in the order they were posted: a marker posted behind them runs after them. A message may
    // post another (a key posts a click, which posts a change), hence a few rounds.
    for (int round = 0; round < 4; ++round)
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        guitest::pumpUntil ([done] { return *done; });
    }

    // The display server's answers to what those messages asked for (the keyboard focus after a click or a
    // closing menu, say) are handled before the test goes on, as they are before a user's next key. Asking
    // which window has the keyboard sends whatever the framework has not sent yet and waits for the answer.
    if (window != nullptr)
    {
        window->peer().isFocused();
        handleDisplayEvents (window->peer().getNativeHandle());
    }
}

float PresetBarTest::value (const char* id)
{
    auto* parameter = processor->parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void PresetBarTest::setValue (const char* id, float v)
{
    auto* parameter = processor->parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
}

void PresetBarTest::saveBarPicture (const juce::String& name)
{
    editor->repaint();
    flush();

    const auto area = bar().getBounds().expanded (4);
    const auto picture = editor->createComponentSnapshot (area, true, 3.0f);
    const auto file = guitest::savePicture (picture, "pages", "presetbar-" + name);
    ASSERT_TRUE (file.existsAsFile()) << name;

    const auto decoded = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (decoded.isValid()) << name;
    EXPECT_EQ (decoded.getWidth(), area.getWidth() * 3) << name;
}

float PresetBarTest::outputLevel()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double sum = 0.0;
    int counted = 0;
    static int phase = 0;

    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * phase++ / rate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        processor->processBlock (buffer, midi);

        if (b >= 24)
        {
            for (int i = 0; i < blockSize; ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);

            counted += blockSize;
        }
    }

    return (float) std::sqrt (sum / counted);
}
} // namespace presetbar
