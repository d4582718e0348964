#pragma once
// Clip: one planned cut out of a source; a plan is an ordered list of them.
// ImpossiblePlan: the plan cannot be cut, or a clip cannot be re-rolled.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/source.hpp"

namespace tavrin {

class Clip {
 public:
  Clip(Source source, double start, double duration)
      : source_(std::make_shared<const Source>(std::move(source))), start_(start), duration_(duration) {}
  // Many clips of one plan share one immutable source.
  Clip(std::shared_ptr<const Source> source, double start, double duration)
      : source_(std::move(source)), start_(start), duration_(duration) {}

  const Source& source() const { return *source_; }
  const std::shared_ptr<const Source>& shared_source() const { return source_; }
  double start() const { return start_; }
  double duration() const { return duration_; }
  double end() const { return start_ + duration_; }

  // A copy of this clip with another start and duration, sharing the source.
  Clip with(double start, double duration) const { return Clip(source_, start, duration); }

  friend bool operator==(const Clip& a, const Clip& b) {
    return a.start_ == b.start_ && a.duration_ == b.duration_ &&
           (a.source_ == b.source_ || *a.source_ == *b.source_);
  }

 private:
  std::shared_ptr<const Source> source_;
  double start_;
  double duration_;
};

using Plan = std::vector<Clip>;

// A kind of the general invalid-value error; what() is the complete user message.
class ImpossiblePlan : public std::invalid_argument {
 public:
  explicit ImpossiblePlan(const std::string& message) : std::invalid_argument(message) {}
};

}  // namespace tavrin
