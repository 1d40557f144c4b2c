"""The rule codes tidewright reports, and the check of a selector (a code or a code
prefix in select, ignore or per-file-ignores) against them: a selector that names no
code is a typo, never a silent empty selection."""

import difflib

# check: the tool's own rules
CHECK_CODES = (
    "TW000", "TW001", "TW002",
    "TW101", "TW102", "TW103",
    "TW201", "TW202", "TW203", "TW204", "TW205", "TW206", "TW207",
    "TW301", "TW302", "TW303",
    "TW401", "TW402",
    "TW501", "TW502", "TW503", "TW504",
)

# lint: pyflakes-compatible (F), pycodestyle-compatible (E), correctness and binding (TC)
LINT_CODES = (
    "E401", "E402", "E701", "E702", "E703", "E711", "E712", "E713", "E714", "E721", "E722", "E731",
    "E741", "E742", "E743",
    "F401", "F402", "F403", "F405", "F406", "F501", "F502", "F503", "F504", "F505", "F506", "F507",
    "F508", "F509", "F521", "F522", "F523", "F524", "F525", "F541", "F601", "F602", "F631", "F632",
    "F633", "F634", "F722", "F811", "F821", "F822", "F823", "F841", "F842", "F901",
    "TC101", "TC102", "TC103", "TC104", "TC105", "TC106", "TC107", "TC201", "TC202",
)

KNOWN_CODES = CHECK_CODES + LINT_CODES


def selects_any(selector, codes=KNOWN_CODES):
    """Whether the selector is a prefix of some code (the way selection matches)."""
    return any(code.startswith(selector) for code in codes)


def nearest(selector):
    """The known code closest to a selector that names none: among the codes sharing
    its longest known prefix (its family first), the most similar."""
    wanted = selector.strip().upper()
    family = KNOWN_CODES
    for length in range(len(wanted), 0, -1):
        sharing = [code for code in KNOWN_CODES if code.startswith(wanted[:length])]
        if sharing:
            family = sharing
            break
    close = difflib.get_close_matches(wanted, family, n=1, cutoff=0)
    return close[0] if close else family[0]


def selector_problem(selector):
    """Why a selector names no code (with the nearest known code), or None when it is
    a code or a code prefix."""
    if not selector.strip():
        return "empty rule selector (it would select every code): name codes or code prefixes such as F401 or E7"
    if selects_any(selector):
        return None
    return f"unknown rule selector '{selector}' (nearest known code: {nearest(selector)})"
