// The sheets as a PDF, one page a sheet: the paper run feeds it as it feeds the web page, and
// the plugin that draws it is loaded only for a run that makes one.
#pragma once

#include "paper/furniture.hpp"
#include "paper/output_file.hpp"
#include "pdf/pdf_plugin_abi.h"
#include "system/platform.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fanfoldr {

// The plugin's functions.
struct pdf_plugin {
    fanfoldr_pdf_open_fn open = nullptr;
    fanfoldr_pdf_page_fn page = nullptr;
    fanfoldr_pdf_close_fn close = nullptr;
};

// The name the plugin is installed under, beside the program or in its library folder.
inline constexpr std::string_view pdf_plugin_name = "fanfoldr-pdf.so";

// The plugin, loaded through `load` (the platform's load_plugin); without it, nothing when this
// system has none, or why the one installed cannot be loaded (one of another make among them).
struct loaded_pdf_plugin {
    std::optional<pdf_plugin> plugin;
    std::string problem;
};
loaded_pdf_plugin load_pdf_plugin(const plugin_loader& load);

enum class pdf_paper { sheet, letter, a4 };

struct pdf_layout {
    paper_width width;
    int page_lines = 66;
    pdf_paper paper = pdf_paper::sheet;
    std::string title; // UTF-8
};

// The document being written, between start_pdf and finish_pdf. A document left unfinished
// after a failure is closed when it goes, its bytes dropped.
struct pdf_sheet {
    struct state;
    std::unique_ptr<state, void (*)(state*)> at{nullptr, nullptr};
};

pdf_sheet start_pdf(const pdf_plugin& plugin, output_file& out, const pdf_layout& layout);

// One paper line: the cut in code page 437. A sheet that is full is drawn at once.
void add_sheet_line(pdf_sheet& sheet, std::string_view cut);
// One paper line already in UTF-8.
void add_pdf_line(pdf_sheet& sheet, std::string_view utf8);
// Ends the sheet being filled: the rest of it is blank paper. Nothing when it has no line yet.
void end_pdf_sheet(pdf_sheet& sheet);
// The last sheet, whole, and the end of the document; throws the run error of a failed write.
void finish_pdf(pdf_sheet& sheet);

} // namespace fanfoldr
