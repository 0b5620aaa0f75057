"""What a screen reader finds in the window, read through AT-SPI.

  accessibility_check.py run PID    the tree's (control, role, name) table and
                                    plain descriptions; 执行 pressed through
                                    AT-SPI, and 处理完毕 announced as the
                                    status bar's new name
  accessibility_check.py stop PID   a run over a long source: the progress
                                    bar is named, 取消 pressed, and the stop
                                    report opens as an alert
Each failure names the step and what was found.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

import atspi  # noqa: E402

# (control, role, name): every control that takes the focus, the frames, the
# file count and the done label.
TREE = [
    ("the window", "frame", "Quorvel"),
    ("step 1", "panel", "第1步"),
    ("step 2", "panel", "第2步(填数字或星号，“*”表示直到最后)"),
    ("step 3", "panel", "第3步"),
    ("step 4", "panel", "第4步"),
    ("the folder box", "text", "源文件夹"),
    ("the file count", "label", "文件个数"),
    ("the folder button", "push button", "定位文件夹..."),
    ("the run button", "push button", "执行"),
    ("the done label", "status bar", "状态"),
    ("the start line box", "text", "起始行"),
    ("the end line box", "text", "结束行"),
    ("the start character box", "text", "起始字符"),
    ("the length box", "text", "长度"),
    ("the prefix box", "text", "保存前缀"),
]


def fail(step, why):
    sys.exit(f"FAIL: {step}: {why}")


def window_of(pid):
    app = atspi.application(pid)
    if app is None:
        fail("finding the program", f"process {pid} is not on the accessibility bus")
    window = atspi.wait_until(lambda: atspi.find(app, "frame", "Quorvel"))
    if window is None:
        roles = [(o.getRoleName(), o.name) for o in atspi.descendants(app)][:5]
        fail("finding the window", f"no frame named Quorvel; the program shows {roles}")
    return app, window


def check_tree(window):
    found = [(o.getRoleName(), o.name) for o in atspi.descendants(window)]
    for control, role, name in TREE:
        count = found.count((role, name))
        if count != 1:
            same_role = sorted({n for r, n in found if r == role})
            fail("the tree", f"{control}: {count} objects of role {role!r} named {name!r}; "
                             f"the {role} objects are named {same_role}")
    for obj in atspi.descendants(window):
        if "<" in obj.description:
            fail("the descriptions", f"{obj.getRoleName()} {obj.name!r} is described with markup: {obj.description!r}")
    file_count = atspi.find(window, "label", "文件个数")
    if file_count.description != "1":
        fail("the file count", f"described as {file_count.description!r}, not the count 1")


def press(obj):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            action.doAction(i)
            return
    fail("pressing", f"{obj.name} has no Press action")


def run_until(condition, step, start=None, timeout_s=60):
    """Runs the event loop, after start(), until condition() holds."""
    result = {}

    def look():
        if condition():
            result["done"] = True
            pyatspi.Registry.stop()
            return False
        return True

    def give_up():
        pyatspi.Registry.stop()
        return False

    if start is not None:
        GLib.idle_add(lambda: (start(), False)[1])
    GLib.timeout_add(50, look)
    GLib.timeout_add(timeout_s * 1000, give_up)
    pyatspi.Registry.start()
    if not result:
        fail(step, "it did not happen within 60 s")


def check_run(pid):
    app, window = window_of(pid)
    check_tree(window)
    status = atspi.find(window, "status bar", "状态")
    announced = []

    def on_name(event):
        if event.source == status and event.source.name == "处理完毕":
            announced.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    run_until(lambda: announced, "announcing 处理完毕 after 执行 was pressed",
              start=lambda: press(atspi.find(window, "push button", "执行")))


def check_stop(pid):
    app, window = window_of(pid)
    press(atspi.find(window, "push button", "执行"))
    bar = atspi.wait_until(lambda: atspi.find(app, "progress bar"))
    if bar is None:
        fail("the progress", "no progress bar appeared")
    if bar.name != "处理进度":
        fail("the progress", f"the progress bar is named {bar.name!r}")
    dialog = bar.parent
    cancel = atspi.find(dialog, "push button", "取消")
    if cancel is None:
        fail("the progress", "its dialog has no 取消 button")
    alerts = []

    def on_shown(event):
        if event.source.getRoleName() == "alert" and event.detail1 == 1:
            alerts.append(event.source)

    pyatspi.Registry.registerEventListener(on_shown, "object:state-changed:showing")
    run_until(lambda: alerts, "opening the stop report as an alert after 取消", start=lambda: press(cancel))
    texts = [o.name for o in atspi.descendants(alerts[0]) if o.getRoleName() == "label"]
    if not any(t.startswith("已停止：") for t in texts):
        fail("the stop report", f"the alert reads {texts}")


if __name__ == "__main__":
    {"run": check_run, "stop": check_stop}[sys.argv[1]](int(sys.argv[2]))
    print(f"{sys.argv[1]}: as expected")
