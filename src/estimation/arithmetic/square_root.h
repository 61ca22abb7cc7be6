#ifndef KELVARA_ESTIMATION_SQUARE_ROOT_H
#define KELVARA_ESTIMATION_SQUARE_ROOT_H

#include <cstdint>

namespace kelvara {

// Floor of the square root of value >= 0, in integers: sample sizes and
// spreads that grow with the square root of a count.
inline std::int32_t squareRootFloor(std::int32_t value) {
    std::int64_t root = 0;
    for (std::int64_t step = std::int64_t{1} << 15U; step > 0; step >>= 1U) {
        const std::int64_t next = root + step;
        if (next * next <= value) root = next;
    }
    return static_cast<std::int32_t>(root);
}

}  // namespace kelvara

#endif
