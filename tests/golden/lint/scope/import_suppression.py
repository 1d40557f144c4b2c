# A suppression comment on the first line of a wrapped import covers its other lines; one
# on a later line covers the names of that line only.
from os import (sep, linesep,  # noqa: F401
                pathsep, curdir)
from os import (devnull,
                altsep)  # noqa: F401
from os import (extsep,
                defpath)
