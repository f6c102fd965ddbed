#!/usr/bin/env python3
"""Writes the small audio files the audio tests read, into
tests/KestEngine/SharedEngine/Audio/data/:

  tone_mono_22050.ogg    1 s, 440 Hz sine, mono, 22,050 Hz
  tone_stereo_44100.ogg  0.5 s, 660 Hz left / 440 Hz right, stereo, 44,100 Hz
  song.mod               4-channel ProTracker module: one looping square-wave sample,
                         one pattern played at speed 1 (64 rows, about 1.3 s)
  effect.xml, effect_same_sample.xml, effect_no_filename.xml
                         sound-effect definitions (descriptive XML node files)

The Ogg files are encoded with libsndfile (Debian libsndfile1, which brings the Vorbis
encoder) through ctypes, so no encoder program is needed. The module and the
definitions are written byte by byte here. The output is committed; run this only to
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


def write_mod(path):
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
    out += bytes([1, 127])          # song length 1, restart byte
    out += bytes(128)               # order table: pattern 0 only
    out += b"M.K."
    pattern = bytearray(64 * 4 * 4)
    period = 214                    # C-3
    sample = 1

    def cell(row, channel, sample_number, note_period, effect, parameter):
        at = (row * 4 + channel) * 4
        pattern[at] = (sample_number & 0xF0) | ((note_period >> 8) & 0x0F)
        pattern[at + 1] = note_period & 0xFF
        pattern[at + 2] = ((sample_number & 0x0F) << 4) | (effect & 0x0F)
        pattern[at + 3] = parameter & 0xFF

    cell(0, 0, sample, period, 0xF, 0x01)  # note on, speed 1 tick per row
    cell(0, 1, sample, period, 0, 0)
    out += pattern
    square = bytes([0x60] * 16 + [0xA0] * 16)  # signed 8-bit: +96 then -96
    out += square
    with open(path, "wb") as f:
        f.write(out)


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_ogg(os.path.join(OUT, "tone_mono_22050.ogg"), 22050, 1,
              [(sine(440, 22050, i),) for i in range(22050)])
    write_ogg(os.path.join(OUT, "tone_stereo_44100.ogg"), 44100, 2,
              [(sine(660, 44100, i), sine(440, 44100, i)) for i in range(22050)])
    write_mod(os.path.join(OUT, "song.mod"))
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
