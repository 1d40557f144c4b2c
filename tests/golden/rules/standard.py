# settings: profile=standard, line_length=79, function_preferred_lines=40, function_max_lines=50, main_max_lines=100
"""The lint path's "standard" profile: only "strict" turns on TW203 and TW205-TW207."""


def load_data(path: str) -> dict:
    """Load.

    Args:
        path: x

    Returns:
        x
    """
    data = {"a": path}
    return data


def __init__(self, x: int):
    """Any __init__ goes without a return annotation outside strict.

    Args:
        x: x
    """
