"""Type stubs of the native core `tidewright_core`."""

from collections.abc import Sequence
from typing import Literal, Protocol, TypedDict

# (path, line, column, code, severity, message); severity is "error" or "warning".
_Row = tuple[str, int, int, str, str, str]

# The grammar the front end reads with; None means PYTHON_GRAMMAR.
_Grammar = Literal["3.12", "3.13", "3.14"] | None

PYTHON_GRAMMAR: str  # "3.12", "3.13" or "3.14": the host interpreter's, within these
__version__: str
RULE_CONTRACT_VERSION: int

class _Rule(TypedDict):
    """One code of the rule registry."""

    code: str
    name: str
    family: str
    severity: str  # "error" or "warning"
    profiles: list[str]
    always: bool
    message: str | None
    variants: list[str]
    summary: str
    peer: str | None
    never: str | None
    explanation: str | None
    fix: str  # "safe", "unsafe" or "none"

def rules() -> list[_Rule]:
    """The rule registry: one dict per code, in the registry's order."""

def rule_defaults() -> dict[str, int]:
    """The default limits of the own rules, by configuration key."""

class _Settings(Protocol):
    """What the core reads from a settings object (tidewright.models.Settings)."""

    @property
    def profile(self) -> str: ...
    @property
    def line_length(self) -> int: ...
    @property
    def function_preferred_lines(self) -> int: ...
    @property
    def function_max_lines(self) -> int: ...
    @property
    def main_max_lines(self) -> int: ...
    @property
    def select(self) -> Sequence[str]: ...
    @property
    def ignore(self) -> Sequence[str]: ...

def check_source(path: str, raw: bytes, settings: _Settings, *, grammar: _Grammar = None) -> list[_Row] | None:
    """Check one file's bytes; None means: check this file with the Python engine."""

def check_files(
    paths: Sequence[str], settings: _Settings, jobs: int = 0, *, grammar: _Grammar = None
) -> list[list[_Row] | None]:
    """Read and check many files in parallel; an unreadable file raises OSError."""

def lint_files(
    snapshots: Sequence[tuple[str, bytes]],
    select: Sequence[str],
    ignore: Sequence[str],
    jobs: int = 0,
    *,
    grammar: _Grammar = None,
) -> list[list[_Row] | None]:
    """Lint (path, bytes) snapshots in parallel; None for a file that does not compile."""

def format_text(
    text: str,
    path: str,
    width: int | None = None,
    hug: bool = False,
    notebook: bool = False,
    *,
    grammar: _Grammar = None,
) -> str | None:
    """Format decoded source (or notebook JSON), or None when it cannot be formatted."""

def _syntax_error(text: str, *, grammar: _Grammar = None) -> tuple[int, int, str] | None: ...
def _cell_python(source: str) -> tuple[str, list[int]] | None: ...

# (code, line, column, message) of one fix, in the text of the pass that made it.
_Fix = tuple[str, int, int, str]

def fix_text(
    text: str,
    path: str,
    select: Sequence[str],
    ignore: Sequence[str],
    *,
    unsafe: bool = False,
    fixable: Sequence[str] | None = None,
    unfixable: Sequence[str] | None = None,
    grammar: _Grammar = None,
) -> tuple[str, list[_Fix], list[_Fix]] | None:
    """Make the proven fixes of decoded source: (fixed text, fixes made, fixes refused);
    None when the text does not compile."""
