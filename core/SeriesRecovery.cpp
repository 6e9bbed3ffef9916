// Putting right what a dead series left in its folder.
//
// A run killed in its commit leaves its staging folder with the journal,
// the old files of the targets it replaced ("N.old") and the new files it
// had not placed yet ("N"). The next series in that folder checks the
// whole set first: where every target the dead run placed still holds
// exactly what it placed (the same inode, time, size and content) and every
// other still the file it found, it puts each placed one back; where any
// was written since, it acts on none, and keeps every old file beside its
// target, in one line. A journal a later series made void ("void") never
// acts. A staging folder
// whose journal cannot be trusted, or without a journal but with old files,
// is left for a person: one line says where, and the folder stays open to
// new series. An old file that cannot go back stays too, and the series
// that met it fails, saying why and where the old file is.
//
// Only a folder this program can tell it made is ever emptied: one whose
// name carries its check (NewStagingName) and that holds the mark a series
// writes into it first, sealed for that name, or a sealed journal; or one
// of an older version's form that holds a journal of this program's. A
// folder named as a series names its own that holds neither is left whole,
// in one line that says so (an empty one goes: that loses nothing, nor
// does a mark a run died writing); any other folder of a like name is a
// person's, and is left whole without a word.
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

// A journal names at most as many files as a series has, each in a few
// hundred bytes: anything larger is no journal.
constexpr size_t kJournalMost = size_t(64) << 20;
// What the line of a staging folder left for a person adds: what to do.
constexpr char kLeftForAPerson[] =
    "; it is left as it is, with the old files it keeps (each as it was before that series: copy back by hand only "
    "what no later series has written over since, then remove it)";

// Reads the whole journal open as fd; false with why.
bool ReadAll(int fd, std::vector<uint8_t>& bytes, std::string& why)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "is not a file";
        return false;
    }
    if (uint64_t(st.st_size) > kJournalMost) {
        why = "is damaged";
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? "cannot be read: " + qnSystemWords(errno) : std::string("is damaged");
            return false;
        }
        got += size_t(n);
    }
    return true;
}

// Whether name, in the folder open as dir (shown as folder), is a symbolic
// link whose end is the file at the absolute path end: the same name in the
// same folder, compared by the folders' device and inode.
bool IsLinkLeadingTo(int dir, const std::string& folder, const std::string& name, const std::string& end)
{
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
        return false;
    const std::string reached = qnWrittenPath(folder + "/" + name);
    const auto split = [](const std::string& path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return std::pair<std::string, std::string>(".", path);
        return std::pair<std::string, std::string>(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
    };
    const auto [reachedParent, reachedBase] = split(reached);
    const auto [endParent, endBase] = split(end);
    struct stat a, b;
    return IsPlainName(endBase) && reachedBase == endBase && ::stat(reachedParent.c_str(), &a) == 0 &&
           ::stat(endParent.c_str(), &b) == 0 && SameFile(a, b);
}

// Whether the staging folder open as staging, called name in the folder
// open as dir (shown as folder), is the one the journal was written for;
// otherwise why not. A journal names the staging folder it was written in:
// a copy of that folder under another name, beside it, holds a journal
// like its own, which is not to be put back from, nor its folder emptied
// (the older form names none, and was written only in a folder whose name
// carries its check). Device numbers last only while a disk stays mounted:
// the file system's own identity and the inode numbers, which a disk
// mounted again keeps, bind a journal. A disk that keeps no inode numbers (FAT, exFAT,
// FUSE) gives new ones at each mount, and no identity of its own: there a
// journal of this form binds by the kind of file system and the folder's
// path on its disk, which a copy into another folder does not keep.
bool IsWrittenHere(int dir, int staging, const std::string& folder, const std::string& name, const Journal& journal,
                   std::string& why)
{
    struct stat folderSt, stagingSt;
    if (::fstat(dir, &folderSt) != 0 || ::fstat(staging, &stagingSt) != 0) {
        why = "cannot be checked: " + qnSystemWords(errno);
        return false;
    }
    why.clear();
    const uint64_t type = FileSystemTypeOf(dir);
    if (journal.version >= 7 ? journal.stagingName != name : journal.version == 6 && !IsOwnStagingName(name)) {
        why = "was written in another staging folder (this one is a copy, or was renamed)";
        return false;
    }
    if (journal.version >= 6 && !KeepsInodeNumbers(type)) {
        if (journal.fileSystemType != type)
            why = "was written on another disk (this folder was copied from there)";
        else if (journal.place.empty() || PlaceOnDisk(folder) != journal.place)
            why = "was written in another folder (copied or moved here)";
        return why.empty();
    }
    if (uint64_t(folderSt.st_ino) != journal.folderInode || uint64_t(stagingSt.st_ino) != journal.stagingInode ||
        stagingSt.st_dev != folderSt.st_dev) {
        why = "was written in another folder (copied or moved here)";
        return false;
    }
    const uint64_t fileSystem = FileSystemOf(dir);
    if (fileSystem != 0 || journal.fileSystem != 0) {
        if (fileSystem != journal.fileSystem)
            why = "was written on another disk (this folder was copied from there)";
        return fileSystem == journal.fileSystem;
    }
    // Without the file system's identity only the device number tells it.
    if (uint64_t(folderSt.st_dev) != journal.folderDevice) {
        why = "was written under another device number, which this file system cannot tell from another disk";
        return false;
    }
    return true;
}

// Whether the folder open as folder holds a file "journal" that begins as
// this program's journals begin: what tells a staging folder of an older
// version's form from a person's folder of a like name.
bool HoldsSeriesJournal(int folder, const char* name = kJournalName)
{
    static constexpr std::string_view kAnyHead = "tessolo series journal ";
    const OwnedFd fd{::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char head[kAnyHead.size()];
    return ::pread(fd.fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
           std::string_view(head, sizeof head) == kAnyHead;
}

// What became of a dead run's staging folder when it was looked at.
struct Staging {
    enum Kind { Skip, Remove, PutBack, Refuse } kind = Skip;
    int fd = -1;  // the staging folder, open and locked unless skipped
    Journal journal;
    std::string why;  // for Refuse, in a few words
    // For Refuse: left as it is for what may pass (a folder or journal open
    // to others, a stray file, a journal that cannot be read or is
    // damaged), so that its journal would act once it did.
    bool voidable = false;
    // For Refuse: what the line ends with (empty: it keeps old files of a
    // series, for a person to put back).
    std::string ending;

    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Why the staging folder whose status is st cannot be trusted as this
// user's own private folder (empty: it can). A journal is sealed against
// damage only: anyone may compute its seal. What keeps one from being
// forged is that only this user can have written it, as into a private
// temporary folder: the staging folder is this user's and no one else may
// write in it, and the journal is this user's file, no one else's to
// write, with no other name.
std::string NotPrivate(const struct stat& st)
{
    if (st.st_uid != ::geteuid())
        return "belongs to user " + std::to_string(st.st_uid) + ", not to this one";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by other users";
    return {};
}

// The first entry of the staging folder open as staging that no series
// made (IsSeriesMade), or empty.
std::string Stranger(int staging)
{
    std::string stranger;
    FirstMisfit(staging, [](const std::string& name) { return IsSeriesMade(name); }, stranger);
    return stranger;
}

// Whether name is one an old file of a series has in its staging folder
// ("N.old").
bool IsOldFileName(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0;
}

// Whether the staging folder open as staging holds an old file a dead run
// moved aside that has no other name: the only copy of a file it replaced.
bool HoldsOnlyCopies(int staging)
{
    const auto noCopy = [&](const std::string& name) {
        struct stat st;
        return !(IsOldFileName(name) && ::fstatat(staging, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                 (!S_ISREG(st.st_mode) || st.st_nlink == 1));
    };
    // What cannot be looked at may hold anything.
    std::string copy;
    return !FirstMisfit(staging, noCopy, copy) || !copy.empty();
}

// Whether the staging folder open as staging keeps an old file of a series,
// by any number of names; a folder that cannot be listed may.
bool KeepsOldFiles(int staging)
{
    std::string old;
    return !FirstMisfit(staging, [](const std::string& name) { return !IsOldFileName(name); }, old) || !old.empty();
}

// Whether the folder open as staging holds a journal that matches its
// seal.
bool HoldsSealedJournal(int staging)
{
    const OwnedFd fd{::openat(staging, kJournalName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
    std::vector<uint8_t> bytes;
    std::string why;
    Journal journal;
    return fd.fd >= 0 && ReadAll(fd.fd, bytes, why) &&
           CQNF_FileSeries::ParseJournal(bytes.data(), bytes.size(), journal, why);
}

// Whether the staging folder open as staging, called name, holds nothing
// but a beginning of its mark that a run died writing (or nothing at all).
bool HoldsOnlyABegunMark(int staging, const std::string& name, const std::string& where)
{
    std::string misfit;
    return FirstMisfit(
               staging, [&](const std::string& entry) { return IsBegunMark(staging, name, where, entry); }, misfit) &&
           misfit.empty();
}

// The end of the line of a staging folder left for a person whose journal
// reads but is not acted on: each old file it keeps and the file it was
// (empty: it keeps none, and the usual ending goes). A journal written in
// another folder names files of that folder, not of this one: they are
// named as it names them, and said to be there.
std::string OldFilesNamed(int staging, const std::string& folder, const Journal& journal, bool writtenHere,
                          bool voided = false)
{
    std::string named;
    for (const JournalEntry& e : journal.entries) {
        struct stat st;
        // Only an old file the journal says the series kept is named as
        // one: a file of that name where it says the target held none is
        // not the series' (a person's "2.old" beside a copied journal).
        if ((journal.version >= 8 && !e.hadOld) ||
            ::fstatat(staging, BackupName(e.index).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string was = e.file[0] == '/' || !writtenHere ? e.file : folder + "/" + e.file;
        named += (named.empty() ? "" : ", ") + BackupName(e.index) + " (was " + qnShownName(was) + ")";
    }
    if (named.empty())
        return {};
    return std::string("; it is left as it is, with the old files it keeps") +
           (writtenHere ? ": " : ", named as in the folder it was written in: ") + named +
           (voided ? " (as they were before that series, older than what the later series wrote at those names: "
                     "nothing is to be copied back; remove it once none is needed)"
                   : " (as they were before that series: copy back by hand only what no later series has written "
                     "over since, then remove it)");
}

// The end of the line of a staging folder left for a person without its
// journal: the old files it keeps, by their names, and that which file each
// was only the journal told (the journal is all that names them).
std::string OldFilesWithoutJournal(int staging)
{
    std::vector<std::string> kept;
    std::string misfit;
    FirstMisfit(
        staging,
        [&kept](const std::string& name) {
            if (IsOldFileName(name))
                kept.push_back(name);
            return true;
        },
        misfit);
    if (kept.empty())
        return kLeftForAPerson;
    // In the series' order: "2.old" before "10.old".
    std::sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    std::string named;
    for (const std::string& name : kept)
        named += (named.empty() ? "" : ", ") + name;
    return "; it is left as it is, with the old files it keeps: " + named +
           " (which file each was, only its journal told: look at each, put back what you need by hand, then "
           "remove it)";
}

using Verdict = FolderVerdict;

// One row a case, the first that fits taken, each fact in it needed by the
// rows before: what becomes of an entry named as a staging folder, by the
// facts read of it (kFolder... in core/SeriesFiles.h).
constexpr TableRow<Verdict> kFolderRows[] = {
    // A link is never followed to a dead run's files; it is said only where
    // it leads to what a series keeps.
    {kFolderSeriesLink, 0, Verdict::RefuseLink},
    // Any other link, anything but a folder, or a folder a running series
    // holds locked (or one of another user this user cannot open, which
    // may be).
    {0, kFolderOpen, Verdict::Skip},
    // A folder named as older versions named theirs, without a journal of
    // this program's, may be anyone's (a person's ".series-photos", or on a
    // vfat disk, where every folder has one mode, anything): left whole,
    // and said nothing of.
    {0, kFolderOwnName | kFolderSeriesJournal, Verdict::Skip},
    // Named as a series names its own, but without the mark a series
    // writes in first, a sealed journal or a finished mark: what it holds
    // may be anyone's. Only what loses nothing goes: an empty folder, or one
    // holding just the beginning of its mark, from a run killed as it made
    // the folder.
    {kFolderBegunMarkOnly, 0, Verdict::Remove},
    {kFolderOwnName, kFolderVoid | kFolderMarked, Verdict::RefuseNoMark},
    // A journal a later series made void as it wrote into the folder: its
    // old files are older than what that series wrote, and never go back.
    // With none left, nothing in the folder is of use.
    {kFolderVoid, kFolderKeepsOld | kFolderStranger, Verdict::Remove},
    {kFolderVoid, 0, Verdict::RefuseVoid},
    // A folder whose name carries the check but that holds what no series
    // makes has been filled by a person since: it is left whole.
    {kFolderOwnName | kFolderStranger, 0, Verdict::RefuseStranger},
    {kFolderNotPrivate, 0, Verdict::RefuseNotPrivate},
    // A finished series: a journal still inside (the run died before it
    // went) is not read, and the old files it keeps are no longer needed.
    {kFolderFinished, 0, Verdict::Remove},
    // Without a journal the old files it keeps cannot be put back, and are
    // not lost either: they stay for a person.
    {kFolderOnlyCopies, 0, Verdict::RefuseNoJournal},
    {kFolderNoJournal, 0, Verdict::Remove},
    // A journal that cannot be opened, trusted, read, or that was written
    // elsewhere or names what no series here makes.
    {kFolderJournalRefused, 0, Verdict::RefuseJournal},
    {0, 0, Verdict::PutBack},
};

}  // namespace

FolderVerdict FolderVerdictOf(unsigned facts) { return FirstFitting(kFolderRows, facts, Verdict::Skip); }

namespace {

// Looks at the entry called name in the folder open as dir (shown as
// folder) and reads the facts its verdict rests on (kFolderRows): whether it
// is a dead run's staging folder to remove, one whose journal is to be put
// back (every entry then names a file of the folder, and every backup is a
// file), one to refuse, or none of those. The words of a refusal are set
// as the fact they rest on is read.
void Examine(int dir, const std::string& folder, const std::string& name, Staging& s)
{
    s.kind = Staging::Skip;
    struct stat st;
    if (!IsStagingName(name) || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const bool own = IsOwnStagingName(name);
    unsigned facts = own ? kFolderOwnName : 0;
    std::string stranger;    // the first thing in it no series makes
    std::string journalWhy;  // why the journal is refused, with the ending its words take
    std::string journalEnding;
    bool journalVoidable = false;
    if (S_ISLNK(st.st_mode)) {
        const OwnedFd through{::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        facts |= kFolderLink | (own || (through.fd >= 0 && HoldsSeriesJournal(through.fd)) ? kFolderSeriesLink : 0);
    } else if (S_ISDIR(st.st_mode)) {
        s.fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (s.fd >= 0 && ::flock(s.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(s.fd, &st) == 0)
            facts |= kFolderOpen;
    }
    if ((facts & kFolderOpen) != 0) {
        const std::string where = FolderWhere(dir, folder);
        struct stat voidSt;
        // A journal beside its void (brought back from a copy) is void too.
        const bool voided =
            ::fstatat(s.fd, kVoidName, &voidSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(voidSt.st_mode);
        // A finished mark made of the mark itself (on a full disk) stands
        // for both. A name anyone may give a folder tells nothing by itself:
        // only one whose check is right and that holds its own mark counts
        // as finished by its ".gone" (as older versions named it); a run's
        // folder a person renamed so, or copied under that name, while new
        // files still wait in it to be placed, is no finished series.
        const bool mark = HoldsOwnMark(s.fd, name, where), finished = HoldsFinishedMark(s.fd, name, where);
        const std::string gone = ".gone";
        const bool goneByName = name.size() > gone.size() && name.compare(name.size() - gone.size(), gone.size(), gone) == 0;
        stranger = Stranger(s.fd);
        facts |= (HoldsSeriesJournal(s.fd) || HoldsSeriesJournal(s.fd, kVoidName) ? kFolderSeriesJournal : 0) |
                 (voided ? kFolderVoid : 0) | (mark || finished || HoldsSealedJournal(s.fd) ? kFolderMarked : 0) |
                 (own && HoldsOnlyABegunMark(s.fd, name, where) ? kFolderBegunMarkOnly : 0) |
                 (stranger.empty() ? 0 : kFolderStranger) | (KeepsOldFiles(s.fd) ? kFolderKeepsOld : 0) |
                 (NotPrivate(st).empty() ? 0 : kFolderNotPrivate) |
                 ((goneByName && own && mark && NothingLeftToPlace(s.fd)) || finished ? kFolderFinished : 0);
        const OwnedFd journalFd{::openat(s.fd, kJournalName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        const int opened = errno;
        const std::string journal = "the journal of an interrupted series ";
        if (journalFd.fd < 0 && opened == ENOENT) {
            facts |= kFolderNoJournal | (HoldsOnlyCopies(s.fd) ? kFolderOnlyCopies : 0);
        } else if (journalFd.fd < 0) {
            facts |= kFolderJournalRefused;
            journalVoidable = true;
            journalWhy = journal + "cannot be read: " + qnSystemWords(opened);
        } else {
            std::string untrusted, why;
            struct stat journalSt;
            if (::fstat(journalFd.fd, &journalSt) == 0 && S_ISREG(journalSt.st_mode)) {
                untrusted = NotPrivate(journalSt);
                if (untrusted.empty() && journalSt.st_nlink != 1)
                    untrusted = "has other names (hard links)";
            }
            std::vector<uint8_t> bytes;
            const bool read = ReadAll(journalFd.fd, bytes, why) &&
                              CQNF_FileSeries::ParseJournal(bytes.data(), bytes.size(), s.journal, why);
            const bool here = read && IsWrittenHere(dir, s.fd, folder, name, s.journal, why);
            if (!untrusted.empty() || !here) {
                facts |= kFolderJournalRefused;
                // A journal that is damaged (a seal that does not match) may
                // be mended; one of another form, or that names what no
                // journal of this program names, never acts.
                journalVoidable =
                    !untrusted.empty() || (!read && (why == "is damaged" || why.rfind("cannot be read", 0) == 0));
                journalWhy = journal + (!untrusted.empty() ? untrusted + ", so it is not trusted" : why);
                // What its journal says of each old file it keeps, where it
                // reads: enough for a person to put them back, not for this
                // program to.
                if (read)
                    journalEnding = OldFilesNamed(s.fd, folder, s.journal, here);
            }
            for (JournalEntry& e : s.journal.entries) {
                if ((facts & kFolderJournalRefused) != 0)
                    break;
                // An absolute path is where the series' file was a link
                // leading out of the folder: taken only while that link
                // still leads there. A link the user deleted since is the
                // user's deletion, as of any target: the entry is then the
                // series' own name in the folder. Anything else there is no
                // link the journal can be trusted on.
                struct stat named;
                if (e.file[0] == '/' && ::fstatat(dir, e.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 &&
                    errno == ENOENT) {
                    e.file = e.name;
                } else if (e.file[0] == '/' && !IsLinkLeadingTo(dir, folder, e.name, e.file)) {
                    facts |= kFolderJournalRefused;
                    journalWhy = journal + "names " + qnShownName(e.file) + ", not a file in " + qnShownName(folder);
                } else if (::fstatat(s.fd, BackupName(e.index).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                           !S_ISREG(named.st_mode)) {
                    facts |= kFolderJournalRefused;
                    journalWhy = "the old file it keeps for " + qnShownName(e.name) + " is not a file";
                }
            }
        }
    }
    switch (FolderVerdictOf(facts)) {
    case Verdict::Skip:
        return;
    case Verdict::Remove:
        s.kind = Staging::Remove;
        return;
    case Verdict::PutBack:
        s.kind = Staging::PutBack;
        return;
    case Verdict::RefuseLink:
        s.why = "is a symbolic link where a series keeps its files";
        break;
    case Verdict::RefuseNoMark:
        s.voidable = true;
        s.why = "is named as a staging folder of a series, but holds no mark that a series made it";
        s.ending = "; it is left as it is, and may be removed by whoever knows nothing in it is needed";
        break;
    case Verdict::RefuseVoid: {
        s.why = "holds the journal of an interrupted series, which a later series made void as it wrote into " +
                qnShownName(folder);
        const OwnedFd voidFd{::openat(s.fd, kVoidName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
        std::vector<uint8_t> bytes;
        std::string why;
        if (voidFd.fd >= 0 && ReadAll(voidFd.fd, bytes, why) &&
            CQNF_FileSeries::ParseJournal(bytes.data(), bytes.size(), s.journal, why))
            s.ending = OldFilesNamed(s.fd, folder, s.journal, IsWrittenHere(dir, s.fd, folder, name, s.journal, why),
                                     true);
        if (s.ending.empty())
            s.ending = "; it is left as it is, with old files older than what the later series wrote (nothing is to "
                       "be copied back; remove it once none is needed)";
        break;
    }
    case Verdict::RefuseStranger:
        s.voidable = true;
        s.why = "holds " + qnShownName(stranger) + ", which no series makes, so it is left to whoever put it there";
        // Its old files may be the only copies of what a series replaced.
        s.ending = (facts & kFolderKeepsOld) != 0
                       ? "; it is left as it is, with the old files of a series it keeps beside it"
                       : "; it is left as it is";
        break;
    case Verdict::RefuseNotPrivate:
        s.voidable = true;
        s.why = NotPrivate(st) + ", so nothing in it is trusted";
        break;
    case Verdict::RefuseNoJournal:
        s.why = "has no journal, but holds old files of an interrupted series";
        s.ending = OldFilesWithoutJournal(s.fd);
        break;
    case Verdict::RefuseJournal:
        s.voidable = journalVoidable;
        s.why = journalWhy;
        s.ending = journalEnding;
        break;
    }
    s.kind = Staging::Refuse;
}

}  // namespace

bool RecoverDeadRuns(int dir, const std::string& folder, std::vector<Changed>& changed,
                     std::vector<std::string>& lines, QnRefusal& failure, bool voidLeft)
{
    // Listed from its own descriptor, the folder is the one the targets are
    // reached from; a folder open only as a place cannot be listed.
    std::vector<std::string> names;
    std::string none;
    const auto staging = [&names](const std::string& name) {
        if (IsStagingName(name))
            names.push_back(name);
        return true;
    };
    if (!FirstMisfit(dir, staging, none))
        return true;
    struct stat folderSt {};
    ::fstat(dir, &folderSt);
    bool whole = true;
    for (const std::string& name : names) {
        Staging s;
        Examine(dir, folder, name, s);
        const std::string shown = qnShownName(folder + "/" + name);
        if (s.kind == Staging::Refuse) {
            // A link or a file of that name keeps no old files of a series.
            struct stat st {};
            // Nor does one without an old file: a person's folder of a like
            // name holding a file "journal" of their own keeps none.
            const bool keepsOld = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISDIR(st.st_mode) && KeepsOldFiles(s.fd);
            lines.push_back(shown + ": " + s.why +
                            (!s.ending.empty() ? s.ending : !keepsOld ? "; it is left as it is" : kLeftForAPerson));
            // A series about to write into the folder makes a journal it
            // leaves as it is void, in a folder that can only be a series'
            // (its name carries its check): trusted again later (its folder made
            // private again, a stray file gone, its damage mended), it would
            // put old files back over what this series writes.
            if (voidLeft && s.voidable && s.fd >= 0 && IsOwnStagingName(name) && HoldsSeriesJournal(s.fd) &&
                RenameWithoutReplacing(s.fd, kJournalName, s.fd, kVoidName) == 0)
                ::fsync(s.fd);
            continue;
        }
        if (s.kind == Staging::PutBack) {
            std::vector<NotPutBack> failed;
            WrittenSince since;
            const bool putBack =
                PutBack(dir, s.fd, s.journal, uint64_t(folderSt.st_dev), false, changed, failed, &since);
            ::fsync(dir);
            if (!since.file.empty()) {
                const std::string at = since.file[0] == '/' ? std::string() : folder + "/";
                std::string kept;
                for (const auto& [file, as] : since.kept)
                    kept += (kept.empty() ? "" : ", ") + qnShownName((as[0] == '/' ? std::string() : folder + "/") + as);
                lines.push_back(shown +
                                ": the journal of an interrupted series is not acted on, as the folder is not as "
                                "that series left it (" +
                                qnShownName(at + since.file) + " " + since.what +
                                "); nothing is put back or removed" +
                                (kept.empty() ? std::string()
                                              : ", and the old files that series kept are beside their files: " +
                                                    kept));
            }
            // What could not go back stays with the journal, for a person
            // or the next series here, which tries again; this one fails,
            // naming every such file and where its old file is.
            if (!failed.empty()) {
                const QnRefusal why = NotPutBackRefusal(failed, folder, folder + "/" + name,
                                                        "cannot be put back as it was before an interrupted series");
                if (whole)
                    failure = why;
                else
                    lines.push_back(why.Detail());
                whole = false;
            }
            if (!putBack)
                continue;
        }
        if (s.kind != Staging::Skip)
            RemoveStaging(dir, name, s.fd);
    }
    return whole;
}

}  // namespace qnseries
