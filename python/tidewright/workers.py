"""Work on several threads with the results taken in input order.

The native core releases the interpreter lock while it works on a file, so plain
threads run its calls side by side. Everything that speaks to the user (messages,
writes, progress) stays on the calling thread and sees the results in the order of
the inputs, so a run on many threads says exactly what a run on one says.
"""

import os
from collections import deque

THREADS_VARIABLE = "TIDEWRIGHT_THREADS"  # the thread count for --jobs 0, as the core's batch calls read it
AHEAD = 4  # inputs in flight per thread: enough to keep each busy, few to hold in memory


def threads(jobs, inputs):
    """The thread count for `jobs`: itself when positive, else the variable above when
    it holds a positive number, else one per processor; never more than `inputs`, at
    least 1."""
    count = jobs
    if count <= 0:
        try:
            count = int(os.environ.get(THREADS_VARIABLE, ""))
        except ValueError:
            count = 0
    if count <= 0:
        count = os.cpu_count() or 1
    return max(1, min(count, inputs))


def ordered(function, items, count):
    """function(item) for every item, yielded in the order of `items`, computed on
    `count` threads. An exception of `function` is raised here when its result is
    reached; leaving the loop early (an interrupt) drops what is not yet begun."""
    if count <= 1:
        yield from map(function, items)
        return
    from concurrent.futures import ThreadPoolExecutor  # imported only when used: it takes a while

    pool = ThreadPoolExecutor(max_workers=count, thread_name_prefix="tidewright")
    pending = deque()
    try:
        for item in items:
            pending.append(pool.submit(function, item))
            if len(pending) >= count * AHEAD:
                yield pending.popleft().result()
        while pending:
            yield pending.popleft().result()
    finally:
        pool.shutdown(wait=False, cancel_futures=True)
