/*
 * Fills one layer in a single pass over the keys: a slot's place follows from its key's index,
 * while macro blocks are packed in list order by a cursor that advances only past written blocks.
 */
#include "driver/key_slots.hpp"

#include <string_view>

namespace telvik::driver {

void encodeKeySlots(std::span<std::uint8_t> image, std::size_t base, const KeySlotLayout& layout,
                    const std::vector<KeyDefine>& keys, DelayOP delayOP) {
    const std::size_t end = base + layout.layerSize;
    std::size_t next = base + layout.macroStart;
    for (const KeyDefine& key : keys) {
        if (key.Index >= layout.slots || key.Value.size() != 6) continue;
        const std::size_t slot = base + 2 * key.Index;
        // A "0x8000" key without macro content falls through to the plain path, which stores 00
        // 80.
        if (key.Value == "0x8000" && key.Macro && key.Macro->Content) {
            const std::size_t size = macroBlockSize(key.Macro->Content->size());
            if (next + size > end) break;
            const std::uint16_t value = writeMacroBlock(image, next, *key.Macro, delayOP);
            image[slot] = static_cast<std::uint8_t>(value & 0xFF);
            image[slot + 1] = static_cast<std::uint8_t>(value >> 8);
            next += size;
            continue;
        }
        if (auto bytes = parseHexBytes(std::string_view(key.Value).substr(2))) {
            // The text has the high byte first: "0x1234" is stored as 34 12.
            image[slot] = (*bytes)[1];
            image[slot + 1] = (*bytes)[0];
        }
    }
}

}  // namespace telvik::driver
