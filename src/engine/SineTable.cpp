#include "SineTable.h"

#include <cmath>

const std::array<float, 2049>& sineTable() noexcept
{
    // A function-local static is initialised exactly once even when two threads reach it together.
    static const std::array<float, 2049> table = []
    {
        std::array<float, 2049> values {};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = (float) std::sin (2.0 * 3.14159265358979323846 * (double) i / 2048.0);
        return values;
    }();

    return table;
}
