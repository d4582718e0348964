/*
 * Turns a seed into a repeatable stream of random values. Text or a whole number becomes a Seed of
 * 32-bit words, InitByArray::expand spreads those words over the state of the Mersenne Twister,
 * and the drawing methods of Rng take their values from its raw outputs. Each output taken moves
 * the engine on, so two generators with one seed stay in step when the same calls are made in the
 * same order.
 */
#include "base/random.hpp"

#include <bit>

#include "base/numtext.hpp"

namespace tavrin {

namespace {

// Seeds are compared word by word, so each number must have a single form: leading zero words go,
// and zero keeps one word.
void normalise(std::vector<std::uint32_t>& words) {
  while (words.size() > 1 && words.back() == 0) words.pop_back();
  if (words.empty()) words.push_back(0);
}

// words = words * factor + addend
void multiply_add(std::vector<std::uint32_t>& words, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (auto& w : words) {
    // The largest product plus the largest carry still fits in 64 bits, so nothing is lost between
    // words.
    const std::uint64_t v = static_cast<std::uint64_t>(w) * factor + carry;
    w = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
  if (carry) words.push_back(static_cast<std::uint32_t>(carry));
}

}  // namespace

Seed::Seed(long long value) {
  negative_ = value < 0;
  // Magnitude without overflow for the most negative value.
  const std::uint64_t mag = negative_ ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  words_ = {static_cast<std::uint32_t>(mag), static_cast<std::uint32_t>(mag >> 32)};
  normalise(words_);
  if (words_ == std::vector<std::uint32_t>{0}) negative_ = false;
}

Seed Seed::from_words(std::vector<std::uint32_t> magnitude, bool negative) {
  Seed s;
  s.words_ = std::move(magnitude);
  normalise(s.words_);
  // Zero never carries a sign, so "-0" and "0" give equal seeds.
  s.negative_ = negative && s.words_ != std::vector<std::uint32_t>{0};
  return s;
}

std::optional<Seed> Seed::parse_integer(std::string_view text) {
  text = num::trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::vector<std::uint32_t> words{0};
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      // Each digit shifts the number one decimal place: "12" goes from 0 to 1, then to 1 * 10 + 2.
      multiply_add(words, 10, static_cast<std::uint32_t>(c - '0'));
      any = true;
    } else if (c == '_' && any && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (!any) return std::nullopt;
  return from_words(std::move(words), negative);
}

std::optional<Seed> Seed::from_text(std::string_view text) {
  text = num::trim(text);
  if (text.empty()) return std::nullopt;
  if (auto seed = parse_integer(text)) return seed;
  std::uint64_t sum = 0;
  // Bytes are added as unsigned values, and their order does not count: "abc" and "cab" both sum
  // to 294 and give the same seed.
  for (unsigned char byte : text) sum += byte;
  // Reduce the byte sum first so that the product stays exact in 64 bits.
  const std::uint64_t value = ((sum % 2147483648ULL) * 2654435761ULL) % 2147483648ULL;
  return Seed(static_cast<long long>(value));
}

std::vector<std::uint32_t> InitByArray::expand(std::size_t n) const {
  // MT19937 init_genrand(19650218) followed by init_by_array(key).
  std::vector<std::uint32_t> mt(n);
  mt[0] = 19650218U;
  for (std::size_t i = 1; i < n; ++i)
    mt[i] = 1812433253U * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  // An empty key would leave key[j] nothing to read, so it counts as the single word 0.
  const std::vector<std::uint32_t> key = key_.empty() ? std::vector<std::uint32_t>{0} : key_;
  const std::size_t len = key.size();
  std::size_t i = 1, j = 0;
  // Taking the larger of the two sizes lets every key word reach the state, even when the key is
  // longer than the state.
  for (std::size_t k = std::max(n, len); k > 0; --k) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525U)) + key[j] + static_cast<std::uint32_t>(j);
    ++i;
    ++j;
    if (i >= n) {
      // Each step mixes in the word before it, so on wrapping round the last word is copied to the
      // front for index 1 to use.
      mt[0] = mt[n - 1];
      i = 1;
    }
    if (j >= len) j = 0;
  }
  // The second pass goes on from the index where the first stopped, not from 1.
  for (std::size_t k = n - 1; k > 0; --k) {
    mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941U)) - static_cast<std::uint32_t>(i);
    ++i;
    if (i >= n) {
      mt[0] = mt[n - 1];
      i = 1;
    }
  }
  // The top bit set here means that the state cannot be all zeros, from which the generator would
  // only ever give zeros.
  mt[0] = 0x80000000U;
  return mt;
}

Rng::Rng(std::vector<std::uint32_t> key) {
  InitByArray seq(std::move(key));
  mt_.seed(seq);
}

Rng::Rng(const Seed& seed) : Rng(seed.words()) {}

Rng Rng::from_entropy() {
  std::random_device device;
  std::vector<std::uint32_t> key(8);
  for (auto& w : key) w = device();
  return Rng(std::move(key));
}

Rng make_rng(const std::optional<Seed>& seed) { return seed ? Rng(*seed) : Rng::from_entropy(); }

// k must be 1 to 32, as k = 0 would shift a 32-bit value by 32, which is undefined.
std::uint32_t Rng::bits(int k) { return next() >> (32 - k); }

std::uint64_t Rng::below(std::uint64_t m) {
  if (m <= 1) return 0;
  // The width of m - 1 spares powers of two any retries: m = 8 takes 3 bits and accepts all of 0
  // to 7, while m = 6 also takes 3 bits and draws again on 6 or 7.
  const int k = std::bit_width(m - 1);
  if (k <= 32) {
    for (;;) {
      const std::uint64_t r = bits(k);
      if (r < m) return r;
    }
  }
  for (;;) {
    // Separate statements fix which output becomes the high half; within one expression the order
    // of the two calls would be unspecified.
    const std::uint64_t a = next();
    const std::uint64_t b = next();
    const std::uint64_t r = ((a << 32) | b) >> (64 - k);
    if (r < m) return r;
  }
}

double Rng::real() {
  // 27 bits here and 26 below make a whole number under 2^53, which a double holds exactly, so the
  // result stays below 1.
  const std::uint32_t a = next() >> 5;
  const std::uint32_t b = next() >> 6;
  return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
}

std::vector<std::size_t> Rng::permutation(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  // Lists of 0 or 1 elements take no output from the generator.
  shuffle(out);
  return out;
}

}  // namespace tavrin
