// Writes a source for measuring or comparing builds:
//   gen_source SEED SIZE OUT.TXT   made-up text of exactly SIZE bytes (a plain number, or with k,
//                                  M or G for thousands, millions or billions); prints how many
//                                  lines it holds
//   gen_source SHAPE OUT.TXT       one of the shapes NULS, CRONLY, ONEBYTE and LONG
//   gen_source random SEED OUT.TXT a hostile source of random bytes
//   gen_source utf8 SEED SIZE OUT  the made-up text as UTF-8 with LF ends, accented letters in
//                                  every line, of at least SIZE bytes
//   gen_source bench SHAPE SIZE crlf|lf OUT
//                                  one of the benchmark's shapes (text, accented, cjk, tabs,
//                                  long, nuls, short), at least SIZE bytes, with those line ends;
//                                  prints how many lines it holds
#include "source_text.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool parse_size(const std::string& word, std::size_t& size) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
    if (end == word.c_str()) return false;
    const std::string suffix = end;
    unsigned long long scale = 1;
    if (suffix == "k")
        scale = 1000;
    else if (suffix == "M")
        scale = 1000 * 1000;
    else if (suffix == "G")
        scale = 1000 * 1000 * 1000;
    else if (!suffix.empty())
        return false;
    size = static_cast<std::size_t>(value * scale);
    return size >= 2;
}

bool write_file(const char* path, const std::string& bytes) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(path);
        return false;
    }
    return true;
}

bool parse_seed(const char* word, unsigned long long& seed) {
    char* end = nullptr;
    seed = std::strtoull(word, &end, 10);
    return end != word && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    std::string bytes;
    if (argc == 3 && fanfoldr::bench::make_shape_text(argv[1], bytes))
        return write_file(argv[2], bytes) ? 0 : 1;
    unsigned long long seed = 0;
    if (argc == 4 && std::string(argv[1]) == "random" && parse_seed(argv[2], seed))
        return write_file(argv[3], fanfoldr::bench::make_random_source(seed)) ? 0 : 1;
    std::size_t size = 0;
    if (argc == 5 && std::string(argv[1]) == "utf8" && parse_seed(argv[2], seed) &&
        parse_size(argv[3], size)) {
        const fanfoldr::bench::source_text text = fanfoldr::bench::make_utf8_text(seed, size);
        if (!write_file(argv[4], text.bytes)) return 1;
        std::printf("%zu\n", text.lines);
        return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "bench" && parse_size(argv[3], size) &&
        (std::string(argv[4]) == "crlf" || std::string(argv[4]) == "lf")) {
        fanfoldr::bench::source_text text;
        if (!fanfoldr::bench::make_bench_source(
                argv[2], 1, size, std::string(argv[4]) == "crlf" ? "\r\n" : "\n", text))
            return 2;
        if (!write_file(argv[5], text.bytes)) return 1;
        std::printf("%zu\n", text.lines);
        return 0;
    }
    if (argc != 4 || !parse_seed(argv[1], seed) || !parse_size(argv[2], size)) {
        std::fprintf(stderr, "usage: gen_source SEED SIZE OUT.TXT  (SIZE at least 2; 1M, 100M)\n"
                             "       gen_source NULS|CRONLY|ONEBYTE|LONG OUT.TXT\n"
                             "       gen_source random SEED OUT.TXT\n"
                             "       gen_source utf8 SEED SIZE OUT\n"
                             "       gen_source bench SHAPE SIZE crlf|lf OUT\n");
        return 2;
    }
    const fanfoldr::bench::source_text text = fanfoldr::bench::make_source_text(seed, size);
    if (!write_file(argv[3], text.bytes)) return 1;
    std::printf("%zu\n", text.lines);
    return 0;
}
