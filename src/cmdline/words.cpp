#include "cmdline/words.hpp"

#include "base/ascii.hpp"
#include "base/run_error.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

namespace fanfoldr {

namespace {

constexpr char blank = ' ';
constexpr int end_of_word = -1;

// The value of `c` as a digit of `base`, or -1.
constexpr int digit_of(int c, unsigned base) noexcept {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < base ? d : -1;
}

void remove_leading_blanks(std::string& text) {
    text.erase(0, std::min(text.find_first_not_of(blank), text.size()));
}

struct scanned_number {
    double value = 0.0;
    bool has_digits = false;
    bool whole = true;      // no point, no exponent
    int next = end_of_word; // the character right after the number
};

// "%" and "&" right after the number demand a whole number in their range; "!" and "#" pass.
void check_type_mark(const scanned_number& n) {
    double low = 0.0;
    double high = 0.0;
    if (n.next == '%') {
        low = std::numeric_limits<std::int16_t>::min();
        high = std::numeric_limits<std::int16_t>::max();
    } else if (n.next == '&' && n.has_digits) {
        // With no digits in front, the "&" is a misplaced prefix ("-&H10"), not a mark.
        low = std::numeric_limits<std::int32_t>::min();
        high = std::numeric_limits<std::int32_t>::max();
    } else {
        return;
    }
    if (!n.has_digits || !n.whole || n.value < low || n.value > high)
        raise_run_error(err::type_mismatch);
}

// "&H" / "&O" / lone "&" numbers: 32-bit two's complement, read back as 16 bits when the upper
// half is clear and no "&" mark asks for the long form.
scanned_number scan_prefixed(std::string_view word, std::size_t i, unsigned base) {
    scanned_number n;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    std::uint64_t digits = 0;
    for (; i < word.size(); ++i) {
        const int d = digit_of(ascii_upper(word[i]), base);
        if (d < 0) break;
        digits = digits * base + static_cast<unsigned>(d);
        if (digits > std::numeric_limits<std::uint32_t>::max()) raise_run_error(err::overflow);
        n.has_digits = true;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(digits);
    if (negative) bits = 0u - bits;
    n.next = i < word.size() ? ascii_upper(word[i]) : end_of_word;
    if ((bits >> 16) == 0 && n.next != '&')
        n.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    else
        n.value = static_cast<std::int32_t>(bits);
    return n;
}

// Keeps the decimal power within a range where every further step changes nothing: eighteen
// digits times ten to the 401st overflow a double, times ten to the -401st round to zero.
constexpr std::int64_t power_bound = 1'000'000'000;

void add_power(std::int64_t& power, std::int64_t step) noexcept {
    power = std::clamp(power + step, -power_bound, power_bound);
}

// The mantissa scaled by ten to `power`, rounded once to the nearest double.
double decimal_value(std::uint64_t mantissa, std::int64_t power) {
    if (mantissa == 0) return 0.0;
    power = std::clamp<std::int64_t>(power, -401, 401);
    const std::string text = std::to_string(mantissa) + 'e' + std::to_string(power);
    double value = 0.0;
    const auto ec = std::from_chars(text.data(), text.data() + text.size(), value).ec;
    if (ec == std::errc::result_out_of_range) {
        if (power > 0) raise_run_error(err::overflow);
        return 0.0;
    }
    if (std::isinf(value)) raise_run_error(err::overflow);
    return value;
}

scanned_number scan_decimal(std::string_view word, std::size_t i) {
    // Tabs, line ends and blanks count for nothing anywhere inside a decimal number.
    const auto peek = [&]() -> int {
        while (i < word.size() &&
               (word[i] == '\t' || word[i] == '\n' || word[i] == '\r' || word[i] == blank))
            ++i;
        return i < word.size() ? ascii_upper(word[i]) : end_of_word;
    };

    scanned_number n;
    bool negative = false;
    int c = peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++i;
    }

    constexpr int max_significant = 18;
    std::uint64_t mantissa = 0;
    int significant = 0;
    std::int64_t power = 0;
    bool point = false;
    for (c = peek();; c = peek()) {
        if (c >= '0' && c <= '9') {
            const int d = c - '0';
            n.has_digits = true;
            if (significant == 0 && d == 0) {
                if (point) add_power(power, -1);
            } else if (significant < max_significant) {
                mantissa = mantissa * 10 + static_cast<unsigned>(d);
                ++significant;
                if (point) add_power(power, -1);
            } else if (!point) {
                add_power(power, 1); // a digit past the eighteenth counts as a zero
            }
        } else if (c == '.' && !point) {
            point = true;
            n.whole = false;
        } else {
            break;
        }
        ++i;
    }

    if (c == 'E' || c == 'D') {
        n.whole = false;
        ++i;
        bool exponent_negative = false;
        c = peek();
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            ++i;
        }
        std::int64_t exponent = 0;
        for (c = peek(); c >= '0' && c <= '9'; c = peek()) {
            if (exponent < power_bound) exponent = exponent * 10 + (c - '0');
            ++i;
        }
        add_power(power, exponent_negative ? -exponent : exponent);
    }

    n.next = peek();
    n.value = decimal_value(mantissa, power);
    if (negative) n.value = -n.value;
    return n;
}

// Half way between two integers goes to the even one.
std::int16_t round_to_int16(double value) {
    if (!(value >= -32768.5 && value <= 32767.5)) raise_run_error(err::overflow);
    double whole = std::floor(value);
    const double fraction = value - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    if (whole > 32767.0) raise_run_error(err::overflow);
    return static_cast<std::int16_t>(whole);
}

// Takes the word before the first blank of `text` and gives it; `text` keeps the rest, its
// leading blanks dropped. A text that is empty or all blanks gives an empty word and stays as it
// was.
std::string take_word(std::string& text) {
    if (text.find_first_not_of(blank) == std::string::npos) return std::string();
    const auto p = text.find(blank);
    if (p == std::string::npos) return std::exchange(text, std::string());
    std::string word = text.substr(0, p);
    text.erase(0, p);
    remove_leading_blanks(text);
    return word;
}

} // namespace

std::string read_command_tail(std::string_view raw) {
    raw = raw.substr(0, max_tail_bytes);
    std::string tail;
    std::size_t i = 0;
    while (i < raw.size() && raw[i] == blank) ++i;
    for (; i < raw.size() && raw[i] != '\r' && raw[i] != '\0'; ++i) tail += ascii_upper(raw[i]);
    return tail;
}

split_text split_words(std::string text, std::int16_t limit) {
    split_text split{{}, std::move(text)};
    while (!split.rest.empty() && std::cmp_less(split.words.size(), limit))
        split.words.push_back(take_word(split.rest));
    return split;
}

double number_value(std::string_view word) {
    std::size_t i = 0;
    while (i < word.size() && (word[i] == blank || word[i] == '\t' || word[i] == '\n')) ++i;

    scanned_number n;
    if (i < word.size() && word[i] == '&') {
        ++i;
        const char kind = i < word.size() ? ascii_upper(word[i]) : '\0';
        if (kind == 'H')
            n = scan_prefixed(word, i + 1, 16);
        else if (kind == 'O')
            n = scan_prefixed(word, i + 1, 8);
        else
            n = scan_prefixed(word, i, 8);
    } else {
        n = scan_decimal(word, i);
    }
    check_type_mark(n);
    return n.value;
}

command parse_command(std::string_view raw_tail) {
    split_text split = split_words(read_command_tail(raw_tail), MAX_WORDS);
    command parsed;
    parsed.rest = std::move(split.rest);
    if (!split.words.empty()) parsed.stem = std::move(split.words[0]);
    if (split.words.size() > 1) parsed.column_word = std::move(split.words[1]);
    return parsed;
}

std::optional<std::string> whole_name_meant(std::string_view raw_tail) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < raw_tail.size();) {
        const std::size_t start = raw_tail.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(raw_tail.find_first_of(" \t", start), raw_tail.size());
        words.push_back(raw_tail.substr(start, end - start));
        at = end;
    }
    const auto is_option = [](std::string_view word) { return word.starts_with('-'); };
    if (words.empty() || (words.front().find('.') == std::string_view::npos &&
                          std::ranges::none_of(words, is_option)))
        return std::nullopt;
    // A number is an option's value or a start column, not a name.
    const auto is_number = [](std::string_view word) {
        return std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto name = std::ranges::find_if(
        words, [&](std::string_view word) { return !is_option(word) && !is_number(word); });
    const auto is_control = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
    };
    if (name == words.end() || std::ranges::any_of(*name, is_control)) return "NAME";
    return std::string(*name);
}

std::int16_t column_value(std::string_view word) {
    return round_to_int16(number_value(word));
}

} // namespace fanfoldr
