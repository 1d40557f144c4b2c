# settings: profile=strict
"""Once a module rebinds a converting builtin, calls and annotations of it say nothing."""
from mylib import MyList as list


def build_items(int):
    """Build.

    Args:
        int: x

    Returns:
        x
    """
    made = list()
    size = int(3)
    text = str(4)
    return made, size, text


def parse_text(raw: int, other: list) -> str:
    """Parse.

    Args:
        raw: x
        other: x

    Returns:
        x
    """
