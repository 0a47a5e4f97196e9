// The painter's bytes, read back by a small terminal that knows just what they may hold.
#include "screen/console.hpp"
#include "screen/cp437.hpp"
#include "screen/title.hpp"
#include "screen/usage.hpp"
#include "system/posix/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace fanfoldr {
namespace {

// A terminal of the given size that understands cursor placement, colours, the clear, the
// autowrap switch and the bell, and fails the test on anything else or on a write outside it.
struct mini_terminal {
    // The default colours 39 and 49 appear in neither fg_sgr nor bg_sgr, so a cell that the
    // painter never wrote cannot pass a colour check.
    struct cell {
        std::string glyph = " ";
        int foreground = 39; // the terminal's defaults, as SGR numbers
        int background = 49;
    };

    int rows;
    int columns;
    std::vector<cell> cells;
    // Cursor positions count from 1, as in the control sequences. After a glyph in the last
    // column, column is columns + 1 until the cursor is placed again.
    int row = 1;
    int column = 1;
    int foreground = 39;
    int background = 49;
    bool autowrap = true;
    int bells = 0;
    int clears = 0;

    mini_terminal(int rows, int columns)
        : rows(rows), columns(columns), cells(static_cast<std::size_t>(rows * columns)) {}

    // Turns a 1-based position into a row-by-row index: with 80 columns, row 2 column 1 is index
    // 80. There is no bounds check, so callers must stay inside the terminal.
    cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + c - 1)]; }

    // Splits the bytes into control sequences, bells and glyphs. A failed ASSERT leaves only the
    // function it stands in, so a failure inside control or glyph is recorded but the loop here
    // goes on.
    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                // A sequence runs to its first byte from 0x40 to 0x7E. For ESC [1;1H the
                // parameters are "1;1" and the final byte is H.
                std::size_t end = i + 2;
                while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
                ASSERT_LT(end, bytes.size());
                control(bytes.substr(i + 2, end - i - 2), bytes[end]);
                i = end + 1;
            } else if (byte == 0x07) {
                ++bells;
                ++i;
            } else {
                ASSERT_GE(byte, 0x20) << "raw control byte " << int(byte) << " at " << i;
                // The lead byte gives the length of the UTF-8 sequence: 0xE2, which starts the
                // box-drawing characters, is below 0xF0 and so means three bytes.
                const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
                glyph(bytes.substr(i, length));
                i += length;
            }
        }
    }

    void control(const std::string& parameters, char final) {
        if (final == 'H') {
            const std::size_t semicolon = parameters.find(';');
            ASSERT_NE(semicolon, std::string::npos);
            row = std::stoi(parameters.substr(0, semicolon));
            column = std::stoi(parameters.substr(semicolon + 1));
            ASSERT_TRUE(row >= 1 && row <= rows && column >= 1 && column <= columns)
                << "cursor placed outside the terminal: " << row << ";" << column;
        } else if (final == 'm') {
            std::size_t start = 0;
            // The comparison is <= so that an empty parameter list still runs once and counts as
            // 0, the reset. "0;93;44" resets both colours, then sets foreground 93 and background
            // 44.
            while (start <= parameters.size()) {
                std::size_t end = parameters.find(';', start);
                if (end == std::string::npos) end = parameters.size();
                const int n = end == start ? 0 : std::stoi(parameters.substr(start, end - start));
                if (n == 0) {
                    foreground = 39;
                    background = 49;
                } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                    foreground = n;
                } else if (n >= 40 && n <= 47) {
                    background = n;
                } else {
                    ADD_FAILURE() << "unexpected SGR " << n;
                }
                start = end + 1;
            }
        } else if (parameters == "2" && final == 'J') {
            ++clears;
            // The clear fills with the background in force, but the foreground goes to 39. A cell
            // that is cleared and then not painted therefore still fails the colour check.
            for (cell& c : cells) c = cell{" ", 39, background};
        } else if (parameters == "?7" && (final == 'l' || final == 'h')) {
            autowrap = final == 'h';
        } else {
            ADD_FAILURE() << "unexpected control " << parameters << final;
        }
    }

    void glyph(const std::string& text) {
        // With autowrap on, a glyph in the last column could carry the next one to a new line or
        // scroll the screen, so the painter has to switch it off before the first glyph.
        ASSERT_FALSE(autowrap) << "glyph written with autowrap on at " << row << ";" << column;
        ASSERT_LE(column, columns) << "glyph written past the right edge on row " << row;
        at(row, column) = cell{text, foreground, background};
        ++column;
    }
};

// Indexed by PC colour. PC numbers have blue in bit 0 and red in bit 2, SGR numbers the other way
// round, so 1 gives 34 and 4 gives 31. Colours 8 to 15 are the bright ones, from 90 up: 14 gives
// 93.
const int fg_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
const int bg_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// A grid that holds every byte and every colour pair somewhere, and the usage screen.
console busy_console() {
    console screen;
    console_clear(screen);
    show_title(screen, "03/04/95 ", "REST");
    show_usage(screen);
    // The bytes fill rows 18 to 21. Byte 201 lands at row 20, column 42, with foreground 9 and
    // background 4. The 256 bytes go through the 128 colour pairs twice.
    for (int byte = 0; byte < 256; ++byte) {
        const int r = 18 + byte / 80, c = 1 + byte % 80;
        screen.at(r, c) =
            console_cell{static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(byte % 16),
                         static_cast<std::uint8_t>(byte / 16 % 8)};
    }
    // A visible glyph in the very last cell, where a wrapping terminal would scroll.
    screen.at(25, 80) = console_cell{0xDB, 12, 3};
    // The tests check this cursor position and colour at the end of the painted bytes, so changing
    // them here means changing the expectations there.
    console_locate(screen, 21, 33);
    console_colour(screen, 14, 0);
    return screen;
}

// Uses the program's own glyph table and encoder, so comparisons with it prove where a glyph
// lands, not that the table is right. The few-cells test spells its bytes out for that.
std::string utf8_of(std::uint8_t byte) {
    std::string text;
    append_utf8(text, cp437_glyph(byte));
    return text;
}

// The single clear comes from the console_clear in busy_console. The last checks cover what stays
// in force after the painting: cursor, colours and autowrap.
TEST(TerminalPaint, EveryCellArrivesWithItsGlyphAndColours) {
    console screen = busy_console();
    mini_terminal terminal(console_rows, console_columns);
    terminal.feed(paint_bytes(screen, {}));
    for (int r = 1; r <= console_rows; ++r) {
        for (int c = 1; c <= console_columns; ++c) {
            const console_cell& want = screen.at(r, c);
            const auto& got = terminal.at(r, c);
            ASSERT_EQ(got.glyph, utf8_of(want.glyph)) << r << ";" << c;
            ASSERT_EQ(got.foreground, fg_sgr[want.foreground]) << r << ";" << c;
            ASSERT_EQ(got.background, bg_sgr[want.background]) << r << ";" << c;
        }
    }
    EXPECT_EQ(terminal.row, 21);
    EXPECT_EQ(terminal.column, 33);
    EXPECT_EQ(terminal.foreground, 93); // left in force for the report
    EXPECT_EQ(terminal.background, 40);
    EXPECT_TRUE(terminal.autowrap);
    EXPECT_EQ(terminal.clears, 1);
}

TEST(TerminalPaint, SmallTerminalIsClippedNotWrapped) {
    console screen = busy_console();
    mini_terminal terminal(10, 40); // fails on any write outside it
    terminal.feed(paint_bytes(screen, {10, 40}));
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 40; ++c)
            ASSERT_EQ(terminal.at(r, c).glyph, utf8_of(screen.at(r, c).glyph)) << r << ";" << c;
    // The cursor is kept inside the terminal, as near as it gets.
    EXPECT_EQ(terminal.row, 10);
    // The console's cursor is at row 21, column 33: the row is cut to 10, while the column fits
    // into 40 and stays.
    EXPECT_EQ(terminal.column, 33);
}

// A and 0xC9 share their colours, so one colour sequence serves both. Byte 0x00 shows as a blank,
// and the second blank is the untouched fifth cell, which has the same light grey on black and
// needs no new sequence.
TEST(TerminalPaint, BytesOfAFewCells) {
    console screen;
    screen.at(1, 1) = console_cell{'A', 14, 1};
    screen.at(1, 2) = console_cell{0xC9, 14, 1};
    screen.at(1, 3) = console_cell{0x01, 15, 0};
    screen.at(1, 4) = console_cell{0x00, 7, 0};
    const std::string bytes = paint_bytes(screen, {});
    // No clear was asked for; then row 1 with colours only where they change.
    EXPECT_EQ(bytes.rfind("\x1b[?7l\x1b[1;1H\x1b[0;93;44mA\xE2\x95\x94\x1b[0;97;40m\xE2\x98\xBA"
                          "\x1b[0;37;40m  ",
                          0),
              0u);
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find('\a'), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[25;1H"), std::string::npos);
    // Autowrap back on, the cursor home, and light grey on black in force.
    const std::string tail = "\x1b[?7h\x1b[1;1H\x1b[0;37;40m";
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

TEST(TerminalPaint, ClearAndBellsComeOnceAndAreTakenOffTheConsole) {
    console screen;
    console_clear(screen);
    console_write(screen, "\a\a\a");
    int pair[2];
    ASSERT_EQ(::pipe(pair), 0);
    // Nothing reads the pipe until this returns, so the whole painting has to fit into the pipe's
    // buffer.
    paint_on(pair[1], screen); // a pipe has no size: painted as 80x25
    EXPECT_FALSE(screen.clear_pending);
    EXPECT_EQ(screen.bells_pending, 0);
    ::close(pair[1]);
    std::string bytes;
    char buffer[4096];
    // The loop ends only because the write end is closed by now; otherwise read would wait for
    // more.
    for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    ::close(pair[0]);
    // Painting took the clear and the bells off the console, so they are put back on a copy to
    // work out the bytes that should have been sent.
    console painted_once = screen;
    painted_once.clear_pending = true;
    painted_once.bells_pending = 3;
    EXPECT_EQ(bytes, paint_bytes(painted_once, {}));
    EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[2J", 0), 0u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 3);
    EXPECT_EQ(paint_bytes(screen, {}).find("\x1b[2J"), std::string::npos);
}

TEST(TerminalPaint, TakesTheSizeOfARealTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios modes{};
    ASSERT_EQ(::tcgetattr(slave, &modes), 0);
    ::cfmakeraw(&modes);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &modes), 0);
    const winsize size{12, 50, 0, 0};
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);

    console screen = busy_console();
    // Worked out before the painter starts, because paint_on changes the console's pending clear
    // and bells.
    const std::string expected = paint_bytes(screen, {12, 50});
    // A terminal buffers only a limited amount, so the painter may block until the master side is
    // read. It needs its own thread while this one reads.
    std::thread painter([&] { paint_on(slave, screen); });
    std::string bytes;
    char buffer[4096];
    pollfd readable{master, POLLIN, 0};
    while (bytes.size() < expected.size() && ::poll(&readable, 1, 5000) > 0) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    painter.join();
    ::close(slave);
    ::close(master);
    EXPECT_EQ(bytes, expected);
}

} // namespace
} // namespace fanfoldr
