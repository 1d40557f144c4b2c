#!/usr/bin/env python3
"""Writes tests/cpp/literal_cases.inc: literal bodies with what CPython makes of them.

For each grammar (3.12, 3.13, 3.14 through the pyodide builds of the CPython oracle),
every str body is evaluated as a plain and a raw literal and every bytes body as a plain
and a raw bytes literal; the expected result is the list of code points (or byte values)
or CPython's SyntaxError message. Identifier-like texts get their NFKC form from
unicodedata.normalize, and strings their repr (which characters are printable depends on
the Unicode version). Bytes reprs do not depend on the version. Number tokens are evaluated once (their values do not
depend on the version): the expected text is str(int), repr(float) or repr of the
imaginary part.

Rerun from the project root (needs the CPython oracle: `npm ci` in tests/oracle):
    python3 tools/gen_literal_cases.py
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_cpython  # noqa: E402

VERSIONS = ("3.12", "3.13", "3.14")

STR_BODIES = [
    "plain", "é漢🙂", "a\\\r\nb", "a\\\nb", "\\\\\\'\\\"", "\\a\\b\\f\\n\\r\\t\\v", "\\777", "\\0",
    "\\1234", "\\08", "\\q", "\\ud800", "\\udc80x", "\\U0010FFFF", "\\u00e9", "\\xE9", "\\x4", "é\\x4",
    "\\x", "\\u12", "\\U001", "\\U0011ffff", "\\U00110000", "a\\é\\x", "\\N", "\\Nx", "\\N{}", "\\N{abc",
    "\\N{LATIN SMALL LETTER A", "\\N{BEL}", "\\N{latin small letter a}", "\\N{EM DASH}", "\\N{é}",
    "é\\N{xx}", "\\N{HANGUL SYLLABLE GAG}", "\\N{HANGUL SYLLABLE GAGG}", "\\N{HANGUL SYLLABLE }",
    "\\N{hangul syllable gag}", "\\N{HANGUL SYLLABLE KIYEOK}", "\\N{CJK UNIFIED IDEOGRAPH-4E00}",
    "\\N{CJK UNIFIED IDEOGRAPH-4e00}", "\\N{CJK UNIFIED IDEOGRAPH-+4E00}", "\\N{CJK UNIFIED IDEOGRAPH-2EBF0}",
    "\\N{CJK UNIFIED IDEOGRAPH-2A6E0}", "\\N{CJK UNIFIED IDEOGRAPH-04E00}", "\\N{ALIEN CRAB STEPPING LEFT}",
    "\\N{IDEOGRAPHIC DESCRIPTION CHARACTER HORIZONTAL REFLECTION}", "\\N{TANGUT IDEOGRAPH-17000}",
    "\\N{LATIN CAPITAL LETTER GHA}", "\\N{ LATIN SMALL LETTER A}", "\\N{NUSHU CHARACTER-1B170}",
    "\\N{CJK COMPATIBILITY IDEOGRAPH-F900}", "\\N{TAMIL SYLLABLE KSSA}", "x\\N{BYTE ORDER MARK}y",
    "\\N{LINE FEED}\\N{LF}\\N{NEL}", "\\N{BELL}",
]
BYTES_BODIES = ["plain", "a\\\r\nb", "\\777", "\\0\\00\\000\\0000", "\\x41\\xff\\xFe", "\\x4", "\\xzz", "a\\x1",
                "\\q\\u1234\\N{BEL}", "\\\\\\'\\\"\\a\\b\\f\\n\\r\\t\\v", "a\\\nb"]
NFKC_TEXTS = ["\ufb01le", "e\u0301", "a\U0001CCF0", "\u212b", "\u210c", "\uff21\uff22", "\u1100\u1161\u11a8",
              "\u1100\u1161", "\uac00\u11a8", "a\u0323\u0302", "a\u0302\u0323", "\u0301a", "x\u0301\u0301e\u0301",
              "\u00c5\u0301", "A\u030a\u0301", "\u1e9b\u0323", "\u2460", "\u3392", "\u0f77", "\u01c4",
              "\u0958", "\u2f9d\u0301", "\uD55C\uAE00", "\u0300\u0301a", "\u00e9", "\u0041\u0328\u0301"]
REPR_TEXTS = ["it's", "both ' and \"", 'only "', "\xa0", "\u200b", "\U000e0001", "\u00e9", "\U0001F600", "\ud800",
              "\x00\x1f\x7f\x80\x9f", "\t\n\r\\", "\U0001CC51", "\u2ffe", "\u0897", "\u3000", "\u2028", "\ue000",
              "\U0010ffff", "\u00ad", "\u061c", "a b", "", "\U00031350", "\u1b4e", "\U0001FAE9"]
BYTES_REPRS = [b"", b"\x00\"", b"it's", b"both ' and \"", b"\t\n\r\\\x7f\x80\xff ~", bytes(range(0, 256, 5))]
NUMBERS = ["0", "00", "0_0", "1_000", "0x_FF", "0XABCDEF", "0o777", "0O17", "0b1111_0000", "0B1",
           "18446744073709551615", "18446744073709551616", "0xFFFFFFFFFFFFFFFF", "0x10000000000000000",
           "1234567890123456789012345678901234567890", "0x" + "F" * 40, "0b" + "1" * 100, "0o" + "7" * 50,
           "1_0.5e-3", "1E5", "1e400", "1e-400", ".5", "5.", "1.5e+3", "0.1", "3J", "1.5j", "0j", "1_0j",
           "1e400j", "00.5", "0e0", "1_2.3_4e5_6", "4.9406564584124654e-324", "2.4703282292062328e-324"]

PROBE = r'''
import json
cases = json.loads(CASES)
def attempt(text):
    try:
        v = eval(compile(text, "<case>", "eval"))
    except SyntaxError as e:
        return {"error": e.msg}
    return {"value": list(v) if isinstance(v, bytes) else [ord(c) for c in v]}
import unicodedata
out = {"str": [], "bytes": [], "numbers": [], "nfkc": [unicodedata.normalize("NFKC", t) for t in cases["nfkc"]],
       "repr": [repr(t) for t in cases["repr"]]}
for body in cases["str"]:
    out["str"].append([attempt('"' + body + '"'), attempt('r"' + body + '"')])
for body in cases["bytes"]:
    out["bytes"].append([attempt('b"' + body + '"'), attempt('rb"' + body + '"')])
for n in cases["numbers"]:
    v = eval(n)
    out["numbers"].append(str(v) if isinstance(v, int) else repr(v) if isinstance(v, float) else repr(v.imag))
print(json.dumps(out))
'''



def c_string(text):
    """A C++ string literal holding the UTF-8 bytes of `text`."""
    return c_bytes(text.encode("utf-8"))


def c_bytes(data):
    """A C++ string literal holding `data`."""
    out = '"'
    for b in data:
        c = chr(b)
        if c in '"\\':
            out += "\\" + c
        elif 0x20 <= b < 0x7F:
            out += c
        else:
            out += '\\x%02x""' % b  # close and reopen so a following hex digit is not absorbed
    return out + '"'


def result(answer):
    """ok flag, error text, then the values (variadic, so the C++ side can brace them)."""
    if "error" in answer:
        return "false, %s" % c_string(answer["error"])
    return ", ".join(["true", '""'] + ["0x%X" % v for v in answer["value"]])


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.parse_args()
    cases = json.dumps({"str": STR_BODIES, "bytes": BYTES_BODIES, "numbers": NUMBERS, "nfkc": NFKC_TEXTS,
                        "repr": REPR_TEXTS}, ensure_ascii=True)
    script = "CASES = %r\n" % cases + PROBE
    lines = ["// Generated by tools/gen_literal_cases.py from CPython " + ", ".join(VERSIONS) + "."]
    numbers = None
    for index, version in enumerate(VERSIONS):
        answer = json.loads(run_cpython.run(version, script))
        numbers = numbers or answer["numbers"]
        lines.append("#ifdef STR_CASE")
        for body, (plain, raw) in zip(STR_BODIES, answer["str"]):
            lines.append("STR_CASE(%d, %s, false, %s)" % (index, c_string(body), result(plain)))
            lines.append("STR_CASE(%d, %s, true, %s)" % (index, c_string(body), result(raw)))
        lines.append("#endif")
        lines.append("#ifdef NFKC_CASE")
        for text, normal in zip(NFKC_TEXTS, answer["nfkc"]):
            lines.append("NFKC_CASE(%d, %s, %s)" % (index, c_string(text), c_string(normal)))
        lines.append("#endif")
        lines.append("#ifdef STR_REPR_CASE")
        for text, shown in zip(REPR_TEXTS, answer["repr"]):
            values = ", ".join("0x%X" % ord(c) for c in text)
            lines.append("STR_REPR_CASE(%d, %s%s)" % (index, c_string(shown), ", " + values if values else ""))
        lines.append("#endif")
        if index == 0:
            lines.append("#ifdef BYTES_REPR_CASE")
            for value in BYTES_REPRS:
                lines.append("BYTES_REPR_CASE(%s, %d, %s)" % (c_string(repr(value)), len(value), c_bytes(value)))
            lines.append("#endif")
            lines.append("#ifdef BYTES_CASE")
            for body, (plain, raw) in zip(BYTES_BODIES, answer["bytes"]):
                lines.append("BYTES_CASE(%s, false, %s)" % (c_string(body), result(plain)))
                lines.append("BYTES_CASE(%s, true, %s)" % (c_string(body), result(raw)))
            lines.append("#endif")
    lines.append("#ifdef NUMBER_CASE")
    for text, value in zip(NUMBERS, numbers):
        lines.append("NUMBER_CASE(%s, %s)" % (c_string(text), c_string(value)))
    lines.append("#endif")
    with open(os.path.join(root, "tests", "cpp", "literal_cases.inc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
