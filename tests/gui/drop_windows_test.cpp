// Files dropped from Explorer on Windows: the dropped block's names read as UTF-8, and a
// drop on the window's own target adds the files.

#include "gui/drop_windows.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "base/win32.hpp"
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>

#include "gui_harness.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// A block of dropped files as Explorer makes it: the header, then each name in UTF-16
// with its end, and one more end.
HGLOBAL drop_block(const std::vector<std::wstring>& names) {
  std::wstring all;
  for (const std::wstring& name : names) all += name + L'\0';
  all += L'\0';
  const std::size_t bytes = sizeof(DROPFILES) + all.size() * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* header = static_cast<DROPFILES*>(GlobalLock(block));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), all.data(), all.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  return block;
}

// What a drag source offers: the block of files, and nothing else.
class Offer final : public IDataObject {
 public:
  explicit Offer(std::vector<std::wstring> names) : names_(std::move(names)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = drop_block(names_);
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  std::vector<std::wstring> names_;
};

TEST(WindowsDropBlock, NamesAreReadAsUtf8) {
  HGLOBAL block = drop_block({L"C:\\a b\\{brace} [x] $y;z.mp4", L"C:\\\u00fcn\u00ef c\u00f3de.mp4"});
  EXPECT_EQ(_dropped_files(block),
            (std::vector<std::string>{"C:\\a b\\{brace} [x] $y;z.mp4", "C:\\\xC3\xBCn\xC3\xAF c\xC3\xB3" "de.mp4"}));
  GlobalFree(block);
}

// The window registers its target once it is shown; a drop of files (names with blanks,
// Tcl's special characters and non-ASCII letters, and a folder) adds them as a pick of
// "Add files…" would.
TEST(GuiWindowsDrop, FilesDroppedFromExplorerAreAdded) {
  REQUIRE_FFMPEG();
  testing::Window w;
  testing::AppAccess inside(w.open());
  w.tk->update();
  ASSERT_TRUE(inside.drop_target() != nullptr);
  const auto frame = reinterpret_cast<HWND>(std::stoull(w.call({"wm", "frame", "."}), nullptr, 16));
  EXPECT_EQ(RegisterDragDrop(frame, static_cast<IDropTarget*>(inside.drop_target()->target())),
            DRAGDROP_E_ALREADYREGISTERED);

  const fixtures::TempDir dir;
  const fs::path video = fixtures::media({});
  const std::vector<std::wstring> names = {L"a b.mp4", L"\u00fcn\u00ef c\u00f3de.mp4", L"{brace} [x] $y;z.mp4"};
  std::vector<std::wstring> dropped;
  for (const std::wstring& name : names) {
    fs::copy_file(video, dir / name);
    dropped.push_back((dir / name).wstring());
  }
  fs::create_directories(dir / "clips");
  fs::copy_file(video, dir / "clips" / "one.MOV");
  fixtures::write_file(dir / "clips" / "notes.txt", "not a video");
  dropped.push_back((dir / "clips").wstring());

  auto* target = static_cast<IDropTarget*>(inside.drop_target()->target());
  Offer offer(dropped);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->DragEnter(&offer, 0, POINTL{10, 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  ASSERT_EQ(target->Drop(&offer, 0, POINTL{10, 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(w.status(), "Reading 4 files…");
  ASSERT_TRUE(w.wait_until([&] { return inside.review().sources.size() == 4; }, std::chrono::seconds(60)));
  EXPECT_EQ(w.rows(), (std::vector<std::string>{"a b.mp4", "\xC3\xBCn\xC3\xAF c\xC3\xB3" "de.mp4",
                                                "{brace} [x] $y;z.mp4", "one.MOV"}));
}

}  // namespace
}  // namespace tavrin
#endif
