// A dead run's journal acts only on a folder as its run left it: a later
// series is never undone, on any disk; a recovery that is itself killed
// leaves nothing that reads as placed; a run stopped by a signal says what
// it left; and the lines name only what is true.
#include "core/FileSeries.h"

#include "core/ErrorWords.h"
#include "core/SeriesFiles.h"
#include "file_series_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using namespace series_test;

namespace {

// A folder dir of twelve pieces as a first export left them, and a second
// export of a picture a quarter of which changed (so its first three
// pieces, and those of changedToo, differ) killed once four are placed.
// The folder's contents as the second export would leave them whole.
std::map<std::string, std::string> KilledReExport(const std::string& dir, const std::vector<size_t>& changedToo = {})
{
    const std::vector<std::string> names = Names(12);
    fs::create_directory(dir);
    std::map<std::string, std::string> newSet;
    for (size_t k = 0; k < names.size(); ++k) {
        const bool changed = k < 3 || std::find(changedToo.begin(), changedToo.end(), k) != changedToo.end();
        Put(dir + "/" + names[k], (changed ? "old " : "new ") + names[k]);
        newSet[names[k]] = "new " + names[k];
    }
    if (!KilledInCommit(dir, dir, names, 4))
        return {};
    return newSet;
}

// What of want dir does not hold, one line each.
std::string Lacks(const std::string& dir, const std::map<std::string, std::string>& want)
{
    std::string lacks;
    const auto now = Contents(dir);
    for (const auto& [name, text] : want)
        if (now.count(name) == 0 || now.at(name) != text)
            lacks += "  " + name + (now.count(name) ? " holds \"" + now.at(name) + "\"" : " is gone") + "\n";
    return lacks;
}

std::pair<bool, std::string> WriteSaying(const std::string& dir, const std::vector<std::string>& names,
                                         const std::string& tag)
{
    testing::internal::CaptureStderr();
    const bool written = WriteSeries(dir, names, tag);
    return {written, testing::internal::GetCapturedStderr()};
}

}  // namespace

// On a vfat stick (through FUSE), where "placed by the run" rests on the
// staged copy gone and size and bytes: a re-export killed once four pieces
// are placed; a stray file lands in its staging folder, so its journal is
// left as it is; the same export then writes the whole new set; the stray
// file goes and the stick is mounted again. No later series puts the killed
// run's old files back: the series that wrote made the journal void, and
// the next says so without asking to copy anything back. Where the journal
// was not made void, a piece the killed run had not reached that holds
// other bytes than it found tells the folder written since: nothing is put
// back, its old files are kept beside, in one line.
TEST(FileSeriesRecoveryWhole, ALaterSeriesOnAVfatStickIsNeverUndone)
{
    TempDir top;
    const std::string disk = top.File("disk"), image = top.File("vfat.img");
    fs::create_directory(disk);
    const std::vector<std::string> names = Names(12);
    const std::optional<std::string> said = InOwnMounts([&] {
        if (const std::string why = MountFusefat(image, disk); !why.empty())
            return why;
        std::string failed;
        for (const bool undoVoid : {false, true}) {
            const std::string round = undoVoid ? "journal not made void: " : "journal made void: ";
            const std::string dir = disk + (undoVoid ? "/u" : "/d");
            const auto newSet = KilledReExport(dir, undoVoid ? std::vector<size_t>{6} : std::vector<size_t>{});
            const std::string staging = StagingFolder(dir);
            if (newSet.empty() || staging.empty())
                return failed + round + "the run was not killed\n";
            Put(staging + "/.DS_Store", "a stray file");
            const auto [again, left] = WriteSaying(dir, names, "new ");
            if (!again || left.find("holds .DS_Store") == std::string::npos)
                failed += round + "the same export: " + left + "\n";
            fs::remove(staging + "/.DS_Store");
            if (undoVoid)
                fs::rename(staging + "/void", staging + "/journal");
            if (UnmountFusefat(disk) != 0 || !MountFusefat(image, disk, false).empty())
                return failed + round + "cannot mount the stick again\n";
            const auto [next, line] = WriteSaying(dir, {"q.png"}, "other ");
            if (!next)
                failed += round + "the next series failed\n";
            if (const std::string lacks = Lacks(dir, newSet); !lacks.empty())
                failed += round + "the finished series is not whole:\n" + lacks + line;
            if (LinesOf(line).size() != 1 || line.find("copy back by hand") != std::string::npos)
                failed += round + "said: " + line;
            if (!undoVoid && line.find("made void") == std::string::npos)
                failed += round + "not said void: " + line;
            if (undoVoid) {
                if (line.find(dir + "/" + names[6] + " is no longer the file that series found there") ==
                    std::string::npos)
                    failed += round + "not said why: " + line;
                for (size_t k = 0; k < 4; ++k)
                    if (Contents(dir)[names[k] + ".before-crash"] != (k < 3 ? "old " : "new ") + names[k] ||
                        line.find(names[k] + ".before-crash") == std::string::npos)
                        failed += round + names[k] + "'s old file is not kept beside it\n";
            }
        }
        if (UnmountFusefat(disk) != 0)
            return failed + "cannot unmount the stick\n";
        return failed + VfatNotClean(image);
    });
    if (!said)
        GTEST_SKIP() << own_mounts::Skipped("the rounds on a vfat stick through FUSE");
    EXPECT_EQ(*said, "");
}

namespace {

int g_emptyingKill = 0;
int g_emptyingSignal = SIGKILL;

void KillAtEmptying(const char*)
{
    if (--g_emptyingKill == 0)
        ::raise(g_emptyingSignal);
}

}  // namespace

// A run killed once two of its twelve files are placed; the next series
// puts them back and is itself killed (or gets Ctrl-C) at every step of
// emptying the killed run's staging folder, whatever order the folder lists
// its files in. The series after says nothing, keeps no copy of any file,
// and the folder holds the old set.
TEST(FileSeriesRecoveryWhole, AKilledRecoveryLeavesNothingThatReadsAsPlaced)
{
    const std::vector<std::string> names = Names(12);
    for (const int sig : {SIGKILL, SIGINT}) {
        for (int step = 1; step <= 25; ++step) {
            SCOPED_TRACE((sig == SIGKILL ? "killed" : "SIGINT") + std::string(" at step ") + std::to_string(step));
            TempDir dir;
            std::map<std::string, std::string> before;
            for (const std::string& name : names)
                Put(dir.File(name), before[name] = "old " + name);
            ASSERT_TRUE(KilledInCommit(dir.Path(), dir.Path(), names, 2));
            const pid_t pid = ::fork();
            if (pid == 0) {
                g_emptyingKill = step;
                g_emptyingSignal = sig;
                qnseries::SetEmptyingHook(KillAtEmptying);
                ::_exit(WriteSeries(dir.Path(), {"x.png"}, "x ") ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            const auto [next, said] = WriteSaying(dir.Path(), {"q.png"}, "other ");
            EXPECT_TRUE(next);
            EXPECT_EQ(said, "");
            before["q.png"] = "other q.png";
            auto now = Contents(dir.Path());
            now.erase("x.png");
            EXPECT_EQ(now, before);
        }
    }
}

namespace {

std::string g_stdout;
size_t g_signalWhenPlaced = 0;

void SignalWhenPlaced(size_t placed)
{
    if (placed == g_signalWhenPlaced)
        ::raise(SIGINT);
}

}  // namespace

// Ctrl-C while a series places its files: the run places every one, says
// so in its "wrote" line, and ends as SIGINT ends a program. One that comes
// before the commit leaves the old set and says nothing.
TEST(FileSeriesRecoveryWhole, AStoppedRunSaysWhatItLeft)
{
    const std::vector<std::string> names = Names(4);
    for (const size_t when : {size_t(1), names.size(), size_t(0)}) {
        SCOPED_TRACE("SIGINT once " + std::to_string(when) + " are placed");
        TempDir dir, talk;
        const auto before = PutOldFiles(dir.Path(), names);
        const std::string out = talk.File("out");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (to < 0 || ::dup2(to, 1) != 1)
                ::_exit(2);
            CQNF_FileSeries series;
            bool ok = series.Begin(dir.Path());
            for (size_t k = 0; ok && k < names.size(); ++k) {
                Put(series.StagedPath(names[k]), "new " + names[k]);
                series.Add(names[k]);
            }
            g_signalWhenPlaced = when;
            if (when == 0)
                ::raise(SIGINT);
            CQNF_FileSeries::SetCommitHook(SignalWhenPlaced);
            ::_exit(ok && series.Commit() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
        const Bytes b = ReadFile(out);
        const std::string said(b.begin(), b.end());
        EXPECT_EQ(StagingFolder(dir.Path()), "");
        if (when == 0) {
            EXPECT_EQ(said, "");
            EXPECT_EQ(Contents(dir.Path()), before);
            continue;
        }
        EXPECT_EQ(said, "wrote 4 files (" + dir.File(names[0]) + " ... " + dir.File(names[3]) +
                            "); SIGINT came once every one was in place\n");
        EXPECT_EQ(Judge(Contents(dir.Path()), before, names, "new ", {}), Holds::NewSet);
    }
}

// Stacked faults: a finished series whose folder could be marked finished
// neither by a file nor by renaming its mark, killed while it removed the
// old files it no longer needed. The next series leaves the whole new set,
// and one line names each old file left and where it is kept now.
TEST(FileSeriesRecoveryWhole, AnOldFileRemovedByTheRunItselfLeavesNoMixedSet)
{
    TempDir dir;
    const std::vector<std::string> names = Names(6);
    const auto before = PutOldFiles(dir.Path(), names);
    ASSERT_TRUE(KilledInCommit(dir.Path(), dir.Path(), names, names.size()));
    const std::string staging = StagingFolder(dir.Path());
    fs::remove(staging + "/1.old");
    fs::remove(staging + "/2.old");
    const auto [next, said] = WriteSaying(dir.Path(), {"q.png"}, "other ");
    ASSERT_TRUE(next);
    EXPECT_EQ(Judge(Contents(dir.Path()), before, names, "new ", {"q.png", names[2] + ".before-crash"}),
              Holds::NewSet)
        << said;
    EXPECT_EQ(Contents(dir.Path())[names[2] + ".before-crash"], "old " + names[2]);
    ASSERT_EQ(LinesOf(said).size(), 1u) << said;
    EXPECT_NE(said.find(dir.File(names[0]) + " holds what that series placed, but the file it replaced is gone"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(dir.File(names[2]) + ".before-crash"), std::string::npos) << said;
    EXPECT_EQ(StagingFolder(dir.Path()), "");
}

namespace {

size_t g_bindWhenPlaced = 0;
std::vector<std::string> g_bound;
std::string g_vanishing;

// Commit hook: once g_bindWhenPlaced targets are placed, each of g_bound is
// made a mount point (no rename replaces it) and the next staged file
// vanishes, so the commit fails and its roll-back cannot put them back.
void BindWhenPlaced(size_t placed)
{
    if (placed != g_bindWhenPlaced)
        return;
    for (const std::string& target : g_bound)
        ::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
    ::unlink(g_vanishing.c_str());
}

}  // namespace

// A commit that fails and whose roll-back cannot put two files back: its
// refusal (what the terminal and a window's box say) names the file that
// failed, and every file that stays new with where its old file is.
TEST(FileSeriesRecoveryWhole, ARollBackThatFailsNamesEveryFileThatStaysNew)
{
    TempDir dir;
    const std::vector<std::string> names = Names(3);
    for (const std::string& name : names)
        Put(dir.File(name), "old " + name);
    const std::optional<std::string> said = InOwnMounts([&] {
        CQNF_FileSeries series;
        if (!series.Begin(dir.Path()))
            return "cannot begin: " + series.Failure();
        for (const std::string& name : names) {
            Put(series.StagedPath(name), "new " + name);
            series.Add(name);
        }
        g_bindWhenPlaced = 2;
        g_bound = {dir.File(names[0]), dir.File(names[1])};
        g_vanishing = series.StagedPath(names[2]);
        CQNF_FileSeries::SetCommitHook(BindWhenPlaced);
        const bool committed = series.Commit();
        CQNF_FileSeries::SetCommitHook(nullptr);
        const std::string failure = series.Failure();
        for (const std::string& target : g_bound)
            ::umount(target.c_str());
        if (committed)
            return std::string("the commit did not fail");
        std::string failed;
        if (failure.rfind(dir.File(names[2]) + ": ", 0) != 0)
            failed += "the failing file is not named first: " + failure + "\n";
        for (size_t k = 0; k < 2; ++k)
            if (failure.find(dir.File(names[k])) == std::string::npos ||
                failure.find("/" + std::to_string(k + 1) + ".old") == std::string::npos)
                failed += names[k] + " or its old file is not named: " + failure + "\n";
        if (failure.find(qnSystemWords(EBUSY)) == std::string::npos)
            failed += "why is not said: " + failure + "\n";
        return failed;
    });
    if (!said)
        GTEST_SKIP() << own_mounts::Skipped("the roll-back over mount points");
    EXPECT_EQ(*said, "");
}

// A copy of a killed run's staging folder, where a person put a file "2.old"
// of their own: the journal says its second target held no file, so the
// line names only the old file the series kept, never the person's.
TEST(FileSeriesRecoveryWhole, OnlyWhatTheJournalSaysTheSeriesKeptIsNamedAsItsOldFile)
{
    TempDir top;
    const std::string elsewhere = top.File("elsewhere"), dir = top.File("o");
    fs::create_directory(elsewhere);
    fs::create_directory(dir);
    const std::vector<std::string> names = Names(2);
    Put(elsewhere + "/" + names[0], "old " + names[0]);
    ASSERT_TRUE(KilledInCommit(elsewhere, elsewhere, names, 1));
    const std::string copy = dir + "/" + fs::path(StagingFolder(elsewhere)).filename().string();
    fs::copy(StagingFolder(elsewhere), copy, fs::copy_options::recursive);
    Put(copy + "/2.old", "the user's 2.old");
    const auto [written, said] = WriteSaying(dir, {"q.png"}, "other ");
    ASSERT_TRUE(written);
    EXPECT_NE(said.find("1.old (was " + names[0] + ")"), std::string::npos) << said;
    EXPECT_EQ(said.find("2.old"), std::string::npos) << said;
}

// Older journals read as they say: form 7 tells an old file moved aside
// (its "moved" 1), and a target holding the run's bytes without it is no
// new name to remove; form 5 knows a placed file by its inode alone, which
// a file given a freed inode number may have too, so it acts on no target.
TEST(FileSeriesRecoveryWhole, OlderJournalsAreReadAsTheySay)
{
    CQNF_FileSeries::Journal seven;
    seven.version = 7;
    seven.stagingName = OwnStagingName();
    CQNF_FileSeries::JournalEntry e;
    e.index = 1;
    e.size = 3;
    e.digest = std::string(32, 'a');
    e.name = e.file = "p_1.png";
    e.movedAside = e.hadOld = true;
    seven.entries.push_back(e);
    const std::string bytes = CQNF_FileSeries::JournalBytes(seven);
    CQNF_FileSeries::Journal read;
    std::string why;
    ASSERT_TRUE(CQNF_FileSeries::ParseJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read, why))
        << why;
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_TRUE(read.entries[0].hadOld);
    EXPECT_FALSE(read.entries[0].knowsFound);

    TempDir dir;
    const std::vector<std::string> names = Names(3);
    const auto before = PutOldFiles(dir.Path(), names);
    ASSERT_TRUE(KilledInCommit(dir.Path(), dir.Path(), names, 2));
    const std::string staging = StagingFolder(dir.Path());
    const Bytes text = ReadFile(staging + "/journal");
    CQNF_FileSeries::Journal journal;
    ASSERT_TRUE(CQNF_FileSeries::ParseJournal(text.data(), text.size(), journal, why)) << why;
    journal.version = 5;
    struct stat folderSt {};
    ::stat(dir.Path().c_str(), &folderSt);
    journal.folderDevice = folderSt.st_dev;
    fs::remove(staging + "/journal");
    PutJournal(staging + "/journal", CQNF_FileSeries::JournalBytes(journal));
    const auto [next, said] = WriteSaying(dir.Path(), {"q.png"}, "other ");
    ASSERT_TRUE(next);
    EXPECT_EQ(Contents(dir.Path())[names[0]], "new " + names[0]) << said;
    EXPECT_EQ(Contents(dir.Path())[names[0] + ".before-crash"], "old " + names[0]) << said;
    EXPECT_EQ(LinesOf(said).size(), 1u) << said;
}

// A file the killed run placed, replaced since by another of its very size,
// bytes and time to the nanosecond, in another inode: it is not the placed
// file, and the journal acts on no target.
TEST(FileSeriesRecoveryWhole, AFileOfThePlacedBytesAndTimeInAnotherInodeIsNotThePlacedFile)
{
    TempDir dir;
    const std::vector<std::string> names = Names(3);
    const auto before = PutOldFiles(dir.Path(), names);
    ASSERT_TRUE(KilledInCommit(dir.Path(), dir.Path(), names, 2));
    const std::string placed = dir.File(names[0]);
    struct stat st {};
    ASSERT_EQ(::stat(placed.c_str(), &st), 0);
    Put(placed + ".tmp", "new " + names[0]);
    fs::rename(placed + ".tmp", placed);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, placed.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(placed.c_str(), &now), 0);
    ASSERT_NE(now.st_ino, st.st_ino);
    const auto [next, said] = WriteSaying(dir.Path(), {"q.png"}, "other ");
    ASSERT_TRUE(next);
    EXPECT_EQ(Contents(dir.Path())[names[0]], "new " + names[0]) << said;
    EXPECT_EQ(Contents(dir.Path())[names[1]], "new " + names[1]) << said;
    EXPECT_EQ(Contents(dir.Path())[names[0] + ".before-crash"], "old " + names[0]) << said;
}

// The put-back's rename where a name was empty never replaces a file that
// appeared there in between, on a disk that renames without replacing and
// on one that cannot (vfat through FUSE), where the name is looked at
// first.
TEST(FileSeriesRecoveryWhole, APutBackNeverReplacesAFileThatAppeared)
{
    const auto check = [](const std::string& dir) {
        std::string failed;
        Put(dir + "/old", "old");
        Put(dir + "/there", "appeared");
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (qnseries::RenameWithoutReplacing(fd, "old", fd, "there") == 0 || errno != EEXIST)
            failed += dir + ": a file that appeared was replaced, or not said so\n";
        if (Contents(dir)["there"] != "appeared" || Contents(dir)["old"] != "old")
            failed += dir + ": a file changed\n";
        if (qnseries::RenameWithoutReplacing(fd, "old", fd, "empty") != 0 || Contents(dir)["empty"] != "old")
            failed += dir + ": the rename to an empty name failed\n";
        ::close(fd);
        return failed;
    };
    TempDir top;
    EXPECT_EQ(check(top.Path()), "");
    const std::string disk = top.File("disk");
    fs::create_directory(disk);
    const std::optional<std::string> said = InOwnMounts([&] {
        if (const std::string why = MountFusefat(top.File("vfat.img"), disk); !why.empty())
            return why;
        std::string failed = check(disk);
        UnmountFusefat(disk);
        return failed;
    });
    if (!said)
        GTEST_SKIP() << own_mounts::Skipped("the round on vfat through FUSE");
    EXPECT_EQ(*said, "");
}
