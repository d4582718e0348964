// tavrin_test_child: a small program that the process tests start as a child, on every
// platform (on Windows it stands in for what a POSIX test does with a shell script).
//
// It carries out a list of steps, in order. The steps come from a file beside the
// program named like it with the ending ".ops" (one step a line), so that a copy named
// "ffprobe" or "ffmpeg" behaves as a fake FFmpeg program whatever arguments it gets;
// without such a file its own arguments are the steps. A step:
//   out=TEXT / err=TEXT          TEXT to standard output / error; \n \r \t \\ \0 and
//                                \xHH stand for their bytes; nothing is added
//   out-file=PATH / err-file=PATH  the bytes of a file to standard output / error
//   repeat-out=N:TEXT            TEXT N times to standard output ("%i" in it: the count
//   repeat-err=N:TEXT            from 1); likewise to standard error
//   forever-out=TEXT             TEXT to standard output again and again, never ending
//   print-args                   each argument (not the program) as UTF-8 and a NUL byte
//   args-to=PATH                 each argument and a line feed into the file PATH
//                                (written whole: under another name, then renamed)
//   pid-file=PATH                the process id into the file PATH
//   console                      "console=yes" or "console=no": whether a console
//                                window exists (Windows; elsewhere always "no")
//   wait-file=PATH               waits until PATH exists, at most 20 seconds
//   sleep=MS                     sleeps
//   hang                         sleeps until it is ended from outside
//   ignore-term                  POSIX: ignores the termination signal and broken
//                                pipes; Windows: nothing (a process cannot refuse
//                                to be ended there)
//   leave-behind=PATH            starts a copy of this program (its steps: pid-file=PATH,
//                                hang) that inherits our standard streams and outlives
//                                us, as a helper the system starts for a program may
//   kill-self                    ends itself as a crash would: SIGKILL on POSIX; on
//                                Windows status 0xC0000005 (an access violation's)
//   copy-in                      standard input to standard output, to its end
//   exit=N                       ends with status N (without it: 0 after the last step)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    out.push_back(text);
  }
  LocalFree(wide);
  return out;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

fs::path own_path(const std::vector<std::string>& args) {
#ifdef _WIN32
  (void)args;
  wchar_t buffer[32768];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return fs::path(std::wstring(buffer, n));
#else
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(args.at(0)) : exe;
#endif
}

fs::path path_of(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x':
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      default: out += c;
    }
  }
  return out;
}

void put(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whole or not at all: written under another name, then renamed into place.
void write_file(const std::string& path, const std::string& content) {
  const fs::path target = path_of(path);
  fs::path part = target;
  part += ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::error_code ec;
  fs::rename(part, target, ec);
}

std::string replace_count(const std::string& text, int i) {
  std::string out = text;
  for (std::size_t at = out.find("%i"); at != std::string::npos; at = out.find("%i", at)) {
    out.replace(at, 2, std::to_string(i));
  }
  return out;
}

long own_pid() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(::getpid());
#endif
}

}  // namespace

// Starts `self` with the steps pid-file=`pid_file` and hang, inheriting our standard
// streams, and does not wait for it.
void leave_behind(const fs::path& self, const std::string& pid_file) {
#ifdef _WIN32
  std::wstring line = L"\"" + self.wstring() + L"\" \"pid-file=" + path_of(pid_file).wstring() + L"\" hang";
  STARTUPINFOW info{};
  info.cb = sizeof(info);
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &info, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
#else
  const std::string program = self.string();
  const std::string pid_step = "pid-file=" + pid_file;
  if (::fork() == 0) {
    ::execl(program.c_str(), program.c_str(), pid_step.c_str(), "hang", static_cast<char*>(nullptr));
    ::_exit(127);
  }
#endif
}

int main(int argc, char** argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::vector<std::string> args = arguments(argc, argv);
  std::vector<std::string> steps;
  fs::path ops = own_path(args);
  ops.replace_extension(".ops");
  std::error_code ec;
  if (fs::is_regular_file(ops, ec)) {
    std::ifstream in(ops, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) steps.push_back(line);
    }
  } else {
    steps.assign(args.begin() + 1, args.end());
  }

  for (const std::string& step : steps) {
    const std::size_t eq = step.find('=');
    const std::string name = step.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : step.substr(eq + 1);
    if (name == "out") {
      put(stdout, unescape(value));
    } else if (name == "err") {
      put(stderr, unescape(value));
    } else if (name == "out-file") {
      put(stdout, read_file(value));
    } else if (name == "err-file") {
      put(stderr, read_file(value));
    } else if (name == "repeat-out" || name == "repeat-err") {
      const std::size_t colon = value.find(':');
      const int n = std::stoi(value.substr(0, colon));
      const std::string text = unescape(value.substr(colon + 1));
      std::string all;
      for (int i = 1; i <= n; ++i) all += replace_count(text, i);
      put(name == "repeat-out" ? stdout : stderr, all);
    } else if (name == "forever-out") {
      const std::string text = unescape(value);
      for (;;) {
        put(stdout, text);
        // A write that fails (the reader has gone) is not an end; just do not spin.
        if (std::ferror(stdout)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else if (name == "print-args") {
      std::string all;
      for (std::size_t i = 1; i < args.size(); ++i) all += args[i] + '\0';
      put(stdout, all);
    } else if (name == "args-to") {
      std::string all;
      for (std::size_t i = 1; i < args.size(); ++i) all += args[i] + '\n';
      write_file(value, all);
    } else if (name == "pid-file") {
      write_file(value, std::to_string(own_pid()));
    } else if (name == "console") {
#ifdef _WIN32
      put(stdout, GetConsoleWindow() != nullptr ? "console=yes\n" : "console=no\n");
#else
      put(stdout, "console=no\n");
#endif
    } else if (name == "wait-file") {
      for (int i = 0; i < 2000 && !fs::exists(path_of(value), ec); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(value)));
    } else if (name == "hang") {
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (name == "ignore-term") {
#ifndef _WIN32
      std::signal(SIGTERM, SIG_IGN);
      std::signal(SIGPIPE, SIG_IGN);
#endif
    } else if (name == "leave-behind") {
      leave_behind(own_path(args), value);
    } else if (name == "kill-self") {
#ifdef _WIN32
      TerminateProcess(GetCurrentProcess(), 0xC0000005u);
#else
      ::kill(::getpid(), SIGKILL);
#endif
    } else if (name == "copy-in") {
#ifdef _WIN32
      _setmode(_fileno(stdin), _O_BINARY);
#endif
      std::string all;
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) all.append(buffer, n);
      put(stdout, all);
    } else if (name == "exit") {
      return std::stoi(value);
    } else {
      put(stderr, "tavrin_test_child: unknown step " + step + "\n");
      return 125;
    }
  }
  return 0;
}
