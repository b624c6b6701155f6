#!/usr/bin/env python3
"""Writes the shipped maps (maps/*.json) and the copy built into the program
(sim/maps/embedded_maps.cpp). Run from anywhere: python3 maps/generate_maps.py

Terrain is drawn on build tiles: cliffs (not walkable), ramps (walkable, not
buildable) and round rock outcrops drawn on walk tiles. Main bases sit on a
plateau of high ground closed by cliffs with one ramp, which belongs to the low
ground below it, as ladder maps are made: from the low ground a unit does not
see up onto the plateau, and a ranged unit below misses nearly half its shots
at units above. Every base has 8 mineral fields of 1500 and one geyser of 5000,
three tiles from its town hall as in the game.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class Layout:
    def __init__(self, name, width, height):
        self.name, self.w, self.h = name, width, height
        self.walk = [[True] * (width * 4) for _ in range(height * 4)]
        self.build = [[True] * width for _ in range(height)]
        self.level = [[0] * (width * 4) for _ in range(height * 4)]  # 0 low, 1 high, 2 very high
        self.cover = [[False] * (width * 4) for _ in range(height * 4)]
        self.starts, self.minerals, self.geysers = [], [], []

    def raise_ground(self, x0, y0, x1, y1, level=1):  # build tiles, inclusive
        for ty in range(max(0, y0), min(self.h, y1 + 1)):
            for tx in range(max(0, x0), min(self.w, x1 + 1)):
                for wy in range(ty * 4, ty * 4 + 4):
                    for wx in range(tx * 4, tx * 4 + 4):
                        self.level[wy][wx] = level

    def trees(self, cx, cy, radius):  # cover, centre and radius in build tiles
        for wy in range(self.h * 4):
            for wx in range(self.w * 4):
                if math.hypot((wx + 0.5) / 4 - cx, (wy + 0.5) / 4 - cy) <= radius:
                    self.cover[wy][wx] = True

    def cliff(self, x0, y0, x1, y1):  # build tiles, inclusive
        for ty in range(max(0, y0), min(self.h, y1 + 1)):
            for tx in range(max(0, x0), min(self.w, x1 + 1)):
                self.build[ty][tx] = False
                for wy in range(ty * 4, ty * 4 + 4):
                    for wx in range(tx * 4, tx * 4 + 4):
                        self.walk[wy][wx] = False

    def ramp(self, x0, y0, x1, y1):
        for ty in range(y0, y1 + 1):
            for tx in range(x0, x1 + 1):
                self.build[ty][tx] = False
                for wy in range(ty * 4, ty * 4 + 4):
                    for wx in range(tx * 4, tx * 4 + 4):
                        self.walk[wy][wx] = True
                        self.level[wy][wx] = 0  # a ramp belongs to the ground below

    def rocks(self, cx, cy, radius):  # centre and radius in build tiles
        for wy in range(self.h * 4):
            for wx in range(self.w * 4):
                if math.hypot((wx + 0.5) / 4 - cx, (wy + 0.5) / 4 - cy) <= radius:
                    self.walk[wy][wx] = False
                    self.build[wy // 4][wx // 4] = False

    def base(self, cc, minerals_side, geyser_side, start):
        x, y = cc
        if minerals_side == "left":
            for i, my in enumerate(range(y - 2, y + 6)):
                self.minerals.append([x - 6 if i in (0, 7) else x - 5, my, 1500])
        else:
            for i, my in enumerate(range(y - 2, y + 6)):
                self.minerals.append([x + 8 if i in (0, 7) else x + 7, my, 1500])
        self.geysers.append([x, y - 5, 5000] if geyser_side == "top" else [x, y + 6, 5000])
        if start:
            self.starts.append([x, y])

    def mirror_x(self, t, size):
        return self.w - t - size

    def mirror_y(self, t, size):
        return self.h - t - size

    def to_json(self):
        def runs_of(row, chars):
            out, i = [], 0
            while i < len(row):
                j = i
                while j < len(row) and row[j] == row[i]:
                    j += 1
                ch = chars[int(row[i])]
                out.append(ch if j - i == 1 else f"{j - i}{ch}")
                i = j
            return "".join(out)

        def runs(row, yes, no):
            return runs_of(row, no + yes)

        doc = {
            "name": self.name,
            "width": self.w,
            "height": self.h,
            "startLocations": self.starts,
            "minerals": self.minerals,
            "geysers": self.geysers,
            "walk": [runs(r, ".", "#") for r in self.walk],
            "build": [runs(r, ".", "x") for r in self.build],
        }
        if any(any(r) for r in self.level):
            doc["levels"] = [runs_of(r, ".hv") for r in self.level]
        if any(any(r) for r in self.cover):
            doc["cover"] = [runs(r, "c", ".") for r in self.cover]
        lines = ["{"]
        keys = list(doc)
        for k, key in enumerate(keys):
            value = doc[key]
            end = "," if k + 1 < len(keys) else ""
            if isinstance(value, list) and value and isinstance(value[0], (list, str)):
                lines.append(f'  "{key}": [')
                for i, item in enumerate(value):
                    lines.append("    " + json.dumps(item, separators=(", ", ": ")) + ("," if i + 1 < len(value) else ""))
                lines.append("  ]" + end)
            else:
                lines.append(f'  "{key}": ' + json.dumps(value) + end)
        lines.append("}")
        return "\n".join(lines) + "\n"


class Mirror:
    """One copy of a map's repeated part: build-tile coordinates mirrored across the map's
    vertical middle when fx, across its horizontal middle when fy (both: turned half a turn)."""

    def __init__(self, layout, fx, fy):
        self.layout, self.fx, self.fy = layout, fx, fy

    def x(self, x, size=1):  # the left column of something size tiles wide
        return self.layout.mirror_x(x, size) if self.fx else x

    def y(self, y, size=1):
        return self.layout.mirror_y(y, size) if self.fy else y

    def box(self, draw, x0, y0, x1, y1):  # draws the mirrored box (inclusive) with draw
        X, Y = self.x, self.y
        draw(min(X(x0), X(x1)), min(Y(y0), Y(y1)), max(X(x0), X(x1)), max(Y(y0), Y(y1)))


def twin_plateaus():
    m = Layout("Twin Plateaus", 96, 96)
    # Two rotated copies of one half: main on a plateau, ramp down to the natural.
    for flip in (False, True):
        box = Mirror(m, flip, flip).box
        box(m.raise_ground, 0, 0, 32, 27)  # the main's plateau, its cliffs included
        box(m.cliff, 31, 0, 32, 27)        # east edge of the main
        box(m.cliff, 0, 26, 32, 27)        # south edge
        box(m.ramp, 22, 26, 25, 27)        # the main's ramp, down to the natural
        box(m.cliff, 0, 50, 14, 51)        # a ledge west of the natural
        box(m.cliff, 40, 14, 41, 30)       # a ridge between the main and the open north
    m.rocks(48, 48, 4.5)
    m.rocks(34, 62, 3)
    m.rocks(62, 34, 3)
    m.rocks(20, 70, 2.5)
    m.rocks(76, 26, 2.5)
    # Bases: mains (start locations), naturals, two open bases.
    m.base((9, 10), "left", "top", True)
    m.base((m.mirror_x(9, 4), m.mirror_y(10, 3)), "right", "bottom", True)
    m.base((22, 37), "left", "bottom", False)
    m.base((m.mirror_x(22, 4), m.mirror_y(37, 3)), "right", "top", False)
    m.base((74, 9), "right", "bottom", False)
    m.base((m.mirror_x(74, 4), m.mirror_y(9, 3)), "left", "top", False)
    return m


def four_corners():
    m = Layout("Four Corners", 128, 128)
    for fx in (False, True):
        for fy in (False, True):
            mirror = Mirror(m, fx, fy)
            X, Y, box = mirror.x, mirror.y, mirror.box
            box(m.raise_ground, 0, 0, 31, 26)  # the main's plateau
            box(m.cliff, 30, 0, 31, 26)
            box(m.cliff, 0, 25, 31, 26)
            box(m.ramp, 24, 25, 27, 26)
            box(m.cliff, 44, 30, 45, 44)
            box(m.cliff, 30, 44, 45, 45)
            m.rocks(64 + (-18 if fx else 18), 64 + (-18 if fy else 18), 3)
            cx, cy = 9, 10
            side = "right" if fx else "left"
            gside = "bottom" if fy else "top"
            m.base((X(cx, 4), Y(cy, 3)), side, gside, True)
            m.base((X(21, 4), Y(36, 3)), side, "top" if fy else "bottom", False)
    m.rocks(64, 64, 6)
    # Order the start locations clockwise from the top left.
    order = sorted(m.starts, key=lambda s: (s[1] > 64, s[0] > 64 if s[1] < 64 else s[0] < 64))
    m.starts = order
    return m


def broken_ridge():
    """Two players at 128 x 128, the size of real ladder maps: each main on a plateau with one ramp
    down to its natural, the natural closed by cliffs but for one choke towards the centre, two
    more bases on the low ground, rocks and trees about the middle. Player 2's half is player 1's
    turned half a turn."""
    m = Layout("Broken Ridge", 128, 128)
    for flip in (False, True):
        mirror = Mirror(m, flip, flip)
        X, Y, box = mirror.x, mirror.y, mirror.box
        box(m.raise_ground, 0, 0, 33, 29)  # the main's plateau
        box(m.cliff, 32, 0, 33, 29)        # its east edge
        box(m.cliff, 0, 28, 33, 29)        # its south edge
        box(m.ramp, 26, 28, 29, 29)        # the ramp down to the natural
        box(m.cliff, 36, 30, 37, 55)       # the natural's east wall
        box(m.cliff, 0, 54, 30, 55)        # its south wall: the choke is x 31..35
        box(m.cliff, 44, 16, 45, 34)       # a ridge east of the natural's wall
        box(m.cliff, 44, 0, 45, 8)
        m.base((X(9, 4), Y(10, 3)), "right" if flip else "left", "bottom" if flip else "top", True)
        m.base((X(24, 4), Y(40, 3)), "right" if flip else "left", "top" if flip else "bottom", False)
        m.base((X(8, 4), Y(72, 3)), "right" if flip else "left", "bottom" if flip else "top", False)
        m.base((X(62, 4), Y(8, 3)), "left" if flip else "right", "top" if flip else "bottom", False)
        m.rocks(m.w - 40 if flip else 40, m.h - 88 if flip else 88, 3)
        m.trees(m.w - 50 if flip else 50, m.h - 62 if flip else 62, 2.5)
    m.rocks(64, 64, 6)
    return m


def write(layout, filename):
    text = layout.to_json()
    with open(os.path.join(HERE, filename), "w") as f:
        f.write(text)
    return text


def main():
    maps = [
        (twin_plateaus(), "twin_plateaus.json"),
        (four_corners(), "four_corners.json"),
        (broken_ridge(), "broken_ridge.json"),
    ]
    texts = [(m.name, write(m, f)) for m, f in maps]
    out = [
        "// Generated by maps/generate_maps.py from maps/*.json: do not edit.",
        "// The maps every build carries; the first is the default match's.",
        "",
        '#include "sim/maps/map_format.h"',
        "",
        "namespace sim::maps {",
        "",
        "const std::vector<EmbeddedMap>& embeddedMaps() {",
        "  static const std::vector<EmbeddedMap> maps = {",
    ]
    for name, text in texts:
        out.append(f'      {{"{name}", R"MAP({text})MAP"}},')
    out += ["  };", "  return maps;", "}", "", "}  // namespace sim::maps", ""]
    with open(os.path.join(ROOT, "sim", "maps", "embedded_maps.cpp"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
