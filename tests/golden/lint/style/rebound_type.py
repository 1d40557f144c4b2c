type = print
x = y = 0
type(x) == type(y)
int == x
