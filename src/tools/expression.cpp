/*
 * Compiles a formula into a postfix program and runs it as a stack machine. nextToken splits the
 * text by hand, and compile orders the tokens by precedence on a pending stack. prepare binds each
 * wave reference to a sound and sizes the value stack once. evaluate runs the program per frame
 * and channel, hands each value to the destination and checks floating-point flags once per piece.
 * compile must come before prepare, and release before a second prepare.
 */
#include "tools/expression.h"

#include <algorithm>
#include <array>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ExpressionError {

// The texts are indexed by code, so their order follows ExpressionError's values; any code outside
// the table, negative included, gets the general calculation text.
const char* message(int code)
{
    static constexpr const char* texts[] = {
        "Finished.",
        "Syntax error.",
        "Missing operand.",
        "Missing operator.",
        "Unmatched ')'.",
        "Unmatched '('.",
        "Function needs '('.",
        "Divide by zero.",
        "General calculation error.",
        "Internal stack error!",
        "Overflow error.",
        "Underflow error.",
        "Destination range error.",
        "Number used in 'wave#' does not exist.",
        "Cancelled by user.",
        "Not enough memory.",
        "Could not access or prepare sound.",
    };
    return code >= 0 && code < static_cast<int>(std::size(texts)) ? texts[code] : "General calculation error.";
}

} // namespace ExpressionError

namespace {

using Op = Expression::Op;

// Minus stays apart until the parser knows whether it is binary or unary; End, the default, marks
// text that forms no token.
enum class Kind : uint8_t { Operator, Number, Constant, Function, Counter, Open, Close, Minus, Wave, End, UnaryMinus };

struct Token {
    Kind kind = Kind::End;
    int precedence = 0;
    Op op = Op::Number; // the program item's operation
    double value = 0;
    size_t position = 0;
    bool atEnd = false; // the end of the text, not a character that ends it
};

struct Name {
    const char* text;
    Kind kind;
    int precedence;
    Op op;
};

} // namespace

namespace {

// Names are matched exactly and by case, so "n" counts frames and "N" is their total. The
// precedences set the order: operands 9, functions 7, unary minus 6, '^' 5, '*' '/' '%' 4, '+' '-'
// 3, '<' '>' 2.
constexpr Name names[] = {
    {"n", Kind::Counter, 9, Op::N},        {"t", Kind::Counter, 9, Op::T},         {"f", Kind::Constant, 9, Op::F},
    {"x", Kind::Constant, 9, Op::X},       {"y", Kind::Constant, 9, Op::Y},        {"N", Kind::Constant, 9, Op::Frames},
    {"T", Kind::Constant, 9, Op::Period},  {"pi", Kind::Constant, 9, Op::Pi},      {"cos", Kind::Function, 7, Op::Cos},
    {"sin", Kind::Function, 7, Op::Sin},   {"tan", Kind::Function, 7, Op::Tan},    {"acos", Kind::Function, 7, Op::Acos},
    {"asin", Kind::Function, 7, Op::Asin}, {"atan", Kind::Function, 7, Op::Atan},  {"cosh", Kind::Function, 7, Op::Cosh},
    {"sinh", Kind::Function, 7, Op::Sinh}, {"tanh", Kind::Function, 7, Op::Tanh},  {"sqrt", Kind::Function, 7, Op::Sqrt},
    {"abs", Kind::Function, 7, Op::Abs},   {"log", Kind::Function, 7, Op::Log},    {"ln", Kind::Function, 7, Op::Ln},
    {"exp", Kind::Function, 7, Op::Exp},   {"sgn", Kind::Function, 7, Op::Sgn},    {"step", Kind::Function, 7, Op::Step},
    {"int", Kind::Function, 7, Op::Int},   {"rand", Kind::Function, 7, Op::Rand},  {"limit", Kind::Function, 7, Op::Limit},
    {"wave", Kind::Wave, 7, Op::Wave},
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

Token nextToken(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
    Token token;
    token.position = at;
    if (at >= text.size()) {
        token.atEnd = true;
        return token;
    }
    char c = text[at];
    if (std::strchr("+-*/%^()<>", c)) {
        ++at;
        switch (c) {
        case '(': token.kind = Kind::Open; token.precedence = 0; break;
        case ')': token.kind = Kind::Close; token.precedence = 1; break;
        case '>': token.kind = Kind::Operator; token.precedence = 2; token.op = Op::Greater; break;
        case '<': token.kind = Kind::Operator; token.precedence = 2; token.op = Op::Less; break;
        case '+': token.kind = Kind::Operator; token.precedence = 3; token.op = Op::Add; break;
        case '-': token.kind = Kind::Minus; token.precedence = 3; token.op = Op::Subtract; break;
        case '/': token.kind = Kind::Operator; token.precedence = 4; token.op = Op::Divide; break;
        case '*': token.kind = Kind::Operator; token.precedence = 4; token.op = Op::Multiply; break;
        case '%': token.kind = Kind::Operator; token.precedence = 4; token.op = Op::Remainder; break;
        default: token.kind = Kind::Operator; token.precedence = 5; token.op = Op::Power; break;
        }
        return token;
    }
    // from_chars reads the longest number, exponent included: "2.5e3" is 2500. A lone "." fails
    // and leaves at unchanged.
    if (isDigit(c) || c == '.') {
        // Numbers never follow the locale: "0,5" is not a number here.
        auto [end, failure] = std::from_chars(text.data() + at, text.data() + text.size(), token.value);
        if (failure != std::errc())
            return token; // an end inside the text: a syntax error
        at = static_cast<size_t>(end - text.data());
        token.kind = Kind::Number;
        token.precedence = 9;
        token.op = Op::Number;
        return token;
    }
    if (!isLetter(c))
        return token;
    size_t start = at;
    // A name is at most 7 characters, so a wave number has at most three digits.
    while (at < text.size() && at - start < 7 && (isLetter(text[at]) || isDigit(text[at])))
        ++at;
    std::string_view name = text.substr(start, at - start);
    for (const Name& known : names)
        if (name == known.text) {
            token.kind = known.kind;
            token.precedence = known.precedence;
            token.op = known.op;
            return token;
        }
    // "wave0" and a name that matches nothing fall through to an End token, a syntax error at the
    // name's start. Leading zeros are read, so "wave01" is wave 1.
    if (name.size() > 4 && name.substr(0, 4) == "wave"
        && std::all_of(name.begin() + 4, name.end(), [](char d) { return isDigit(d); })) {
        int number = 0;
        std::from_chars(name.data() + 4, name.data() + name.size(), number);
        if (number != 0) {
            token.kind = Kind::Wave;
            token.precedence = 7;
            token.op = Op::Wave;
            token.value = number;
            return token;
        }
    }
    return token;
}

// The frame a wave reference names: the value truncated. A value that is
// not a number, or beyond any sound, names no frame and so reads 0.
int64_t waveIndex(double k)
{
    // Truncation goes toward zero: 2.7 names frame 2 and −0.5 names frame 0, while −1 gives −1.
    // The upper bound keeps the cast within int64_t.
    if (!std::isfinite(k) || k <= -1.0 || k >= 9.0e18)
        return -1;
    return static_cast<int64_t>(k);
}

bool isOperand(Kind kind)
{
    // A ')' ends an operand, so it counts as one for what may follow.
    return kind == Kind::Number || kind == Kind::Constant || kind == Kind::Counter || kind == Kind::Close;
}

} // namespace

// The parse is shunting-yard: each token first moves to the program every pending item of
// precedence at least its own, then is pushed. "2+3*4" becomes 2 3 4 * +. Because '^' pops '^',
// "2^3^2" is (2^3)^2 = 64, and "-2^2" is (−2)^2 = 4.
int Expression::compile(std::string_view text)
{
    release();
    program_.clear();
    error_ = 0;
    errorPosition_ = 0;
    tokens_ = 0;
    struct Pending {
        Item item;
        int precedence;
        bool open;
    };
    std::vector<Pending> stack;
    // The bottom '(' is closed by the end of the text, which is fed as a ')'; a stack still
    // holding items after that means a '(' was never closed.
    stack.push_back({{Op::Number}, 0, true});
    Kind previous = Kind::Open;
    size_t at = 0;
    auto feed = [&](Token token) -> int {
        // A function or wave must be followed at once by '(': in "sin x" the error is placed at x.
        if ((previous == Kind::Function || previous == Kind::Wave) && token.kind != Kind::Open)
            return ExpressionError::FunctionNeedsBracket;
        // After an operator or '(' a minus is a sign of precedence 6; "--2" is a syntax error,
        // while "2--3" is 2 − (−3).
        if (token.kind == Kind::Minus) {
            if (previous == Kind::Operator || previous == Kind::Open) {
                token.kind = Kind::UnaryMinus;
                token.precedence = 6;
                token.op = Op::Negate;
            } else if (previous == Kind::UnaryMinus) {
                return ExpressionError::Syntax;
            } else {
                token.kind = Kind::Operator;
            }
        }
        if (token.kind == Kind::Operator && !isOperand(previous))
            return ExpressionError::MissingOperand;
        // "()" is a syntax error; "2+)", and "2+" at the end of the text, lack an operand.
        if (token.kind == Kind::Close && !isOperand(previous))
            return previous == Kind::Open ? ExpressionError::Syntax : ExpressionError::MissingOperand;
        bool startsOperand = token.kind == Kind::Number || token.kind == Kind::Constant || token.kind == Kind::Counter
            || token.kind == Kind::Function || token.kind == Kind::Wave || token.kind == Kind::Open;
        // Two operands in a row, as in "2 3" or "2(3)", need an operator: nothing is multiplied
        // implicitly.
        if (startsOperand && isOperand(previous))
            return ExpressionError::MissingOperator;
        if (token.kind != Kind::Open)
            while (!stack.empty() && stack.back().precedence >= token.precedence) {
                program_.push_back(stack.back().item);
                stack.pop_back();
            }
        // After the flush the top is the matching '(' or the bottom one. With none left, as at the
        // end of "1)", the ')' is unmatched.
        if (token.kind == Kind::Close) {
            if (stack.empty())
                return ExpressionError::UnmatchedClose;
            stack.pop_back();
        } else {
            stack.push_back({{token.op, token.value}, token.precedence, token.kind == Kind::Open});
        }
        previous = token.kind;
        // Each accepted token adds at most one value to the run's stack, so this count, plus 2,
        // sizes that stack in prepare.
        ++tokens_;
        return 0;
    };
    for (;;) {
        Token token = nextToken(text, at);
        int error = 0;
        if (token.atEnd) {
            token.kind = Kind::Close;
            token.precedence = 1;
            error = feed(token);
            if (!error && !stack.empty())
                error = ExpressionError::UnmatchedOpen;
        } else {
            error = token.kind == Kind::End ? ExpressionError::Syntax : feed(token);
        }
        // A failed compile leaves no program and keeps the code, which prepare then returns.
        if (error) {
            program_.clear();
            error_ = error;
            errorPosition_ = token.position;
            return error;
        }
        if (token.atEnd)
            break;
    }
    tokens_ += 2;
    return 0;
}

int Expression::prepare(ExpressionWave* destination, const std::vector<ExpressionWave*>& waves, int channels,
                        int64_t frames)
{
    // With no program and no error, as before any compile, 0 comes back without preparing, so
    // callers also check prepared().
    if (prepared_ || !destination)
        return ExpressionError::CannotPrepare;
    if (program_.empty() || error_)
        return error_;
    for (Item& item : program_) {
        if (item.op != Op::Wave)
            continue;
        auto number = static_cast<size_t>(item.value);
        // Wave 0 is the destination. A NoSuchWave stays in error_, so later prepares fail with it
        // until the next compile.
        if (number > waves.size())
            return error_ = ExpressionError::NoSuchWave;
        item.wave = number == 0 ? destination : waves[number - 1];
    }
    try {
        // A failed allocation is reported as NoMemory rather than thrown.
        stack_.assign(tokens_, 0.0);
    } catch (const std::bad_alloc&) {
        return error_ = ExpressionError::NoMemory;
    }
    // The generator is seeded from the clock at each prepare, so a reset draws a new rand
    // sequence.
    random_.seed(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    destination_ = destination;
    channels_ = channels;
    perChannel_ = std::any_of(program_.begin(), program_.end(), [](const Item& item) {
        return item.op == Op::Wave || item.op == Op::Rand;
    });
    variables.frames = static_cast<double>(frames);
    frame_ = 0;
    prepared_ = true;
    return 0;
}

// The program is kept, so prepare can follow without a new compile.
void Expression::release()
{
    stack_.clear();
    stack_.shrink_to_fit();
    prepared_ = false;
    destination_ = nullptr;
}

int Expression::evaluate(int64_t frames)
{
    if (!prepared_)
        return ExpressionError::CannotPrepare;
    if (error_)
        return error_;
    auto total = static_cast<int64_t>(variables.frames);
    // Negative counts make nothing, and the run stops at N: with N 1000, 900 frames done and 256
    // asked, 100 are made.
    int64_t end = std::min(total, frame_ + std::max<int64_t>(frames, 0));
    // The flags are cleared per call so the test below sees only this piece's.
    std::feclearexcept(FE_ALL_EXCEPT);
    // A formula that reads no sound and draws no random number gives every
    // channel the same value: it runs once per frame.
    int runs = perChannel_ ? channels_ : 1;
    while (frame_ < end) {
        double value = 0;
        for (int channel = 0; channel < channels_; ++channel) {
            // Channels past runs reuse the value channel 0 computed: a stereo "sin(t)" runs once
            // per frame and stores that value twice.
            if (channel < runs && (error_ = run(channel, value)) != 0)
                return error_;
            // A decaying formula (exp(-1000*t)*…) sinks below what a float
            // sample holds normally: that is silence, and denormal samples
            // would only slow every later effect down.
            if (std::fabs(value) < std::numeric_limits<float>::min())
                value = 0;
            if (!destination_->store(frame_, channel, value))
                return error_ = ExpressionError::DestinationRange;
        }
        // n and t step once per frame, after all of its channels.
        variables.t += variables.period;
        variables.n += 1;
        ++frame_;
    }
    // A failed run is discarded whole, so the flags are read once per piece.
    // An underflow is no failure: its value was flushed to zero above.
    if (int raised = std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO))
        error_ = raised & FE_OVERFLOW ? ExpressionError::Overflow : ExpressionError::Calculation;
    return error_;
}

int Expression::run(int channel, double& result)
{
    double* base = stack_.data();
    // top starts one below the stack, so an empty stack has top < base; binary operations need two
    // values, the others one.
    double* top = base - 1; // the last value pushed
    const double* limit = base + stack_.size();
    for (const Item& item : program_) {
        double pushed;
        switch (item.op) {
        case Op::Number: pushed = item.value; break;
        case Op::N: pushed = variables.n; break;
        case Op::T: pushed = variables.t; break;
        case Op::Frames: pushed = variables.frames; break;
        case Op::Period: pushed = variables.period; break;
        case Op::F: pushed = variables.f; break;
        case Op::X: pushed = variables.x; break;
        case Op::Y: pushed = variables.y; break;
        case Op::Pi: pushed = 3.141592653589793; break;
        case Op::Greater: case Op::Less: case Op::Add: case Op::Subtract: case Op::Divide: case Op::Multiply:
        case Op::Remainder: case Op::Power: {
            if (top < base + 1)
                return ExpressionError::Stack;
            // b is popped and the result overwrites a in place, so one value leaves the stack.
            double b = *top--;
            double& a = *top;
            switch (item.op) {
            case Op::Greater: a = a > b ? 1 : 0; break;
            case Op::Less: a = a >= b ? 0 : 1; break;
            case Op::Add: a += b; break;
            case Op::Subtract: a -= b; break;
            case Op::Multiply: a *= b; break;
            case Op::Divide:
                // Only an exact zero divisor stops the run; a tiny one may overflow instead.
                if (b == 0)
                    return ExpressionError::DivideByZero;
                a /= b;
                break;
            case Op::Remainder:
                if (b == 0)
                    return ExpressionError::DivideByZero;
                // fmod keeps the sign of a: -7 % 3 is -1.
                a = std::fmod(a, b);
                break;
            default: a = std::pow(a, b); break;
            }
            continue;
        }
        default: {
            if (top < base)
                return ExpressionError::Stack;
            double& a = *top;
            switch (item.op) {
            case Op::Negate: a = -a; break;
            case Op::Cos: a = std::cos(a); break;
            case Op::Sin: a = std::sin(a); break;
            case Op::Tan: a = std::tan(a); break;
            case Op::Acos: a = std::acos(a); break;
            case Op::Asin: a = std::asin(a); break;
            case Op::Atan: a = std::atan(a); break;
            case Op::Cosh: a = std::cosh(a); break;
            case Op::Sinh: a = std::sinh(a); break;
            case Op::Tanh: a = std::tanh(a); break;
            case Op::Sqrt: a = std::sqrt(a); break;
            case Op::Abs: a = std::fabs(a); break;
            // "log" is base 10 and "ln" is natural.
            case Op::Log: a = std::log10(a); break;
            case Op::Ln: a = std::log(a); break;
            case Op::Exp: a = std::exp(a); break;
            case Op::Sgn: a = a > 0 ? 1 : a == 0 ? 0 : -1; break;
            case Op::Step: a = a >= 0 ? 1 : 0; break;
            // "int" floors: int(-1.5) is -2.
            case Op::Int: a = std::floor(a); break;
            // rand(a) gives one of 32768 evenly spaced values from 0 to a: rand(1) moves in steps
            // of 1/32767.
            case Op::Rand: a = static_cast<double>(random_() % 32768) * a / 32767.0; break;
            case Op::Limit: a = std::clamp(a, -1.0, 1.0); break;
            // wave(k) reads frame k of the bound sound on the same channel.
            case Op::Wave: a = item.wave->sample(waveIndex(a), channel); break;
            default: return ExpressionError::Stack;
            }
            continue;
        }
        }
        // A push past the size fixed in prepare fails as a stack error.
        if (top + 1 >= limit)
            return ExpressionError::Stack;
        *++top = pushed;
    }
    // A finished program must leave exactly one value.
    if (top != base)
        return ExpressionError::Stack;
    result = *top;
    return 0;
}
