/* SPDX-License-Identifier: MIT */
/*
 * fuzz_input.h - what every fuzz target shares: reading the fuzzer's bytes as
 * a stream of values, a table of operations to run one after another, and
 * the check that turns a broken promise into a crash the fuzzer reports.
 *
 * A stream never fails: a value read past the end is zero, so every input,
 * however short, decodes to something.
 */
#ifndef MX_FUZZ_INPUT_H
#define MX_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* A broken invariant: print what was seen and abort, which the fuzzer
 * reports as a crash and keeps the input. */
#define FUZZ_CHECK(cond, ...)                                                  \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: invariant failed: %s: ", __FILE__, __LINE__, #cond); \
            fprintf(stderr, __VA_ARGS__);                                      \
            fputc('\n', stderr);                                               \
            abort();                                                           \
        }                                                                      \
    } while (0)

struct FuzzInput {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

inline bool FuzzMore(const FuzzInput *in)
{
    return in->pos < in->size;
}

inline uint8_t FuzzByte(FuzzInput *in)
{
    return FuzzMore(in) ? in->data[in->pos++] : 0;
}

/* Little-endian, so a seed written by hand reads as it looks in a dump. */
inline uint32_t FuzzU32(FuzzInput *in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v |= (uint32_t)FuzzByte(in) << (8 * i);
    return v;
}

inline uint64_t FuzzU64(FuzzInput *in)
{
    uint64_t low = FuzzU32(in);
    return low | (uint64_t)FuzzU32(in) << 32;
}

/* Up to n bytes of the stream, in place; returns how many there were. */
inline size_t FuzzBytes(FuzzInput *in, size_t n, const uint8_t **bytes)
{
    size_t left = in->size - in->pos;
    if (n > left)
        n = left;
    *bytes = in->data + in->pos;
    in->pos += n;
    return n;
}

/* One operation of a sequence target: it reads its own operands from the
 * stream. */
template <typename State>
struct FuzzOp {
    const char *name;
    void (*run)(State *state, FuzzInput *in);
};

/* Runs operations until the input ends: each starts with a selector byte.
 * Selectors below the table's size name an operation directly and larger
 * ones wrap, so appending an operation to a table keeps the meaning of every
 * seed written before it. check(state) runs after every operation. With
 * FUZZ_TRACE set in the environment each operation is printed, which is how
 * a crash input is read. */
template <typename State, size_t N>
void FuzzRunOps(const FuzzOp<State> (&ops)[N], State *state, FuzzInput *in,
                void (*check)(State *state))
{
    static const bool trace = getenv("FUZZ_TRACE") != nullptr;
    while (FuzzMore(in)) {
        uint8_t selector = FuzzByte(in);
        const FuzzOp<State> &op = ops[selector < N ? selector : selector % N];
        if (trace)
            fprintf(stderr, "op %s at %zu\n", op.name, in->pos - 1);
        op.run(state, in);
        check(state);
    }
}

#endif /* MX_FUZZ_INPUT_H */
