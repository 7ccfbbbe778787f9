#!/usr/bin/env python3
"""Builds the settings-file and list-file fixtures of the config tests.

The settings files are built here from the record layout alone, independently
of the C++ code, so that the tests compare two separate implementations of the
format. Run it from anywhere; it rewrites the files beside itself. Change it
(and re-run it) only when the format itself is meant to change.

Record: magic (int32 LE, 274), section (36 bytes, NUL-ended, zero-filled),
key (36 bytes, same), N (int32 LE), then N data bytes. The 80-byte header and
the N data bytes are scrambled separately: byte 0 of a block stays, byte i is
XORed with KEY[(i - 1) % 29].
"""
import os
import struct

KEY = b"qTvLbNrkWEaoPzJmhXcUyGdFs7Kiw"
HERE = os.path.dirname(os.path.abspath(__file__))


def scramble(block: bytes) -> bytes:
    return bytes(b if i == 0 else b ^ KEY[(i - 1) % len(KEY)] for i, b in enumerate(block))


def name_field(name: bytes, filler: bytes = b"") -> bytes:
    field = name + b"\0" + filler if len(name) < 36 else name
    return (field + b"\0" * 36)[:36]


def record(section: bytes, key: bytes, data: bytes, magic: int = 274, length=None,
           section_filler: bytes = b"") -> bytes:
    n = len(data) if length is None else length
    header = struct.pack("<i", magic) + name_field(section, section_filler) + name_field(key) + \
        struct.pack("<i", n)
    assert len(header) == 80
    return scramble(header) + scramble(data)


def integer(value: int) -> bytes:
    return struct.pack("<i", value)


def string(value: bytes) -> bytes:
    return value + b"\0"


PORT = (b"Communications", b"QXComPort")
BASENAME = (b"Logs", b"Basename")
LOGPATH = (b"Logs", b"LogPath")

settings = {
    # A fresh file after one save of port 3, "Tag" and "/opt/quendrix/TagLogs".
    "saved.ini": record(*PORT, integer(3)) + record(*BASENAME, string(b"Tag")) +
    record(*LOGPATH, string(b"/opt/quendrix/TagLogs")),
    "empty.ini": b"",
    # The first header's magic is 275.
    "bad-magic-first.ini": record(*PORT, integer(7), magic=275) + record(*BASENAME, string(b"B")),
    # Port, then a header with magic 0, then the base name.
    "bad-magic-later.ini": record(*PORT, integer(7)) + record(b"Junk", b"Junk", b"xyz", magic=0) +
    record(*BASENAME, string(b"B")),
    # The port's length field is -1; the base name behind it cannot be found.
    "negative-length.ini": record(*PORT, integer(7), length=-1) + record(*BASENAME, string(b"B")),
    # A record before the port claims 2^31 - 1 data bytes.
    "huge-length.ini": record(b"Other", b"Big", b"abcd", length=0x7FFFFFFF) +
    record(*PORT, integer(7)),
    # The port, then 50 bytes of the base name's header.
    "cut-header.ini": record(*PORT, integer(7)) + record(*BASENAME, string(b"Cut"))[:50],
    # The port, then the base name with 3 of its 9 data bytes.
    "cut-data.ini": record(*PORT, integer(7)) + record(*BASENAME, string(b"Cut name"))[:83],
    # A 36-character section without NUL; a name field with bytes after its
    # NUL; an integer record of 2 bytes; an empty string; 8 integer bytes.
    "odd-fields.ini": record(b"S" * 36, b"Key", string(b"full")) +
    record(b"Logs", b"Basename", string(b"after-nul"), section_filler=b"GARBAGE") +
    record(b"Short", b"Int", b"\x05\x00") + record(b"Logs", b"Empty", string(b"")) +
    record(b"Long", b"Int", integer(-2) + integer(99)),
    # Two records of one key (only a damaged file has that).
    "duplicate-key.ini": record(*PORT, integer(1)) + record(b"logs", b"BASENAME", string(b"old")) +
    record(*BASENAME, string(b"older")),
}

lists = {
    "adsorbents.txt": b"0,Tenax TA,Y\r\n1,Tenax GR,N\r\n",
    # One line per shape; the expected entries are in the list-file test.
    "shapes.txt": b"".join([
        b"0,Silica Gel,N\r\n",
        b"\r\n",
        b"   \t \r\n",
        b"no comma here\r\n",
        b"1, Porapak N ,N\r\n",
        b"2,small y,y\r\n",
        b"3,capital Y with blanks, Y \r\n",
        b"\t 4,trimmed line,Y\t\r\n",
        b"5,one comma only\r\n",
        b"6,a,b,c\r\n",
        b"7,Caf\xe9 \x80,N\n",
        b"8,,Y\r",
        b"9,last line without end,Y",
    ]),
}

# Settings and lists as the PCs of labs of other languages hold them: the
# texts in their code pages, encoded by Python's own codecs (made from the
# published mapping tables, independently of the program's converter).
CODE_PAGE_TEXTS = {
    "cp1250": ("Próbki", "C:\\Użytkownicy\\Łucja\\TagLogs",
               ["Węgiel aktywny", "Żel krzemionkowy", "Sito molekularne ŚĆ"]),
    "cp1251": ("Пробы", "C:\\Пользователи\\Юлия\\TagLogs",
               ["Активированный уголь", "Силикагель", "Ёмкость Її Ґґ Ўў"]),
    "cp1252": ("Échantillons", "C:\\Users\\Zoë\\TagLogs",
               ["Charbon activé", "Kieselgel Über", "Tenax® TA – €"]),
    "cp1253": ("Δείγματα", "C:\\Χρήστες\\Ελένη\\TagLogs",
               ["Ενεργός άνθρακας", "Γέλη πυριτίου", "Μοριακό κόσκινο ΆΈΉΊΌΎΏ"]),
    "cp1254": ("Örnekler", "C:\\Kullanıcılar\\Şule\\TagLogs",
               ["Aktif kömür", "Silika jeli", "Moleküler elek İĞÜŞÖÇ ığüşöç"]),
}
for code_page, (basename, log_path, names) in CODE_PAGE_TEXTS.items():
    # A file after one save: port 2, then the base name and the log folder.
    settings["settings-%s.ini" % code_page] = \
        record(*PORT, integer(2)) + record(*BASENAME, string(basename.encode(code_page))) + \
        record(*LOGPATH, string(log_path.encode(code_page)))
    # The list editor's lines: number, name, lock flag.
    lines = "".join("%d,%s,%s\r\n" % (i, name, "Y" if i == 0 else "N")
                    for i, name in enumerate(names))
    lists["adsorbents-%s.txt" % code_page] = lines.encode(code_page)

for name, data in {**settings, **lists}.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)

# The scrambled header of ("Logs", "Basename", N = 4), printed for the test's
# table of known bytes.
if __name__ == "__main__" and os.environ.get("PRINT_KNOWN_HEADER"):
    print(", ".join("0x%02X" % b for b in record(*BASENAME, string(b"Tag"))))
