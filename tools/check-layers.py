#!/usr/bin/env python3
"""Checks that every #include follows the declared library edges.

Usage: check-layers.py <source root> <layers file> <stamp file>

The layers file, written by cmake/NexoryLibrary.cmake, holds one line per
library or program: "<target> <folder> <excluded subfolders> <dependencies>"
(lists joined by ",", "-" when empty). A source may include headers of its
own library and of the libraries it depends on, directly or through others;
a header under an internal/ folder only from that folder's tree (or from
the tests that mirror it); a "*_standin.h" face only from platform/, tests,
tools, benchmarks and the programs' program/ folders (which point a process
at its machine). Any other include fails the check.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = ('.h', '.cpp')
STANDIN_USERS = ('platform/', 'tests/', 'tools/', 'bench/')


def read_layers(path):
    units = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) != 4:
                continue
            name, folder, excluded, depends = parts
            units[name] = {
                'folder': folder,
                'excluded': [] if excluded == '-' else excluded.split(','),
                'depends': [] if depends == '-' else depends.split(','),
            }
    return units


def owner(units, path):
    """The library or program whose tree holds the path, if any."""
    best, best_len = None, -1
    for name, unit in units.items():
        folder = unit['folder'] + '/'
        if not path.startswith(folder) or len(folder) <= best_len:
            continue
        rest = path[len(folder):]
        if any(rest.startswith(sub + '/') for sub in unit['excluded']):
            continue
        if re.search(r'(^|/)program/', rest) and not unit.get('program'):
            continue
        best, best_len = name, len(folder)
    return best


def closure(units, name):
    seen, todo = set(), [name]
    while todo:
        current = todo.pop()
        if current in seen or current not in units:
            continue
        seen.add(current)
        todo.extend(units[current]['depends'])
    return seen


def internal_owner(target):
    """The folder whose internal/ holds the target, or None."""
    at = target.find('/internal/')
    return target[:at] if at >= 0 else None


def main():
    root, layers, stamp = sys.argv[1:4]
    units = read_layers(layers)
    for name, unit in units.items():
        unit['program'] = name.startswith('program:')
    faults = []
    for top in ('platform', 'common', 'agent', 'updater', 'app', 'installer', 'tools', 'bench', 'tests'):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in files:
                if not file.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, file), root)
                with open(os.path.join(root, path), errors='replace') as f:
                    text = f.read()
                mine = owner(units, path)
                allowed = closure(units, mine) if mine else None
                for included in INCLUDE.findall(text):
                    # Generated headers count for the folder they are generated for.
                    if not os.path.isfile(os.path.join(root, included)) and not owner(units, included):
                        continue
                    private = internal_owner(included)
                    if private and not (path.startswith(private + '/') or path.startswith('tests/' + private + '/')):
                        faults.append(f'{path}: includes {included}, internal to {private}/')
                        continue
                    # The stand-in's own faces are for the stand-in, its tests and tools.
                    if included.endswith('_standin.h') and not path.startswith(STANDIN_USERS) and '/program/' not in path:
                        faults.append(f'{path}: includes {included}, which only the stand-in, tests, tools and program mains may use')
                        continue
                    theirs = owner(units, included)
                    if mine and theirs and theirs not in allowed:
                        faults.append(f'{path}: includes {included}, but {mine} does not depend on {theirs}')
    if faults:
        print('Includes that cross the declared layers:', file=sys.stderr)
        for fault in faults:
            print('  ' + fault, file=sys.stderr)
        return 1
    with open(stamp, 'w') as f:
        f.write('checked\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
