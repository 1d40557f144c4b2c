"""The settings object handed to the core (read attribute by attribute)."""

from dataclasses import dataclass, field


@dataclass
class Settings:
    """One run's configuration of the tool's own rules (codes beginning with TW).

    The core takes every value as given; the defaults and checks live here.

    profile: "strict" turns on the strict-only naming rules (TW203, TW205-TW207);
        any other value, such as the default "default", leaves them off.
    line_length: longest line, in characters, before TW101 (default 100, a common
        limit for modern code that still fits two files side by side).
    function_preferred_lines: function length, in lines, above which TW501 suggests
        splitting (default 40).
    function_max_lines: function length, in lines, above which TW502 reports an
        error (default 80).
    main_max_lines: length of the `if __name__ == "__main__":` block above which TW503
        reports an error (default 40).
    select: code prefixes to report (default ["TW"]: all of the tool's own rules).
    ignore: code prefixes not to report, even when selected (default none).
    """

    profile: str = "default"
    line_length: int = 100
    function_preferred_lines: int = 40
    function_max_lines: int = 80
    main_max_lines: int = 40
    select: list = field(default_factory=lambda: ["TW"])
    ignore: list = field(default_factory=list)

    def __post_init__(self):
        for name in ("line_length", "function_preferred_lines", "function_max_lines", "main_max_lines"):
            value = getattr(self, name)
            if not isinstance(value, int) or isinstance(value, bool) or value < 0:
                raise ValueError(f"{name} must be a non-negative integer, got {value!r}")
        if self.function_preferred_lines > self.function_max_lines:
            raise ValueError("function_preferred_lines must not exceed function_max_lines")
        for name in ("select", "ignore"):
            value = getattr(self, name)
            if isinstance(value, str) or not all(isinstance(code, str) for code in value):
                raise ValueError(f"{name} must be a list of code prefixes")
            setattr(self, name, list(value))
