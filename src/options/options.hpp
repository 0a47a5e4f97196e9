// The option command line: GNU long options, files and options in any order, for files as
// today's systems write them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

enum class encoding_choice { automatic, utf8, cp437 };

// The encoding of the .ans and .asc pictures: auto is code page 437 for files, and UTF-8 for a
// terminal that shows it.
enum class output_encoding_choice { automatic, cp437, utf8 };

// Which picture goes to standard output instead of into a file.
enum class picture_choice { none, ans, asc, html, pdf };

// The paper a PDF's sheets are printed on: their own size, or scaled to fit a standard one.
enum class paper_choice { sheet, letter, a4 };

struct option_command {
    std::vector<std::string> files; // "-" is standard input
    std::int16_t column = 1;
    int tab_size = 8; // 0 keeps tabs as bytes
    encoding_choice encoding = encoding_choice::automatic;
    output_encoding_choice output_encoding = output_encoding_choice::automatic;
    bool dos_text = false; // each file read as the command tail reads its source
    bool truncate = false; // long lines cut and counted, as the command tail does, not wrapped
    std::optional<std::string> output_dir;
    picture_choice to_stdout = picture_choice::none;
    bool quiet = false;
    int width = 69;            // the text column's, 20 to 250
    bool sauce = false;        // a SAUCE record after the colour picture
    bool html = false;         // the sheet as a web page too
    bool png = false;          // the colour picture as an image too
    bool pdf = false;          // the sheets as a PDF too
    int page_length = 66;      // paper lines a page, 0 to 1000; 0 is one continuous sheet
    bool line_numbers = false; // each source line's number before its first paper line
    bool header = false;       // the name, the time and the page number atop each page
    paper_choice paper = paper_choice::sheet;
    bool help = false;    // answer and do nothing else
    bool version = false; // likewise
};

struct parsed_options {
    option_command command;
    // What is wrong with the command line, as the line after "fanfoldr: " says it; empty when
    // nothing is.
    std::string problem;
};

// A command line whose first argument begins with "--" is this one; any other is the DOS tail.
bool is_option_command(const std::vector<std::string>& args);

// The arguments after the program's name. A --help anywhere before "--" is the whole answer,
// whatever else the line holds; otherwise the first --version ends the reading.
parsed_options parse_options(const std::vector<std::string>& args);

// The option that a typed "--name" is: the name itself, else the one name it begins. The
// problem says what is wrong when none or several answer.
struct option_match {
    std::string_view name;
    std::string problem;
};
option_match match_option_name(std::string_view typed, std::span<const std::string_view> names);

// The synopsis, what the program does and the options of this command line, grouped, for
// --help.
std::string_view option_help_text();

} // namespace fanfoldr
