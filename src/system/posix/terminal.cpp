#include "system/posix/terminal.hpp"

#include "base/ascii.hpp"
#include "screen/cp437.hpp"
#include "system/posix/fatal_signals.hpp"
#include "system/posix/full_write.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace fanfoldr {

namespace {

// What the run changed on the terminal, where a signal handler can reach it: a signal may end
// the process at any point, so this has to live outside the platform value.
constexpr int device_not_chosen = -2;
std::atomic<int> painting_fd{device_not_chosen}; // -1: nowhere to paint
std::atomic<bool> attributes_changed{false};
std::atomic<int> modes_fd{-1}; // the terminal whose modes saved_modes restores
termios saved_modes{};
termios quiet_modes{};
// The terminal of a key wait in progress, and whether a continue in the background gave it up.
std::atomic<int> key_wait_fd{-1};
std::atomic<bool> key_wait_given_up{false};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int job_signals[] = {SIGTSTP, SIGCONT};
constexpr long key_pause_ns = 250'000'000;
constexpr int leftover_wait_ms = 50;

// The PC palette order (blue before red) mapped onto the ANSI colour numbers.
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void restore_modes_of(int fd) noexcept;
void reset_attributes() noexcept;

// True when this process group owns the terminal, or when fd is no controlling terminal at
// all: only then may the program paint, change modes or wait for a key. Async-signal-safe.
bool in_foreground(int fd) noexcept {
    const int saved_errno = errno;
    const pid_t group = ::tcgetpgrp(fd);
    // ENOTTY: not the controlling terminal, so no job control can stop the program on it.
    const bool foreground = group < 0 ? errno == ENOTTY : group == ::getpgrp();
    errno = saved_errno;
    return foreground;
}

// Errors are ignored: a terminal that takes nothing more has nobody to tell.
void write_all(int fd, const char* bytes, std::size_t size) noexcept {
    full_write(::write, fd, bytes, size);
}

void append_number(std::string& out, int n) {
    out += std::to_string(n);
}

void append_position(std::string& out, int row, int column) {
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, column);
    out += 'H';
}

void append_colours(std::string& out, int foreground, int background) {
    out += "\x1b[0;";
    append_number(out, (foreground < 8 ? 30 : 90) + ansi_colour[foreground & 7]);
    out += ';';
    append_number(out, 40 + ansi_colour[background & 7]);
    out += 'm';
}

void set_handler(int number, void (*handler)(int)) noexcept {
    struct sigaction action {};
    action.sa_handler = handler;
    // Handlers never run inside one another, and none restarts the key read.
    sigemptyset(&action.sa_mask);
    for (const int other : fatal_signals()) sigaddset(&action.sa_mask, other);
    for (const int other : job_signals) sigaddset(&action.sa_mask, other);
    ::sigaction(number, &action, nullptr);
}

// Continued in the foreground, the key wait goes quiet again; in the background it ends, as
// if input were redirected. The quiet modes go back on after every stop, not only after one the
// program saw: a shell puts its own modes back when a job stops, SIGSTOP included.
void resume_key_wait() noexcept {
    const int fd = key_wait_fd.load();
    if (fd < 0) return;
    if (!in_foreground(fd)) {
        key_wait_given_up.store(true);
        return;
    }
    ::tcsetattr(fd, TCSANOW, &quiet_modes);
    modes_fd.store(fd);
}

// The terminal's modes back for the shell, then the stop itself. A process group that no
// shell watches (orphaned) is not stopped at all, and goes on waiting.
void on_stop_signal(int number) {
    const int saved_errno = errno;
    reset_attributes();
    const int fd = modes_fd.load();
    if (fd >= 0) restore_modes_of(fd);
    set_handler(number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
    ::raise(number); // stops here until continued
    ::sigprocmask(SIG_BLOCK, &just_this, nullptr);
    // Back for the next Ctrl-Z of the same wait.
    set_handler(number, on_stop_signal);
    resume_key_wait();
    errno = saved_errno;
}

void on_continue_signal(int) {
    const int saved_errno = errno;
    resume_key_wait();
    errno = saved_errno;
}

// Installs only where the default still holds: an ignored signal stays ignored, and someone
// else's handler stays theirs.
void install_handlers(std::span<const int> numbers, void (*handler)(int)) {
    for (const int number : numbers) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        set_handler(number, handler);
    }
}

// Called on every painting and key wait.
void install_restore_handlers() {
    // Each fatal signal leaves the terminal as it found it.
    on_fatal_signal_do(restore_terminal);
    install_handlers(std::span<const int>(job_signals).first<1>(), on_stop_signal);
    install_handlers(std::span<const int>(job_signals).last<1>(), on_continue_signal);
}

int painting_device() {
    int fd = painting_fd.load();
    if (fd != device_not_chosen) return fd;
    if (::isatty(STDOUT_FILENO)) {
        fd = STDOUT_FILENO;
    } else {
        fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fd = -1;
    }
    painting_fd.store(fd);
    return fd;
}

void pause_briefly() {
    timespec left{0, key_pause_ns};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

void discard_leftovers(int fd) {
    char junk[64];
    pollfd wanted{fd, POLLIN, 0};
    while (::poll(&wanted, 1, leftover_wait_ms) > 0 && (wanted.revents & POLLIN) != 0) {
        if (::read(fd, junk, sizeof junk) <= 0) break;
    }
    ::tcflush(fd, TCIFLUSH);
}

// The default attributes back, where the run changed them; the flag stays for the end.
void reset_attributes() noexcept {
    if (!attributes_changed.load()) return;
    const int fd = painting_fd.load();
    // Autowrap too, in case a signal cut a painting short.
    static constexpr char reset[] = "\x1b[?7h\x1b[0m";
    if (fd >= 0 && in_foreground(fd)) write_all(fd, reset, sizeof reset - 1);
}

void restore_modes_of(int fd) noexcept {
    int expected = fd;
    if (modes_fd.compare_exchange_strong(expected, -1) && in_foreground(fd))
        ::tcsetattr(fd, TCSANOW, &saved_modes);
}

} // namespace

std::string paint_bytes(const console& screen, terminal_size size) {
    const int rows = std::clamp(size.rows, 0, console_rows);
    const int columns = std::clamp(size.columns, 0, console_columns);
    std::string out;
    out.reserve(static_cast<std::size_t>(rows) * (columns * 3 + 32) + 64);
    const console_events events = pending_events(screen);
    if (events.clear) out += "\x1b[0m\x1b[2J";
    // Autowrap off, so the last cell of the last row cannot scroll the terminal.
    out += "\x1b[?7l";
    for (int r = 1; r <= rows; ++r) {
        append_position(out, r, 1);
        int foreground = -1;
        int background = -1;
        for (int c = 1; c <= columns; ++c) {
            const console_cell& cell = screen.at(r, c);
            if (cell.foreground != foreground || cell.background != background) {
                foreground = cell.foreground;
                background = cell.background;
                append_colours(out, foreground, background);
            }
            append_utf8(out, cp437_glyph(cell.glyph));
        }
    }
    out += "\x1b[?7h";
    out.append(static_cast<std::size_t>(events.bells), '\a');
    append_position(out, std::clamp(screen.row, 1, std::max(rows, 1)),
                    std::clamp(screen.column, 1, std::max(columns, 1)));
    append_colours(out, screen.foreground, screen.background);
    return out;
}

void paint_on(int fd, console& screen) {
    terminal_size size;
    winsize window{};
    if (::ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0) {
        size.rows = window.ws_row;
        size.columns = window.ws_col;
    }
    const std::string bytes = paint_bytes(screen, size);
    take_pending_events(screen);
    write_all(fd, bytes.data(), bytes.size());
}

void wait_key_on(int fd) {
    termios modes{};
    if (!in_foreground(fd) || ::tcgetattr(fd, &modes) != 0) return;
    install_restore_handlers();
    saved_modes = modes;
    quiet_modes = modes;
    quiet_modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet_modes.c_cc[VMIN] = 1;
    quiet_modes.c_cc[VTIME] = 0;
    key_wait_given_up.store(false);
    key_wait_fd.store(fd);
    modes_fd.store(fd);
    ::tcsetattr(fd, TCSANOW, &quiet_modes);

    pause_briefly();
    if (!key_wait_given_up.load()) {
        ::tcflush(fd, TCIFLUSH);
        char key;
        while (::read(fd, &key, 1) < 0 && errno == EINTR && !key_wait_given_up.load()) {}
    }
    key_wait_fd.store(-1);
    if (in_foreground(fd)) discard_leftovers(fd);
    restore_modes_of(fd);
}

void paint_terminal(console& screen) {
    const int fd = painting_device();
    // Painting from a background job would stop it, or draw over the shell's job.
    if (fd < 0 || !in_foreground(fd)) {
        take_pending_events(screen);
        return;
    }
    install_restore_handlers();
    attributes_changed.store(true);
    paint_on(fd, screen);
}

void write_stdout(std::string_view bytes) noexcept {
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

// A background job ends as when redirected: its key could never come.
bool is_console_session() {
    return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && in_foreground(STDIN_FILENO);
}

bool stdout_shows_utf8() {
    if (!::isatty(STDOUT_FILENO)) return false;
    // The locale the environment names, looked at apart: the program's own stays "C".
    if (const locale_t named = ::newlocale(LC_CTYPE_MASK, "", locale_t{}); named != locale_t{}) {
        // The name lives in the locale: it is read before the locale goes.
        const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, named)) == "UTF-8";
        ::freelocale(named);
        return utf8;
    }
    // A locale that is named but not installed: its name still says what the terminal shows.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string name(value);
        std::ranges::transform(name, name.begin(), [](char c) { return ascii_upper(c); });
        return name.find("UTF-8") != std::string::npos || name.find("UTF8") != std::string::npos;
    }
    return false;
}

void restore_terminal() noexcept {
    const int saved_errno = errno;
    reset_attributes();
    attributes_changed.store(false);
    const int fd = modes_fd.load();
    if (fd >= 0) restore_modes_of(fd);
    errno = saved_errno;
}

} // namespace fanfoldr
