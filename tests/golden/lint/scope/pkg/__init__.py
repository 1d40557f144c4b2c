__all__ = ["sub", "subdir", "absent"]
