// floor SOURCE [OUT SIZE]...  reads SOURCE once and writes SIZE bytes from memory into each OUT,
//                             a new file (emptied when it exists)
// floor -f LIST               the same for each line of LIST: SOURCE [OUT SIZE]...
//
// What no conversion can beat: the program must read its source once and write its pictures,
// and this does only that, in blocks of the program's size, with no work to make the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t block_size = 256 * 1024;

struct output {
    std::string path;
    unsigned long long size = 0;
};

struct job {
    std::string source;
    std::vector<output> outputs;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

void read_whole(const std::string& path, char* block) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path);
    for (;;) {
        const ssize_t n = read(fd, block, block_size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(path);
        if (n == 0) break;
    }
    close(fd);
}

void write_new(const output& out, const char* block) {
    const int fd = open(out.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(out.path);
    for (unsigned long long left = out.size; left > 0;) {
        const std::size_t step = left < block_size ? static_cast<std::size_t>(left) : block_size;
        const ssize_t n = write(fd, block, step);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(out.path);
        left -= static_cast<unsigned long long>(n);
    }
    if (close(fd) != 0) fail(out.path);
}

bool parse_job(const std::vector<std::string>& words, job& parsed) {
    if (words.empty() || words.size() % 2 == 0) return false;
    parsed.source = words[0];
    for (std::size_t i = 1; i < words.size(); i += 2) {
        char* end = nullptr;
        const unsigned long long size = std::strtoull(words[i + 1].c_str(), &end, 10);
        if (end == words[i + 1].c_str() || *end != '\0') return false;
        parsed.outputs.push_back({words[i], size});
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<job> jobs;
    if (argc == 3 && std::string(argv[1]) == "-f") {
        std::ifstream list(argv[2]);
        if (!list) fail(argv[2]);
        for (std::string line; std::getline(list, line);) {
            std::istringstream fields(line);
            std::vector<std::string> words;
            for (std::string word; fields >> word;) words.push_back(word);
            if (words.empty()) continue;
            if (!parse_job(words, jobs.emplace_back())) {
                std::fprintf(stderr, "floor: %s: bad line: %s\n", argv[2], line.c_str());
                return 2;
            }
        }
    } else if (!parse_job({argv + 1, argv + argc}, jobs.emplace_back())) {
        std::fprintf(stderr, "usage: floor SOURCE [OUT SIZE]...\n       floor -f LIST\n");
        return 2;
    }
    // Made once, as the program's buffers are: every later write is from memory.
    const std::unique_ptr<char[]> input(new char[block_size]);
    const std::unique_ptr<char[]> zeros(new char[block_size]());
    for (const job& each : jobs) {
        read_whole(each.source, input.get());
        for (const output& out : each.outputs) write_new(out, zeros.get());
    }
    return 0;
}
