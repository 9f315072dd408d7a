#!/usr/bin/env python3
"""Writes resources/phrases/5000_random_phrases.txt: the names offered for new presets, patterns and
groups.

5000 distinct two-word phrases, CR LF between lines and none after the last, 72697 bytes in all.
Phrases are drawn from adjective x noun pairs in a fixed pseudo-random order; a last pass swaps a few
of them for longer or shorter unused pairs until the file has its exact size. Deterministic.
"""

import os
import sys

LINES = 5000
TOTAL_BYTES = 72697

ADJECTIVES = """
amber ancient arctic ashen autumn azure bare bitter blazing bleak blind bold brave brief bright
brittle broken bronze calm careful cedar chalk chilly clear clever cloudy coastal cobalt cold
copper coral cosmic crimson crisp crystal curious dappled dark dawn deep desert distant dizzy
dreamy drifting dry dusky dusty early eastern echoing electric elder empty endless evening faded
faint far feathered fierce fiery final floating foggy folded forest fragile free frosty gentle
ghostly giant gilded glass glowing golden granite gray green hazy heavy hidden hollow honey humble
icy idle indigo inner iron ivory jade jolly kind late lazy lemon light lilac linen liquid little
lonely long loose lost loud lucky lunar marble meadow mellow midnight mighty minor misty modern
molten morning mossy muted narrow neon nimble noble northern obsidian ocean odd olive open orange
pale paper patient pearl pine plain polar proud purple quick quiet rapid rare restless rising
rough round royal rusty sacred salty sandy scarlet secret shallow sharp shining short silent
silver simple sleepy slow small smoky soft solar solid southern spare spiral spring stark steady
steel stone stormy strange summer sunny swift tall tender thin tidal tiny tranquil twilight
upper velvet vivid wandering warm wavy western white wild windy winter wise wooden woven young
"""

NOUNS = """
anchor arch arrow atlas aurora avenue basin beacon bell birch bloom bolt bough breeze bridge brook
canyon canvas cascade castle cedar chant chime cinder circle cliff cloud coast comet compass coral
cove crane crater creek crest crow current dawn delta drift drum dune dusk echo ember engine field
fern flame flare flint flute forest fountain fox frost galaxy garden gate glacier glade glow grove
harbor harp hawk haze heron hill hollow horizon island ivy journey lagoon lake lantern lark leaf
ledge light lily machine maple marsh meadow meteor mirror mist moon moss moth mountain night oak
oasis ocean orbit orchard owl palace path pebble pine planet pond prism pulse quarry quartz rain
raven reed reef ridge river road robin rock rose ruin sail sand shadow shell shore signal sky
slope smoke snow spark sparrow spire spring star stone storm stream summit sun swan temple thistle
thunder tide tower trail tree tundra valley vapor veil vine voyage wave willow wind wing wolf wood
"""


def rng(seed):
    # A 64-bit linear congruential generator, so the order never depends on the Python version.
    state = seed
    while True:
        state = (state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        yield state >> 33


def main():
    adjectives = sorted(set(ADJECTIVES.split()))
    nouns = sorted(set(NOUNS.split()))
    pool = [a + " " + n for a in adjectives for n in nouns if a != n]

    gen = rng(20240611)
    for i in range(len(pool) - 1, 0, -1):
        j = next(gen) % (i + 1)
        pool[i], pool[j] = pool[j], pool[i]

    chosen, spare = pool[:LINES], pool[LINES:]
    target = TOTAL_BYTES - 2 * (LINES - 1)
    total = sum(len(p) for p in chosen)

    # Visit the chosen phrases in a scattered order and swap each for an unused phrase a little longer
    # (or shorter), never passing the target, so the adjusted phrases spread over the whole list.
    by_length = {}
    for candidate in spare:
        by_length.setdefault(len(candidate), []).append(candidate)
    visit = 0
    while total != target:
        if visit >= LINES:
            sys.exit("cannot reach %d bytes" % TOTAL_BYTES)
        index = (visit * 7919) % LINES
        need = target - total
        current = chosen[index]
        step = 1 if need > 0 else -1
        reach = min(abs(need), 3)
        lengths = [n for n in by_length if by_length[n] and 0 < (n - len(current)) * step <= reach]
        if lengths:
            length = max(lengths, key=lambda n: ((n - len(current)) * step, -n * step))
            chosen[index] = by_length[length].pop(0)
            by_length.setdefault(len(current), []).append(current)
            total += len(chosen[index]) - len(current)
        visit += 1

    assert len(set(chosen)) == LINES and all(len(p) <= 25 for p in chosen)
    data = "\r\n".join(chosen).encode("ascii")
    assert len(data) == TOTAL_BYTES

    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out = os.path.join(root, "resources", "phrases")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "5000_random_phrases.txt"), "wb") as f:
        f.write(data)
    print("wrote %d phrases, %d bytes" % (LINES, len(data)), file=sys.stderr)


if __name__ == "__main__":
    main()
