#pragma once
// Seeded randomness that gives one result for one seed with every compiler and
// standard library.
//
// The generator is std::mt19937 (MT19937, 32-bit). A seed is an integer of any width
// and sign; the generator is initialised with MT19937's array initialisation
// (init_by_array) from the 32-bit words of the seed's magnitude, least significant
// word first; zero gives the single word 0. A seed and its negation are therefore the
// same seed. Without a seed, eight words from the operating system's entropy source are
// used the same way.
//
// Everything else is derived from the raw 32-bit outputs by the functions below and
// nothing else (no std::uniform_*_distribution, no std::shuffle, whose algorithms
// differ between standard libraries):
//
//   bits(k), 0 < k <= 32   one output shifted right by 32 - k: its k top bits.
//   below(m), m >= 1       m == 1 gives 0 without a draw. Otherwise k = the bit length
//                          of m - 1 and bits(k) is drawn until it is below m (rejection,
//                          so every value is equally likely). m above 2^32 draws two
//                          outputs a, b per try and uses ((a << 32) | b) >> (64 - k).
//   real()                 a uniform double in [0, 1) with 53 random bits: two outputs
//                          a, b; ((a >> 5) * 2^26 + (b >> 6)) / 2^53.
//   uniform(a, b)          a + (b - a) * real().
//   shuffle(list)          Fisher-Yates from the back: for i = size-1 down to 1,
//                          swap element i with element below(i + 1).
//   permutation(n)         the list 0 .. n-1, shuffled.

#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

// An integer seed of any width: sign and magnitude, the magnitude as 32-bit words,
// least significant first, without leading zero words (zero is the single word 0).
class Seed {
 public:
  Seed() : words_{0} {}
  Seed(long long value);  // NOLINT: a whole number is a seed
  static Seed from_words(std::vector<std::uint32_t> magnitude, bool negative = false);

  // Integer text: an optional sign and decimal digits with single underscores between
  // digits ("007", "-12_345"), surrounding white space ignored. Any number of digits.
  static std::optional<Seed> parse_integer(std::string_view text);

  // The seed a text box denotes: nothing for blank text; the integer for integer
  // text; otherwise the sum of the bytes of the UTF-8 text (trimmed), times
  // 2654435761, modulo 2^31 ("abc" gives 867549510).
  static std::optional<Seed> from_text(std::string_view text);

  const std::vector<std::uint32_t>& words() const { return words_; }
  bool negative() const { return negative_; }
  bool operator==(const Seed&) const = default;

 private:
  std::vector<std::uint32_t> words_;
  bool negative_ = false;
};

// Seed sequence for std::mt19937::seed that performs MT19937's init_by_array.
class InitByArray {
 public:
  using result_type = std::uint32_t;
  explicit InitByArray(std::vector<std::uint32_t> key) : key_(std::move(key)) {}
  template <class It>
  void generate(It first, It last) const {
    std::vector<std::uint32_t> state = expand(static_cast<std::size_t>(last - first));
    std::copy(state.begin(), state.end(), first);
  }
  std::size_t size() const { return key_.size(); }

 private:
  std::vector<std::uint32_t> expand(std::size_t n) const;
  std::vector<std::uint32_t> key_;
};

class Rng {
 public:
  explicit Rng(const Seed& seed);
  static Rng from_entropy();

  std::uint32_t next() { return static_cast<std::uint32_t>(mt_()); }
  std::uint32_t bits(int k);
  std::uint64_t below(std::uint64_t m);
  double real();
  double uniform(double a, double b) { return a + (b - a) * real(); }
  std::vector<std::size_t> permutation(std::size_t n);

  template <class T>
  void shuffle(std::vector<T>& list) {
    for (std::size_t i = list.size(); i > 1; --i) {
      const std::size_t j = static_cast<std::size_t>(below(i));
      if (j != i - 1) std::swap(list[i - 1], list[j]);
    }
  }

 private:
  explicit Rng(std::vector<std::uint32_t> key);
  std::mt19937 mt_;
};

// A generator seeded by `seed`, or from entropy when it is absent.
Rng make_rng(const std::optional<Seed>& seed);

}  // namespace tavrin
