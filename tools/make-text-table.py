#!/usr/bin/env python3
"""Turns app/resources/text_table.tsv into the compiled text table.

Each line of the table is: number, key, "p" for a paragraph or nothing,
French text, English text, separated by tabs. Texts escape a line feed as
\\n, a tab as \\t and a backslash as \\\\. Lines starting with "#" are
comments. Numbers are the values of ui::Text, so they must run 0, 1, 2, ...
with no gap; the generator refuses anything that would make the enumeration
or the texts wrong rather than build a table that only fails at run time.

Writes <out>/text_ids.h (the enumeration) and <out>/text_rows.inc (the rows,
included by app/look/text_table.cpp). Files are rewritten only when their
content changes, so an unchanged table does not rebuild its users.
"""
import os
import re
import sys

PLACEHOLDERS = {
    "format", "n", "version", "name", "product", "formats", "date", "total",
    "folder", "from", "to", "app", "month", "list", "system", "computer",
    "done", "email", "stage", "day", "price", "percent", "folders", "size",
    "h", "m", "ampm", "d", "betas", "products", "why", "reason",
}
KEY = re.compile(r"[a-z][A-Za-z0-9]*\.[a-z][A-Za-z0-9]*\Z")
BRACES = re.compile(r"\{([^{}]*)\}")


class TableError(Exception):
    pass


def unescape(field, where):
    out = []
    i = 0
    while i < len(field):
        c = field[i]
        if c == "\\":
            if i + 1 >= len(field):
                raise TableError(f"{where}: backslash at the end of a text")
            nxt = field[i + 1]
            if nxt == "n":
                out.append("\n")
            elif nxt == "t":
                out.append("\t")
            elif nxt == "\\":
                out.append("\\")
            else:
                raise TableError(f"{where}: unknown escape \\{nxt}")
            i += 2
            continue
        if ord(c) < 0x20 or ord(c) == 0x7F:
            raise TableError(f"{where}: control character U+{ord(c):04X} in a text")
        out.append(c)
        i += 1
    return "".join(out)


def check_placeholders(text, where):
    for name in BRACES.findall(text):
        if name not in PLACEHOLDERS:
            raise TableError(f"{where}: unknown placeholder {{{name}}}")
    rest = BRACES.sub("", text)
    if "{" in rest or "}" in rest:
        raise TableError(f"{where}: unmatched brace")


def member_name(key):
    group, name = key.split(".")
    return group + name[0].upper() + name[1:]


def read_table(path):
    rows = []
    keys = set()
    members = set()
    with open(path, encoding="utf-8", newline="") as f:
        data = f.read()
    if "\r" in data:
        raise TableError(f"{path}: carriage return in the table")
    for line_no, line in enumerate(data.split("\n"), start=1):
        where = f"{path}:{line_no}"
        if line == "" or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != 5:
            raise TableError(f"{where}: {len(fields)} fields, expected 5")
        number, key, flag, french, english = fields
        if not number.isdigit() or int(number) != len(rows) or str(int(number)) != number:
            raise TableError(f"{where}: number {number!r}, expected {len(rows)}")
        if not KEY.match(key):
            raise TableError(f"{where}: bad key {key!r}")
        if key in keys:
            raise TableError(f"{where}: duplicate key {key}")
        member = member_name(key)
        if member in members:
            raise TableError(f"{where}: key {key} gives a member name already taken")
        if flag not in ("", "p"):
            raise TableError(f"{where}: paragraph flag {flag!r}, expected p or nothing")
        texts = []
        for column, field in (("French", french), ("English", english)):
            text = unescape(field, f"{where} ({column})")
            check_placeholders(text, f"{where} ({column})")
            texts.append(text)
        keys.add(key)
        members.add(member)
        rows.append((key, member, flag == "p", texts[0], texts[1]))
    if not rows:
        raise TableError(f"{path}: no rows")
    return rows


def literal(text):
    out = ['"']
    for c in text:
        if c == '"':
            out.append('\\"')
        elif c == "\\":
            out.append("\\\\")
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def ids_header(rows):
    lines = [
        "// Made from app/resources/text_table.tsv by tools/make-text-table.py.",
        "#pragma once",
        "",
        "namespace torva::nexory::ui {",
        "",
        "// The number of every text of the interface; numbers never move.",
        "enum class Text : int {",
    ]
    lines += [f"    {member} = {number}," for number, (_, member, *_) in enumerate(rows)]
    lines += [
        "};",
        "",
        f"inline constexpr int textCount = {len(rows)};",
        "",
        "}  // namespace torva::nexory::ui",
        "",
    ]
    return "\n".join(lines)


def rows_include(rows):
    lines = ["// Made from app/resources/text_table.tsv by tools/make-text-table.py."]
    for key, _, paragraph, french, english in rows:
        flag = "true" if paragraph else "false"
        lines.append(f"{{{literal(key)}, {literal(french)}, {literal(english)}, {flag}}},")
    lines.append("")
    return "\n".join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    temporary = path + ".new"
    with open(temporary, "w", encoding="utf-8", newline="") as f:
        f.write(content)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 3:
        print("usage: make-text-table.py <text_table.tsv> <output folder>", file=sys.stderr)
        return 2
    try:
        rows = read_table(argv[1])
    except (TableError, UnicodeDecodeError) as e:
        print(f"text table: {e}", file=sys.stderr)
        return 1
    os.makedirs(argv[2], exist_ok=True)
    write_if_changed(os.path.join(argv[2], "text_ids.h"), ids_header(rows))
    write_if_changed(os.path.join(argv[2], "text_rows.inc"), rows_include(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
