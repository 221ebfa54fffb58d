#include <gtest/gtest.h>

#include "persistence/FXPresetManager.h"
#include "support/TemporaryHome.h"

#include <functional>
#include <future>
#include <vector>

namespace
{
/** A plug-in reduced to what the preset manager sees of it: its sound is one number. It notes every call the
    manager makes, and whether the preset change lock was held at that moment, as a host thread would find it. */
class FakePlugin final : public PresetTarget
{
public:
    struct Call
    {
        juce::String name;
        bool locked = false;
    };

    FakePlugin() { init = makeXml (0); }

    juce::CriticalSection& getPresetChangeLock() const noexcept override { return lock; }

    std::unique_ptr<juce::XmlElement> createPresetXml() override
    {
        note ("createPresetXml");
        return makeXml (sound);
    }

    bool isPresetXml (const juce::XmlElement& xml) const override
    {
        note ("isPresetXml");
        return xml.hasTagName ("MorvaneFX");
    }

    void applyPresetXml (const juce::XmlElement& xml, PresetSource source) override
    {
        note (source == presetFromFile ? "apply from file" : "apply from snapshot");
        sound = xml.getIntAttribute ("sound");
    }

    bool isPresetEdited() override
    {
        note ("isPresetEdited");
        // A state without a name is not edited, whatever its sound. A named one is edited when it
        // has no reference or when the sounds differ: reference 7 and sound 9 give true.
        return fields.get().name.isNotEmpty() && (reference == nullptr || reference->getIntAttribute ("sound") != sound);
    }

    void storePresetSnapshot() override
    {
        note ("storePresetSnapshot");
        reference = makeXml (sound);
    }

    std::unique_ptr<juce::XmlElement> copyLoadedPresetReference() const override
    {
        note ("copyLoadedPresetReference");
        return reference != nullptr ? std::make_unique<juce::XmlElement> (*reference) : nullptr;
    }

    void setLoadedPresetReference (std::unique_ptr<juce::XmlElement> newReference) override
    {
        note ("setLoadedPresetReference");
        reference = std::move (newReference);
    }

    // These two getters hand out their objects without a note, so the test judges neither of them.
    const juce::XmlElement* getInitReference() const noexcept override { return init.get(); }
    PresetStateFields& getPresetFields() noexcept override { return fields; }

    // Starts at 1, which is neither the 0 of the init reference nor the 7 of the Pad file.
    int sound = 1;
    // Mutable because const methods such as isPresetXml leave notes as well.
    mutable std::vector<Call> calls;

private:
    std::unique_ptr<juce::XmlElement> makeXml (int value) const
    {
        auto xml = std::make_unique<juce::XmlElement> ("MorvaneFX");
        xml->setAttribute ("sound", value);
        return xml;
    }

    // A juce::CriticalSection can be entered again by the thread that holds it, so a tryEnter made
    // here directly would succeed even under the lock. std::launch::async forces a separate
    // thread; a deferred call would run inside get() on this one.
    void note (const char* name) const
    {
        // Another thread finds the lock taken only while someone holds it.
        const bool locked = std::async (std::launch::async, [this]
        {
            if (! lock.tryEnter())
                return true;
            // The probing thread must give back what it took, or the next thread to enter the lock
            // would wait for good.
            lock.exit();
            return false;
        }).get();

        // The push happens on the calling thread after get() has returned, so the probing thread
        // does not touch the list.
        calls.push_back ({ name, locked });
    }

    mutable juce::CriticalSection lock;
    PresetStateFields fields;
    std::unique_ptr<juce::XmlElement> reference, init;
};
} // namespace

// A host saves or restores the state on its own thread: each preset change must reach the plug-in as one, under
// its preset change lock from the first look at the state to the reference taken last.
TEST (PresetChangeLock, EveryPresetChangeReachesThePluginUnderItsLock)
{
    struct Case
    {
        const char* what;
        std::function<void (FXPresetManager&, FakePlugin&)> before;
        // Gives whether the change took place; changes without a result of their own return true.
        std::function<bool (FXPresetManager&)> change;
        const char* expectedCall; // one call the change must make
    };

    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this lambda.
    const auto loadPad = [] (FXPresetManager& presets, FakePlugin&) { ASSERT_TRUE (presets.loadPreset ("Pad")); };
    const auto loadPadAndEdit = [] (FXPresetManager& presets, FakePlugin& plugin)
    {
        ASSERT_TRUE (presets.loadPreset ("Pad"));
        plugin.sound = 9;
    };
    const auto nothing = [] (FXPresetManager&, FakePlugin&) {};

    // Undo needs a load before it and redo a load and an undo, so those run as preparation. For
    // A/B the first switch is preparation too, and only the way back is judged. Reset to Init is
    // expected to apply its state as a file, not as a snapshot.
    const Case cases[] = {
        { "load", nothing, [] (FXPresetManager& p) { return p.loadPreset ("Pad"); }, "apply from file" },
        { "save", loadPadAndEdit, [] (FXPresetManager& p) { return p.savePreset ("Lead"); }, "setLoadedPresetReference" },
        { "rename the loaded preset", loadPad, [] (FXPresetManager& p) { return p.renamePreset ("Pad", "Pad 2"); }, "storePresetSnapshot" },
        { "undo", loadPad, [] (FXPresetManager& p) { return p.getSnapshots().undo(); }, "apply from snapshot" },
        { "redo", [] (FXPresetManager& p, FakePlugin&) { ASSERT_TRUE (p.loadPreset ("Pad")); ASSERT_TRUE (p.getSnapshots().undo()); },
          [] (FXPresetManager& p) { return p.getSnapshots().redo(); }, "apply from snapshot" },
        { "A/B back to A", [] (FXPresetManager& p, FakePlugin& plugin) { p.getSnapshots().switchAB(); plugin.sound = 5; },
          [] (FXPresetManager& p) { p.getSnapshots().switchAB(); return true; }, "apply from snapshot" },
        { "copy to the other side", loadPadAndEdit, [] (FXPresetManager& p) { p.getSnapshots().copyToOtherSide(); return true; }, "copyLoadedPresetReference" },
        { "reset to Init", loadPadAndEdit, [] (FXPresetManager& p) { p.resetToInit(); return true; }, "apply from file" },
    };

    for (const auto& c : cases)
    {
        TemporaryHome home;
        const auto root = home.dataHome().getChildFile ("Presets");
        ASSERT_TRUE (root.getChildFile ("User presets").createDirectory().wasOk());
        ASSERT_TRUE (root.getChildFile ("User presets/Pad.preset").replaceWithText (R"(<MorvaneFX sound="7"/>)"));

        // Declared before the manager that is given it, so it is destroyed after the manager.
        FakePlugin plugin;
        FXPresetManager presets (plugin, root);
        c.before (presets, plugin);
        plugin.calls.clear();

        ASSERT_TRUE (c.change (presets)) << c.what;

        juce::StringArray unlocked, made;

        for (const auto& call : plugin.calls)
        {
            made.add (call.name);

            if (! call.locked)
                unlocked.add (call.name);
        }

        // A change that made no calls would leave the unlocked list empty and pass the check
        // below, so one named call is required as well.
        EXPECT_TRUE (made.contains (c.expectedCall)) << c.what << ": " << made.joinIntoString (", ");
        EXPECT_TRUE (unlocked.isEmpty()) << c.what << ", made without the lock: " << unlocked.joinIntoString (", ");
    }
}
