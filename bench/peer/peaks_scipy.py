#!/usr/bin/env python3
"""The scripted peer of the analysis engine: what a scientist would write with SciPy to find and
measure the peaks of the same spectra. Per spectrum: scipy.signal.find_peaks on the counts
(prominence and width chosen for 1024-channel scintillation spectra), then one Gaussian plus
straight-line background fitted by scipy.optimize.curve_fit around each peak. It does less than
the engine (no background spectrum, identification, activity or report).

    peaks_scipy.py [--repeat N] FILE.QEL...

Prints the time per spectrum in microseconds (best of N passes over all files) and the mean
number of fitted peaks. Needs python3-scipy (Debian); a comparison, not part of the program.
"""
import sys
import time

import numpy as np
from scipy.optimize import curve_fit
from scipy.signal import find_peaks


def read_qel_counts(path):
    """The channel counts of a .QEL file: the channel count, the mark 1024, then the counts."""
    with open(path, "rb") as f:
        words = f.read().split(maxsplit=1100)
    n = int(words[0])
    return np.array([int(w) for w in words[2:2 + n]], dtype=float)


def gaussian_on_line(x, area, centre, sigma, a, b):
    return area / (sigma * np.sqrt(2 * np.pi)) * np.exp(-0.5 * ((x - centre) / sigma) ** 2) + a + b * x


def analyse(counts):
    peaks, props = find_peaks(counts, prominence=np.sqrt(np.maximum(counts, 1.0)) * 4, width=3)
    fitted = []
    x = np.arange(counts.size, dtype=float)
    for p, w in zip(peaks, props["widths"]):
        half = max(int(1.5 * w), 4)
        lo, hi = max(p - half, 0), min(p + half + 1, counts.size)
        xs, ys = x[lo:hi], counts[lo:hi]
        base = min(ys[0], ys[-1])
        guess = (max(ys.sum() - base * ys.size, 1.0), float(p), max(w / 2.355, 1.0), base, 0.0)
        try:
            params, _ = curve_fit(gaussian_on_line, xs, ys, p0=guess, maxfev=2000)
            fitted.append(params)
        except (RuntimeError, ValueError):
            pass
    return fitted


def main(argv):
    repeat = 3
    files = []
    i = 1
    while i < len(argv):
        if argv[i] == "--repeat":
            repeat = int(argv[i + 1])
            i += 2
        else:
            files.append(argv[i])
            i += 1
    if not files:
        print(__doc__, file=sys.stderr)
        return 2
    spectra = [read_qel_counts(f) for f in files]
    best = None
    peaks = 0
    for _ in range(repeat):
        start = time.perf_counter()
        peaks = sum(len(analyse(c)) for c in spectra)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("us_per_spectrum %.1f" % (best / len(spectra) * 1e6))
    print("peaks_per_spectrum %.2f" % (peaks / len(spectra)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
