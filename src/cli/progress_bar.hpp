#pragma once
// The encode's progress on the terminal: on a terminal one line redrawn in place
// ("Encoding [=========>          ]  45%  0:12 elapsed  0:15 left"); elsewhere (a log
// file, a pipe) plain lines, one per tenth of the way.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>

namespace tavrin::cli {

// A duration in whole seconds, rounded down: "0:05", "12:34", "1:02:03".
std::string clock_text(double seconds);

// The whole percent reached, rounded down and kept within 0..100.
int percent(double fraction);

// "left" is estimated from the pace so far: elapsed * (1 - fraction) / fraction, to the
// nearest second; it is left out before the first whole percent.
// The terminal line: "Encoding [" + `width` cells + "] " + percent + elapsed + left.
std::string bar_line(double fraction, double elapsed_seconds, int width = 30);
// A plain line: "Encoding… 40%  0:12 elapsed  0:18 left".
std::string plain_line(double fraction, double elapsed_seconds);

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  // Writes to `out`; `terminal` chooses the redrawn line. The clock starts now.
  ProgressBar(std::ostream& out, bool terminal, std::function<Clock::time_point()> now = Clock::now);

  // A progress report, 0.0 to 1.0.
  void update(double fraction);
  // Ends the redrawn line (on a terminal); call once the encode has ended, however.
  void finish();

 private:
  double elapsed() const;

  std::ostream& out_;
  bool terminal_;
  std::function<Clock::time_point()> now_;
  Clock::time_point start_;
  std::size_t drawn_ = 0;  // length of the line on the terminal
  int last_tick_ = -1;     // terminal: the percent and whole second drawn last
  int last_tenth_ = -1;    // plain: the tenth written last
};

}  // namespace tavrin::cli
