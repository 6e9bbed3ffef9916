// Putting back what a dead run placed, target by target: each target is
// judged by the facts read of it (kRows, one row a case), and a dead run's
// journal acts only on a folder as that run left it. A put-back never
// replaces a file that appeared at the name in between.
#include "core/SeriesFiles.h"

#include "core/ErrorWords.h"
#include "core/ProgramOutput.h"
#include "core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qnseries {

namespace {

using Act = RecoveryAct;

// One row a case, the first that fits taken, each fact in it needed by
// the rows before; a combination no row names is none a run leaves. A
// target is acted on only when the run can be told to have put it there
// and nothing changed it since; a file it cannot tell is the user's. A
// KeepBeside row is a folder written since the run died (or a name in a
// state no run of this program leaves): a dead run's journal then acts on
// no target at all (PutBack). The run's file (kRunsFile) is a placed one:
// never still staged, always at its name.
constexpr TableRow<Act> kRows[] = {
    // Placed by the run and unchanged since: the old file back, or none.
    // An old file where the journal says the target held none is no old
    // file of the run's.
    {kRunsFile | kOld, kNoOld, Act::PutOld},
    {kRunsFile, kOld | kHadOld, Act::Remove},
    // The run's file, its old file gone though it had one: no run leaves
    // that (its put-back takes the run's file away with it).
    {kRunsFile, 0, Act::KeepBeside},
    // Placed by the run, then changed, replaced or deleted: the user's.
    {kOld, kStaged, Act::KeepBeside},
    // A new name the run placed (or one an older journal cannot tell),
    // changed since.
    {kTarget, kStaged | kHadOld, Act::KeepBeside},
    // Placed over an old file, and now neither is anywhere: deleted.
    {kHadOld, kStaged | kTarget, Act::KeepBeside},
    // Placed, its old file gone back, and what stands there is not it.
    {kKnowsFound, kStaged | kFound, Act::KeepBeside},
    // Placed, and its old file already gone back (a recovery put it back
    // and was stopped before it removed the staging folder), or a new name
    // it placed already gone again.
    {0, kStaged, Act::Leave},
    // From here on, not placed: the new file is still staged.
    // The series moved the old file aside and died before its new file
    // came: the target is missing because of it.
    {kOld | kMovedAside, kTarget | kNoOld, Act::PutOld},
    // Deleted since, and no old file kept (one kept is told below).
    {kHadOld, kTarget, Act::KeepBeside},
    // No longer the file found there: written since.
    {kKnowsFound, kFound, Act::KeepBeside},
    // A name that held nothing, and a file there now.
    {kTarget | kNoOld, 0, Act::KeepBeside},
    // Still the very file found: untouched.
    {kOldIsTarget, 0, Act::Leave},
    // The old file the series kept is not what is there now (or nothing
    // is): written since.
    {kOld, 0, Act::KeepBeside},
    // Whatever is there is as the series found it, as far as an older
    // journal can tell (the rows before took every target placed).
    {kStaged, 0, Act::Leave},
};

}  // namespace

RecoveryAct RecoveryAction(unsigned facts) { return FirstFitting(kRows, facts, Act::KeepBeside); }

namespace {

// One target of a journal as read on disk, before anything is done.
struct TargetRead {
    std::string backup;  // its old file's name in the staging folder
    std::string parent;  // a link's end's folder elsewhere ("/…/"), or empty
    std::string base;    // its name in that folder, or in the folder itself
    std::unique_ptr<OwnedFd> parentFd;
    int at = -1;  // the folder it is reached from
    bool hasBackup = false, hasTarget = false;
    unsigned facts = 0;
};

// Whether the file st, called base in the folder open as at, is the one
// that size, digest, inode and time name, as far as the disk keeps them: a
// disk that keeps no inode numbers gives new ones at each mount, and vfat
// through FUSE a file a new time at each rename, so there size and bytes
// alone tell it.
bool IsTheFile(int at, const std::string& base, const struct stat& st, uint64_t device, bool keepsInodes,
               uint64_t inode, uint64_t mtime, uint64_t size, const std::string& digest)
{
    return S_ISREG(st.st_mode) && uint64_t(st.st_dev) == device && uint64_t(st.st_size) == size &&
           (!keepsInodes || (uint64_t(st.st_ino) == inode && ModifiedAt(st) == mtime)) &&
           DigestOf(at, base) == digest;
}

// What a target's facts tell of a folder written since its run died, for
// the line that says it.
const char* WrittenSinceWords(unsigned facts)
{
    if ((facts & kTarget) == 0)
        return "was deleted";
    if ((facts & (kStaged | kNoOld)) == (kStaged | kNoOld))
        return "holds a file where that series found none";
    if ((facts & kStaged) != 0)
        return "is no longer the file that series found there";
    if ((facts & (kRunsFile | kOld)) == kRunsFile)
        return "holds what that series placed, but the file it replaced is gone";
    return "is no longer the file that series placed there";
}

}  // namespace

// Each target by the facts read of it (kRows). A target is acted on only
// while it is still the file found: a name replaced in between is the
// user's. A dead run's journal acts only on a folder as that run left it:
// one target written since, and it acts on none.
bool PutBack(int dir, int staging, const Journal& journal, uint64_t device, bool ownRun,
             std::vector<Changed>& changed, std::vector<NotPutBack>& failed, WrittenSince* since)
{
    bool ok = true;
    const bool keepsInodes = KeepsInodeNumbers(FileSystemTypeOf(dir));
    std::vector<TargetRead> read(journal.entries.size());
    for (size_t k = 0; k < read.size(); ++k) {
        const JournalEntry& e = journal.entries[k];
        TargetRead& t = read[k];
        t.backup = BackupName(e.index);
        struct stat targetSt, backupSt, stagedSt, nowSt;
        t.hasBackup =
            ::fstatat(staging, t.backup.c_str(), &backupSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(backupSt.st_mode);
        // A link's end elsewhere is reached through its folder, opened once:
        // what is looked at below and what is done reach the same folder,
        // whatever is renamed on the way in between.
        const size_t slash = e.file[0] == '/' ? e.file.rfind('/') : std::string::npos;
        t.parent = slash == std::string::npos ? std::string() : e.file.substr(0, slash + 1);
        t.base = e.file.substr(t.parent.size());
        if (!t.parent.empty())
            t.parentFd = std::make_unique<OwnedFd>(::open(t.parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        t.at = t.parent.empty() ? dir : t.parentFd->fd;
        if (t.at < 0) {
            ok = false;
            failed.push_back({e.file, errno, t.hasBackup ? t.backup : std::string()});
            continue;
        }
        t.hasTarget = ::fstatat(t.at, t.base.c_str(), &targetSt, AT_SYMLINK_NOFOLLOW) == 0;
        const bool staged = ::fstatat(staging, StagedName(e.index).c_str(), &stagedSt, AT_SYMLINK_NOFOLLOW) == 0;
        // The very file placed: bytes alone tell nothing (a run writing
        // what a folder already holds makes files of the same bytes), so
        // the journal must name more of it where the disk keeps more: its
        // inode and time (an inode alone, as the oldest form names, may
        // have been freed and given to a file of the same bytes). A FAT or
        // FUSE disk gives new inode numbers at each mount, and vfat through
        // FUSE a new time at each rename: there the journal's record that
        // the run placed it (its new file gone from the staging folder) and
        // its size and content tell it, and the whole set's check below
        // tells a folder written since.
        const bool knowable = !keepsInodes || e.mtime != 0;
        bool runs = !staged && t.hasTarget && knowable &&
                    IsTheFile(t.at, t.base, targetSt, device, keepsInodes, e.inode,
                              e.mtime, e.size, e.digest);
        // The file found there, where the journal names it, known as the
        // placed one is: on a disk that keeps no inode numbers and gives a
        // file put back a new time, by its size and bytes.
        const bool found = t.hasTarget && e.knowsFound &&
                           IsTheFile(t.at, t.base, targetSt, device, keepsInodes, e.foundInode,
                                     e.foundMtime, e.foundSize, e.foundDigest);
        // Once more just before the step: still the very file read.
        runs = runs && ::fstatat(t.at, t.base.c_str(), &nowSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(nowSt.st_mode) &&
               nowSt.st_ino == targetSt.st_ino && nowSt.st_dev == targetSt.st_dev;
        t.facts = (staged ? kStaged : 0) | (t.hasBackup ? kOld : 0) | (t.hasTarget ? kTarget : 0) |
                  (runs ? kRunsFile : 0) |
                  (t.hasBackup && t.hasTarget && SameFile(backupSt, targetSt) ? kOldIsTarget : 0) |
                  (ownRun || e.movedAside ? kMovedAside : 0) | (e.hadOld ? kHadOld : 0) |
                  (journal.version >= 8 && !e.hadOld ? kNoOld : 0) | (e.knowsFound ? kKnowsFound : 0) |
                  (found ? kFound : 0);
    }
    // The whole set first: a dead run's journal written over since (a
    // target it had not reached that is no longer the file it found, one it
    // placed that is not the file placed, a name in a state no run leaves)
    // acts on no target. Its old files are kept beside their targets; one
    // that is a second name of what stands there goes, as nothing is lost.
    if (since && !ownRun) {
        for (size_t k = 0; k < read.size() && since->file.empty(); ++k)
            if (read[k].at >= 0 && RecoveryAction(read[k].facts) == Act::KeepBeside) {
                since->file = journal.entries[k].file;
                since->what = WrittenSinceWords(read[k].facts);
            }
        if (!since->file.empty()) {
            for (size_t k = 0; k < read.size(); ++k) {
                const TargetRead& t = read[k];
                if (t.at < 0 || !t.hasBackup)
                    continue;
                const JournalEntry& e = journal.entries[k];
                std::string kept;
                int rc = 0;
                if ((t.facts & kOldIsTarget) != 0)
                    rc = ::unlinkat(staging, t.backup.c_str(), 0);
                else if ((rc = KeepBeside(staging, t.backup, t.at, t.base, ".before-crash", kept)) == 0)
                    since->kept.emplace_back(e.file, t.parent + kept);
                if (rc != 0) {
                    ok = false;
                    failed.push_back({e.file, errno, t.backup});
                }
            }
            // What stands where the run's file or the file it found no
            // longer does was written since: should this series write that
            // name, it is kept beside its new file.
            for (size_t k = 0; k < read.size(); ++k) {
                const unsigned facts = read[k].facts;
                // A target not reached that an older journal names nothing
                // of, and no old file stands for, may be the very file found.
                const bool unknown = (facts & kStaged) != 0 && (facts & (kKnowsFound | kNoOld | kOld)) == 0;
                if (read[k].at < 0 || (facts & kTarget) == 0 || (facts & (kRunsFile | kFound | kOldIsTarget)) != 0 ||
                    unknown)
                    continue;
                Changed c;
                c.file = journal.entries[k].file;
                c.told = true;
                for (const auto& [file, as] : since->kept)
                    if (file == c.file)
                        c.before = as;
                changed.push_back(std::move(c));
            }
            return ok;
        }
    }
    for (size_t k = 0; k < read.size(); ++k) {
        const TargetRead& t = read[k];
        if (t.at < 0)
            continue;
        const JournalEntry& e = journal.entries[k];
        int rc = 0;
        switch (RecoveryAction(t.facts)) {
        case Act::PutOld:
            // Over the run's own file, checked just before; where the name
            // was empty, never over a file that appeared there since.
            rc = t.hasTarget ? ::renameat(staging, t.backup.c_str(), t.at, t.base.c_str())
                             : RenameWithoutReplacing(staging, t.backup.c_str(), t.at, t.base.c_str());
            break;
        case Act::Remove:
            rc = ::unlinkat(t.at, t.base.c_str(), 0);
            break;
        case Act::Leave:
            break;
        case Act::KeepBeside: {
            Changed c;
            c.file = e.file;
            c.deleted = !t.hasTarget;
            if (t.hasBackup && (rc = KeepBeside(staging, t.backup, t.at, t.base, ".before-crash", c.before)) == 0)
                c.before = t.parent + c.before;
            if (rc == 0)
                changed.push_back(std::move(c));
            break;
        }
        }
        if (rc != 0) {
            ok = false;
            failed.push_back({e.file, errno, t.hasBackup ? t.backup : std::string()});
        }
    }
    return ok;
}

QnRefusal NotPutBackRefusal(const std::vector<NotPutBack>& failed, const std::string& folder,
                            const std::string& staging, const std::string& words)
{
    if (failed.empty())
        return {};
    const auto named = [&](const NotPutBack& f) {
        return qnShownName((f.file[0] == '/' ? std::string() : folder + "/") + f.file);
    };
    const auto what = [&](const NotPutBack& f, const char* kept) {
        return " (" + qnSystemWords(f.error) + ")" +
               (f.backup.empty() ? std::string() : kept + qnShownName(staging + "/" + f.backup));
    };
    std::string reason = words + what(failed[0], "; its old file is kept as ");
    for (size_t k = 1; k < failed.size(); ++k)
        reason += "; nor can " + named(failed[k]) + what(failed[k], ", its old file kept as ");
    return {named(failed[0]), reason};
}

}  // namespace qnseries
