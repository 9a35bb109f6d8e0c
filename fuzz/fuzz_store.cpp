// The readers of the user's and the resources' files: settings, profiles, macros, model
// descriptions and lists, and the language files. The input is written to a file (the
// readers take paths, with their size ceilings) and the first byte picks the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/store/languages.hpp"
#include "app/store/models.hpp"
#include "app/store/record_file.hpp"
#include "app/store/settings.hpp"
#include "driver/records.hpp"

namespace fs = std::filesystem;
using namespace telvik;
namespace store = app::store;
using store::FileKind;

namespace {

// An anonymous in-memory file, named through /proc: nothing is left behind when a run ends.
const fs::path& scratch() {
    static const int fd = ::memfd_create("telvik-fuzz-store", MFD_CLOEXEC);
    static const fs::path file = "/proc/self/fd/" + std::to_string(fd);
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    {
        std::ofstream out(scratch(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
        if (!out) std::abort();  // a fuzzer that reads nothing would find nothing
    }
    const fs::path& f = scratch();
    switch (data[0] % 7) {
    case 0: (void)store::readRecord<store::AppConfig>(f, FileKind::Settings); break;
    case 1: (void)store::readRecord<driver::Profile>(f, FileKind::Profile); break;
    case 2: (void)store::readRecord<driver::Macrofile>(f, FileKind::Macro); break;
    case 3: (void)store::readRecord<store::ModelConfig>(f, FileKind::Description); break;
    case 4: (void)store::readRecord<driver::LEDMap>(f, FileKind::Description); break;
    case 5: (void)store::readRecord<std::vector<store::Model>>(f, FileKind::ModelList); break;
    case 6: (void)store::lookupLangFile(f, "Title"); break;
    }
    return 0;
}
