# settings: profile=default
import os


def load_file(path):
    """Load a file."""


def load_both(path: str) -> str:
    """Load.

    Args:
        path: x

    Returns:
        x
    """


def stub_pass():
    pass


def stub_dots():
    ...


@overload
def over(x: int) -> int:
    return x


@typing.overload
def over2(x: int) -> int:
    return x


def _load():
    return 1


def gen_items() -> None:
    """Yield.

    Yields:
        x
    """
    yield 1


def not_gen() -> None:
    """Yield without yield.

    Yields:
        x
    """
    def inner():
        yield 1


def documented(path, encoding) -> None:
    """Open.

    Args:
        path (str): The file.
            Continued description: not an entry.
        mode: How to open it.

    Returns:
        None
    """


def starred(*args, **kwargs) -> None:
    """Starred.

    Args:
        *args: Extra values.
        **kwargs: More.
        None

    Returns:
        x
    """


def numpy_style(alpha, beta) -> None:
    """NumPy.

    Parameters
    ----------
    alpha : int
        Description.
    gamma : int

    Returns
    -------
    x
    """


def blank() -> None:
    """   """


class Widget:
    def __init__(self, x: int):
        """Init.

        Args:
            x: x
        """

    def method(self, y):
        """Method.

        Args:
            y: y

        Returns:
            x
        """

    @staticmethod
    def static(first):
        """Static.

        Returns:
            x
        """

    @classmethod
    def build(cls):
        """Build.

        Returns:
            x
        """

    if True:
        def conditional(self):
            """Not a method: self counts.

            Returns:
                x
            """


def positional_only(a, /, b, *, c) -> None:
    """Positional only.

    Args:
        a: x
        b: x
        c: x
    Returns:
        x
    """
