#!/usr/bin/python3
"""Reads the running Skeldrake over the accessibility bus, as a screen reader
does, and prints what it finds as JSON: the search field's role, name, states,
text, caret and selection, and the names of the list and the notes pane.
With --focus it first asks the field for the keyboard focus."""
import json
import sys

import pyatspi


def find(root, name):
    for child in root:
        if child is None:
            continue
        if child.name == name:
            return child
        found = find(child, name)
        if found is not None:
            return found
    return None


def main():
    app_name = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    app = next((a for a in desktop if a is not None and a.name == app_name), None)
    if app is None:
        print(json.dumps({"error": "no application " + app_name}))
        return 1
    field = find(app, "Search")
    if field is None:
        print(json.dumps({"error": "no object named Search"}))
        return 1
    if "--focus" in sys.argv:
        field.queryComponent().grabFocus()
    text = field.queryText()
    states = field.getState()
    selections = [text.getSelection(i) for i in range(text.getNSelections())]
    report = {
        "field": {
            "role": field.getRoleName(),
            "name": field.name,
            "text": text.getText(0, -1),
            "characterCount": text.characterCount,
            "caret": text.caretOffset,
            "selections": [list(s) for s in selections],
            "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
            "focused": states.contains(pyatspi.STATE_FOCUSED),
            "editable": states.contains(pyatspi.STATE_EDITABLE),
        },
    }
    for key, name in (("list", "Shortcuts"), ("notes", "Notes")):
        found = find(app, name)
        report[key] = None if found is None else {"role": found.getRoleName(), "name": found.name}
    print(json.dumps(report, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
