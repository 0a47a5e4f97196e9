/*
 * Turns the argument list into an option_command, or into one line of text saying what is wrong. A
 * first pass looks for a call for help; then the arguments are walked left to right, each option
 * name being resolved to a row of option_specs whose function checks the value and stores it.
 * Rules that tie options to each other or to the files are judged after that walk, so the order on
 * the line does not matter to them. The first problem found is the one reported.
 */
#include "options/options.hpp"

#include "base/quoting.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace fanfoldr {

namespace {

// Plain function pointers let the table of these rows be constexpr. The size of that table and the
// help text are kept by hand, so a new option changes them along with its row.
struct option_spec {
    std::string_view name;
    bool takes_value;
    // Takes the value (empty for an option without one); returns what is wrong, or "".
    std::string (*apply)(option_command&, std::string_view value);
};

// Built piece by piece: GCC 12 at -O3 takes the concatenation for an overlapping copy. What
// could act on the terminal is escaped as names are.
std::string quoted(std::string_view text) {
    if (needs_quoting(text)) return quoted_name(text);
    std::string result;
    result.reserve(text.size() + 2);
    result += '\'';
    result += text;
    result += '\'';
    return result;
}

// A decimal number from low to high, or nothing; no sign, no blanks, no other base.
std::optional<int> number_in(std::string_view text, int low, int high) {
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    // Leading zeros are gone, so "0000066" is judged as "66" and "000" as "0". What passes is at
    // most 99999, which fits an int, so the conversion cannot overflow and its result needs no
    // check.
    if (text.size() > 5) return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Like the other setters that check a value, this one writes its field only once the value has
// passed. A repeated option overwrites the earlier one: --column=5 --column=9 leaves 9.
std::string set_column(option_command& c, std::string_view value) {
    const std::optional<int> n = number_in(value, 1, 32767);
    if (!n) return "invalid column " + quoted(value) + " (a number from 1 to 32767)";
    // The upper limit is the largest std::int16_t, so the cast loses nothing.
    c.column = static_cast<std::int16_t>(*n);
    return {};
}

std::string set_tabs(option_command& c, std::string_view value) {
    const std::optional<int> n = number_in(value, 0, 32);
    if (!n) return "invalid tab size " + quoted(value) + " (a number from 0 to 32)";
    c.tab_size = *n;
    return {};
}

// Values must match to the letter: unlike option names they have no abbreviations, and "UTF-8" is
// refused.
std::string set_encoding(option_command& c, std::string_view value) {
    if (value == "auto") {
        c.encoding = encoding_choice::automatic;
    } else if (value == "utf-8") {
        c.encoding = encoding_choice::utf8;
    } else if (value == "cp437") {
        c.encoding = encoding_choice::cp437;
    } else {
        return "invalid encoding " + quoted(value) + " (auto, utf-8 or cp437)";
    }
    return {};
}

// All three words pass here. The clash of utf-8 with --sauce or --png is left to parse_options,
// which knows the whole line.
std::string set_output_encoding(option_command& c, std::string_view value) {
    if (value == "auto") {
        c.output_encoding = output_encoding_choice::automatic;
    } else if (value == "utf-8") {
        c.output_encoding = output_encoding_choice::utf8;
    } else if (value == "cp437") {
        c.output_encoding = output_encoding_choice::cp437;
    } else {
        return "invalid output encoding " + quoted(value) + " (auto, utf-8 or cp437)";
    }
    return {};
}

std::string set_output_dir(option_command& c, std::string_view value) {
    // Reached by "--output-dir=" and by an empty argument after "--output-dir". Whether the
    // directory exists is not looked at here.
    if (value.empty()) return "invalid output directory ''";
    // The value is a view into the arguments; the command takes its own copy, so it does not
    // depend on how long they live.
    c.output_dir = std::string(value);
    return {};
}

// "none" is refused like any unknown word: picture_choice::none means that the option was not
// given, and parse_options relies on that.
std::string set_stdout(option_command& c, std::string_view value) {
    if (value == "ans") {
        c.to_stdout = picture_choice::ans;
    } else if (value == "asc") {
        c.to_stdout = picture_choice::asc;
    } else if (value == "html") {
        c.to_stdout = picture_choice::html;
    } else if (value == "pdf") {
        c.to_stdout = picture_choice::pdf;
    } else {
        return "invalid picture " + quoted(value) + " for --stdout (ans, asc, html or pdf)";
    }
    return {};
}

std::string set_width(option_command& c, std::string_view value) {
    const std::optional<int> n = number_in(value, 20, 250);
    if (!n) return "invalid width " + quoted(value) + " (a number from 20 to 250)";
    c.width = *n;
    return {};
}

// Lengths of 1 and 2 pass, because they are wrong only together with --header.
std::string set_page_length(option_command& c, std::string_view value) {
    const std::optional<int> n = number_in(value, 0, 1000);
    if (!n) return "invalid page length " + quoted(value) + " (a number from 0 to 1000)";
    c.page_length = *n;
    return {};
}

std::string set_paper(option_command& c, std::string_view value) {
    if (value == "letter") {
        c.paper = paper_choice::letter;
    } else if (value == "a4") {
        c.paper = paper_choice::a4;
    } else {
        return "invalid paper " + quoted(value) + " (letter or a4)";
    }
    return {};
}

// The member pointer is a template argument, so each flag gets a function of its own with the
// signature that option_spec::apply holds. The value goes unnamed because read_arguments passes an
// empty one for a flag.
template <bool option_command::*flag> std::string set_flag(option_command& c, std::string_view) {
    c.*flag = true;
    return {};
}

// In the order --help lists them; an abbreviation is looked up among all of them.
constexpr std::array<option_spec, 20> option_specs{{
    {"column", true, set_column},
    {"tabs", true, set_tabs},
    {"encoding", true, set_encoding},
    {"dos-text", false, set_flag<&option_command::dos_text>},
    {"truncate", false, set_flag<&option_command::truncate>},
    {"output-dir", true, set_output_dir},
    {"output-encoding", true, set_output_encoding},
    {"stdout", true, set_stdout},
    {"width", true, set_width},
    {"page-length", true, set_page_length},
    {"line-numbers", false, set_flag<&option_command::line_numbers>},
    {"header", false, set_flag<&option_command::header>},
    {"sauce", false, set_flag<&option_command::sauce>},
    {"html", false, set_flag<&option_command::html>},
    {"png", false, set_flag<&option_command::png>},
    {"pdf", false, set_flag<&option_command::pdf>},
    {"paper", true, set_paper},
    {"quiet", false, set_flag<&option_command::quiet>},
    {"help", false, set_flag<&option_command::help>},
    {"version", false, set_flag<&option_command::version>},
}};

// The pointer leads into the constant table, so it stays valid; it is null for a name that is not
// spelled in full there.
const option_spec* spec_named(std::string_view name) {
    for (const option_spec& spec : option_specs)
        if (spec.name == name) return &spec;
    return nullptr;
}

// The array is a copy, but its views point at string literals. A name that match_option_name picks
// from it therefore outlives the temporary array.
std::array<std::string_view, option_specs.size()> option_names() {
    std::array<std::string_view, option_specs.size()> names{};
    std::ranges::transform(option_specs, names.begin(),
                           [](const option_spec& spec) { return spec.name; });
    return names;
}

// Whether an argument before "--" asks for the help, as itself or an abbreviation of it alone.
bool asks_for_help(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        // "--hel" counts, while "--he" does not, as it also begins "header". "--help=x" is passed
        // over and later refused for its argument. Values are not told apart from options here, so
        // "--tabs --help" gives the help.
        if (arg.starts_with("--") && arg.size() > 2 && arg.find('=') == std::string::npos &&
            match_option_name(arg, option_names()).name == "help")
            return true;
    }
    return false;
}

// The options themselves, in order; files are gathered and checked afterwards.
std::string read_arguments(const std::vector<std::string>& args, option_command& command) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // The + 1 steps over the "--" itself. The rest is taken as files without a look at
            // dashes, so "-- --quiet" names a file called --quiet.
            command.files.insert(command.files.end(), args.begin() + static_cast<long>(i) + 1,
                                 args.end());
            break;
        }
        // There are no short options: "-qv" is refused, naming 'q'. A lone "-" has size 1, passes
        // this test and is gathered as a file.
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-')
            return "invalid option -- " + quoted(arg.substr(1, 1));
        if (!arg.starts_with("--")) {
            command.files.push_back(arg);
            continue;
        }
        // The first '=' splits, so "--output-dir=a=b" carries the value "a=b". Without one, the
        // substr below takes the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string_view typed = std::string_view(arg).substr(0, equals);
        const option_match match = match_option_name(typed, option_names());
        if (!match.problem.empty()) return match.problem;
        // Safe to dereference: a match without a problem carries a name from option_names, which
        // is built from the same table.
        const option_spec& spec = *spec_named(match.name);
        // Messages give the full name even when an abbreviation was typed: "--ta" without a value
        // is reported as '--tabs'.
        const std::string full = "--" + std::string(spec.name);
        std::string_view value;
        // The test is for the '=', not for a non-empty value: "--width=" hands an empty value to
        // the setter, which refuses it, instead of taking the next argument.
        if (equals != std::string::npos) {
            if (!spec.takes_value) return "option " + quoted(full) + " doesn't allow an argument";
            value = std::string_view(arg).substr(equals + 1);
        } else if (spec.takes_value) {
            if (i + 1 == args.size()) return "option " + quoted(full) + " requires an argument";
            // The next argument is consumed whatever it looks like, so in "--width --quiet" the
            // width is "--quiet" and is refused as a number. Moving i on keeps it from being read
            // again as an option.
            value = args[++i];
        }
        if (std::string problem = spec.apply(command, value); !problem.empty()) return problem;
        // What follows --version is not judged: "--version --bogus" gives the version, but
        // "--bogus --version" reports the unknown option.
        if (command.help || command.version) return {};
    }
    return {};
}

} // namespace

option_match match_option_name(std::string_view typed, std::span<const std::string_view> names) {
    // The typed text must hold at least the two dashes, or substr throws. "--=5" arrives as "--"
    // and leaves an empty name, which begins every option and so ends as ambiguous.
    const std::string_view name = typed.substr(2);
    std::vector<std::string_view> candidates;
    for (const std::string_view option : names) {
        // An exact name wins at once, even if longer names that it begins were already gathered.
        if (option == name) return {option, {}};
        if (option.starts_with(name)) candidates.push_back(option);
    }
    // "--output-d" leaves output-dir alone and is taken; "--output" leaves output-dir and
    // output-encoding and is refused with both listed.
    if (candidates.size() == 1) return {candidates.front(), {}};
    if (candidates.empty()) return {{}, "unrecognized option " + quoted(typed)};
    std::string problem = "option " + quoted(typed) + " is ambiguous; possibilities:";
    for (const std::string_view option : candidates) problem += " '--" + std::string(option) + "'";
    return {{}, problem};
}

bool is_option_command(const std::vector<std::string>& args) {
    // The emptiness test must come first, as front() needs an element. A bare "--" qualifies too,
    // which allows a conversion without options.
    return !args.empty() && args.front().starts_with("--");
}

parsed_options parse_options(const std::vector<std::string>& args) {
    parsed_options parsed;
    option_command& command = parsed.command;
    // What a user asks of --help is the help, whatever else went wrong on the line.
    if (asks_for_help(args)) {
        // Nothing else on the line is read, so the other fields keep their defaults.
        command.help = true;
        return parsed;
    }
    parsed.problem = read_arguments(args, command);
    // Leaving here for --version spares it the checks below, which would ask for a file.
    if (!parsed.problem.empty() || command.help || command.version) return parsed;
    // This also finds a "-" given after "--", since both kinds of file share one list.
    const bool reads_stdin = std::ranges::find(command.files, "-") != command.files.end();
    if (command.files.empty()) {
        parsed.problem = "missing file operand";
    } else if (std::ranges::find(command.files, "") != command.files.end()) {
        // No system opens it; said as a usage error alike on every one.
        parsed.problem = "invalid file name ''";
    } else if (command.to_stdout != picture_choice::none && command.files.size() > 1) {
        parsed.problem = "--stdout takes exactly one file";
    } else if (reads_stdin && command.to_stdout == picture_choice::none) {
        parsed.problem = "standard input ('-') needs --stdout=ans, --stdout=asc, --stdout=html or "
                         "--stdout=pdf";
    } else if (command.to_stdout != picture_choice::none &&
               (command.png || (command.html && command.to_stdout != picture_choice::html) ||
                (command.pdf && command.to_stdout != picture_choice::pdf))) {
        // --html with --stdout=html passes, as both ask for the same picture, while --html with
        // --stdout=pdf ends here. --png has no such match and is refused with any --stdout.
        parsed.problem = "--stdout writes no file, so it takes no --html, --png or --pdf";
    } else if (command.dos_text && (command.line_numbers || command.header)) {
        parsed.problem = "--line-numbers and --header read today's text, not --dos-text";
    } else if (command.header && (command.page_length == 1 || command.page_length == 2)) {
        parsed.problem = "--header takes pages of 3 lines or more (or --page-length=0)";
    } else if (command.output_encoding == output_encoding_choice::utf8 &&
               (command.sauce || command.png)) {
        // The record names a code page 437 font, and the image draws code page 437.
        parsed.problem = std::string(command.sauce ? "--sauce" : "--png") +
                         " takes a code page 437 picture, not --output-encoding=utf-8";
    }
    // The command may be partly or fully filled beside a problem, so the problem has to be looked
    // at first. An output encoding left at auto passes with --sauce and --png.
    return parsed;
}

// The ranges and defaults in this text are typed by hand; they must change together with the
// setters and the initial values in option_command. The view is of a literal and stays valid for
// the whole run.
std::string_view option_help_text() {
    return "Usage: fanfoldr [OPTION]... [--] FILE...\n"
           "Lay out each text FILE as continuous-form printer paper: FILE.ans in ANSI\n"
           "colours and FILE.asc in plain text, in code page 437, beside FILE. The first\n"
           "argument begins with --; with no option, 'fanfoldr -- FILE' converts FILE.\n"
           "\n"
           "Reading:\n"
           "  --encoding=E      auto, utf-8 or cp437 [Default=auto]\n"
           "  --tabs=N          tab stops N apart, 0 to 32; 0 keeps the tabs [Default=8]\n"
           "  --dos-text        read each FILE as the DOS command line reads Filename.TXT\n"
           "Paper:\n"
           "  --column=N        show each line from its column N, 1 to 32767 [Default=1]\n"
           "  --width=N         text column of N characters, 20 to 250 (132: wide carriage)\n"
           "                    [Default=69]\n"
           "  --truncate        cut long lines at the column's edge and count them, instead\n"
           "                    of wrapping them onto the next paper lines\n"
           "  --page-length=N   paper lines a page, 0 to 1000; 0 is one continuous sheet\n"
           "                    [Default=66]\n"
           "  --line-numbers    each line's number before it, in 6 places and a blank\n"
           "  --header          the name, its time and the page number atop each page\n"
           "Outputs:\n"
           "  --output-dir=DIR  write the pictures into DIR instead of beside each FILE\n"
           "  --output-encoding=E  the pictures in cp437, utf-8 or auto: cp437 for files,\n"
           "                    utf-8 to a terminal that shows it [Default=auto]\n"
           "  --stdout=P        ans, asc, html or pdf alone, to standard output; one FILE\n"
           "  --sauce           add a SAUCE record (title, date, size, width) to the .ans\n"
           "  --html            also FILE.html: the sheet as a web page of selectable text\n"
           "  --png             also FILE.png: the colour picture as an image\n"
           "  --pdf             also FILE.pdf: a page a sheet, its text selectable\n"
           "  --paper=P         letter or a4: each sheet of the PDF scaled to fit it\n"
           "Messages:\n"
           "  --quiet           no truncation counts on standard error\n"
           "  --help            this help\n"
           "  --version         the version\n"
           "\n"
           "FILE is a text file as Linux or Windows writes it; - is standard input, with\n"
           "--stdout. NAME.txt gives NAME.ans and NAME.asc (.html, .png, .pdf); any\n"
           "other FILE keeps its whole name and gains them: stdio.h gives stdio.h.ans.\n";
}

} // namespace fanfoldr
