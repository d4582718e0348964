#include "render/batched.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/numtext.hpp"
#include "base/pathtext.hpp"
#include "base/utf8.hpp"
#include "ffmpeg/channel.hpp"
#include "ffmpeg/errors.hpp"
#include "ffmpeg/messages.hpp"
#include "sys/process.hpp"

namespace tavrin::detail {

namespace {

constexpr std::size_t ERROR_TEXT_KEPT = 8 * 1024;  // the end of a decoder's error stream
constexpr std::size_t RELAY_PIECE = 1 << 20;
constexpr auto ERROR_WAIT = std::chrono::milliseconds(1000);

// What the two feeding threads and the caller share.
struct Feeding {
  std::shared_ptr<proc::ChildGroup> group;
  std::atomic<bool> halted{false};  // every feeder stops at its next step
  std::mutex mutex;
  bool caller_halted = false;  // the encode ended: what feeders meet now is no failure
  std::string failure;         // the first decoder failure, in words

  // A decoder failed: the first failure is kept, the other decoders are ended, and
  // both channels close, so that the encoder ends too.
  void fail(const std::string& message) {
    {
      const std::lock_guard lock(mutex);
      if (caller_halted || !failure.empty()) return;
      failure = message;
    }
    halted = true;
    group->stop();
  }
  void halt() {
    {
      const std::lock_guard lock(mutex);
      caller_halted = true;
    }
    halted = true;
    group->stop();
  }
};

// The end of a child's error stream, read on a thread of its own that may outlive the
// child (a helper process can hold the stream open).
struct ErrorText {
  std::mutex mutex;
  std::condition_variable ended;
  std::string text;
  bool done = false;
};

std::shared_ptr<ErrorText> read_errors(proc::Pipe err) {
  auto state = std::make_shared<ErrorText>();
  std::thread([state, pipe = std::move(err)]() mutable {
    std::string chunk;
    try {
      while (pipe.read_more(chunk)) {
        const std::lock_guard lock(state->mutex);
        state->text += chunk;
        if (state->text.size() > 2 * ERROR_TEXT_KEPT) state->text.erase(0, state->text.size() - ERROR_TEXT_KEPT);
        chunk.clear();
      }
    } catch (...) {
    }
    const std::lock_guard lock(state->mutex);
    state->done = true;
    state->ended.notify_all();
  }).detach();
  return state;
}

std::string said(const std::shared_ptr<ErrorText>& errors) {
  std::unique_lock lock(errors->mutex);
  errors->ended.wait_for(lock, ERROR_WAIT, [&] { return errors->done; });
  std::string text = errors->text.size() > ERROR_TEXT_KEPT ? errors->text.substr(errors->text.size() - ERROR_TEXT_KEPT)
                                                            : errors->text;
  return std::string(num::trim(readable_ffmpeg_text(utf8::valid(text))));
}

std::string clip_range(Batch batch) {
  return batch.last - batch.first == 1 ? "clip " + std::to_string(batch.first + 1)
                                       : "clips " + std::to_string(batch.first + 1) + "–" + std::to_string(batch.last);
}

// One batch's decoder, started.
struct Decoding {
  Batch batch;
  proc::Process child;
  std::shared_ptr<ErrorText> errors;
};

Decoding start_decoding(std::size_t b, BatchStream stream, Feeding& feeding, std::span<const Clip> clips,
                        std::span<const Batch> parts, const Settings& settings, const FrameGrid& grid,
                        const std::string& ffmpeg, const FFmpegVersion& version, std::span<const Opening> openings,
                        const std::filesystem::path& folder) {
  const bool picture = stream == BatchStream::picture;
  const std::string graph = std::string(picture ? "picture-" : "sound-") + std::to_string(b) + ".txt";
  const std::vector<std::string> args =
      build_batch_command(clips, parts[b], stream, grid, settings, folder / graph, ffmpeg, version, openings);
  proc::Options options;
  options.out = proc::Output::Pipe;
  options.err = proc::Output::Pipe;
  proc::Process child = [&] {
    const proc::GroupScope scope(feeding.group);
    return proc::Process::start(args, options);
  }();
  child.out().widen(RELAY_PIECE);
  std::shared_ptr<ErrorText> errors = read_errors(std::move(child.err()));
  return {parts[b], std::move(child), std::move(errors)};
}

// One batch's bytes on their way from its decoder into the channel, passed on a thread
// of their own. A decoder's output can stay open after the decoder has ended (under
// Wine, a console helper of a killed decoder holds it), so the feeder waits for the
// passing only while the decoder runs and a little after; a passing left behind then
// writes nothing more. The time after the decoder's end counts only while the passing
// waits for the decoder's output: a decoder of sound is done long before the encoder,
// which takes the bytes at the pace of the picture, has taken them all.
struct Passing {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  long long got = 0;
  bool encoder_gone = false;
  std::exception_ptr failure;
  std::mutex writing;      // held while writing into the channel
  bool abandoned = false;  // under `writing`
  std::atomic<bool> waiting_on_encoder{false};  // a write into the channel is under way
  std::atomic<long long> passed{0};             // bytes written into the channel so far
};

// Passes exactly `expected` bytes of `from` into `channel`, in pieces of about a frame
// (each wakes the encoder once); the end of the stream is not awaited once they are all
// there.
void pass(const std::shared_ptr<Passing>& passing, const std::shared_ptr<proc::Channel>& channel, proc::Pipe from,
          long long expected) {
  long long got = 0;
  bool gone = false;
  try {
    std::vector<char> piece(RELAY_PIECE);
    bool ended = false;
    while (got < expected && !ended) {
      const std::size_t want = static_cast<std::size_t>(std::min<long long>(expected - got, RELAY_PIECE));
      std::size_t have = 0;
      while (have < want) {
        const std::size_t n = from.read(piece.data() + have, want - have);
        if (n == 0) {
          ended = true;
          break;
        }
        have += n;
      }
      if (have > 0) {
        const std::lock_guard lock(passing->writing);
        if (passing->abandoned) break;
        passing->waiting_on_encoder = true;
        const bool written = channel->write(piece.data(), have);
        passing->waiting_on_encoder = false;
        if (!written) {
          gone = true;
          break;
        }
        passing->passed += static_cast<long long>(have);
      }
      got += static_cast<long long>(have);
    }
  } catch (...) {
    const std::lock_guard lock(passing->mutex);
    passing->failure = std::current_exception();
  }
  const std::lock_guard lock(passing->mutex);
  passing->got = got;
  passing->encoder_gone = gone;
  passing->done = true;
  passing->changed.notify_all();
}

// Decodes `stream` of every batch in turn into `channel`, then closes it. One batch's
// decoder at a time: starting the next one early, so that it has opened its files by
// the time it is wanted, holds two batches at once and was measured no faster.
void feed(BatchStream stream, const std::shared_ptr<proc::Channel>& channel, Feeding& feeding,
          std::span<const Clip> clips, std::span<const Batch> parts, const Settings& settings, const FrameGrid& grid,
          const std::string& ffmpeg, const FFmpegVersion& version, std::span<const Opening> openings,
          const std::filesystem::path& folder) {
  const bool picture = stream == BatchStream::picture;
  try {
    for (std::size_t b = 0; b < parts.size() && !feeding.halted; ++b) {
      Decoding now = start_decoding(b, stream, feeding, clips, parts, settings, grid, ffmpeg, version, openings, folder);
      if (!channel->connect([&] { return feeding.halted.load(); })) break;
      const long long expected = batch_bytes(clips, now.batch, stream, grid);
      const auto passing = std::make_shared<Passing>();
      std::thread(pass, passing, channel, std::move(now.child.out()), expected).detach();
      // Until the bytes have passed, the render halts, or the decoder has ended and its
      // output has had its time to come (counted while the passing waits for that output).
      std::chrono::steady_clock::time_point waiting_since{};
      bool waiting = false;
      std::unique_lock lock(passing->mutex);
      while (!passing->done && !feeding.halted) {
        passing->changed.wait_for(lock, std::chrono::milliseconds(50));
        if (passing->done) break;
        lock.unlock();
        const bool ended = now.child.poll().has_value();
        lock.lock();
        if (!ended) continue;
        if (passing->waiting_on_encoder) {
          waiting = false;  // the decoder's bytes are in hand; the encoder takes its time
          continue;
        }
        const auto at = std::chrono::steady_clock::now();
        if (!waiting) {
          waiting_since = at;
          waiting = true;
        }
        if (at - waiting_since > proc::DRAIN_AFTER_EXIT) break;
      }
      const bool done = passing->done;
      const long long got = passing->done ? passing->got : passing->passed.load();
      const bool encoder_gone = passing->encoder_gone;
      const std::exception_ptr failure = passing->failure;
      lock.unlock();
      if (!done) {
        const std::lock_guard writing(passing->writing);
        passing->abandoned = true;
      }
      const int code = now.child.wait();
      if (feeding.halted || encoder_gone) break;  // the encode ended first: its outcome tells
      if (failure) std::rethrow_exception(failure);
      if (code != 0) {
        const std::string text = said(now.errors);
        feeding.fail("FFmpeg could not decode " + clip_range(now.batch) + " (" + now.child.exit_record().describe() +
                     ")" + (text.empty() ? "" : ":\n" + text));
        break;
      }
      if (!done || got != expected) {
        feeding.fail("FFmpeg gave " + std::string(picture ? "the picture" : "the sound") + " of " +
                     clip_range(now.batch) + " " + std::to_string(got) + " bytes where " + std::to_string(expected) +
                     " were due");
        break;
      }
    }
  } catch (const std::exception& e) {
    feeding.fail(e.what());
  }
  channel->close();
}

}  // namespace

void render_batches(std::span<const Clip> clips, std::span<const Batch> parts, const Settings& settings,
                    const FrameGrid& grid, const std::string& ffmpeg, const FFmpegVersion& version,
                    std::span<const Opening> openings, const std::filesystem::path& folder, const EncoderRun& run,
                    const std::function<void(double)>& on_progress, const std::function<bool()>& should_cancel) {
  Feeding feeding;
  feeding.group = proc::ChildGroup::inside(proc::GroupScope::current());
  // Shared with the threads that pass bytes on, which may outlive the render.
  const auto picture = std::make_shared<proc::Channel>(folder, "picture");
  std::shared_ptr<proc::Channel> sound;
  if (!settings.mute) sound = std::make_shared<proc::Channel>(folder, "sound");
  const std::vector<std::string> args =
      build_encoder_command(clips, settings, grid, picture->name(), sound ? sound->name() : std::string(), ffmpeg,
                            version);

  std::vector<std::thread> feeders;
  const auto finish = [&] {
    feeding.halt();
    for (std::thread& t : feeders) t.join();
  };
  double total = 0.0;  // unrounded, the denominator of the progress fraction
  for (const Clip& clip : clips) total += clip.duration();
  try {
    feeders.emplace_back(feed, BatchStream::picture, picture, std::ref(feeding), clips, parts,
                         std::cref(settings), std::cref(grid), std::cref(ffmpeg), std::cref(version), openings,
                         std::cref(folder));
    if (sound) {
      feeders.emplace_back(feed, BatchStream::sound, sound, std::ref(feeding), clips, parts,
                           std::cref(settings), std::cref(grid), std::cref(ffmpeg), std::cref(version), openings,
                           std::cref(folder));
    }
    // A cancel ends the decoders at the same moment as the encoder.
    run(args, total, on_progress, [&] {
      if (!should_cancel || !should_cancel()) return false;
      feeding.halt();
      return true;
    });
  } catch (...) {
    finish();
    const std::lock_guard lock(feeding.mutex);
    if (!feeding.failure.empty()) throw RenderFailed(feeding.failure);
    throw;
  }
  finish();
  const std::lock_guard lock(feeding.mutex);
  if (!feeding.failure.empty()) throw RenderFailed(feeding.failure);
}

}  // namespace tavrin::detail
