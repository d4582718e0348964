#pragma once
// Files dropped on the window from Explorer (Windows): a drop target of the system's
// own drag and drop, registered on the main window, that hands the dropped files'
// paths on as UTF-8. Elsewhere the drag-and-drop extension of Tk does this job.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

class WindowsDrop {
 public:
  using Handler = std::function<void(const std::vector<std::string>& paths)>;

  // Registers a drop target for files on the window `window` (its HWND). Absent when the
  // system refuses, and always off Windows. The handler runs on the thread that
  // registered, inside the system's drop (the window's thread).
  static std::unique_ptr<WindowsDrop> attach(std::uintptr_t window, Handler on_drop);
  ~WindowsDrop();  // unregisters
  WindowsDrop(const WindowsDrop&) = delete;
  WindowsDrop& operator=(const WindowsDrop&) = delete;

  // The registered target (an IDropTarget), for tests that drop on it directly.
  void* target() const { return target_; }

 private:
  WindowsDrop(std::uintptr_t window, void* target) : window_(window), target_(target) {}
  [[maybe_unused]] std::uintptr_t window_;  // used on Windows alone
  void* target_;
};

// The paths in a block of dropped files (an HDROP), as UTF-8, in their order.
std::vector<std::string> _dropped_files(void* hdrop);

}  // namespace tavrin
