// What recovery may act on: only a file the killed run can be told to have
// put in place and that nothing changed since, never one it knows by its
// bytes alone; and each case of its table, row by row.
#include "core/FileSeries.h"

#include "core/SafeFile.h"
#include "core/SeriesFiles.h"
#include "file_series_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

using namespace series_test;

namespace {

// Rewrites the journal a run killed in its commit left in dir as a run on
// a disk that gives files no second name leaves it: every old file moved
// aside rather than linked, so a target the run had not reached yet has
// no old file in the staging folder at all. Empty, or what went wrong.
std::string AsOnADiskWithoutSecondNames(const std::string& dir)
{
    const std::string staging = StagingFolder(dir);
    const Bytes bytes = ReadFile(staging + "/journal");
    CQNF_FileSeries::Journal journal;
    std::string why;
    if (!CQNF_FileSeries::ParseJournal(bytes.data(), bytes.size(), journal, why))
        return "the killed run's journal does not read: " + why;
    for (CQNF_FileSeries::JournalEntry& e : journal.entries) {
        const std::string old = staging + "/" + std::to_string(e.index) + ".old";
        e.movedAside = fs::exists(old);
        if (fs::exists(staging + "/" + std::to_string(e.index)))
            fs::remove(old);
    }
    fs::remove(staging + "/journal");
    PutJournal(staging + "/journal", CQNF_FileSeries::JournalBytes(journal));
    return {};
}

// What a folder of names holds, as one line each that differs from want.
std::string Differs(const std::string& dir, const std::map<std::string, std::string>& want)
{
    std::string said;
    const auto now = Contents(dir);
    for (const auto& [name, text] : want) {
        const auto it = now.find(name);
        if (it == now.end())
            said += "  " + name + " is gone\n";
        else if (it->second != text)
            said += "  " + name + " holds \"" + it->second + "\", not \"" + text + "\"\n";
    }
    return said;
}

// A folder dir of names, each holding "old NAME", and a series of them
// killed once at of its targets are placed.
bool KilledOverOldFiles(const std::string& dir, const std::vector<std::string>& names, size_t at)
{
    fs::create_directory(dir);
    for (const std::string& name : names)
        Put(dir + "/" + name, "old " + name);
    return KilledInCommit(dir, dir, names, at);
}

// A re-export over a folder of twelve files, killed after each rename, on
// kind of disk: of the very bytes the folder holds, and of a picture a
// quarter of which changed (the first three files). The next series, of
// another name, leaves every earlier file whole: its old bytes, since the
// killed run never finished. withoutSecondNames makes the killed run's
// staging folder what a disk without second names (vfat through FUSE)
// leaves, on the test's own disk. Empty, or what went wrong.
std::string KillEveryRenameOfAReExport(const std::string& disk, const std::string& kind, bool withoutSecondNames,
                                       const std::function<std::string()>& remount = {})
{
    const std::vector<std::string> names = Names(12);
    std::string failed;
    for (const bool quarter : {false, true}) {
        for (size_t at = 0; at <= names.size(); ++at) {
            const std::string where = kind + (quarter ? ", a quarter changed" : ", the same bytes") +
                                      ", killed after rename " + std::to_string(at) + ": ";
            const std::string dir = disk + "/" + (quarter ? "q" : "s") + std::to_string(at);
            fs::create_directory(dir);
            std::map<std::string, std::string> before;
            for (size_t k = 0; k < names.size(); ++k)
                Put(dir + "/" + names[k], before[names[k]] = (quarter && k < 3 ? "old " : "new ") + names[k]);
            if (!KilledInCommit(dir, dir, names, at)) {
                failed += where + "the run was not killed\n";
                continue;
            }
            if (withoutSecondNames)
                if (const std::string why = AsOnADiskWithoutSecondNames(dir); !why.empty()) {
                    failed += where + why + "\n";
                    continue;
                }
            if (remount)
                if (const std::string why = remount(); !why.empty())
                    return failed + where + why + "\n";
            testing::internal::CaptureStderr();
            const bool written = WriteSeries(dir, {"q.png"}, "other ");
            const std::string said = testing::internal::GetCapturedStderr();
            if (!written || !said.empty())
                failed += where + "the next series failed or spoke: " + said + "\n";
            if (const std::string differs = Differs(dir, before); !differs.empty())
                failed += where + "earlier files are not whole:\n" + differs;
            if (!StagingFolder(dir).empty())
                failed += where + "a staging folder stays\n";
        }
    }
    return failed;
}

}  // namespace

// The kill at every rename of a re-export, on the test's own disk as it is
// and as a disk without second names leaves the killed run's folder; then
// on a vfat image through FUSE, also mounted again before the next series.
// The mounted rounds need mounts of the test's own, and are skipped,
// saying so, where the system gives none.
TEST(FileSeriesRecovery, AReExportKilledAtEveryRenameLeavesEveryEarlierFileWhole)
{
    TempDir top;
    fs::create_directory(top.File("plain"));
    fs::create_directory(top.File("unlinked"));
    EXPECT_EQ(KillEveryRenameOfAReExport(top.File("plain"), "own disk", false), "");
    EXPECT_EQ(KillEveryRenameOfAReExport(top.File("unlinked"), "own disk without second names", true), "");
    const std::string disk = top.File("disk"), image = top.File("vfat.img");
    fs::create_directory(disk);
    const std::optional<std::string> said = InOwnMounts([&] {
        if (const std::string why = MountFusefat(image, disk); !why.empty())
            return why;
        fs::create_directory(disk + "/a");
        fs::create_directory(disk + "/b");
        std::string failed = KillEveryRenameOfAReExport(disk + "/a", "vfat through FUSE", false);
        failed += KillEveryRenameOfAReExport(disk + "/b", "vfat through FUSE, mounted again", false, [&] {
            if (UnmountFusefat(disk) != 0)
                return std::string("cannot unmount: ") + std::strerror(errno);
            return MountFusefat(image, disk, false);
        });
        if (UnmountFusefat(disk) != 0)
            return failed + "cannot unmount the vfat disk\n";
        return failed + VfatNotClean(image);
    });
    if (!said)
        GTEST_SKIP() << "the rounds on a vfat image through FUSE, as it is and mounted again, are skipped: this "
                        "system gives a process no mounts of its own (the rounds on the own disk ran)";
    EXPECT_EQ(*said, "");
}

// A run killed half-way; a hard-link backup of the folder taken (so its
// journal has another name and is left as it is); a series writes a
// complete new set; the backup goes, and the journal is again this user's
// only. The next series never puts the killed run's old files back over
// the finished series' files, whatever their bytes: the series that wrote
// them made the journal void, and the next says so, its old files named
// and left where they are, none to be copied back. Where that series could
// not make it void, the files the killed run placed are no longer there,
// and the journal acts on no target: its old files are kept beside them,
// all said in one line.
TEST(FileSeriesRecovery, AJournalLeftAsItIsNeverRevertsALaterSeries)
{
    for (const bool sameBytes : {true, false}) {
        SCOPED_TRACE(sameBytes ? "the later series of the killed run's bytes" : "the later series of other bytes");
        TempDir top;
        const std::string dir = top.File("o"), snap = top.File("snap");
        fs::create_directory(dir);
        const std::vector<std::string> names = Names(12);
        for (const std::string& name : names)
            Put(dir + "/" + name, "old " + name);
        ASSERT_TRUE(KilledInCommit(dir, dir, names, 6));
        // cp -al o snap
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            const fs::path to = snap / fs::relative(e.path(), dir);
            if (e.is_directory())
                fs::create_directories(to);
            else {
                fs::create_directories(to.parent_path());
                fs::create_hard_link(e.path(), to);
            }
        }
        testing::internal::CaptureStderr();
        const bool later = WriteSeries(dir, names, sameBytes ? "new " : "later ");
        const std::string refused = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(later);
        EXPECT_NE(refused.find("has other names (hard links)"), std::string::npos) << refused;
        // The line names, for each old file the folder keeps, the file it was.
        for (size_t k = 0; k < names.size(); ++k)
            EXPECT_NE(refused.find(std::to_string(k + 1) + ".old (was " + dir + "/" + names[k] + ")"),
                      std::string::npos)
                << refused;
        fs::remove_all(snap);
        const std::string staging = StagingFolder(dir);
        ASSERT_TRUE(fs::exists(staging + "/void"));
        std::map<std::string, std::string> want;
        for (const std::string& name : names)
            want[name] = (sameBytes ? "new " : "later ") + name;

        testing::internal::CaptureStderr();
        const bool next = WriteSeries(dir, {"q.png"}, "other ");
        const std::string voided = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(next);
        EXPECT_EQ(Differs(dir, want), "") << voided;
        ASSERT_EQ(LinesOf(voided).size(), 1u) << voided;
        EXPECT_NE(voided.find("made void"), std::string::npos) << voided;
        EXPECT_NE(voided.find("6.old (was " + dir + "/" + names[5] + ")"), std::string::npos) << voided;
        EXPECT_NE(voided.find("nothing is to be copied back"), std::string::npos) << voided;
        EXPECT_EQ(voided.find("copy back by hand"), std::string::npos) << voided;

        // As if the later series could not have made it void.
        fs::rename(staging + "/void", staging + "/journal");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(WriteSeries(dir, {"q.png"}, "other "));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Differs(dir, want), "") << said;
        // Nothing is lost: the old files the killed run had replaced are
        // beside the files that are now there, all said in one line.
        ASSERT_EQ(LinesOf(said).size(), 1u) << said;
        for (size_t k = 0; k < names.size(); ++k) {
            EXPECT_EQ(Contents(dir)[names[k] + ".before-crash"], "old " + names[k]) << said;
            EXPECT_NE(said.find(names[k] + ".before-crash"), std::string::npos) << said;
        }
        EXPECT_EQ(StagingFolder(dir), "");
    }
}

// A file the killed run placed, written over since in place with the very
// bytes it held and within the same second (as a later series given its
// freed inode number, or an editor saving in place, leaves it): its inode,
// size, bytes and second are the placed file's, its nanoseconds are not. It
// is the user's: the folder was written since, and the journal acts on no
// target. Every file stays as it is, the old file of each the run had
// placed kept beside it, in one line; nothing is kept twice of the files
// the run never reached.
TEST(FileSeriesRecovery, AFileOfThePlacedInodeBytesAndSecondIsNotThePlacedFile)
{
    TempDir top;
    const std::string dir = top.File("o");
    const std::vector<std::string> names = Names(4);
    ASSERT_TRUE(KilledOverOldFiles(dir, names, 2));
    const std::string touched = dir + "/" + names[0];
    struct stat placed {};
    ASSERT_EQ(::stat(touched.c_str(), &placed), 0);
    {
        std::ofstream again(touched, std::ios::binary | std::ios::trunc);
        again << "new " << names[0];
    }
    struct timespec times[2] = {placed.st_atim, placed.st_mtim};
    times[1].tv_nsec = (placed.st_mtim.tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, touched.c_str(), times, 0), 0);
    struct stat now {};
    ASSERT_EQ(::stat(touched.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, placed.st_ino);

    testing::internal::CaptureStderr();
    const bool next = WriteSeries(dir, {"q.png"}, "other ");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(next) << said;
    EXPECT_EQ(Differs(dir, {{names[0], "new " + names[0]},
                            {names[0] + ".before-crash", "old " + names[0]},
                            {names[1], "new " + names[1]},
                            {names[1] + ".before-crash", "old " + names[1]},
                            {names[2], "old " + names[2]},
                            {names[3], "old " + names[3]}}),
              "")
        << said;
    ASSERT_EQ(LinesOf(said).size(), 1u) << said;
    EXPECT_NE(said.find(dir + "/" + names[0] + " is no longer the file that series placed there"), std::string::npos)
        << said;
    EXPECT_NE(said.find(names[0] + ".before-crash"), std::string::npos) << said;
    EXPECT_NE(said.find(names[1] + ".before-crash"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir + "/" + names[2] + ".before-crash"));
}

namespace {

std::string g_stagingOf;

// Commit hook: once the journal is on disk, the finished mark can no
// longer be written (a folder is in its way, as a full disk would refuse
// the file); once the journal is gone, the run is killed.
void MarkRefusedThenKilled(size_t placed)
{
    const std::string staging = StagingFolder(g_stagingOf);
    if (placed == 0)
        fs::create_directory(staging + "/gone");
    if (placed == 3 + 2)
        ::kill(::getpid(), SIGKILL);
}

// Named hook: the finished mark's file is taken away before it is renamed
// into place, as a disk too full for it refuses it.
void FinishedMarkRefused(const std::string& temp)
{
    if (fs::path(temp).filename().string().rfind(".gone.", 0) == 0)
        ::unlink(temp.c_str());
}

// Commit hook: killed once the finished mark was tried, before the journal
// goes.
void KilledBeforeTheJournalGoes(size_t placed)
{
    if (placed == 3 + 1)
        ::kill(::getpid(), SIGKILL);
}

}  // namespace

// A finished series whose staging folder cannot be marked finished says so
// in a line, and never leaves its old files for a person to put back by
// hand (which would undo it): a run killed right after its journal went
// leaves nothing the next series speaks of, and the folder holds the
// finished series. Where only the disk's room refuses the mark, the run
// finishes as any other, and a kill before its journal goes undoes
// nothing, not even a file of a name new to the folder.
TEST(FileSeriesRecovery, AFinishedMarkThatCannotBeWrittenNeverLeavesAdviceThatUndoesTheSeries)
{
    TempDir top;
    const std::string dir = top.File("o");
    fs::create_directory(dir);
    const std::vector<std::string> names = Names(3);
    for (const std::string& name : names)
        Put(dir + "/" + name, "old " + name);
    TempDir talk;
    const std::string heard = talk.File("said");
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_stagingOf = dir;
        CQNF_FileSeries::SetCommitHook(MarkRefusedThenKilled);
        const int to = ::open(heard.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (to < 0 || ::dup2(to, 2) != 2)
            ::_exit(2);
        ::_exit(WriteSeries(dir, names, "new ") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not killed";
    const Bytes b = ReadFile(heard);
    const std::string line(b.begin(), b.end());
    EXPECT_NE(line.find("cannot be marked finished"), std::string::npos) << line;
    EXPECT_NE(line.find("the series is in place"), std::string::npos) << line;
    fs::remove(StagingFolder(dir) + "/gone");

    testing::internal::CaptureStderr();
    const bool next = WriteSeries(dir, {"q.png"}, "other ");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(next);
    EXPECT_EQ(said, "");
    std::map<std::string, std::string> want;
    for (const std::string& name : names)
        want[name] = "new " + name;
    EXPECT_EQ(Differs(dir, want), "");
    EXPECT_EQ(StagingFolder(dir), "");

    // A disk too full for the finished mark: the run, of a name new to the
    // folder among the others, finishes without a word, and killed before
    // its journal went, it is a finished series all the same. The next
    // series keeps every file of it, the new name's too.
    const std::vector<std::string> more = {names[0], names[1], "fresh.png"};
    const pid_t full = ::fork();
    if (full == 0) {
        CQNF_FileSeries::SetCommitHook(KilledBeforeTheJournalGoes);
        qnSafeFileSetNamedHook(FinishedMarkRefused);
        const int to = ::open(heard.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (to < 0 || ::dup2(to, 2) != 2)
            ::_exit(2);
        ::_exit(WriteSeries(dir, more, "newer ") ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(full, &status, 0), full);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not killed";
    const Bytes fullSaid = ReadFile(heard);
    EXPECT_EQ(std::string(fullSaid.begin(), fullSaid.end()), "");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(WriteSeries(dir, {"q.png"}, "other "));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const std::string& name : more)
        want[name] = "newer " + name;
    EXPECT_EQ(Differs(dir, want), "");
    EXPECT_EQ(StagingFolder(dir), "");
}

// A recovery stopped after it had put a killed run's old files back, before
// it removed the staging folder (or one that could put back some old files
// and not the rest): the next series of the same names says nothing of
// files the program put back itself, and keeps no copy of them as changed.
TEST(FileSeriesRecovery, FilesTheProgramPutBackItselfAreNotCalledChanged)
{
    TempDir top;
    const std::string dir = top.File("o");
    const std::vector<std::string> names = Names(4);
    ASSERT_TRUE(KilledOverOldFiles(dir, names, 3));
    const std::string staging = StagingFolder(dir);
    // What the stopped recovery had done: the placed targets' old files back.
    for (const auto& e : fs::directory_iterator(staging)) {
        const Bytes old = ReadFile(e.path().string());
        for (size_t k = 0; k < 3; ++k)
            if (std::string(old.begin(), old.end()) == "old " + names[k] && e.path().extension() == ".old")
                fs::rename(e.path(), dir + "/" + names[k]);
    }
    testing::internal::CaptureStderr();
    const bool next = WriteSeries(dir, names, "second ");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(next);
    EXPECT_EQ(said, "");
    for (const auto& [name, text] : Contents(dir)) {
        EXPECT_EQ(name.find("changed-after-crash"), std::string::npos) << name;
        EXPECT_EQ(name.find("before-crash"), std::string::npos) << name;
    }
    std::map<std::string, std::string> want;
    for (const std::string& name : names)
        want[name] = "second " + name;
    EXPECT_EQ(Differs(dir, want), "");
}

// A series that waits for another writer of its folder, on a system that
// has no thread left to give the watcher that says so: it waits all the
// same, without its line, and begins once the other lets go; it neither
// throws nor fails.
TEST(FileSeriesRecovery, ASeriesWaitsForItsFolderWhereNoThreadCanStart)
{
    TempDir dir;
    const int other = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    qnSafeFileFailThreadStarts(true);
    std::atomic<int> begun{-1};
    testing::internal::CaptureStderr();
    std::thread waiter([&] {
        CQNF_FileSeries series;
        try {
            begun = series.Begin(dir.Path()) ? 1 : 0;
        } catch (...) {
            begun = 2;
        }
    });
    // Let go once the series waits for the lock: the kernel lists a
    // waiter of a lock with "->", and the process it waits in.
    const std::string self = " " + std::to_string(::getpid()) + " ";
    for (bool waiting = false; !waiting && begun == -1;) {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            waiting = waiting || (line.find("->") != std::string::npos && line.find(self) != std::string::npos);
        if (!waiting)
            std::this_thread::yield();
    }
    ::flock(other, LOCK_UN);
    waiter.join();
    qnSafeFileFailThreadStarts(false);
    const std::string said = testing::internal::GetCapturedStderr();
    ::close(other);
    EXPECT_EQ(begun.load(), 1) << "2: Begin threw";
    EXPECT_EQ(said, "");
}

// Each row of recovery's table, by the facts read of a target: what it
// does. One case a row at least, and one for each exclusion a case can
// tell: a row taken away, or a fact of one, changes the step of one.
TEST(FileSeriesRecovery, EachCaseOfTheTableTakesItsStep)
{
    using namespace qnseries;
    using A = RecoveryAct;
    const unsigned R = kRunsFile, O = kOld, T = kTarget, S = kStaged, M = kMovedAside, H = kHadOld, N = kNoOld,
                   K = kKnowsFound, F = kFound, I = kOldIsTarget;
    const struct {
        const char* what;
        unsigned facts;
        A act;
    } cases[] = {
        {"placed, unchanged, had an old file", T | R | O | H | K, A::PutOld},
        {"placed, unchanged, an old file where the journal says none", T | R | O | N, A::KeepBeside},
        {"placed, unchanged, a new name", T | R | N, A::Remove},
        {"placed, unchanged, its old file gone though it had one", T | R | H, A::KeepBeside},
        {"placed, changed since (an older journal)", T | O | H, A::KeepBeside},
        {"placed, deleted since", O | H | K, A::KeepBeside},
        {"a new name placed, changed since", T | N, A::KeepBeside},
        {"placed over an old file, nothing at its name now", H, A::KeepBeside},
        {"put back, and not the file found", T | H | K, A::KeepBeside},
        {"put back, the file found", T | H | K | F, A::Leave},
        {"put back (an older journal)", T | H, A::Leave},
        {"a new name placed, removed again", N, A::Leave},
        {"moved aside, the new file not yet placed", S | O | M | H | K, A::PutOld},
        {"moved aside where the journal says none", S | O | M | N, A::KeepBeside},
        {"not placed, deleted since", S | O | H | K, A::KeepBeside},
        {"not placed, deleted since (an older journal)", S | O | H, A::KeepBeside},
        {"not placed, deleted since, no old file kept", S | M | H, A::KeepBeside},
        {"not placed, no longer the file found", S | T | M | H | K, A::KeepBeside},
        {"not placed, a name that held nothing holds a file", S | T | N, A::KeepBeside},
        {"not placed, untouched", S | T | O | I | H | K | F, A::Leave},
        {"not placed, untouched, in the run's own commit", S | T | O | I | M | H | K | F, A::Leave},
        {"not placed, its old file not what is there now", S | T | O | H, A::KeepBeside},
        {"not placed, the file found, none kept", S | T | M | H | K | F, A::Leave},
        {"not placed, as found as far as an older journal tells", S | T | M | H, A::Leave},
        {"not placed (an older journal that cannot tell a new name)", S | T | M, A::Leave},
        {"not placed, a new name", S | N, A::Leave},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(RecoveryAction(c.facts)), int(c.act)) << c.what;
}

// Each row of the folder's table, by the facts read of an entry named as a
// staging folder: what becomes of it. One case a row at least: a row taken
// away, or a fact of one, changes the verdict of one.
TEST(FileSeriesRecovery, EachCaseOfTheFolderTableTakesItsStep)
{
    using namespace qnseries;
    using V = FolderVerdict;
    const unsigned L = kFolderLink, SL = kFolderSeriesLink, Op = kFolderOpen, Own = kFolderOwnName,
                   J = kFolderSeriesJournal, Vd = kFolderVoid, Mk = kFolderMarked, B = kFolderBegunMarkOnly,
                   St = kFolderStranger, Old = kFolderKeepsOld, NP = kFolderNotPrivate, Fin = kFolderFinished,
                   NJ = kFolderNoJournal, C = kFolderOnlyCopies, R = kFolderJournalRefused;
    const struct {
        const char* what;
        unsigned facts;
        V verdict;
    } cases[] = {
        {"a link named as a series' own", L | SL | Own, V::RefuseLink},
        {"a link to a person's folder", L, V::Skip},
        {"a folder a running series holds", Own | Mk | J, V::Skip},
        {"a person's folder of an older version's name", Op | St, V::Skip},
        {"only the beginning of its mark", Op | Own | B, V::Remove},
        {"no mark, a person's files", Op | Own | St | J, V::RefuseNoMark},
        {"made void, no old file kept", Op | Own | Vd | Mk, V::Remove},
        {"made void, no old file kept, a stray file", Op | Own | Vd | Mk | St, V::RefuseVoid},
        {"made void, its mark gone", Op | Own | Vd | Old, V::RefuseVoid},
        {"made void, old files kept", Op | Own | Vd | Mk | Old | NP, V::RefuseVoid},
        {"made void, an older version's name", Op | J | Vd | Old, V::RefuseVoid},
        {"a stray file", Op | Own | Mk | J | St | Old | Fin, V::RefuseStranger},
        {"an older version's name, a stray file", Op | J | St | Old, V::PutBack},
        {"open to others", Op | Own | Mk | J | Old | NP | Fin, V::RefuseNotPrivate},
        {"finished", Op | Own | Mk | J | Old | Fin | R, V::Remove},
        {"no journal, old files of one name", Op | Own | Mk | NJ | C | Old, V::RefuseNoJournal},
        {"no journal, nothing lost", Op | Own | Mk | NJ | Old, V::Remove},
        {"a journal not to act on", Op | Own | Mk | J | Old | R, V::RefuseJournal},
        {"a journal to act on", Op | Own | Mk | J | Old, V::PutBack},
        {"a journal to act on, of new names alone", Op | Own | Mk | J, V::PutBack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(FolderVerdictOf(c.facts)), int(c.verdict)) << c.what;
}

// Folders of a person named as older versions named their finished staging
// folders: one into which a killed run's journal was copied from another
// folder, beside the person's own files; one holding a text file "journal"
// that begins as the program's journals begin. The next series leaves each
// whole, with one line at most for it.
TEST(FileSeriesRecovery, ACopiedJournalInAGoneFolderProvesNothing)
{
    TempDir top;
    const std::string elsewhere = top.File("elsewhere"), dir = top.File("o");
    fs::create_directory(elsewhere);
    fs::create_directory(dir);
    const std::vector<std::string> names = Names(2);
    for (const std::string& name : names) {
        Put(elsewhere + "/" + name, "old " + name);
        Put(dir + "/" + name, "mine " + name);
    }
    ASSERT_TRUE(KilledInCommit(elsewhere, elsewhere, names, 1));
    const std::string notes = dir + "/.notes.series-abc123.gone", diary = dir + "/.series-diary1.gone";
    fs::create_directory(notes);
    fs::copy_file(StagingFolder(elsewhere) + "/journal", notes + "/journal");
    Put(notes + "/1", "the user's 1");
    Put(notes + "/2.old", "the user's 2.old");
    Put(notes + "/holiday.jpg", "a holiday");
    fs::create_directory(diary);
    Put(diary + "/journal", "tessolo series journal of my days\n");
    Put(diary + "/1", "day one");
    // The dead run's whole staging folder, copied here: its journal names
    // files of the folder it was written in, and its line must not name
    // this folder's (putting its old files back here would undo them).
    const std::string whole = dir + "/" + fs::path(StagingFolder(elsewhere)).filename().string();
    fs::copy(StagingFolder(elsewhere), whole, fs::copy_options::recursive);
    const auto before = Contents(notes), diaryBefore = Contents(diary), dirBefore = Contents(dir);
    const auto wholeBefore = Contents(whole);

    testing::internal::CaptureStderr();
    const bool written = WriteSeries(dir, {"q.png"}, "other ");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written) << said;
    EXPECT_EQ(Contents(notes), before) << said;
    EXPECT_EQ(Contents(diary), diaryBefore) << said;
    EXPECT_EQ(Contents(whole), wholeBefore) << said;
    for (const std::string& name : names)
        EXPECT_EQ(Contents(dir)[name], "mine " + name);
    EXPECT_LE(LinesOf(said).size(), 3u) << said;
    EXPECT_NE(said.find(".old (was "), std::string::npos) << said;
    EXPECT_EQ(said.find("(was " + dir + "/"), std::string::npos) << said;

    // A killed run's own folder, whose new files still wait to be placed:
    // copied beside itself under its name and ".gone", renamed so, or given
    // a person's file. None is a finished series: each is left whole with
    // its old files, and its line says it keeps them.
    for (const std::string how : {"copied", "renamed", "noted"}) {
        const std::string killed = top.File(how);
        ASSERT_TRUE(KilledOverOldFiles(killed, Names(4), 2));
        const std::string staging = StagingFolder(killed), kept = staging + (how == "noted" ? "" : ".gone");
        if (how == "copied")
            fs::copy(staging, kept, fs::copy_options::recursive);
        else if (how == "renamed")
            fs::rename(staging, kept);
        else
            Put(kept + "/notes.txt", "mine");
        auto keptBefore = Contents(kept);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(WriteSeries(killed, {"q.png"}, "other "));
        const std::string line = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(fs::exists(kept)) << how << ": removed; " << line;
        // A stray file may go, and its journal would act: the series that
        // wrote made it void.
        if (how == "noted") {
            keptBefore["void"] = keptBefore["journal"];
            keptBefore.erase("journal");
        }
        EXPECT_EQ(Contents(kept), keptBefore) << how << ": " << line;
        EXPECT_EQ(LinesOf(line).size(), 1u) << how << ": " << line;
        EXPECT_NE(line.find("old files"), std::string::npos) << how << ": " << line;
    }
}

// A killed run's mark copied into a folder of the same name elsewhere,
// beside a person's files "1" and "2" (names a series gives its own): the
// mark names the folder it was written in, so the copy is left whole, in
// one line at most, and the person's files stay.
TEST(FileSeriesRecovery, ACopiedMarkProvesNothing)
{
    TempDir top;
    const std::string elsewhere = top.File("elsewhere"), dir = top.File("o");
    fs::create_directory(elsewhere);
    fs::create_directory(dir);
    const std::vector<std::string> dead = DeadRunsStagingFolders(elsewhere, 1);
    ASSERT_EQ(dead.size(), 1u);
    const std::string copy = dir + "/" + dead[0];
    fs::create_directory(copy);
    fs::copy_file(elsewhere + "/" + dead[0] + "/mark", copy + "/mark");
    Put(copy + "/1", "the user's 1");
    Put(copy + "/2", "the user's 2");
    const auto before = Contents(copy);

    testing::internal::CaptureStderr();
    const bool written = WriteSeries(dir, {"q.png"}, "other ");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written) << said;
    ASSERT_TRUE(fs::exists(copy)) << said;
    EXPECT_EQ(Contents(copy), before) << said;
    EXPECT_LE(LinesOf(said).size(), 1u) << said;
    // The dead run's own folder, where its mark was written, still goes.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WriteSeries(elsewhere, {"q.png"}, "other "));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(elsewhere + "/" + dead[0]));

    // A run killed half-way whose mark a person copied, or renamed, to
    // "gone" in its own folder: its mark is renamed so only by a series
    // that finished, whose folder then holds no mark and no file still to
    // be placed. This one is not finished, and its old files go back.
    const std::vector<std::string> names = Names(4);
    for (const bool renamed : {false, true}) {
        const std::string killed = top.File(renamed ? "renamed" : "copied");
        ASSERT_TRUE(KilledOverOldFiles(killed, names, 2));
        const std::string staging = StagingFolder(killed);
        if (renamed)
            fs::rename(staging + "/mark", staging + "/gone");
        else
            fs::copy_file(staging + "/mark", staging + "/gone");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(WriteSeries(killed, {"q.png"}, "other "));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        std::map<std::string, std::string> want;
        for (const std::string& name : names)
            want[name] = "old " + name;
        EXPECT_EQ(Differs(killed, want), "") << (renamed ? "renamed" : "copied");
    }
}
