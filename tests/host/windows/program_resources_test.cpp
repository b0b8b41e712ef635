// The resources the program file carries, read back from the built file as Windows reads
// them: the icon group, the version block and the manifest.
#include <windows.h>

#include <gtest/gtest.h>
#include <QString>
#include <QXmlStreamReader>

#include <map>
#include <set>
#include <string>

namespace {

// LANGID 0x0409; Resource finds nothing that is stored only under another language.
constexpr WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Turns the build path in KESTRO_PROGRAM_FILE into a Wine path by prefixing Z: and flipping every
// slash, so /a/b.exe becomes Z:\a\b.exe.
std::wstring ProgramFile() {
    // A path of the build machine; Wine sees its root as drive Z.
    std::wstring path = L"Z:" + QString::fromUtf8(KESTRO_PROGRAM_FILE).toStdWString();
    for (wchar_t& character : path) {
        if (character == L'/') {
            character = L'\\';
        }
    }
    return path;
}

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Maps the file for its resources only, without running its code or resolving its imports,
        // so each test starts from a freshly opened file.
        program = LoadLibraryExW(ProgramFile().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(program, nullptr) << "cannot open the program file, error " << GetLastError();
    }
    void TearDown() override {
        // TearDown still runs after a failed ASSERT in SetUp, and program is null then.
        if (program != nullptr) {
            FreeLibrary(program);
        }
    }

    // The bytes of a resource in US English; empty when there is none.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceExW(program, type, name, kUsEnglish);
        if (found == nullptr) {
            return {};
        }
        // The locked pointer points into the mapped file and is valid only while program stays
        // loaded, so the bytes are copied out.
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
        return std::string(bytes, SizeofResource(program, found));
    }

    HMODULE program = nullptr;
};

#pragma pack(push, 2)
// With 2-byte packing the header is 6 bytes and each entry 14, not the 16 that natural alignment
// would give, which matches the group's stored layout.
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colorCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResources, IconGroup101HoldsOne48PixelPngOf32Bits) {
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    // One header plus one entry, 6 + 14 = 20 bytes, means exactly one image in the group.
    ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
    const auto* header = reinterpret_cast<const IconGroupHeader*>(group.data());
    // Type 1 marks icons; cursor groups use 2.
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 1);
    const auto* entry = reinterpret_cast<const IconGroupEntry*>(group.data() + sizeof *header);
    EXPECT_EQ(entry->width, 48);
    EXPECT_EQ(entry->height, 48);
    EXPECT_EQ(entry->bitCount, 32);

    // The entry's id names the RT_ICON resource that holds the image itself, and its size must
    // match what the group declares.
    const std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry->id));
    ASSERT_EQ(image.size(), entry->bytesInResource);
    EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(ProgramResources, VersionBlockCarriesTheReleaseAndBuildNumber) {
    const std::wstring file = ProgramFile();
    DWORD ignored = 0;
    // Reads by path rather than through program; a size of zero means the file has no version
    // resource.
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    // 0x3F covers all six VS_FF flags, and none of them is set.
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileSubtype, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // Four bytes are exactly one pair of WORDs: language 0x0409, then code page 1252.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    const std::map<std::wstring, std::wstring> strings = {
        {L"FileDescription", L"kestro_time_tracker"},
        {L"FileVersion", L"1.0.0+1"},
        {L"InternalName", L"kestro_time_tracker"},
        {L"OriginalFilename", L"kestro_time_tracker.exe"},
        {L"ProductName", L"kestro_time_tracker"},
        {L"ProductVersion", L"1.0.0+1"},
        {L"CompanyName", L""},
        {L"LegalCopyright", L""},
    };
    for (const auto& [key, expected] : strings) {
        SCOPED_TRACE(QString::fromStdWString(key).toStdString());
        wchar_t* value = nullptr;
        // The block name is that pair in hex: language 0409, then code page 04e4, which is 1252.
        const std::wstring query = L"\\StringFileInfo\\040904e4\\" + key;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        if (expected.empty()) {
            EXPECT_GT(length, 1u) << "present but empty";
        } else {
            EXPECT_EQ(std::wstring(value), expected);
        }
    }
}

TEST_F(ProgramResources, ManifestAsksForNoElevationAndPerMonitorDpiAndNamesTheSystems) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    // Elements are matched by local name only, so the DPI element's namespace is recorded
    // separately, and a wrong namespace still fails.
    QXmlStreamReader reader(QByteArray::fromStdString(manifest));
    // An element that never appears reads back as an empty string through operator[] and then
    // fails its comparison below.
    std::map<std::string, std::string> found;
    std::set<std::string> systems;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = reader.name().toString();
        const auto attribute = [&](const char* key) {
            return reader.attributes().value(QString::fromUtf8(key)).toString().toStdString();
        };
        if (name == QStringLiteral("requestedExecutionLevel")) {
            found["level"] = attribute("level");
            found["uiAccess"] = attribute("uiAccess");
        } else if (name == QStringLiteral("dpiAwareness")) {
            found["dpiNamespace"] = reader.namespaceUri().toString().toStdString();
            // readElementText reads through the element's end tag, so the loop goes on after it.
            found["dpiAwareness"] = reader.readElementText().toStdString();
        } else if (name == QStringLiteral("supportedOS")) {
            // A set, so neither the order of the entries nor a repeated Id changes the result.
            systems.insert(attribute("Id"));
        }
    }
    // A parse error also ends the loop through atEnd, so it is caught only here.
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(found["level"], "asInvoker");
    EXPECT_EQ(found["uiAccess"], "false");
    EXPECT_EQ(found["dpiNamespace"], "http://schemas.microsoft.com/SMI/2016/WindowsSettings");
    EXPECT_EQ(found["dpiAwareness"], "PerMonitorV2");
    EXPECT_EQ(systems, (std::set<std::string>{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                                              "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                              "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                                              "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}));
}

}  // namespace
