#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target from the tests' own fixtures.

usage: make_seeds.py [CORPUSDIR]   (default: the corpus folder beside this script)

The texts are the ones the unit tests read (copied from the test named beside
each group) or come from the fixture scripts the tests run; each seed is laid
out as its target reads its input (see the comment at the top of each
fuzz_<target>.cpp). Existing seeds of a target are replaced.
"""
import io
import os
import runpy
import shutil
import struct
import sys
import tempfile
import types
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.dirname(here)
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")


def fixture(path):
    """Runs a fixture script as a module (not as its main program) with a
    scratch folder as its argument; returns its names and that folder."""
    folder = tempfile.mkdtemp(prefix="kvseeds-")
    argv = sys.argv
    sys.argv = [path, folder]
    try:
        names = runpy.run_path(os.path.join(tests, path), run_name="fixture")
    finally:
        sys.argv = argv
    return types.SimpleNamespace(**names), folder


def b(text):
    return text.encode("utf-8") if isinstance(text, str) else text


def piece(data):
    data = b(data)
    return bytes([len(data)]) + data


seeds = {}


def seed(target, name, data):
    seeds.setdefault(target, []).append((name, b(data)))


# ---- download: the download tests' dumps (fixtures/make_download_golden.py,
# test_download_lines.cpp), fed in the read-out and live-log modes.
golden, folder = fixture("terminal/comm/fixtures/make_download_golden.py")
shutil.rmtree(folder)
for name, code, _mask, ox in golden.VARIANTS:
    seed("download", name, b"\x00" + golden.dump_text(code, ox).encode("cp1252"))
    seed("download", name + "_log", b"\x01" + golden.dump_text(code, ox).encode("cp1252"))
ring = ["DATE 24-03-05 TIME 12:00:00 INTERVAL 10S", "STD 7 M0101", "5.007 P  10.70", "N0108 T15.008 P  10.80",
        "N0109 T15.009 P  10.90", "N0110 T15.010 P  11.00", "N0103 T15.003 P  10.30", "N0104 T15.004 P  10.40",
        "N0105 T15.005 P  10.50", "N0106 T15.006 P  10.60", "N0107 T1", "END OF DATA"]
seed("download", "ring_memory", b"\x00" + "\r\n".join(ring).encode() + b"\r\n")
seed("download", "ring_memory_far_start",
     b"\x01DA 24-03-05M 12:00:00INTV 1S\nS 7M-999999999\nN2000000003T1.0P1.0\nN2000000001T1.0P1.1\n")
seed("download", "no_data", b"\x00No data\r\n")
# Damaged on a noisy line (test_download_noise.cpp): data lines whose shape
# was broken, and a first date line that cannot be read, with the user asked
# (bit 3) and in an automatic read-out.
noisy = ["DATE 24-03-05 TIME 12:00:00 INTERVAL 1S", "STD 1234 AP 1013.25 INTEGRATION NO",
         "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12", "N0002 S35.124 C42.915 T14.990 P1r.30 c1507.10",
         "N0003 S35.125 C42*916 T14.980 P12.35 c1507.08", "N0004 S34.900 C41.800 T12.500 P5\x7f\x7f.10",
         "N0005 S34.9\x1101 C41.801 T12.490 P6.20", "N0006 34.902 C41.802 T12.480 P7.30",
         "N0007 S34.903 C41.803 T12.4\x1a0 P8.40", "END OF DATA"]
seed("download", "noisy_lines", b"\x08" + "\r\n".join(noisy).encode("latin-1") + b"\r\n")
first = ["DXTE 24-03-05 TIME 12:00:00 INTERVAL 1S", "STD 1234 AP 1013.25 INTEGRATION NO",
         "N0001 S35.123 C42.914 T15.000 P10.25 c1507.12", "N0002 S35.124 C42.915 T14.990 P11.30 c1507.10",
         "DATE 24-03-06 TIME 08:30:00 INTERXAL 2S", "STD 1234", "N0004 S34.900 C41.800 T12.500 P5.10",
         "DATE 24-03-07 TIME 08:30:00 INTERVAL 2S", "N0005 S34.901 C41.801 T12.490 P6.20", "END OF DATA"]
seed("download", "noisy_first_date", b"\x08" + "\r\n".join(first).encode() + b"\r\n")
seed("download", "noisy_first_date_silent", b"\x00" + "\r\n".join(first).encode() + b"\r\n")
# A later date line whose "D" was hit: still read as the date line it is.
later = ["DATE 24-03-05 TIME 12:00:00 INTERVAL 1S", "STD 1234", "N0001 S35.123 C42.914 T15.000 P10.25",
         "N0002 S35.124 C42.915 T14.990 P11.30", "XATE 24-03-06 TIME 08:30:00 INTERVAL 2S", "STD 1234",
         "N0003 S34.900 C41.800 T12.500 P5.10", "N0004 S34.901 C41.801 T12.490 P6.20", "END OF DATA"]
seed("download", "noisy_later_date", b"\x00" + "\r\n".join(later).encode() + b"\r\n")

# ---- banner: test_ser_probe.cpp
for i, text in enumerate(["\r\nRTA370 Instrument logger  SN 1\r\n", "MEVO410 Surface Logger",
                          "<S> Start via key-board\r\n<G> Exit (passive)\r\n<H> Help",
                          "Status/Start/Menu\r\nMeasurement will start in 10 sec.",
                          "STATUS/START/MENU  Instrument will go passive in 10 sec.",
                          "Measuring interval 10 s  Current set up: x  Change: Y/N Menu: <G>",
                          "Set coefficients <M> <I> start", "Press <M> for Menu, <I> to Start", "- passive -",
                          "Hold <I> to activate", "N0012 T 15.00 P 10.2"]):
    seed("banner", "text%02d" % i, b"\x00" + piece("") + b(text))

# ---- sonar_line: test_sonar_format.cpp's measurement
values = struct.pack("<5di", 35.0, 42.914, 15.0, 10.25, 1507.12, 2)  # the depth with 2 decimals
for fmt in range(10):
    seed("sonar_line", "format%d" % fmt, bytes([fmt]) + values + b"N0012 S35.000 T15.000 P10.25")
seed("sonar_line", "format5_number", bytes([5]) + values + b" 12 ")

# ---- gps_sentence: test_gps_sentence.cpp's sentences (header byte: 0 GPGGA,
# 1 GPRMC, 2 PGGLL, 3 GPGLL)
gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"
seed("gps_sentence", "gga", b"\x00" + b(gga))
seed("gps_sentence", "gga_stream", b"\x00" + b("noise\r\n" + gga + "\r\n$GPG" + gga[4:] + "\r\n"))
seed("gps_sentence", "gga_other_talker", b"\x00$GNGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59")
seed("gps_sentence", "gga_bad_checksum", b"\x00" + b(gga[:-2] + "48"))
seed("gps_sentence", "gga_south_west", b"\x00$GPGGA,123519,4807.038,S,17959.999,W,2,08,0.9,545.4,M,46.9,M,,*43")
seed("gps_sentence", "rmc", b"\x01$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n")
seed("gps_sentence", "rmc_void", b"\x01$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*7D")
seed("gps_sentence", "gll", b"\x02$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n")
seed("gps_sentence", "cr_before_header", b"\x00nois[\r\n$GPG$\nGA\rGPGGA,12\x0b" + bytes(7) + b"02$GPG\n")
seed("gps_sentence", "gll_comma", b"\x03$GPGLL,4916.45,N,12311.12,W,225444,A,*1D")
seed("gps_sentence", "header_first", b"\x00GPGGA,1\r$GPGGA,4807.038,N,01131.000,E,1\r")
seed("gps_sentence", "minutes_round_up", b"\x00$GPGGA,1,8959.99999,N,01131.000,E,1")
# test_line_end_forms.cpp: the sentences with every line end
for name, eol in [("lf", "\n"), ("cr", "\r"), ("lf_cr", "\n\r"), ("cr_cr_lf", "\r\r\n")]:
    seed("gps_sentence", "gga_stream_" + name, b"\x00" + b(gga + eol + gga + eol))

# ---- station_pages: test_station_pages.cpp
ok = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
q61 = ok + ("<html><body><pre>#Q61 station Kaia\r\n#Battery, 12.6 V\r\n#Date - Time - Turb - Fluor\r\n"
            "2024-05-10 10:20:00 3.4 1.2\r\n2024-05-10 10:10:00 3.1 1.0\r\n2024-05-10 10:00:00 2.9 0.8\r\n"
            "</pre></body></html>\r\n")
seed("station_pages", "q61_cts", b"\x00\xff" + piece("") + b(q61))
seed("station_pages", "q61_cts_reference", b"\x08\xff" + piece("2024-05-10 10:10:00") + b(q61))
seed("station_pages", "q61_ox1", b"\x04\xff" + piece("") + b(ok + "#OX1\r\n2024-05-10 10:30:00 95.1\r\n"))
seed("station_pages", "q61_supply",
     b"\x00\xff" + piece("") + b(ok + "#Supply, 11.9 V\r\n#Date - Time - Fluor - Oxyge - Turb\r\n"
                                  "2024-05-10 10:10:00 0.5 97.2 4.4\r\n#Battery, 12.1 V\r\n"
                                  "2024-05-10 10:00:00 0.4 97.0 4.0\r\n"))
seed("station_pages", "q61_unauthorised", b"\x00\xff" + piece("") + b"HTTP/1.0 401 Unauthorized\r\n\r\n#x\r\n")
seed("station_pages", "ktr9_clock", b"\x01\xff" + piece("") + b(ok + "<p>10:29:00  10.05.2024</p>\r\n"))
seed("station_pages", "ktr9_status", b"\x03\x0a" + piece("") + b(ok + "Profile no: 5\r\nNext run is: 11:00:00\r\n"))
seed("station_pages", "ktr9_status_date",
     b"\x03\x0a" + piece("") + b(ok + "<b>profile no: 5</b>\r\nnext run: 11:00:00  11.05.2024\r\n"))
seed("station_pages", "ktr9_dump",
     b"\x05\xff" + piece("") + b(ok + "#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                                  "<b>N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0</b>\r\n"
                                  "N0002 P1.00 T14.900 OT2.50 OF-999 OX97.0\r\n"
                                  "N0003 P2.00 T14.800 OT-999 OF0.70 OX-999\r\n"))
# The reply with its lines ended by LF CR, and by CR CR LF (a CR LF text after
# one more text-mode transfer): the "#Date" values must not come from an empty line.
seed("station_pages", "q61_cts_reference_lf_cr", b"\x08\xff" + piece("") + b(q61.replace("\r\n", "\n\r")))
seed("station_pages", "q61_cts_cr_cr_lf", b"\x00\xff" + piece("") + b(q61.replace("\r\n", "\r\r\n")))
# test_noisy_pages.cpp: a hit stamp, and a line that lost a blank above the stored key.
seed("station_pages", "q61_stamp_hit",
     b"\x00\xff" + piece("") + b(q61.replace("2024-05-10 10:10:00", "2024-05-1p 10:10:00")))
seed("station_pages", "q61_blank_lost",
     b"\x00\xff" + piece("2024-05-10 10:30:00") + b(ok + "#Q61 Kaia\r\n#Date - Time - Turb - Fluor - Oxyge\r\n"
                                                    "2024-05-10 10:40:00 3.512.5 95.0\r\n"
                                                    "2024-05-10 10:30:00 3.4 12.0 95.2\r\n"))
# test_remote_polling.cpp: a station's own layouts, a value more or fewer than
# the header names on every line, and a CURR page with more bins.
seed("station_pages", "q61_status_word",
     b"\x00\xff" + piece("") + b(ok + "#Q61 Kaia\r\n#Date - Time - Turb - Fluor - Oxyge\r\n"
                                  "2024-05-10 10:20:00 3.4 1.0 96.5 OK\r\n2024-05-10 10:10:00 3.1 6.0 97.0 OK\r\n"))
seed("station_pages", "q61_short_lines",
     b"\x00\xff" + piece("") + b(ok + "#Q61 Kaia\r\n#Date - Time - Turb - Fluor - Oxyge\r\n"
                                  "2024-05-10 10:20:00 3.4 1.0\r\n2024-05-10 10:10:00 3.1 6.0\r\n"))
seed("station_pages", "q61_curr_bins",
     b"\x02\xff" + piece("") + b(ok + "#Q61 Kaia\r\n#Date - Time - Speed - Dir\r\n"
                                  "2024-05-10 10:20:00 0.15 185 0.13 183 0.11 180\r\n"
                                  "2024-05-10 10:10:00 0.12 180 0.10 178 0.08 175\r\n"))
# test_noisy_pages.cpp: damage that leaves a line looking like a data line.
lines = ["2024-05-10 10:40:00 3.7 12.4", "2024-05-10 10:30:00 3.6 12.3", "2024-05-10 10:20:00 3.4 12.2",
         "2024-05-10 10:10:00 3.1 12.0"]
for name, top, second in [("q61_blank_in_stamp", "2024- 5-10 10:40:00 3.7 12.4", lines[1]),
                          ("q61_separator_hit", "2024-05-10!10:40:00 3.7 12.4", lines[1]),
                          ("q61_year_later", "3024-05-10 10:40:00 3.7 12.4", lines[1]),
                          ("q61_day_later_below", lines[0], "2024-05-11 10:30:00 3.6 12.3"),
                          ("q61_first_digit_hit", lines[0], "x024-05-10 10:30:00 3.6 12.3")]:
    seed("station_pages", name,
         b"\x00\xff" + piece("2024-05-10 10:20:00") + b(ok + "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n" +
                                                        "\r\n".join([top, second] + lines[2:]) + "\r\n"))
# test_noisy_pages.cpp, test_http_get_worker.cpp: a reply in chunked transfer
# coding with its chunk edges inside values, and one whole by its length.
body = "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n" + "\r\n".join(lines) + "\r\n"
chunks = "".join("%x\r\n%s\r\n" % (len(body[i:i + 7]), body[i:i + 7]) for i in range(0, len(body), 7))
seed("station_pages", "q61_chunked",
     b"\x00\xff" + piece("") + b("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n"))
seed("station_pages", "q61_length",
     b"\x00\xff" + piece("") + b("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body))
# test_remote_polling.cpp: clean stations out of the common run (on the fuzz
# target's own day): a clock set hours forward, or back below the stored key,
# stamps whose separators changed with new firmware, a battery voltage on
# every other line, a sensor added without a new header.
t = "2024-05-08 "
for name, key, page in [
        ("q61_clock_forward", t + "11:20:00", [t + "14:40:00 3.4 0.9", t + "11:30:00 3.3 1.0", t + "11:20:00 3.2 1.1"]),
        ("q61_clock_back", t + "11:30:00", [t + "11:25:00 3.4 0.9", t + "11:30:00 3.3 1.0", t + "11:20:00 3.2 1.1"]),
        ("q61_separators_changed", t + "11:20:00",
         ["2024/05/08 11:40:00 3.4 0.9", "2024/05/08 11:30:00 3.3 1.0", t + "11:20:00 3.2 1.1"]),
        ("q61_value_every_other_line", "",
         [t + "11:40:00 3.4 0.9", t + "11:30:00 3.3 1.0 12.6", t + "11:20:00 3.2 1.1", t + "11:10:00 3.1 1.2 12.6"]),
        ("q61_sensor_added", t + "11:20:00",
         [t + "11:40:00 3.4 0.9 96.0", t + "11:30:00 3.3 1.0 96.5", t + "11:20:00 3.2 1.1", t + "11:10:00 3.1 1.2"])]:
    seed("station_pages", name, b"\x00\xff" + piece(key) + b(ok + "#Q61 Kaia\r\n#Date - Time - Turb - Fluor\r\n" +
                                                             "".join(line + "\r\n" for line in page)))
seed("station_pages", "ktr9_dump_lf_cr",
     b"\x05\xff" + piece("") + b((ok + "#KTR9 dump\r\n#time-int: 60 start: 10:00:00 finish: 10:20:00\r\n"
                                  "N0001 P0.20 T15.000 OT1.50 OF0.30 OX98.0\r\n").replace("\r\n", "\n\r")))

# ---- station_record: fixtures/make_station_files.py
_, folder = fixture("terminal/comm/remote/fixtures/make_station_files.py")
for name, size in [("current.DBS", 558), ("legacy.DBS", 553)]:
    data = open(os.path.join(folder, name), "rb").read()
    for k in range(len(data) // size):
        seed("station_record", "%s_%d" % (name.split(".")[0], k), data[k * size:(k + 1) * size])
shutil.rmtree(folder)

# ---- ftp_listing: test_ftp_harvest.cpp
seed("ftp_listing", "unix",
     "-rw-r--r--   1 owner    group        1234 May 08 12:34 abcdef_ctd01.txt\r\n"
     "drwxr-xr-x   2 owner    group        4096 Apr 30 23:59 ctd\r\n"
     "-rw-r--r--   1 owner    group          10 Dec 24 18:00 xmas.txt\r\n"
     "-rw-r--r--   1 owner    group          10 Jan 02  2023 old file.txt\r\n"
     "-rw-r--r-- 1 owner 10 May 08 12:34 no-group.txt\r\n")
seed("ftp_listing", "dos",
     "05-08-24  12:34PM       <DIR>          2405\r\n05-08-24  12:05AM                 1234 240508_0005.txt\r\n"
     "05-08-1024  12:34PM       <DIR>   old\r\n")
seed("ftp_listing", "sections", "ctd:\r\ntotal 12\r\n-rw-r--r-- 1 o g 1 May 08 12:34 a.txt.\r\n\r\nsub:\r\n x.\r\n")
seed("ftp_listing", "unix_lf_cr",
     "drwxr-xr-x   2 owner    group        4096 Apr 30 23:59 ctd\n\r"
     "-rw-r--r--   1 owner    group        1234 May 08 12:34 abcdef_ctd01.txt\n\rsub:\n\r x y .\n\r")

# ---- live_graph: test_live_graph.cpp's CTS files
live = os.path.join(tests, "terminal/ui/remote/fixtures/live")
for name in sorted(os.listdir(live)):
    if name.endswith("_CTS.txt"):
        seed("live_graph", name[:-len(".txt")], open(os.path.join(live, name), "rb").read())
cts = ("#Q61 station Vest\r\n#Date - Time - Turb - Fluor - Press\r\n"
       "2024-05-10 10:00:00 3.10 1.2 6.25\r\n2024-05-10 10:20:00 3.40 1.2 -999\r\n")
for name, eol in [("cr", "\r"), ("lf_cr", "\n\r"), ("cr_cr_lf", "\r\r\n")]:
    seed("live_graph", "vest_" + name, cts.replace("\r\n", eol))
seed("live_graph", "vest_byte_order_mark", b"\xEF\xBB\xBF" + b(cts))

# ---- settings_file: test_settings_file.cpp
seed("settings_file", "typed",
     "[\"Colors\"]\n\"MultigraphSigT\"=dword:ffffff9c\n\"Title\"=\"Tr\u00f8ndelag \\\"x\\\" \\\\ y\"\n"
     "\"Lat\"=hex:00,00,00,00,00,c0,4d,40\n\n[\"Colors/Sub\"]\n\"Deep\"=dword:00000001\n")
seed("settings_file", "top", "\"InstallPath\"=\"/opt/kv\"\n")
seed("settings_file", "slashes", "\"/X\"=\"a\"\n\"/\"=\"b\"\n\"50%2F\"=dword:00000001\n\n"
                                 "[\"Colors\"]\n\"//Y\"=\"c\"\n\"a/b\"=\"d\"\n")
seed("settings_file", "kept_lines",
     "; written by hand\n[\"Comm\"]\n\"Port\"=dword:00000003\n\"Ratio\"=qword:0000000000000010\n"
     "\"Broken\"=\"no closing quote\n\"Bytes\"=hex:00,zz,01\nWidth=12\n; ends in CR\r\n\n"
     "[\"Other\"]\n\"Speed\"=dword:00002580\n")
seed("settings_file", "kept_places",
     "\n; written by hand\n\n[\"Comm\"]\n; the port below\n\"Port\"=dword:00000003\nWidth=12\n"
     "\"Speed\"=dword:00002580\n; end of Comm\r\n\n\n[\"Other\"]\n\"Name\"=\"x\"\n\n")
# The same store in other line ends (a CR LF store after a text-mode transfer,
# a store of old Mac line ends, LF CR).
for name, eol in (("cr_cr_lf", "\r\r\n"), ("cr", "\r"), ("lf_cr", "\n\r")):
    seed("settings_file", name,
         "[\"Comm\"]" + eol + "\"Port\"=dword:00000003" + eol + "\"IP\"=\"10.0.0.7\"" + eol + eol
         + "[\"Options\"]" + eol + "\"CalcSal\"=\"33.5\"" + eol)

# ---- ini_file: test_inifile.cpp and test_sensor_mask.cpp (no changes, then
# a text, an integer and a real number written)
for i, text in enumerate(["[S]\r\nint= 12 \r\nhex=0x1F\r\ndollar=$10\r\nneg=-7\r\nword=abc\r\n"
                          "empty=\r\ndot=12.5\r\ncomma=12,5\r\ntwo=1.2.3\r\nexp=1.5E-5\r\nbig=99999999999\r\n",
                          "[Optional]\r\nHeading=PAR sensor\r\nIsOx=1\r\n\r\n[Optional2]\r\nIsOx=--0\r\n",
                          "; comment\r\n[General]\n  key = value  \r\n[empty]\r\n"]):
    seed("ini_file", "file%d" % i, b"\x00" + b(text))
    seed("ini_file", "file%d_written" % i,
         b"\x03" + b"\x00\x00\x00" + piece("Opt. PAR") + b"\x01\x01\x01" + struct.pack("<i", -7) +
         b"\x03\x04\x02" + struct.pack("<d", 12.5) + b(text))
# test_inifile.cpp: a byte order mark in front, and two of them
for name, mark in (("byte_order_mark", b"\xEF\xBB\xBF"), ("two_byte_order_marks", b"\xEF\xBB\xBF" * 2)):
    seed("ini_file", name + "_written",
         b"\x01" + b"\x02\x01\x00" + struct.pack("<i", 1) + mark + b"[Optional]\r\nIsOx=0\r\n")

# ---- logger_text and native: test_field_table.cpp, test_native.cpp,
# test_import_entry.cpp
full = ("RTA370\nDATE: 2021-05-03 TIME: 12:00:00 INTERVAL_S: 10\n"
        "N1 C35.1 T10.2 P3\nN2 C35.2 T10.3 P4\nN3 C35.3 T10.4 P5\nN4 C35.4 T10.5 P6\n")
fields = ("RTA370 Ser No 77 AP1013.25\r\nFIELDS: DATE;TIME;C;T;P;OX\r\n"
          "2024-05-01;12:00:00;40;12;20;90\r\n2024-05-01;12:00:10.5;;12.5;21;\r\n")
timed = "MEVO410 surface logger AP1013.5\nDATE: 2021-05-03 TIME: 08:00:00 INTERVAL_S: 5\n" \
        "2021-05-03 08:00:00.25 N1 OxR95.5;Par+12\n"
legacy = "KV504 profile  Ser No 1234  extra\nDate 80-01-01 Time 13-14-15  Pressure Interval: 5sec\n" \
         "N1 C35.1 T10.2 P3\nN2 C35.2 T10.3 P4\n"
cast = "RTA370 logger AP1010\nFIELDS: DATE;TIME;COUNT;S;T;P\n2024-05-01;12:00:00;1;35;10;5\n"
texts = {"full": full, "fields": fields, "timed": timed, "legacy": legacy, "cast": cast}
# Choices: none; salinity, depth, density and sound by the older equations;
# the TEOS-10 chain with oxygen units.
choices = {"plain": bytes(7), "older": bytes([0x00, 0x25, 0x01, 0x09, 0x00, 0xC0, 0x80]),
           "teos10": bytes([0x09, 0x2E, 0x62, 0x09, 0x01, 0xC0, 0x80])}
for tname, text in texts.items():
    for cname, c in choices.items():
        seed("logger_text", tname + "_" + cname, c + b(text))
    seed("native", tname, text)
seed("native", "logger_line", "RTA370\n2021-05-03 12:00:00 N1 T10.2 AP1000\n")

# ---- merge_reader: test_merge_reader.cpp and test_merge_match.cpp
master = "DATE;TIME;T\n2024-05-01;12:00:00;10\n2024-05-01;12:00:01;11\n2024-05-01;12:00:02.5;12\n"
added = "Date,Time,Temp\n2024-05-01,12:00:00.4,4\n2024-05-01,12:00:01.6,5\n2024-05-01,12:00:03,6\n"
seed("merge_reader", "semicolon_comma", b"\x02" + b(master) + b"\x00" + b(added))
seed("merge_reader", "tab_fields", b"\xc4" + b"FIELDS: DATE;TIME;C\n2024-05-01;12:00:00;3\n" + b"\x00" +
     b"Dato\tTid\tX\n2024-05-01\t12:00:00\t1\n")
seed("merge_reader", "quoted_comments",
     b"\x14" + b"\xEF\xBB\xBF" + b"DATE;\"TIME\";\" date \";X\r\n2024-05-01;12:00:00;2024-05-02;1\r\n" + b"\x00" +
     b"DATE;TIME\n2024-05-01;12:00:00\nEnd of data\n# note\n2024-05-01;12:00:01\n")
seed("merge_reader", "logger_text", b"\x02" + b(full) + b"\x00" + b(master))

# ---- line_match: test_line_match.cpp
for i, line in enumerate(["N1 C35.1 T10.2 P3", "2021-05-03T12:00:00.125;N1", "DATE: 2021-05-03 TIME: 12:00:00 N1",
                          "DATE=2021-05-03;TIME 12:00:00", "2021-05-03 T TIME: 12:00:00",
                          "2021-05-03 12:00:00 2021-05-04 13:00:00 N1", "N1 Par+5 OxR-.5 X1e5 Y1e Z.e3 Q5.e-2",
                          "COUNT=5", ";Par1", "C35.1T10", " ;\t"]):
    seed("line_match", "line%02d" % i, line)

# ---- update_manifest: test_update_manifest.cpp
base = "https://updates.qrx-instruments.com/software/"
sha = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789"
seed("update_manifest", "full",
     "\ufeff{\r\n  \"sha256\" : \"" + sha + "\",\r\n\t\"readme_url\":\"" + base + "notes/1.4.12.txt\",\r\n"
     "  \"extra\": \"\\u00e9\\u20ac\\/\\n\",\r\n  \"url\": \"" + base + "win/release-1.4.12.zip\",\r\n"
     "  \"version\": \"1.4.12\"\r\n}\n")
seed("update_manifest", "short",
     "{\"version\": \"1.4.12\", \"url\": \"" + base + "release-1.4.12.zip\", \"readme_url\": \"\", \"sha256\": \"\"}")

# ---- firmware_manifest and logger_identity: test_firmware_channel.cpp and
# test_firmware_identity.cpp
channel = base + "firmware/rta370_mevo410/hw_3-1-2/"
seed("firmware_manifest", "manifest",
     b"\x00" + b("{\"version\":\"2.0.1\",\"hardware\":\"3.1.2\",\"filename\":\"rta_m_update_hw3.1.2_2.0.1.bin\","
                 "\"readme_url\":\"" + channel + "notes-2.0.1.txt\",\"sha256\":\"" + "a" * 64 + "\"}"))
seed("firmware_manifest", "notes",
     b"\x01" + b("MEVO410 / RTA370 firmware 2.0.1\n\n- Faster start of logging after power-up.\n"
                 "- Surface interval can be set to 10 s.\n- Service: the CFG menu has a new FWUST command.\n\n"
                 "Known issues\n  The logger keeps its clock through a restart.\n\nUpdating\n"
                 "Press Ctrl-T, then FWU in the [Config] menu.\n\nPublic text after the marker is not shown either.\n"))
system_ini = ("; RTA-M logger identity\r\n[system]\r\ninitype=RTAM\r\nhw_id=RTA-M\r\nsw_id=RTA370\r\nserial=1234\r\n"
              "hw_rev=3.1.2\r\nsw_ver=2.0.1\r\n")
seed("logger_identity", "system_ini", b"\x00" + b(system_ini))
seed("logger_identity", "system_ini_spaced",
     b"\x00" + b("[ System ]\n  INITYPE = rtam\nHW_ID=rta-m\nSw_Id = MEVO410\nSerial= 0000000001 \n"
                 "hw_rev=10.20.30\nsw_ver=2.0.1b\n"))
seed("logger_identity", "configuration",
     b"\x01" + b("\ufefftop=1\n# note\n; note\n[A ]\nk=\n[b]\nno assignment\nK = x=y\n"
                 "[Surface]\r\nIntervalSeconds = 60 ; min\r\n"))
seed("logger_identity", "menu",
     b"\x02" + b("\r\nMenu: MEVO410, SN: 1234, ver-2.0.1.\r\nHW: RTA-M rev-3.1.2\r\n<L> to execute Leds.\r\n"))
seed("logger_identity", "version", b"\x03" + b("1.4.3b"))

# ---- cal_record: test_cal_records.cpp's records (kind byte 0 temperature,
# 1 conductivity)
seed("cal_record", "temperature",
     b"\x00" + b("Instr: 1234\r\n4Coeff: 0\r\nOldKelvin: 0\r\nR1: 2626.567\r\nR2: 1708.155\r\nR4: 944.386\r\n"
                 "T1: -0.00910\r\nT2: 9.99630\r\nT4: 24.92620\r\nOut A: +1.3912550000E-03\r\n"
                 "Out B: +2.3417300000E-04\r\nOut C: +1.0000000000E-07\r\n"))
seed("cal_record", "temperature_four",
     b"\x00" + b("Instr: 7\r\n4Coeff: 1\r\nOldKelvin: 1\r\nLSQFIT: 1\r\nR1: 2626.567\r\nR2: 2109.377\r\n"
                 "R3: 1708.155\r\nR4: 1393.826\r\nR5: 1143.358\r\nT1: -0.00910\r\nT2: 4.99300\r\n"
                 "T3: 9.99630\r\nT4: 14.99960\r\nT5: 20.00340\r\n"))
seed("cal_record", "temperature_far_rows",
     b"\x00" + b("Instr: 7\r\n4Coeff: 0\r\nR12: 3456.7\r\nR101: 1\r\nT12: 1\r\n"))
seed("cal_record", "conductivity",
     b"\x01" + b("Instr: 1234\r\nLinear formula {a+bx}\r\nN1: 10000.0\r\nN2: 20000.0\r\nN3: 30000.0\r\n"
                 "N4: 40000.0\r\nC1: 10.000000\r\nC2: 20.000000\r\nC3: 30.000000\r\nC4: 40.000000\r\n"
                 "Out A3: +0.0000000000E+00\r\nOut B3: +1.0000000000E-03\r\n"))
seed("cal_record", "conductivity_3p",
     b"\x01" + b("Instr: 1234\r\n3p formula {a+bx+cx^2+dx^3}\r\nN1: 15085\r\nN2: 24777\r\nN3: 37543\r\n"
                 "N4: 42728\r\nN5: 50000\r\nC1: 17,9668\r\nC2: 29,5970\r\nC3: 44,9440\r\nC4: 51,1524\r\n"
                 "C5: 60\r\n"))
# test_calibration_files.cpp: a record in CR line ends, records without a point,
# and the drift files.
seed("cal_record", "temperature_cr",
     b"\x00" + b("Instr: 1234\r4Coeff: 1\rOldKelvin: 0\rLSQFIT: 1\rR1: 2626.567\rR2: 2109.377\r"
                 "R3: 1708.155\rR4: 1393.826\rT1: -0.00910\rT2: 4.99300\rT3: 9.99630\rT4: 14.99960\r"))
seed("cal_record", "temperature_no_point",
     b"\x00" + b("Instr: 99\r\n4Coeff: 0\r\nR1: \r\nR2: x\r\nT1: 5\r\n"))
seed("cal_record", "conductivity_lf_cr",
     b"\x01" + b("Instr: 1234\n\r2p formula {a+bx+cx^2}\n\rN1: 15085\n\rN2: 24777\n\rN3: 37543\n\r"
                 "C1: 17.9668\n\rC2: 29.5970\n\rC3: 44.9440\n\r"))
drift = (";0.5;5.0;10.0;15.0;20.0;24.0;28.0;32.0;36.0\r\n;0.52;5.01;10.03;15.02;20.01;;;;\r\n"
         "50;1118;1142;1170;1200;1234;;;;\r\n80;1830;1866;1905;1950;2000;;;;\r\n"
         "220;5020;5101;5190;5290;5400;;;;\r\n")
seed("drift_file", "low", drift)
seed("drift_file", "low_cr", drift.replace("\r\n", "\r"))
seed("drift_file", "high_comma", ";0,5;5;10;15;20;24;28;32;36\n;;;;;20,01;24,05;28,02;31,97;36,04\n"
                                 "51;;;;;1234;1262;1287;1315;1340\n")
seed("drift_file", "no_reading", ";1;2;3;4;5;6;7;8;9\r\n;;;;;;;;;\r\n7;;;\r\n")

# ---- sms_pdu: test_alert_messages.cpp's texts (a byte of digit count and
# "+", the digits, the text)
def sms(number, text):
    digits = number.lstrip("+")
    return bytes([(0x80 if number.startswith("+") else 0) | len(digits)]) + bytes(int(d) for d in digits) + b(text)


alarm_body = "Alarm: Max T (FTU) limit: 10.00. Meassured maximum: 12.50 FTU. \r\n"
seed("sms_pdu", "hello", sms("+12345", "hello"))
seed("sms_pdu", "escapes", sms("+4791234567", "Kaia: Alarm!\r\nMax F (\u00b5g/l) [ok] ~ 12\u00b0 \u20ac"))
seed("sms_pdu", "two_parts", sms("+12345", "a" * 161))
seed("sms_pdu", "brace_at_the_limit", sms("+12345", "a" * 159 + "{"))
seed("sms_pdu", "alarm", sms("+4798765432", "Kaia: Alarm!\r\n" + alarm_body + "\r\n"
                                            "One of the measurement values have been outside the limit for 21 minutes."))
seed("sms_pdu", "long", sms("4791234567", "\u00b7\u2030\u00b2|^~\\[]\f" * 120 + "\xff\xfe"))

# ---- sms_modem: the modem dialogues of test_alert_messages.cpp (a byte of
# settings, then one answer byte per command: 0x0F a good modem's answer,
# 0x1F the same after the echo of the command)
seed("sms_modem", "pin_asked", b"\x11" + b"\x0f" * 16)
seed("sms_modem", "pin_asked_echo", b"\x11" + b"\x1f" * 16)
seed("sms_modem", "no_pin_given", b"\x10")
seed("sms_modem", "pin_refused", b"\x11\x0f\x0d")
seed("sms_modem", "roaming", b"\x00\x0f" + b"\x05" * 30)
seed("sms_modem", "no_prompt", b"\x00\x0f\x0f\x0f\x0f\x08")
seed("sms_modem", "two_parts_closing", b"\x05\x0f\x0f\x0f\x0f\x0f\x0f\x0f\x0c")
seed("sms_modem", "late_answers", b"\x04" + b"\xef" * 4 + b"\x0f" * 8)
# The echo of the first PDU comes back otherwise than sent: cancelled, sent again.
seed("sms_modem", "pdu_echo_damaged",
     b"\x00" + b"\x0f" * 5 + b"\x0e" + piece("0001000A917409903254") + b"\x0a\x0f\x1f" + b"\x0f" * 12)
seed("sms_modem", "numbers", b"\x02" + piece("+47 91234567, \"+4798765432\" ,12") + b"\x0f" * 12)
# Found by this target: a modem echoing the PIN it was sent, and one that
# echoes it 25 s late, when the next alert reads it.
seed("sms_modem", "pin_echo_trace", b"\x01\x03\x02\x75")
seed("sms_modem", "pin_echo_late", bytes.fromhex("2102") + b"\xff" * 27)

# ---- alert_rules: test_alert_rules.cpp's cases (switches, rules, delays 10
# and 20, limits as table indexes: MaxDiff 1, MaxT 10, MaxF 60, MaxO2 140,
# MinT 0, MinF 0, MinO2 60; reads: quarter minutes less one, six values)
limits = bytes([8, 8, 8, 12, 17, 20, 5, 5, 17])


def reads(steps):
    out = b""
    last = 0
    for minute, values in steps:
        out += struct.pack("<H", max(int((minute - last) * 4) - 1, 0)) + bytes(values)
        last = minute
    return out


above_t = [15, 15, 1, 1, 1, 1]  # HiT = LoT = 12.5, the rest missing
q61 = reads([(m, above_t) for m in (0, 5, 11, 15, 21, 25, 32)] + [(33, [10, 10, 1, 1, 1, 1]), (34, above_t)])
seed("alert_rules", "q61_max_t", bytes([0x38, 0x08, 0x00, 10, 20]) + limits + q61)
seed("alert_rules", "ktr9_max_t", bytes([0x3A, 0x08, 0x00, 10, 20]) + limits + reads([(0, above_t), (20, above_t)]))
seed("alert_rules", "q61_several_all", bytes([0x3C, 0xF8, 0x01, 10, 20]) + limits +
     reads([(m, [15, 4, 18, 16, 21, 7]) for m in (0, 11, 21)]))
seed("alert_rules", "slave_reference", bytes([0x19, 0x07, 0x00, 10, 20]) + limits +
     reads([(m, [15, 10, 1, 12, 8, 1]) for m in (0, 11, 21, 32)]))
seed("alert_rules", "whole_delays", bytes([0x78, 0x08, 0x00]) + struct.pack(">ii", -2147483648, 2147483647) +
     limits + reads([(m, above_t) for m in (0, 1, 2)]))

# Found by this target: delays whose difference does not fit 32 bits.
seed("alert_rules", "delays_far_apart",
     bytes.fromhex("4ee12bc6070020600053089e009e9e9e" + "6c" * 56 + "9e07ffff949494"))

# ---- cal_readout: test_cal_readout.cpp's baths (a byte of modes; values as
# sixteenths in 16 bits, or 0x8000 and a double)
def cal_value(v):
    if abs(v * 16) < 32767 and float(int(v * 16)) == v * 16:
        return struct.pack("<h", int(v * 16))
    return struct.pack("<H", 0x8000) + struct.pack("<d", v)


def memory(series):
    out = b""
    for (yy, mm, dd), values in series:
        out += bytes([yy, mm - 1, dd - 1]) + struct.pack("<H", len(values)) + b"".join(cal_value(v) for v in values)
    return out


ref_baths = [0.0] * 3 + [35.0] * 40 + [0.0] * 2 + [50.0] * 40 + [0.0]
inst_baths = [0.0] * 3 + [15210.0] * 40 + [0.0] * 2 + [24180.0] * 40 + [0.0]
for button, values in ((0, ref_baths), (1, inst_baths), (2, ref_baths), (3, ref_baths)):
    seed("cal_readout", "button%d" % button,
         bytes([button]) + struct.pack("<H", 777 + button) + bytes([0]) + memory([((24, 3, 6), values)]))
seed("cal_readout", "two_series_ready_points",
     bytes([0x21]) + struct.pack("<H", 4321) + bytes([1]) + memory([((24, 3, 5), [10.0] * 5),
                                                                     ((24, 3, 6), inst_baths)]))
seed("cal_readout", "cancelled", bytes([0x08]) + struct.pack("<H", 777) + bytes([0]) + memory([((24, 3, 6), ref_baths)]))
seed("cal_readout", "list_two_baths", b"\x04\x00" + b"".join(cal_value(v) for v in ref_baths))
forty = [100.0] + [100.0 + i for i in range(40)] + [0.0]
seed("cal_readout", "list_a_run_of_forty", b"\x04\x00" + b"".join(cal_value(v) for v in forty))
# More baths than the page's 100 rows: 120 of them at rising conductivities.
many_baths = [0.0] + sum(([20.0 + k / 4] * 31 + [0.0] for k in range(120)), [])
seed("cal_readout", "more_baths_than_rows",
     bytes([0x00]) + struct.pack("<H", 777) + bytes([0]) + memory([((24, 3, 6), many_baths)]))

# ---- text_import: test_text_import.cpp's files (a byte of modes, the file)
def channel_file(step, records, bad=None):
    t = "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
    for i in range(records):
        sec = 10 * 3600 + i * step
        stamp = "%02d:%02d:%02d" % (sec // 3600, sec // 60 % 60, sec % 60)
        if bad and stamp == "10:00:20":
            stamp = bad
        t += "Date 12-03-04 Time %s Interval 10S\r\n" % stamp
        t += "CH1 N%04d S34.1%02d C40.200 T12.30 P%d.00\r\n" % (40 + i, i, i + 1)
    return t


def channel_file_set_back(step, records, first, back):
    """The unit's clock set back by `back` seconds from date line `first` (1-based) on."""
    t = "Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n"
    for i in range(records):
        sec = 10 * 3600 + i * step - (back if i + 1 >= first else 0)
        t += "Date 12-03-04 Time %02d:%02d:%02d Interval 10S\r\n" % (sec // 3600, sec // 60 % 60, sec % 60)
        t += "CH1 N%04d S34.1%02d C40.200 T12.30 P%d.00\r\n" % (40 + i, i, i + 1)
    return t


seed("text_import", "channel_10s", b"\x00" + b(channel_file(10, 3)))
seed("text_import", "channel_90s", b"\x00" + b(channel_file(90, 3)))
seed("text_import", "channel_back_in_time", b"\x00" + b(channel_file(10, 3, "09:59:00")))
seed("text_import", "channel_set_back_late", b"\x00" + b(channel_file_set_back(10, 10, 7, 3600)))
seed("text_import", "burst", b"\x00BURST DATA from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\n*0001 14.5\r\n")
# test_line_end_forms.cpp: other line ends, names in any case
seed("text_import", "channel_10s_cr_cr_lf", b"\x00" + b(channel_file(10, 3).replace("\r\n", "\r\r\n")))
seed("text_import", "channel_10s_lf_cr", b"\x00" + b(channel_file(10, 3).replace("\r\n", "\n\r")))
# A byte order mark in front (a Windows editor's); a line of blanks after the
# first date line
seed("text_import", "channel_10s_byte_order_mark", b"\x00\xEF\xBB\xBF" + b(channel_file(10, 3)))
seed("text_import", "burst_byte_order_mark",
     b"\x00\xEF\xBB\xBFBURST DATA from MEVO instrument\r\nDigi PSI:20121105-134500;3\r\n*0001 14.5\r\n")
seed("text_import", "channel_10s_blank_line",
     b"\x00" + b(channel_file(10, 3).replace("Interval 10S\r\n", "Interval 10S\r\n  \t\r\n", 1)))
seed("text_import", "burst_lower_case_cr",
     b"\x00Burst data from MEVO instrument\rdigi psi:20121105-134500;3\r*0001 14.5\r*0002 29")
# test_text_import.cpp: files without measurements
seed("text_import", "empty", b"\x00")
seed("text_import", "channel_header_only", b"\x00Station no: 12\r\nStation name: Fjord\r\nCH1 KV500 Ser.No. 1234\r\n")
seed("text_import", "dump_without_date", b"\x00N0001 T10.000 P1.00\r\nEND OF DATA\r\n")
seed("text_import", "dump_without_data", b"\x00DATE 24-03-05 TIME 12:00:00 INTERVAL 1S\r\nTD 1234\r\nEND OF DATA\r\n")
for name, code, _mask, ox in golden.VARIANTS:
    seed("text_import", "dump_" + name, b"\x00" + golden.dump_text(code, ox).encode("cp1252"))
    seed("text_import", "dump_%s_lf_cancelled" % name, b"\x01" + golden.dump_text(code, ox).replace("\r\n", "\n").encode())

# ---- update_package: test_installer.cpp's packages and programs
def elf_with_version(major, minor, build, rev=0):
    note = struct.pack("<III", 8, 8, 1) + b"MEVO_OV\0" + struct.pack("<4H", major, minor, build, rev)
    ehsize, phsize = 64, 56
    head = b"\x7fELF\x02\x01\x01" + bytes(9) + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0, ehsize, 0, 0, ehsize,
                                                           phsize, 1, 0, 0, 0)
    ph = struct.pack("<IIQQQQQQ", 4, 4, ehsize + phsize, 0, 0, len(note), len(note), 4)
    return head + ph + note


program = elf_with_version(1, 4, 12, 7)
stored = io.BytesIO()
with zipfile.ZipFile(stored, "w", zipfile.ZIP_STORED) as z:
    z.writestr("MEVO_Orvane", program)
    z.writestr("README.txt", "notes")
deflated = io.BytesIO()
with zipfile.ZipFile(deflated, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("docs/", "")
    z.writestr("MEVO_Orvane", program + bytes(4000))
seed("update_package", "stored", b"\x00" + piece("MEVO_Orvane") + stored.getvalue())
seed("update_package", "deflated", b"\x00" + piece("MEVO_Orvane") + deflated.getvalue())
seed("update_package", "made_program_and_notes", b"\x01\x00" + piece(program) + b"\x04" + piece("notes"))
seed("update_package", "made_duplicate", b"\x01\x00" + piece("a") + b"\x05" + piece("b"))
seed("update_package", "made_directory_first", b"\x01\x08" + piece("a") + b"\x00" + piece("b"))
seed("update_package", "made_encrypted", b"\x01\x10" + piece("a"))
seed("update_package", "made_bad_crc", b"\x01\x20" + piece("a"))
seed("update_package", "program", b"\x02" + program)
seed("update_package", "program_short_note", b"\x02" + program[:-8].replace(struct.pack("<III", 8, 8, 1),
                                                                             struct.pack("<III", 8, 0, 1)))
# 64-bit, two headers: a load segment, then a note segment with a GNU note
# and the version note (8-byte aligned).
seed("update_package", "made_program", b"\x03\x05\x00\x0b\x07" + piece("GNU!") + b"\x04" +
     piece(struct.pack("<4H", 1, 4, 12, 7)))

# Found by this target: 4,000 program headers naming one 256 KiB segment of
# empty notes (read over and over: half a minute for half a megabyte).
many = 4000
head = b"\x7fELF\x02\x01\x01" + bytes(9) + struct.pack("<HHIQQQIHHHHHH", 2, 62, 1, 0, 64, 0, 0, 64, 56, many, 0, 0, 0)
seed("update_package", "note_segment_named_again_and_again",
     b"\x02" + head + struct.pack("<IIQQQQQQ", 4, 4, 64 + 56 * many, 0, 0, 1 << 18, 1 << 18, 4) * many + bytes(1 << 18))

# ---- launcher_names: test_launcher.cpp's folder names and paths
for i, name in enumerate(["Update-123-456", "Update-x", "Update-12-", "Update--1", "update-1-2", "Update-1-2-3",
                          "MEVO_OV_Runtime", "Update-\u0661-1"]):
    seed("launcher_names", "name%d" % i, b"\x00" + b(name))
for i, path in enumerate(["", "A", "/home/user/.local/share/MEVO_OV/1.4.11_340d123ca203",
                          "/home/us\u00e9r/\u20ac/\U0001F600", "/tmp/\xed\xa0\x80", "/tmp/\xc0\xaf"]):
    seed("launcher_names", "path%d" % i, b"\x01" + (path.encode("latin-1") if "\xed" in path or "\xc0" in path
                                                    else b(path)))

# ---- commit_record: records as test_commit_records.cpp reads them (a byte
# choosing the cut, the set's own name, the record)
rec = (b"KV500 set commit 2\0"
       b"K\0.kv500-Ab12Cd\0TWOCH.KV5\0TWOCH.KV5\0TWOCH.~KV5\0" b"468:0123456789abcdef\0" b"468:fedcba9876543210\0"
       b"D\0.kv500-Qz81Kd\0TWOCH.INI\0TWOCH.INI\0.kv500-4242-7\0" b"62:00000000000000ff\0" b"62:0000000000000001\0"
       b"K\0\0\0TWOCH.GP2\0TWOCH.~GP2\0\0" b"128:1111111111111111\0"
       b"K\0.kv500-Rf2new\0TWOCH.RF2\0\0\0" b"144:2222222222222222\0\0"
       b"end\0")
seed("commit_record", "forward", b"\x40" + piece("TWOCH") + rec)
seed("commit_record", "back", b"\x90" + piece("TWOCH") + rec + b"back\0")
seed("commit_record", "cut", b"\x00" + piece("TWOCH") + rec[:100])
seed("commit_record", "zero_filled", b"\x00" + piece("TWOCH") + rec[:60] + bytes(len(rec) - 60))
seed("commit_record", "first_form",
     b"\x00" + piece("TWOCH") + b"KV500 set commit 1\0K\0.kv500-Ab12Cd\0TWOCH.KV5\0TWOCH.KV5\0TWOCH.~KV5\0end\0")

for target, files in seeds.items():
    folder = os.path.join(out, target)
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    for name, data in files:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
print("seeds written for", len(seeds), "targets")
