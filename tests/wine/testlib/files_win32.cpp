// Paths, temporary folders and whole-file reads and writes for the Wine tests.
#include <atomic>

#include "testlib.h"

namespace kivo::test {

namespace {

// Both backslash and forward slash count as separators.
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// GetFullPathNameW is called twice. With an empty buffer it returns the size needed, including the
// NUL. With that buffer it returns the length without the NUL, so resize drops the terminator. If
// the first call fails, the input is returned unchanged.
std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    out.resize(n);
    return out;
}

// Shared-delete and shared-write so a reader never trips over a writer that a program
// under test still has open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

// Adds a backslash only when a does not already end in a separator. For example, "C:\\x" with "y"
// gives "C:\\x\\y". An empty a returns b as it is.
std::wstring JoinPath(const std::wstring& a, const std::wstring& b) {
    if (a.empty()) return b;
    if (IsSeparator(a.back())) return a + b;
    return a + L"\\" + b;
}

// Returns everything before the last separator: "C:\\x\\y" gives "C:\\x", and "C:\\x" gives "C:".
// A path with no separator gives an empty string.
std::wstring ParentDir(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// GetModuleFileNameW truncates and returns the buffer size when the buffer is too small. The loop
// therefore doubles the buffer, starting from MAX_PATH, until the returned length is below the
// buffer size.
std::wstring TestExeDir() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);
    }
    return ParentDir(buf);
}

// The bin folder beside the test executable's folder. FullPath resolves the "..".
std::wstring ProductDir() { return FullPath(JoinPath(TestExeDir(), L"..\\bin")); }

std::wstring FixturePath(const std::wstring& name) { return JoinPath(TestExeDir(), name); }

std::wstring ScrPath() { return JoinPath(ProductDir(), L"Kivo Duvizu2.scr"); }

// Names take the form hint-pid-counter under kTempRoot. The static atomic counter keeps names
// distinct across threads within one process. A name that already exists is skipped, up to 1000
// times. Any other error, or running out of attempts, returns an empty string.
std::wstring MakeTempDir(const std::wstring& nameHint) {
    static std::atomic<unsigned> counter{0};
    if (!MakeDirs(kTempRoot)) return L"";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::wstring path =
            JoinPath(kTempRoot, nameHint + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(counter++));
        if (CreateDirectoryW(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return L"";
    }
    return L"";
}

// path_ stays empty when creation failed, and the destructor then removes nothing.
TempDir::TempDir(const std::wstring& nameHint) : path_(MakeTempDir(nameHint)) {}

TempDir::~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
}

// The source is cleared, so only one TempDir ever deletes the folder.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // The folder this object currently owns is removed before it takes over the other one.
        if (!path_.empty()) RemoveTree(path_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

// CREATE_ALWAYS truncates an existing file. Empty data skips WriteFile and leaves an empty file.
// Only FILE_SHARE_READ is granted while writing.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() ||
              (WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size());
    // The handle is closed even after a failed write, and a failed close also counts as failure.
    ok = CloseHandle(f) && ok;
    if (!ok) DeleteFileW(path.c_str());  // no half-written file left behind
    return ok;
}

// The file is read in 64 KiB chunks until ReadFile reports zero bytes at end of file. A read error
// discards everything read so far and returns std::nullopt.
std::optional<std::string> ReadFileBytes(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buf[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(f, buf, sizeof buf, &got, nullptr)) && got > 0) out.append(buf, got);
    CloseHandle(f);
    if (!ok) return std::nullopt;
    return out;
}

// Directories do not count as files.
bool FileExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates missing parents first, recursively. ERROR_ALREADY_EXISTS counts as success, so a folder
// created meanwhile by someone else is fine.
bool MakeDirs(const std::wstring& path) {
    if (path.empty()) return false;
    if (DirExists(path)) return true;
    std::wstring parent = ParentDir(path);
    // Stop at a drive root ("C:") or a path with no parent.
    if (!parent.empty() && parent.size() > 2 && !DirExists(parent) && !MakeDirs(parent)) {
        return false;
    }
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// A path that does not exist counts as removed. The read-only flag is cleared first, because
// deletion refuses read-only entries. Inside a directory, every child is attempted even after one
// fails. Failure of any child or of the directory itself gives false.
bool RemoveOnce(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return true;
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return DeleteFileW(path.c_str()) != 0;

    bool ok = true;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(JoinPath(path, L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            ok = RemoveOnce(JoinPath(path, name)) && ok;
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    return RemoveDirectoryW(path.c_str()) && ok;
}

}  // namespace

// Retries the whole removal every 50 ms for up to 5 seconds.
bool RemoveTree(const std::wstring& path) {
    // An exe that has just ended may stay locked for a moment.
    return WaitUntil([&] { return RemoveOnce(path); }, 5000, 50);
}

bool SetReadOnly(const std::wstring& path, bool readOnly) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // Only the read-only bit changes; other attributes are kept.
    a = readOnly ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
    // FILE_ATTRIBUTE_NORMAL must stand alone; 0 is not accepted.
    if ((a & ~FILE_ATTRIBUTE_NORMAL) == 0) a = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(path.c_str(), a) != 0;
}

// Share mode 0 means no other open of the file succeeds while the lock is held. OPEN_ALWAYS
// creates the file if it is missing. On failure handle_ is INVALID_HANDLE_VALUE, and the
// destructor skips it.
FileLock::FileLock(const std::wstring& path)
    : handle_(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

FileLock::~FileLock() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// A size query is followed by the conversion. The explicit length means no terminating NUL ends up
// in the string. Empty input returns early, since a zero length would make the size query fail.
std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Text is split into lines at '\n', and a trailing '\r' is dropped. The key is the text before the
// first '=', and the value is the rest, which may itself contain '='. For example, "a=b=c\r\n"
// maps a to "b=c". Lines without '=' are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseKeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return values;
}

}  // namespace kivo::test
