// gen_source SEED SIZE OUT.TXT: writes a made-up source of exactly SIZE bytes (a plain number,
// or with k or M for thousands or millions) and prints how many lines it holds.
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
    else if (!suffix.empty())
        return false;
    size = static_cast<std::size_t>(value * scale);
    return size >= 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t size = 0;
    char* seed_end = nullptr;
    const unsigned long long seed = argc == 4 ? std::strtoull(argv[1], &seed_end, 10) : 0;
    if (argc != 4 || *seed_end != '\0' || !parse_size(argv[2], size)) {
        std::fprintf(stderr, "usage: gen_source SEED SIZE OUT.TXT  (SIZE at least 2; 1M, 100M)\n");
        return 2;
    }
    const fanfoldr::bench::source_text text = fanfoldr::bench::make_source_text(seed, size);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(text.bytes.data(), 1, text.bytes.size(), out) != text.bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    std::printf("%zu\n", text.lines);
    return 0;
}
