"""A model of the evaluator's grammar, written apart from the program: the
same tokens, precedences and error rules, so a table of formulas can be
checked against it. Python's own ** is right-associative and binds tighter
than unary minus; the evaluator's ^ is neither, which is why a model is
needed at all."""
import math

PRECEDENCE = {">": 2, "<": 2, "+": 3, "-": 3, "*": 4, "/": 4, "%": 4, "^": 5}
FUNCTIONS = {
    "cos": math.cos, "sin": math.sin, "tan": math.tan, "acos": math.acos, "asin": math.asin, "atan": math.atan,
    "cosh": math.cosh, "sinh": math.sinh, "tanh": math.tanh, "sqrt": math.sqrt, "abs": abs,
    "log": math.log10, "ln": math.log, "exp": math.exp, "int": math.floor,
    "sgn": lambda a: 1.0 if a > 0 else (0.0 if a == 0 else -1.0),
    "step": lambda a: 1.0 if a >= 0 else 0.0,
    "limit": lambda a: max(-1.0, min(1.0, a)),
}
OPERAND, OPERATOR, OPEN, CLOSE, FUNCTION, UNARY, END = "operand", "operator", "open", "close", "function", "unary", "end"


class Failure(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


def tokens(text, variables):
    at = 0
    while True:
        while at < len(text) and text[at] in " \t\r\n":
            at += 1
        if at >= len(text):
            return
        c = text[at]
        if c in "+-*/%^()<>":
            at += 1
            yield (OPEN if c == "(" else CLOSE if c == ")" else OPERATOR), c
        elif c.isdigit() or c == ".":
            start = at
            while at < len(text) and (text[at].isdigit() or text[at] == "."):
                at += 1
            if at < len(text) and text[at] in "eE":
                mark = at + 1
                if mark < len(text) and text[mark] in "+-":
                    mark += 1
                if mark < len(text) and text[mark].isdigit():
                    at = mark
                    while at < len(text) and text[at].isdigit():
                        at += 1
            yield OPERAND, float(text[start:at])
        elif c.isalpha():
            start = at
            while at < len(text) and at - start < 7 and text[at].isalnum():
                at += 1
            name = text[start:at]
            if name in variables:
                yield OPERAND, variables[name]
            elif name in FUNCTIONS:
                yield FUNCTION, name
            else:
                yield END, name
        else:
            yield END, c


def evaluate(text, variables=None):
    """The formula's value, or Failure with the evaluator's error code."""
    names = {"pi": math.pi, "n": 0.0, "t": 0.0, "f": 500.0, "x": 0.0, "y": 0.0, "N": 1.0, "T": 1 / 44100}
    names.update(variables or {})
    output, stack = [], [(OPEN, "(", 0)]
    previous = OPEN

    def feed(kind, value):
        nonlocal previous
        if previous == FUNCTION and kind != OPEN:
            raise Failure(6)
        precedence = 9
        if kind == OPERATOR and value == "-":
            if previous in (OPERATOR, OPEN):
                kind, precedence = UNARY, 6
            elif previous == UNARY:
                raise Failure(1)
        if kind == OPERATOR:
            precedence = PRECEDENCE[value]
        if kind == OPERATOR and previous not in (OPERAND, CLOSE):
            raise Failure(2)
        if kind == CLOSE:
            precedence = 1
            if previous not in (OPERAND, CLOSE):
                raise Failure(1 if previous == OPEN else 2)
        if kind in (OPERAND, FUNCTION, OPEN) and previous in (OPERAND, CLOSE):
            raise Failure(3)
        if kind == FUNCTION:
            precedence = 7
        if kind == OPEN:
            precedence = 0
        else:
            while stack and stack[-1][2] >= precedence:
                output.append(stack.pop())
        if kind == CLOSE:
            if not stack:
                raise Failure(4)
            stack.pop()
        else:
            stack.append((kind, value, precedence))
        previous = kind

    for kind, value in tokens(text, names):
        if kind == END:
            raise Failure(1)
        feed(kind, value)
    feed(CLOSE, ")")
    if stack:
        raise Failure(5)

    values = []
    for kind, value, _ in output:
        if kind == OPERAND:
            values.append(value)
        elif kind == UNARY:
            values[-1] = -values[-1]
        elif kind == FUNCTION:
            try:
                values[-1] = float(FUNCTIONS[value](values[-1]))
            except ValueError:
                raise Failure(8)
            except OverflowError:
                raise Failure(10)
        else:
            b, a = values.pop(), values.pop()
            if value in "/%" and b == 0:
                raise Failure(7)
            try:
                values.append({"+": a + b, "-": a - b, "*": a * b, "/": a / b if b else 0,
                               "%": math.fmod(a, b) if b else 0, ">": 1.0 if a > b else 0.0,
                               "<": 0.0 if a >= b else 1.0}.get(value) if value != "^" else math.pow(a, b))
            except (ValueError, OverflowError):
                raise Failure(8 if value != "^" else 10)
    return values[0]
