// One library file read for its judge: its bytes, read with every read
// bounds-checked, and the tables by which the loader finds its symbols.
// Shared by the judge (core/LibraryFile.cpp) and the symbol lookup
// (core/LibrarySymbols.cpp) alone.
#pragma once

#include "core/LibraryElf.h"
#include "core/LibraryFile.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <unistd.h>

namespace qnlibrary {

// [at, at + n) within [0, size), without wrapping.
inline bool Within(uint64_t at, uint64_t n, uint64_t size) { return at <= size && n <= size - at; }

// a + b * c, false when it does not fit in 64 bits.
inline bool Sum(uint64_t a, uint64_t b, uint64_t c, uint64_t& sum)
{
    uint64_t product = 0;
    return !__builtin_mul_overflow(b, c, &product) && !__builtin_add_overflow(a, product, &sum);
}

// One file being judged: its size, how it is read, and its loaded
// segments, by which an address of the running library is found in the
// file. The first read that fails is kept: the file is then refused for
// it, whatever the part that read it would have concluded.
struct Library {
    int fd;
    uint64_t size;
    const qnLibraryRead* reader = nullptr;
    std::vector<Phdr> loads;
    bool failed = false;
    int error = 0;  // of the read that failed; 0: the file ended first

    bool Read(uint64_t at, void* into, size_t n)
    {
        auto* p = static_cast<unsigned char*>(into);
        while (n > 0 && !failed) {
            errno = 0;
            const ssize_t got = reader && *reader ? (*reader)(fd, p, n, off_t(at)) : ::pread(fd, p, n, off_t(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                failed = true;
                error = got < 0 ? errno : 0;
                break;
            }
            p += got;
            at += uint64_t(got);
            n -= size_t(got);
        }
        return !failed;
    }

    // The file offset of the n bytes at address addr, all inside the part
    // of one segment the file holds; false when they are not.
    bool Offset(uint64_t addr, uint64_t n, uint64_t& at) const
    {
        for (const Phdr& p : loads)
            if (addr >= p.p_vaddr && Within(addr - p.p_vaddr, n, p.p_filesz)) {
                at = p.p_offset + (addr - p.p_vaddr);
                return true;
            }
        return false;
    }

    // Whether the n bytes at file offset at are all inside one loaded part.
    bool Mapped(uint64_t at, uint64_t n) const
    {
        for (const Phdr& p : loads)
            if (at >= p.p_offset && Within(at - p.p_offset, n, p.p_filesz))
                return true;
        return false;
    }

    // A string table of n bytes at offset at: begins and ends with a NUL,
    // as every table the linker writes does.
    bool StringTable(uint64_t at, uint64_t n)
    {
        unsigned char first = 1, last = 1;
        return n > 0 && Within(at, n, size) && Read(at, &first, 1) && Read(at + n - 1, &last, 1) && first == 0 &&
               last == 0;
    }
};

// Where the dynamic table places the tables by which the loader finds a
// symbol: its names, the symbols, and one of the two kinds of hash table
// (0: not there).
struct SymbolTables {
    uint64_t strings = 0, stringBytes = 0, symbols = 0, gnuHash = 0, hash = 0;
};

// The dynamic table, by which the loader finds the library's symbols,
// names and relocations: it must end, and each table it names must lie in
// the file, in the segment that holds it. program: the library is typed as
// a program.
bool DynamicHolds(Library& lib, const Phdr& dynamic, bool& program, SymbolTables& tables);

// Whether the library defines name, looked up from its bytes as the
// loader looks it up.
bool Defines(Library& lib, const SymbolTables& tables, const char* name);

}  // namespace qnlibrary
