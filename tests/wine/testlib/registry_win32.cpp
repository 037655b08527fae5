// Registry set-up for the Wine tests, and scopes that put values back afterwards.
#include "testlib.h"

namespace kivo::test {

namespace {

// Closes a key when it goes out of scope.
struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) RegCloseKey(h);
    }
};

}  // namespace

// Includes the terminating NUL, giving (size + 1) * sizeof(wchar_t) bytes. With 2-byte wchar_t,
// L"C:" gives 6 bytes, and an empty string gives 2 zero bytes.
std::string WideBytes(const std::wstring& text) {
    const char* p = reinterpret_cast<const char*>(text.c_str());
    return std::string(p, (text.size() + 1) * sizeof(wchar_t));
}

bool SetRegValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                 const std::string& bytes) {
    Key k;
    // The key is created if missing.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k.h, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    // For a string whose data lacks its NUL, RegSetValueEx counts one in if the
    // character after the data is NUL. Store exactly the bytes asked for: the data
    // goes in with a non-NUL guard after it.
    std::string guarded = bytes + std::string(4, '\xFF');
    // The length passed is bytes.size(), so the guard bytes are never stored.
    return RegSetValueExW(k.h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(guarded.data()),
                          static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool SetRegString(HKEY root, const std::wstring& key, const std::wstring& name,
                  const std::wstring& data) {
    return SetRegValue(root, key, name, REG_SZ, WideBytes(data));
}

bool SetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD data) {
    return SetRegValue(root, key, name, REG_DWORD,
                       std::string(reinterpret_cast<const char*>(&data), sizeof data));
}

// Queries the size, then reads. The size from the second read trims the buffer to what was
// actually returned. A missing key or value gives std::nullopt.
std::optional<RegValue> GetRegValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    Key k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k.h) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegValue v;
    DWORD size = 0;
    if (RegQueryValueExW(k.h, name.c_str(), nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    v.bytes.resize(size);
    if (RegQueryValueExW(k.h, name.c_str(), nullptr, &v.type,
                         reinterpret_cast<BYTE*>(v.bytes.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    v.bytes.resize(size);
    return v;
}

std::optional<std::wstring> GetRegString(HKEY root, const std::wstring& key,
                                         const std::wstring& name) {
    std::optional<RegValue> v = GetRegValue(root, key, name);
    // REG_EXPAND_SZ is returned as stored, unexpanded. Any other type gives std::nullopt.
    if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
    std::wstring text(v->bytes.size() / sizeof(wchar_t), L'\0');
    // An odd trailing byte is dropped, and every trailing NUL is stripped.
    v->bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool RegKeyExists(HKEY root, const std::wstring& key) {
    Key k;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &k.h) == ERROR_SUCCESS;
}

// A missing key or a missing value both count as success.
bool DeleteRegValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    Key k;
    LONG r = RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &k.h);
    if (r == ERROR_FILE_NOT_FOUND) return true;
    if (r != ERROR_SUCCESS) return false;
    r = RegDeleteValueW(k.h, name.c_str());
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// Removes the key with all its subkeys and values; a key that is already gone counts as success.
bool DeleteRegTree(HKEY root, const std::wstring& key) {
    LONG r = RegDeleteTreeW(root, key.c_str());
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

// Records whether the key existed and the value's type and bytes before a test changes them.
RegValueScope::RegValueScope(HKEY root, std::wstring key, std::wstring name)
    : root_(root),
      key_(std::move(key)),
      name_(std::move(name)),
      keyExisted_(RegKeyExists(root_, key_)),
      saved_(GetRegValue(root_, key_, name_)) {}

// Restores one of three ways: rewrite the saved value, delete a value the test added to a key that
// already existed, or delete a key the test created.
RegValueScope::~RegValueScope() {
    if (saved_) {
        SetRegValue(root_, key_, name_, saved_->type, saved_->bytes);
    } else if (keyExisted_) {
        DeleteRegValue(root_, key_, name_);
    } else {
        DeleteRegTree(root_, key_);
    }
}

// A directory writes the install-directory value. std::nullopt deletes it, simulating an
// uninstalled product. Either way the base scope puts the old value back afterwards.
InstallDirScope::InstallDirScope(const std::optional<std::wstring>& dir)
    : RegValueScope(HKEY_LOCAL_MACHINE, kProductKey, kInstallDirValue) {
    if (dir) {
        SetRegString(root(), key(), name(), *dir);
    } else {
        DeleteRegValue(root(), key(), name());
    }
}

}  // namespace kivo::test
