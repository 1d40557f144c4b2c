import sys

try:
    from tidewright.cli import main

    status = main()
except KeyboardInterrupt:  # before the command began (while importing): nothing was written
    print("tidewright: interrupted", file=sys.stderr)
    status = 130
sys.exit(status)
