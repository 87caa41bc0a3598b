"""The outside references Python tests check our output against.

A test class (or method) decorated with require(...) is skipped, naming what
is missing, when a program or module it needs is not installed; with CI=true
in the environment it fails instead, so that a run missing a reference
cannot pass unnoticed:

    @require(programs=("sox",), modules=("numpy",))
    class Something(unittest.TestCase): ...
"""
import functools
import importlib.util
import os
import shutil
import unittest


def under_ci():
    return os.environ.get("CI") == "true"


def missing(programs=(), modules=()):
    """The programs not on PATH and the modules this Python cannot import."""
    return ([name for name in programs if not shutil.which(name)]
            + [name for name in modules if importlib.util.find_spec(name) is None])


def require(programs=(), modules=()):
    gone = missing(programs, modules)
    if not gone:
        return lambda item: item
    reason = "not installed: " + " ".join(gone)
    if not under_ci():
        return unittest.skip(reason)
    message = reason + ", and CI=true needs every test to run"

    def failing(item):
        if isinstance(item, type):
            def set_up_class(cls):
                raise AssertionError(message)
            item.setUpClass = classmethod(set_up_class)
            return item

        @functools.wraps(item)
        def test(*arguments, **named):
            raise AssertionError(message)
        return test
    return failing
