"""lint --fix, --fix-only and --diff: each file's text through the core's fixer, which
writes a fix only when it has proven that the edited source compiles and that its tree
is the input's tree with exactly the intended change."""

import difflib
import sys
from collections import Counter

from tidewright import safe_io

FIX_FLAGS = ("fix", "fix_only", "diff")


def wanted(args):
    return any(getattr(args, flag, False) for flag in FIX_FLAGS)


def fix_options(args, cfg):
    """The keyword arguments of fix_text from the flags and the configuration."""
    return {
        "unsafe": bool(getattr(args, "unsafe_fixes", False)),
        "fixable": cfg.get("fixable"),
        "unfixable": cfg.get("unfixable"),
    }


def fix_one(tw, run, args, cfg, path, name, raw, select, ignore, grammar):
    """Fixes one file; returns the bytes the lint then reads (the input when nothing
    was fixed or the fixes stay unwritten), or None when nothing more is to be done
    with the file (standard input fixed to standard output)."""
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw  # the lint reports it
    bom = "\ufeff" if text.startswith("\ufeff") else ""
    body = text[len(bom):]
    try:
        result = tw.fix_text(body, name, select, [*ignore, *cfg.per_file_ignores(name)], grammar=grammar,
                             **fix_options(args, cfg))
    except (MemoryError, RuntimeError) as error:
        run.problem(f"{name}: not fixed: {error}")
        return raw
    if result is None:  # does not compile: the lint says why
        return raw
    fixed_body, fixed, refused = result
    for code, line, column, _message in refused:
        run.note(f"{name}:{line}:{column}: {code} not fixed: the fixed source could not be proven to be "
                 "the intended change")
    fixed_text = bom + fixed_body
    if fixed_text == text:
        if path == "-" and not args.diff:
            sys.stdout.buffer.write(raw)
            return None
        return raw
    data = fixed_text.encode("utf-8")
    if args.diff:
        run.changed += 1
        sys.stdout.writelines(difflib.unified_diff(
            text.splitlines(keepends=True), fixed_text.splitlines(keepends=True), fromfile=name, tofile=name))
        return raw
    if path == "-":
        sys.stdout.flush()
        sys.stdout.buffer.write(data)
        sys.stdout.buffer.flush()
        _show(run, args, name, fixed)
        return None
    try:
        safe_io.replace_contents(path, data)
    except OSError as error:
        run.problem(f"{name}: cannot be written, left unchanged: {safe_io.reason(error)}")
        return raw
    run.changed += 1
    _show(run, args, name, fixed)
    return data


def _show(run, args, name, fixed):
    run.fixed = getattr(run, "fixed", 0) + len(fixed)
    if getattr(args, "show_fixes", False) and fixed:
        counts = Counter(code for code, *_ in fixed)
        print(f"Fixed in {name}:", file=sys.stderr)
        for code, count in sorted(counts.items()):
            print(f"    {count} × {code}", file=sys.stderr)
