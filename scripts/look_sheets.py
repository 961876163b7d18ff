#!/usr/bin/python3
"""Measures and shows the media drawings that bench/layers_media_on_paper.cpp writes (TAMSOR_BENCH_OUT).

usage: look_sheets.py measure DIR            one line per drawing: the figures of the look_metrics.py
                                             that LOOK_METRICS names
       look_sheets.py sheets OUT DIR [DIR..]  contact sheets of 100% crops and of the whole drawings

DIR holds photo.png and medium<N>.png. With more than one DIR (say, before and after a change, drawn
from the same photo) every crop is shown from each, side by side in the order given. The crops are
chosen on the first DIR's photo: a bright smooth area (sky, skin), an edge-rich area and a dark area.
"""
import json
import os
import subprocess
import sys

import cv2
import numpy as np

MEDIA = ["Pastel", "Chalk", "Charcoal", "Conte", "Coloured Pencil", "Pencil", "Crayon", "Fill Brush", "Default"]
CROP = 400
# The measuring script is not part of the repository: look-sheets.sh passes the one at hand.
METRICS = os.environ.get("LOOK_METRICS", "look_metrics.py")


def drawings(folder):
    found = []
    for index, name in enumerate(MEDIA):
        path = os.path.join(folder, f"medium{index}.png")
        if os.path.exists(path):
            found.append((index, name, path))
    return found


def measure(folder):
    photo = os.path.join(folder, "photo.png")
    print(f"{'medium':<16} {'flecks/MP':>9} {'depth':>6} {'repeat':>6} {'strokes':>7} {'coherence':>9}")
    for _, name, path in drawings(folder):
        out = subprocess.run([sys.executable, METRICS, photo, path, "--json"], capture_output=True, text=True,
                             check=True)
        m = json.loads(out.stdout)
        print(f"{name:<16} {str(m['flecks']):>9} {str(m['depth']):>6} {str(m['repeat']):>6} "
              f"{str(m['strokes']):>7} {str(m['coherence']):>9}", flush=True)


def best_window(score, size):
    """Top-left corner of the size x size window whose summed score is largest."""
    summed = cv2.boxFilter(score.astype(np.float32), -1, (size, size), normalize=True,
                           borderType=cv2.BORDER_CONSTANT)
    half = size // 2
    inner = summed[half:score.shape[0] - half, half:score.shape[1] - half]
    y, x = np.unravel_index(np.argmax(inner), inner.shape)
    return int(x), int(y)


def choose_areas(photo_path):
    grey = cv2.imread(photo_path, cv2.IMREAD_GRAYSCALE).astype(np.float32)
    mean = cv2.blur(grey, (31, 31))
    deviation = np.sqrt(np.maximum(cv2.blur(grey * grey, (31, 31)) - mean * mean, 0))
    bright_smooth = (deviation < 4) * (mean / 255.0) ** 2
    edges = np.hypot(cv2.Sobel(grey, cv2.CV_32F, 1, 0), cv2.Sobel(grey, cv2.CV_32F, 0, 1))
    # The dark area is dark but not black, where a medium's marks still show.
    dark = (mean < 80) * (mean > 10) * (1.0 - mean / 80.0)
    return [("bright smooth", best_window(bright_smooth, CROP)), ("edges", best_window(edges, CROP)),
            ("dark", best_window(dark, CROP))]


def label(image, text):
    cv2.putText(image, text, (8, 24), cv2.FONT_HERSHEY_SIMPLEX, 0.7, (0, 0, 0), 3, cv2.LINE_AA)
    cv2.putText(image, text, (8, 24), cv2.FONT_HERSHEY_SIMPLEX, 0.7, (255, 255, 255), 1, cv2.LINE_AA)
    return image


def sheets(out, folders):
    os.makedirs(out, exist_ok=True)
    areas = choose_areas(os.path.join(folders[0], "photo.png"))
    rows = [("Photo", [os.path.join(folders[0], "photo.png")] * len(folders))]
    for index, name, _ in drawings(folders[0]):
        rows.append((name, [os.path.join(f, f"medium{index}.png") for f in folders]))
    gap = 6
    crops, screens = [], []
    for name, paths in rows:
        images = [cv2.imread(p) if os.path.exists(p) else None for p in paths]
        row = []
        for area, (x, y) in areas:
            for version, image in enumerate(images):
                tile = np.full((CROP, CROP, 3), 128, np.uint8) if image is None else image[y:y + CROP, x:x + CROP].copy()
                row.append(label(tile, f"{name}, {area}" + (f" ({version + 1})" if len(images) > 1 else "")))
                row.append(np.full((CROP, gap, 3), 255, np.uint8))
        crops.append(np.hstack(row))
        crops.append(np.full((gap, crops[-1].shape[1], 3), 255, np.uint8))
        small = []
        for version, image in enumerate(images):
            if image is None:
                continue
            width = 960
            height = int(round(image.shape[0] * width / image.shape[1]))
            small.append(label(cv2.resize(image, (width, height), interpolation=cv2.INTER_AREA),
                               name + (f" ({version + 1})" if len(images) > 1 else "")))
            small.append(np.full((height, gap, 3), 255, np.uint8))
        screens.append(np.hstack(small))
        screens.append(np.full((gap, screens[-1].shape[1], 3), 255, np.uint8))
    cv2.imwrite(os.path.join(out, "crops.png"), np.vstack(crops))
    width = max(s.shape[1] for s in screens)
    screens = [np.pad(s, ((0, 0), (0, width - s.shape[1]), (0, 0)), constant_values=255) for s in screens]
    cv2.imwrite(os.path.join(out, "screen.png"), np.vstack(screens))
    # One sheet per area too, small enough to view whole.
    for number, (area, _) in enumerate(areas):
        columns = len(folders)
        per_area = [c[:, number * columns * (CROP + gap):(number + 1) * columns * (CROP + gap)] for c in crops]
        cv2.imwrite(os.path.join(out, f"crops-{area.replace(' ', '-')}.png"), np.vstack(per_area))
    print(f"{out}/crops.png (areas at {', '.join(f'{a} {x},{y}' for a, (x, y) in areas)}), {out}/screen.png")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "measure":
        measure(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "sheets":
        sheets(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
