#!/usr/bin/env python3
"""Draws the desktop icons: the application icon and the icon of Keyhaven's
password files, as SVG and as PNG at the hicolor theme's sizes.

The application icon at 32 pixels and up is keyhaven.svg (the program's own
window icon). At 16 and 24 pixels that picture turns to mush, so those sizes
get their own drawings on the pixel grid: the house is a plain silhouette, the
key a bold ring and stem. The file icon is a sheet of paper with the house and
key on it, with a simplified drawing for the small sizes as well.

Writes hicolor/<size>x<size>/{apps,mimetypes}/*.png and the file icon's
hicolor/scalable/mimetypes/*.svg next to this script (keyhaven.svg is
installed as the scalable application icon); needs rsvg-convert (librsvg2-bin). Run it again after
changing a drawing and commit what it writes.
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
APP = "io.github.keyhaven.Keyhaven"
MIME = "application-x-keyhaven-database"
SIZES = (16, 24, 32, 48, 64, 128, 256)

BLUE = "#2f5fb3"
NAVY = "#142f66"
INK = "#0c1f45"
GOLD = "#f2c14e"
BROWN = "#8a5a05"

GRADIENTS = """
  <defs>
    <linearGradient id="wall" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#2f5fb3"/>
      <stop offset="1" stop-color="#142f66"/>
    </linearGradient>
    <linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#ffe08a"/>
      <stop offset="1" stop-color="#d99a1c"/>
    </linearGradient>
    <linearGradient id="paper" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#e3e8f0"/>
    </linearGradient>
  </defs>"""


def svg(size, body, defs=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {size} {size}">{defs}\n{body}\n</svg>\n')


# The application icon on a 16-pixel grid: a house with a gold ring and stem.
APP_16 = svg(16, f"""
  <path d="M8 0.8 L15.2 7 H13.5 V14.5 H2.5 V7 H0.8 Z" fill="{BLUE}" stroke="{INK}" stroke-width="1" stroke-linejoin="round"/>
  <circle cx="8" cy="7.5" r="2.6" fill="{GOLD}" stroke="{BROWN}" stroke-width="1"/>
  <rect x="7" y="9.5" width="2" height="4.5" fill="{GOLD}"/>
  <rect x="9" y="11.5" width="1.5" height="1.5" fill="{GOLD}"/>
  <circle cx="8" cy="7.5" r="0.9" fill="{NAVY}"/>""")

# The same on a 24-pixel grid, with room for a second tooth.
APP_24 = svg(24, f"""
  <path d="M12 1.5 L22.5 10.5 H20 V21.5 H4 V10.5 H1.5 Z" fill="{BLUE}" stroke="{INK}" stroke-width="1.2" stroke-linejoin="round"/>
  <circle cx="12" cy="11" r="3.8" fill="{GOLD}" stroke="{BROWN}" stroke-width="1.2"/>
  <circle cx="12" cy="11" r="1.3" fill="{NAVY}"/>
  <rect x="10.8" y="14.5" width="2.4" height="6.5" fill="{GOLD}"/>
  <rect x="13.2" y="16.5" width="2.3" height="1.6" fill="{GOLD}"/>
  <rect x="13.2" y="19.2" width="1.8" height="1.6" fill="{GOLD}"/>""")

# The file icon: a sheet with a folded corner, the house and key on it.
MIME_SCALABLE = svg(64, f"""
  <path d="M10 3 H41 L55 17 V60 a1 1 0 0 1-1 1 H10 a1 1 0 0 1-1-1 V4 a1 1 0 0 1 1-1 Z" fill="url(#paper)" stroke="#5a6678" stroke-width="2" stroke-linejoin="round"/>
  <path d="M41 3 V16 a1 1 0 0 0 1 1 H55" fill="#c9d2e0" stroke="#5a6678" stroke-width="2" stroke-linejoin="round"/>
  <g transform="translate(13 18) scale(0.6)">
    <path d="M32 4 L60 28 H53 V58 a2 2 0 0 1-2 2 H13 a2 2 0 0 1-2-2 V28 H4 Z" fill="url(#wall)" stroke="{INK}" stroke-width="3" stroke-linejoin="round"/>
    <circle cx="32" cy="30" r="10" fill="url(#gold)" stroke="{BROWN}" stroke-width="3"/>
    <circle cx="32" cy="28" r="3.5" fill="{NAVY}"/>
    <path d="M30.2 30 h3.6 l1.4 6.5 h-6.4 z" fill="{NAVY}"/>
    <path d="M32 40 V56 M32 47 h6 M32 52.5 h5" stroke="{BROWN}" stroke-width="7" stroke-linecap="round"/>
    <path d="M32 40 V56 M32 47 h6 M32 52.5 h5" stroke="url(#gold)" stroke-width="4.4" stroke-linecap="round"/>
  </g>""", GRADIENTS)

# The file icon on a 16-pixel grid: the sheet and a bold gold key.
MIME_16 = svg(16, f"""
  <path d="M2.5 0.5 H10 L13.5 4 V15.5 H2.5 Z" fill="#ffffff" stroke="#5a6678" stroke-width="1" stroke-linejoin="round"/>
  <path d="M10 0.5 V4 H13.5" fill="#c9d2e0" stroke="#5a6678" stroke-width="1" stroke-linejoin="round"/>
  <rect x="4" y="6" width="8" height="8.5" fill="{BLUE}"/>
  <circle cx="8" cy="8.5" r="2" fill="{GOLD}"/>
  <circle cx="8" cy="8.5" r="0.8" fill="{NAVY}"/>
  <rect x="7.2" y="10" width="1.6" height="3.5" fill="{GOLD}"/>
  <rect x="8.8" y="11.5" width="1.2" height="1.2" fill="{GOLD}"/>""")

# The same on a 24-pixel grid.
MIME_24 = svg(24, f"""
  <path d="M3.5 0.5 H15 L20.5 6 V23.5 H3.5 Z" fill="#ffffff" stroke="#5a6678" stroke-width="1" stroke-linejoin="round"/>
  <path d="M15 0.5 V6 H20.5" fill="#c9d2e0" stroke="#5a6678" stroke-width="1" stroke-linejoin="round"/>
  <path d="M12 8 L18.5 13.5 H17 V21.5 H7 V13.5 H5.5 Z" fill="{BLUE}" stroke="{INK}" stroke-width="1" stroke-linejoin="round"/>
  <circle cx="12" cy="14" r="2.5" fill="{GOLD}" stroke="{BROWN}" stroke-width="0.8"/>
  <circle cx="12" cy="14" r="0.9" fill="{NAVY}"/>
  <rect x="11.1" y="16.3" width="1.8" height="4.5" fill="{GOLD}"/>
  <rect x="12.9" y="18" width="1.6" height="1.3" fill="{GOLD}"/>""")


def render(source_svg, size, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", target, source_svg], check=True)


def main():
    hicolor = os.path.join(HERE, "hicolor")
    app_scalable = os.path.join(HERE, "keyhaven.svg")  # installed as scalable/apps/<id>.svg
    mime_scalable = os.path.join(hicolor, "scalable", "mimetypes", MIME + ".svg")
    os.makedirs(os.path.dirname(mime_scalable), exist_ok=True)
    with open(mime_scalable, "w", encoding="utf-8") as f:
        f.write(MIME_SCALABLE)
    with tempfile.TemporaryDirectory() as tmp:
        small = {}
        for name, text in (("app16", APP_16), ("app24", APP_24), ("mime16", MIME_16), ("mime24", MIME_24)):
            small[name] = os.path.join(tmp, name + ".svg")
            with open(small[name], "w", encoding="utf-8") as f:
                f.write(text)
        for size in SIZES:
            app = small.get(f"app{size}", app_scalable)
            mime = small.get(f"mime{size}", mime_scalable)
            render(app, size, os.path.join(hicolor, f"{size}x{size}", "apps", APP + ".png"))
            render(mime, size, os.path.join(hicolor, f"{size}x{size}", "mimetypes", MIME + ".png"))


if __name__ == "__main__":
    main()
