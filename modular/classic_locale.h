// The C locale on a stream for one scope: numbers in state and link text are
// read and written in it whatever locale the stream was given, which comes
// back when the scope ends.
#pragma once
#include <ios>
#include <locale>

class ClassicLocale {
public:
    explicit ClassicLocale(std::ios& stream) : stream(stream), old(stream.imbue(std::locale::classic())) {}
    ~ClassicLocale() { stream.imbue(old); }
    ClassicLocale(const ClassicLocale&) = delete;
    ClassicLocale& operator=(const ClassicLocale&) = delete;

private:
    std::ios& stream;
    std::locale old;
};
