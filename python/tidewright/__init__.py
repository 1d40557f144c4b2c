"""tidewright: a Python code-quality tool around the native core `tidewright_core`.

The host package: the settings object the core reads (`tidewright.models.Settings`),
the compile-error verdict the core asks for files that do not compile
(`tidewright.validation.compile_error_tuple`), and the `tidewright` command
(`tidewright check|lint|format [PATH...]`, also `python -m tidewright`): configuration
from pyproject.toml (`tidewright.config`), file discovery (`tidewright.discover`) and
output formats (`tidewright.output`).
"""

__version__ = "0.5.0"
