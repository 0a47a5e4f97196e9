// The reader and the line builder on a source held in memory, so a change to the hot path can be
// judged without the file system. Pictures go to a sink that only counts bytes.
#include "source_text.hpp"

#include "paper/furniture.hpp"
#include "paper/reader.hpp"
#include "paper/writer.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace fanfoldr::bench {

namespace {

constexpr int source_fd = 3;

struct memory_run {
    const std::string* source = nullptr;
    std::size_t position = 0;
    std::uint64_t written = 0;
};

file_ops memory_ops(memory_run& run) {
    file_ops ops;
    ops.open = [&run](const std::string& path, int, mode_t) {
        if (path == "S.TXT") {
            run.position = 0;
            return source_fd;
        }
        return path == "S.ANS" ? source_fd + 1 : source_fd + 2;
    };
    ops.read = [&run](int, void* buffer, std::size_t size) -> ssize_t {
        const std::size_t n = std::min(size, run.source->size() - run.position);
        std::memcpy(buffer, run.source->data() + run.position, n);
        run.position += n;
        return static_cast<ssize_t>(n);
    };
    ops.write = [&run](int, const void*, std::size_t size) -> ssize_t {
        run.written += size;
        return static_cast<ssize_t>(size);
    };
    ops.close = [](int) { return 0; };
    ops.fstat = [](int, struct stat& info) {
        info = {};
        info.st_mode = S_IFREG | 0644;
        return 0;
    };
    return ops;
}

const std::string& sample_source() {
    static const std::string text = make_source_text(1, 8 * 1000 * 1000).bytes;
    return text;
}

void read_lines(benchmark::State& state) {
    memory_run run{&sample_source()};
    const file_ops ops = memory_ops(run);
    std::string line;
    std::size_t lines = 0;
    for (auto _ : state) {
        source_reader source;
        open_source(source, ops, "S.TXT");
        do {
            read_source_line(source, line);
            ++lines;
        } while (!source_at_end(source));
        close_source(source);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.source->size()));
    state.counters["lines"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

// The whole paper run; bytes per second counts the source, "output" the two pictures.
void paper_run(benchmark::State& state) {
    memory_run run{&sample_source()};
    const file_ops ops = memory_ops(run);
    const auto start_column = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        paper_files files;
        std::int64_t truncated = 0;
        open_source(files.source, ops, "S.TXT");
        open_output(files.ans, ops, "S.ANS");
        open_output(files.asc, ops, "S.ASC");
        write_paper(files, start_column, truncated);
        benchmark::DoNotOptimize(truncated);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run.source->size()));
    state.counters["output"] = benchmark::Counter(
        static_cast<double>(run.written), benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// One edge line at a time, the path the top and bottom edges take.
void paper_line(benchmark::State& state) {
    memory_run run;
    const file_ops ops = memory_ops(run);
    paper_files files;
    open_output(files.ans, ops, "S.ANS");
    open_output(files.asc, ops, "S.ASC");
    std::int64_t n = 0;
    for (auto _ : state) write_paper_line(files, ++n, BOTTOM_LEFT, BOTTOM_RULE, BOTTOM_RIGHT);
    close_output(files.ans);
    close_output(files.asc);
    state.SetBytesProcessed(static_cast<std::int64_t>(run.written));
}

} // namespace

BENCHMARK(read_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(paper_run)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(paper_line);

} // namespace fanfoldr::bench

BENCHMARK_MAIN();
