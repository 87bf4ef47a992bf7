#include "compose/BlendTables.h"

#include "compose/BlendChannel.h"

#include <cmath>
#include <numbers>

namespace quill {

namespace {

InterpolationTable buildInterpolationTable()
{
    InterpolationTable table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<int>(std::nearbyint(64.0 - 64.0 * std::cos(i * std::numbers::pi / 255.0)));
    return table;
}

SoftLightTable buildSoftLightTable()
{
    SoftLightTable table{};
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            table[a * 256 + b] = static_cast<std::uint8_t>(blendchannel::softLight(a, b));
    return table;
}

// The tables are ready when the program starts; the function-local statics still guard any
// blend that a static initialiser of another file might run before this one.
[[maybe_unused]] const bool tablesBuiltAtStart = (initBlendTables(), true);

} // namespace

const InterpolationTable& interpolationTable()
{
    static const InterpolationTable table = buildInterpolationTable();
    return table;
}

const SoftLightTable& softLightTable()
{
    static const SoftLightTable table = buildSoftLightTable();
    return table;
}

void initBlendTables()
{
    interpolationTable();
    softLightTable();
}

} // namespace quill
