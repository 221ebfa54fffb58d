#pragma once

#include "params/Envelope.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace fxpanels
{
/** The ready curves of the ENV page's SHAPE menu; menu item id = position + 1. */
constexpr int numEnvelopeShapes = 9;
inline constexpr const char* envelopeShapeNames[numEnvelopeShapes] = {
    "SWELL / FALL", "FLAT", "RAMP UP", "RAMP DOWN", "TRIANGLE", "ATTACK / DECAY", "SLOW SWELL", "PULSE", "TWO BUMPS"
};

/** Straight segments through points (x, y): each node's handle at the middle of the chord to the next node,
    the last node's handle on the node itself. */
std::vector<fxmod::EnvelopeNode> makeEnvelopeNodes (std::initializer_list<std::pair<float, float>> points);

/** The nodes of a ready curve by its menu id (1..9); any other id gives SWELL / FALL. */
std::vector<fxmod::EnvelopeNode> envelopeShapeNodes (int menuId);
} // namespace fxpanels
