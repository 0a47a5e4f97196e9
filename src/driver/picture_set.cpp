#include "driver/picture_set.hpp"

#include "base/run_error.hpp"
#include "failures/step_rules.hpp"
#include "names/dos_names.hpp"
#include "options/picture_names.hpp"

#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace fanfoldr {

namespace {

// Two of the run's files that are one: emptying the picture would empty the other, or overwrite
// it. Only regular files count; a device such as the null device takes both pictures and loses
// nothing.
void refuse_one_file(const file_info& picture, const file_info& other) {
    if (picture.kind == file_kind::regular && other.kind == file_kind::regular &&
        picture.identity == other.identity)
        raise_run_error(err::path_file_access_error);
}

// What an existing picture is by its name. One that cannot be looked at might be another of the
// run's files, so the failure ends the run before anything is opened.
std::optional<file_info> existing_picture(const file_system& system, const resolved_name& picture) {
    if (!picture.kind) return std::nullopt;
    return system.path_info(picture.path, io_step::create_output);
}

// Refuses now what the open of a picture would refuse, so that neither picture is emptied for a
// failure that could be seen first: a directory, or a file this user may not write.
void judge_writable(const file_system& system, const resolved_name& picture) {
    if (!picture.kind) return;
    if (*picture.kind == file_kind::directory)
        raise_failure(failure::access_denied, io_step::create_output);
    system.check_writable(picture.path, io_step::create_output);
}

// Opens a picture as it is, without emptying it, and says what the open file is.
file_info open_as_it_is(output_file& out, const file_system& system, const std::string& path) {
    const std::optional<file_handle> file =
        system.open(path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    attach_output(out, system, *file);
    return system.handle_info(*file, io_step::create_output);
}

// A picture with no bytes yet, as one its open has just made, is left as it is: emptying it
// changes nothing, and makes some file systems flush the whole picture at its close.
void empty_picture(const output_file& out, const file_system& system, const file_info& info) {
    if (info.kind == file_kind::regular && info.length != 0)
        system.truncate(out.file, io_step::create_output);
}

// What each picture's name leads to, judged before anything is written. A regular file, or no
// file, is replaced whole; one that is the source, or that another picture leads to as well,
// would destroy what it is made from. A device or a pipe is written into as it is, any number
// of pictures alike: replacing it would put a plain file in its place (in /dev, for a link to
// /dev/null). A directory can be no picture.
// A name the run's names are told apart by: in full, a name of the working directory too.
std::string name_key(const run_files& run, const std::string& path) {
    if (run.working_directory.empty() || path.starts_with('/')) return path;
    return run.working_directory.ends_with('/') ? run.working_directory + path
                                                : run.working_directory + '/' + path;
}

void judge_targets(picture_set& set, const run_files& run) {
    struct taken {
        std::string key;
        std::optional<file_identity> identity;
    };
    std::vector<taken> replaced;
    // Standard input, and any source that is no regular file, is no picture's file.
    const bool source_is_file = set.source_info.kind == file_kind::regular;
    for (std::size_t i = 0; i < picture_kinds; ++i) {
        picture_target& target = set.targets[i];
        if (target.path.empty()) continue;
        set.busy = i;
        const std::optional<file_info> old = set.files.path_info(target.path, io_step::probe);
        if (old && old->kind == file_kind::directory) raise_run_error(err::path_file_access_error);
        if (old && old->kind == file_kind::other) {
            target.how = placing::as_is;
            continue;
        }
        target.how = placing::replaced;
        const std::optional<file_identity> identity =
            old ? std::optional(old->identity) : std::nullopt;
        target.old = identity;
        if (identity && source_is_file && *identity == set.source_info.identity)
            raise_run_error(err::path_file_access_error);
        std::string key = name_key(run, target.path);
        for (const taken& other : replaced)
            if (other.key == key || (identity && other.identity == identity))
                raise_run_error(err::path_file_access_error);
        replaced.push_back({std::move(key), identity});
    }
    set.busy.reset();
}

// A new picture is as private as its source; one of a stream has the system's default.
std::uint32_t new_picture_rights(const picture_set& set) {
    return set.source_info.kind == file_kind::regular ? set.source_info.permissions : 0666;
}

void open_target(const file_system& files, picture_target& target, output_file& out,
                 std::uint32_t like, const io_blocks& blocks) {
    make_output_buffer(out, blocks.output, blocks.write_unit);
    if (target.how == placing::replaced) {
        target.temp = files.create_temp(target.path, like);
        // The picture's file is the output's while it is written.
        attach_output(out, files, std::exchange(target.temp.file, no_file));
        return;
    }
    const std::optional<file_handle> file =
        files.open(target.path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    attach_output(out, files, *file);
    // Judged a device by its name: a regular file there now came since, and is not written.
    if (files.handle_info(*file, io_step::create_output).kind != file_kind::other)
        raise_run_error(err::path_file_access_error);
}

// One of the set's targets by the index `busy` counts with.
picture_target& target_at(picture_set& set, std::size_t i) {
    if (i < picture_kinds) return set.targets[i];
    return set.page_images[i - picture_kinds];
}

std::size_t target_count(const picture_set& set) {
    return picture_kinds + set.page_images.size();
}

// Whether a picture to be replaced is one that an earlier file of the run has made, or is a
// file of the run: then neither may be lost.
bool taken_by_run(const run_files& run, const picture_target& target) {
    const std::string key = name_key(run, target.path);
    return run.picture_paths.contains(key) || run.source_paths.contains(key) ||
           (target.old &&
            (run.picture_files.contains(*target.old) || run.sources.contains(*target.old)));
}

void join_run(run_files& run, const picture_target& target) {
    run.picture_paths.insert(name_key(run, target.path));
    if (target.old) run.picture_files.insert(*target.old);
}

} // namespace

picture_set::~picture_set() {
    abort_pictures(*this);
}

output_file& picture_set::out(picture_kind kind) {
    switch (kind) {
    case picture_kind::ans:
        return paper.ans;
    case picture_kind::asc:
        return paper.asc;
    case picture_kind::page:
        return page;
    case picture_kind::image:
        return image;
    case picture_kind::document:
        break;
    }
    return document;
}

void open_in_place(picture_set& set, const std::string& source_path, const std::string& ans_name,
                   const std::string& asc_name, const io_blocks& blocks) {
    const file_system& system = set.files;
    paper_files& files = set.paper;
    // Every buffer first: memory that runs out then cannot leave one picture emptied and the
    // other not.
    make_source_block(files.source, blocks.input);
    make_output_buffer(files.ans, blocks.output, blocks.write_unit);
    make_output_buffer(files.asc, blocks.output, blocks.write_unit);

    // The probe's handle is not kept: the source is opened a second time only so that this
    // open's failures keep their own numbers (a source gone since the probe, or no descriptor
    // left, is "File not found" here).
    const std::optional<file_handle> source =
        system.open(source_path, open_mode::read, io_step::open_source);
    if (!source) raise_run_error(err::file_not_found);
    attach_source(files.source, system, *source);
    const file_info source_info = system.handle_info(*source, io_step::open_source);
    // Whatever took the probed file's place since: a device or FIFO could hang the run.
    if (source_info.kind != file_kind::regular) raise_run_error(err::path_file_access_error);
    set.source_info = source_info;

    const resolved_name ans = resolve_dos_name(system, ans_name);
    const resolved_name asc = resolve_dos_name(system, asc_name);
    const std::optional<file_info> old_ans = existing_picture(system, ans);
    const std::optional<file_info> old_asc = existing_picture(system, asc);
    if (old_ans) refuse_one_file(*old_ans, source_info);
    if (old_asc) refuse_one_file(*old_asc, source_info);
    if (old_ans && old_asc) refuse_one_file(*old_asc, *old_ans);
    judge_writable(system, ans);
    judge_writable(system, asc);

    // The names may lead elsewhere by now: each open picture is judged again by what it is, and
    // only then emptied.
    for (auto [target, path, name] : {std::tuple{&set.targets[0], &ans.path, &ans_name},
                                      std::tuple{&set.targets[1], &asc.path, &asc_name}}) {
        target->path = *path;
        target->how = placing::emptied;
        target->name = *name;
    }
    const file_info ans_info = open_as_it_is(files.ans, system, ans.path);
    refuse_one_file(ans_info, source_info);
    const file_info asc_info = open_as_it_is(files.asc, system, asc.path);
    refuse_one_file(asc_info, source_info);
    refuse_one_file(asc_info, ans_info);
    empty_picture(files.ans, system, ans_info);
    empty_picture(files.asc, system, asc_info);
}

void open_source_stream(picture_set& set, const std::string& file) {
    const file_system& files = set.files;
    // Standard input has no pictures of its own to be compared with.
    if (file == "-") {
        set.source = files.standard_input();
        set.source_info = {};
        // Only to be told from standard output: a stream that cannot say what it is is none.
        try {
            set.source_info = files.handle_info(set.source, io_step::open_source);
        } catch (const run_error&) {}
        return;
    }
    const std::optional<file_handle> handle =
        files.open(file, open_mode::stream, io_step::open_source);
    if (!handle) raise_run_error(err::file_not_found);
    set.source = *handle;
    set.source_info = files.handle_info(set.source, io_step::open_source);
}

run_files look_at_sources(const file_system& files, const std::vector<std::string>& names) {
    run_files run;
    if (const std::optional<drive_directory> here = files.current_directory(0))
        run.working_directory = here->path;
    for (const std::string& name : names) {
        if (name == "-") continue;
        try {
            // A picture whose name leads to a FILE that is there is that FILE by identity;
            // one that is not there yet is known by its name.
            const std::optional<file_info> info = files.path_info(name, io_step::probe);
            if (info && info->kind == file_kind::regular)
                run.sources.insert(info->identity);
            else
                run.source_paths.insert(name_key(run, files.resolve_links(name)));
        } catch (const run_error&) {
            // A file that cannot be looked at now is judged by its own conversion.
        }
    }
    return run;
}

std::optional<std::size_t> open_replaced(picture_set& set,
                                         const std::array<std::string, picture_kinds>& names,
                                         bool keep_ans, run_files& run, const io_blocks& blocks) {
    for (std::size_t i = 0; i < picture_kinds; ++i) {
        if (names[i].empty()) continue;
        set.busy = i;
        set.targets[i].name = names[i];
        set.targets[i].path = set.files.resolve_links(names[i]);
    }
    judge_targets(set, run);
    // The image is drawn from the colour picture as written, which a device does not keep.
    set.busy = 0;
    if (keep_ans && set.targets[0].how == placing::as_is)
        raise_run_error(err::path_file_access_error);
    // A picture that an earlier file of the run has made, or that is a file of the run: the
    // file is not converted, so that neither is lost.
    for (std::size_t i = 0; i < picture_kinds; ++i) {
        const picture_target& target = set.targets[i];
        if (target.path.empty() || target.how != placing::replaced) continue;
        if (taken_by_run(run, target)) {
            set.busy = i;
            return i;
        }
    }
    // Every replacement that can be refused is refused before the first picture is made.
    for (std::size_t i = 0; i < picture_kinds; ++i) {
        const picture_target& target = set.targets[i];
        if (target.how != placing::replaced || !target.old) continue;
        set.busy = i;
        set.files.check_replaceable(target.path, io_step::create_output);
    }
    for (const picture_target& target : set.targets)
        if (target.how == placing::replaced && !target.path.empty()) join_run(run, target);
    const std::uint32_t like = new_picture_rights(set);
    for (std::size_t i = 0; i < picture_kinds; ++i) {
        picture_target& target = set.targets[i];
        set.busy = i;
        if (!target.path.empty())
            open_target(set.files, target, set.out(static_cast<picture_kind>(i)), like, blocks);
    }
    set.busy.reset();
    if (keep_ans) set.paper.ans.copy = &set.kept_ans;
    return std::nullopt;
}

void open_to_stdout(picture_set& set, picture_kind chosen, const io_blocks& blocks) {
    const file_system& files = set.files;
    const file_handle out = files.standard_output();
    // Standard output that is the source itself would be read back as it grows, for ever.
    if (set.source != no_file && files.same_file(out, set.source))
        raise_run_error(err::path_file_access_error);
    for (const picture_kind kind :
         {picture_kind::ans, picture_kind::asc, picture_kind::page, picture_kind::document}) {
        output_file& picture = set.out(kind);
        if (kind != chosen) {
            discard_output(picture);
            continue;
        }
        make_output_buffer(picture, blocks.output, blocks.write_unit);
        attach_output(picture, files, out);
    }
}

void add_page_image(picture_set& set, std::string_view png, const io_blocks& blocks) {
    picture_target& target = set.page_images.emplace_back();
    set.busy = target_count(set) - 1;
    output_file& out = set.image;
    if (!out.buffer) make_output_buffer(out, blocks.output, blocks.write_unit);
    target.temp = set.files.create_temp(set.paged_image, new_picture_rights(set));
    attach_output(out, set.files, std::exchange(target.temp.file, no_file));
    write_bytes(out, png);
    flush_output(out);
    // The temporary's own again, to be named while it is open.
    target.temp.file = std::exchange(out.file, no_file);
    set.files.name_temp(target.temp);
    set.files.close(std::exchange(target.temp.file, no_file));
    set.busy.reset();
}

std::optional<std::size_t> name_page_images(picture_set& set, run_files& run) {
    const auto pages = static_cast<std::int64_t>(set.page_images.size());
    for (std::size_t i = 0; i < set.page_images.size(); ++i) {
        picture_target& target = set.page_images[i];
        set.busy = picture_kinds + i;
        target.name = page_image_name(set.paged_image, static_cast<std::int64_t>(i) + 1, pages);
        target.path = set.files.resolve_links(target.name);
    }
    const bool source_is_file = set.source_info.kind == file_kind::regular;
    for (std::size_t i = 0; i < set.page_images.size(); ++i) {
        picture_target& target = set.page_images[i];
        set.busy = picture_kinds + i;
        const std::optional<file_info> old = set.files.path_info(target.path, io_step::probe);
        // A device cannot take a page's image, which is complete before it has its name.
        if (old && old->kind != file_kind::regular) raise_run_error(err::path_file_access_error);
        if (!old) continue;
        target.old = old->identity;
        if (source_is_file && old->identity == set.source_info.identity)
            raise_run_error(err::path_file_access_error);
        for (std::size_t other = 0; other < picture_kinds + i; ++other) {
            const picture_target& before = target_at(set, other);
            if (!before.path.empty() && before.how == placing::replaced && before.old == target.old)
                raise_run_error(err::path_file_access_error);
        }
    }
    for (std::size_t i = 0; i < set.page_images.size(); ++i) {
        if (taken_by_run(run, set.page_images[i])) {
            set.busy = picture_kinds + i;
            return picture_kinds + i;
        }
    }
    for (std::size_t i = 0; i < set.page_images.size(); ++i) {
        const picture_target& target = set.page_images[i];
        if (!target.old) continue;
        set.busy = picture_kinds + i;
        set.files.check_replaceable(target.path, io_step::create_output);
    }
    for (const picture_target& target : set.page_images) join_run(run, target);
    set.busy.reset();
    return std::nullopt;
}

namespace {

// A replaced picture of no name stays open, the temporary's, until it takes its name: its
// close would be its end.
void close_picture(picture_set& set, picture_kind kind) {
    output_file& out = set.out(kind);
    picture_target& target = set.targets[static_cast<std::size_t>(kind)];
    // A failure to close it is this picture's, and its message says so.
    set.busy = static_cast<std::size_t>(kind);
    if (out.file != no_file && !target.path.empty() && target.how == placing::replaced &&
        target.temp.path.empty()) {
        flush_output(out);
        target.temp.file = std::exchange(out.file, no_file);
    }
    close_output(out);
    set.busy.reset();
}

} // namespace

void close_pictures(picture_set& set) {
    close_source(set.paper.source);
    if (set.source != no_file) {
        const file_handle source = set.source;
        set.source = no_file;
        set.files.close(source);
    }
    close_picture(set, picture_kind::ans);
    close_picture(set, picture_kind::asc);
    close_picture(set, picture_kind::page);
    close_picture(set, picture_kind::document);
}

void close_image(picture_set& set) {
    close_picture(set, picture_kind::image);
}

void commit_pictures(picture_set& set) {
    const std::size_t count = target_count(set);
    std::vector<std::string> kept(count);
    std::vector<char> in_place(count, 0);
    const auto replaced = [&](std::size_t i) {
        const picture_target& target = target_at(set, i);
        return target.how == placing::replaced &&
               (!target.temp.path.empty() || target.temp.file != no_file);
    };
    try {
        for (std::size_t i = 0; i < count; ++i) {
            if (!replaced(i)) continue;
            set.busy = i;
            picture_target& target = target_at(set, i);
            // An old picture changes names with the new one, which then needs a name of its own.
            if (target.old && target.temp.path.empty()) set.files.name_temp(target.temp);
            target.temp.replaces = target.old;
            kept[i] = set.files.place(target.temp, target.path);
            in_place[i] = 1;
        }
        // The pictures still open close once all have their names; a failed close is a failed
        // picture like any other.
        for (std::size_t i = 0; i < count; ++i) {
            picture_target& target = target_at(set, i);
            if (target.temp.file == no_file) continue;
            set.busy = i;
            set.files.close(std::exchange(target.temp.file, no_file));
        }
    } catch (...) {
        // The file's pictures are all new or all old: those in place already give way again.
        for (std::size_t i = count; i-- > 0;)
            if (in_place[i] != 0) {
                picture_target& target = target_at(set, i);
                set.files.put_back(target.temp, kept[i], target.path);
            }
        throw;
    }
    // Every picture placed, kept old one or none: from here on the file's pictures stay new.
    for (std::size_t i = 0; i < count; ++i) {
        if (in_place[i] != 0) set.files.remove_temp(kept[i]);
        target_at(set, i).temp = {};
    }
    set.busy.reset();
}

std::optional<std::string> failed_picture(picture_set& set) {
    std::optional<std::size_t> failed = set.busy;
    for (std::size_t i = 0; i < picture_kinds && !failed; ++i)
        if (set.out(static_cast<picture_kind>(i)).failed) failed = i;
    if (!failed || *failed >= target_count(set) || target_at(set, *failed).name.empty())
        return std::nullopt;
    return target_at(set, *failed).name;
}

void abort_pictures(picture_set& set) noexcept {
    close_paper_quietly(set.paper);
    close_output_quietly(set.page);
    close_output_quietly(set.image);
    close_output_quietly(set.document);
    if (set.source != no_file) close_quietly(set.files, set.source);
    set.source = no_file;
    for (std::size_t i = 0; i < target_count(set); ++i) {
        picture_target& target = target_at(set, i);
        // One of no name is gone with its close.
        if (target.temp.file != no_file) close_quietly(set.files, target.temp.file);
        if (!target.temp.path.empty()) set.files.remove_temp(target.temp.path);
        target.temp = {};
    }
}

} // namespace fanfoldr
