// The console grid on arbitrary sequences of clear, locate, colour, write, write_line and
// write_number, then the painter over the result on a terminal of some size. After every operation
// the cursor is inside the 80 x 25 grid, a pending wrap stands only in column 80, and the colours
// are within the palette; nothing crashes.
#include "check.hpp"

#include "screen/console.hpp"
#include "system/posix/terminal.hpp"

#include <cstring>
#include <optional>
#include <string_view>

using namespace fanfoldr;
using fanfoldr::fuzzing::require;

namespace {

struct reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    std::string_view text(std::size_t length) {
        length = std::min(length, size);
        const std::string_view taken(reinterpret_cast<const char*>(data), length);
        data += length;
        size -= length;
        return taken;
    }
};

// A coordinate: omitted, inside the grid, or anywhere an int reaches.
std::optional<int> coordinate(reader& in, int limit) {
    const std::uint8_t kind = in.byte();
    if (kind < 0x20) return std::nullopt;
    if (kind < 0xF0) return 1 + kind % limit;
    int wild;
    const std::string_view bytes = in.text(sizeof wild);
    wild = 0;
    std::memcpy(&wild, bytes.data(), bytes.size());
    return wild;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    console screen;
    // The painter is slow beside the grid: it runs once, at the end, on half the inputs.
    const std::uint8_t paint = data[0];
    reader in{data + 1, size - 1};
    while (in.size > 0) {
        switch (in.byte() % 8) {
        case 0:
            // Clearing is dear beside the rest: one in eight of these only.
            if (in.byte() < 32) console_clear(screen);
            break;
        case 1: {
            const std::optional<int> row = coordinate(in, console_rows);
            console_locate(screen, row, coordinate(in, console_columns));
            break;
        }
        case 2: {
            const int foreground = in.byte();
            console_colour(screen, foreground, in.byte());
            break;
        }
        case 3:
            console_write(screen, in.text(in.byte() % 100));
            break;
        case 4:
            console_write_line(screen, in.text(in.byte() % 100));
            break;
        case 5: {
            std::int64_t number = 0;
            const std::string_view bytes = in.text(sizeof number);
            std::memcpy(&number, bytes.data(), bytes.size());
            console_write_number(screen, number);
            break;
        }
        case 6:
            console_write(screen, in.text(in.byte() * 4));
            break;
        case 7:
            console_locate(screen, coordinate(in, console_rows), std::nullopt);
            break;
        }
        require(screen.row >= 1 && screen.row <= console_rows, "the cursor row is in the grid");
        require(screen.column >= 1 && screen.column <= console_columns,
                "the cursor column is in the grid");
        require(!screen.pending_wrap || screen.column == console_columns,
                "a pending wrap only in column 80");
        require(screen.foreground <= 15 && screen.background <= 7, "colours in the palette");
    }
    if (paint & 1) {
        const std::string painted = paint_bytes(screen, {1 + paint / 4 % 60, 1 + paint % 200});
        require(!painted.empty(), "a paint says something");
    }
    return 0;
}
