// The real program with standard input and output redirected: bytes act as keys and printed text
// goes out as bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

namespace {

const std::string whirlPath = std::string(WHIRL_BINARY_DIR) + "/whirl";

const std::string startUpLines =
    "Press [Esc] to exit\r\nPress [Enter] to change\r\nPress [Space] to set detail\r\n"
    "Press [Tab] to set mode\r\n\r\nPress [Enter] now to begin\r\n";

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string output;
};

std::string temporaryPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/whirl-redirect-" + std::to_string(getpid()) + "-" + name;
}

// Runs whirl with the given standard input (a file, or a pipe fed with the bytes) and standard output
// into a file; kills it when it does not end within the time limit.
Outcome runWhirl(const std::string& input, bool throughPipe) {
    std::string inputPath = temporaryPath("in");
    std::string outputPath = temporaryPath("out");
    std::ofstream(inputPath, std::ios::binary) << input;
    int pipeEnds[2] = {-1, -1};
    if (throughPipe && pipe(pipeEnds) != 0) return {};

    pid_t child = fork();
    if (child == 0) {
        int in = throughPipe ? pipeEnds[0] : open(inputPath.c_str(), O_RDONLY);
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        if (throughPipe) close(pipeEnds[1]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(whirlPath.c_str(), "whirl", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (throughPipe) {
        close(pipeEnds[0]);
        if (!input.empty() && write(pipeEnds[1], input.data(), input.size()) < 0) ADD_FAILURE() << "pipe write";
        close(pipeEnds[1]);
    }
    Outcome outcome;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "whirl did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    std::ifstream file(outputPath, std::ios::binary);
    outcome.output.assign(std::istreambuf_iterator<char>(file), {});
    unlink(inputPath.c_str());
    unlink(outputPath.c_str());
    return outcome;
}

std::string bytes(std::initializer_list<int> codes) {
    std::string text;
    for (int code : codes) text.push_back(static_cast<char>(code));
    return text;
}

TEST(Redirected, EndsAtEscAndWritesTheStartUpLines) {
    for (bool pipe : {false, true}) {
        Outcome outcome = runWhirl(bytes({9, 9, 27}), pipe);
        EXPECT_EQ(outcome.status, 0) << (pipe ? "pipe" : "file");
        EXPECT_EQ(outcome.output, startUpLines) << (pipe ? "pipe" : "file");
    }
}

TEST(Redirected, EmptyInputEndsSilently) {
    Outcome outcome = runWhirl("", false);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, startUpLines);
}

TEST(Redirected, DetailPromptReadsItsLineFromTheInput) {
    // Space, the line "12" and Enter, then Space again to show the new value, the line "300", Esc.
    Outcome outcome = runWhirl(bytes({32, '1', '2', 13, 32, '3', '0', '0', 13, 27}), false);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, startUpLines +
                                  "Current detail: 150 \r\n    New detail:? \r\n"
                                  "Current detail: 12 \r\n    New detail:? \r\n");
}

TEST(Redirected, InputEndingInsideTheLineIsReported) {
    Outcome outcome = runWhirl(bytes({32, '1', '2'}), false);
    EXPECT_EQ(outcome.status, 0);
    const std::string prompt = "Current detail: 150 \r\n    New detail:? ";
    ASSERT_EQ(outcome.output.substr(0, startUpLines.size() + prompt.size()), startUpLines + prompt);
    std::string report = outcome.output.substr(startUpLines.size() + prompt.size());
    EXPECT_TRUE(std::regex_match(report, std::regex("\r\nInput past end of file in module WHIRL    at address "
                                                    "[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << report;
}

TEST(Redirected, TerminateEndsARunWaitingForInput) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::string outputPath = temporaryPath("term");
    pid_t child = fork();
    if (child == 0) {
        int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(pipeEnds[0], 0);
        dup2(out, 1);
        close(pipeEnds[1]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        execl(whirlPath.c_str(), "whirl", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[0]);
    // Space opens the prompt, whose editor then blocks reading the pipe, which stays open.
    ASSERT_EQ(write(pipeEnds[1], " 1", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 500 && ended == 0; ++tries) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "SIGTERM did not end the program";
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(pipeEnds[1]);
    unlink(outputPath.c_str());
}

// Standard output a pipe whose reader has gone: the first write that finds it closed ends the run
// as the end of the input does, with status 0, however the input goes on.
TEST(Redirected, AClosedOutputEndsTheRunWithStatusZero) {
    struct Case {
        const char* name;
        std::string input;  // written into the input pipe, which then stays open
    };
    std::string prompts;
    for (int i = 0; i < 2000; ++i) prompts += " 12\r";
    for (const Case& c : {Case{"no input at all", ""}, Case{"a detail typed again and again", prompts}}) {
        SCOPED_TRACE(c.name);
        int input[2], output[2];
        ASSERT_EQ(pipe(input), 0);
        ASSERT_EQ(pipe(output), 0);
        close(output[0]);
        pid_t child = fork();
        if (child == 0) {
            dup2(input[0], 0);
            dup2(output[1], 1);
            close(input[1]);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(whirlPath.c_str(), "whirl", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        // The pipe holds the input; the program reads it as it goes or ends before.
        fcntl(input[1], F_SETFL, O_NONBLOCK);
        if (!c.input.empty() && write(input[1], c.input.data(), c.input.size()) <= 0) ADD_FAILURE() << "input";
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 3000 && ended == 0; ++tries) {
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "still running with its output closed";
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        }
        close(input[1]);
    }
}

}  // namespace
