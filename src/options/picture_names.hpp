// The names of a file's pictures in the option command line's own way: a .txt extension
// replaced, in the case it was written in; any other name kept whole, the extension added.
#pragma once

#include <cstdint>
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

// The image of one page of a FILE drawn a page an image: the FILE's image name (`png`, as
// pictures_of gives it) with the page's number before its extension, padded with zeros to the
// digits of the count, so that the images sort in the order of their pages (notes-01.png ...
// notes-12.png; notes.md-1.png for notes.md). A FILE of one page keeps the name itself.
std::string page_image_name(std::string_view png, std::int64_t page, std::int64_t pages);

} // namespace fanfoldr
