"""Reads a mirror file with Python's xml.etree inside one wrapping root (the
file is five sibling elements, not one document).

  mirror_readback.py FILE ROOT/KEY=VALUE ...
      the roots are exactly CfgIndex..CfgDebug in order (or, with the first
      argument "--roots=A,B", those), the file ends in one 0x00 byte, and
      each ROOT/KEY holds VALUE
"""
import sys
import xml.etree.ElementTree as ET

ROOTS = ["CfgIndex", "CfgBase", "CfgExtra", "CfgFlashOP", "CfgDebug"]


def main(argv):
    path, checks = argv[1], argv[2:]
    roots = ROOTS
    if checks and checks[0].startswith("--roots="):
        roots = checks[0][len("--roots="):].split(",")
        checks = checks[1:]
    data = open(path, "rb").read()
    if not data.endswith(b"\0") or data.endswith(b"\0\0"):
        print(f"{path}: does not end in exactly one 0x00 byte")
        return 1
    top = ET.fromstring(b"<wrap>" + data[:-1] + b"</wrap>")
    found = [e.tag for e in top]
    if found != roots:
        print(f"{path}: roots {found}, expected {roots}")
        return 1
    for check in checks:
        where, value = check.split("=", 1)
        root, key = where.split("/", 1)
        element = top.find(root).find(key)
        got = None if element is None else (element.text or "")
        if got != value:
            print(f"{path}: {where} is {got!r}, expected {value!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
