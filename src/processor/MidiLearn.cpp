/*
 * Binds incoming CCs and notes to parameters, with the request bits, the assignment codes and the
 * change counter as the only state that crosses threads. A request made outside the audio callback
 * sets a bit; the next suitable message in processMidi takes that bit, writes its own code into
 * the entry's assignment and goes no further. Later messages with the same code drive the
 * parameter, through a hook if one accepts it and otherwise through the host-notifying setter.
 * Entries must be registered before the first block, because the audio side reads the list and the
 * switch mask without a lock.
 */
#include "processor/MidiLearn.h"

namespace
{
constexpr int noteOff = 0x80, noteOn = 0x90, controlChange = 0xB0;
constexpr int channelMessageBytes = 3;  // status and two data bytes
constexpr int pressedFrom = 64;         // a CC value at or above this holds a switch down
constexpr int highestMidiNumber = 127;
constexpr std::int16_t noController = -1;

/** A decimal integer read as C's atoi reads it (leading blanks, optional sign, digits up to the first other
    character, 0 without digits), but saturated instead of overflowing: no text can wrap into 0-127. */
int readDecimal (const juce::String& text) noexcept
{
    // Far above 127 yet small enough that one more digit cannot overflow an int: 1000000 * 10 + 9
    // still fits. The text "300" gives 300, which the caller's range check turns away.
    constexpr int saturation = 1000000;
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = p.getAndAdvance() == '-';

    int value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (saturation, value * 10 + (int) (*p - '0'));

    return negative ? -value : value;
}

/** The number of a "CC" or "Note" child: -1 when the attribute is missing. */
int readNumberAttribute (const juce::XmlElement& child, const char* attribute)
{
    // The -1 keeps a missing attribute apart from a genuine 0, which is a valid CC or note number;
    // loadFromXml skips the child on any negative number.
    return child.hasAttribute (attribute) ? readDecimal (child.getStringAttribute (attribute)) : -1;
}

void toggle (juce::RangedAudioParameter& parameter) noexcept
{
    // Values here are normalised, so a switch at 0.0 goes to 1.0 and one at 1.0 goes to 0.0.
    parameter.setValueNotifyingHost (parameter.getValue() < 0.5f ? 1.0f : 0.0f);
}
} // namespace

MidiLearn::MidiLearn()
{
    // All 128 slots get a value, not just the registered ones, since an atomic's default
    // constructor need not set one.
    for (auto& assignment : assignments)
        assignment.store (unassigned);

    for (auto& word : learnRequests)
        word.store (0);

    heldController.fill (noController);
    // Room for the full list up front, so that adding entries never reallocates.
    parameters.reserve ((size_t) maxEntries);
}

void MidiLearn::addLearnableParameter (juce::RangedAudioParameter* parameter, bool isSwitchEntry)
{
    if (parameter == nullptr || size() >= maxEntries)
        return;

    const int entry = size();

    // The bit is set under the index the parameter is about to get. Entry 70, for example, lands
    // in word 1 (70 / 64) at bit 6 (70 % 64).
    if (isSwitchEntry)
        switchMask[(size_t) (entry / bitsPerWord)] |= bitOf (entry);

    parameters.push_back (parameter);
}

//==============================================================================
int MidiLearn::indexOf (const juce::String& parameterId) const noexcept
{
    for (int entry = 0; entry < size(); ++entry)
        if (parameters[(size_t) entry]->getParameterID() == parameterId)
            return entry;

    return -1;
}

juce::RangedAudioParameter* MidiLearn::getParameter (int entry) const noexcept
{
    return isEntry (entry) ? parameters[(size_t) entry] : nullptr;
}

bool MidiLearn::isSwitch (int entry) const noexcept
{
    return isEntry (entry) && (switchMask[(size_t) (entry / bitsPerWord)] & bitOf (entry)) != 0;
}

bool MidiLearn::isLearning (int entry) const noexcept
{
    return isEntry (entry) && (learnRequests[(size_t) (entry / bitsPerWord)].load() & bitOf (entry)) != 0;
}

int MidiLearn::getAssignment (int entry) const noexcept
{
    return isEntry (entry) ? assignments[(size_t) entry].load() : unassigned;
}

int MidiLearn::countAssignments() const noexcept
{
    int count = 0;

    for (int entry = 0; entry < size(); ++entry)
        count += assignments[(size_t) entry].load() >= 0 ? 1 : 0;

    return count;
}

//==============================================================================
void MidiLearn::requestLearn (int entry)
{
    if (! isEntry (entry))
        return;

    // An atomic OR, because the audio thread may be taking other bits of the same word at that
    // moment; a separate load and store could bring a bit already taken back to life.
    learnRequests[(size_t) (entry / bitsPerWord)].fetch_or (bitOf (entry));
    markChanged();
}

void MidiLearn::cancelLearn (int entry)
{
    if (! isEntry (entry))
        return;

    learnRequests[(size_t) (entry / bitsPerWord)].fetch_and (~bitOf (entry));
    markChanged();
}

void MidiLearn::removeAssignment (int entry)
{
    if (! isEntry (entry))
        return;

    // Disarmed first: in the other order, a message arriving between the two steps could fill the
    // assignment just cleared.
    cancelLearn (entry);
    assignments[(size_t) entry].exchange (unassigned);
    markChanged();
}

void MidiLearn::clearAll()
{
    for (auto& assignment : assignments)
        assignment.exchange (unassigned);

    for (auto& word : learnRequests)
        word.exchange (0);

    markChanged();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> MidiLearn::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("MidiLearn");

    for (int entry = 0; entry < size(); ++entry)
    {
        const int code = assignments[(size_t) entry].load();

        if (code < 0)
            continue;

        // One code carries both kinds: 20 is written as CC 20, while 188 is written as note 60
        // (188 - 128).
        const bool isNote = code >= noteCodeOffset;
        auto* child = xml->createNewChildElement (isNote ? "Note" : "CC");
        child->setAttribute ("param", parameters[(size_t) entry]->getParameterID());
        child->setAttribute (isNote ? "note" : "cc", isNote ? code - noteCodeOffset : code);
    }

    return xml;
}

void MidiLearn::loadFromXml (const juce::XmlElement* element)
{
    // The old map goes before anything is read, so an element without a single usable child leaves
    // every entry unassigned.
    for (auto& assignment : assignments)
        assignment.exchange (unassigned);

    for (auto& word : learnRequests)
        word.exchange (0);

    if (element != nullptr)
    {
        // All "CC" children first, then all "Note" children: a note wins over a CC for the same entry, and a
        // later child over an earlier one.
        for (const bool notes : { false, true })
        {
            for (const auto* child : element->getChildIterator())
            {
                if (! child->getTagName().equalsIgnoreCase (notes ? "Note" : "CC"))
                    continue;

                const int entry = indexOf (child->getStringAttribute ("param"));
                const int number = readNumberAttribute (*child, notes ? "note" : "cc");

                if (entry < 0 || number < 0 || number > highestMidiNumber || (notes && ! isSwitch (entry)))
                    continue;

                // An entry named by both CC 20 and note 60 first gets 20, then 188 in the second
                // pass, and keeps the note.
                assignments[(size_t) entry].exchange (notes ? number + noteCodeOffset : number);
            }
        }
    }

    markChanged();
}

//==============================================================================
void MidiLearn::processMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto event : midi)
    {
        // Only the first three bytes are looked at. A channel message cut short, or one whose data bytes have
        // their top bit set, is not MIDI that anyone sent on purpose: it is skipped, never read past its end.
        if (event.numBytes < channelMessageBytes)
            continue;

        // The low four bits are the channel and are dropped, so 0x90 and 0x93 are the same note-on
        // and learning works across channels.
        const int status = event.data[0] & 0xF0;
        const int data1 = event.data[1];
        const int data2 = event.data[2];

        if (((data1 | data2) & 0x80) != 0)
            continue;

        // By MIDI convention a note-on with velocity 0 is a release, so it falls through to the
        // next branch.
        if (status == noteOn && data2 != 0)
            notePressed (data1 + noteCodeOffset, event.samplePosition);
        else if (status == noteOff || status == noteOn)
            noteReleased (data1 + noteCodeOffset, event.samplePosition);
        else if (status == controlChange)
            controllerChanged (data1, data2, event.samplePosition);
    }
}

MidiLearn::Mask MidiLearn::takeSwitchRequests() noexcept
{
    // A note can only be learned by switches: continuous entries keep waiting for a CC.
    Mask taken {};

    for (size_t word = 0; word < learnRequests.size(); ++word)
    {
        auto old = learnRequests[word].load();

        // Only the switch bits are cleared. When another thread changes the word first, the failed
        // exchange reloads it into old and the loop tries again; after success, old still holds
        // the word as it was before clearing, which is what the result is cut from.
        while ((old & switchMask[word]) != 0 && ! learnRequests[word].compare_exchange_weak (old, old & ~switchMask[word]))
        {
        }

        taken[word] = old & switchMask[word];
    }

    return taken;
}

MidiLearn::Mask MidiLearn::takeAllRequests() noexcept
{
    Mask taken {};

    for (size_t word = 0; word < learnRequests.size(); ++word)
        taken[word] = learnRequests[word].exchange (0);

    return taken;
}

void MidiLearn::assignTaken (const Mask& taken, int code) noexcept
{
    // Several armed entries all learn the same code, and one message then drives them together.
    for (int entry = 0; entry < size(); ++entry)
        if ((taken[(size_t) (entry / bitsPerWord)] & bitOf (entry)) != 0)
            assignments[(size_t) entry].exchange (code);
}

void MidiLearn::pressSwitch (int entry, int samplePosition) noexcept
{
    // The hook is tested before the call because calling an empty std::function throws, which
    // would end the program in a noexcept function.
    if (switchHook && switchHook (entry, true, samplePosition))
        return;

    toggle (*parameters[(size_t) entry]);
}

void MidiLearn::notePressed (int code, int samplePosition) noexcept
{
    const auto taken = takeSwitchRequests();

    // The note that completes a learn is used up here: it does not also toggle the switch it was
    // just bound to.
    if ((taken[0] | taken[1]) != 0)
    {
        assignTaken (taken, code);
        markChanged();
        return;
    }

    for (int entry = 0; entry < size(); ++entry)
        if (isSwitch (entry) && assignments[(size_t) entry].load() == code)
            pressSwitch (entry, samplePosition);
}

void MidiLearn::noteReleased (int code, int samplePosition) noexcept
{
    for (int entry = 0; entry < size(); ++entry)
        if (isSwitch (entry) && assignments[(size_t) entry].load() == code && switchHook)
            switchHook (entry, false, samplePosition);
}

void MidiLearn::controllerChanged (int controller, int value, int samplePosition) noexcept
{
    const bool on = value >= pressedFrom;
    const auto taken = takeAllRequests();

    if ((taken[0] | taken[1]) != 0)
    {
        assignTaken (taken, controller);

        for (int entry = 0; entry < size(); ++entry)
        {
            if ((taken[(size_t) (entry / bitsPerWord)] & bitOf (entry)) != 0)
            {
                // The learning value counts as already seen. If 127 taught the switch, a following
                // 127 is no new press; the CC must drop below 64 and rise again.
                heldFlags[(size_t) entry] = on ? 1 : 0;
                heldController[(size_t) entry] = (std::int16_t) controller;
            }
        }

        markChanged();
        return;
    }

    const float value01 = (float) value / (float) highestMidiNumber;

    for (int entry = 0; entry < size(); ++entry)
    {
        if (assignments[(size_t) entry].load() != controller)
            continue;

        if (isSwitch (entry))
        {
            // Edge detection: a press when the CC rises through 64, a release when it falls below.
            const bool wasOn = heldFlags[(size_t) entry] != 0 && heldController[(size_t) entry] == controller;

            // For values 10, 70, 90, 30 the switch is pressed once at 70 and released once at 30;
            // 90 changes nothing.
            if (on && ! wasOn)
                pressSwitch (entry, samplePosition);
            else if (! on && wasOn && switchHook)
                switchHook (entry, false, samplePosition);

            // Stored after the comparison, and together with the controller number, so that the
            // next value is judged against this one only if it comes from the same CC.
            heldFlags[(size_t) entry] = on ? 1 : 0;
            heldController[(size_t) entry] = (std::int16_t) controller;
        }
        else if (! (controllerHook && controllerHook (entry, value01)))
        {
            parameters[(size_t) entry]->setValueNotifyingHost (value01);
        }
    }
}
