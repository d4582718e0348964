/*
 * Receives files dropped on a window through the system's OLE drag and drop and hands their paths
 * on as UTF-8. attach registers a reference-counted target; the system calls it as a drag enters,
 * moves and drops. Drop fetches the block of names, has it decoded, frees it and only then runs
 * the handler. The destructor ends the registration before giving up its own reference. Off
 * Windows attach gives nothing and no paths are read.
 */
#include "gui/drop_windows.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "gui/model/dropped.hpp"
#endif

namespace tavrin {

#ifdef _WIN32

namespace {

// Asks for the file list as global memory, the form that GlobalSize and GlobalLock need when the
// block is read.
FORMATETC files_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Accepts dropped files (as a copy) and nothing else.
class FileTarget final : public IDropTarget {
 public:
  explicit FileTarget(WindowsDrop::Handler on_drop) : on_drop_(std::move(on_drop)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
      // The caller gets a reference of its own and must release it.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = files_format();
    // DragOver is not given the data object, so the answer found here is kept in accept_ for the
    // rest of the drag.
    accept_ = data != nullptr && data->QueryGetData(&format) == S_OK;
    *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    accept_ = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    *effect = DROPEFFECT_NONE;
    if (data == nullptr) return S_OK;
    FORMATETC format = files_format();
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK) return S_OK;
    std::vector<std::string> paths;
    // No exception may leave a COM method, and the medium must be released on this path too; a
    // block that fails to decode counts as no files.
    try {
      paths = _dropped_files(medium.hGlobal);
    } catch (...) {
      paths.clear();
    }
    // The paths are copies by now, so the block can go before the handler runs, however long that
    // takes.
    ReleaseStgMedium(&medium);
    *effect = DROPEFFECT_COPY;
    if (!paths.empty()) {
      try {
        on_drop_(paths);
      } catch (...) {
        // A drop the window could not take is dropped; the system must not see it fail.
      }
    }
    return S_OK;
  }

 private:
  WindowsDrop::Handler on_drop_;
  // Starts at one for the creator's reference, which attach gives up on failure and ~WindowsDrop
  // otherwise.
  ULONG count_ = 1;
  bool accept_ = false;
};

}  // namespace

std::unique_ptr<WindowsDrop> WindowsDrop::attach(std::uintptr_t window, Handler on_drop) {
  OleInitialize(nullptr);  // the window's thread; already done by Tk is fine (S_FALSE)
  auto* target = new FileTarget(std::move(on_drop));
  // On success the system takes its own reference beside ours; on failure ours is the only one, so
  // Release deletes the target.
  if (RegisterDragDrop(reinterpret_cast<HWND>(window), target) != S_OK) {
    target->Release();
    return nullptr;
  }
  return std::unique_ptr<WindowsDrop>(new WindowsDrop(window, target));
}

WindowsDrop::~WindowsDrop() {
  // Revoking first makes the system drop its reference, so no drop can arrive after the Release
  // below.
  RevokeDragDrop(reinterpret_cast<HWND>(window_));
  static_cast<IDropTarget*>(target_)->Release();
}

std::vector<std::string> _dropped_files(void* hdrop) {
  // The block is read here, within the size the system gives it, rather than by the
  // shell's own reader, which trusts the drag source's offsets and ends.
  const auto block = static_cast<HGLOBAL>(hdrop);
  const SIZE_T size = GlobalSize(block);
  const void* bytes = GlobalLock(block);
  if (bytes == nullptr) return {};
  std::vector<std::string> paths;
  try {
    paths = drop_block_names({static_cast<const std::byte*>(bytes), size}, [](std::string_view text) {
      // The system's code page, through UTF-16.
      const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
      // The first call only measures. An empty or unconvertible name gives a count of 0 and stays
      // an empty string.
      std::u16string units(static_cast<std::size_t>(std::max(count, 0)), u'\0');
      if (count > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(units.data()), count);
      }
      return utf8::from_utf16(units);
    });
  } catch (...) {
    // The lock is undone on this path as well; Drop catches what is thrown on.
    GlobalUnlock(block);
    throw;
  }
  GlobalUnlock(block);
  return paths;
}

#else

std::unique_ptr<WindowsDrop> WindowsDrop::attach(std::uintptr_t, Handler) { return nullptr; }
WindowsDrop::~WindowsDrop() = default;
std::vector<std::string> _dropped_files(void*) { return {}; }

#endif

}  // namespace tavrin
