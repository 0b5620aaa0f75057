"""The window program's accessibility tree, read through AT-SPI (pyatspi).

Used by the window scripts to wait until the program has done something
before going on, and by the accessibility check. Each wait gives up after
60 s: a sanitizer build on a loaded machine can take long to answer.

As a command (the scripts' way):
  atspi.py focus PID NAME         waits until the control named NAME has the keyboard focus
  atspi.py text PID NAME TEXT     waits until the text box named NAME holds TEXT
  atspi.py named PID ROLE NAME    waits until an object of ROLE is named NAME
Exits 1 with the reason on standard error when the wait runs out.
"""

import sys
import time

import pyatspi

TIMEOUT = 60.0


def wait_until(condition, timeout=TIMEOUT):
    """The first true value of condition(), looked at every 50 ms, or None."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # an object that went away while it was read
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def application(pid):
    """The accessible application of the process, once it is registered."""
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None
    return wait_until(find)


def descendants(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from descendants(child)


def find(root, role=None, name=None):
    """The first object under root of that role name and name."""
    for obj in descendants(root):
        if (role is None or obj.getRoleName() == role) and (name is None or obj.name == name):
            return obj
    return None


def focused(root, name):
    obj = find(root, name=name)
    return obj if obj is not None and obj.getState().contains(pyatspi.STATE_FOCUSED) else None


def text_of(obj):
    text = obj.queryText()
    return text.getText(0, text.characterCount)


def focused_name(root):
    """What has the focus now, for a message."""
    names = [o.name for o in descendants(root)
             if o.getState().contains(pyatspi.STATE_FOCUSED) and o.name]
    return ", ".join(names) or "nothing"


def main(argv):
    command, pid = argv[1], int(argv[2])
    app = application(pid)
    if app is None:
        sys.exit(f"the program {pid} did not appear on the accessibility bus")
    if command == "focus":
        name = argv[3]
        if not wait_until(lambda: focused(app, name)):
            sys.exit(f"the focus did not reach {name}; it is on {focused_name(app)}")
    elif command == "text":
        name, expected = argv[3], argv[4]
        box = wait_until(lambda: find(app, "text", name))
        if box is None:
            sys.exit(f"no text box named {name}")
        if not wait_until(lambda: text_of(box) == expected):
            sys.exit(f"{name} holds {text_of(box)!r}, not {expected!r}")
    elif command == "named":
        role, name = argv[3], argv[4]
        if not wait_until(lambda: find(app, role, name)):
            sys.exit(f"no {role} named {name} appeared")
    else:
        sys.exit(f"unknown command {command}")


if __name__ == "__main__":
    main(sys.argv)
