#!/usr/bin/env python3
"""Writes tests/data/zone_oracle.txt: instants in IANA zones with the offset, abbreviation,
RFC 3339 local text and local calendar fields that Python's zoneinfo and datetime give for
them. The zone tests check withTimezone and formatDate against this table.

Instants: a walk in steps of 19 days through several years per zone (at an odd time of day, some with a
fraction of a second), plus the last second before and the first second of every offset
change that the walk passes, found by bisection. The years include some after 2037, past
the last change that the system's zone files list one by one, where the rule string at the
end of each file gives the offsets.

    python3 scripts/gen_zone_oracle.py > tests/data/zone_oracle.txt
"""
import datetime as dt
import sys
from zoneinfo import ZoneInfo

ZONES = [
    "UTC",
    "Europe/Berlin",
    "Europe/London",
    "America/New_York",
    "America/St_Johns",      # half-hour offset with daylight saving
    "America/Sao_Paulo",     # southern hemisphere, daylight saving until 2019
    "Asia/Kolkata",          # half-hour offset
    "Asia/Kathmandu",        # 45-minute offset
    "Australia/Adelaide",    # half-hour offset, southern daylight saving
    "Pacific/Auckland",      # southern daylight saving, date ahead of UTC
    "Pacific/Chatham",       # 45-minute offsets
    "America/Los_Angeles",
    "Europe/Dublin",         # "daylight" time is the winter time (negative saving)
    "America/Santiago",      # changes at 24:00
    "Asia/Jerusalem",        # changes at 26:00 on a Thursday
    "America/Nuuk",          # changes at -1:00
    "Antarctica/Troll",      # two hours of saving
]
YEARS = [1975, 1999, 2016, 2024, 2037, 2038, 2071, 2400]
UTC = dt.timezone.utc


def offset_seconds(zone, seconds):
    t = dt.datetime.fromtimestamp(seconds, UTC).astimezone(zone)
    return int(t.utcoffset().total_seconds())


def change_points(zone, start, end):
    """The first second of each offset change between start and end (seconds)."""
    points = []
    lo = start
    while lo < end:
        hi = min(lo + 7 * 86400, end)
        if offset_seconds(zone, lo) != offset_seconds(zone, hi):
            a, b = lo, hi
            while b - a > 1:
                mid = (a + b) // 2
                if offset_seconds(zone, mid) == offset_seconds(zone, a):
                    a = mid
                else:
                    b = mid
            points.append(b)
        lo = hi
    return points


def fraction_text(nanos):
    if nanos == 0:
        return ""
    if nanos % 1_000_000 == 0:
        return ".%03d" % (nanos // 1_000_000)
    if nanos % 1_000 == 0:
        return ".%06d" % (nanos // 1_000)
    return ".%09d" % nanos


def offset_text(seconds, with_seconds):
    sign = "-" if seconds < 0 else "+"
    s = abs(seconds)
    text = "%s%02d:%02d" % (sign, s // 3600, s // 60 % 60)
    return text + (":%02d" % (s % 60) if with_seconds else "")


def row(zone_name, zone, seconds, nanos):
    local = dt.datetime.fromtimestamp(seconds, UTC).astimezone(zone)
    offset = int(local.utcoffset().total_seconds())
    assert offset % 60 == 0, "offsets with seconds are outside this table"
    iso = local.isocalendar()
    rfc3339 = local.strftime("%Y-%m-%dT%H:%M:%S") + fraction_text(nanos) + offset_text(offset, False)
    fields = "%04d-%02d-%02d %02d:%02d:%02d" % (
        local.year, local.month, local.day, local.hour, local.minute, local.second)
    return " ".join([
        str(seconds), str(nanos), zone_name, offset_text(offset, True), local.tzname(),
        rfc3339, fields, str(local.isoweekday()), "%03d" % local.timetuple().tm_yday,
        "%04d" % iso[0], "%02d" % iso[1],
    ])


def main():
    out = sys.stdout
    out.write("# seconds nanos zone offset abbreviation rfc3339 local-date local-time "
              "iso-weekday day-of-year iso-year iso-week\n")
    for zone_name in ZONES:
        zone = ZoneInfo(zone_name)
        for year in YEARS:
            start = int(dt.datetime(year, 1, 1, tzinfo=UTC).timestamp())
            end = int(dt.datetime(year, 12, 31, 23, tzinfo=UTC).timestamp())
            step = 0
            for seconds in range(start + 13 * 3600 + 17 * 60 + 11, end, 19 * 86400 + 3601):
                nanos = [0, 500_000_000, 120_000, 7][step % 4]
                out.write(row(zone_name, zone, seconds, nanos) + "\n")
                step += 1
            for point in change_points(zone, start, end):
                out.write(row(zone_name, zone, point - 1, 999_999_999) + "\n")
                out.write(row(zone_name, zone, point, 0) + "\n")


if __name__ == "__main__":
    main()
