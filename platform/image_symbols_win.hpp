// The names of the program's own functions for the crash report, from the COFF symbol table
// that MinGW's linker leaves in each image file (the system's symbol reader reads no MinGW
// debug information, and a build without debug information has none to read). The table of
// an image is read from its file once, when the image is added (at start, or when a module
// is loaded), into sorted arrays that stay for the program's life; looking an address up
// then neither allocates nor locks, so a fault handler may do it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace telvik::platform {

// The function an address is in: its name as the symbol table spells it (mangled, as on
// Linux: demangling would allocate) and the address's distance from its start. `name` is
// null when no added image holds the address in its code.
struct ImageSymbol {
    const char* name = nullptr;
    std::uintptr_t offset = 0;
};

// One image's function names, sorted by their offsets from the image's base.
class ImageSymbolTable {
public:
    // Reads the symbol table of the image file at `file`. With `loadedImage` (the base of the
    // image as the system loaded it) the file's headers must match the loaded ones, so a file
    // replaced since the start gives no names rather than wrong ones. Empty when the image
    // has no symbol table (it was stripped) or the file is damaged; every count and offset
    // in it is checked against the file and against fixed limits.
    static ImageSymbolTable read(const std::filesystem::path& file, const void* loadedImage);

    // The function at `offset` from the image's base. No allocation, no lock.
    ImageSymbol at(std::uint32_t offset) const;

    std::size_t size() const { return starts_.size(); }
    // Bytes held (the offsets and the names).
    std::size_t bytes() const { return starts_.size() * sizeof(Start) + names_.size(); }

private:
    struct Start {
        std::uint32_t offset;  // from the image's base
        std::uint32_t name;    // into names_
    };
    struct Range {
        std::uint32_t begin, end;
    };
    std::vector<Start> starts_;
    std::vector<char> names_;
    std::vector<Range> code_;  // the code sections
};

// Adds the image loaded at `module` (an HMODULE) to those imageSymbolAt searches, reading
// its file now. An image added before is not read again. False when it brings no names (no
// symbol table, a damaged or replaced file, or the fixed number of images is reached).
bool addImageSymbols(void* module);

// The function holding `pc` in one of the added images. No allocation, no lock: a fault
// handler may call it while another thread adds an image.
ImageSymbol imageSymbolAt(std::uintptr_t pc);

}  // namespace telvik::platform
