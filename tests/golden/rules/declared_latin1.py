# settings: select=TW
# -*- coding: latin-1 -*-
"""A file that declares another encoding than UTF-8: one TW002 row, nothing else."""
