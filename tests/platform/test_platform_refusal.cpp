// The box over a file chooser that refuses a name says why and what to do,
// each once, for every refusal the write gate makes there.
#include "core/ProgramOutput.h"
#include "core/SafeFile.h"
#include "core/SafeFileRunInputs.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// How many times text tells the user what to name or choose: the command
// line's "; name another output", "(name a file)", the box's "Name another
// output.", "Choose another name or folder", a reason's "must end in". The
// paths given are taken out first: a file may be named with such words.
int Advice(std::string text, const std::vector<std::string>& paths)
{
    for (const std::string& p : paths)
        for (size_t at; (at = text.find(p)) != std::string::npos;)
            text.erase(at, p.size());
    text = Lower(text);
    int n = 0;
    for (const char* words : {"name a ", "name another", "choose ", "must end in"})
        for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
            ++n;
    return n;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

// Each refusal the write gate makes under a chooser: the box says why and
// what to do, each once and from the refusal's own fields, while the line
// the command line prints stays as it was.
TEST(RefusalBox, SaysWhyAndWhatToDoEachOnce)
{
    const fs::path dir = fs::path(::testing::TempDir()) / ("refusal_box_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.png");
    std::ofstream(dir / "kept.png") << "kept";
    fs::permissions(dir / "kept.png", fs::perms::owner_read);
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    // An input whose name holds the very words of an advice, one reached by
    // a link, and a dialog's descriptor that is not written yet.
    const std::string input = (dir / "in.png").string(), oddInput = (dir / "x; name another output").string();
    const std::string descriptor = (dir / "d.qnds").string(), link = (dir / "link.png").string();
    std::ofstream(input) << "picture";
    std::ofstream(oddInput) << "picture";
    fs::create_symlink(input, link);
    qnAddRunInputs({input, oddInput});
    qnAddRunInputs({descriptor}, QnRunInput::Descriptor);
    const std::string output = (dir / "end.png").string();
    qnAddRunOutput(output);

    // Each refusal as a chooser of the windows gets it (a chooser never
    // takes standard output).
    const auto gate = [](const fs::path& p) { return qnWriteRefusal(p.string(), QnWrite::Output, false); };
    const std::vector<QnRefusal> refusals = {
        gate(dir / "kept.png"),         gate(dir / "folder.png"),
        gate(dir / "fifo.png"),         gate(input),
        gate(oddInput),                 gate(output),
        gate(dir / "none" / "a.png"),   qnOutputNameRefusal((dir / "a.qntd").string(), {".png"}),
        QnRefusal{{}, "taken"},         gate(descriptor),
        gate(link),
    };
    for (const QnRefusal& why : refusals) {
        ASSERT_FALSE(why.empty());
        const plat::RefusalBox box = plat::DescribeRefusal(why, (dir / "chosen.png").string());
        const std::vector<std::string> paths = {box.name, oddInput, input};
        EXPECT_EQ(Advice(box.Text(), paths), 1) << box.Text();
        // The reason is all there, its first letter a capital, and says
        // nothing of what to do: the advice is its own part, or there is
        // none when the reason names the name it must have.
        ASSERT_FALSE(box.reason.empty());
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(box.reason[0]))) << box.reason;
        std::string said = box.reason.substr(0, box.reason.size() - 1);
        said[0] = why.reason[0];
        EXPECT_EQ(said, why.over == box.name ? why.overItself : why.reason);
        EXPECT_EQ(Advice(box.advice, paths) + Advice(box.reason, paths), 1) << box.Text();
        // The file the box is about is named on its own line only.
        EXPECT_EQ(Count(box.Text(), box.name), 1u) << box.Text();
    }
    // The command line's lines are those it always printed.
    EXPECT_EQ(refusals[2].Line(), "cannot write " + (dir / "fifo.png").string() + ": a FIFO, not a regular file (name a file)");
    EXPECT_EQ(refusals[3].Line(), "cannot write " + input + ": it would write over the input " + input + "; name another output");
    EXPECT_EQ(refusals[5].Line(), "cannot write " + output + ": it would write over " + output +
                                      ", the output this run writes when it ends; name another file");
    EXPECT_EQ(refusals[7].Line(), "cannot write " + (dir / "a.qntd").string() + ": the name must end in .png, the format it is written in");
    // The chosen input: what it is, named once.
    const plat::RefusalBox over = plat::DescribeRefusal(refusals[3], input);
    EXPECT_EQ(over.Text(), std::string(plat::kRefusedSaveTitle) + "\n" + input +
                               "\nIt would write over the input.\n\nName another output.");
    // Reached by a link, the input is named: it is another name.
    EXPECT_EQ(plat::DescribeRefusal(refusals[10], link).reason, "It would write over the input " + input + ".");
    // The descriptor a dialog writes is called what it is, not an input.
    EXPECT_EQ(plat::DescribeRefusal(refusals[9], descriptor).reason, "It would write over the descriptor.");
    // A wrong ending: the ending is the advice, said once; no folder helps.
    const plat::RefusalBox ending = plat::DescribeRefusal(refusals[7], (dir / "a.qntd").string());
    EXPECT_EQ(Count(ending.Text(), ".png"), 1u) << ending.Text();
    EXPECT_EQ(Lower(ending.Text()).find("folder"), std::string::npos) << ending.Text();
    // The input named with an advice's words is named whole.
    EXPECT_EQ(refusals[4].Line(), "cannot write " + oddInput + ": it would write over the input " + oddInput +
                                      "; name another output");
    fs::permissions(dir / "kept.png", fs::perms::owner_all);
    fs::remove_all(dir);
}
