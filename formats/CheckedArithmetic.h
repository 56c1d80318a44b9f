#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

// Products and sums of sizes and counts read from files, in unsigned 64-bit arithmetic that says
// when a result does not fit: none then, which every caller takes for "too large".
namespace kromatex::formats {

inline std::optional<std::uint64_t> checkedProduct(std::initializer_list<std::uint64_t> factors) {
    std::uint64_t product = 1;
    for (const std::uint64_t factor : factors) {
        if (factor != 0 && product > UINT64_MAX / factor) return std::nullopt;
        product *= factor;
    }
    return product;
}

inline std::optional<std::uint64_t> checkedSum(std::initializer_list<std::uint64_t> terms) {
    std::uint64_t sum = 0;
    for (const std::uint64_t term : terms) {
        if (term > UINT64_MAX - sum) return std::nullopt;
        sum += term;
    }
    return sum;
}

}  // namespace kromatex::formats
