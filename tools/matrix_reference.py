#!/usr/bin/env python3
"""Writes the table of matrix and regression cases that the engine's results
are compared with, computed independently with numpy.

Usage: matrix_reference.py OUTPUT
       matrix_reference.py --compare RECORDED

The first form writes the table. The second computes it afresh and checks
that the recorded table (tests/apps/matrix_reference.txt) still holds the
same cases and values within their tolerances, so that a recorded table
that drifted from numpy is found.

Each case is a small worksheet (cells), the keys a macro types to run the
command, the cells the command must leave (value and absolute tolerance),
and the message it must show ("none" when none). The inverse comes from
numpy.linalg.inv, the product from numpy's matmul, the regression's
coefficients from numpy.linalg.lstsq on the design matrix; the regression's
derived figures follow their definitions:
  S    = b . (D^T y)           (D the design matrix, with a column of ones
                                when the constant is computed)
  s^2  = |y^T y - S| / df,     df = n - k - 1, plus 1 with the constant at 0
  R^2  = (S - (sum y)^2 / n) / (y^T y - (sum y)^2 / n)
  se_j = sqrt(s^2 * inv(D^T D)[j][j])

Tolerances grow with the condition number of the matrix the engine inverts.
"""

import sys

import numpy as np

EPS = np.finfo(float).eps


def column_name(c):
    """Worksheet column letters of a 0-based column."""
    name = ""
    c += 1
    while c:
        c, rest = divmod(c - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def address(c, r):
    return f"{column_name(c)}{r + 1}"


def number_text(v):
    v = float(v)
    if v == int(v) and abs(v) < 2**31:
        return str(int(v))
    return repr(v)


class Case:
    def __init__(self, name, keys):
        self.name = name
        self.keys = keys
        self.cells = []     # (address, text)
        self.expect = []    # (address, value, tolerance)
        self.message = "none"

    def put(self, matrix, c0, r0):
        for r, row in enumerate(np.atleast_2d(matrix)):
            for c, v in enumerate(row):
                self.cells.append((address(c0 + c, r0 + r), number_text(v)))

    def want(self, matrix, c0, r0, tolerance):
        for r, row in enumerate(np.atleast_2d(matrix)):
            for c, v in enumerate(row):
                self.expect.append((address(c0 + c, r0 + r), float(v), float(tolerance)))

    def text(self):
        lines = [f"case {self.name}", f"keys {self.keys}"]
        lines += [f"cell {a} {t}" for a, t in self.cells]
        lines += [f"expect {a} {v!r} {t:.3g}" for a, v, t in self.expect]
        lines += [f"message {self.message}", "end"]
        return "\n".join(lines)


def inversion(name, a):
    a = np.array(a, dtype=float)
    n = a.shape[0]
    last = address(n - 1, n - 1)
    case = Case(name, f"{{CHARCODE 3025}}A1..{last}~{address(n + 1, 0)}~")
    case.put(a, 0, 0)
    try:
        if np.linalg.cond(a) > 1e14:
            raise np.linalg.LinAlgError("singular")
        inverse = np.linalg.inv(a)
    except np.linalg.LinAlgError:
        case.message = "308"
        # A row of zeros is refused before any elimination: the copied
        # values stay in the output block.
        if np.any(np.all(a == 0, axis=1)):
            case.want(a, n + 1, 0, 0)
        return case
    tolerance = n * EPS * np.linalg.cond(a) * np.abs(inverse).max()
    case.want(inverse, n + 1, 0, tolerance)
    return case


def product(name, a, b):
    a, b = np.array(a, dtype=float), np.array(b, dtype=float)
    (ra, ca), (rb, cb) = a.shape, b.shape
    second_column = ca + 1
    out_column = second_column + cb + 1
    case = Case(name, f"{{CHARCODE 3026}}A1..{address(ca - 1, ra - 1)}~"
                      f"{address(second_column, 0)}..{address(second_column + cb - 1, rb - 1)}~"
                      f"{address(out_column, 0)}~")
    case.put(a, 0, 0)
    case.put(b, second_column, 0)
    if ca != rb:
        case.message = "310"
        return case
    p = a @ b
    scale = (np.abs(a) @ np.abs(b)).max()
    case.want(p, out_column, 0, 10 * EPS * scale * ca)
    return case


def regression(name, x, y, zero=False):
    """X in columns A.., Y in the column after it, the output from row n + 2."""
    x = np.array(x, dtype=float)
    y = np.array(y, dtype=float)
    n, k = x.shape
    out_row = n + 1
    keys = (f"{{CHARCODE 3027}}A1..{address(k - 1, n - 1)}~"
            f"{{CHARCODE 3028}}{address(k, 0)}..{address(k, n - 1)}~"
            f"{{CHARCODE 3029}}{address(0, out_row)}~"
            + ("{CHARCODE 3033}" if zero else "{CHARCODE 3032}") + "{CHARCODE 3031}")
    case = Case(name, keys)
    case.put(x, 0, 0)
    case.put(y.reshape(-1, 1), k, 0)
    df = n - k - 1 + (1 if zero else 0)
    if df < 1:
        case.message = "309"
        return case
    design = x if zero else np.hstack([np.ones((n, 1)), x])
    b, *_ = np.linalg.lstsq(design, y, rcond=None)
    normal = design.T @ design
    cond = np.linalg.cond(normal)
    s_value = b @ (design.T @ y)
    yy = y @ y
    s2 = abs(yy - s_value) / df
    correction = y.sum() ** 2 / n
    r2 = (s_value - correction) / (yy - correction)
    inverse = np.linalg.inv(normal)
    coefficients = b if zero else b[1:]
    constant = 0.0 if zero else b[0]
    errors = np.sqrt(s2 * np.diag(inverse)[(0 if zero else 1):])

    # What rounding in the normal equations may move: the coefficients by
    # cond * eps relative to their size, S by as much relative to y^T y,
    # and so s^2 and R^2 by that share of y^T y.
    rel = 50 * EPS * cond
    size_b = max(np.abs(b).max(), 1.0)
    tol_b = rel * size_b
    tol_s2 = rel * yy / df
    c, r = 0, out_row
    case.want([[constant]], c + 3, r + 1, tol_b)
    case.want([[np.sqrt(s2)]], c + 3, r + 2, np.sqrt(tol_s2) + rel * np.sqrt(s2))
    case.want([[r2]], c + 3, r + 3, rel * yy / max(yy - correction, 1e-300))
    case.want([[n]], c + 3, r + 4, 0)
    case.want([[df]], c + 3, r + 5, 0)
    case.want([coefficients], c + 2, r + 7, tol_b)
    err_tol = np.sqrt(tol_s2 * np.abs(np.diag(inverse)).max()) + rel * errors.max()
    case.want([errors], c + 2, r + 8, err_tol)
    return case


def hilbert(n):
    return [[1.0 / (i + j + 1) for j in range(n)] for i in range(n)]


def cases():
    rng = np.random.default_rng(20261225)
    out = [
        inversion("invert-2x2", [[4, 7], [2, 6]]),
        inversion("invert-well-4x4", rng.normal(size=(4, 4)).round(3) + 4 * np.eye(4)),
        inversion("invert-needs-pivoting", [[0, 2, 1], [1, 1, 1], [3, 0, 2]]),
        inversion("invert-hilbert-6", hilbert(6)),
        inversion("invert-hilbert-8", hilbert(8)),
        inversion("invert-singular", [[1, 2], [2, 4]]),
        inversion("invert-singular-3x3", [[1, 2, 3], [4, 5, 6], [7, 8, 9]]),
        inversion("invert-row-of-zeros", [[1, 2], [0, 0]]),
        product("multiply-2x3-by-3x1", [[1, 2, 3], [4, 5, 6]], [[7], [8], [9]]),
        product("multiply-reals", rng.normal(size=(3, 4)).round(4), rng.normal(size=(4, 2)).round(4)),
        product("multiply-mismatched", [[1, 2], [3, 4]], [[1, 2, 3]]),
    ]
    xs = np.arange(1, 6, dtype=float).reshape(-1, 1)
    out.append(regression("regress-perfect-fit", xs, 2 * xs[:, 0] + 1))
    out.append(regression("regress-perfect-fit-zero", xs, 2 * xs[:, 0] + 1, zero=True))
    x2 = rng.normal(size=(12, 3)).round(3)
    y2 = (x2 @ [1.5, -2.0, 0.5] + 3 + rng.normal(scale=0.3, size=12)).round(3)
    out.append(regression("regress-three-variables", x2, y2))
    out.append(regression("regress-three-variables-zero", x2, y2, zero=True))
    # Two nearly equal columns: the normal equations are ill-conditioned.
    base = np.arange(1, 11, dtype=float)
    near = np.column_stack([base, base + rng.normal(scale=1e-3, size=10).round(5)])
    out.append(regression("regress-near-collinear", near, (base * 3 + rng.normal(scale=0.1, size=10)).round(3)))
    out.append(regression("regress-more-variables-than-rows", rng.normal(size=(3, 3)).round(2), [1, 2, 3]))
    out.append(regression("regress-no-freedom-left", [[1], [2]], [3, 5]))
    return out


def table_text():
    head = ("# Matrix and regression cases computed with numpy "
            f"{np.__version__} by tools/matrix_reference.py; do not edit.")
    return head + "\n" + "\n".join(c.text() for c in cases()) + "\n"


def parse(text):
    table = {}
    for block in text.split("\nend"):
        lines = [l for l in block.strip().splitlines() if l and not l.startswith("#")]
        if not lines:
            continue
        name = lines[0].split(" ", 1)[1]
        table[name] = lines[1:]
    return table


def compare(recorded_path):
    recorded = parse(open(recorded_path).read())
    fresh = parse(table_text())
    problems = []
    if set(recorded) != set(fresh):
        problems.append(f"cases differ: {sorted(set(recorded) ^ set(fresh))}")
    for name in sorted(set(recorded) & set(fresh)):
        a, b = recorded[name], fresh[name]
        if len(a) != len(b):
            problems.append(f"{name}: {len(a)} lines recorded, {len(b)} computed")
            continue
        for la, lb in zip(a, b):
            if la.startswith("expect ") and lb.startswith("expect "):
                _, at, va, ta = la.split()
                _, bt, vb, _ = lb.split()
                if at != bt or abs(float(va) - float(vb)) > float(ta):
                    problems.append(f"{name}: recorded {la!r}, numpy {lb!r}")
            elif la != lb:
                problems.append(f"{name}: recorded {la!r}, computed {lb!r}")
    for p in problems:
        print(p)
    print(f"{len(fresh)} cases compared with numpy {np.__version__}: "
          f"{'all agree' if not problems else str(len(problems)) + ' differences'}")
    return 1 if problems else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--compare":
        return compare(argv[2])
    if len(argv) == 2:
        with open(argv[1], "w") as out:
            out.write(table_text())
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
