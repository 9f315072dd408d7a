#!/usr/bin/env python3
"""Writes the 20 factory arpeggiator patterns into resources/patterns as ".tlpat" files.

The files have exactly the layout the instrument's own pattern writer produces (an XML declaration,
CR LF line ends, attributes wrapped once a line passes 60 characters), so a factory pattern saved
again by the user compares equal. Each pattern lists one cycle of volume, octave and density values;
the 32 steps repeat that cycle. Deterministic.
"""

import os
import struct
import sys

ROOT_TAG = "Corvantis.Tessellon_Pattern"
LINE_WRAP = 60
NL = "\r\n"

# name, sequencerLength, mode, stepLength, volumes, octave indices, densities (each a cycle).
# Volumes are MIDI-style levels out of 127, stored as the engine's float would store them.
PATTERNS = [
    ("Analog Clock", 16, 4, 13, [127, 70, 96, 70, 112, 70, 96, 70], [0, 0, 1, 0, 0, -1, 1, 0, 0, 0, 1, 0, 0, -1, 0, 1], [0]),
    ("Analog Ladder", 8, 4, 13, [127, 88, 100, 88, 115, 88, 100, 76], [-1, -1, 0, 0, 1, 1, 2, 0], [0]),
    ("Binary Blossom", 8, 4, 10, [127, 64, 96, 64, 110, 80, 96, 72], [0, 1, 0, 1, -1, 0, 1, 2], [0, 1, 0, 2, 0, 1, 0, 3]),
    ("Chromatic Drift", 4, 4, 10, [120, 84, 100, 92], [0, 0, 1, -1], [0]),
    ("Floating Glass", 8, 4, 13, [96, 70, 110, 80, 127, 70, 90, 60], [1, 2, 1, 0, 1, 2, 2, 1], [0]),
    ("Grid Runner", 16, 4, 13, [127, 90, 100, 90] * 3 + [127, 110, 100, 80], [0, 0, 1, 0, -1, 0, 1, 1, 0, 0, 1, 0, -1, 0, 2, 1], [0]),
    ("Horizon Move", 32, 4, 13, [127, 80, 96, 80, 112, 80, 96, 64] * 3 + [127, 100, 110, 100, 120, 110, 100, 90],
     [0] * 8 + [1] * 8 + [0, 0, 1, 1, 2, 2, 1, 1] + [-1, 0, -1, 0, 0, 1, 0, 1], [0]),
    ("Neon Cascade", 16, 4, 10, [127, 100, 84, 70, 120, 96, 80, 64, 127, 100, 84, 70, 112, 90, 76, 60],
     [2, 1, 1, 0, 2, 1, 0, 0, 1, 1, 0, -1, 1, 0, 0, -1], [0]),
    ("Pixel Bounce", 8, 4, 13, [127, 64, 127, 64, 110, 80, 110, 80], [0, 1, 0, 1, 0, 2, 0, 1], [0]),
    ("Polysix Bounce", 16, 4, 13, [127, 76, 100, 76, 120, 76, 100, 90, 127, 76, 100, 76, 120, 90, 110, 100],
     [0, 1, 0, -1, 0, 1, 1, 0, 0, 1, 0, -1, 0, 2, 1, 0], [0]),
    ("Pulse Runner", 16, 4, 10, [127, 90, 110, 90, 127, 90, 110, 100, 127, 90, 110, 90, 127, 100, 115, 105],
     [0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, -1, 0, 1, 2], [0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 4, 0, 0, 3, 0, 0]),
    ("Razor Stabs", 4, 4, 13, [127, 50, 100, 50], [0, 0, 1, 0], [0]),
    ("Retro Sequencer", 8, 4, 13, [127, 85, 105, 85, 120, 85, 105, 95], [0, 0, 1, 0, -1, 0, 1, 1], [0]),
    ("Skywave Spiral", 4, 4, 10, [110, 90, 127, 100], [1, 2, 0, 1], [0]),
    ("Starlit Sequencer", 16, 4, 10, [127, 70, 96, 70, 110, 70, 96, 84, 127, 70, 96, 70, 118, 84, 100, 90],
     [1, 1, 2, 1, 0, 1, 2, 2, 1, 1, 2, 1, 0, 1, 2, 1], [0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 3, 0, 0]),
    ("Synthwave Glide", 8, 4, 13, [127, 96, 110, 96, 120, 100, 110, 90], [-1, 0, 0, 1, -1, 0, 1, 1], [0]),
    ("Trigger Bounce", 16, 4, 13, [127, 64, 100, 64, 127, 64, 100, 80, 127, 64, 100, 64, 120, 80, 110, 90],
     [0, 1, 0, 1, 0, -1, 0, 1, 0, 1, 0, 1, 0, 2, 1, 0], [0]),
    ("Triplet Drive", 24, 2, 13, [127, 76, 90] * 7 + [127, 100, 110], [0, 0, 0, 1, 1, 1, 0, 0, 0, -1, -1, -1] * 2, [0]),
    ("Turbo Runner", 4, 4, 13, [127, 96, 112, 96], [0, 1, 0, -1], [0]),
    ("Voltage Jump", 4, 4, 13, [127, 80, 110, 80], [0, 2, 0, -2], [0]),
]


def as_float(level):
    # The engine keeps a step's volume in single precision and writes it as a double.
    return struct.unpack("<f", struct.pack("<f", level / 127.0))[0]


def serialise_double(v):
    """The XML writer's text for a double, for the range the volumes use: whole numbers get one
    decimal place, values from 0.1 to 1 are printed with 16 decimals and trailing zeros dropped."""
    if v == int(v):
        return "%d.0" % int(v)
    assert 0.1 <= abs(v) < 1.0
    text = ("%.16f" % v).rstrip("0")
    return text if not text.endswith(".") else text + "0"


def element(tag, attributes, indent):
    """One element with only attributes, wrapped as the writer wraps them."""
    out = " " * indent + "<" + tag
    att_indent = indent + len(tag) + 1
    line_len = 0
    for name, value in attributes:
        if line_len > LINE_WRAP:
            out += NL + " " * att_indent
            line_len = 0
        text = ' %s="%s"' % (name, value)
        out += text
        line_len += len(text)
    return out


def pattern_text(length, mode, step_length, volumes, octaves, densities):
    root = [("v", "1"), ("pv", "1.1.1"), ("sequencerActive", "1"), ("sequencerLength", str(length)),
            ("swing", "0"), ("mode", str(mode)), ("stepLength", str(step_length))]
    text = '<?xml version="1.0" encoding="UTF-8"?>' + NL + NL
    text += element(ROOT_TAG, root, 0) + ">"
    text += NL + element("sequencerSteps", [], 2) + "/>"
    for i in range(32):
        attributes = [("volume", serialise_double(as_float(volumes[i % len(volumes)]))), ("pan", "0.0"),
                      ("octaveIndex", str(octaves[i % len(octaves)])), ("density", str(densities[i % len(densities)]))]
        text += NL + element("step%d" % i, attributes, 2) + "/>"
    text += NL + "</" + ROOT_TAG + ">" + NL
    return text


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out = os.path.join(root, "resources", "patterns")
    os.makedirs(out, exist_ok=True)
    for name, length, mode, step_length, volumes, octaves, densities in PATTERNS:
        for cycle in (volumes, octaves, densities):
            assert length % len(cycle) == 0 or len(cycle) == 1, name
        assert all(0 <= v <= 127 for v in volumes) and all(-2 <= o <= 2 for o in octaves)
        assert all(0 <= d <= 5 for d in densities)
        data = pattern_text(length, mode, step_length, volumes, octaves, densities).encode("utf-8")
        with open(os.path.join(out, name + ".tlpat"), "wb") as f:
            f.write(data)
        print("%s.tlpat: %d bytes" % (name, len(data)), file=sys.stderr)


if __name__ == "__main__":
    main()
