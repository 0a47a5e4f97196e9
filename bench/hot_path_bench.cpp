// The reader and the line builder on a source held in memory, so a change to the hot path can be
// judged without the file system. Pictures go to a sink that only counts bytes.
#include "source_text.hpp"

#include "paper/furniture.hpp"
#include "paper/reader.hpp"
#include "paper/writer.hpp"
#include "sheet/html_page.hpp"
#include "support/memory_files.hpp"
#include "support/open_output.hpp"
#include "support/source_file.hpp"
#include "text/text_reader.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace fanfoldr::bench {

namespace {

using fanfoldr::testing::open_source;
using testing::open_output;

const std::string& sample_source_text() {
    static const std::string text = make_source_text(1, 8 * 1000 * 1000).bytes;
    return text;
}

const std::string& sample_utf8_text() {
    static const std::string text = make_utf8_text(1, 8 * 1000 * 1000).bytes;
    return text;
}

// The source in memory; the pictures are only counted.
testing::memory_files memory_run() {
    testing::memory_files fs;
    fs.files["/work/S.TXT"] = sample_source_text();
    fs.keep_writes = false;
    return fs;
}

void read_lines(benchmark::State& state) {
    testing::memory_files run = memory_run();
    const file_system ops = run.seam();
    std::string_view line;
    std::size_t lines = 0;
    for (auto _ : state) {
        source_reader source;
        open_source(source, ops, "/work/S.TXT");
        do {
            line = read_source_line(source);
            ++lines;
        } while (!source_at_end(source));
        close_source(source);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * sample_source_text().size()));
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// Today's reading of a file: the generated source (the same bytes as read_lines), and the
// same text as UTF-8 with LF ends and accented letters in every line.
void read_text_lines(benchmark::State& state, const std::string& (*source)()) {
    testing::memory_files run;
    run.files["/work/s.txt"] = source();
    const file_system ops = run.seam();
    std::string_view line;
    std::size_t lines = 0;
    for (auto _ : state) {
        const file_handle file = *ops.open("/work/s.txt", open_mode::read, io_step::open_source);
        text_reader reader = open_text(ops, file, {});
        while (!source_at_end(reader)) {
            line = read_source_line(reader);
            ++lines;
        }
        ops.close(file);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source().size()));
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// The whole paper run; bytes per second counts the source, "output" the two pictures.
void paper_run(benchmark::State& state) {
    testing::memory_files run = memory_run();
    const file_system ops = run.seam();
    const auto start_column = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        paper_files files;
        open_source(files.source, ops, "/work/S.TXT");
        open_output(files.ans, ops, "/work/S.ANS");
        open_output(files.asc, ops, "/work/S.ASC");
        const std::int64_t truncated = write_paper(files, start_column);
        close_source(files.source);
        close_output(files.ans);
        close_output(files.asc);
        benchmark::DoNotOptimize(truncated);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * sample_source_text().size()));
    state.counters["output"] = benchmark::Counter(
        static_cast<double>(run.written), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// The same with the web page beside the pictures, at the DOS width and at 132; "output" counts
// the page too.
void paper_run_with_page(benchmark::State& state) {
    testing::memory_files run = memory_run();
    const file_system ops = run.seam();
    const paper_width width{static_cast<int>(state.range(0))};
    for (auto _ : state) {
        source_reader source;
        output_file ans;
        output_file asc;
        output_file html;
        open_source(source, ops, "/work/S.TXT");
        open_output(ans, ops, "/work/S.ANS");
        open_output(asc, ops, "/work/S.ASC");
        open_output(html, ops, "/work/S.html");
        html_sheet page = start_html_page(html, "S.TXT", width);
        const std::int64_t truncated = write_paper(source, ans, asc, 1, width, page);
        finish_html_page(page, width);
        close_source(source);
        close_output(ans);
        close_output(asc);
        close_output(html);
        benchmark::DoNotOptimize(truncated);
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * sample_source_text().size()));
    state.counters["output"] = benchmark::Counter(
        static_cast<double>(run.written), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// One edge line at a time, the path the top and bottom edges take.
void paper_line(benchmark::State& state) {
    testing::memory_files run;
    run.keep_writes = false;
    const file_system ops = run.seam();
    paper_files files;
    open_output(files.ans, ops, "/work/S.ANS");
    open_output(files.asc, ops, "/work/S.ASC");
    std::int64_t n = 0;
    for (auto _ : state)
        write_paper_line(files.ans, files.asc, ++n, BOTTOM_LEFT, BOTTOM_RULE, BOTTOM_RIGHT);
    close_output(files.ans);
    close_output(files.asc);
    state.SetBytesProcessed(static_cast<std::int64_t>(run.written));
}

} // namespace

BENCHMARK(read_lines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_text_lines, generated, sample_source_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_text_lines, utf8, sample_utf8_text)->Unit(benchmark::kMillisecond);
BENCHMARK(paper_run)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(paper_run_with_page)->Arg(69)->Arg(132)->Unit(benchmark::kMillisecond);
BENCHMARK(paper_line);

} // namespace fanfoldr::bench

BENCHMARK_MAIN();
