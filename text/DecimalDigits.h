#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Ovrin {

// What every decimal conversion of the plug-in shares: the powers of ten, the
// cap on written exponents, and the reading of a run of digits eight bytes at
// a time.

// 10^0 to 10^22, the powers of ten a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0 to 10^8: the scale of a run of up to eight digits.
inline constexpr std::uint64_t kIntegerPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A written exponent this large is far out of range whatever the digits
// before it; gathering stops there, so that no run of exponent digits
// overflows.
inline constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

// The eight bytes at p, the first in the lowest byte on a little-endian
// machine (where the digit helpers below apply).
inline std::uint64_t LoadEightBytes(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The number of leading decimal digits of `word` (its first byte the lowest),
// 0 to 8, and in `values` its bytes with '0' taken away: the digit values
// where the bytes are digits.
inline unsigned LeadingDigits(std::uint64_t word, std::uint64_t& values) noexcept {
  // A digit byte minus '0' leaves 0 to 9, and 0x76 more stays below 0x80; the
  // first byte that is no digit sets its high bit either way. Borrows and
  // carries only disturb the bytes after it.
  values = word - 0x3030303030303030u;
  const std::uint64_t noDigit = ((values + 0x7676767676767676u) | values) & 0x8080808080808080u;
  return noDigit == 0 ? 8U : static_cast<unsigned>(std::countr_zero(noDigit)) >> 3U;
}

// The number the first `count` (1 to 8) digit values of `values` write.
inline std::uint64_t LeadingDigitsValue(std::uint64_t values, unsigned count) noexcept {
  // Moving the digits to the top fills the front with zeros, which leave the
  // number as it is; then the digits combine pairwise.
  values <<= 8U * (8U - count);
  values = values * 10 + (values >> 8U);
  values = (((values & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32U))) +
            (((values >> 16U) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32U)))) >>
           32U;
  return values & 0xFFFFFFFF;
}

// LeadingDigitsValue of two words at once, in the halves of one vector
// register: the whole and the fractional digits of a number.
inline void LeadingDigitsValues(std::uint64_t first, unsigned firstCount, std::uint64_t second, unsigned secondCount,
                                std::uint64_t& firstValue, std::uint64_t& secondValue) noexcept {
#if defined(__SSE2__)
  // Pairs of digits in the even bytes of each word, then, in the vector,
  // fours and eights, the earlier digits of each step in its lower half.
  const auto pairs = [](std::uint64_t values, unsigned count) {
    values <<= 8U * (8U - count);
    return static_cast<long long>(values * 10 + (values >> 8U));
  };
  __m128i values =
      _mm_and_si128(_mm_set_epi64x(pairs(second, secondCount), pairs(first, firstCount)), _mm_set1_epi16(0xFF));
  values = _mm_madd_epi16(values, _mm_set1_epi32(0x00010064));  // 100, 1
  values = _mm_packs_epi32(values, values);                     // fours fit in 16 bits
  values = _mm_madd_epi16(values, _mm_set1_epi32(0x00012710));  // 10000, 1
  firstValue = static_cast<std::uint32_t>(_mm_cvtsi128_si32(values));
  secondValue = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(values, 1)));
#else
  firstValue = LeadingDigitsValue(first, firstCount);
  secondValue = LeadingDigitsValue(second, secondCount);
#endif
}

}  // namespace Ovrin
