#!/usr/bin/env python3
"""Builds the .QEL test fixtures from the file layout alone, independently of the C++ code.

small.qel                 new layout, 8 channels, two-line comment, one parameter vector
old_layout.qel            old layout (ends with the block), CP866 stamp and comment rows
old_layout_converted.qel  what the program writes after reading old_layout.qel
"""
import math
import struct


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def g(v):
    return '%g' % v


def lines(items):
    return b''.join((x if isinstance(x, bytes) else str(x).encode()) + b'\r\n' for x in items)


def text_mode(block):
    return block.replace(b'\r', b' ').replace(b'\n', b'\r\n')


def reset_block():
    b = bytearray(b' ' * 1024)
    for i in range(0, 851, 50):
        b[i] = 0
    b[1017:1024] = b'TEMBXX\0'
    return b


STAMP = 'понедельник 13 ноября   2023г. 22:13:20'

# --- small.qel --------------------------------------------------------------------------
counts = [0, 1, 2, 3, 4, 5, 6, -1]
block = reset_block()
comment = 'Проба 1\r\nвторая строка'.encode('cp1251')
block[0:len(comment)] = comment
block[len(comment)] = 0
s = sum(counts)
small = lines([8, 1024] + counts + [60, s, g(f32(math.sqrt(s))), g(0.5), g(0), g(0), g(0), g(4)])
small += lines([STAMP.encode('cp1251')])
small += text_mode(bytes(block)) + b'\r\n'
small += lines([0, 2, 8, g(20), g(f32(8 * 3.36 / 4.0)), 0, 0, 0, 7, 4, 0])
small += lines([1, 2, g(1.5), g(1000)])
open('small.qel', 'wb').write(small)

# --- old_layout.qel ---------------------------------------------------------------------
old_counts = [10, 20, 30, 40, 50, 60, 70, 80]
rows = ['Проба почвы, участок 7', 'Образец №2', 'Ящик ЖЁЛТЫЙ']
oblock = bytearray(b' ' * 1024)
for r, text in enumerate(rows):
    enc = text.encode('cp866')
    oblock[50 * r:50 * r + len(enc)] = enc
oblock[1017:1024] = b'TEMB01\0'
e_min, e_max, e_up = 0.01, 2.0, 1.5
old = lines([8, 1024] + old_counts + [300, sum(old_counts), g(f32(math.sqrt(sum(old_counts)))),
                                      g(0), g(0), g(e_up), g(e_min), g(e_max)])
old += lines([STAMP.encode('cp866')])
old += text_mode(bytes(oblock))
open('old_layout.qel', 'wb').write(old)

# --- old_layout_converted.qel -----------------------------------------------------------
cblock = bytearray(bytes(oblock).decode('cp866').encode('cp1251'))
for i in range(999, 0, -1):
    if i % 50 == 0:
        cblock[i] = 0
        cblock[i - 1] = 10
fmin, fmax, fup = f32(e_min), f32(e_max), f32(e_up)
upper = f32(8 * (fup - fmin) / (fmax - fmin))
conv = lines([8, 1024] + old_counts + [300, sum(old_counts), g(f32(math.sqrt(sum(old_counts)))),
                                       g(0), g(0), g(f32(e_up)), g(fmin), g(fmax)])
conv += lines([STAMP.encode('cp1251')])
conv += text_mode(bytes(cblock)) + b'\r\n'
conv += lines([0, 2, 8, g(20), g(upper), 0, g(fmin), 0, 7, g(fmax), 0])
conv += lines([0])
open('old_layout_converted.qel', 'wb').write(conv)
