"""tidewright: a Python code-quality tool around the native core `tidewright_core`.

This is the minimal host package: the settings object the core reads
(`tidewright.models.Settings`), the compile-error fallback the core calls for files
that do not compile (`tidewright.validation.compile_error_tuple`), and a small
command line (`python -m tidewright check|lint|format PATH...`).
"""

__version__ = "0.5.0"
