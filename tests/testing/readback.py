"""Read-back checks of the result logger's files with Python's own readers.

  readback.py csv TABLE N1 N2 ...        the table has one line per N, line k
                                         with Nk fields (csv module)
  readback.py zip ARCHIVE NAME=FILE ...  testzip() finds no bad entry, the
                                         entries are exactly the NAMEs and each
                                         holds the bytes of its FILE
  readback.py zipgrep ARCHIVE TEXT       no entry contains TEXT
  readback.py ini FILE SECTION KEY=VALUE ...
                                         configparser reads the file and the
                                         section holds each KEY with VALUE
"""
import configparser
import csv
import sys
import zipfile


def check_csv(path, counts):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    found = [len(r) for r in rows]
    if found != counts:
        print(f"{path}: field counts {found}, expected {counts}")
        return 1
    return 0


def check_zip(path, pairs):
    expected = dict(p.split("=", 1) for p in pairs)
    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            print(f"{path}: bad entry {bad}")
            return 1
        names = sorted(z.namelist())
        if names != sorted(expected):
            print(f"{path}: entries {names}, expected {sorted(expected)}")
            return 1
        for name, file in expected.items():
            if name.endswith("/"):
                continue
            with open(file, "rb") as f:
                if z.read(name) != f.read():
                    print(f"{path}: entry {name} differs from {file}")
                    return 1
    return 0


def zip_grep(path, text):
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if text.encode() in z.read(name):
                print(f"{path}: {name} holds the text")
                return 1
    return 0


def check_ini(path, section, pairs):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    for pair in pairs:
        key, value = pair.split("=", 1)
        found = parser.get(section, key, fallback=None)
        if found != value:
            print(f"{path}: [{section}] {key} = {found!r}, expected {value!r}")
            return 1
    return 0


def main(argv):
    if len(argv) >= 2 and argv[0] == "csv":
        return check_csv(argv[1], [int(n) for n in argv[2:]])
    if len(argv) >= 2 and argv[0] == "zip":
        return check_zip(argv[1], argv[2:])
    if len(argv) == 3 and argv[0] == "zipgrep":
        return zip_grep(argv[1], argv[2])
    if len(argv) >= 3 and argv[0] == "ini":
        return check_ini(argv[1], argv[2], argv[3:])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
