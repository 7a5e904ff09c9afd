// The console guard that main runs first: standard descriptors that start
// closed are held on /dev/null, and a write that fails (a pipe whose reader
// left) neither kills the process nor stops the lines after it. Each case runs
// in a child process, as it changes the process's descriptors and signals.
#include "app/Console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child; its wait status. body returns the child's exit code.
template <class Body>
int inChild(Body body)
{
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

bool isDevNull(int fd)
{
    struct stat held, null;
    return fstat(fd, &held) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(held.st_mode) &&
           held.st_rdev == null.st_rdev;
}

} // namespace

TEST(Console, StandardDescriptorsThatStartClosedAreHeldOnDevNull)
{
    const int status = inChild([] {
        close(0);
        close(1);
        close(2);
        guardConsole();
        for (int fd = 0; fd <= 2; ++fd)
            if (!isDevNull(fd)) return 10 + fd;
        // The next file opened no longer takes the console's number.
        if (open("/dev/null", O_RDONLY) <= 2) return 20;
        std::cout << "into /dev/null" << std::endl;
        return std::cout.good() ? 0 : 30;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Console, AWriteIntoABrokenPipeIsDroppedAndLaterLinesStillGo)
{
    int later[2];
    ASSERT_EQ(pipe(later), 0);
    const int status = inChild([&] {
        int broken[2];
        if (pipe(broken) != 0) return 2;
        close(broken[0]);  // the reader has left
        dup2(broken[1], STDOUT_FILENO);
        close(broken[1]);
        guardConsole();
        std::cout << "lost" << std::endl;
        if (!std::cout.good()) return 3;
        // The output can be written again: the next line is not lost.
        dup2(later[1], STDOUT_FILENO);
        std::cout << "written" << std::endl;
        return 0;
    });
    close(later[1]);
    char text[64] = {};
    const ssize_t got = read(later[0], text, sizeof text - 1);
    close(later[0]);
    ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? "killed by signal " : "status ")
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0), "written\n");
}
