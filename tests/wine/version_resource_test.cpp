// The identity of "Kivo Duvizu2.scr" as Windows reads it from the file: a 32-bit GUI
// program, its version resource, the icon Explorer shows, the two pictures and the
// manifest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/resource_ids.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::ScrPath;

// version.dll is loaded by hand: the test programs do not link it.
struct VersionApi {
    using SizeFn = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    // If version.dll fails to load, all three pointers stay null and ok() is false, so SetUp fails
    // each test instead of calling through a null pointer.
    HMODULE dll = LoadLibraryW(L"version.dll");
    // The cast goes through void* to turn the GetProcAddress result into the exact function type.
    SizeFn size = dll ? reinterpret_cast<SizeFn>(
                            reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoSizeW")))
                      : nullptr;
    InfoFn info = dll ? reinterpret_cast<InfoFn>(
                            reinterpret_cast<void*>(GetProcAddress(dll, "GetFileVersionInfoW")))
                      : nullptr;
    QueryFn query = dll ? reinterpret_cast<QueryFn>(
                              reinterpret_cast<void*>(GetProcAddress(dll, "VerQueryValueW")))
                        : nullptr;
    bool ok() const { return size && info && query; }
};

class ProgramFile : public testing::Test {
protected:
    // The function-local static loads the library once and keeps it for the rest of the process.
    // api_ is set before any early return, because SetUp dereferences it.
    static void SetUpTestSuite() {
        static VersionApi api;
        api_ = &api;
        if (!api.ok()) return;
        DWORD ignored = 0;
        // A size of 0 means the version resource could not be read, and versionInfo_ then stays
        // empty.
        const DWORD size = api.size(ScrPath().c_str(), &ignored);
        if (size == 0) return;
        versionInfo_.assign(size, '\0');
        // On a failed read the buffer is cleared, so SetUp reports a missing version resource
        // instead of handing zeros to VerQueryValueW.
        if (!api.info(ScrPath().c_str(), 0, size, versionInfo_.data())) versionInfo_.clear();
        // The file is mapped only for its resources, so none of its code runs.
        module_ = LoadLibraryExW(ScrPath().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(api_->ok());
        ASSERT_FALSE(versionInfo_.empty()) << "no version resource in " << test::ToUtf8(ScrPath());
        ASSERT_NE(module_, nullptr);
    }

    // The data of a VerQueryValueW sub-block, or nullptr.
    static const void* Query(const std::wstring& block, UINT* length = nullptr) {
        void* data = nullptr;
        UINT len = 0;
        if (!api_->query(versionInfo_.data(), block.c_str(), &data, &len)) return nullptr;
        if (length) *length = len;
        return data;
    }

    static VersionApi* api_;
    static std::string versionInfo_;
    static HMODULE module_;
};

VersionApi* ProgramFile::api_ = nullptr;
std::string ProgramFile::versionInfo_;
HMODULE ProgramFile::module_ = nullptr;

TEST_F(ProgramFile, IsA32BitWindowsGuiProgram) {
    const std::optional<std::string> bytes = test::ReadFileBytes(ScrPath());
    ASSERT_TRUE(bytes);
    // Both header reads use memcpy to avoid unaligned access, and e_lfanew plus the NT header size
    // is bounds-checked against the file before the copy.
    ASSERT_GE(bytes->size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes->data(), sizeof(dos));
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_LE(static_cast<size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS32), bytes->size());
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes->data() + dos.e_lfanew, sizeof(nt));
    EXPECT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    EXPECT_EQ(nt.OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC);
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST_F(ProgramFile, FixedVersionIsOnePointZero) {
    UINT len = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Query(L"\\", &len));
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    // Masking keeps only the flag bits that the file declares as valid.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);  // no debug or pre-release flag
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(ProgramFile, HasOneTranslationUsEnglishUnicode) {
    UINT len = 0;
    const auto* pairs = static_cast<const WORD*>(Query(L"\\VarFileInfo\\Translation", &len));
    ASSERT_NE(pairs, nullptr);
    // Exactly 4 bytes means exactly one language and code page pair. The string table key 040904B0
    // used below joins 0409 and 04B0, and 0x04B0 is 1200.
    ASSERT_EQ(len, 2 * sizeof(WORD));
    EXPECT_EQ(pairs[0], 0x0409);
    EXPECT_EQ(pairs[1], 1200);
}

TEST_F(ProgramFile, VersionStrings) {
    struct Field {
        const wchar_t* name;
        const wchar_t* value;  // nullptr: ours to choose, but present and not empty
    } fields[] = {
        {L"ProductName", L"Kivo Fireworks"},
        {L"InternalName", L"Kivo Duvizu2"},
        {L"FileVersion", L"1.00"},
        {L"ProductVersion", L"1.00"},
        {L"OriginalFilename", L"Kivo Duvizu2.scr"},
        {L"FileDescription", nullptr},
        {L"CompanyName", nullptr},
        {L"LegalCopyright", nullptr},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(test::ToUtf8(f.name));
        UINT len = 0;
        const auto* text = static_cast<const wchar_t*>(
            Query(L"\\StringFileInfo\\040904B0\\" + std::wstring(f.name), &len));
        ASSERT_NE(text, nullptr);
        const std::wstring value(text);
        if (f.value) {
            EXPECT_EQ(value, f.value);
        } else {
            EXPECT_FALSE(value.empty());
        }
    }
}

// Returning FALSE stops the enumeration after the first name, so the first icon group in the file
// is the one recorded.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
    *reinterpret_cast<LPCWSTR*>(out) = name;  // an integer id stays valid; a string would not
    return FALSE;
}

// Explorer shows a program's first icon group, so the program icon must be it,
// with a 32 x 32 image.
TEST_F(ProgramFile, ProgramIconIsTheFirstIconGroup) {
    LPCWSTR first = nullptr;
    EnumResourceNamesW(module_, RT_GROUP_ICON, TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
    ASSERT_NE(first, nullptr);
    // The first group must use an integer id, both for the pointer stored by TakeFirstName to stay
    // valid and for the comparison with IDI_KIVO.
    ASSERT_TRUE(IS_INTRESOURCE(first));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(first), static_cast<UINT_PTR>(IDI_KIVO));

    HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(IDI_KIVO), RT_GROUP_ICON);
    ASSERT_NE(res, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module_, res)));
    const DWORD size = SizeofResource(module_, res);
    ASSERT_NE(dir, nullptr);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries starting with width, height.
    ASSERT_GE(size, 6u);
    WORD type = 0, count = 0;
    // Reading with memcpy avoids unaligned WORD access into the resource bytes.
    std::memcpy(&type, dir + 2, 2);
    std::memcpy(&count, dir + 4, 2);
    EXPECT_EQ(type, 1);
    // This check guarantees that every entry's width and height bytes read below lie inside the
    // resource.
    ASSERT_GE(size, 6u + 14u * count);
    bool has32 = false;
    // Byte 0 of each 14-byte entry is the width and byte 1 is the height.
    for (WORD i = 0; i < count; ++i) has32 |= dir[6 + 14 * i] == 32 && dir[6 + 14 * i + 1] == 32;
    EXPECT_TRUE(has32);
}

TEST_F(ProgramFile, CarriesBothPictures) {
    struct Picture {
        const char* what;
        int id;
        LONG width, height;
    } pictures[] = {{"banner", IDB_BANNER, 360, 112}, {"preview", IDB_PREVIEW, 160, 130}};
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.what);
        auto bitmap = static_cast<HBITMAP>(
            LoadImageW(module_, MAKEINTRESOURCEW(p.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(bitmap, nullptr);
        BITMAP bm{};
        EXPECT_NE(GetObjectW(bitmap, sizeof(bm), &bm), 0);
        EXPECT_EQ(bm.bmWidth, p.width);
        EXPECT_EQ(bm.bmHeight, p.height);
        DeleteObject(bitmap);
    }
}

TEST_F(ProgramFile, ManifestAsksForCommonControls6AndPerMonitorDpi) {
    // Type 24 is RT_MANIFEST and id 1 is the manifest that the loader reads for an executable.
    HRSRC res = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(res, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module_, res)));
    ASSERT_NE(text, nullptr);
    // The length comes from SizeofResource, because resource data need not end with a NUL.
    const std::string manifest(text, SizeofResource(module_, res));
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
}

}  // namespace
}  // namespace kivo
