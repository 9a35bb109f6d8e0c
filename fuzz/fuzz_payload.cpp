// The message path from a page: the frame is split (shell/page_frame) and its payload is
// decoded into the record its handler expects. The first byte picks the record; what a
// record decodes to must encode to a text that decodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codec/record_reader.hpp"
#include "driver/records.hpp"
#include "shell/page_frame.hpp"

namespace {

using namespace telvik;

template <class T>
void decodeAs(std::string_view text) {
    T v{};
    if (!codec::fromJSON(text, v).ok()) return;
    const std::string again = codec::toJSON(v);
    T w{};
    if (!codec::fromJSON(again, w).ok()) std::abort();  // our own output must read back
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    shell::PageFrame frame;
    std::string_view payload = text;
    if (shell::parsePageFrame(text, frame).ok() && !frame.payload.text.empty()) payload = frame.payload.text;
    switch (data[0] % 10) {
    case 0: decodeAs<shell::PageFrame>(text); break;
    case 1: decodeAs<driver::DeviceData>(payload); break;
    case 2: decodeAs<driver::Profile>(payload); break;
    case 3: decodeAs<driver::Macrofile>(payload); break;
    case 4: decodeAs<driver::LEDEffect>(payload); break;
    case 5: decodeAs<driver::LEDMap>(payload); break;
    case 6: decodeAs<driver::ConfigData>(payload); break;
    case 7: decodeAs<driver::AdvanceSetting>(payload); break;
    case 8: decodeAs<driver::DriverInfo>(payload); break;
    case 9: decodeAs<driver::Model>(payload); break;
    }
    return 0;
}
