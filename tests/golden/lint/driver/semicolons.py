x = 1; y = 2
x = 1;
x = 1;  # note
z = [1, 2]; w = {"a": 1}
f"{x};{y}"
f = lambda: 0
if x: y
class C: ...
class D: ... ; x = 1
def g(): return 1
if x:  # comment
    pass
match x:
    case 1: pass
    case _:
        pass
match = 1
while x: break
async def h():
    async with x: pass
try: pass
except Exception: pass
