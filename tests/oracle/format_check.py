#!/usr/bin/env python3
"""Checks the formatter from outside, with a real CPython: every file of the corpora that
the interpreter compiles is formatted through tidewright_core.format_text under each
option set (width none, 40, 79, 88 and 100; hug off and on), and each result must

- parse with that interpreter's ast.parse to the input's ast.dump;
- have the input's STRING and COMMENT tokens (tokenize.generate_tokens), in order;
- be a fixed point (formatting it again gives it back);
- with a width, keep every logical line's longest physical line no longer than without
  wrapping (the spacing-only result of the same file): the wrapper never lengthens a
  line;
- keep CR LF and CR line endings (the file converted to them formats to the same text
  with those endings).
Refusals are counted by cause (the message twc format gives for the file).

The checks run inside each native interpreter (3.12 and 3.13 through pyenv) with the
extension built for it (build/py/312, build/py/313), so the module follows that
interpreter's grammar. Corpora: the pyodide standard library of that version, and with
--full the native library with its test suite (Lib/, Lib/test/).

    python3 tests/oracle/format_check.py                       # pyodide stdlibs
    nice -n 10 python3 tests/oracle/format_check.py --full --jobs 2   # and the native Lib trees
    python3 tests/oracle/format_check.py --native-only --versions 3.13   # only those
    python3 tests/oracle/format_check.py --sample 40           # a quick look
    python3 tests/oracle/format_check.py --options w100 w100-hug   # only these option sets

Exit status 1 when any check fails (refusals are reported, not failures).
"""
import argparse
import ast
import collections
import io
import json
import os
import subprocess
import sys
import tempfile
import tokenize

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

OPTIONS = [(None, False), (None, True), (40, False), (40, True), (79, False), (79, True), (88, False), (88, True),
           (100, False), (100, True)]
EXAMPLES = 5  # failure examples kept per kind


def option_name(width, hug):
    return "%s%s" % ("plain" if width is None else "w%d" % width, "-hug" if hug else "")


def literal_tokens(text):
    return [(t.type, t.string) for t in tokenize.generate_tokens(io.StringIO(text).readline)
            if t.type in (tokenize.STRING, tokenize.COMMENT)]


def statement_spans(text):
    """(first line, last line) of every logical line of the text, in order: what the
    wrapper lays out as one statement (a compound statement's header with the simple
    statements on its line is one)."""
    spans, first = [], None
    skip = (tokenize.NL, tokenize.COMMENT, tokenize.INDENT, tokenize.DEDENT, tokenize.ENDMARKER)
    for t in tokenize.generate_tokens(io.StringIO(text).readline):
        if t.type in skip:
            continue
        if first is None:
            first = t.start[0]
        if t.type == tokenize.NEWLINE:
            spans.append((first, t.start[0]))
            first = None
    return spans


def longest_per_statement(text, spans):
    lines = text.split("\n")
    return [max(len(lines[i - 1]) for i in range(a, b + 1)) for a, b in spans]


def cases(version, full, native_only, sample, shard, shards):
    import corpus
    if full or native_only:
        os.environ["TW_FULL_CORPUS"] = "1"
    streams = [] if native_only else [corpus.pyodide_stdlib(version)]
    if full or native_only:
        streams.append(corpus.native_lib(version, tests=True))
    n = 0
    for stream in streams:
        for name, src in stream:
            if sample and n >= sample:
                return
            if n % shards == shard:
                yield name, src
            n += 1


class Tally:
    def __init__(self):
        self.counts = collections.Counter()
        self.refusals = collections.Counter()
        self.examples = collections.defaultdict(list)

    def fail(self, kind, name, detail=""):
        self.counts[kind] += 1
        if len(self.examples[kind]) < EXAMPLES:
            self.examples[kind].append("%s %s" % (name, detail))


def refusal_cause(twc, grammar, src, width, hug):
    """The message `twc format --check` gives for a refused text (line numbers dropped)."""
    with tempfile.NamedTemporaryFile("wb", suffix=".py", delete=False) as f:
        f.write(src.encode("utf-8", "surrogatepass"))
        path = f.name
    try:
        cmd = [twc, "format", "--check", "--grammar", grammar, path]
        if width is not None:
            cmd += ["--width", str(width)]
        if hug:
            cmd.append("--hug")
        err = subprocess.run(cmd, capture_output=True, text=True).stderr
    finally:
        os.unlink(path)
    for line in err.splitlines():
        if "not formatted: " in line:
            head, message = line.split("not formatted: ", 1)
            return ("syntax: " if head.count(":") >= 2 else "") + message
    return "unknown: " + err.strip()[:200]


def check_file(core, tally, name, src, twc, grammar, options=OPTIONS):
    try:
        compile(src, name, "exec", dont_inherit=True)
        tree = ast.parse(src)
    except (SyntaxError, ValueError, RecursionError, MemoryError):
        tally.counts["not compiling (skipped)"] += 1
        return
    tally.counts["files"] += 1
    tally.counts["bytes"] += len(src.encode("utf-8", "surrogatepass"))
    want_dump = ast.dump(tree)
    try:
        want_literals = literal_tokens(src)
    except (tokenize.TokenError, SyntaxError):
        want_literals = None
        tally.counts["input not tokenizable (token check skipped)"] += 1
    try:
        spans = statement_spans(src)
    except (tokenize.TokenError, SyntaxError):
        spans = None
    verdicts = {}  # output text -> already checked
    spaced_longest = None
    for width, hug in options:
        what = option_name(width, hug)
        out = core.format_text(src, name, width=width, hug=hug)
        if out is None:
            tally.refusals[refusal_cause(twc, grammar, src, width, hug)] += 1
            tally.counts["refused " + what] += 1
            continue
        tally.counts["formatted " + what] += 1
        if out != src:
            tally.counts["changed " + what] += 1
        if width is not None:
            tally.counts["lines over before " + what] += sum(len(l) > width for l in src.split("\n"))
            tally.counts["lines over after " + what] += sum(len(l) > width for l in out.split("\n"))
        if out not in verdicts:
            verdicts[out] = True
            try:
                out_tree = ast.parse(out)
                if ast.dump(out_tree) != want_dump:
                    tally.fail("ast changed", name, what)
                    continue
            except (SyntaxError, ValueError, RecursionError, MemoryError) as e:
                tally.fail("output does not parse", name, "%s %r" % (what, e))
                continue
            if want_literals is not None:
                try:
                    if literal_tokens(out) != want_literals:
                        tally.fail("string or comment tokens changed", name, what)
                except (tokenize.TokenError, SyntaxError) as e:
                    tally.fail("output not tokenizable", name, "%s %r" % (what, e))
            again = core.format_text(out, name, width=width, hug=hug)
            if again != out:
                tally.fail("not a fixed point", name, what)
        if spaced_longest is None and width is not None and (None, False) not in options:
            # The spacing-only result, the yardstick of the wrapped ones, when the
            # option sets do not include it.
            spaced = core.format_text(src, name)
            spaced_longest = None if spaced is None or spans is None else longest_per_statement(spaced, spans)
        if width is None and not hug and spans is not None:
            spaced_longest = longest_per_statement(out, spans)
        elif width is not None and spaced_longest is not None:
            wrapped = longest_per_statement(out, statement_spans(out))
            grown = [i for i, (a, b) in enumerate(zip(spaced_longest, wrapped)) if b > a]
            if grown:
                tally.fail("a statement's longest line grew", name, "%s statement %d" % (what, grown[0]))
    # Line endings: the same file with CR LF and with CR endings.
    if "\r" not in src:
        for ending, label in (("\r\n", "CR LF"), ("\r", "CR")):
            for width, hug in ((None, False), (79, False)):
                plain = core.format_text(src, name, width=width, hug=hug)
                other = core.format_text(src.replace("\n", ending), name, width=width, hug=hug)
                if plain is None and other is None:
                    continue
                if plain is None or other != plain.replace("\n", ending):
                    tally.fail("%s endings not kept" % label, name, option_name(width, hug))
                else:
                    tally.counts["%s endings kept" % label] += 1


def worker(args):
    import tidewright_core as core
    tally = Tally()
    grammar = "3.%d" % sys.version_info[1]
    options = [o for o in OPTIONS if option_name(*o) in args.options]
    for name, src in cases(args.version, args.full, args.native_only, args.sample, args.shard, args.shards):
        check_file(core, tally, name, src, args.twc, grammar, options)
    json.dump({"counts": tally.counts, "refusals": tally.refusals, "examples": tally.examples}, sys.stdout)


def run_version(version, args):
    from oracle import native_python
    python = native_python(version)
    ext = os.path.join(args.build, "py", version.replace(".", ""))
    if python is None or not os.path.isdir(ext):
        return None
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([ext, os.path.join(ROOT, "python")]))
    procs = [subprocess.Popen([python, "-X", "utf8", __file__, "--worker", "--version", version,
                               "--shard", str(i), "--shards", str(args.jobs), "--sample", str(args.sample),
                               "--twc", os.path.join(args.build, "twc"), "--options"] + args.options + (["--full"] if args.full else [])
                              + (["--native-only"] if args.native_only else []),
                              env=env, stdout=subprocess.PIPE, text=True) for i in range(args.jobs)]
    total = Tally()
    for p in procs:
        out, _ = p.communicate()
        if p.returncode != 0:
            raise SystemExit("the %s worker failed (status %d)" % (version, p.returncode))
        part = json.loads(out)
        total.counts.update(part["counts"])
        total.refusals.update(part["refusals"])
        for k, v in part["examples"].items():
            total.examples[k] = (total.examples[k] + v)[:EXAMPLES]
    return total


FAILURES = ("ast changed", "output does not parse", "string or comment tokens changed", "output not tokenizable",
            "not a fixed point", "a statement's longest line grew", "CR LF endings not kept", "CR endings not kept")


def report(version, tally, options):
    c = tally.counts
    print("== %s: %d files that compile (%.1f MB), %d skipped (do not compile)"
          % (version, c["files"], c["bytes"] / 1e6, c["not compiling (skipped)"]))
    for width, hug in OPTIONS:
        what = option_name(width, hug)
        if what not in options:
            continue
        line = "  %-10s formatted %5d  refused %3d  changed %5d" % (
            what, c["formatted " + what], c["refused " + what], c["changed " + what])
        if width is not None:
            line += "  lines over %d: %d before, %d after" % (
                width, c["lines over before " + what], c["lines over after " + what])
        print(line)
    for kind in ("CR LF endings kept", "CR endings kept", "input not tokenizable (token check skipped)"):
        if c[kind]:
            print("  %s: %d" % (kind, c[kind]))
    for cause, n in tally.refusals.most_common():
        print("  refused (%d): %s" % (n, cause))
    bad = 0
    for kind in FAILURES:
        if c[kind]:
            bad += c[kind]
            print("  FAILED %s: %d, e.g. %s" % (kind, c[kind], "; ".join(tally.examples[kind])))
    return bad


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--versions", nargs="+", default=["3.12", "3.13"])
    parser.add_argument("--full", action="store_true", help="also the native Lib trees with their tests")
    parser.add_argument("--native-only", action="store_true", help="only the native Lib trees")
    parser.add_argument("--sample", type=int, default=0, help="only the first N files of each version")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--options", nargs="+", default=[option_name(*o) for o in OPTIONS],
                        choices=[option_name(*o) for o in OPTIONS], help="the option sets to check (all by default)")
    parser.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--version", help=argparse.SUPPRESS)
    parser.add_argument("--shard", type=int, default=0, help=argparse.SUPPRESS)
    parser.add_argument("--shards", type=int, default=1, help=argparse.SUPPRESS)
    parser.add_argument("--twc", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        args.shards = max(1, args.shards)
        worker(args)
        return 0
    args.build = os.path.abspath(args.build)
    args.jobs = max(1, args.jobs)
    bad = 0
    for version in args.versions:
        tally = run_version(version, args)
        if tally is None:
            print("== %s: no native interpreter or no extension built for it, skipped" % version)
            continue
        bad += report(version, tally, args.options)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
