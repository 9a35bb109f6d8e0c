// The program's own function names on Windows, from its images' symbol tables: this file is
// compiled without debug information, so only the symbol table can name its functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/music/real_fft_module.hpp"
#include "platform/image_symbols_win.hpp"
#include "platform/module_loader.hpp"

namespace telvik::platform {
namespace {

namespace fs = std::filesystem;

// noinline and the empty asm keep this a function of its own. Without them the compiler could
// inline it or drop the call as free of effects, leaving no separate code for the symbol to
// describe.
[[gnu::noinline]] int telvikSymbolsFirst(int v) {
    asm volatile("");
    return v * 3 + 1;
}
// The lookup asks for the address three bytes into this function, so its code must be longer than
// that; the call, the multiplication and the addition see to it.
[[gnu::noinline]] int telvikSymbolsSecond(int v) {
    asm volatile("");
    return telvikSymbolsFirst(v) * 5 + 2;
}
// Not const and not zero, so it lies in the program's writable data. Its address is inside the
// image but outside its code, and must get no name there.
int telvikSymbolsData = 7;

// The buffer takes 32768 wide characters, about the longest path Windows allows, so a long build
// folder is not cut. The call returns the length without the terminating null, and resize trims
// the name to it.
fs::path thisProgram() {
    std::wstring name(32768, L'\0');
    name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return name;
}

std::uintptr_t address(int (*fn)(int)) { return reinterpret_cast<std::uintptr_t>(fn); }

TEST(ImageSymbols, NamesTheProgramsAndALaterModulesFunctionsAndNothingOutsideTheirCode) {
    // A null name asks Windows for the program's own image, the one that holds the two functions
    // above.
    ASSERT_TRUE(addImageSymbols(::GetModuleHandleW(nullptr)));
    EXPECT_TRUE(addImageSymbols(::GetModuleHandleW(nullptr)));  // added once, found again

    // The first two rows need a name and an exact offset, the others none. The kernel32 address is
    // in a loaded library too, but nothing here added that image's symbols.
    struct Row {
        const char* what;
        std::uintptr_t pc;
        const char* name;  // null: no function
        // Bytes from the function's start to pc: the second row asks at start + 3 and expects 3.
        std::uintptr_t offset;
    } rows[] = {
        {"a function's first byte", address(telvikSymbolsFirst), "telvikSymbolsFirst", 0},
        {"inside a function", address(telvikSymbolsSecond) + 3, "telvikSymbolsSecond", 3},
        {"the program's data", reinterpret_cast<std::uintptr_t>(&telvikSymbolsData), nullptr, 0},
        {"a stack address", reinterpret_cast<std::uintptr_t>(&rows), nullptr, 0},
        {"the system's own library", reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(L"kernel32.dll")) + 0x1000,
         nullptr, 0},
    };
    for (const Row& r : rows) {
        const ImageSymbol s = imageSymbolAt(r.pc);
        if (!r.name) {
            // The message is built only when the check fails, that is when s.name is not null, so
            // streaming it is defined.
            EXPECT_EQ(s.name, nullptr) << r.what << ": " << s.name;
            continue;
        }
        ASSERT_NE(s.name, nullptr) << r.what;
        // The functions are C++ ones in an unnamed namespace, so the symbol carries more than the
        // plain name. It is enough that the name occurs in it.
        EXPECT_NE(std::strstr(s.name, r.name), nullptr) << r.what << ": " << s.name;
        EXPECT_EQ(s.offset, r.offset) << r.what;
    }

    // A module loaded later is named once the loader has loaded it.
    std::string why;
    // Nothing here calls addImageSymbols for this module, so its name can come only from what
    // loading it set up.
    void* entry = loadModuleEntry(app::music::kFftModuleName, app::music::kFftModuleEntry, why);
    ASSERT_NE(entry, nullptr) << why;
    const ImageSymbol s = imageSymbolAt(reinterpret_cast<std::uintptr_t>(entry));
    ASSERT_NE(s.name, nullptr);
    // The module was asked for its entry by this same string, so the symbol must equal it whole,
    // unlike the names above.
    EXPECT_STREQ(s.name, app::music::kFftModuleEntry);
    EXPECT_EQ(s.offset, 0u);
}

// The image file is outside input like any other: a damaged one gives no names and no fault.
TEST(ImageSymbols, ADamagedStrippedOrReplacedImageFileGivesNoNames) {
    // The process id keeps test programs that run at once apart; remove_all clears what an earlier
    // process with the same id may have left.
    const fs::path scratch = fs::temp_directory_path() / ("telvik-symbols-" + std::to_string(::GetCurrentProcessId()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path copy = scratch / "image.exe";
    fs::copy_file(thisProgram(), copy);

    // Opens the file anew at each call, so it sees what writeAt wrote and closed before. A failed
    // read gives 0.
    auto readAt = [&](std::uint64_t at) {
        std::ifstream in(copy, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(at));
        std::uint32_t v = 0;
        in.read(reinterpret_cast<char*>(&v), sizeof v);
        return v;
    };
    // Opening for both in and out keeps the rest of the file; out alone would empty it. Exactly
    // four bytes change.
    auto writeAt = [&](std::uint64_t at, std::uint32_t v) {
        std::fstream out(copy, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(at));
        out.write(reinterpret_cast<const char*>(&v), sizeof v);
    };
    const std::uint32_t pe = readAt(0x3c);
    // Offset 0x3c holds the place of the PE signature, which takes four bytes. In the file header
    // after it the section count is at 2, the symbol table's offset at 8 and the symbol count at
    // 12. With pe = 0x80 the fields are at 0x86, 0x8c and 0x90.
    const std::uint64_t symbolsField = pe + 4 + 8, countField = pe + 4 + 12, sectionsField = pe + 4 + 2;
    const std::uint32_t symbolsAt = readAt(symbolsField), count = readAt(countField);
    // A symbol record takes 18 bytes and the string table follows the last one, starting with its
    // own size in four bytes. Ten symbols at 1000 put that size at 1180.
    const std::uint64_t stringsField = symbolsAt + 18ull * count;
    const HMODULE program = ::GetModuleHandleW(nullptr);

    // The undamaged copy, as a file and as the file of the loaded program.
    const std::size_t full = ImageSymbolTable::read(copy, nullptr).size();
    // A table that is surely not empty, so that the zeros expected below come from the damage and
    // not from a copy that never had symbols.
    EXPECT_GT(full, 1000u);
    EXPECT_EQ(ImageSymbolTable::read(copy, program).size(), full);
    // The file of another image than the loaded one.
    EXPECT_EQ(ImageSymbolTable::read(copy, ::GetModuleHandleW(L"kernel32.dll")).size(), 0u);

    // The values are computed before the first patch is written, so they come from the undamaged
    // file. The section count is two bytes wide: the mask clears it and keeps the two bytes of the
    // next field. A string table's size counts its own four bytes, so 2 is too small. 0xffffffff
    // records of 18 bytes overflow 32 bits, which a length check must survive.
    struct Patch {
        const char* what;
        std::uint64_t at;
        std::uint32_t value;
    } patches[] = {
        {"stripped: no symbol table", symbolsField, 0},
        {"stripped: no symbols", countField, 0},
        {"not an image", 0, 0x00005a5a},
        {"no sections", sectionsField, readAt(sectionsField) & 0xffff0000u},
        {"a symbol table past the file's end", symbolsField, 0x7ffffff0u},
        {"more symbols than the file holds", countField, (1u << 21) - 1},
        {"more symbols than any image has", countField, 0xffffffffu},
        {"a string table past the file's end", stringsField, readAt(stringsField) + 16},
        {"a string table shorter than its size", stringsField, 2},
        {"a string table beyond any image's", stringsField, 0xfffffff0u},
    };
    for (const Patch& p : patches) {
        const std::uint32_t before = readAt(p.at);
        writeAt(p.at, p.value);
        EXPECT_EQ(ImageSymbolTable::read(copy, nullptr).size(), 0u) << p.what;
        // Put back before the next row, so each row tests one damage alone.
        writeAt(p.at, before);
    }
    EXPECT_EQ(ImageSymbolTable::read(copy, nullptr).size(), full);

    // Cut inside its symbol table.
    fs::resize_file(copy, symbolsAt + 18ull * count / 2);
    // The header still announces every symbol, but half of the records and the whole string table
    // are gone.
    EXPECT_EQ(ImageSymbolTable::read(copy, nullptr).size(), 0u);
    EXPECT_EQ(ImageSymbolTable::read(scratch / "missing.exe", nullptr).size(), 0u);
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace telvik::platform
