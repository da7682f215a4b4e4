#!/usr/bin/python3
"""Makes the application's six static typefaces from the pinned variable font.

Each face is instanced at its weight and width from the latin and the
latin-ext subsets, the two instances merged into one font, the digits mapped
to their tabular forms (the UI toolkit cannot switch the "tnum" feature on),
and the names set. The faces are written as TTF files and as a C++ source of
byte arrays that the program embeds. The licence texts kept beside the
programs must be the packages' own: the build stops when they differ.
"""
import argparse
import hashlib
import io
import sys
import tarfile

from fontTools import merge
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

# slot, file name, family, style, weight, width
FACES = [
    (0, "Archivo-Regular.ttf", "Archivo", "Regular", 400, 100),
    (1, "Archivo-Medium.ttf", "Archivo", "Medium", 500, 100),
    (2, "Archivo-SemiBold.ttf", "Archivo", "SemiBold", 600, 100),
    (3, "Archivo-Bold.ttf", "Archivo", "Bold", 700, 100),
    (4, "Archivo-ExtraBold.ttf", "Archivo", "ExtraBold", 800, 100),
    (5, "ArchivoExpanded-ExtraBold.ttf", "Archivo Expanded", "ExtraBold", 800, 125),
]
SUBSETS = ["latin", "latin-ext"]
ARCHIVO = "@fontsource-variable/archivo"
POPPINS = "@fontsource/poppins"


def fail(message):
    print("make_typefaces: " + message, file=sys.stderr)
    sys.exit(1)


def read_lock(path):
    pins = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        package, version, digest = line.split()
        pins[package] = (version, digest)
    return pins


def tarball(packages_dir, package, pins):
    version, digest = pins[package]
    name = package.lstrip("@").replace("/", "-") + "-" + version + ".tgz"
    path = packages_dir + "/" + name
    try:
        data = open(path, "rb").read()
    except OSError:
        fail(path + " is missing: run scripts/setup")
    actual = hashlib.sha256(data).hexdigest()
    if actual != digest:
        fail("%s has SHA-256 %s, expected %s" % (path, actual, digest))
    return tarfile.open(fileobj=io.BytesIO(data), mode="r:gz")


def member(archive, name):
    try:
        return archive.extractfile("package/" + name).read()
    except KeyError:
        fail("the package has no " + name)


def licence_text(package_licence):
    """The rights-holder line (the first copyright statement of the package's
    first line, which repeats it once per file), then the licence itself."""
    text = package_licence.decode("utf-8").replace("\r\n", "\n")
    first, rest = text.split("\n", 1)
    end = first.find(")")
    if not first.startswith("Copyright ") or end < 0:
        fail("the licence does not start with its rights-holder line")
    return (first[: end + 1] + "\n" + rest).encode("utf-8")


def tabular_digits(font):
    """Points the cmap entries of the digits at their "tnum" alternates."""
    if "GSUB" not in font:
        return
    table = font["GSUB"].table
    mapping = {}
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag != "tnum":
            continue
        for index in record.Feature.LookupListIndex:
            lookup = table.LookupList.Lookup[index]
            for sub in lookup.SubTable:
                if lookup.LookupType == 7:
                    sub = sub.ExtSubTable
                if hasattr(sub, "mapping"):
                    mapping.update(sub.mapping)
    if not mapping:
        return
    for cmap in font["cmap"].tables:
        for code, glyph in list(cmap.cmap.items()):
            if chr(code).isdigit() and glyph in mapping:
                cmap.cmap[code] = mapping[glyph]


def add_right_arrow(font):
    """The package has the up and down arrows but not "→", which the texts
    use: it is the up arrow turned a quarter clockwise, its shaft at half the
    capital height (the texts set it between capitals), with the up arrow's
    side bearings."""
    cmap = font.getBestCmap()
    if 0x2192 in cmap or 0x2191 not in cmap:
        return
    glyf, hmtx = font["glyf"], font["hmtx"]
    up = cmap[0x2191]
    source = glyf[up]
    source.recalcBounds(glyf)
    advance, lsb = hmtx[up]
    rsb = advance - lsb - (source.xMax - source.xMin)
    middle = getattr(font["OS/2"], "sCapHeight", 0) / 2 or (source.yMin + source.yMax) / 2
    # (x, y) -> (y, -x), then moved so the arrow starts at the up arrow's
    # left bearing and its shaft sits at that middle.
    dx = lsb - source.yMin
    dy = middle + (source.xMin + source.xMax) / 2
    pen = TTGlyphPen(None)
    source.draw(TransformPen(pen, (0, -1, 1, 0, dx, dy)), glyf)
    name = "uni2192"
    glyf[name] = pen.glyph()
    font.setGlyphOrder(font.getGlyphOrder() + [name])
    hmtx[name] = (int(round(lsb + (source.yMax - source.yMin) + rsb)), lsb)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[0x2192] = name


def text_characters(path):
    """Every character of the French and English texts of the text table
    (escapes: \\n line feed, \\t tab, \\\\ backslash)."""
    characters = set()
    for line in open(path, encoding="utf-8"):
        if line.startswith("#"):
            continue
        columns = line.rstrip("\n").split("\t")
        for text in columns[3:5]:
            i = 0
            while i < len(text):
                if text[i] == "\\" and i + 1 < len(text) and text[i + 1] in "nt\\":
                    if text[i + 1] == "\\":
                        characters.add("\\")
                    i += 2
                    continue
                characters.add(text[i])
                i += 1
    return characters


def set_names(font, family, style, weight):
    names = font["name"]
    full = family + " " + style
    postscript = (family + "-" + style).replace(" ", "")
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 25):
            names.removeNames(nameID=record.nameID)
    for name_id, value in ((1, full if style not in ("Regular", "Bold") else family),
                           (2, style if style in ("Regular", "Bold") else "Regular"),
                           (3, postscript + "-nexory"),
                           (4, full), (6, postscript), (16, family), (17, style)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    font["OS/2"].usWeightClass = weight


def make_face(archive, weight, width, family, style):
    parts = []
    for subset in SUBSETS:
        data = member(archive, "files/archivo-%s-standard-normal.woff2" % subset)
        variable = TTFont(io.BytesIO(data))
        static = instancer.instantiateVariableFont(variable, {"wght": weight, "wdth": width})
        static.flavor = None
        tabular_digits(static)
        buffer = io.BytesIO()
        static.save(buffer)
        buffer.seek(0)
        parts.append(buffer)
    font = merge.Merger().merge(parts)
    add_right_arrow(font)
    set_names(font, family, style, weight)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def write_source(path, faces):
    lines = ["// Made by tools/typefaces/make_typefaces.py from the pinned Archivo package.",
             "#include <cstddef>", "",
             "namespace torva::nexory::resources {", ""]
    for slot, _, _, _, _, _ in FACES:
        data = faces[slot]
        lines.append("extern const unsigned char typefaceData%d[];" % slot)
        lines.append("const unsigned char typefaceData%d[] = {" % slot)
        for start in range(0, len(data), 24):
            lines.append("".join("%d," % b for b in data[start:start + 24]))
        lines.append("};")
        lines.append("extern const std::size_t typefaceSize%d;" % slot)
        lines.append("const std::size_t typefaceSize%d = %d;" % (slot, len(data)))
        lines.append("")
    lines.append("}  // namespace torva::nexory::resources")
    text = "\n".join(lines) + "\n"
    try:
        if open(path, encoding="ascii").read() == text:
            return
    except OSError:
        pass
    with open(path + ".new", "w", encoding="ascii") as f:
        f.write(text)
    import os
    os.replace(path + ".new", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lock", required=True)
    parser.add_argument("--packages", required=True)
    parser.add_argument("--source", required=True, help="C++ source to write")
    parser.add_argument("--faces", required=True, help="folder for the TTF files")
    parser.add_argument("--archivo-licence", required=True)
    parser.add_argument("--poppins-licence", required=True)
    parser.add_argument("--texts", required=True, help="the text table whose characters every face needs")
    args = parser.parse_args()

    pins = read_lock(args.lock)
    archivo = tarball(args.packages, ARCHIVO, pins)
    poppins = tarball(args.packages, POPPINS, pins)
    for package_archive, kept in ((archivo, args.archivo_licence), (poppins, args.poppins_licence)):
        expected = licence_text(member(package_archive, "LICENSE"))
        if open(kept, "rb").read() != expected:
            fail(kept + " is not the package's licence text")

    needed = text_characters(args.texts)
    faces = {}
    for slot, file_name, family, style, weight, width in FACES:
        faces[slot] = make_face(archivo, weight, width, family, style)
        cmap = TTFont(io.BytesIO(faces[slot])).getBestCmap()
        missing = sorted("U+%04X" % ord(c) for c in needed if ord(c) not in cmap)
        if missing:
            fail("%s has no glyph for %s, which the texts use" % (file_name, " ".join(missing)))
        with open(args.faces + "/" + file_name, "wb") as f:
            f.write(faces[slot])
    write_source(args.source, faces)


if __name__ == "__main__":
    main()
