#!/usr/bin/env python3
"""Writes bright.wav, the start-up chime: 0.4 s, 22050 Hz, 16-bit mono.

A major triad struck like a small bell: each note has a soft attack, an
exponential decay and a quiet octave partial; the notes start 40 ms apart.
Standard library only, so the sound can be rebuilt anywhere.
"""
import math
import struct
import sys
import wave

RATE = 22050
LENGTH = 0.4
NOTES = [(1046.50, 0.00), (1318.51, 0.04), (1567.98, 0.08)]  # C6, E6, G6 and their onsets, s


def sample(t):
    v = 0.0
    for freq, onset in NOTES:
        u = t - onset
        if u < 0:
            continue
        attack = min(1.0, u / 0.004)
        decay = math.exp(-u / 0.11)
        v += attack * decay * (math.sin(2 * math.pi * freq * u)
                               + 0.25 * math.sin(4 * math.pi * freq * u))
    # Fade the last 30 ms so the file ends in silence without a click.
    tail = LENGTH - t
    if tail < 0.03:
        v *= max(0.0, tail / 0.03)
    return v


def main(path):
    n = int(RATE * LENGTH)
    values = [sample(i / RATE) for i in range(n)]
    peak = max(abs(v) for v in values) or 1.0
    frames = b"".join(struct.pack("<h", int(round(v / peak * 0.6 * 32767))) for v in values)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "bright.wav")
