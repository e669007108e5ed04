// The headless runner's outputs: the PNG and the GIF read back, bad input refused with status 2
// and nothing written, identical files from identical runs, and the installed binary itself.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "capture_test_support.h"
#include "programs/whirl-capture/key_script.h"
#include "services/font.h"

namespace whirl {
namespace {

using namespace capture_testing;

// Runs whirl-capture on short key scripts and checks the exit status, the error text and the files
// left in a scratch directory. Most tests call capture() in process with the arguments and a
// script as standard input; the last ones start the built binary through the shell. Pictures are
// read back as colour indices and compared with referenceSurface(), which gets the same clock,
// keys and frame count directly, or with another output of the same run. This constant therefore
// has to match the "--clock 12:00:00.50" given wherever it serves as the reference clock.
constexpr TimeOfDay noon{12, 0, 0, 50};

TEST(CaptureFiles, ThePngHoldsTheColourIndicesOfTheSurface) {
    ScratchDirectory scratch;
    struct Case {
        const char* script;
        std::vector<KeyPress> keys;
        // Must repeat the frame count in the script, as keys must repeat its key lines: the
        // reference run never parses the script, so a mismatch here would compare two different
        // moments.
        long frames;
    };
    for (const Case& c :
         {Case{"frames 3\n", {}, 3}, Case{"key Enter\nframes 40\n", {KeyPress::character(characterCode::enter)}, 40},
          Case{"key Tab\nkey Tab\nframes 25\n",
               {KeyPress::character(characterCode::tab), KeyPress::character(characterCode::tab)},
               25}}) {
        SCOPED_TRACE(c.script);
        std::string png = scratch.file("shot.png");
        Outcome outcome = capture({"--clock", "12:00:00.50", "--keys", "-", "--png", png}, c.script);
        // Asserted rather than expected, since decoding a file that a failed run did not write
        // would only add noise.
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        DecodedPng decoded = readPng(png);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.colourType, PNG_COLOR_TYPE_PALETTE);
        // Sixteen colours fit in 4 bits, but one byte per pixel is an equally valid encoding, so
        // both depths pass.
        EXPECT_TRUE(decoded.bitDepth == 4 || decoded.bitDepth == 8) << decoded.bitDepth;
        EXPECT_EQ(decoded.palette, screenColours());
        // The same program on a plain in-memory display, stopped at the same frame end.
        auto expected = referenceSurface(noon, c.keys, c.frames);
        // std::equal takes its length from the first range alone, so the sizes have to agree
        // before it runs or it could read past the decoded pixels.
        ASSERT_EQ(decoded.indices.size(), expected->size());
        EXPECT_TRUE(std::equal(expected->begin(), expected->end(), decoded.indices.begin()))
            << firstDifference(expected->data(), decoded.indices.data());
        // Two blank pictures would also compare equal; counting the pixels that are not index 0
        // rules that out.
        int lit = 0;
        for (std::uint8_t index : decoded.indices) lit += index != 0;
        EXPECT_GT(lit, 0);
    }
}

TEST(CaptureFiles, TheWaitingPromptShowsTheBlockCursorInColumn18OfRow8) {
    ScratchDirectory scratch;
    std::string png = scratch.file("prompt.png");
    Outcome outcome = capture({"--clock", "12:00:00.50", "--keys", "-", "--png", png}, "key Space\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    DecodedPng decoded = readPng(png);
    ASSERT_TRUE(decoded.ok);
    // Rows and columns count from 1, x and y inside the cell from 0. Row 8, column 18 thus starts
    // 7 * cellHeight lines down and 17 * cellWidth pixels across.
    auto cellPixel = [&](int row, int column, int x, int y) {
        return decoded
            .indices[static_cast<std::size_t>((row - 1) * cellHeight + y) * screenWidth + (column - 1) * cellWidth + x];
    };
    // The cell stood blank before the cursor was laid over it; the full block inverts it with 15.
    const Glyph& block = glyphOf(219);
    // Each glyph byte is one pixel line with its top bit leftmost: x = 0 tests 0x80, x = 7 tests
    // 0x01. A set bit over the blank cell gives 0 ^ 15 = 15, a clear one leaves 0.
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x)
            EXPECT_EQ(cellPixel(8, 18, x, y), (block[y] & (0x80u >> x)) ? 15 : 0) << x << ", " << y;
    // "    New detail:? " before it: the "?" in column 16 is painted, the blank in column 17 not.
    int questionMark = 0, blank = 0;
    // Only the number of lit pixels matters here, so the check does not depend on the exact shape
    // of the question mark.
    for (int y = 0; y < cellHeight; ++y)
        for (int x = 0; x < cellWidth; ++x) {
            questionMark += cellPixel(8, 16, x, y) != 0;
            blank += cellPixel(8, 17, x, y) != 0;
        }
    EXPECT_GT(questionMark, 0);
    EXPECT_EQ(blank, 0);
}

TEST(CaptureFiles, TheGifHasOneImagePerKthFrameAndOneAtTheCapture) {
    ScratchDirectory scratch;
    struct Case {
        const char* script;
        long every;
        std::size_t images;
    };
    for (Case c : {Case{"frames 5\n", 1, 6},
                   {"frames 10\n", 3, 4},
                   {"frames 9\n", 3, 4},
                   {"key Esc\n", 1, 1},
                   {"frames 4\nkey Space\n", 2, 3}}) {
        SCOPED_TRACE(c.script);
        std::string gif = scratch.file("run.gif"), png = scratch.file("last.png");
        Outcome outcome = capture({"--clock", "12:00:00.50", "--keys", "-", "--gif", gif, "--gif-every",
                                   std::to_string(c.every), "--gif-delay", "7", "--png", png},
                                  c.script);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // Twice the screen's size by default, the PNG the screen's own.
        DecodedGif decoded = readGif(gif, 2);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 2 * screenWidth);
        EXPECT_EQ(decoded.height, 2 * screenHeight);
        EXPECT_TRUE(decoded.loops);
        ASSERT_GE(decoded.palette.size(), 16u);
        EXPECT_EQ(std::vector<Colour>(decoded.palette.begin(), decoded.palette.begin() + 16), screenColours());
        ASSERT_EQ(decoded.canvases.size(), c.images);
        for (int delay : decoded.delays) EXPECT_EQ(delay, 7);
        // The last image is the capture, as the PNG shows it.
        DecodedPng last = readPng(png);
        ASSERT_TRUE(last.ok);
        EXPECT_TRUE(std::equal(last.indices.begin(), last.indices.end(), decoded.canvases.back().begin()))
            << firstDifference(last.indices.data(), decoded.canvases.back().data());
    }
}

TEST(CaptureFiles, EveryGifImageIsTheSurfaceAtItsFrameEnd) {
    ScratchDirectory scratch;
    std::string gif = scratch.file("run.gif");
    Outcome outcome =
        capture({"--clock", "12:00:00.50", "--keys", "-", "--gif", gif, "--gif-every", "4"}, "key Enter\nframes 12\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    DecodedGif decoded = readGif(gif, 2);
    ASSERT_TRUE(decoded.ok);
    // The capture comes at the end of frame 12, the moment of its image, and takes its place.
    ASSERT_EQ(decoded.canvases.size(), 3u);
    for (long frames : {4, 8, 12}) {
        auto expected = referenceSurface(noon, {KeyPress::character(characterCode::enter)}, frames);
        const Surface& image = decoded.canvases[static_cast<std::size_t>(frames / 4 - 1)];
        EXPECT_EQ(image, *expected) << "frame " << frames << ": " << firstDifference(expected->data(), image.data());
    }
}

TEST(CaptureFiles, BadInputIsRefusedWithStatus2AndNothingWritten) {
    ScratchDirectory scratch;
    // This file and the folder below are the only entries the directory may hold after each case,
    // so a stray output or temporary file shows up in the listing.
    writeFile(scratch.file("good.keys"), "frames 1\n");
    std::filesystem::create_directory(scratch.path / "folder");
    const std::string png = scratch.file("out.png"), gif = scratch.file("out.gif"), state = scratch.file("out.json");
    const std::vector<std::string> outputs{"--png", png, "--gif", gif, "--state", state};
    struct Case {
        std::vector<std::string> arguments;
        std::string script;  // on standard input, with --keys -
        std::string message;
    };
    const std::string missing = scratch.file("none/x.png");
    const std::vector<Case> cases{
        {{"--bogus"}, "", "unknown option --bogus"},
        {{"extra"}, "", "unexpected argument 'extra'"},
        {{"--png"}, "", "--png: missing value"},
        {{"--clock", "24:00:00.00"}, "", "--clock: expected"},
        {{"--clock", "12:00:00.5"}, "", "--clock: expected"},
        {{"--clock", "12:60:00.00"}, "", "--clock: expected"},
        {{"--clock=1:00:00.00"}, "", "--clock: expected"},
        {{"--gif-every", "0"}, "", "--gif-every: expected"},
        {{"--gif-every", "2x"}, "", "--gif-every: expected"},
        {{"--gif-delay", "-1"}, "", "--gif-delay: expected"},
        {{"--gif-delay", "65536"}, "", "--gif-delay: expected"},
        {{"--state", "-", "--state", "-"}, "", "--state: given more than once"},
        {{"--png", "-"}, "", "--png: '-' is only for"},
        {{"--keys", scratch.file("absent.keys")}, "", "--keys: cannot read"},
        {{"--keys", "-"}, "frames 1\nkey Escape\n", "script line 2: unknown key name 'Escape'"},
        {{"--keys", "-"}, "\n# fine\nframes -1\n", "script line 3: frames needs a whole number"},
        {{"--keys", "-"}, "frames\n", "script line 1: frames needs a whole number"},
        {{"--keys", "-"}, "frames 1 2\n", "script line 1: frames needs a whole number"},
        {{"--keys", "-"}, "char 256\n", "script line 1: char needs a code 0..255"},
        {{"--keys", "-"}, "ext x\n", "script line 1: ext needs a code 0..255"},
        {{"--keys", "-"}, "key\n", "script line 1: key needs a key name"},
        {{"--keys", "-"}, "frames 1\npress Esc\n", "script line 2: unknown item 'press'"},
        {{"--keys", "-"}, "Frames 1\n", "script line 1: unknown item 'Frames'"},
        {{"--png", missing}, "", "--png: cannot write"},
        {{"--gif", scratch.file("folder")}, "", "--gif: cannot write"},
        {{"--state", scratch.file("none/x.json")}, "", "--state: cannot write"},
        // The outputs that could be opened are not left behind either.
        {{"--png", png, "--gif", gif, "--state", scratch.file("none/x.json")}, "", "--state: cannot write"},
        {{"--png", png, "--state", png}, "", "--state: names the same file as --png"},
        // A line past the limit is refused by its number; an endless one stops there.
        {{"--keys", "-"},
         "frames 1\ntext " + std::string(longestScriptLine, 'a') + "\n",
         "script line 2: longer than 1048576 bytes"},
        {{"--keys", "/dev/zero"}, "", "script line 1: longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // The bare "--png" case has to count as naming an output: were the outputs appended to it,
        // the next word would follow it where its value is missing.
        const bool namesOutputs = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
                                      return a == "--png" || a == "--gif" || a == "--state";
                                  }) != arguments.end();
        // Every case but those that name an output of their own also asks for all three outputs.
        if (!namesOutputs) arguments.insert(arguments.end(), outputs.begin(), outputs.end());
        Outcome outcome = capture(arguments, c.script);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(outcome.err.rfind("whirl-capture: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // One newline means one message: a refusal stops at the first problem and prints no usage
        // text after it.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"folder", "good.keys"}));
    }
}

// Two names of one file are one file, however they are spelt; so are a hard link and a link.
TEST(CaptureFiles, OutputsNamingOneFileAreRefused) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch.path / "o");
    writeFile(scratch.file("o/old.png"), "earlier");
    // A hard link shares the file itself but not its path, so comparing resolved names would not
    // reveal this pair.
    std::filesystem::create_hard_link(scratch.path / "o/old.png", scratch.path / "o/hard.png");
    // The target new.png does not exist yet and is relative to the link's own folder, so the pair
    // has to be recognised before either output is created.
    std::filesystem::create_symlink("new.png", scratch.path / "o/link.png");
    std::filesystem::create_symlink("o", scratch.path / "dir");
    const std::vector<std::string> before = scratch.entries();
    const std::string o = scratch.file("o");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The message blames the later option in the order keys, png, gif, state. Some pairs name a
    // file that does not exist, such as o/a, so the match cannot rely on looking up an existing
    // file.
    const std::vector<Case> cases{
        {{"--png", o + "/a", "--gif", o + "/./a"}, "--gif: names the same file as --png"},
        {{"--png", o + "/a", "--state", o + "/../o/a"}, "--state: names the same file as --png"},
        {{"--gif", o + "/a", "--state", scratch.file("dir/a")}, "--state: names the same file as --gif"},
        {{"--png", o + "/link.png", "--gif", o + "/new.png"}, "--gif: names the same file as --png"},
        {{"--png", o + "/old.png", "--state", o + "/hard.png"}, "--state: names the same file as --png"},
        {{"--keys", o + "/old.png", "--png", o + "/hard.png"}, "--png: names the same file as --keys"},
        {{"--keys", o + "/old.png", "--state", o + "//old.png"}, "--state: names the same file as --keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Outcome outcome = capture(c.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, "whirl-capture: " + c.message + "\n");
        EXPECT_EQ(scratch.entries(), before);
        // Catches an output that was opened and truncated before the clash was noticed, which the
        // listing of names would not show.
        EXPECT_EQ(readFile(scratch.file("o/old.png")), "earlier");
    }
    // The null device takes any number of outputs: nothing is replaced there.
    EXPECT_EQ(capture({"--png", "/dev/null", "--gif", "/dev/null"}).status, 0);
}

TEST(CaptureFiles, AnOutputReplacesTheFileALinkNames) {
    ScratchDirectory scratch;
    // The link dangles at first: the first run has to create real.json through it, and the second
    // has to replace a file that is already there.
    std::filesystem::create_symlink("real.json", scratch.path / "link.json");
    for (int run = 0; run < 2; ++run) {
        Outcome outcome = capture({"--clock", "12:00:00.50", "--state", scratch.file("link.json")});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // Renaming a finished file onto the link's own name would turn the link into a plain file;
        // the target has to be replaced instead.
        EXPECT_TRUE(std::filesystem::is_symlink(scratch.path / "link.json"));
        // Without a key script the run still completes one frame before the capture.
        EXPECT_EQ(field(readFile(scratch.file("real.json")), "framesCompleted"), "1");
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"link.json", "real.json"}));
    }
}

// Wherever a name leads, the output is written there and the other outputs are put in place too:
// a link into another file system (its temporary file beside the file it names, not beside the
// link), and names as long as a name may be (their temporary names cut short).
TEST(CaptureFiles, AnOutputIsWrittenWhereverItsNameLeads) {
    const std::filesystem::path shared = "/dev/shm";
    if (::access(shared.c_str(), W_OK) != 0) GTEST_SKIP() << "/dev/shm is not a writable folder to link into";
    ScratchDirectory scratch;
    const std::string elsewhere = (shared / scratch.path.filename()).string() + ".gif";
    std::filesystem::create_symlink(elsewhere, scratch.path / "link.gif");
    struct Case {
        const char* name;
        std::string gif;
        std::string written;  // where the GIF ends up
    };
    const std::string longest(255, 'g');
    const std::vector<Case> cases{
        {"a link into another file system", scratch.file("link.gif"), elsewhere},
        {"a name of 254 bytes", scratch.file(longest.substr(1)), scratch.file(longest.substr(1))},
        {"a name of 255 bytes", scratch.file(longest), scratch.file(longest)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scratch.file("a.png"), "earlier");
        Outcome outcome = capture({"--clock", "12:00:00.50", "--png", scratch.file("a.png"), "--gif", c.gif});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(readPng(scratch.file("a.png")).ok);
        EXPECT_TRUE(readGif(c.written, 2).ok);
        std::vector<std::string> expected{"a.png", "link.gif"};
        if (c.written != elsewhere) expected.push_back(std::filesystem::path(c.written).filename());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(scratch.entries(), expected);
        EXPECT_TRUE(std::filesystem::is_symlink(scratch.path / "link.gif"));
        if (c.written != elsewhere) std::filesystem::remove(c.written);
    }
    std::filesystem::remove(elsewhere);
}

// A run killed by SIGKILL leaves its temporary files; the next run that writes that output removes
// those of processes that no longer exist, and nothing else.
TEST(CaptureFiles, AbandonedTemporaryFilesOfTheOutputAreRemoved) {
    ScratchDirectory scratch;
    pid_t gone = 0;
    const char* const words[] = {"true", nullptr};
    ASSERT_EQ(posix_spawn(&gone, "/bin/true", nullptr, nullptr, const_cast<char* const*>(words), environ), 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(getppid());
    const std::string abandoned = "out.png.tmp-" + dead + "-0";
    const std::vector<std::string> kept{
        "out.png.tmp-" + alive + "-3",   // a run still going
        "other.png.tmp-" + dead + "-0",  // another output's
        "out.png.tmp-" + dead,           // not of this naming
        "out.png.tmp-" + dead + "-0x",  "out.png.tmp-" + dead + "-1.keep",
    };
    writeFile(scratch.file(abandoned), "left behind");
    for (const std::string& name : kept) writeFile(scratch.file(name), "not ours to remove");
    Outcome outcome = capture({"--png", scratch.file("out.png")});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> expected = kept;
    expected.push_back("out.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratch.entries(), expected);
}

#if WHIRL_CAPTURE_WEBP || WHIRL_CAPTURE_VIDEO
// A write that the system refuses is reported with the system's reason.
TEST(CaptureFiles, AFullDiskIsNamedAsSuch) {
    ScratchDirectory scratch;
    std::vector<std::pair<const char*, std::string>> outputs;
    if (WHIRL_CAPTURE_WEBP) outputs.emplace_back("--webp", "full.webp");
    if (WHIRL_CAPTURE_VIDEO)
        for (const char* name : {"full.mp4", "full.webm", "full.mkv"}) outputs.emplace_back("--video", name);
    for (const auto& [option, name] : outputs) {
        SCOPED_TRACE(name);
        std::filesystem::create_symlink("/dev/full", scratch.path / name);
        Outcome outcome = capture({"--clock", "12:00:00.50", "--seconds", "0.5", option, scratch.file(name)});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind(std::string("whirl-capture: ") + option + ": cannot ", 0), 0u) << outcome.err;
        EXPECT_TRUE(outcome.err.ends_with(": No space left on device\n")) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
}
#endif

// Usage, then the common examples, then the options and the script's items; the timing rules are
// the manual page's.
TEST(CaptureFiles, HelpGoesToStandardOutput) {
    Outcome outcome = capture({"--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    for (const char* part :
         {"--clock HH:MM:SS.CC", "--keys FILE", "--png FILE", "--gif FILE", "--gif-every K", "--gif-delay CS",
          "--state FILE", "--webp FILE", "--video FILE", "--video-quality Q", "--scale N", "--seconds S", "frames N",
          "key NAME", "char N", "ext N", "text STRING", "whirl-capture(1)"})
        EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
    std::size_t previous = 0;
    for (const char* heading : {"Usage: ", "\nExamples:\n", "\nOptions", "\nKey script:"}) {
        const std::size_t at = outcome.out.find(heading);
        ASSERT_NE(at, std::string::npos) << heading;
        EXPECT_GE(at, previous) << heading << " comes too early:\n" << outcome.out;
        previous = at;
    }
}

TEST(CaptureFiles, TwoRunsOfOneScriptGiveIdenticalFiles) {
    ScratchDirectory scratch;
    const std::string script = "key Enter\nframes 30\nkey Tab\nframes 20\nkey Space\ntext 300\nkey Enter\nframes 5\n";
    writeFile(scratch.file("run.keys"), script);
    // Holds the file contents of each run in the order png, gif, json, which makes index 2 the
    // state further down.
    std::vector<std::string> contents[2];
    for (int run = 0; run < 2; ++run) {
        const std::string name = "run" + std::to_string(run);
        Outcome outcome = capture({"--clock", "07:30:15.25", "--keys", scratch.file("run.keys"), "--png",
                                   scratch.file(name + ".png"), "--gif", scratch.file(name + ".gif"), "--gif-every",
                                   "5", "--state", scratch.file(name + ".json")});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        for (const char* extension : {".png", ".gif", ".json"})
            contents[run].push_back(readFile(scratch.file(name + extension)));
    }
    for (std::size_t file = 0; file < 3; ++file) {
        // Two empty files would be identical as well, so emptiness is ruled out first.
        EXPECT_FALSE(contents[0][file].empty()) << file;
        EXPECT_EQ(contents[0][file], contents[1][file]) << file;
    }
    // Shows that the typed 300 reached the program, so the equality above is not merely that of
    // two idle runs.
    EXPECT_EQ(field(contents[0][2], "detail"), "300");
    EXPECT_EQ(field(contents[0][2], "traceMode"), "1");
}

#ifdef WHIRL_BINARY_DIR
#ifdef WHIRL_EMULATOR
// Left unquoted with a trailing space, so that it can hold a command with options and be put
// straight before the binary. It has to be defined before runner, which reads it while this file's
// variables are initialised in order.
const std::string emulator = WHIRL_EMULATOR " ";
#else
const std::string emulator;
#endif
// The runner binary as a shell command word, behind the emulator of a cross build.
const std::string runner = emulator + "'" + WHIRL_BINARY_DIR + "/whirl-capture'";

// std::system returns a wait status rather than an exit code, so an exit with 2 has to be unpacked
// before it compares equal to 2. A command ended by a signal gives -1. For a pipeline the shell
// reports the last command, which is the runner in the tests below.
int shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CaptureBinary, RunsAScriptFromStandardInput) {
    ScratchDirectory scratch;
    const std::string json = scratch.file("state.json"), png = scratch.file("shot.png");
    // The doubled backslashes leave \n for printf to turn into line ends. "--state -" sends the
    // state to standard output, which is redirected apart from the errors so that neither can mix
    // with the other.
    int status = shell("printf 'key Enter\\nframes 30\\n' | " + runner + " --clock 12:00:00.50 --keys - --png '" + png +
                       "' --state - > '" + json + "' 2> '" + scratch.file("err") + "'");
    ASSERT_EQ(status, 0) << readFile(scratch.file("err"));
    std::string state = readFile(json);
    EXPECT_EQ(field(state, "framesCompleted"), "30");
    // field() gives the value as it stands in the JSON, so a string keeps its quotes while a
    // number has none.
    EXPECT_EQ(field(state, "ending"), R"("none")");
    // Standard error is a file here, not a terminal, so no progress line may appear in it.
    EXPECT_EQ(readFile(scratch.file("err")), "");
    // The binary and the in-process entry write the same picture.
    const std::string inProcess = scratch.file("in-process.png");
    // Clock and script have to repeat those of the shell command exactly, since the two files are
    // compared byte for byte.
    Outcome outcome = capture({"--clock", "12:00:00.50", "--keys", "-", "--png", inProcess}, "key Enter\nframes 30\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readFile(png), readFile(inProcess));
}

TEST(CaptureBinary, OnATerminalOneProgressLineIsRewrittenAndErasedAtTheEnd) {
    if (shell("command -v script > /dev/null") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    ScratchDirectory scratch;
    // 15,000 worst-case frames: a second or more, long enough for several lines.
    writeFile(scratch.file("keys"), "key Space\ntext 500\nkey Enter\nkey Enter\nframes 15000\n");
    // The file names are in single quotes because the whole command is later wrapped in double
    // quotes for script.
    const std::string command = runner + " --clock 12:00:00.00 --keys '" + scratch.file("keys") + "' --state '" +
                                scratch.file("state.json") + "'";
    // script gives the command a terminal of its own and copies what it shows.
    ASSERT_EQ(shell("script -qfec \"" + command + "\" /dev/null > '" + scratch.file("terminal") + "' 2>&1"), 0);
    const std::string shown = readFile(scratch.file("terminal"));
    EXPECT_EQ(field(readFile(scratch.file("state.json")), "framesCompleted"), "15000");
    ASSERT_NE(shown.find("/15000 frames, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" frames/s, "), std::string::npos) << shown;
    // Each update returns to the start of the line with a carriage return; a newline would leave
    // old progress lines standing on the terminal.
    EXPECT_EQ(shown.find('\n'), std::string::npos) << "one line only";
    // The last thing shown is the line blanked, with the cursor back at its start.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), '\r');
    // Starting at size - 2 steps over the final carriage return and finds the one before it. For
    // "ab\r  \r", six characters long, that is position 2, and the text between them is the two
    // characters from position 3.
    const std::size_t blankStart = shown.rfind('\r', shown.size() - 2);
    const std::string blank = shown.substr(blankStart + 1, shown.size() - blankStart - 2);
    // An empty string would pass the comparison with spaces below, so it has to be excluded first.
    EXPECT_FALSE(blank.empty());
    EXPECT_EQ(blank, std::string(blank.size(), ' '));
}

// A name of the process's own descriptor writes through it, into whatever it is open on, at its
// offset: a pipe, a file the shell emptied, or one it appends to.
TEST(CaptureBinary, AnOutputNamingAStandardDescriptorIsWrittenThroughIt) {
    ScratchDirectory scratch;
    const std::string reference = scratch.file("reference.png"), out = scratch.file("out.png");
    ASSERT_EQ(capture({"--clock", "12:00:00.50", "--png", reference}).status, 0);
    const std::string png = readFile(reference);
    const std::string run = runner + " --clock 12:00:00.50 --png ";
    const std::string errors = " 2> '" + scratch.file("err") + "'";
    struct Case {
        std::string command;
        std::string before;  // what the output holds ahead of the picture
    };
    const std::vector<Case> cases{
        {run + "/dev/stdout" + errors + " | cat > '" + out + "'", ""},
        {"{ printf head; " + run + "/dev/stdout" + errors + "; } > '" + out + "'", "head"},
        {run + "/dev/fd/1" + errors + " | cat > '" + out + "'", ""},
        {"printf head > '" + out + "'; " + run + "/proc/self/fd/1" + errors + " >> '" + out + "'", "head"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(shell(c.command), 0);
        EXPECT_EQ(readFile(scratch.file("err")), "");
        const std::string written = readFile(out);
        EXPECT_TRUE(written == c.before + png) << written.size() << " bytes, not " << c.before.size() + png.size();
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"err", "out.png", "reference.png"}));
    }
    // Two outputs through one descriptor would be mixed.
    EXPECT_EQ(shell(run + "/dev/stdout --state -" + errors + " > '" + out + "'"), 2);
    EXPECT_EQ(readFile(scratch.file("err")), "whirl-capture: --state: names the same file as --png\n");
}

// Started without a standard stream, the runner still reports it closed where the script or the
// state is to go through it; the outputs that do not need it are written.
TEST(CaptureBinary, AClosedStandardStreamFailsWhereItIsNeededAndNowhereElse) {
    ScratchDirectory scratch;
    writeFile(scratch.file("keys"), "frames 3\n");
    const std::string png = scratch.file("shot.png"), err = scratch.file("err");
    const std::string run = runner + " --clock 12:00:00.00 --png '" + png + "' ";
    const struct {
        const char* what;
        std::string arguments;
        const char* redirection;
        int status;
        const char* message;
    } cases[] = {
        {"the script from a closed input", "--keys -", "<&-", 2, "--keys: cannot read the standard input: Bad file descriptor"},
        {"the state to a closed output", "--keys '" + scratch.file("keys") + "' --state -", ">&-", 2, "--state:"},
        {"a file, without input or output", "--keys '" + scratch.file("keys") + "'", "<&- >&-", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(png.c_str());
        EXPECT_EQ(shell(run + c.arguments + " " + c.redirection + " 2> '" + err + "'"), c.status);
        EXPECT_NE(readFile(err).find(c.message), std::string::npos) << readFile(err);
        EXPECT_EQ(std::ifstream(png).good(), c.status == 0);
    }
}

// A rename that fails at the very end (over a file that is a mount point) leaves every earlier
// output as it was: a file it replaced comes back, one it made goes.
TEST(CaptureBinary, AFailedRenameAtTheEndPutsBackWhatTheOthersReplaced) {
    if (shell("command -v unshare > /dev/null") != 0) GTEST_SKIP() << "unshare (util-linux) is not installed";
    ScratchDirectory scratch;
    writeFile(scratch.file("a.png"), "earlier picture");
    writeFile(scratch.file("b.gif"), "earlier gif");
    writeFile(scratch.file("mounted"), "mounted over the gif");
    const std::string d = scratch.path.string();
    // The GIF comes between the PNG, which replaces a file, and the state, which makes one.
    writeFile(scratch.file("run.sh"),
              "mount --bind '" + d + "/mounted' '" + d + "/b.gif' 2> /dev/null || exit 9\nexec " + runner + " --png '" +
                  d + "/a.png' --gif '" + d + "/b.gif' --state '" + d + "/new.json' 2> '" + d + "/err'\n");
    const std::vector<std::string> before = scratch.entries();
    // In a mount namespace of the run's own, as root or as a user.
    int status = -1;
    for (const char* unshare : {"unshare -m", "unshare -rm"})
        if ((status = shell(std::string(unshare) + " sh '" + scratch.file("run.sh") + "' 2> /dev/null")) == 2) break;
    if (status != 2 && !std::filesystem::exists(scratch.file("err")))
        GTEST_SKIP() << "no mount namespace of its own can be made here (unshare -m, unshare -rm)";
    EXPECT_EQ(status, 2);
    EXPECT_EQ(readFile(scratch.file("err")).rfind("whirl-capture: --gif: cannot write '", 0), 0u)
        << readFile(scratch.file("err"));
    std::vector<std::string> after = before;
    after.push_back("err");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(scratch.entries(), after);
    EXPECT_TRUE(readFile(scratch.file("a.png")) == "earlier picture") << "the PNG was replaced";
    EXPECT_EQ(readFile(scratch.file("b.gif")), "earlier gif");
}

TEST(CaptureBinary, RefusesBadInputWithStatus2) {
    ScratchDirectory scratch;
    int status = shell("printf 'key Nowhere\\n' | " + runner + " --keys - --png '" + scratch.file("x.png") + "' 2> '" +
                       scratch.file("err") + "'");
    EXPECT_EQ(status, 2);
    // Compares the entire error output, so the binary may add nothing to the message, neither from
    // the shell nor from a progress line.
    EXPECT_EQ(readFile(scratch.file("err")), "whirl-capture: script line 1: unknown key name 'Nowhere'\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.file("x.png")));
    EXPECT_EQ(shell(runner + " --help > /dev/null"), 0);
}
#endif

}  // namespace
}  // namespace whirl
