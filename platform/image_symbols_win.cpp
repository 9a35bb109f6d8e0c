// Reads an image's COFF symbol table (the PE file header points at it; it lies at the file's
// end with its string table, outside what the system maps) and keeps the functions of the
// code sections, sorted by their offset from the image's base.
#include "platform/image_symbols_win.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace telvik::platform {

namespace {

// Limits on what a file may make this read: far above any real image (the program has some
// 55,000 symbols and 2.5 MB of names).
constexpr std::uint32_t kMaxSymbols = 1u << 21;
constexpr std::uint32_t kMaxStringTable = 64u << 20;
constexpr std::uint32_t kMaxSections = 96;  // the most a PE image may have
constexpr std::size_t kMaxName = 1024;      // a longer (template) name is cut
constexpr std::size_t kSymbolSize = 18;     // one COFF symbol record
constexpr std::size_t kSectionSize = 40;    // one section header
constexpr std::size_t kFileHeaderSize = 20;

// COFF storage classes and the derived type of a function.
constexpr std::uint8_t kExternal = 2;
constexpr std::uint8_t kStatic = 3;
constexpr std::uint16_t kFunctionType = 0x20;

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class File {
public:
    explicit File(const std::filesystem::path& path)
        : handle_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        LARGE_INTEGER size{};
        if (handle_ != INVALID_HANDLE_VALUE && ::GetFileSizeEx(handle_, &size))
            size_ = static_cast<std::uint64_t>(size.QuadPart);
    }
    ~File() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t size() const { return size_; }

    // Exactly `n` bytes at `offset`, all inside the file.
    bool read(std::uint64_t offset, void* to, std::size_t n) const {
        if (handle_ == INVALID_HANDLE_VALUE || offset > size_ || n > size_ - offset) return false;
        auto* p = static_cast<char*>(to);
        while (n > 0) {
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 24));
            DWORD got = 0;
            if (!::ReadFile(handle_, p, chunk, &got, &at) || got == 0) return false;
            p += got;
            offset += got;
            n -= got;
        }
        return true;
    }

private:
    HANDLE handle_;
    std::uint64_t size_ = 0;
};

struct Section {
    std::uint32_t address, size;
    bool code;
};

// A function found in the table, before the names are copied.
struct Found {
    std::uint32_t offset;
    int rank;  // which of the names at one address is kept: the lowest
    const char* name;
    std::size_t length;
};

}  // namespace

ImageSymbolTable ImageSymbolTable::read(const std::filesystem::path& path, const void* loadedImage) {
    ImageSymbolTable table;
    File file(path);
    unsigned char dos[64];
    if (!file.read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return table;
    const std::uint32_t pe = u32(dos + 0x3c);
    unsigned char head[4 + kFileHeaderSize];
    if (!file.read(pe, head, sizeof head) || std::memcmp(head, "PE\0\0", 4) != 0) return table;
    const unsigned char* fileHeader = head + 4;
    const std::uint16_t sectionCount = u16(fileHeader + 2);
    const std::uint32_t symbolsAt = u32(fileHeader + 8);
    const std::uint32_t symbolCount = u32(fileHeader + 12);
    const std::uint16_t optionalSize = u16(fileHeader + 16);
    if (symbolsAt == 0 || symbolCount == 0 || symbolCount > kMaxSymbols || sectionCount == 0 ||
        sectionCount > kMaxSections || optionalSize < 64)
        return table;

    // The headers up to the end of the section table, compared with the loaded image's.
    std::vector<unsigned char> headers(4 + kFileHeaderSize + optionalSize + sectionCount * kSectionSize);
    if (!file.read(pe, headers.data(), headers.size())) return table;
    const unsigned char* optional = headers.data() + 4 + kFileHeaderSize;
    const unsigned char* sectionTable = optional + optionalSize;
    if (loadedImage) {
        const auto* loaded = static_cast<const unsigned char*>(loadedImage);
        // The loader may rewrite the optional header's base: the file header, the image's
        // size and the sections must be the same.
        if (u32(loaded + 0x3c) != pe) return table;
        const unsigned char* loadedOptional = loaded + pe + 4 + kFileHeaderSize;
        if (std::memcmp(loaded + pe, headers.data(), 4 + kFileHeaderSize) != 0 ||
            std::memcmp(loadedOptional + 56, optional + 56, 4) != 0 ||
            std::memcmp(loadedOptional + optionalSize, sectionTable, sectionCount * kSectionSize) != 0)
            return table;
    }
    std::vector<Section> sections(sectionCount);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        const unsigned char* s = sectionTable + i * kSectionSize;
        const std::uint32_t characteristics = u32(s + 36);
        const std::uint32_t address = u32(s + 12), size = u32(s + 8);
        // Code inside the image's 4 GiB of offsets; anything else holds no function here.
        const bool code = (characteristics & (IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE)) != 0 && size > 0 &&
                          static_cast<std::uint64_t>(address) + size <= 0xffffffffu;
        sections[i] = {address, size, code};
        if (code) table.code_.push_back({address, address + size});
    }

    // The symbols, then the string table (its size comes first and counts itself).
    const std::uint64_t stringsAt = symbolsAt + static_cast<std::uint64_t>(symbolCount) * kSymbolSize;
    unsigned char sizeField[4];
    if (!file.read(stringsAt, sizeField, sizeof sizeField)) return table;
    const std::uint32_t stringsSize = u32(sizeField);
    if (stringsSize < 4 || stringsSize > kMaxStringTable) return table;
    std::vector<unsigned char> raw(static_cast<std::size_t>(stringsAt - symbolsAt) + stringsSize);
    if (!file.read(symbolsAt, raw.data(), raw.size())) return table;
    const char* strings = reinterpret_cast<const char*>(raw.data()) + (stringsAt - symbolsAt);

    std::vector<Found> found;
    for (std::uint32_t i = 0; i < symbolCount; ++i) {
        const unsigned char* s = raw.data() + static_cast<std::size_t>(i) * kSymbolSize;
        const std::uint32_t value = u32(s + 8);
        const auto sectionNumber = static_cast<std::int16_t>(u16(s + 12));
        const std::uint16_t type = u16(s + 14);
        const std::uint8_t storage = s[16];
        i += s[17];  // its auxiliary records
        if (sectionNumber < 1 || sectionNumber > sectionCount) continue;
        const Section& section = sections[static_cast<std::size_t>(sectionNumber - 1)];
        const bool function = (type & 0x30) == kFunctionType;
        if (!section.code || (storage != kExternal && storage != kStatic) || value >= section.size) continue;
        const char* name;
        std::size_t length;
        if (u32(s) == 0) {
            const std::uint32_t at = u32(s + 4);
            if (at < 4 || at >= stringsSize) continue;
            name = strings + at;
            const void* end = std::memchr(name, '\0', stringsSize - at);
            if (!end) continue;
            length = static_cast<std::size_t>(static_cast<const char*>(end) - name);
        } else {
            name = reinterpret_cast<const char*>(s);
            length = 0;
            while (length < 8 && name[length] != '\0') ++length;
        }
        // A function of its own section (-ffunction-sections) that the table names by its
        // section only, as the C++ runtime's static functions are: ".text$name". Other
        // section and local labels name no function, nor do untyped local symbols.
        int rank = storage == kExternal ? (function ? 0 : 2) : 1;
        if (length > 6 && std::memcmp(name, ".text$", 6) == 0) {
            name += 6;
            length -= 6;
            rank = 3;
        } else if (length == 0 || name[0] == '.' || (storage == kStatic && !function)) {
            continue;
        }
        found.push_back({section.address + value, rank, name, std::min(length, kMaxName)});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.rank < b.rank;
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].offset == found[i - 1].offset) continue;
        table.starts_.push_back({found[i].offset, static_cast<std::uint32_t>(table.names_.size())});
        table.names_.insert(table.names_.end(), found[i].name, found[i].name + found[i].length);
        table.names_.push_back('\0');
    }
    table.starts_.shrink_to_fit();
    table.names_.shrink_to_fit();
    return table;
}

ImageSymbol ImageSymbolTable::at(std::uint32_t offset) const {
    for (const Range& range : code_) {
        if (offset < range.begin || offset >= range.end) continue;
        // The last function starting at or before the address, in the same section.
        auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                      [](std::uint32_t o, const Start& s) { return o < s.offset; });
        if (after == starts_.begin()) return {};
        const Start& start = *(after - 1);
        if (start.offset < range.begin) return {};
        return {names_.data() + start.name, offset - start.offset};
    }
    return {};
}

namespace {

struct Image {
    std::uintptr_t begin, end;
    ImageSymbolTable table;
};

// The added images, published whole: a reader sees either nothing or a finished table.
constexpr int kMaxImages = 16;
std::atomic<const Image*> gImages[kMaxImages];
std::mutex gAdding;

std::filesystem::path moduleFile(HMODULE module) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return {};
        if (n < name.size()) {
            name.resize(n);
            return name;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace

bool addImageSymbols(void* module) {
    if (!module) return false;
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    std::lock_guard lock(gAdding);
    int free = -1;
    for (int i = 0; i < kMaxImages; ++i) {
        const Image* image = gImages[i].load(std::memory_order_acquire);
        if (!image) {
            if (free < 0) free = i;
        } else if (image->begin == base) {
            return true;
        }
    }
    if (free < 0) return false;
    const auto* dos = static_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(static_cast<const char*>(module) + dos->e_lfanew);
    const std::filesystem::path file = moduleFile(static_cast<HMODULE>(module));
    if (file.empty()) return false;
    auto image = std::make_unique<Image>(Image{base, base + nt->OptionalHeader.SizeOfImage,
                                               ImageSymbolTable::read(file, module)});
    if (image->table.size() == 0) return false;
    gImages[free].store(image.release(), std::memory_order_release);
    return true;
}

ImageSymbol imageSymbolAt(std::uintptr_t pc) {
    for (const auto& slot : gImages) {
        const Image* image = slot.load(std::memory_order_acquire);
        if (image && pc >= image->begin && pc < image->end)
            return image->table.at(static_cast<std::uint32_t>(pc - image->begin));
    }
    return {};
}

}  // namespace telvik::platform
