#pragma once

// A failed property stops the fuzzer with the input that broke it.

#include <QString>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s\n", #condition);                             \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

inline const char* shown(const QString& s) {
    static QByteArray buffer;
    buffer = s.left(200).toUtf8();
    return buffer.constData();
}
