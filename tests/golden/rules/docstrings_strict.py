# settings: profile=strict
"""Strict profile: a Warnings section and __init__'s return annotation."""


def load_path(path_str: str) -> None:
    """Load a file.

    Args:
        path_str: x

    Returns:
        x
    """


def numpy_warned() -> None:
    """NumPy.

    Returns
    -------
    x

    Warnings
    --------
    x
    """


def bare_warning() -> None:
    """Warnings line without the underline.

    Returns:
        x

    Warnings
    """


def google_warned() -> None:
    """Google.

    Returns:
        x

    Warnings:
        x
    """


class Thing:
    """A thing."""

    def __init__(self, x: int):
        """Init.

        Args:
            x: x

        Warnings:
            x
        """
