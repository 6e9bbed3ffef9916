// What the parts of a PNG series (core/FileSeries.cpp writes it,
// core/SeriesRecovery.cpp puts right what a dead run left,
// core/SeriesJournal.cpp reads and writes the journal) share: the names in a
// staging folder and the file steps they all take.
#pragma once

#include "core/FileSeries.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace qnseries {

// Whether two statuses are of one file: the same device and inode.
inline bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A row of a closed table of cases: the facts that must hold, those that
// must not, and what follows.
template <typename Out>
struct TableRow {
    unsigned is, isNot;
    Out out;
};

// What the first row of rows that fits facts says, or none where no row does.
template <typename Out, size_t N>
Out FirstFitting(const TableRow<Out> (&rows)[N], unsigned facts, Out none)
{
    for (const TableRow<Out>& row : rows)
        if ((facts & row.is) == row.is && (facts & row.isNot) == 0)
            return row.out;
    return none;
}


using Journal = CQNF_FileSeries::Journal;
using JournalEntry = CQNF_FileSeries::JournalEntry;
using Changed = CQNF_FileSeries::Changed;

// In a staging folder: the journal, and each file of the series by its
// number, its old file by the number and ".old". Nine digits at most: the
// names stay short whatever the targets are called.
inline constexpr char kJournalName[] = "journal";
// A journal a later series made void, as it wrote into the folder while the
// journal was not to be trusted: never read as a journal again, it stays
// for a person with the old files it names, which that series has written
// over.
inline constexpr char kVoidName[] = "void";
inline constexpr uint64_t kMostIndex = 999999999;
inline std::string StagedName(uint64_t index) { return std::to_string(index); }
inline std::string BackupName(uint64_t index) { return std::to_string(index) + ".old"; }

// A name a folder can hold as a file of its own: no path, no "." or "..".
bool IsPlainName(std::string_view name);
// A fresh name for a staging folder: ".series-", six random letters or
// digits and eight more that check them (kStagingCheck).
inline constexpr size_t kStagingRandom = 6;
inline constexpr size_t kStagingCheck = 8;
std::string NewStagingName();
// Whether name, or name without ".gone" after it (the name older versions
// gave a finished staging folder before they emptied it, which a run killed
// in between left behind), is one NewStagingName gives: its check
// tells a folder this program made from a person's of a like name, which
// nobody types by accident.
bool IsOwnStagingName(std::string_view name);
// A name a staging folder of this program has or had: its own, or
// ".series-XXXXXX" and ".STEM.series-XXXXXX" as older versions named them
// (either with ".gone" after it). Only the own form tells who made it: a
// folder of an older form is known as a series' by the journal it holds
// alone.
bool IsStagingName(std::string name);
// What a series writes into its staging folder before anything else, as
// kMarkName: the folder's name (".gone" after it left out) and where it
// lies (FolderWhere) under a magic line, sealed with a digest under a key
// of this program's own. Only a folder holding the mark for its own name
// and place is one this program can tell it made; the name alone, which
// anyone may give a folder, is not, nor is a mark copied into a folder of
// the same name elsewhere.
inline constexpr char kMarkName[] = "mark";
std::string MarkBytes(std::string_view stagingName, std::string_view where);
// Where the folder open as dir, called folder, lies, as the marks of the
// staging folders in it name it: its file system's identity and its inode
// on a disk that keeps inode numbers; else (FAT, exFAT, FUSE, which give
// new ones at each mount) the kind of its disk and its path on that disk.
std::string FolderWhere(int dir, const std::string& folder);
// Whether the folder open as staging, called name, in the folder where
// tells, holds its mark, whole and sealed for that name and place.
bool HoldsOwnMark(int staging, std::string_view name, std::string_view where);
// What a series writes into its staging folder, as kFinishedName and synced,
// once every target holds its new file and that is on disk: the folder's
// name and place, sealed as the mark is, under another magic line. A folder
// holding it whole for its own name and place is a finished series':
// nothing in it is put back, and everything a series makes in it goes. It
// stays until everything else a series made there is gone, the mark alone
// after it. A folder is never renamed to say so: a FUSE disk (vfat through
// fusefat) loses a renamed folder's files, and their space with them. On a
// disk too full to take it, the folder's mark renamed kFinishedName (a
// rename takes no room) says the same, where the folder holds no mark
// beside it and no new file still to be placed, as a finished series
// leaves it.
inline constexpr char kFinishedName[] = "gone";
std::string FinishedBytes(std::string_view stagingName, std::string_view where);
bool HoldsFinishedMark(int staging, std::string_view name, std::string_view where);
// Whether the staging folder open as staging holds no new file still
// waiting to be placed ("1", "2" and on); false where it cannot be listed.
bool NothingLeftToPlace(int staging);
// Whether the file called entry in the folder open as staging, called
// name, is a beginning of its mark that a run died writing: the mark's
// hidden temporary name, a file of one name that no live writer holds,
// holding nothing but the first bytes of that folder's mark. It holds
// nothing anyone could lose.
bool IsBegunMark(int staging, std::string_view name, std::string_view where, const std::string& entry);
// What a series puts in its staging folder: a file's number ("N"), its
// old file ("N.old"), the journal (or its void), the mark, the finished mark and their
// hidden temporary names.
bool IsSeriesMade(std::string_view name);
// Bytes in lower-case hexadecimal.
std::string Hex(const uint8_t* bytes, size_t n);
// The identity statfs gives the file system of the file open as fd (0:
// none). Unlike the device number it survives a remount where the file
// system keeps one of its own (ext4, xfs and btrfs take it from their
// UUID).
uint64_t FileSystemOf(int fd);
// The kind of the file system of the file open as fd (statfs's f_type; 0:
// none), and whether a disk of that kind keeps inode numbers from one mount
// to the next (FAT, exFAT and FUSE disks give new ones at each).
uint64_t FileSystemTypeOf(int fd);
bool KeepsInodeNumbers(uint64_t type);
// The first entry of the folder open as folder, "." and ".." left out, for
// which fits is false, in misfit (empty: none): false when the folder
// cannot be listed.
bool FirstMisfit(int folder, const std::function<bool(const std::string&)>& fits, std::string& misfit);
// A file's modification time in nanoseconds, as a journal records it: a
// time to the second would let a later file given a freed inode number and
// the same bytes within that second pass for the one a dead run placed.
inline uint64_t ModifiedAt(const struct stat& st)
{
    return uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
}
// The path of folder from the root of the disk it lies on ("/" for the
// root itself), which stays where the disk is mounted again elsewhere;
// empty when it cannot be told.
std::string PlaceOnDisk(const std::string& folder);
// The MD5 digest of the regular file open as fd, or of the one called name
// in the folder open as dir (never through a link), in hexadecimal; empty
// when it cannot be read.
std::string DigestOf(int fd);
std::string DigestOf(int dir, const std::string& name);
// The name of this program, for lines it says of itself.
const char* Program();

// A descriptor closed when it goes.
struct OwnedFd {
    int fd = -1;
    OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd();
};

// name, or where it is longer than most bytes, its start and its last
// kFittedTail bytes or so, cut between characters, in most bytes.
inline constexpr size_t kFittedTail = 16;
std::string FittedName(const std::string& name, size_t most);

// Moves the file called backup in the folder open as staging beside file
// (a name in the folder open as dir, or an absolute path), as FILE and then
// ending (".before-crash"), or, where that is taken, with "-2" and on after
// it: never over anything. Where the disk can neither rename without
// replacing nor give a second name (vfat through FUSE), a name is looked
// for first: the caller holds the folder's lock, which every series takes. A name longer than the folder's file system
// takes is cut to fit (FittedName). 0 with the name (as file is given)
// in kept, or -1 with errno.
int KeepBeside(int staging, const std::string& backup, int dir, const std::string& file, const char* ending,
               std::string& kept);

// The one routine that empties a series' staging folder, for its normal end
// and for a signal alike: it removes what a series made (IsSeriesMade) in
// the folder open as staging, its journal first (synced gone before the
// rest), its finished mark and then its mark last; never anything else,
// nor what lies deeper, and never renames. A run killed on the way leaves
// no journal that would read a new file removed as one placed, and the
// marks that tell the folder its own, and finished. emptied(context), when given, is called once nothing but the
// marks is left. It makes only calls a signal handler may make and
// allocates nothing (the names it judges are views of its own buffer).
// Returns whether the folder is empty now.
bool EmptyStaging(int staging, void (*emptied)(void*), void* context);
// For tests: called in EmptyStaging with each entry's name just before it
// is removed, the marks' too; nullptr for none.
void SetEmptyingHook(void (*hook)(const char* entry));
// EmptyStaging, then the folder itself (called name in dir) where that left
// it empty.
void RemoveStaging(int dir, const std::string& name, int staging, const std::function<void()>& emptied = {});
// The same for a folder known by its path, from a signal handler.
void RemoveStagingNow(const char* path);

// A target whose dead run's old file could not be put back: the file as
// the journal names it, why, and the backup it stays in (empty: none).
struct NotPutBack {
    std::string file;
    int error = 0;
    std::string backup;
};

// What a dead run's recovery found where the folder was written after the
// run died: the first target that tells it (as the journal names it) and
// what is wrong with it, and each old file the run kept, kept beside its
// target instead of put back (the target as the journal names it, and the
// kept file's name beside it).
struct WrittenSince {
    std::string file;  // empty: the folder is as the run left it
    std::string what;
    std::vector<std::pair<std::string, std::string>> kept;
};

// Puts back what a series replaced (see core/SeriesRecovery.cpp): the
// targets are reached from dir, the staging folder from staging, and the
// folder's device is device. For this run's own commit (ownRun), which
// knows what it moved aside and holds the folder throughout, each target
// is put back by itself; a dead run's (since given) is acted on only where
// the whole folder is as that run could have left it, else nothing is put
// back or removed and every old file it kept is kept beside its target,
// told in since. Targets changed or deleted since are added to changed;
// false when a step failed, each such target in failed (the rest are still
// tried).
bool PutBack(int dir, int staging, const Journal& journal, uint64_t device, bool ownRun,
             std::vector<Changed>& changed, std::vector<NotPutBack>& failed, WrittenSince* since = nullptr);
// Renames from (in the folder open as fromDir) to to (in toDir), never over
// a file there: 0, or -1 with errno (EEXIST where one is). Where the disk
// can neither rename without replacing nor give a second name (vfat
// through FUSE), the name is looked at first: the caller holds the
// folder's lock, which every series takes.
int RenameWithoutReplacing(int fromDir, const char* from, int toDir, const char* to);
// What recovery reads of one target of a dead run's journal, as bits of
// one unsigned.
inline constexpr unsigned kStaged = 1;         // the new file is still in the staging folder: never placed
inline constexpr unsigned kOld = 2;            // the target's old file is in the staging folder ("N.old")
inline constexpr unsigned kTarget = 4;         // something is at the target's name
inline constexpr unsigned kRunsFile = 8;       // that is the very file the run placed (not its bytes alone)
inline constexpr unsigned kOldIsTarget = 16;   // that is the old file itself, the backup a second name of it
inline constexpr unsigned kMovedAside = 32;    // the series moved old files aside itself (no second names there)
inline constexpr unsigned kHadOld = 64;        // the target held a file when the run began (newest journals say)
inline constexpr unsigned kNoOld = 128;        // it held none (forms 8 and on say; older ones cannot tell)
inline constexpr unsigned kKnowsFound = 256;   // the journal names the file it held then (form 9)
inline constexpr unsigned kFound = 512;        // what is at its name is that file, untouched
enum class RecoveryAct {
    PutOld,      // the old file goes back over the target (or where it was)
    Remove,      // the target goes: it had no old file
    Leave,       // nothing is done; what the staging folder keeps goes with it
    KeepBeside,  // written since the run died: the journal acts on no target, and its old files are kept beside
};
// The step recovery takes for a target of the facts (those bits)
// read of it: the first row of its table (core/SeriesRecovery.cpp) that fits.
RecoveryAct RecoveryAction(unsigned facts);

// The refusal for the targets of failed, every one named with why and
// where its old file is kept (in staging, the staging folder's path):
// "FIRST: WORDS (why); its old file is kept as …; nor can SECOND (why),
// its old file kept as …";
// targets are named in folder unless absolute. Empty for none.
QnRefusal NotPutBackRefusal(const std::vector<NotPutBack>& failed, const std::string& folder,
                            const std::string& staging, const std::string& words);

// What recovery reads of an entry named as a staging folder, as bits of one
// unsigned, and what becomes of it: the first row of its table
// (core/SeriesRecovery.cpp) that fits.
inline constexpr unsigned kFolderLink = 1;              // a symbolic link
inline constexpr unsigned kFolderSeriesLink = 2;        // a link named as a series' own, or leading to a journal
inline constexpr unsigned kFolderOpen = 4;              // a folder, open and locked: no running series holds it
inline constexpr unsigned kFolderOwnName = 8;           // its name carries its check (NewStagingName)
inline constexpr unsigned kFolderSeriesJournal = 16;    // it holds a file begun as a journal is ("journal", "void")
inline constexpr unsigned kFolderVoid = 32;             // a later series made its journal void
inline constexpr unsigned kFolderMarked = 64;           // its mark, a sealed journal or a finished mark
inline constexpr unsigned kFolderBegunMarkOnly = 128;   // own-named, nothing but the beginning of its mark (or nothing)
inline constexpr unsigned kFolderStranger = 256;        // something no series makes
inline constexpr unsigned kFolderKeepsOld = 512;        // an old file of a series ("N.old")
inline constexpr unsigned kFolderNotPrivate = 1024;     // another user's, or others may write in it
inline constexpr unsigned kFolderFinished = 2048;       // marked finished
inline constexpr unsigned kFolderNoJournal = 4096;      // no journal
inline constexpr unsigned kFolderOnlyCopies = 8192;     // no journal, and an old file with no other name
inline constexpr unsigned kFolderJournalRefused = 16384;  // a journal not to be acted on, for the words said
enum class FolderVerdict {
    Skip,              // none of this series' business, said nothing of
    Remove,            // emptied of what a series made, and removed
    PutBack,           // its journal acts (PutBack)
    RefuseLink,        // the rest are left as they are, in a line
    RefuseNoMark,
    RefuseVoid,
    RefuseStranger,
    RefuseNotPrivate,
    RefuseNoJournal,
    RefuseJournal,
};
FolderVerdict FolderVerdictOf(unsigned facts);

// Puts right and removes the staging folders dead runs left in the folder
// open as dir (shown as folder), under its lock. A staging folder that
// cannot be put right is left as it is, with one line for each thing left
// in lines. A file that cannot be put back, though its journal is trusted,
// makes it false, with what and why in failure.
// A series about to write into the folder (voidLeft) makes void, by renaming
// it kVoidName, the journal of each staging folder it leaves as it is.
bool RecoverDeadRuns(int dir, const std::string& folder, std::vector<Changed>& changed,
                     std::vector<std::string>& lines, QnRefusal& failure, bool voidLeft = false);

}  // namespace qnseries
