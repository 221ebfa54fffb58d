#pragma once

#include "params/ParameterTable.h"
#include "processor/MidiLearn.h"

// The parameters MIDI learn can bind, in entry order, as the parameter table gives them (.learn). An entry's
// index is its identity in MIDI learn (maps, states and the editor address entries by parameter ID, but the
// order decides which entries act first when several share one controller or note): a new learnable
// parameter takes the next entry, never an earlier one.

namespace learnables
{
/** A learnable parameter: its ID and whether it is an on/off switch (only switches learn notes and toggle). */
struct Learnable
{
    const char* id;
    bool isSwitch;
};

inline constexpr auto table = []
{
    params::List<Learnable, params::numLearnables> entries {};

    for (int entry = 0; entry < entries.size(); ++entry)
    {
        const auto& row = params::table[params::learnRows[entry]];
        entries[entry] = { row.id, row.kind == params::Kind::toggle };
    }

    return entries;
}();

constexpr int count = (int) table.size();
static_assert (count <= MidiLearn::maxEntries, "MIDI learn holds at most 128 entries");
} // namespace learnables
