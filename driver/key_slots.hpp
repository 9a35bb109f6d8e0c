// The key slots of one key-map layer as the mouse's and the keyboard's images both hold them:
// one 16-bit slot per key index (the key's function code, written low byte first), and for a
// macro key the slot value of its macro block, the blocks following one another from the
// layer's macro area on. The families differ only in their slot count, where the macro area
// starts, the layer's own check bytes and how a pause is encoded.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "driver/macro_block.hpp"
#include "driver/records.hpp"

namespace telvik::driver {

struct KeySlotLayout {
    std::size_t slots = 0;       // key indexes the layer holds (others are skipped)
    std::size_t macroStart = 0;  // offset of the macro area within the layer
    std::size_t layerSize = 0;   // the layer's bytes: macro blocks must end within them
};

// Writes `keys` into the layer at image offset `base`. A key whose value is not "0x" and four
// hex digits is skipped; a macro that no longer fits ends the layer's keys (the ones before it
// stay written).
void encodeKeySlots(std::span<std::uint8_t> image, std::size_t base, const KeySlotLayout& layout,
                    const std::vector<KeyDefine>& keys, DelayOP delayOP);

}  // namespace telvik::driver
