"""The settings object handed to the core (read attribute by attribute)."""

from dataclasses import dataclass, field

from tidewright import registry


def _limit(key):
    return field(default_factory=lambda: registry.defaults()[key])


@dataclass
class Settings:
    """One run's configuration of the tool's own rules (codes beginning with TW).

    The core takes every value as given; the defaults and checks live here.

    profile: "strict" turns on the strict-only naming rules (the registry's codes with
        only the "strict" profile); any other value, such as the default "default",
        leaves them off.
    line_length: longest line, in characters, before TW101.
    function_preferred_lines: function length, in lines, above which TW501 suggests
        splitting.
    function_max_lines: function length, in lines, above which TW502 reports an
        error.
    main_max_lines: length of the `if __name__ == "__main__":` block above which TW503
        reports an error.

    The limits default to the rule registry's (tidewright.registry.defaults()).
    select: code prefixes to report (default ["TW"]: all of the tool's own rules).
    ignore: code prefixes not to report, even when selected (default none).
    """

    profile: str = "default"
    line_length: int = _limit("line-length")
    function_preferred_lines: int = _limit("function-preferred-lines")
    function_max_lines: int = _limit("function-max-lines")
    main_max_lines: int = _limit("main-max-lines")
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
