#!/usr/bin/env python3
"""Draws the two images of the plug-in's look and writes them as PNG files into resources/.

    tools/draw-look-images.py            redraw resources/KnobFace.png and resources/TickBox.png

Both are black discs on a transparent square, lit from below by a thin blue rim light that hugs the lower
edge and fades out towards the sides. The look turns the blue into the palette's teal when it loads them
(a hue shift of -0.16), so the files themselves stay blue. Standard library only.
"""

import math
import os
import struct
import zlib

SUPERSAMPLES = 4  # per axis, for smooth edges


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each, straight (not premultiplied) alpha."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3.0 - 2.0 * t)


def draw_lit_disc(width, height, radius, rim_width, rim_strength, shade):
    """A black disc centred in the image with a rim light along its lower edge.

    rim_width: how far (pixels) the light reaches in from the edge; rim_strength: its peak brightness 0..1;
    shade: a faint lift of the disc's lower half, so the face is not a flat hole."""
    cx, cy = width / 2.0, height / 2.0
    rim_colour = (70, 140, 255)  # a clear blue; the look shifts it to teal
    rows = []

    for y in range(height):
        row = []
        for x in range(width):
            coverage = 0.0
            red = green = blue = 0.0

            for sy in range(SUPERSAMPLES):
                for sx in range(SUPERSAMPLES):
                    px = x + (sx + 0.5) / SUPERSAMPLES - cx
                    py = y + (sy + 0.5) / SUPERSAMPLES - cy
                    d = math.hypot(px, py)
                    if d > radius:
                        continue

                    coverage += 1.0
                    # Light comes from below: strongest straight down, gone above the equator.
                    down = py / d if d > 0 else 0.0
                    angular = smoothstep(0.15, 0.95, down)
                    edge = 1.0 - smoothstep(0.0, rim_width, radius - d)
                    light = rim_strength * angular * edge * edge
                    lift = shade * smoothstep(-0.2, 1.0, down) * (d / radius)
                    red += rim_colour[0] * light + 255 * lift
                    green += rim_colour[1] * light + 255 * lift
                    blue += rim_colour[2] * light + 255 * lift * 1.4

            if coverage == 0.0:
                row.append((0, 0, 0, 0))
                continue

            alpha = coverage / (SUPERSAMPLES * SUPERSAMPLES)
            row.append((min(255, round(red / coverage)), min(255, round(green / coverage)),
                        min(255, round(blue / coverage)), round(255 * alpha)))
        rows.append(row)
    return rows


def main():
    resources = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "resources")
    os.makedirs(resources, exist_ok=True)

    # The knob face: 206 x 205, the disc one pixel inside the shorter side.
    write_png(os.path.join(resources, "KnobFace.png"), 206, 205,
              draw_lit_disc(206, 205, radius=101.5, rim_width=7.0, rim_strength=1.0, shade=0.035))

    # The tick box: 30 x 30, the same light, scaled down.
    write_png(os.path.join(resources, "TickBox.png"), 30, 30,
              draw_lit_disc(30, 30, radius=14.0, rim_width=2.2, rim_strength=1.0, shade=0.03))


if __name__ == "__main__":
    main()
