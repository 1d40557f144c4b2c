#pragma once
// The files a twc command is given: paths expanded (directories searched for *.py, in
// sorted order) and read whole.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tw::cli {

// Appends the file `path`, or every *.py file below the directory `path` in sorted
// order (with `notebooks`, *.ipynb files too, outside Jupyter's .ipynb_checkpoints
// folders of autosaved copies); a path that does not exist goes to `missing`. "-"
// stands for standard input.
void collect_python_files(const std::string& path, std::vector<std::string>& files, std::vector<std::string>& missing,
                          bool notebooks = false);

// Runs work(i) for every i below `count` on a pool of `jobs` workers (at most one per
// item), threads with large stacks that share the items out (one thread per file would
// cost more than the work: a 64 MiB stack to map and unmap every time). An exception
// of work(i) ("out of memory", "internal fault: ..."), or the workers' failure to start
// ("cannot start the workers: ..."), goes to fault(i, what).
// The bytes of a file collected above: "-" reads standard input, any other path the
// file (support/files.h). Only the command line gives "-" that meaning.
std::expected<std::string, int> read_named(const std::string& path);

// "path: cannot be read: reason" for an error of read_named.
std::string cannot_read(const std::string& path, int error);

void for_each_item(std::size_t count, unsigned jobs, const std::function<void(std::size_t)>& work,
                   const std::function<void(std::size_t, const char*)>& fault);

}  // namespace tw::cli
