# settings: profile=strict
"""Naming rules of the strict profile."""
import builtins

data = {"a": 1}
LIMIT = -5
flag = not LIMIT
ratio = -1.5
neg = -True
big = ~3
is_none = data is None
less = data < LIMIT
both = 1 < 2
text = f"{LIMIT}"
count_int = len(data)


def compute_names():
    """Compute.

    Returns:
        x
    """
    names = ["a"]
    names_list = ["a"]
    names_ = []
    _list = []
    size = len(names)
    total = sorted(names)
    items = {k for k in names}
    pair = (1, 2)
    raw = b"x"
    done = True
    empty = None
    dots = ...
    imag = 2j
    __hidden__ = 3
    (walrus := 4)
    return names + names_list + names_ + _list + [size, total, items, pair, raw, done, empty, dots, imag, walrus]


class Loader:
    """Loads."""

    kind = "x"

    def load(self, path: str, *args: int, mode: bytes = b"", **kw: dict) -> dict:
        """Load.

        Args:
            path: x
            args: x
            mode: x
            kw: x

        Returns:
            x
        """

    @staticmethod
    def parse(data: list[int], flag_bool: bool) -> None:
        """Parse.

        Args:
            data: x
            flag_bool: x

        Returns:
            x
        """

    def read_dict(self) -> dict[str, int]:
        """Read.

        Returns:
            x
        """

    def scale(self, factor: float | None, unit: "str", size: typing.List) -> complex:
        """Scale.

        Args:
            factor: x
            unit: x
            size: x

        Returns:
            x
        """

    @property
    def value(self) -> int:
        """A property is exempt."""
