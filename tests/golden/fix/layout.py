import os, sys
import json as j, re  # one per line
x = 1; y = 2; print(os, sys, j, re)
if x: a = 1; b = 2
for i in range(3):
    p = i; q = "a;b"
    print(p, q, a, b)
