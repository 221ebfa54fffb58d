#pragma once

// Stand-ins until the state chunk lands: the state XML and its tolerant comparison.

#include <juce_core/juce_core.h>

namespace fxstate
{
bool xmlEquivalent (const juce::XmlElement& a, const juce::XmlElement& b);
}
