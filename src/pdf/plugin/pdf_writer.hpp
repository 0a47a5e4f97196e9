// The PDF's file structure: numbered objects, compressed streams, the cross-reference table and
// the trailer, written in one pass to the program's sink. Objects get their numbers when they
// are reserved and may be written in any order later; their offsets are all that is kept, as
// the distance of each from the one numbered before it (a page's objects take a few bytes).
#pragma once

#include "pdf/pdf_plugin_abi.h"

#include <zlib.h>

#include <charconv>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fanfoldr::pdf {

struct writer {
    fanfoldr_pdf_sink sink = nullptr;
    void* closure = nullptr;
    bool failed = false;    // the sink said so; nothing more is written
    std::string pending;    // bytes not yet handed to the sink
    std::uint64_t sent = 0; // bytes handed to the sink
    int objects = 0;        // the numbers reserved, from 1
    // By object number, from 1: each offset as its distance from the last one kept here, in
    // seven-bit groups, lowest first; a distance of 0 for an object written after a later number,
    // whose offset is in `late` instead (the few that every page names, written at the end). In
    // small blocks, so that it never holds twice its bytes as a string that doubles would.
    std::deque<char> offsets;
    int listed = 0; // the numbers that `offsets` covers
    std::uint64_t last_offset = 0;
    std::vector<std::pair<int, std::uint64_t>> late; // in the order of their numbers
    z_stream zlib{};
    bool zlib_ready = false;
    std::string deflated;
};

// The header; false when zlib cannot start.
bool start_writer(writer& out, fanfoldr_pdf_sink sink, void* closure);
void free_writer(writer& out);

int reserve_object(writer& out);
void begin_object(writer& out, int number);
void end_object(writer& out);
// A whole stream object: its dictionary's entries (without Length and Filter) and its data,
// compressed.
void stream_object(writer& out, int number, std::string_view entries, std::string_view data);
// The cross-reference table and the trailer, then every byte to the sink.
void finish_writer(writer& out, int root, int info);

void put(writer& out, std::string_view bytes);
// Hands what is pending to the sink once it is large.
void flush_some(writer& out);

// Numbers as a PDF writes them: an integer, or a real with at most three decimals.
void append_number(std::string& to, double value);
inline void append_integer(std::string& to, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    to.append(digits, end);
}
// Numbers separated by blanks.
void append_numbers(std::string& to, std::initializer_list<double> values);
// A reference "N 0 R".
void append_reference(std::string& to, int number);
// A text string of the document's information: UTF-16BE in hex, with its byte-order mark.
void append_text_string(std::string& to, std::u32string_view text);

} // namespace fanfoldr::pdf
