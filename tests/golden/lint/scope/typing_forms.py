# Types written as strings inside typing forms are read wherever the form stands, and
# so are the field types of the functional TypedDict and NamedTuple.
from queue import Queue, SimpleQueue
from typing import Callable, NamedTuple, Optional, TypeAlias, TypedDict

from fields import Amount, Label, Stamp

MaybeQueue = Optional['Queue[str]']
Handler = Callable[['SimpleQueue[int]'], None]
Price: TypeAlias = 'Amount'

Point = TypedDict("Point", {"x": "Label", "y": "Missing"})
Row = NamedTuple("Row", [("at", "Stamp"), ("by", "Absent")])
Options = TypedDict("Options", verbose="Unknown")


class Record(TypedDict):
    nested: TypedDict("Nested", {"inner": int})
    pair: NamedTuple("Pair", [("left", int)])
