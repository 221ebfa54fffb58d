/*
 * Builds the node lists of the ready envelope curves. Shapes made of straight runs go through
 * makeEnvelopeNodes, which works out the handles; the curved ones (6, 7 and 9) spell out their
 * handles themselves.
 */
#include "ui/pages/EnvelopeShapes.h"

namespace fxpanels
{
std::vector<fxmod::EnvelopeNode> makeEnvelopeNodes (std::initializer_list<std::pair<float, float>> points)
{
    std::vector<fxmod::EnvelopeNode> nodes;
    nodes.reserve (points.size());

    for (const auto& [x, y] : points)
        nodes.push_back ({ x, y, x, y });

    // The last node is left out and keeps the handle it was pushed with. Writing i + 1 < size()
    // also holds for an empty list, where size() - 1 would wrap around. From (0, 0) to (0.5, 1)
    // the handle becomes (0.25, 0.5).
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
    {
        nodes[i].cx = 0.5f * (nodes[i].x + nodes[i + 1].x);
        nodes[i].cy = 0.5f * (nodes[i].y + nodes[i + 1].y);
    }

    return nodes;
}

std::vector<fxmod::EnvelopeNode> envelopeShapeNodes (int menuId)
{
    switch (menuId)
    {
        case 2: return makeEnvelopeNodes ({ { 0.0f, 0.5f }, { 1.0f, 0.5f } });
        case 3: return makeEnvelopeNodes ({ { 0.0f, 0.0f }, { 1.0f, 1.0f } });
        case 4: return makeEnvelopeNodes ({ { 0.0f, 1.0f }, { 1.0f, 0.0f } });
        case 5: return makeEnvelopeNodes ({ { 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f } });
        case 6: return { { 0.0f, 0.0f, 0.01f, 0.9f }, { 0.04f, 1.0f, 0.2f, 0.0f }, { 1.0f, 0.0f, 1.0f, 0.0f } };
        case 7: return { { 0.0f, 0.0f, 0.6f, 0.0f }, { 0.75f, 1.0f, 0.95f, 1.0f }, { 1.0f, 0.0f, 1.0f, 0.0f } };
        case 8: return makeEnvelopeNodes ({ { 0.0f, 0.0f }, { 0.02f, 1.0f }, { 0.48f, 1.0f }, { 0.5f, 0.0f }, { 1.0f, 0.0f } });
        case 9: return { { 0.0f, 0.0f, 0.12f, 1.0f }, { 0.25f, 0.8f, 0.37f, 0.0f }, { 0.5f, 0.1f, 0.62f, 1.0f },
                         { 0.75f, 0.6f, 0.88f, 0.0f }, { 1.0f, 0.0f, 1.0f, 0.0f } };
        // Id 1 has no case of its own and is served here.
        default: return fxmod::defaultEnvelopeNodes;
    }
}
} // namespace fxpanels
