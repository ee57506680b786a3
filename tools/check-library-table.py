#!/usr/bin/env python3
"""Checks the libraries' table of docs/architecture.md against the build and the code's includes.

    check-library-table.py [GRAPH]

GRAPH is the file the configure run writes into the build folder (library-graph.txt, made by
talvenor_write_library_graph of cmake/Talvenor.cmake; default build/Debug/library-graph.txt): what
each library links and its sources, as CMake holds them. The check fails, naming each difference,
when
- a library of the build has no row in the table, or a row names no library of the build;
- a row's "builds on" is not what the library links: its libraries are those it links that it does
  not reach through another it links, and the outside libraries it links itself (named as EXTERNAL
  below says; one it reaches through a library it builds on is not named again);
- a row stands above a library it builds on (the table is lowest first);
- a library's file includes a header of a library it does not link, directly or through others
  (an arrow running back up the table, or sideways);
- the libraries' links, or the includes of their files, make a cycle.
It reads only the graph, the table and the sources: no compiler, no network, a second or less.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "docs" / "architecture.md"
TABLE_HEADING = "## The libraries, lowest first"
PREFIX = "talvenor_"

# The outside libraries a library may link, by CMake target, with the names the table gives them.
EXTERNAL = {
    "ZLIB::ZLIB": ["zlib"],
    "PkgConfig::MARIADB": ["MariaDB Connector/C"],
    "PkgConfig::AUDIO_DECODERS": ["libsndfile", "libmpg123", "FFmpeg"],
    "PkgConfig::OGG_VORBIS": ["libvorbis"],
    "PkgConfig::PULSE": ["libpulse"],
    "PkgConfig::ALSA": ["ALSA"],
    "PkgConfig::TAGLIB": ["TagLib"],
    "PkgConfig::CURL": ["libcurl"],
    "Qt6::Concurrent": ["Qt Concurrent"],
    "Qt6::DBus": ["Qt D-Bus"],
}
# What every library links (the table's introduction says so) or the system gives: never named.
UNNAMED = {"Qt6::Core", "Qt6::Gui", "Qt6::Widgets", "Threads::Threads", "dl"}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)


def read_graph(path):
    """{library: {"links": [...], "interface": [...], "sources": [...]}} with the prefix dropped."""
    graph = {}
    for line in path.read_text(encoding="utf-8").splitlines():
        if not line:
            continue
        target, kind, value = line.split("\t")
        items = [v for v in value.split(";") if v]
        graph.setdefault(target.removeprefix(PREFIX), {})[kind] = items
    return graph


def resolve(items, libraries, keep_link_only):
    """Libraries and outside targets of a link list, generator expressions evaluated as CMake does."""
    found_libraries, found_outside = [], []
    for item in items:
        m = re.fullmatch(r"\$<LINK_ONLY:(.+)>", item)
        if m:
            if not keep_link_only:
                continue
            item = m.group(1)
        m = re.fullmatch(r"\$<TARGET_NAME_IF_EXISTS:(.+)>", item)
        if m:
            item = m.group(1)
            if item.removeprefix(PREFIX) not in libraries:
                continue
        if item.startswith("$<"):
            raise SystemExit(f"check-library-table: cannot read the link item {item}")
        if item.startswith(PREFIX):
            name = item.removeprefix(PREFIX)
            if name in libraries and name not in found_libraries:
                found_libraries.append(name)
        elif item not in found_outside:
            found_outside.append(item)
    return found_libraries, found_outside


def closure(start, edges):
    seen, todo = set(), list(start)
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(edges[n])
    return seen


def split_top_level(text):
    """The parts of text between commas outside parentheses."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return [p.strip() for p in parts if p.strip()]


def read_table():
    """[(library, [what it builds on])] in the table's order, and the line of each row."""
    lines = TABLE.read_text(encoding="utf-8").splitlines()
    try:
        start = lines.index(TABLE_HEADING)
    except ValueError:
        raise SystemExit(f"check-library-table: {TABLE} has no heading {TABLE_HEADING!r}")
    rows, row_lines, started = [], {}, False
    for number, line in enumerate(lines[start + 1:], start + 2):
        if not line.startswith("|"):
            if started:
                break
            continue
        started = True
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip().strip("|"))]
        if len(cells) != 3 or cells[0].startswith("library") or set(cells[0]) <= set("-"):
            continue
        m = re.match(r"`([^`]+)`", cells[0])
        if not m:
            raise SystemExit(f"check-library-table: {TABLE.name}:{number}: a row without a `library`")
        name = m.group(1)
        parts = [re.sub(r"\s*\(.*\)$", "", p).strip("`") for p in split_top_level(cells[2])]
        rows.append((name, parts))
        row_lines[name] = number
    return rows, row_lines


def owner_of_files(graph, build_folder):
    """The library of each source file of the tree (not those the build generates)."""
    owner = {}
    for name, props in graph.items():
        for source in props.get("sources", []):
            path = Path(source).resolve()
            if path.suffix in (".h", ".cpp") and ROOT in path.parents and build_folder not in path.parents:
                owner[path] = name
    return owner


def includes_of(path):
    """(line, resolved path) of each quoted include that names a file of the tree."""
    text = path.read_text(encoding="utf-8", errors="replace")
    found = []
    for m in INCLUDE.finditer(text):
        for base in (ROOT, path.parent):
            candidate = (base / m.group(1)).resolve()
            if candidate.is_file():
                found.append((text.count("\n", 0, m.start()) + 1, candidate))
                break
    return found


def include_cycles(files, edges):
    """The strongly connected groups of more than one file (or a file that includes itself)."""
    index, low, stack, on_stack, groups, counter = {}, {}, [], set(), [], [0]
    sys.setrecursionlimit(max(10000, 4 * len(files)))

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1 or v in edges.get(v, ()):
                groups.append(sorted(group))

    for f in sorted(files):
        if f not in index:
            visit(f)
    return groups


def main(argv):
    graph_path = Path(argv[1]) if len(argv) > 1 else ROOT / "build" / "Debug" / "library-graph.txt"
    if not graph_path.is_file():
        raise SystemExit(f"check-library-table: no {graph_path}: configure the build first (tools/build.sh)")
    graph = read_graph(graph_path)
    libraries = set(graph)
    links, outside, public_links, public_outside = {}, {}, {}, {}
    for name, props in graph.items():
        links[name], outside[name] = resolve(props.get("links", []), libraries, True)
        public_links[name], public_outside[name] = resolve(props.get("interface", []), libraries, False)

    problems = []
    for name in sorted(libraries):
        for target in outside[name]:
            if target not in EXTERNAL and target not in UNNAMED:
                problems.append(f"{name} links {target}, which tools/check-library-table.py does not name "
                                "(add it to EXTERNAL there and to the table)")

    # What each library builds on: what it links minus what it reaches through another it links.
    reach = {name: closure(links[name], links) for name in libraries}
    for name in sorted(libraries):
        if name in reach[name]:
            problems.append(f"{name} links itself through others: a cycle of libraries")
    builds_on = {}
    for name in libraries:
        through = set()
        for other in links[name]:
            through |= reach[other]
        own = [lib for lib in links[name] if lib not in through]
        handed_on = set()
        for lib in closure(links[name], public_links):
            handed_on |= set(public_outside[lib])
        named = []
        for target in outside[name]:
            if target in EXTERNAL and target not in handed_on:
                named += EXTERNAL[target]
        builds_on[name] = (own, named)

    rows, row_lines = read_table()
    where = f"{TABLE.relative_to(ROOT)}"
    table = dict(rows)
    for name in sorted(libraries - set(table)):
        problems.append(f"{where}: no row for the library {name} (builds on {', '.join(builds_on[name][0] + builds_on[name][1])})")
    for name in sorted(set(table) - libraries):
        problems.append(f"{where}:{row_lines[name]}: the row {name} is no library of the build")
    position = {name: i for i, (name, _) in enumerate(rows)}
    for name, said in rows:
        if name not in libraries:
            continue
        own, named = builds_on[name]
        said_libraries = [p for p in said if p in libraries or p in table]
        said_outside = [p for p in said if p not in said_libraries]
        line = f"{where}:{row_lines[name]}: {name}"
        for lib in own:
            if lib not in said_libraries:
                problems.append(f"{line} builds on {lib}, which its row does not say")
        for lib in said_libraries:
            if lib not in own:
                why = "it reaches it through another" if lib in reach[name] else "it does not link it"
                problems.append(f"{line}: its row says it builds on {lib}, but {why}")
        for ext in named:
            if ext not in said_outside:
                problems.append(f"{line} links {ext}, which its row does not say")
        for ext in said_outside:
            if ext not in named:
                problems.append(f"{line}: its row names {ext!r}, which it does not link itself")
        for lib in sorted(reach[name]):
            if lib in position and position[lib] > position[name]:
                problems.append(f"{line} stands above {lib}, which it builds on (the table is lowest first)")

    # The code's own arrows: a file of a library includes a header of a library it does not link.
    owner = owner_of_files(graph, graph_path.resolve().parent)
    edges, across, against = {}, 0, {}
    for path, name in sorted(owner.items()):
        for line_number, header in includes_of(path):
            edges.setdefault(path, []).append(header)
            other = owner.get(header)
            if other is None or other == name:
                continue
            across += 1
            if other not in reach[name]:
                against.setdefault((name, other), []).append(f"{path.relative_to(ROOT)}:{line_number}")
    for (name, other), places in sorted(against.items()):
        problems.append(f"{name} includes a header of {other}, which it does not link: "
                        + ", ".join(places[:3]) + (f" and {len(places) - 3} more" if len(places) > 3 else ""))
    cycles = include_cycles(set(owner), edges)
    for group in cycles:
        problems.append("an include cycle: " + " -> ".join(str(p.relative_to(ROOT)) for p in group))

    if problems:
        for p in problems:
            print(p)
        print(f"check-library-table: {len(problems)} difference(s) between {where}, the build and the includes")
        return 1
    print(f"check-library-table: {len(libraries)} libraries as the table says, {len(owner)} files, "
          f"{across} includes across libraries, none against the links, no include cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
