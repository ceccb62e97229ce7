# SPDX-License-Identifier: GPL-2.0-or-later
# The application icon is a self-contained SVG: well-formed, square, and drawn only with
# shapes of its own (no embedded or linked picture, no script).
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
root = ET.parse(sys.argv[1]).getroot()
problems = []
if root.tag != SVG + "svg":
    problems.append("the root element is not <svg>")
box = root.get("viewBox", "").split()
if len(box) != 4 or box[2] != box[3]:
    problems.append("the viewBox is not square: %r" % root.get("viewBox"))
for element in root.iter():
    name = element.tag.replace(SVG, "")
    if name in ("image", "script", "foreignObject", "use"):
        problems.append("<%s> in the icon" % name)
    for key, value in element.attrib.items():
        if key.endswith("href") or "url(" in value and not value.startswith("url(#"):
            problems.append("%s=%r refers outside the icon" % (key, value))
for p in problems:
    print("FAIL:", p, file=sys.stderr)
sys.exit(1 if problems else 0)
