#include "gui/drop_windows.hpp"

#ifdef _WIN32
#include "base/win32.hpp"
#include <ole2.h>
#include <shellapi.h>

#include "base/pathtext.hpp"
#endif

namespace tavrin {

#ifdef _WIN32

namespace {

FORMATETC files_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Accepts dropped files (as a copy) and nothing else.
class FileTarget final : public IDropTarget {
 public:
  explicit FileTarget(WindowsDrop::Handler on_drop) : on_drop_(std::move(on_drop)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
      *out = static_cast<IDropTarget*>(this);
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
    try {
      paths = _dropped_files(medium.hGlobal);
    } catch (...) {
      paths.clear();
    }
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
  ULONG count_ = 1;
  bool accept_ = false;
};

}  // namespace

std::unique_ptr<WindowsDrop> WindowsDrop::attach(std::uintptr_t window, Handler on_drop) {
  OleInitialize(nullptr);  // the window's thread; already done by Tk is fine (S_FALSE)
  auto* target = new FileTarget(std::move(on_drop));
  if (RegisterDragDrop(reinterpret_cast<HWND>(window), target) != S_OK) {
    target->Release();
    return nullptr;
  }
  return std::unique_ptr<WindowsDrop>(new WindowsDrop(window, target));
}

WindowsDrop::~WindowsDrop() {
  RevokeDragDrop(reinterpret_cast<HWND>(window_));
  static_cast<IDropTarget*>(target_)->Release();
}

std::vector<std::string> _dropped_files(void* hdrop) {
  const auto drop = static_cast<HDROP>(hdrop);
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(length);
    paths.push_back(path_text(std::filesystem::path(name)));
  }
  return paths;
}

#else

std::unique_ptr<WindowsDrop> WindowsDrop::attach(std::uintptr_t, Handler) { return nullptr; }
WindowsDrop::~WindowsDrop() = default;
std::vector<std::string> _dropped_files(void*) { return {}; }

#endif

}  // namespace tavrin
