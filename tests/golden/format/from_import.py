from collections.abc import Mapping, Sequence, Iterable
from collections.abc import (Mapping, Sequence, Iterable)
from collections.abc import *
from os.path import join as path_join, dirname, basename; import os
def f():
    from collections.abc import Mapping, Sequence, Iterable, Callable, Hashable
