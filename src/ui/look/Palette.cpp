/*
 * Holds the colours that have to be computed and the alpha scaling used with the palette.
 */
#include "ui/look/Palette.h"

#include <array>
#include <cmath>

namespace fxcolours
{
// Built by a call at program start, so static initialisers in other files can't rely on it being
// ready.
const juce::Colour textOff = juce::Colour (0xff2ad4ae).withBrightness (0.8f);

juce::Colour sourceColour (int index)
{
    // Built on the first call and shared by later ones.
    static const std::array<juce::Colour, 12> table = []
    {
        // INPUT VOL is ENV3's mint, darkened by 0.4 so the two read apart in a menu.
        const auto mintDark = juce::Colour (0xffaaffc3).darker (0.4f);
        return std::array<juce::Colour, 12> {
            juce::Colour (0xfffafafa), juce::Colour (0xffe6194b), juce::Colour (0xffffe119), juce::Colour (0xff3cb44b),
            juce::Colour (0xff4363d8), juce::Colour (0xfff032e6), juce::Colour (0xffbfef45), juce::Colour (0xffaaffc3),
            juce::Colour (0xfff58231), mintDark, juce::Colour (0xff42d4f4), juce::Colour (0xfffabed4)
        };
    }();

    return table[(size_t) juce::jlimit (0, 11, index)];
}

juce::Colour withAlphaTimes (juce::Colour colour, float factor)
{
    // For example, alpha 0x66 (102) times 1.6 is 163.2, which gives 163.
    const auto alpha = (int) std::lround ((float) colour.getAlpha() * factor);
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}
} // namespace fxcolours
