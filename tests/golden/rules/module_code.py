# settings: select=TW5,TW103
"""The first statement that does work is reported once; a later constant is misplaced."""
import os

config = load_config()
os.environ.clear()
DEBUG = False
