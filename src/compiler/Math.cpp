// The round-up that places the string data pad.
#include "compiler/Math.h"

#include "platform/TextNumber.h"

namespace compiler::Math {

int32_t RoundToMultiple(int32_t x, int32_t m) {
    const double multiple = static_cast<double>(m);
    return platform::ToInt32(platform::Ceil(static_cast<double>(x) / multiple) * multiple);
}

}  // namespace compiler::Math
