"""`tidewright server`: the language server. The protocol library (pygls) is an
optional dependency, the `server` extra; without it the command says how to get it."""

import sys

MISSING = "tidewright server: needs the server extra (pygls); install it with: pip install 'tidewright[server]'"


def main():
    try:
        from tidewright.server.protocol import serve
    except ImportError as error:
        if error.name not in ("pygls", "lsprotocol") and not str(error.name or "").startswith(("pygls.", "lsprotocol.")):
            raise
        print(MISSING, file=sys.stderr)
        return 2
    return serve()
