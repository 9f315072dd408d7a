#!/usr/bin/env python3
"""Writes the editor's SVG icons into resources/images.

Every icon is drawn on a 24 x 24 grid with one stroke weight; a state only changes the colour
(and, for a few toggles, fills the shape), so the off/on, hover and pressed variants read as pairs.
The output is deterministic: running the script again rewrites identical files.
"""

import math
import os
import sys

GREY = "#9395AA"  # label grey: idle, off, inactive
ACCENT = "#00FFAE"  # on, active
WHITE = "#FFFFFF"  # hover, pressed, white variants
DISABLED = "#4C4C4C"
DIM = "#515E6F"  # the quieter "off" of controls whose idle look is already grey
ALERT = "#FF6E81"
PANEL = "#1C1C23"

STROKE = 1.5

STATE_COLOURS = {
    "off": GREY,
    "Off": GREY,
    "inactive": GREY,
    "on": ACCENT,
    "On": ACCENT,
    "active": ACCENT,
    "hover": WHITE,
    "down": WHITE,
    "white": WHITE,
    "disable": DISABLED,
    "gray": GREY,
    "grey": GREY,
}


def fmt(v):
    s = ("%.3f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def stroke(d, c, width=STROKE, extra=""):
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" '
            'stroke-linejoin="round"%s/>' % (d, c, fmt(width), extra))


def fill(d, c, opacity=None):
    op = "" if opacity is None else ' fill-opacity="%s"' % fmt(opacity)
    return '<path d="%s" fill="%s"%s/>' % (d, c, op)


def solid(d, c):
    """A filled shape with a stroked outline of the same colour, so corners stay rounded."""
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"/>'
            % (d, c, c, fmt(STROKE)))


def circle(cx, cy, r, c, filled=False, width=STROKE):
    if filled:
        return '<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (fmt(cx), fmt(cy), fmt(r), c)
    return ('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
            % (fmt(cx), fmt(cy), fmt(r), c, fmt(width)))


def dot(cx, cy, c, r=1.6):
    return circle(cx, cy, r, c, filled=True)


def rrect(x, y, w, h, r):
    # Starts halfway along the top edge, so the path closes with a straight line: a stroked path that
    # closes exactly where a corner arc ends leaves a hole at that point in the framework's renderer.
    return ("M%s %s H%s A%s %s 0 0 1 %s %s V%s A%s %s 0 0 1 %s %s H%s A%s %s 0 0 1 %s %s V%s "
            "A%s %s 0 0 1 %s %s Z" % (
                fmt(x + w / 2), fmt(y), fmt(x + w - r), fmt(r), fmt(r), fmt(x + w), fmt(y + r),
                fmt(y + h - r), fmt(r), fmt(r), fmt(x + w - r), fmt(y + h), fmt(x + r), fmt(r),
                fmt(r), fmt(x), fmt(y + h - r), fmt(y + r), fmt(r), fmt(r), fmt(x + r), fmt(y)))


def poly(points, closed=False):
    d = "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in points)
    return d + (" Z" if closed else "")


def document(body, width=24, height=24):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
            % (width, height, width, height, "\n".join(body)))


# ---------------------------------------------------------------------------------------------
# Glyphs. Each takes the colour and returns a list of SVG elements on the 24 x 24 grid.

def g_letter(letter):
    shapes = {
        "A": "M7.5 17.5 L12 6.5 L16.5 17.5 M9.1 13.6 H14.9",
        "B": "M8 6.5 H12.6 A2.7 2.7 0 0 1 12.6 11.9 H8 Z M8 11.9 H13.2 A2.8 2.8 0 0 1 13.2 17.5 H8 Z",
        "C": "M16 8.2 A5.6 5.6 0 1 0 16 15.8",
        "Z": "M8 6.5 H16 L8 17.5 H16",
    }

    def draw(c, on):
        body = [stroke(rrect(3, 3, 18, 18, 4), c)]
        if on:
            body.insert(0, fill(rrect(3, 3, 18, 18, 4), c, 0.18))
        body.append(stroke(shapes[letter], c))
        return body

    return draw


def g_power(c):
    return [stroke("M12 3.5 V11.5", c), stroke("M7.4 6.4 A7.5 7.5 0 1 0 16.6 6.4", c)]


def g_all_presets(c):
    return [stroke("M9 7 H20 M9 12 H20 M9 17 H20", c), dot(5, 7, c, 1.3), dot(5, 12, c, 1.3),
            dot(5, 17, c, 1.3)]


def g_arp_points(points, join=True):
    def draw(c):
        body = []
        if join:
            body.append(stroke(poly(points), c, extra=' stroke-opacity="0.45"'))
        body += [dot(x, y, c, 2.0) for x, y in points]
        return body

    return draw


def g_arp(c):
    return [stroke("M3.5 19 H8 V14.5 H12.5 V10 H17 V5.5 H20.5", c)]


def g_chevron(direction):
    d = {
        "down": "M6.5 9.5 L12 15 L17.5 9.5",
        "up": "M6.5 14.5 L12 9 L17.5 14.5",
        "right": "M9.5 6.5 L15 12 L9.5 17.5",
        "left": "M14.5 6.5 L9 12 L14.5 17.5",
    }[direction]
    return lambda c: [stroke(d, c)]


def g_backspace(c):
    return [stroke("M9 5.5 H19 A2 2 0 0 1 21 7.5 V16.5 A2 2 0 0 1 19 18.5 H9 L3 12 Z", c),
            stroke("M11.5 9.5 L16.5 14.5 M16.5 9.5 L11.5 14.5", c)]


def g_bluetooth(c):
    return [stroke("M7 7.5 L16.5 16 L12 20.5 V3.5 L16.5 8 L7 16.5", c)]


def g_chords(c):
    return [stroke("M15.6 18 V3.5", c)] + [
        '<ellipse cx="12.6" cy="%s" rx="3" ry="2.1" fill="%s"/>' % (y, c) for y in ("18", "12.5", "7")]


def g_close(c):
    return [stroke("M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5", c)]


def g_close_panel(c):
    return [circle(12, 12, 9, c), stroke("M9 9 L15 15 M15 9 L9 15", c)]


def g_colour(filled):
    def draw(c):
        d = "M12 3.5 C12 3.5 6 10 6 14.5 A6 6 0 0 0 18 14.5 C18 10 12 3.5 12 3.5 Z"
        body = [stroke(d, c)]
        if filled:
            body.insert(0, fill(d, c, 0.35))
        body.append(stroke("M9.2 14.8 A2.8 2.8 0 0 0 12 17.6", c))
        return body

    return draw


CUBE = "M12 3 L20 7.5 V16.5 L12 21 L4 16.5 V7.5 Z M4 7.5 L12 12 L20 7.5 M12 12 V21"
SMALL_CUBE = "M10 7.5 L16 10.8 V17.5 L10 20.8 L4 17.5 V10.8 Z M4 10.8 L10 14.1 L16 10.8 M10 14.1 V20.8"


def g_create_expansion(c):
    return [stroke(SMALL_CUBE, c), stroke("M19 2.8 V8.8 M16 5.8 H22", c)]


def g_expansions(c):
    return [stroke(CUBE, c)]


def g_import_expansion(c):
    return [stroke("M12 3.5 V14 M8 10 L12 14 L16 10", c),
            stroke("M4 14.5 V17.5 A2.5 2.5 0 0 0 6.5 20 H17.5 A2.5 2.5 0 0 0 20 17.5 V14.5", c)]


def g_new_pack(c):
    return [stroke("M3 7 A2 2 0 0 1 5 5 H9.5 L11.5 7.5 H19 A2 2 0 0 1 21 9.5 V17 A2 2 0 0 1 19 19 H5 "
                   "A2 2 0 0 1 3 17 Z", c),
            stroke("M12 10.5 V16 M9.25 13.25 H14.75", c)]


def g_dice(pips):
    positions = {
        5: [(8.5, 8.5), (15.5, 8.5), (12, 12), (8.5, 15.5), (15.5, 15.5)],
        3: [(8.5, 8.5), (12, 12), (15.5, 15.5)],
    }[pips]

    def draw(c):
        return [stroke(rrect(3.5, 3.5, 17, 17, 3.5), c)] + [dot(x, y, c, 1.5) for x, y in positions]

    return draw


def g_pencil(c):
    return [stroke("M4 20 L4.9 16.1 L15.4 5.6 A2.1 2.1 0 0 1 18.4 8.6 L7.9 19.1 Z M13.4 7.6 L16.4 10.6", c)]


def g_editor_tool(c):
    bars = [(4, 4), (7, 7), (10, 3), (13, 9), (16, 5), (19, 2.5)]
    d = " ".join("M%s %s V%s" % (fmt(x), fmt(12 - h), fmt(12 + h)) for x, h in bars)
    return [stroke(d, c, extra=' stroke-opacity="0.6"'), stroke("M11.5 2.5 V21.5", c),
            solid("M9.5 2.5 H13.5 L11.5 5 Z", c)]


def g_effects(c):
    return [stroke("M6 4 V7 M6 11 V20 M12 4 V13 M12 17 V20 M18 4 V5 M18 9 V20", c),
            circle(6, 9, 2, c), circle(12, 15, 2, c), circle(18, 7, 2, c)]


def g_fx(c):
    return [stroke("M9.5 20 V8.5 A3 3 0 0 1 12.5 5.5 H13.5 M6.5 11 H12.5", c),
            stroke("M14 12 L19.5 20 M19.5 12 L14 20", c)]


def g_eraser(c):
    return [stroke("M9.6 19.5 L4.6 14.5 A1.5 1.5 0 0 1 4.6 12.4 L13.4 3.6 A1.5 1.5 0 0 1 15.5 3.6 "
                   "L20.4 8.5 A1.5 1.5 0 0 1 20.4 10.6 L11.5 19.5 Z M8.5 9.5 L14.5 15.5 M11.5 19.5 H20", c)]


STAR = poly([(12 + 8.6 * math.sin(i * math.pi / 5) * (1 if i % 2 == 0 else 0.45),
              12.6 - 8.6 * math.cos(i * math.pi / 5) * (1 if i % 2 == 0 else 0.45)) for i in range(10)], True)


def g_star(filled):
    return lambda c: [solid(STAR, c)] if filled else [stroke(STAR, c)]


INFINITY = ("M12 12 C9.8 8.6 4.2 8.6 4.2 12 C4.2 15.4 9.8 15.4 12 12 C14.2 8.6 19.8 8.6 19.8 12 "
            "C19.8 15.4 14.2 15.4 12 12 Z")


def g_infinity(c):
    return [stroke(INFINITY, c)]


def g_email(c):
    return [stroke(rrect(3, 5.5, 18, 13, 2), c), stroke("M3.8 7 L12 13 L20.2 7", c)]


def g_forum(c):
    return [stroke("M9 5 H14.5 A1.5 1.5 0 0 1 16 6.5 V12.5 A1.5 1.5 0 0 1 14.5 14 H8 L4.5 17 V14 H3.5 "
                   "A1.5 1.5 0 0 1 2 12.5 V6.5 A1.5 1.5 0 0 1 3.5 5 Z", c),
            stroke("M18.5 9 H20.5 A1.5 1.5 0 0 1 22 10.5 V16.5 A1.5 1.5 0 0 1 20.5 18 H19.5 V20.5 L16.5 18 "
                   "H11.5 A1.5 1.5 0 0 1 10 16.5 V16", c)]


def g_manual(c):
    return [stroke("M12 6.5 C10 5 6.5 4.5 3.5 5 V18.5 C6.5 18 10 18.5 12 20 C14 18.5 17.5 18 20.5 18.5 V5 "
                   "C17.5 4.5 14 5 12 6.5 Z M12 6.5 V20", c)]


def g_support(c):
    return [circle(12, 12, 8.5, c), circle(12, 12, 3.5, c),
            stroke("M6 6 L9.5 9.5 M18 6 L14.5 9.5 M6 18 L9.5 14.5 M18 18 L14.5 14.5", c)]


def g_website(c):
    return [circle(12, 12, 8.5, c), stroke("M3.5 12 H20.5", c),
            stroke("M12 3.5 C9 6 9 18 12 20.5 C15 18 15 6 12 3.5", c)]


def g_video(c):
    return [stroke(rrect(2.5, 5.5, 19, 13, 4), c), solid("M10 9 L15 12 L10 15 Z", c)]


def g_info(filled):
    def draw(c):
        body = [circle(12, 12, 9, c)]
        if filled:
            body.insert(0, circle(12, 12, 9, c, filled=True).replace("/>", ' fill-opacity="0.18"/>'))
        return body + [stroke("M12 11 V16.5", c), dot(12, 7.6, c, 1.1)]

    return draw


def g_maker_logo(c):
    # A faceted "C": three facets of the hexagon left open on the right.
    return [stroke("M18.5 7.6 L12 3.8 L5 7.8 V16.2 L12 20.2 L18.5 16.4", c),
            stroke("M12 3.8 V9 M5 7.8 L9.4 10.3 M5 16.2 L9.4 13.7 M12 20.2 V15", c,
                   extra=' stroke-opacity="0.55"'),
            dot(16, 12, c, 1.6)]


def g_partner_logo(c):
    # The reverb's mark: a sound and its reflections dying away.
    heights = (14, 10, 7, 4.5, 2.5)
    return [stroke(" ".join("M%s 19 V%s" % (fmt(4 + 4 * i), fmt(19 - v)) for i, v in enumerate(heights)), c)]


def g_keyboard(c):
    # Piano keys filling the square, faint enough for text over them: "Browse More Packs" draws the
    # picture far larger than the button and lets the button cut it, so only its lower left shows,
    # behind the end of the caption.
    body = []
    for i in range(6):
        key = rrect(0.75 + 4 * i, 1, 3.5, 22, 0.8)
        body.append(fill(key, c, 0.1))
        body.append(stroke(key, c, 0.75, ' stroke-opacity="0.45"'))
    for x in (4.75, 8.75, 16.75, 20.75):
        body.append(fill(rrect(x - 1.2, 1, 2.4, 13, 0.5), PANEL, 0.55))
    return body


def g_layers(c):
    return [stroke("M12 4 L21 8.5 L12 13 L3 8.5 Z", c), stroke("M3 12.5 L12 17 L21 12.5", c),
            stroke("M3 16.5 L12 21 L21 16.5", c)]


def g_lfo(c):
    return [stroke("M3 12 C5.5 4 9.5 4 12 12 C14.5 20 18.5 20 21 12", c, extra=' stroke-opacity="0.55"'),
            stroke("M3 12 C5.5 4 9.5 4 12 12", c), dot(12, 12, c, 2.2)]


def g_magnify(c):
    return [circle(10.5, 10.5, 6.5, c), stroke("M15.3 15.3 L20.5 20.5", c)]


def g_main(c):
    return [stroke(rrect(3.5, 3.5, 7, 7, 1.5), c), stroke(rrect(13.5, 3.5, 7, 7, 1.5), c),
            stroke(rrect(3.5, 13.5, 7, 7, 1.5), c), stroke(rrect(13.5, 13.5, 7, 7, 1.5), c)]


def g_master(c):
    return [stroke("M3.5 18.5 L20.5 6.5 V18.5 Z", c), stroke("M14 4 V21", c), stroke("M12 12.5 H16", c)]


def g_menu(c):
    return [stroke("M4 7 H20 M4 12 H20 M4 17 H20", c)]


def g_midi(c):
    pins = [(7, 12), (8.5, 8.5), (12, 7), (15.5, 8.5), (17, 12)]
    return [circle(12, 12, 9, c)] + [dot(x, y, c, 1.1) for x, y in pins] + [stroke("M10.5 21 V18.5 H13.5 V21", c)]


def g_modulation(c):
    return [circle(6, 17.5, 2.5, c), circle(18, 6.5, 2.5, c), stroke("M8.3 16.2 C13 14 11 8.5 15.6 7.6", c),
            stroke("M3.5 6.5 C5 3.5 7 3.5 8.5 6.5 S12 9.5 13 6.5", c, extra=' stroke-opacity="0.55"')]


PLAY = "M8 5.5 L18.5 12 L8 18.5 Z"


def g_play(c):
    return [solid(PLAY, c)]


def g_plus(c):
    return [stroke("M12 5 V19 M5 12 H19", c)]


def g_pointer(direction):
    d = {
        "down": "M6.5 9 H17.5 L12 15.5 Z",
        "up": "M6.5 15 H17.5 L12 8.5 Z",
        "left": "M15 6.5 V17.5 L8.5 12 Z",
        "right": "M9 6.5 V17.5 L15.5 12 Z",
        "leftright": "M9.5 7 V17 L3.5 12 Z M14.5 7 V17 L20.5 12 Z",
        "updown": "M7 9.5 H17 L12 3.5 Z M7 14.5 H17 L12 20.5 Z",
    }[direction]
    return lambda c: [solid(d, c)]


def g_preset_menu(c):
    return [stroke("M4 7 H15 M4 12 H15 M4 17 H11", c), stroke("M14.5 15.5 L17.5 18.5 L20.5 15.5", c)]


SPEAKER = "M3.5 9.5 H7 L11.5 5.5 V18.5 L7 14.5 H3.5 Z"


def g_preview_play(c):
    return [circle(12, 12, 9, c), solid("M10 8.5 L15.5 12 L10 15.5 Z", c)]


def g_preview_stop(c):
    return [circle(12, 12, 9, c), solid(rrect(9, 9, 6, 6, 0.8), c)]


def g_preview_sound(c, waves=None):
    return [stroke(SPEAKER, c), stroke("M15 9 A4 4 0 0 1 15 15 M17.8 6.3 A8 8 0 0 1 17.8 17.7", waves or c)]


def g_preview_sound_play(c):
    return [solid(SPEAKER, c), stroke("M15 9 A4 4 0 0 1 15 15 M17.8 6.3 A8 8 0 0 1 17.8 17.7", ACCENT)]


def g_undo(c):
    return [stroke("M8.5 13.5 L4 9 L8.5 4.5 M4 9 H14.5 A5.5 5.5 0 0 1 14.5 20 H10", c)]


def g_redo(c):
    return [stroke("M15.5 13.5 L20 9 L15.5 4.5 M20 9 H9.5 A5.5 5.5 0 0 0 9.5 20 H14", c)]


RESET = "M4.5 12 A7.5 7.5 0 1 0 6.7 6.7 M4.5 3.8 V8.2 H8.9"


def g_reset(c):
    return [stroke(RESET, c)]


def g_reset_mod(c):
    return [stroke(RESET, c), stroke("M8.5 12.5 C9.5 9.5 11 9.5 12 12.5 C13 15.5 14.5 15.5 15.5 12.5", c)]


def g_save(c):
    return [stroke("M5 4 H16 L20 8 V18 A2 2 0 0 1 18 20 H6 A2 2 0 0 1 4 18 V5 A1 1 0 0 1 5 4 Z", c),
            stroke("M8 4 V8.5 H15 V4 M7.5 20 V14 H16.5 V20", c)]


def g_wave(kind):
    d = {
        "saw": "M3 16.5 L11 7.5 V16.5 L19 7.5 V16.5 H21",
        "saw_inv": "M3 7.5 L11 16.5 V7.5 L19 16.5 V7.5 H21",
        "sine": "M3 12 C5.5 4 9.5 4 12 12 C14.5 20 18.5 20 21 12",
        "square": "M3 16.5 H6 V7.5 H12 V16.5 H18 V7.5 H21",
        "triangle": "M3 12 L7.5 6 L16.5 18 L21 12",
    }[kind]
    return lambda c: [stroke(d, c)]


def g_seq(c):
    bars = [(4, 6), (8.7, 11), (13.3, 4), (18, 9)]
    return [fill(rrect(x, 20 - h - 4, 2.6, h + 4, 0.8), c) for x, h in bars] + [stroke("M3 21 H21", c)]


def gear_path(cx, cy, teeth, r_outer, r_inner):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step
        for frac, r in ((-0.22, r_inner), (-0.12, r_outer), (0.12, r_outer), (0.22, r_inner)):
            t = a + frac * step * 2
            pts.append((cx + r * math.sin(t), cy - r * math.cos(t)))
    return poly(pts, True)


def g_settings(c):
    return [stroke(gear_path(12, 12, 8, 9, 6.8), c), circle(12, 12, 3, c)]


def g_settings_panel(c):
    return [stroke("M4 7 H7 M11 7 H20 M4 12 H13 M17 12 H20 M4 17 H5 M9 17 H20", c),
            circle(9, 7, 2, c), circle(15, 12, 2, c), circle(7, 17, 2, c)]


def g_sounds(c):
    return [stroke("M9 17.5 V6 L19 4 V15.5", c), '<ellipse cx="6.6" cy="17.5" rx="2.5" ry="2" fill="%s"/>' % c,
            '<ellipse cx="16.6" cy="15.5" rx="2.5" ry="2" fill="%s"/>' % c]


def g_square_circle(c):
    return [stroke(rrect(4, 4, 16, 16, 2), c), circle(12, 12, 5, c)]


def g_store_badge(c):
    return [stroke("M5 8.5 H19 L18 20 H6 Z", c), stroke("M9 11 V7 A3 3 0 0 1 15 7 V11", c)]


def g_store_link(c):
    return [stroke("M14 4 H20 V10 M20 4 L11 13", c),
            stroke("M18 14 V18.5 A1.5 1.5 0 0 1 16.5 20 H5.5 A1.5 1.5 0 0 1 4 18.5 V7.5 A1.5 1.5 0 0 1 5.5 6 H10", c)]


STRINGS = "M3.5 6 H11.5 M3.5 10 H11.5 M3.5 14 H11.5 M3.5 18 H11.5"


def g_strum(direction):
    arrow = {
        "down": "M17 4 V20 M14 17 L17 20 L20 17",
        "up": "M17 20 V4 M14 7 L17 4 L20 7",
        "random": "M17 4 L15 8.5 L19 12.5 L15.5 16.5 L17 20 M14 17.5 L17 20 L19.8 17.2",
    }[direction]
    return lambda c: [stroke(STRINGS, c, extra=' stroke-opacity="0.55"'), stroke(arrow, c)]


def g_trash(c):
    return [stroke("M4 7 H20 M9.5 7 V4.5 H14.5 V7 M6 7 L7 20 H17 L18 7 M10 11 V16 M14 11 V16", c)]


def g_user(c):
    return [circle(12, 8, 3.8, c), stroke("M4.5 20 A7.5 7.5 0 0 1 19.5 20", c)]


def g_vector(c):
    return [stroke(rrect(3, 3, 18, 18, 2.5), c), stroke("M12 3 V21 M3 12 H21", c, extra=' stroke-opacity="0.4"'),
            dot(15.5, 8.5, c, 2.3)]


def g_warning(c):
    return [stroke("M12 3.5 L21 19.5 H3 Z", c), stroke("M12 9.5 V14", c), dot(12, 16.9, c, 1.1)]


def g_xy(path, puck):
    def draw(c):
        return [stroke(rrect(2, 2, 20, 20, 3), c, extra=' stroke-opacity="0.4"'), stroke(path, c),
                dot(puck[0], puck[1], c, 2.1)]

    return draw


def g_xy_random(c):
    pts = [(7, 8), (15.5, 6.5), (10, 13), (17, 15), (7.5, 17.5)]
    return [stroke(rrect(2, 2, 20, 20, 3), c, extra=' stroke-opacity="0.4"')] + [dot(x, y, c, 1.6) for x, y in pts]


# ---------------------------------------------------------------------------------------------
# Logos.

HEX_R = 10


def hexagon_triangles(cx, cy, r):
    corners = [(cx + r * math.sin(i * math.pi / 3), cy - r * math.cos(i * math.pi / 3)) for i in range(6)]
    return [[(cx, cy), corners[i], corners[(i + 1) % 6]] for i in range(6)]


def mark(cx, cy, r, shades):
    tris = hexagon_triangles(cx, cy, r)
    body = []
    for i, tri in enumerate(tris):
        colour, opacity = shades[i % len(shades)]
        body.append(fill(poly(tri, True), colour, opacity))
    return body


ICON_SHADES = [(ACCENT, 1.0), (ACCENT, 0.55), ("#4DF69B", 0.85), (ACCENT, 0.3), ("#4DF69B", 0.6), (ACCENT, 0.8)]
GREY_SHADES = [(GREY, 1.0), (GREY, 0.55), (GREY, 0.8), (GREY, 0.3), (GREY, 0.65), (GREY, 0.45)]

# Stroke letters on a 10 x 14 cell, for the word mark.
LETTERS = {
    "T": "M0 0 H10 M5 0 V14",
    "E": "M9.5 0 H0 V14 H9.5 M0 7 H8",
    "S": ("M9.6 2 C8.6 0.6 7 0 5 0 C2.2 0 0.6 1.5 0.6 3.6 C0.6 8.4 9.6 5.6 9.6 10.4 C9.6 12.6 7.8 14 5 14 "
          "C2.8 14 1.2 13.3 0.2 12"),
    "L": "M0 0 V14 H9.5",
    "O": "M6 0 A6 7 0 1 1 6 14 A6 7 0 1 1 6 0 Z",
    "N": "M0 14 V0 L10 14 V0",
}
WIDTHS = {"T": 10, "E": 9.5, "S": 9.8, "L": 9.5, "O": 12, "N": 10}


def word_mark(x, y, colour, gap=4.2):
    body = []
    for ch in "TESSELLON":
        body.append('<g transform="translate(%s %s)">%s</g>' % (fmt(x), fmt(y), stroke(LETTERS[ch], colour, 2)))
        x += WIDTHS[ch] + gap
    return body, x - gap


def write_logos(out):
    files = {}
    files["TESSELLON_ICON.svg"] = document(mark(12, 12, HEX_R, ICON_SHADES))
    files["tessellon_icon_grey.svg"] = document(mark(12, 12, HEX_R, GREY_SHADES))
    text, end = word_mark(1, 5, WHITE)
    files["TESSELLON_LOGO_text.svg"] = document(text, int(math.ceil(end + 1)), 24)
    text, end = word_mark(31, 5, WHITE)
    files["TESSELLON_LOGO.svg"] = document(mark(12, 12, HEX_R, ICON_SHADES) + text, int(math.ceil(end + 1)), 24)
    return files


# ---------------------------------------------------------------------------------------------
# The table: every image name of the editor, its glyph and its colour.

def build_table():
    t = {}

    def pair(base, glyph, off="off", on="on", on_glyph=None):
        t["%s_%s" % (base, off)] = (glyph, STATE_COLOURS[off])
        t["%s_%s" % (base, on)] = (on_glyph or glyph, STATE_COLOURS[on])

    for letter in "ABCZ":
        draw = g_letter(letter)
        t["%s_Off" % letter] = (lambda c, d=draw: d(c, False), GREY)
        t["%s_On" % letter] = (lambda c, d=draw: d(c, True), ACCENT)

    pair("active", g_power)
    pair("all_presets", g_all_presets)
    pair("arp_all", g_arp_points([(12, 5), (12, 12), (12, 19)]))
    pair("arp_down", g_arp_points([(4.5, 5), (9.5, 10), (14.5, 14), (19.5, 19)]))
    pair("arp_down_up", g_arp_points([(4, 6), (8, 12), (12, 18), (16, 12), (20, 6)]))
    pair("arp", g_arp)
    pair("arp_random", g_arp_points([(4.5, 11), (9, 18), (13, 6), (16.5, 14), (20, 8)], join=False))
    pair("arp_up_down", g_arp_points([(4, 18), (8, 12), (12, 6), (16, 12), (20, 18)]))
    pair("arp_up", g_arp_points([(4.5, 19), (9.5, 14), (14.5, 10), (19.5, 5)]))
    t["arrow_down"] = (g_chevron("down"), GREY)
    t["arrow_down_off"] = (g_chevron("down"), DISABLED)
    t["arrow_up"] = (g_chevron("up"), GREY)
    t["backspace"] = (g_backspace, GREY)
    t["backspace_down"] = (g_backspace, WHITE)
    pair("bluetooth", g_bluetooth)
    pair("chords", g_chords)
    t["close"] = (g_close, GREY)
    t["close_down"] = (g_close, WHITE)
    t["close_panel"] = (g_close_panel, GREY)
    pair("color", g_colour(False), on_glyph=g_colour(True))
    pair("create_expansion", g_create_expansion)
    pair("create_new_pack", g_new_pack)
    t["dice"] = (g_dice(5), GREY)
    pair("dice3", g_dice(3))
    t["dice_disable"] = (g_dice(5), DISABLED)
    t["dice_down"] = (g_dice(5), WHITE)
    pair("dice", g_dice(5))
    pair("edit", g_pencil, off="inactive", on="active")
    pair("editorTool", g_editor_tool)
    pair("effects", g_effects)
    pair("erase", g_eraser, off="inactive", on="active")
    pair("expansions", g_expansions)
    t["fav_off"] = (g_star(False), GREY)
    t["fav_on"] = (g_star(True), ACCENT)
    t["fav_white"] = (g_star(True), WHITE)
    t["fx_off"] = (g_fx, GREY)
    pair("import_expansion", g_import_expansion)
    t["infinity_disable"] = (g_infinity, DISABLED)
    pair("infinity", g_infinity)
    t["infinity_on_white"] = (g_infinity, WHITE)
    t["info_corvantis_logo"] = (g_maker_logo, WHITE)
    for name, glyph in (("email", g_email), ("forum", g_forum), ("manual", g_manual), ("support", g_support),
                        ("website", g_website), ("videos", g_video)):
        t["info_" + name] = (glyph, GREY)
        t["info_%s_hover" % name] = (glyph, WHITE)
    pair("info", g_info(False), on_glyph=g_info(True))
    t["info_revurazo_logo"] = (g_partner_logo, WHITE)
    t["info_revurazo_logo_gray"] = (g_partner_logo, GREY)
    t["keyboard"] = (g_keyboard, GREY)
    t["layer_icon"] = (g_layers, ACCENT)
    t["layer_icon_off"] = (g_layers, GREY)
    pair("lfo_engine", g_lfo)
    t["magnify"] = (g_magnify, GREY)
    pair("main", g_main)
    pair("master", g_master)
    pair("menu", g_menu)
    pair("midi", g_midi)
    pair("modulation", g_modulation)
    pair("play", g_play, off="inactive", on="active")
    t["plus"] = (g_plus, GREY)
    t["plus_down"] = (g_plus, WHITE)
    pair("pointer_down", g_pointer("down"))
    t["pointer_left_disable"] = (g_pointer("left"), DISABLED)
    pair("pointer_left", g_pointer("left"))
    t["pointer_leftright"] = (g_pointer("leftright"), GREY)
    t["pointer_right_disable"] = (g_pointer("right"), DISABLED)
    pair("pointer_right", g_pointer("right"))
    pair("pointer_up", g_pointer("up"))
    t["pointer_updown"] = (g_pointer("updown"), GREY)
    pair("preset_menu", g_preset_menu)
    t["preview_play"] = (g_preview_play, GREY)
    t["preview_sound"] = (g_preview_sound, GREY)
    t["preview_sound_play"] = (g_preview_sound_play, WHITE)
    t["preview_stop"] = (g_preview_stop, ACCENT)
    pair("redo", g_redo)
    t["reset_mod_disable"] = (g_reset_mod, DISABLED)
    pair("reset_mod", g_reset_mod)
    pair("reset", g_reset)
    pair("right", g_chevron("right"), off="inactive", on="active")
    pair("save", g_save)
    pair("saw_inv", g_wave("saw_inv"))
    pair("saw", g_wave("saw"))
    pair("seq", g_seq)
    pair("settings", g_settings)
    pair("settings_panel", g_settings_panel)
    pair("sine", g_wave("sine"))
    pair("sounds", g_sounds)
    t["squareCircle"] = (g_square_circle, GREY)
    pair("square", g_wave("square"))
    t["store_badge"] = (g_store_badge, ACCENT)
    t["store_link"] = (g_store_link, GREY)
    pair("strum_down", g_strum("down"))
    pair("strum_random", g_strum("random"))
    pair("strum_up", g_strum("up"))
    pair("trash", g_trash)
    pair("triangle", g_wave("triangle"))
    pair("undo", g_undo)
    pair("user", g_user)
    t["vector"] = (g_vector, WHITE)
    pair("vector", g_vector)
    t["warning"] = (g_warning, ALERT)

    xy = {
        "circle": ("M12 5 A7 7 0 1 1 12 19 A7 7 0 1 1 12 5 Z", (19, 12)),
        "eigth": ("M12 12 C6.5 9.5 6.5 4.5 12 4.5 C17.5 4.5 17.5 9.5 12 12 C6.5 14.5 6.5 19.5 12 19.5 "
                  "C17.5 19.5 17.5 14.5 12 12 Z", (12, 4.5)),
        "infinite": (INFINITY, (4.2, 12)),
        "random_move": ("M5 16 C7 9 10 18 12 12 S16 5 19 8", (19, 8)),
        "square": ("M6 6 H18 V18 H6 Z", (18, 6)),
        "tri_invert": ("M5.5 7 H18.5 L12 18.5 Z", (12, 18.5)),
        "tri": ("M12 5.5 L18.5 17 H5.5 Z", (12, 5.5)),
    }
    for name, (path, puck) in xy.items():
        pair("xy_" + name, g_xy(path, puck))
    pair("xy_random", g_xy_random)
    t["zy_tri_off"] = (g_xy(xy["tri"][0], xy["tri"][1]), GREY)
    return t


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out = os.path.join(root, "resources", "images")
    os.makedirs(out, exist_ok=True)

    files = write_logos(out)
    for name, (glyph, colour) in build_table().items():
        files[name + ".svg"] = document(glyph(colour))

    for name, text in sorted(files.items()):
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write(text)
    print("wrote %d icons to %s" % (len(files), out), file=sys.stderr)


if __name__ == "__main__":
    main()
