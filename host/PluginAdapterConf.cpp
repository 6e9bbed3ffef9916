// Files of the plug-in folder: the configuration storage and whole-file blobs.
#include "host/PluginAdapter.h"

#include "core/ErrorWords.h"
#include "core/FileLock.h"
#include "core/KeptAside.h"
#include "core/ProgramOutput.h"
#include "core/StdFile.h"
#include "core/Storage.h"
#include "core/SafeFile.h"
#include "core/SafeFileRunInputs.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PathInFolder(const FSRef& folder, const char* name)
{
    std::string path = folder.path;
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path + name;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Only bytes that are not a sound container are set aside: a frame or
// header that is wrong, or a stamp that does not match the bytes it covers
// (every write of ours stamps the file as it replaces it). A file that
// could not be read this time (no memory, a read error, a lock) may be
// whole.
bool ContentIsDamaged(unsigned short error)
{
    return error == qnerr::StorageFormat || error == qnerr::ZipNotABlock || error == qnerr::StorageStamp;
}

// Which file a path names and when its content last changed, as the disk
// keeps it.
struct FileFacts {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec changed {};
    bool operator==(const FileFacts& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

bool FactsOf(const std::string& path, FileFacts& facts)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    facts.dev = st.st_dev;
    facts.ino = st.st_ino;
    facts.size = st.st_size;
    facts.changed = st.st_mtim;
    return true;
}

// The container at path opened and its stamp judged: 0 when sound, else
// why not.
unsigned short Judge(CQNF_Storage& storage, const std::string& path, unsigned short mode)
{
    if (!storage.Open(CQNF_String(path.c_str()), mode))
        return storage.GetError() ? storage.GetError() : qnerr::FileNotOpened;
    if (storage.CheckMD5())
        return 0;
    const unsigned short error = storage.GetError();
    storage.Close();
    return error;
}

enum class Aside { Kept, Changed, Failed };

// Keeps the damaged configuration at path aside, but only the file judged
// damaged: it is judged again while its writers' lock is held (every
// writer of a container takes it before it replaces the file), and moved
// only when the disk shows the same file, unchanged, before and after that
// judgement. A file another run put there in the meantime is left as it
// is (Changed: the caller opens it again).
Aside KeepAsideIfStillDamaged(const std::string& path, qntKEPTASIDE& kept)
{
    CQNF_FileLock lock;
    if (!lock.Lock(path))
        return Aside::Changed;
    FileFacts before, after;
    if (!FactsOf(path, before))
        return Aside::Changed;
    CQNF_Storage judge;
    const unsigned short error = Judge(judge, path, qnstorage::kOpenReadOnly);
    judge.Close();
    if (!FactsOf(path, after) || !(after == before) || error == 0)
        return Aside::Changed;
    if (!ContentIsDamaged(error))
        return Aside::Failed;
    kept = qnKeepDamagedAside(path);
    if (kept.path.empty())
        return Aside::Failed;
    // The copy holds the judged file, unless a writer that takes no lock
    // replaced it in the instant before the move: that file goes back
    // where it was, unless a file is there again (nothing is replaced).
    FileFacts moved;
    if (!kept.alreadyKept && !(FactsOf(kept.path, moved) && moved.dev == before.dev && moved.ino == before.ino)) {
        if (::link(kept.path.c_str(), path.c_str()) == 0)
            ::unlink(kept.path.c_str());
        kept = qntKEPTASIDE{};
        return Aside::Changed;
    }
    return Aside::Kept;
}

}  // namespace

bool CQNF_8BFPluginVirtual::ConfStorage_Open(const char* name)
{
    ResetError();
    m_bConfOpen = 0;
    if (!name || m_Folder.path.empty()) {
        SetError(qnerr::BadArgument);
        return false;
    }
    const std::string path = PathInFolder(m_Folder, name);
    if (const std::string refusal = qnOwnFileRefusal(path).Line(); !refusal.empty()) {
        std::fprintf(stderr, "Tessolo: %s; preferences and window places are not kept in this run\n",
                     qnShownLine(refusal).c_str());
        if (m_pConfStorage)
            m_pConfStorage->Close();
        SetError(qnerr::FileAccess);
        return false;
    }
    if (!m_pConfStorage)
        m_pConfStorage = new CQNF_Storage;
    // A file that exists but cannot be used is kept aside under ".bad" (a
    // few numbered copies at most, each bytes kept once: core/KeptAside.h)
    // rather than truncated, so nothing is lost. A damaged header and a
    // stamp that does not match are one: settings whose bytes are not as
    // their last writer left them.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Reopening closes (and stamps) the container opened by the last
        // Start.
        unsigned short error = 0;
        if (m_pConfStorage->Open(name, &m_Folder, qnstorage::kOpenUpdate)) {
            if (m_pConfStorage->CheckMD5()) {
                m_bConfOpen = 1;
                return true;
            }
            error = m_pConfStorage->GetError();
            // Nothing was changed: closing writes nothing.
            m_pConfStorage->Close();
        } else {
            error = m_pConfStorage->GetError();
        }
        // Create only what is missing.
        if (!Exists(path))
            break;
        // A file that could not be opened or read (read-only, say) is left
        // alone: the run goes on with the defaults and writes none of them.
        if (!ContentIsDamaged(error)) {
            SetError(error);
            return false;
        }
        qntKEPTASIDE aside;
        const Aside kept = KeepAsideIfStillDamaged(path, aside);
        if (kept == Aside::Failed) {
            SetError(error);
            return false;
        }
        if (kept == Aside::Changed)
            continue;
        // The user's settings are in the copy; say where it went.
        std::fprintf(stderr, "Tessolo: %s\n",
                     qnShownLine(path + " is damaged; it was " + qnKeptAsideWords(aside) + " and a new one begun").c_str());
        break;
    }
    // A file another run began meanwhile is opened, not replaced.
    if (Exists(path)) {
        if (m_pConfStorage->Open(name, &m_Folder, qnstorage::kOpenUpdate) && m_pConfStorage->CheckMD5()) {
            m_bConfOpen = 1;
            return true;
        }
        SetError(m_pConfStorage->GetError() ? m_pConfStorage->GetError() : qnerr::FileNotOpened);
        m_pConfStorage->Close();
        return false;
    }
    if (!m_pConfStorage->Open(name, &m_Folder, qnstorage::kOpenCreate)) {
        SetError(m_pConfStorage->GetError());
        return false;
    }
    m_bConfOpen = 1;
    return true;
}

bool CQNF_8BFPluginVirtual::ConfFile_Read(CQNF_Mem* block, const char* name, const char*)
{
    ResetError();
    if (!block || !name) {
        SetError(qnerr::BadArgument);
        return false;
    }
    CQNF_StdFile file;
    if (!file.Open(CQNF_String(name), &m_Folder, 1)) {
        SetError(file.GetError());
        return false;
    }
    const int64_t length = file.GetLength();
    if (length < 0) {
        SetError(file.GetError());
        return false;
    }
    if (length == 0) {
        block->free();
        return true;
    }
    // The blobs kept here are settings blocks ("last.data"), some 40 MB at
    // their largest; a file far beyond is refused before it is read.
    // Such a file cannot be a blob of ours: it does not read.
    constexpr int64_t kMaxBlobBytes = int64_t(64) << 20;
    if (length > kMaxBlobBytes) {
        SetError(qnerr::FileRead);
        return false;
    }
    if (!block->Resize(static_cast<uint64_t>(length))) {
        SetError(block->GetError() ? block->GetError() : qnerr::NoMemory);
        return false;
    }
    if (file.Read(block->GetPtr(), static_cast<uint32_t>(length)) != length) {
        SetError(file.GetError() ? file.GetError() : qnerr::FileRead);
        return false;
    }
    return true;
}

bool CQNF_8BFPluginVirtual::ConfFile_Write(const void* data, uint32_t size, const char* name, const char*)
{
    ResetError();
    m_ConfRefusal.clear();
    const std::string_view n = name ? name : "";
    if ((!data && size > 0) || n.empty() || n == "." || n == ".." || n.find('/') != n.npos ||
        m_Folder.path.empty()) {
        SetError(qnerr::BadArgument);
        return false;
    }
    const std::string path = PathInFolder(m_Folder, name);
    if (std::string refusal = qnOwnFileRefusal(path).Line(); !refusal.empty()) {
        m_ConfRefusal = std::move(refusal);
        SetError(qnerr::FileAccess);
        return false;
    }
    // The new content replaces the old file only when it is complete: a full
    // disk never costs the last good settings.
    const unsigned short error = qnReplaceFile(path, data, size, QnWrite::OwnFile);
    if (error) {
        // The reason, in the words every program gives it ("the folder is
        // on a read-only file system"), not a guess at one.
        m_ConfRefusal = qnFileFailure(path, true, error);
        SetError(error);
        return false;
    }
    return true;
}

bool CQNF_8BFPluginVirtual::ConfFile_Write(const CQNF_Mem* block, const char* name, const char* unused)
{
    if (!block) {
        SetError(qnerr::BadArgument);
        return false;
    }
    return ConfFile_Write(block->GetPtr(), block->GetSize(), name, unused);
}
