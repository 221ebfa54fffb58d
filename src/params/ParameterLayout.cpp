// The host-visible parameters in their one fixed order, built from the parameter table. Hosts list them in
// this order and automation lanes follow positions in some hosts: never insert, remove or move a row.

#include "params/ParameterLayout.h"

#include "params/ModulationEngine.h"
#include "params/ParameterTable.h"
#include "params/ParameterValueTexts.h"

namespace
{
using namespace params;

// The table's own checks prove the target indices dense but know no upper limit, so the limit is
// held here. Indices 0 to 106 are taken, which leaves room for 21 more.
static_assert (numModulationTargets <= fxmod::maxModulationTargets, "the modulation engine holds at most 128 targets");

// The 1 is JUCE's version hint, the same for rows and companions alike.
juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

juce::NormalisableRange<float> rangeOf (const Range& r)
{
    // With Skew::centre, r.skew holds a value such as -12 dB, which is no valid factor, so the
    // range starts out linear and gets its skew below.
    juce::NormalisableRange<float> range (r.start, r.end, r.interval, r.skewKind == Skew::factor ? r.skew : 1.0f);

    // JUCE derives the factor that puts the given value at mid travel: -60 to 6 dB centred on -12
    // gives about 2.18. The geometric centre needs bounds above zero; 20 to 400 Hz centres near
    // 89.4 Hz.
    if (r.skewKind == Skew::centre)
        range.setSkewForCentre (r.skew);
    else if (r.skewKind == Skew::geometricCentre)
        range.setSkewForCentre (std::sqrt (r.start * r.end));

    return range;
}

juce::AudioParameterFloatAttributes attributesOf (const Text& text)
{
    // There is no default case, so a compiler can warn when a new TextKind lacks its line. Only
    // percent and unit read the decimals.
    switch (text.kind)
    {
        case TextKind::plain:        return {};
        case TextKind::decibels:     return dbAttributes();
        case TextKind::percent:      return percentAttributes (text.decimals);
        case TextKind::unit:         return unitAttributes (text.unit, text.decimals);
        case TextKind::seconds:      return secondsAttributes();
        case TextKind::frequency:    return hzAttributes();
        case TextKind::pan:          return panAttributes();
        case TextKind::multiplier:   return multiplierAttributes();
        case TextKind::filterQ:      return filterQAttributes();
        case TextKind::fraction:     return fxmod::textAttributes (fxmod::percentText, "%");
        case TextKind::rate:         return fxmod::textAttributes (fxmod::hertzText, "Hz");
        case TextKind::fadeTime:     return fxmod::textAttributes (fxmod::secondsText, "s");
        case TextKind::level:        return fxmod::textAttributes (fxmod::decibelText, "dB");
        case TextKind::milliseconds: return fxmod::textAttributes (fxmod::millisecondsText, "ms");
        case TextKind::note:         return fxmod::textAttributes (fxmod::integerText, {});
        case TextKind::twoDecimals:  return fxmod::textAttributes (fxmod::twoDecimalText, {});
    }

    return {};
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& p)
{
    switch (p.kind)
    {
        case Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (pid (p.id), p.name, p.defaultValue > 0.5f);

        // The cast loses nothing, as valuesAreInRange() admits only whole choice defaults.
        case Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (pid (p.id), p.name, juce::StringArray (p.choices, p.numChoices),
                                                                 (int) p.defaultValue);

        case Kind::number:
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (pid (p.id), p.name, rangeOf (p.range), p.defaultValue, attributesOf (p.text));
}

/** A target's companion: a continuous 0 .. 1 position with a two-decimal text. */
std::unique_ptr<juce::RangedAudioParameter> makeCompanion (const Parameter& target, int companion)
{
    // Target "tail" with companion modEnd becomes "modEnd_tail", named "Tail Mod Range".
    const auto& c = companionParameters[companion];
    return std::make_unique<juce::AudioParameterFloat> (pid (c.idPrefix + juce::String (target.id)), target.name + juce::String (c.nameSuffix),
                                                        rangeOf (ranges::continuousUnit), c.defaultValue,
                                                        attributesOf (texts::twoDecimals));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout params::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // A companion's place carries its target's row, not the row whose run placed it: the first one
    // after "inPitchSmooth" is target 0's, "modEnd_space". The table's compile-time checks keep
    // place.row in bounds.
    for (const auto& place : hostOrder)
    {
        const auto& row = table[place.row];

        if (place.companion < 0)
            layout.add (makeParameter (row));
        else
            layout.add (makeCompanion (row, place.companion));
    }

    return layout;
}
