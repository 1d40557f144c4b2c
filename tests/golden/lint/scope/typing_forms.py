# Types written as strings inside typing forms are read wherever the form stands, and
# so are the field types of the functional TypedDict and NamedTuple.
from queue import Queue, SimpleQueue
from typing import Callable, Literal, NamedTuple, Optional, TypeAlias, TypedDict

from fields import Amount, Label, Stamp
from states import Colour, State

MaybeQueue = Optional['Queue[str]']
Handler = Callable[['SimpleQueue[int]'], None]
Price: TypeAlias = 'Amount'

Point = TypedDict("Point", {"x": "Label", "y": "Missing"})
Row = NamedTuple("Row", [("at", "Stamp"), ("by", "Absent")])
Options = TypedDict("Options", verbose="Unknown")


class Record(TypedDict):
    nested: TypedDict("Nested", {"inner": int})
    pair: NamedTuple("Pair", [("left", int)])


# The contents of Literal are values: its names are read, its strings are no types.
Current = Literal[State.ON, "off"]


def paint(colour: Literal[Colour.RED, "blue"]) -> None:
    pass


def union_of(args):
    # A comprehension inside a typing form binds its own names.
    return Optional[tuple(str(a) for a in args)]
