# settings: line_length=20, function_preferred_lines=4, function_max_lines=6, main_max_lines=3
"""Layout: é lines."""
import os

DEBUG = False
__version__ = "1"
Shape = tuple[int, int]
if TYPE_CHECKING:
    import sys
CONFIG = load_config()
print(os)
LATE = 1
late_too = "x"
config = {"a": 1}
x = 'ééééééééééééé'
xx = 'éééééééééééééé'
# a comment that runs on and on past the limit


@decorator
def five(
    a,
):
    """Five lines, decorator included."""


def seven():
    """Seven lines."""
    a = 1
    b = 2
    c = 3
    d = 4
    return a + b + c + d


if __name__ == "__main__":
    seven()
    five(1)
    seven()
