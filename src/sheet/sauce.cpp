#include "sheet/sauce.hpp"

#include <algorithm>
#include <cstdio>

namespace fanfoldr {

namespace {

void put_field(std::string& record, std::string_view text, std::size_t size, char pad) {
    text = text.substr(0, size);
    record += text;
    record.append(size - text.size(), pad);
}

// Little endian, as the record wants whatever the machine; a value too large for the field
// takes the field's largest.
void put_number(std::string& record, std::int64_t value, int bytes) {
    const std::int64_t largest = (std::int64_t{1} << (8 * bytes)) - 1;
    const auto field = static_cast<std::uint64_t>(std::clamp<std::int64_t>(value, 0, largest));
    for (int i = 0; i < bytes; ++i) record += static_cast<char>(field >> (8 * i) & 0xFF);
}

} // namespace

std::string sauce_record(const sauce_fields& fields) {
    std::string record;
    record.reserve(1 + sauce_record_bytes);
    record += '\x1a';
    record += "SAUCE00";
    put_field(record, fields.title, 35, ' ');
    put_field(record, {}, 20, ' '); // author
    put_field(record, {}, 20, ' '); // group
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", std::clamp(fields.date.year, 0, 9999),
                  std::clamp(fields.date.month, 1, 12), std::clamp(fields.date.day, 1, 31));
    record += std::string_view(date, 8);
    put_number(record, fields.picture_bytes, 4);
    record += '\x01'; // character data
    record += '\x01'; // an ANSI picture
    put_number(record, screen_columns(fields.width), 2);
    put_number(record, fields.lines + 2, 2); // the two edges
    put_number(record, 0, 2);
    put_number(record, 0, 2);
    record += '\0'; // no comment block
    record += '\0'; // no flags
    put_field(record, "IBM VGA", 22, '\0');
    return record;
}

} // namespace fanfoldr
