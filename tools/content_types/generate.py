#!/usr/bin/env python3
"""Writes src/staticfiles/extension_table.cpp, the extension table of the static-file stage.

The extensions come from extensions.txt beside this script, in its order. A row that carries its
own content type there keeps it. Every other row takes the type, without parameters, from the
first of these sources that knows the extension:
  1. Debian's media-types (/etc/mime.types): the first line that lists the extension;
  2. freedesktop.org's shared MIME database (/usr/share/mime/packages/freedesktop.org.xml): the
     first glob pattern "*.ext" that names it;
and "application/octet-stream" where neither does.

Matching ignores ASCII letter case, as the table does and as the shared MIME database's globs
do by default. Entries that cannot name a row are skipped: a media-types extension that holds a
"." (pcf.Z), and glob patterns that are not a plain "*.ext" (*.tar.gz, *.[1-9], README*, core),
or that are marked case-sensitive: such a glob names one spelling only, while a row serves every
spelling of its extension.

The program never reads these files: this script is run by hand when the input changes, and its
output is committed. It is not part of the build.

Usage: generate.py [--mime-types PATH] [--shared-mime-info PATH] [--output PATH]
"""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
INPUT = os.path.join(HERE, "extensions.txt")
OUTPUT = os.path.join(ROOT, "src", "staticfiles", "extension_table.cpp")
MIME_TYPES = "/etc/mime.types"
SHARED_MIME_INFO = "/usr/share/mime/packages/freedesktop.org.xml"
SHARED_MIME_NAMESPACE = "{http://www.freedesktop.org/standards/shared-mime-info}"
OCTET_STREAM = "application/octet-stream"
ROW_COUNT = 378

# A plain glob: "*." and an extension without a further ".", a separator or a glob character.
PLAIN_GLOB = re.compile(r"\*\.([^*?\[\]./\\]+)")
EXTENSION = re.compile(r"\.[^./\\\s]+")


def fail(message):
    sys.exit(f"generate.py: {message}")


def without_parameters(media_type):
    return media_type.split(";", 1)[0].strip()


def read_rows(path):
    """[(extension, listed type or None)] in the file's order."""
    rows = []
    seen = set()
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) > 2 or not EXTENSION.fullmatch(fields[0]):
                fail(f"{path}:{number}: expected an extension and perhaps a content type")
            if fields[0].lower() in seen:
                fail(f"{path}:{number}: {fields[0]} again (extensions compare ignoring case)")
            seen.add(fields[0].lower())
            rows.append((fields[0], fields[1] if len(fields) == 2 else None))
    if len(rows) != ROW_COUNT:
        fail(f"{path}: {len(rows)} rows, not {ROW_COUNT}")
    return rows


def read_mime_types(path):
    """{lower-case extension without ".": [(spelling, type)]} in the file's order."""
    entries = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.split("#", 1)[0].split()
            for extension in fields[1:]:
                if "." not in extension:
                    entries.setdefault(extension.lower(), []).append((extension, without_parameters(fields[0])))
    return entries


def read_shared_mime_info(path):
    """{lower-case extension without ".": [(spelling, type)]} in the file's order."""
    entries = {}
    root = ElementTree.parse(path).getroot()
    for mime_type in root.iter(SHARED_MIME_NAMESPACE + "mime-type"):
        for glob in mime_type.findall(SHARED_MIME_NAMESPACE + "glob"):
            plain = PLAIN_GLOB.fullmatch(glob.get("pattern", ""))
            if plain and glob.get("case-sensitive") != "true":
                extension = plain.group(1)
                entries.setdefault(extension.lower(), []).append((extension, without_parameters(mime_type.get("type"))))
    return entries


def package_version(name):
    try:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True, check=False)
    except OSError:
        return None
    return result.stdout.strip() or None


def build_table(rows, mime_types, shared_mime_info):
    """[(extension, type, source)] and the notes on rows whose match differed in letter case."""
    table = []
    case_notes = []
    for extension, listed in rows:
        key = extension[1:].lower()
        if listed is not None:
            table.append((extension, listed, "Listed"))
            continue
        for source, entries in (("MediaTypes", mime_types), ("SharedMimeInfo", shared_mime_info)):
            if key in entries:
                spelling, media_type = entries[key][0]
                table.append((extension, media_type, source))
                if spelling != extension[1:]:
                    case_notes.append(f"{extension}: {source} lists it as .{spelling}")
                break
        else:
            table.append((extension, OCTET_STREAM, "None"))
            if extension[1:] != key:
                case_notes.append(f"{extension}: no source lists it in any case")
    return table, case_notes


def render(table, versions):
    known = ", ".join(f"{name} {version}" for name, version in versions.items() if version)
    width_extension = max(len(extension) for extension, _, _ in table) + 3
    width_type = max(len(media_type) for _, media_type, _ in table) + 3
    out = [
        "// Generated by tools/content_types/generate.py from tools/content_types/extensions.txt,",
        "// /etc/mime.types and /usr/share/mime/packages/freedesktop.org.xml"
        + (f"\n// ({known})." if known else "."),
        "// Do not edit: change the input and run the script again.",
        "",
        '#include "staticfiles/extension_table.h"',
        "",
        "#include <array>",
        "",
        "namespace Orvane::StaticFiles {",
        "",
        "namespace {",
        "",
        "using enum ContentTypeSource;",
        "",
        "// clang-format off",
        "constexpr std::array<ExtensionRow, kExtensionRowCount> kRows{{",
    ]
    for extension, media_type, source in table:
        out.append(f'    {{{(chr(34) + extension + chr(34) + ",").ljust(width_extension)}'
                   f'{(chr(34) + media_type + chr(34) + ",").ljust(width_type)}{source}}},')
    out += [
        "}};",
        "// clang-format on",
        "",
        "}  // namespace",
        "",
        "std::span<const ExtensionRow, kExtensionRowCount> ExtensionRows() noexcept { return kRows; }",
        "",
        "}  // namespace Orvane::StaticFiles",
        "",
    ]
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--mime-types", default=MIME_TYPES)
    parser.add_argument("--shared-mime-info", default=SHARED_MIME_INFO)
    parser.add_argument("--output", default=OUTPUT)
    args = parser.parse_args()

    for path, package in ((args.mime_types, "media-types"), (args.shared_mime_info, "shared-mime-info")):
        if not os.path.isfile(path):
            fail(f"{path} is missing: install Debian's package {package} (apt-get install {package}); "
                 "the table is not written without it")

    rows = read_rows(INPUT)
    table, case_notes = build_table(rows, read_mime_types(args.mime_types),
                                    read_shared_mime_info(args.shared_mime_info))
    versions = {"media-types": package_version("media-types"),
                "shared-mime-info": package_version("shared-mime-info")}
    with open(args.output, "w", encoding="utf-8", newline="\n") as output:
        output.write(render(table, versions))

    counts = {}
    for _, _, source in table:
        counts[source] = counts.get(source, 0) + 1
    print(f"wrote {args.output}: " + ", ".join(f"{source} {count}" for source, count in counts.items()))
    for note in case_notes:
        print(f"letter case: {note}")


if __name__ == "__main__":
    main()
