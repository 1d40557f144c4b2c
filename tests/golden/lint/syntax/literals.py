x = y = 0
f"plain"
f"one" f"two"
"plain" f"{x}"
f"{x:>10}"
f"{x:{'y'}}"
{1: 1, 1: 2, 1.0: 3, True: 4}
{x: 1, x: 2, x: 3}
{x(): 1, x(): 2}
{"a": 1, "a": 1, (1, 2): 0, (1, 2): 0}
x is "str"
x is ()
1 is not x
x is None
x is (y,)
x is 1 is 2
assert (x, "message")
assert ()
if (x,):
    pass
elif (y,):
    pass
while (x,):
    break
raise NotImplemented
raise NotImplemented("why")
print >> x


def annotated(a: "List[", b: "", c: "x = 1", d: Literal['('], e: "it's"):
    pass


v: Annotated[int, '((('] = 1
w: "a\tb\\" = 2

# A conditional expression's test that is a tuple is always true too.
chosen = 1 if (True,) else 2
