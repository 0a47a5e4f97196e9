#include "driver/run_files.hpp"

#include "base/run_error.hpp"
#include "failures/step_rules.hpp"
#include "names/dos_names.hpp"
#include "names/probe.hpp"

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
    return system.look(picture.path, io_step::create_output);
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
file_info open_picture(output_file& out, const file_system& system, const std::string& path) {
    const std::optional<file_handle> file =
        system.open(path, open_mode::create, io_step::create_output);
    if (!file) raise_run_error(err::path_not_found);
    attach_output(out, system, *file);
    return system.info(*file, io_step::create_output);
}

void empty_picture(const output_file& out, const file_system& system, const file_info& info) {
    if (info.kind == file_kind::regular) system.empty(out.file, io_step::create_output);
}

void open_files(paper_files& files, const file_system& system, const std::string& source_path,
                const run_names& names, const io_blocks& blocks) {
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
    const file_info source_info = system.info(*source, io_step::open_source);
    // Whatever took the probed file's place since: a device or FIFO could hang the run.
    if (source_info.kind != file_kind::regular) raise_run_error(err::path_file_access_error);

    const resolved_name ans = resolve_dos_name(system, names.ans);
    const resolved_name asc = resolve_dos_name(system, names.asc);
    const std::optional<file_info> old_ans = existing_picture(system, ans);
    const std::optional<file_info> old_asc = existing_picture(system, asc);
    if (old_ans) refuse_one_file(*old_ans, source_info);
    if (old_asc) refuse_one_file(*old_asc, source_info);
    if (old_ans && old_asc) refuse_one_file(*old_asc, *old_ans);
    judge_writable(system, ans);
    judge_writable(system, asc);

    // The names may lead elsewhere by now: each open picture is judged again by what it is, and
    // only then emptied.
    const file_info ans_info = open_picture(files.ans, system, ans.path);
    refuse_one_file(ans_info, source_info);
    const file_info asc_info = open_picture(files.asc, system, asc.path);
    refuse_one_file(asc_info, source_info);
    refuse_one_file(asc_info, ans_info);
    empty_picture(files.ans, system, ans_info);
    empty_picture(files.asc, system, asc_info);
}

} // namespace

std::optional<std::int64_t> convert_files(paper_files& files, const file_system& system,
                                          const std::string& stem, const io_blocks& blocks,
                                          const source_found& found) {
    const run_names names{stem + ".TXT", stem + ".ANS", stem + ".ASC"};
    const std::optional<std::string> source_path = find_source(system, names.source);
    if (!source_path) return std::nullopt;
    const std::int16_t start_column = found(names);

    open_files(files, system, *source_path, names, blocks);
    const std::int64_t truncated_count = write_paper(files, start_column);
    close_source(files.source);
    close_output(files.ans);
    close_output(files.asc);
    return truncated_count;
}

} // namespace fanfoldr
