x=1  # a comment keeps its line as written   
y='''a
b=2'''; z=3
w=f"{x+1}"
v=f"""{
x+1}"""
# fmt: off
a=[1,2,
   3,4]   
# fmt: on
b=[1,2]
c=[1,2]  # fmt: skip
d=[1,2]  #fmt:skip
e=[1,2]  # noqa: E231 # fmt: skip
g=[1,2]  # fmt: skipped
h=1+\
2
i=[1,2]
