#include "win32/registry_win32.h"

#include <vector>

#include "win32/handles_win32.h"

namespace kivo::win32 {

std::wstring ReadRegistryString(HKEY root, const std::wstring& subKey,
                                const std::wstring& valueName) {
    // KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY: read access
    // without READ_CONTROL.
    constexpr REGSAM kAccess = 0x19;
    RegKey key;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, kAccess, key.out()) != ERROR_SUCCESS) return {};

    DWORD type = 0;
    DWORD size = 0;
    RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size);
    if (type != REG_SZ || size == 0) return {};

    // One spare character, so a value stored without its NUL still ends in one.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &got) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};  // changed between the two queries: treat as unreadable
    }
    size_t chars = got / sizeof(wchar_t);
    // Drop the terminating NUL (and anything a sloppy writer left after one).
    for (size_t i = 0; i < chars; ++i) {
        if (buffer[i] == L'\0') {
            chars = i;
            break;
        }
    }
    return std::wstring(buffer.data(), chars);
}

std::wstring ReadInstallDir() {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, kInstallKey, kInstallValue);
}

}  // namespace kivo::win32
