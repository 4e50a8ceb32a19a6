#!/usr/bin/python3
"""Reads the running Skeldrake over the accessibility bus, as a screen reader
does, and prints what it finds as JSON: the search field's role, name, states,
text, caret and selection; the list as a table (its columns, headings, the
cells of its first rows and the cell with the focus); the pop-up menus and text
fields of every window by name; the object that has the focus.
With --focus it first asks the field for the keyboard focus.
With --watch SECONDS it prints "ready" once it listens for check boxes being
ticked or cleared, then the events it heard, ending at the first or after
SECONDS."""
import json
import sys

import pyatspi
from gi.repository import GLib

TABLES = ("table", "tree table")


def walk(root, visit):
    """Every object below root, tables' cells left out (read through the
    table instead: a list of many rows is slow to walk)."""
    for child in root:
        if child is None:
            continue
        visit(child)
        if child.getRoleName() not in TABLES:
            walk(child, visit)


def states(obj):
    s = obj.getState()
    return {name: s.contains(state) for name, state in (
        ("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
        ("editable", pyatspi.STATE_EDITABLE), ("checkable", pyatspi.STATE_CHECKABLE),
        ("checked", pyatspi.STATE_CHECKED), ("selected", pyatspi.STATE_SELECTED))}


def cell(obj):
    return dict({"role": obj.getRoleName(), "name": obj.name}, **states(obj))


def heading(obj):
    return None if obj is None else obj.name


def describe_table(table):
    t = table.queryTable()
    report = {"role": table.getRoleName(), "name": table.name, "columns": t.nColumns, "rows": t.nRows,
              "children": table.childCount,
              # Asked of the first row's cells: none without rows.
              "headings": [heading(t.getColumnHeader(c)) for c in range(t.nColumns)],
              "firstRows": [[cell(t.getAccessibleAt(r, c)) for c in range(t.nColumns)] for r in range(min(3, t.nRows))],
              "focusedCell": None}
    for r in t.getSelectedRows():
        for c in range(t.nColumns):
            if t.getAccessibleAt(r, c).getState().contains(pyatspi.STATE_FOCUSED):
                report["focusedCell"] = [r, c]
    return report


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    return next((a for a in desktop if a is not None and a.name == name), None)


def watch(app, seconds):
    events = []

    def heard(event):
        events.append({"type": event.type, "role": event.source.getRoleName(), "name": event.source.name,
                       "detail1": event.detail1, "checked": event.source.getState().contains(pyatspi.STATE_CHECKED)})
        pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:checked")
    # A question answered by the program after the registration reached it:
    # from then on it sends what we listen to.
    app.childCount
    for frame in app:
        if frame is not None:
            frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    print("ready", flush=True)
    pyatspi.Registry.start()
    print(json.dumps({"events": events}, ensure_ascii=False))
    return 0


def main():
    app_name = sys.argv[1]
    app = find_app(app_name)
    if app is None:
        print(json.dumps({"error": "no application " + app_name}))
        return 1
    if "--watch" in sys.argv:
        return watch(app, float(sys.argv[sys.argv.index("--watch") + 1]))

    found = {"field": None, "list": None, "notes": None, "controls": [], "focused": None}

    def visit(obj):
        role = obj.getRoleName()
        if obj.name == "Search" and found["field"] is None:
            found["field"] = obj
        if role in TABLES and found["list"] is None:
            found["list"] = obj
        if obj.name == "Notes" and found["notes"] is None:
            found["notes"] = obj
        if role in ("text", "combo box", "check box") and obj.name != "Search":
            found["controls"].append(cell(obj))
        if obj.getState().contains(pyatspi.STATE_FOCUSED) and found["focused"] is None:
            found["focused"] = {"role": role, "name": obj.name}

    walk(app, visit)
    field = found["field"]
    if field is None:
        print(json.dumps({"error": "no object named Search"}))
        return 1
    if "--focus" in sys.argv:
        field.queryComponent().grabFocus()
    text = field.queryText()
    selections = [text.getSelection(i) for i in range(text.getNSelections())]
    report = {
        "field": dict({
            "role": field.getRoleName(),
            "name": field.name,
            "text": text.getText(0, -1),
            "characterCount": text.characterCount,
            "caret": text.caretOffset,
            "selections": [list(s) for s in selections],
        }, **states(field)),
        "list": None if found["list"] is None else describe_table(found["list"]),
        "notes": None if found["notes"] is None else {"role": found["notes"].getRoleName(), "name": found["notes"].name},
        "controls": found["controls"],
        "focused": found["focused"],
    }
    print(json.dumps(report, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
