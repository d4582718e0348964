/*
 * Turns a fraction and the elapsed time into progress text and decides when to write it.
 * ProgressBar::update takes the time from its clock, then either redraws one terminal line or
 * writes a plain line, skipping reports that would change nothing worth showing. The last tick,
 * last tenth and drawn length carry over between calls, and finish ends the redrawn line.
 */
#include "cli/progress_bar.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "base/numtext.hpp"

namespace tavrin::cli {

namespace {

std::string two_digits(double value) { return (value < 10 ? "0" : "") + num::general(value); }

// "  0:12 elapsed  0:15 left", the estimate only once there is a pace to go by.
std::string times(double fraction, double elapsed) {
  std::string text = "  " + clock_text(elapsed) + " elapsed";
  // 45% after 12 s gives 12 * 0.55 / 0.45 = 14.67, shown as 0:15. The lower bound also keeps the
  // division away from zero.
  if (fraction >= 0.01 && fraction < 1) {
    text += "  " + clock_text(std::round(elapsed * (1 - fraction) / fraction)) + " left";
  }
  return text;
}

}  // namespace

std::string clock_text(double seconds) {
  // Negative, infinite and NaN durations all read as 0:00.
  const double whole = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0.0;
  const double hours = std::floor(whole / 3600);
  const double minutes = std::floor((whole - hours * 3600) / 60);
  const double secs = whole - hours * 3600 - minutes * 60;
  if (hours > 0) return num::general(hours, 15) + ":" + two_digits(minutes) + ":" + two_digits(secs);
  return num::general(minutes) + ":" + two_digits(secs);
}

int percent(double fraction) {
  // Written as a negated test so that NaN also ends here, before the cast to int.
  if (!(fraction > 0)) return 0;
  return static_cast<int>(std::min(100.0, std::floor(fraction * 100)));
}

std::string bar_line(double fraction, double elapsed_seconds, int width) {
  const double f = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0);
  const int filled = static_cast<int>(std::floor(f * width));
  std::string bar(static_cast<std::size_t>(filled), '=');
  if (filled < width) {
    // The arrow head takes the place of the last filled cell, so the width holds: 0.45 of 30 gives
    // 12 '=', one '>' and 17 blanks. A full bar has no head.
    if (filled > 0) bar.back() = '>';
    bar.append(static_cast<std::size_t>(width - filled), ' ');
  }
  const std::string pct = num::general(percent(f));
  // percent never exceeds 100, so the padding count cannot drop below zero and wrap.
  return "Encoding [" + bar + "] " + std::string(3 - pct.size(), ' ') + pct + "%" + times(f, elapsed_seconds);
}

std::string plain_line(double fraction, double elapsed_seconds) {
  return "Encoding\u2026 " + num::general(percent(fraction)) + "%" + times(fraction, elapsed_seconds);
}

// start_ is set by calling now_, so now_ must stay declared before it in the class.
ProgressBar::ProgressBar(std::ostream& out, bool terminal, std::function<Clock::time_point()> now)
    : out_(out), terminal_(terminal), now_(std::move(now)), start_(now_()) {}

double ProgressBar::elapsed() const { return std::chrono::duration<double>(now_() - start_).count(); }

void ProgressBar::update(double fraction) {
  const double seconds = elapsed();
  const int pct = percent(fraction);
  if (terminal_) {
    // Redrawn at most once per percent and once per second of the clock.
    const int tick = pct * 100000 + static_cast<int>(std::min(seconds, 99999.0));
    // 45% at 12 s makes the tick 4500012. The cap on seconds keeps them from spilling into the
    // percent's digits.
    if (tick == last_tick_) return;
    last_tick_ = tick;
    const std::string line = bar_line(fraction, seconds);
    out_ << '\r' << line;
    // A carriage return erases nothing, so blanks cover the tail of a longer earlier line, as when
    // the estimate disappears at 100%.
    if (line.size() < drawn_) out_ << std::string(drawn_ - line.size(), ' ');
    drawn_ = line.size();
    out_.flush();
    return;
  }
  const int tenth = pct / 10;
  // last_tenth_ starts at -1, so a first report of 0% is written too. A jump from 10% to 40%
  // writes one line, not three.
  if (tenth == last_tenth_) return;
  last_tenth_ = tenth;
  out_ << plain_line(fraction, seconds) << '\n';
  out_.flush();
}

void ProgressBar::finish() {
  // Resetting drawn_ makes a second call do nothing, and a bar that never drew leaves no blank
  // line.
  if (terminal_ && drawn_ > 0) {
    out_ << '\n';
    out_.flush();
    drawn_ = 0;
  }
}

}  // namespace tavrin::cli
