#!/usr/bin/env python3
"""Writes tests/data/decimal_oracle.txt, the expected results of korvel's Decimal on random
operands, computed independently with Python's decimal module and plain integers.

Each line is `op operands... expected`, separated by single spaces:
  add|sub|mul|div|rem A B R   arithmetic with korvel's scale rules
  parse TEXT R                the text reader (digits beyond what fits rounded half up)
  f64 REPR R                  the float conversion of the double that REPR denotes
  round A PLACES R            round half to even to PLACES fraction digits
  floor A R / ceil A R        to an integer
  cmp A B R                   numeric order, -1, 0 or 1
R is the expected text form, `error` for a result beyond the 96-bit range (or a float that
does not convert), `divzero` for a zero divisor.

Rounding rule of results that do not fit (more than 28 fraction digits or a coefficient of
2^96 or more): half up (ties away from zero), to the most fraction digits that fit; only an
integer part beyond 96 bits is an error. The float conversion drops one digit at a time,
each drop rounding half up the already rounded coefficient.

Usage: scripts/gen_decimal_oracle.py [output path]   (fixed seed: the output is stable)
"""
import decimal
import random
import struct
import sys
from decimal import ROUND_FLOOR, ROUND_CEILING, ROUND_HALF_EVEN, ROUND_HALF_UP, Decimal
from pathlib import Path

MAX = 2**96 - 1
MAX_SCALE = 28
SEED = 20240613
COUNT_PER_OP = 640

decimal.getcontext().prec = 400
decimal.getcontext().Emin = -10000
decimal.getcontext().Emax = 10000
decimal.getcontext().traps[decimal.Inexact] = False


def fmt(negative, coefficient, scale):
    """The text form: sign, integer digits, then '.' and exactly `scale` digits."""
    digits = str(coefficient).rjust(scale + 1, "0")
    text = digits if scale == 0 else digits[:-scale] + "." + digits[-scale:]
    return ("-" if negative else "") + text


def parts(d):
    """(negative, coefficient, scale) of a Decimal with exponent <= 0."""
    sign, digits, exponent = d.as_tuple()
    assert exponent <= 0
    return bool(sign), int("".join(map(str, digits)) or "0"), -exponent


def text(d):
    return fmt(*parts(d))


def fit(exact, scale):
    """`exact` (exponent -scale) rounded half up to the most fraction digits (<= 28) that
    keep the coefficient within 96 bits; None when even the integer part does not fit."""
    for s in range(min(scale, MAX_SCALE), -1, -1):
        q = exact.quantize(Decimal(1).scaleb(-s), rounding=ROUND_HALF_UP)
        negative, coefficient, _ = parts(q)
        if coefficient <= MAX:
            return fmt(negative, coefficient, s)
    return None


def is_zero(d):
    return parts(d)[1] == 0


def op_add(a, b):
    if is_zero(b):
        return text(a)
    if is_zero(a):
        return text(b)
    return fit(a + b, max(parts(a)[2], parts(b)[2]))


def op_sub(a, b):
    if is_zero(b):
        return text(a)
    if is_zero(a):
        return text(b.copy_negate())
    return fit(a - b, max(parts(a)[2], parts(b)[2]))


def op_mul(a, b):
    if is_zero(a) or is_zero(b):
        return "0"
    return fit(a * b, parts(a)[2] + parts(b)[2])


def op_div(a, b):
    if is_zero(b):
        return "divzero"
    if is_zero(a):
        return "0"
    na, ca, sa = parts(a)
    nb, cb, sb = parts(b)
    negative = na != nb

    def quotient(s):
        """Truncated quotient and remainder test at scale s: (q, r, denominator)."""
        e = s - sa + sb
        num, den = (ca * 10**e, cb) if e >= 0 else (ca, cb * 10**-e)
        q, r = divmod(num, den)
        return q, r, den

    # The exact quotient at the smallest scale from max(0, sa - sb) on, when one fits.
    for s in range(max(0, sa - sb), MAX_SCALE + 1):
        q, r, _ = quotient(s)
        if q > MAX:
            break
        if r == 0:
            return fmt(negative, q, s)
    # Otherwise rounded half up at the largest scale whose rounded quotient fits.
    for s in range(MAX_SCALE, -1, -1):
        q, r, den = quotient(s)
        if 2 * r >= den:
            q += 1
        if q <= MAX:
            return fmt(negative, q, s)
    return None


def op_rem(a, b):
    if is_zero(b):
        return "divzero"
    # The decimal module's % truncates the quotient, keeps the dividend's sign and uses the
    # smaller exponent, i.e. the larger scale.
    return text(a % b)


def op_parse(t):
    d = Decimal(t)
    if parts(d)[2] <= MAX_SCALE and parts(d)[1] <= MAX:
        return text(d)
    return fit(d, parts(d)[2])


def op_f64(x):
    if x == 0:
        return "-0" if struct.pack(">d", x)[0] & 0x80 else "0"
    if abs(x) >= 2.0**96:
        return None
    negative, coefficient, scale = parts(Decimal(x))
    # One digit at a time, each rounding half up the coefficient left by the previous drop.
    while scale > MAX_SCALE or (scale > 0 and coefficient >= 2**52):
        last = coefficient % 10
        coefficient = coefficient // 10 + (1 if last >= 5 else 0)
        scale -= 1
    while scale > 0 and coefficient % 10 == 0:
        coefficient //= 10
        scale -= 1
    if coefficient == 0:
        scale = 0
    return fmt(negative, coefficient, scale)


def op_round(a, places):
    negative, coefficient, scale = parts(a)
    if places >= scale:
        return text(a)
    q = abs(a).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_EVEN)
    _, kept, _ = parts(q)
    return fmt(negative and (kept != 0 or coefficient == 0), kept, places)


def op_floor_ceil(a, rounding):
    negative, coefficient, scale = parts(a)
    if scale == 0:
        return text(a)
    whole = a.quantize(Decimal(1), rounding=rounding)
    # A value truncated to zero keeps its sign.
    return fmt(negative, parts(whole)[1], 0)


def op_cmp(a, b):
    return str((a > b) - (a < b))


def random_operand(rng):
    """A random decimal (as text) from one of several families."""
    kind = rng.randrange(10)
    negative = rng.random() < 0.4
    if kind == 0:
        coefficient, scale = rng.randint(0, 1000), 0
    elif kind == 1:
        coefficient, scale = rng.randint(0, 10**6), rng.randint(0, 6)
    elif kind == 2:
        coefficient, scale = rng.randint(0, 2**64 - 1), rng.randint(0, MAX_SCALE)
    elif kind == 3:
        coefficient, scale = rng.randint(0, MAX), rng.randint(0, MAX_SCALE)
    elif kind == 4:
        coefficient, scale = rng.randint(1, 10 ** rng.randint(1, 12)), rng.randint(18, MAX_SCALE)
    elif kind == 5:
        digits = rng.randint(1, 29)
        coefficient = rng.randint(10 ** (digits - 1), min(10**digits - 1, MAX))
        scale = rng.randint(0, min(digits + 3, MAX_SCALE))
    elif kind == 6:
        coefficient, scale = 0, rng.randint(0, 4) if rng.random() < 0.8 else MAX_SCALE
    elif kind == 7:
        special = [MAX, MAX - 1, 1, 2**64, 2**64 - 1, 2**95, 10**28, 5 * 10**27, 3, 7]
        coefficient, scale = rng.choice(special), rng.randint(0, MAX_SCALE)
    elif kind == 8:
        k = rng.randint(0, 28)
        coefficient, scale = rng.choice([10**k, 5 * 10**k, 25 * 10**k]), rng.randint(0, MAX_SCALE)
        coefficient = min(coefficient, MAX)
    else:
        coefficient, scale = rng.randint(1, 99), rng.randint(0, 3)
    return fmt(negative, coefficient, scale)


def random_pair(rng):
    a = random_operand(rng)
    roll = rng.random()
    if roll < 0.08:
        return a, a  # equal operands: exact cancellation, exact quotients
    if roll < 0.14:
        d = Decimal(a)
        return a, text(-d) if not is_zero(d) else a
    return a, random_operand(rng)


def random_parse_text(rng):
    kind = rng.randrange(4)
    sign = "-" if rng.random() < 0.3 else ""
    if kind == 0:  # many fraction digits
        return sign + str(rng.randint(0, 10**6)) + "." + "".join(
            rng.choice("0123456789") for _ in range(rng.randint(25, 40)))
    if kind == 1:  # near the 96-bit range with a fraction
        whole = rng.randint(MAX // 10**rng.randint(0, 6), MAX + (MAX // 1000))
        return sign + str(whole) + "." + "".join(
            rng.choice("0123456789") for _ in range(rng.randint(1, 30)))
    if kind == 2:  # leading zeros and trailing zeros
        return sign + "0" * rng.randint(1, 40) + str(rng.randint(0, 10**20)) + "." + \
            str(rng.randint(0, 10**10)) + "0" * rng.randint(0, 25)
    return sign + str(rng.randint(0, 10**rng.randint(1, 31)))


def random_double(rng):
    kind = rng.randrange(8)
    if kind == 7:
        # Runs of 4s where the stepwise rounding carries: 0.0...0444...45..., 1234.4449...
        run = "4" * rng.randint(1, 20) + rng.choice(["5", "49", "3", "6", "44"])
        if rng.random() < 0.5:
            return float("0." + "0" * rng.randint(0, 30) + run + str(rng.randint(0, 999)))
        return float(str(rng.randint(0, 10**rng.randint(0, 15))) + "." + run)
    if kind == 0:
        while True:
            x = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if x == x and abs(x) != float("inf"):
                return x
    if kind == 1:
        return round(rng.uniform(-1e6, 1e6), rng.randint(0, 8))
    if kind == 2:
        return rng.uniform(-1, 1) * 10.0 ** rng.randint(-30, -26)
    if kind == 3:
        return rng.uniform(-1, 1) * 2.0 ** rng.randint(40, 100)
    if kind == 4:
        return float(rng.randint(1, 10**6)) / rng.choice([3, 7, 9, 11, 1024, 1000])
    if kind == 5:
        return (2**52 + rng.randint(-10**4, 10**4)) / rng.choice([2, 4, 10, 8])
    return rng.uniform(-1, 1)


def main():
    out_path = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "tests" / "data" / "decimal_oracle.txt"
    rng = random.Random(SEED)
    lines = []
    for name, fn in [("add", op_add), ("sub", op_sub), ("mul", op_mul), ("div", op_div),
                     ("rem", op_rem)]:
        for _ in range(COUNT_PER_OP):
            a, b = random_pair(rng)
            result = fn(Decimal(a), Decimal(b))
            lines.append(f"{name} {a} {b} {result if result is not None else 'error'}")
    for _ in range(300):
        t = random_parse_text(rng)
        result = op_parse(t)
        lines.append(f"parse {t} {result if result is not None else 'error'}")
    for _ in range(500):
        x = random_double(rng)
        result = op_f64(x)
        lines.append(f"f64 {x!r} {result if result is not None else 'error'}")
    for _ in range(200):
        a = random_operand(rng)
        places = rng.randint(0, 30)
        lines.append(f"round {a} {places} {op_round(Decimal(a), places)}")
    for _ in range(100):
        a = random_operand(rng)
        lines.append(f"floor {a} {op_floor_ceil(Decimal(a), ROUND_FLOOR)}")
        lines.append(f"ceil {a} {op_floor_ceil(Decimal(a), ROUND_CEILING)}")
    for _ in range(300):
        a, b = random_pair(rng)
        lines.append(f"cmp {a} {b} {op_cmp(Decimal(a), Decimal(b))}")
    out_path.write_text("\n".join(lines) + "\n")
    print(f"wrote {len(lines)} lines to {out_path}")


if __name__ == "__main__":
    main()
