#!/usr/bin/python3
# accessibility_walk.py READY-FILE
# Plays a screen reader that has just started: walks the whole accessibility tree of the
# desktop (every application, every object: name, role, states, children), writes READY-FILE
# after the first full walk, and then walks it again and again until it is stopped, so that
# a program starting meanwhile answers the walk's questions while it builds its windows.
import sys

import pyatspi


def walk(node, depth=0):
    if node is None or depth > 64:
        return
    try:
        node.name
        node.getRole()
        node.getState()
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        # An application that ends mid-walk takes its objects with it.
        return
    for child in children:
        walk(child, depth + 1)


def main():
    ready_file = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    walk(desktop)
    with open(ready_file, "w") as ready:
        ready.write("walked\n")
    while True:
        walk(desktop)


main()
