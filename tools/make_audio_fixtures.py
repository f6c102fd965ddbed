#!/usr/bin/env python3
"""Writes the small audio files the audio tests read, into
tests/KestEngine/SharedEngine/Audio/data/:

  tone_mono_22050.ogg    1 s, 440 Hz sine, mono, 22,050 Hz
  tone_stereo_44100.ogg  0.5 s, 660 Hz left / 440 Hz right, stereo, 44,100 Hz
  song.mod               4-channel ProTracker module: one looping square-wave sample,
                         one pattern played at speed 1 (64 rows, about 1.3 s)
  jump_past_end.mod      31 positions of one row each; position 23 jumps to position 48
  *.uni                  small modules in libmikmod's own format ("APUN" 1.06): two
                         positions; a position on the spare pattern past the module's own;
                         a restart past the list; a position on a missing pattern; an
                         end-of-song mark inside the list
  effect.xml, effect_same_sample.xml, effect_no_filename.xml
                         sound-effect definitions (descriptive XML node files)

The Ogg files are encoded with libsndfile (Debian libsndfile1, which brings the Vorbis
encoder) through ctypes, so no encoder program is needed. The module and the
definitions are written byte by byte here ("--modules-only" rewrites just the modules). The
output is committed; run this only to
change the fixtures.
"""
import ctypes
import math
import os
import struct
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "KestEngine", "SharedEngine",
                   "Audio", "data")

SF_FORMAT_OGG = 0x200000
SF_FORMAT_VORBIS = 0x0060
SFM_WRITE = 0x20


class SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def write_ogg(path, rate, channels, frames):
    """frames: list of tuples of 16-bit samples, one per channel."""
    sndfile = ctypes.CDLL("libsndfile.so.1")
    sndfile.sf_open.restype = ctypes.c_void_p
    sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(SfInfo)]
    sndfile.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sndfile.sf_writef_short.restype = ctypes.c_int64
    sndfile.sf_close.argtypes = [ctypes.c_void_p]
    info = SfInfo(0, rate, channels, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0, 0)
    handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        sys.exit("libsndfile could not open %s for Ogg Vorbis" % path)
    flat = [s for frame in frames for s in frame]
    data = (ctypes.c_short * len(flat))(*flat)
    written = sndfile.sf_writef_short(handle, data, len(frames))
    sndfile.sf_close(handle)
    if written != len(frames):
        sys.exit("short write to %s" % path)


def sine(freq, rate, i, amplitude=12000):
    return int(amplitude * math.sin(2.0 * math.pi * freq * i / rate))


def mod_file(orders, patterns):
    """A 4-channel ProTracker module with one looping square-wave sample; patterns is a list of
    pattern cell lists, each cell (row, channel, sample number, period, effect, parameter)."""
    out = bytearray()
    out += b"kest test song".ljust(20, b"\0")
    sample_words = 16  # 32 bytes
    for n in range(31):
        if n == 0:
            out += b"square".ljust(22, b"\0")
            out += struct.pack(">HBBHH", sample_words, 0, 64, 0, sample_words)
        else:
            out += b"".ljust(22, b"\0")
            out += struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([len(orders), 127])                 # song length, restart byte
    out += bytes(orders) + bytes(128 - len(orders))  # order table
    out += b"M.K."
    for cells in patterns:
        pattern = bytearray(64 * 4 * 4)
        for row, channel, sample_number, note_period, effect, parameter in cells:
            at = (row * 4 + channel) * 4
            pattern[at] = (sample_number & 0xF0) | ((note_period >> 8) & 0x0F)
            pattern[at + 1] = note_period & 0xFF
            pattern[at + 2] = ((sample_number & 0x0F) << 4) | (effect & 0x0F)
            pattern[at + 3] = parameter & 0xFF
        out += pattern
    out += bytes([0x60] * 16 + [0xA0] * 16)  # the square: signed 8-bit, +96 then -96
    return bytes(out)


PERIOD_C3 = 214


def write_mod(path):
    # Note on, speed 1 tick per row, on two channels of the one pattern.
    song = [(0, 0, 1, PERIOD_C3, 0xF, 0x01), (0, 1, 1, PERIOD_C3, 0, 0)]
    with open(path, "wb") as f:
        f.write(mod_file([0], [song]))


def write_jump_mod(path):
    # 31 positions of one row each (a pattern break ends every pattern after row 0); the pattern
    # at position 23 jumps to position 48 instead, past the end of the list, as shipped game
    # music does: the song ends there.
    step = [(0, 0, 1, PERIOD_C3, 0xF, 0x01), (0, 1, 0, 0, 0xD, 0x00)]
    jump = [(0, 0, 1, PERIOD_C3, 0xF, 0x01), (0, 1, 0, 0, 0xB, 48)]
    orders = [1 if position == 23 else 0 for position in range(31)]
    with open(path, "wb") as f:
        f.write(mod_file(orders, [step, jump]))


UNI_NOTE = 1
UNI_INSTRUMENT = 2
LAST_PATTERN = 0xFFFF  # libmikmod's end-of-song mark in a position list


def uni_file(positions, patterns=1, channels=1, reppos=0, track=None):
    """An APlayer 1.06 ("APUN") module, libmikmod's own format: its position list, pattern
    table and tracks are taken as they are, so it can name what the other formats cannot.
    Every pattern has 4 rows and plays the one track on every channel; the one sample is the
    square of mod_file."""
    if track is None:
        # Row 0: note 48 with sample 0; then 3 empty rows (repeat count 2); the end.
        track = bytes([0x05, UNI_NOTE, 48, UNI_INSTRUMENT, 0, 0x41, 0])
    out = bytearray(b"APUN")
    out += struct.pack(">H", 0x0106)
    out += struct.pack(">HBB", 0, channels, channels)  # flags, channels, voices
    # One track; one sample, which a module without instruments counts as one instrument too.
    out += struct.pack(">HHHHHH", len(positions), patterns, 1, 1, 1, reppos)
    out += bytes([1, 125, 128])                        # speed 1, tempo 125, volume 128
    out += struct.pack(">H", 32)                       # tempo limit
    out += struct.pack("<HH", 0, 0)                    # no song name, no comment
    out += b"".join(struct.pack(">H", p) for p in positions)
    out += b"".join(struct.pack(">H", 128) for _ in range(channels))  # panning
    out += bytes([64] * channels)                      # channel volumes
    # The sample: signed, looping, 8363 Hz, volume 64, 32 bytes looped whole, no name.
    out += struct.pack(">HLBHLLLLLBBBBBB", 0x0002 | 0x0100, 8363, 64, 128, 32, 0, 32, 0, 0, 64, 0, 0, 0, 0, 0)
    out += struct.pack("<H", 0)
    out += b"".join(struct.pack(">H", 4) for _ in range(patterns))               # rows
    out += b"".join(struct.pack(">H", 0) for _ in range(patterns * channels))    # tracks
    out += struct.pack(">H", len(track)) + track
    out += bytes([0x60] * 16 + [0xA0] * 16)
    return bytes(out)


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def write_modules():
    write_mod(os.path.join(OUT, "song.mod"))
    write_jump_mod(os.path.join(OUT, "jump_past_end.mod"))
    # Modules in libmikmod's own format naming what the player can and cannot take.
    unis = {
        "two_positions.uni": uni_file([0, 0]),
        "spare_pattern.uni": uni_file([0, 1]),           # the empty pattern past the module's own
        "restart_past_end.uni": uni_file([0, 0], reppos=50),
        "pattern_past_end.uni": uni_file([0, 5]),
        "end_mark.uni": uni_file([0, LAST_PATTERN, 0]),
    }
    for name, data in unis.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    if "--modules-only" in sys.argv:  # the Ogg encoder's output differs from run to run
        write_modules()
        return
    write_ogg(os.path.join(OUT, "tone_mono_22050.ogg"), 22050, 1,
              [(sine(440, 22050, i),) for i in range(22050)])
    write_ogg(os.path.join(OUT, "tone_stereo_44100.ogg"), 44100, 2,
              [(sine(660, 44100, i), sine(440, 44100, i)) for i in range(22050)])
    write_modules()
    write_text(os.path.join(OUT, "effect.xml"),
               '<KestXMLDescriptiveNodeFile Version="1">\n'
               '    <Sfx Filename="tone_mono_22050.ogg" MaxDistance="100" ReferenceDistance="10" Looping="1" />\n'
               '</KestXMLDescriptiveNodeFile>\n')
    write_text(os.path.join(OUT, "effect_same_sample.xml"),
               '<KestXMLDescriptiveNodeFile Version="1">\n'
               '    <Shot Filename="tone_mono_22050.ogg" Looping="0" />\n'
               '</KestXMLDescriptiveNodeFile>\n')
    write_text(os.path.join(OUT, "effect_no_filename.xml"),
               '<KestXMLDescriptiveNodeFile Version="1">\n'
               '    <Sfx MaxDistance="50" />\n'
               '</KestXMLDescriptiveNodeFile>\n')


if __name__ == "__main__":
    main()
