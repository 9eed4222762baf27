#!/usr/bin/env python3
"""Makes ledger-dates-jet4.mdb (and its .jsonl) from ledger-jet4.mdb.

Jet keeps a date/time as an 8-byte little-endian double: days since
1899-12-30, the time of day as the fraction. Before that day the count is
negative and the fraction still adds the time (-1.25 is 1899-12-29 06:00).
For each cell below, the stored double of the value the row list gives is
looked up in the file; it must occur exactly once, and is overwritten with
the new value. Nothing else of the file changes.

Run from this folder: python3 make-dates-fixture.py
"""
import datetime
import json
import struct
import sys

SOURCE = "ledger-jet4.mdb"
TARGET = "ledger-dates-jet4.mdb"
DAY_ZERO = datetime.datetime(1899, 12, 30)

def jet(moment):
    """Jet's double for a datetime: the day count, the time of day away from zero."""
    days = (moment.date() - DAY_ZERO.date()).days
    seconds = moment.hour * 3600 + moment.minute * 60 + moment.second
    frac = seconds / 86400.0
    return days - frac if days < 0 else days + frac


# (Indice, field, the new value as the row list gives it, its stored double)
CHANGES = [
    (11, "Data", "1899-12-29", jet(datetime.datetime(1899, 12, 29))),
    (12, "Data", "1850-06-15 12:30:00", jet(datetime.datetime(1850, 6, 15, 12, 30))),
    (13, "Data", "1753-01-01", jet(datetime.datetime(1753, 1, 1))),
    (14, "Data", "0100-01-01", jet(datetime.datetime(100, 1, 1))),
    (16, "Data", "9999-12-31", jet(datetime.datetime(9999, 12, 31))),
    (17, "Data", "1899-12-30", 0.0),
    # A time of day field holding a date before day zero: 1899-12-29 06:00.
    (18, "Dalle", "1899-12-29 06:00:00", -1.25),
    # No date Jet can hold (a damaged cell): the day count itself.
    (19, "Data", 10000000, 10000000.0),
]


def old_double(field, text):
    if field == "Data":
        return float((datetime.date.fromisoformat(text) - DAY_ZERO.date()).days)
    t = datetime.time.fromisoformat(text)
    return (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0


def main():
    data = bytearray(open(SOURCE, "rb").read())
    rows = [json.loads(line) for line in open(SOURCE + ".jsonl", encoding="utf-8") if line.strip()]
    history = {r["Indice"]: r for r in rows if r["table"] == "History"}
    for indice, field, new_value, new_double in CHANGES:
        old = struct.pack("<d", old_double(field, history[indice][field]))
        at = data.find(old)
        if at < 0 or data.find(old, at + 1) >= 0:
            sys.exit(f"Indice {indice} {field}: its stored value is not in the file exactly once")
        data[at:at + 8] = struct.pack("<d", new_double)
        history[indice][field] = new_value
    open(TARGET, "wb").write(data)
    with open(TARGET + ".jsonl", "w", encoding="utf-8", newline="\n") as out:
        for r in rows:
            out.write(json.dumps(r, ensure_ascii=False, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
