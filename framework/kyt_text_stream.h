// An input stream over a text that stays where it is: what std::istringstream
// reads, without its copy of the text (a restored state's stage and link
// texts are as long as the state that holds them).
#pragma once
#include <istream>
#include <streambuf>
#include <string_view>

// Any thread. Reads text, which must outlive the stream, from its first byte;
// seeks (tellg, seekg from the start, the current place or the end) work as
// std::istringstream's do, and a seek outside the text fails.
class KytTextStream : public std::istream {
public:
    explicit KytTextStream(std::string_view text) : std::istream(nullptr), buffer(text) { rdbuf(&buffer); }
    KytTextStream(const KytTextStream&) = delete;
    KytTextStream& operator=(const KytTextStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::string_view text)
        {
            // The get area is only read: nothing writes through it.
            char* begin = const_cast<char*>(text.data());
            setg(begin, begin, begin + text.size());
        }

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override
        {
            if (!(which & std::ios_base::in))
                return pos_type(off_type(-1));
            const off_type size = egptr() - eback();
            const off_type from = way == std::ios_base::beg ? 0 : way == std::ios_base::cur ? gptr() - eback() : size;
            const off_type to = from + offset;
            if (to < 0 || to > size)
                return pos_type(off_type(-1));
            setg(eback(), eback() + to, egptr());
            return pos_type(to);
        }
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override
        {
            return seekoff(off_type(position), std::ios_base::beg, which);
        }
    };
    Buffer buffer;
};
