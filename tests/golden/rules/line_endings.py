"""Line endings: CR LF and lone CR count as one line each."""
import os
print(os)X = 1
