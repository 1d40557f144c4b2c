x=1
a=b=c
x+=1
x//=2
y**=3
y:int=3
z=a**b
w=-x
v=a - -b
u=x if a<b else y
t=a is not b
s=a not in b
r=(a ,b)
f(a, )
q=[1,2]
f(a=1)
def g(a=1, *, b=2) -> int: ...
f(a = 1)
if (n:=len(a))>10: pass
p=lambda x,y=1:x*y
o=x[a:b, c+1:]
print(*args, **kwargs)
m=~x&y|z^w
k=a<<2>>1
j=not a==b
i=a @ b%c
h=x   +   y
d={ 'k' :v , }
e=f(a)(b)[c]. d
while x>=1 and y!=2 or z<=3: x-=1
for i in range(10):z=i
assert x>0,"message"
print(f"{a+b}", a+b)
