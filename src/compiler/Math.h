#pragma once
// Module Math: the round-up that places the string data pad.
#include <cstdint>

namespace compiler::Math {

// The smallest multiple of m that is not below x (for m > 0), computed as the design does:
// ceiling of x / m in double precision, times m, back to a 32-bit integer (saturating).
int32_t RoundToMultiple(int32_t x, int32_t m);

}  // namespace compiler::Math
