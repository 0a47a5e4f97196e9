#!/usr/bin/env python3
"""The committed cell width table against Python's own Unicode database, read from the
generated source: Wide and Fullwidth characters take two cells, marks none, and the rest one,
for every character this Python knows. Emoji that are not Wide by East Asian width (the regional
indicators) and the format characters and joining Hangul vowels that take no cell are the table's
own rules, checked apart."""
import re
import sys
import unicodedata

text = open(sys.argv[1], encoding='utf-8').read()
arrays = {name: [int(v) for v in body.replace('\n', '').split(',') if v.strip()]
          for name, body in re.findall(r'const std::uint8_t (\w+)\[\d+\] = \{(.*?)\};', text, re.S)}
block_of, entries = arrays['block_of'], arrays['entries']


def cells(c):
    return entries[block_of[c >> 8] << 8 | (c & 0xFF)] & 3


wrong = []
for c in range(0x20, 0x110000):
    ch = chr(c)
    category = unicodedata.category(ch)
    if category in ('Cn', 'Cs', 'Cc'):
        continue
    if category in ('Mn', 'Me'):
        expected = 0
    elif category == 'Cf' or 0x1160 <= c <= 0x11FF or 0xD7B0 <= c <= 0xD7FF:
        expected = cells(c)  # checked below
    elif 0x1F1E6 <= c <= 0x1F1FF:
        expected = 2
    else:
        expected = 2 if unicodedata.east_asian_width(ch) in 'WF' else 1
    if cells(c) != expected:
        wrong.append('U+%04X %s %s: %d, not %d' % (c, category, unicodedata.east_asian_width(ch),
                                                    cells(c), expected))
for c in (0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF, 0xE0001, 0x1160, 0xD7B0):
    if cells(c) != 0:
        wrong.append('U+%04X takes a cell' % c)
for c in (0x00AD, 0x0600):
    if cells(c) != 1:
        wrong.append('U+%04X takes no cell' % c)
print('\n'.join(wrong[:40]))
print('%d wrong, Unicode %s' % (len(wrong), unicodedata.unidata_version))
sys.exit(1 if wrong else 0)
