// The names of a file's pictures in the option command line's own way: a .txt extension
// replaced, in the case it was written in; any other name kept whole, the extension added.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fanfoldr {

struct picture_names {
    std::string ans;
    std::string asc;
    std::string html;
    std::string png;
    std::string pdf;
};

// `separators` are the characters that end a directory part on this system ("/", or "\\/:").
// With an output directory the pictures go there under the same names.
picture_names pictures_of(std::string_view file, const std::optional<std::string>& output_dir,
                          std::string_view separators);

} // namespace fanfoldr
