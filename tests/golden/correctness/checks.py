# select: TC1
"""Each correctness check once, beside a form that it leaves alone."""


def append_to(item, bucket=[]):
    bucket.append(item)
    return bucket


def append_safely(item, bucket=None):
    return [*(bucket or []), item]


COLOURS = {"red": 1, "green": 2, "red": 3}
ALIASES = {"red": 1, "Red": 2}


def is_answer(value):
    return value is 42 or value is None


def read_all(stream):
    try:
        return stream.read()
    except:
        return ""


def first_positive(numbers):
    for number in numbers:
        if number > 0:
            return number
            print("found")
    return None


def check_pair(pair):
    assert (pair, "a pair is expected")
    assert pair, "a pair is expected"


def close_quietly(handle):
    try:
        handle.close()
    finally:
        return None
