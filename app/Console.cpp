#include "app/Console.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace {

// Standard output without a failed state: a line that cannot be written is
// dropped, and the next one is tried again.
class ConsoleBuffer : public std::streambuf {
public:
    ConsoleBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }

protected:
    int_type overflow(int_type c) override
    {
        writeOut();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        writeOut();
        return 0;
    }

private:
    void writeOut()
    {
        const char* next = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        while (left > 0) {
            const ssize_t written = ::write(STDOUT_FILENO, next, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;  // closed or broken: dropped
            next += written;
            left -= static_cast<std::size_t>(written);
        }
        setp(buffer_, buffer_ + sizeof buffer_);
    }

    char buffer_[4096];
};

void holdStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower descriptors are open by now, so this gets the number fd.
        const int held = ::open("/dev/null", O_RDWR);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

} // namespace

void guardConsole()
{
    holdStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    // Never freed: std::cout is flushed through it at exit.
    std::cout.rdbuf(new ConsoleBuffer());
    std::cout.clear();
}
