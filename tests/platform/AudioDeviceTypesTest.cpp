#include <gtest/gtest.h>

#include <juce_audio_devices/juce_audio_devices.h>

// The standalone build's device manager comes from the same shared code as these tests: a user picks
// between JACK (or PipeWire's JACK) and ALSA. Creating the types opens no device and needs no server.
TEST (AudioDeviceTypes, TheStandaloneOffersJackAndAlsa)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());

    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ");
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ");
}
