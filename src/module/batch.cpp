#include "module/batch.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/analysis.h"
#include "engine/lint.h"
#include "engine/pool.h"
#include "module/convert.h"
#include "module/finish.h"
#include "module/guard.h"
#include "module/thread.h"
#include "support/files.h"
#include "support/registry.h"

namespace tw::module {

std::string argument(const char* function, const char* name) {
  return std::string(function) + "() argument '" + name + "'";
}

namespace {

// The file-system name of a path converted with lone surrogates kept: Python's
// file-system encoding turns the surrogates U+DC80..U+DCFF back into the single bytes
// 0x80..0xFF they stand for (surrogateescape).
std::string file_system_name(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto b = static_cast<unsigned char>(path[i]);
    if (b == 0xED && i + 2 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xFE) == 0xB2) {
      auto c1 = static_cast<unsigned char>(path[i + 1]);
      auto c2 = static_cast<unsigned char>(path[i + 2]);
      char32_t cp = 0xD000 | (char32_t(c1 & 0x3F) << 6) | (c2 & 0x3F);
      if (cp >= 0xDC80 && cp <= 0xDCFF) {
        out.push_back(static_cast<char>(cp - 0xDC00));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  return out;
}

// Every file, in order (regular files only, at most MAX_FILE_SIZE bytes); the text of
// the first failure, "{path}: {error text}", stops the reading. Runs without the lock
// (files on a slow disk must not hold up other threads) and stops early when
// `interrupted` says so.
std::optional<std::string> read_all(const std::vector<std::string>& paths, std::vector<std::string>& contents,
                                    const std::function<bool()>& interrupted) {
  contents.reserve(paths.size());
  for (const std::string& path : paths) {
    if (interrupted()) return std::nullopt;
    if (path.find('\0') != std::string::npos) return path + ": file name contained an unexpected NUL byte";
    auto raw = read_file(file_system_name(path));
    if (!raw) return path + ": " + read_error_text(raw.error());
    contents.push_back(std::move(*raw));
  }
  return std::nullopt;
}

// Runs `work` on a pool of `threads` workers without the lock, Ctrl-C stopping it
// between files; false with OSError (a file's or the pool's error text), the
// interrupt's or the fault's exception set. `work` returns the text of an OSError, if any.
template <class Work>
bool on_pool(std::size_t threads, Work&& work) {
  std::optional<std::string> os_error;
  bool ok = without_lock_interruptible([&](const std::function<bool()>& interrupted) {
    auto pool = engine::Pool::make(threads);
    if (!pool) {
      os_error = std::move(pool.error());
      return;
    }
    os_error = work(**pool, interrupted);
  });
  if (!ok) return false;
  if (os_error) {
    Ref message(text_to_python(*os_error));
    if (message) PyErr_SetObject(PyExc_OSError, message.get());
    return false;
  }
  return true;
}

// One file's failure that the analysis itself does not contain (memory running out in
// the parser, say) is that file's TW000 row; the other files go on.
tw::Rows internal_fault_rows(std::string_view path) {
  return tw::Rows{tw::row(path, 1, 1, "TW000", tw::rule_message("TW000", {}))};
}

// jobs threads (0: the default count), never more than there are inputs.
std::size_t threads_for(std::uint64_t jobs, std::size_t inputs) {
  return std::min(engine::pool_threads(static_cast<std::size_t>(jobs)), std::max<std::size_t>(inputs, 1));
}

bool to_snapshots(PyObject* obj, std::vector<std::pair<std::string, std::string>>& out) {
  const std::string what = argument("lint_files", "snapshots");
  if (PyUnicode_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of (str, bytes) tuples, not a str", what.c_str());
    return false;
  }
  if (!PySequence_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a sequence of (str, bytes) tuples, not %s", what.c_str(),
                 type_name(obj).c_str());
    return false;
  }
  Py_ssize_t n = sequence_length(obj, what, out.max_size());
  if (n < 0) return false;
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref item(PySequence_GetItem(obj, i));
    if (!item) return false;
    std::string item_what = what + "[" + std::to_string(i) + "]";
    if (!PyTuple_Check(item.get()) || PyTuple_GET_SIZE(item.get()) != 2) {
      PyErr_Format(PyExc_TypeError, "%s must be a (str, bytes) tuple, not %s", item_what.c_str(),
                   type_name(item.get()).c_str());
      return false;
    }
    std::string path;
    std::string_view contents;
    if (!to_text(PyTuple_GET_ITEM(item.get(), 0), item_what + " path", path) ||
        !to_bytes_view(PyTuple_GET_ITEM(item.get(), 1), item_what + " contents", contents))
      return false;
    // Copied: the objects are not guaranteed to outlive the released lock.
    out.emplace_back(std::move(path), std::string(contents));
  }
  return true;
}

}  // namespace

PyObject* check_files(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"paths", "settings", "jobs", "grammar", nullptr};
    PyObject *paths_obj, *settings_obj, *jobs_obj = nullptr, *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O$O:check_files", const_cast<char**>(keywords), &paths_obj,
                                     &settings_obj, &jobs_obj, &grammar_obj))
      return nullptr;
    Grammar grammar;
    std::vector<std::string> paths;
    std::uint64_t jobs = 0;
    tw::Settings settings;
    if (!to_text_list(paths_obj, argument("check_files", "paths"), paths) ||
        (jobs_obj && !to_u64(jobs_obj, argument("check_files", "jobs"), jobs)) ||
        !read_settings(settings_obj, settings) ||
        !to_grammar(grammar_obj, argument("check_files", "grammar"), grammar))
      return nullptr;

    std::vector<std::string> contents;
    std::vector<tw::Analysis> analyses;
    if (!on_pool(threads_for(jobs, paths.size()),
                 [&](engine::Pool& pool, const std::function<bool()>& interrupted) -> std::optional<std::string> {
                   if (auto error = read_all(paths, contents, interrupted)) return error;
                   if (interrupted()) return std::nullopt;
                   analyses = pool.map<tw::Analysis>(
                       paths.size(),
                       [&](std::size_t i) -> tw::Analysis {
                         try {
                           return engine::analyze(paths[i], contents[i], settings, grammar);
                         } catch (const std::exception&) {
                           return internal_fault_rows(paths[i]);
                         }
                       },
                       interrupted);
                   return std::nullopt;
                 }))
      return nullptr;

    Ref list(PyList_New(static_cast<Py_ssize_t>(paths.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      PyObject* item = finish(paths[i], contents[i], std::move(analyses[i]), settings);
      if (!item) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
  });
}

PyObject* lint_files(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const char* keywords[] = {"snapshots", "select", "ignore", "jobs", "grammar", nullptr};
    PyObject *snapshots_obj, *select_obj, *ignore_obj, *jobs_obj = nullptr, *grammar_obj = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|O$O:lint_files", const_cast<char**>(keywords), &snapshots_obj,
                                     &select_obj, &ignore_obj, &jobs_obj, &grammar_obj))
      return nullptr;
    Grammar grammar;
    std::vector<std::pair<std::string, std::string>> snapshots;
    std::vector<std::string> select, ignore;
    std::uint64_t jobs = 0;
    if (!to_snapshots(snapshots_obj, snapshots) ||
        !to_text_list(select_obj, argument("lint_files", "select"), select) ||
        !to_text_list(ignore_obj, argument("lint_files", "ignore"), ignore) ||
        (jobs_obj && !to_u64(jobs_obj, argument("lint_files", "jobs"), jobs)) ||
        !to_grammar(grammar_obj, argument("lint_files", "grammar"), grammar))
      return nullptr;
    const tw::Settings settings = engine::lint_settings(std::move(select), std::move(ignore));

    std::vector<std::optional<tw::Rows>> results;
    if (!on_pool(threads_for(jobs, snapshots.size()),
                 [&](engine::Pool& pool, const std::function<bool()>& interrupted) -> std::optional<std::string> {
                   results = pool.map<std::optional<tw::Rows>>(
                       snapshots.size(),
                       [&](std::size_t i) -> std::optional<tw::Rows> {
                         try {
                           return engine::lint_file(snapshots[i].first, snapshots[i].second, settings, grammar);
                         } catch (const std::exception&) {
                           return internal_fault_rows(snapshots[i].first);
                         }
                       },
                       interrupted);
                   return std::nullopt;
                 }))
      return nullptr;

    Ref list(PyList_New(static_cast<Py_ssize_t>(results.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < results.size(); ++i) {
      PyObject* item = results[i] ? rows_to_python(*results[i]) : Py_NewRef(Py_None);
      if (!item) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
  });
}

}  // namespace tw::module
