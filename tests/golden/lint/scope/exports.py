import sys
import re
__all__ = ["sys", "missing"] + ["also_missing"]
__all__ += ("re",)
__all__.append("appended")
__all__.extend(["extended"])
if sys:
    __all__.append("ignored_in_arm")
