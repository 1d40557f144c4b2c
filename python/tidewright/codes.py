"""The rule codes tidewright reports, and the check of a selector (a code or a code
prefix in select, ignore or per-file-ignores) against them: a selector that names no
code is a typo, never a silent empty selection."""

import difflib

from tidewright import registry


def check_codes():
    """The codes `check` reports: the tool's own rules (TW), from the rule registry."""
    return tuple(code for code in registry.known_codes() if code.startswith("TW"))


def lint_codes():
    """The codes `lint` reports: pyflakes-compatible (F), pycodestyle-compatible (E),
    correctness and binding (TC)."""
    return tuple(code for code in registry.known_codes() if not code.startswith("TW"))


def known_codes():
    return tuple(registry.known_codes())


def selects_any(selector, codes=None):
    """Whether the selector is a prefix of some code (the way selection matches); every
    known code when `codes` is None."""
    return any(code.startswith(selector) for code in (known_codes() if codes is None else codes))


def nearest(selector):
    """The known code closest to a selector that names none: among the codes sharing
    its longest known prefix (its family first), the most similar."""
    wanted = selector.strip().upper()
    family = known_codes()
    for length in range(len(wanted), 0, -1):
        sharing = [code for code in family if code.startswith(wanted[:length])]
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
