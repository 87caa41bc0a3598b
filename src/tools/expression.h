#pragma once

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

// The codes an evaluation ends with; message() gives each one's text.
namespace ExpressionError {
enum : int {
    Finished = 0,
    Syntax = 1,
    MissingOperand = 2,
    MissingOperator = 3,
    UnmatchedClose = 4, // a ')' with no '(' before it
    UnmatchedOpen = 5, // a '(' never closed
    FunctionNeedsBracket = 6,
    DivideByZero = 7,
    Calculation = 8,
    Stack = 9,
    Overflow = 10,
    Underflow = 11, // never raised: a value too small to hold is flushed to zero
    DestinationRange = 12,
    NoSuchWave = 13,
    Cancelled = 14,
    NoMemory = 15,
    CannotPrepare = 16,
};
const char* message(int code);
} // namespace ExpressionError

// A sound an expression reads ("wave", "wave1", …) and, for the one it
// writes, takes its results. Frame k is the k-th frame of the sound's
// selection; frames outside the selection read 0.
class ExpressionWave {
public:
    virtual ~ExpressionWave() = default;
    virtual double sample(int64_t k, int channel) = 0;
    // False when k is beyond the selection being written.
    virtual bool store(int64_t k, int channel, double value) = 0;
};

// The variables of a run: the counters n and t advance per frame; f, x and
// y are the user's constants; N and T are set when the run is prepared.
struct ExpressionVariables {
    double n = 0;
    double t = 0;
    double f = 500;
    double x = 0;
    double y = 0;
    double frames = 0; // N
    double period = 1.0 / 44100; // T, seconds per frame
};

// A formula compiled to postfix form and run once per frame and channel on
// a stack allocated when the run is prepared, so evaluating allocates
// nothing.
class Expression {
public:
    // 0, or the code of the first error with errorPosition() at its token.
    int compile(std::string_view text);
    size_t errorPosition() const { return errorPosition_; }
    bool empty() const { return program_.empty(); }

    // Binds "wave" to destination and "waveK" to waves[K − 1], and sets N to
    // frames. 16 when already prepared or without a destination; 13 when a
    // wave number names no sound; a pending compile error is returned as it
    // is.
    int prepare(ExpressionWave* destination, const std::vector<ExpressionWave*>& waves, int channels, int64_t frames);
    // Frees the stack, so the program can be prepared again.
    void release();
    bool prepared() const { return prepared_; }

    // Computes the next frames (stopping at N); 0, or the first error, which
    // every later call returns again.
    int evaluate(int64_t frames);
    int64_t framesDone() const { return frame_; }

    ExpressionVariables variables;

    // The operations of the compiled program, which the parser's name table
    // also gives.
    enum class Op : uint8_t {
        Number, N, T, Frames, Period, F, X, Y, Pi,
        Greater, Less, Add, Subtract, Divide, Multiply, Remainder, Power, Negate,
        Cos, Sin, Tan, Acos, Asin, Atan, Cosh, Sinh, Tanh, Sqrt, Abs, Log, Ln, Exp, Sgn, Step, Int, Rand, Limit,
        Wave,
    };

private:
    struct Item {
        Op op;
        double value = 0; // a number, or the wave's number
        ExpressionWave* wave = nullptr;
    };
    int run(int channel, double& result);

    std::vector<Item> program_;
    size_t tokens_ = 0;
    size_t errorPosition_ = 0;
    int error_ = 0;
    bool prepared_ = false;
    int channels_ = 1;
    bool perChannel_ = true; // the formula reads a sound or draws random numbers
    int64_t frame_ = 0;
    ExpressionWave* destination_ = nullptr;
    std::vector<double> stack_;
    std::minstd_rand random_;
};
