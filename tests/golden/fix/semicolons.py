x = 1;
y = "a;b";  # a semicolon inside a string stays
if x: z = 2;
w = 3 ;
print(x, y, w)
