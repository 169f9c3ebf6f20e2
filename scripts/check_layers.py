#!/usr/bin/env python3
"""Checks the include lines of src/ and hub/ against the layers of docs/architecture.md.

A file's folder is its layer. An include of a header in another folder must go to a folder
that layer may use (RULES below, the same as the libraries' links in the CMake files; the
hub's folders in HUB_RULES), and no folders include each other in a cycle. The hub may use
only hub/ and the engine's base helpers. Prints every fault and exits 1 on any.

    scripts/check_layers.py [REPO_OR_SRC_DIR]
"""
import os
import re
import sys

ENGINE = ["platform/base", "platform/io", "platform/core", "platform/animation",
          "platform/i18n", "platform/ui", "platform/devices", "platform/nakama"]
GAME_ENGINE = ENGINE  # the game never reaches the back end: the program picks it
SERVICES = ["services", "services/online", "services/share", "services/pictures"]
FEATURES = ["screens/start", "screens/avatar", "screens/story", "screens/lobby", "screens/share"]

# folder -> the other folders its files may include
RULES = {
    "platform/base": [],
    "platform/io": ["platform/base"],
    "platform/core": ["platform/io", "platform/base"],
    "platform/animation": ["platform/core", "platform/io", "platform/base"],
    "platform/i18n": ["platform/io", "platform/base"],
    "platform/ui": ["platform/animation", "platform/core", "platform/io", "platform/base"],
    "platform/devices": ["platform/core", "platform/io", "platform/base"],
    "platform/nakama": ["platform/io", "platform/base"],
    "platform/sdl": ENGINE,
    "text": GAME_ENGINE,
    "model": GAME_ENGINE,
    "screens/common": SERVICES + ["model", "text"] + GAME_ENGINE,
    "app": None,  # the program may use everything below it
}
for s in SERVICES:
    RULES[s] = SERVICES + ["model", "text"] + GAME_ENGINE
for f in FEATURES:
    RULES[f] = ["screens/common"] + RULES["screens/common"]


# The hub's folders, bottom first. Each may use the folders it names, everything those may
# use, and the engine's base helpers.
HUB_RULES = {}


def hub_layer(folder, *uses):
    allowed = []
    for u in uses:
        for f in [u] + HUB_RULES[u]:
            if f not in allowed:
                allowed.append(f)
    HUB_RULES[folder] = allowed


hub_layer("hub/core")                      # the log, the client-facing error, Options
hub_layer("hub/util")                      # random ids, the clock
hub_layer("hub/storage", "hub/core", "hub/util")  # the database, storage objects
hub_layer("hub/auth", "hub/storage")       # accounts, passwords, session tokens
hub_layer("hub/runtime", "hub/auth")       # the Lua runtime and its nk module
hub_layer("hub/net", "hub/runtime")        # Beast aliases, requests, targets, replies
hub_layer("hub/analytics", "hub/net")      # the analytics sink
hub_layer("hub/images", "hub/net")         # the image host
hub_layer("hub/realtime", "hub/net")       # rooms and the realtime socket
hub_layer("hub/services", "hub/analytics", "hub/images", "hub/realtime")  # one hub's parts
hub_layer("hub/console", "hub/services")   # the operator console: its pages, files and API
hub_layer("hub/http", "hub/console")       # the server and its routes
hub_layer("hub/discovery", "hub/core")     # the DNS-SD announcement
hub_layer("hub", "hub/http", "hub/discovery")  # the embedding API and the program
hub_layer("hub/client", "hub/core", "hub/util")  # the blocking client of the tests and load tool
hub_layer("hub/load", "hub/client")        # the load tool

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    return os.path.dirname(path).replace(os.sep, "/")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    if os.path.basename(root) == "src":
        root = os.path.dirname(root)
    src = os.path.join(root, "src")
    faults = []
    edges = {}
    for top, base in ((src, ""), (os.path.join(root, "hub"), "hub/")):
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = base + os.path.relpath(path, top).replace(os.sep, "/")
                here = folder_of(rel)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        there = folder_of(target)
                        if there == here or not there:
                            continue
                        if rel.startswith("hub/"):
                            # The hub shares only the engine's base helpers with the game.
                            if there.startswith("hub") or there == "platform/base":
                                edges.setdefault(here, set()).add(there)
                                if here not in HUB_RULES:
                                    faults.append(f"{rel}:{number}: the folder {here} has no layer; "
                                                  "add it to scripts/check_layers.py and "
                                                  "docs/architecture.md")
                                elif there != "platform/base" and there not in HUB_RULES[here]:
                                    faults.append(f"{rel}:{number}: includes {target}: {here} may "
                                                  f"not use {there}")
                                continue
                            faults.append(f"{rel}:{number}: includes {target}: the hub may use "
                                          "only hub/ and platform/base")
                            continue
                        if not os.path.exists(os.path.join(src, target)):
                            continue  # a library's header found through the include path
                        edges.setdefault(here, set()).add(there)
                        allowed = RULES.get(here, [])
                        if here not in RULES:
                            faults.append(f"{rel}:{number}: the folder {here} has no layer; "
                                          "add it to scripts/check_layers.py and "
                                          "docs/architecture.md")
                        elif allowed is not None and there not in allowed:
                            faults.append(f"{rel}:{number}: includes {target}: {here} may not "
                                          f"use {there}")
    faults += [f"include cycle between folders: {' -> '.join(c)}" for c in cycles(edges)]
    for fault in faults:
        print("check_layers: " + fault)
    return 1 if faults else 0


def cycles(edges):
    """The folders' include cycles (one path each), found by depth-first search."""
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return found


if __name__ == "__main__":
    sys.exit(main())
