// Finding a symbol in a library from its bytes, as the system loader
// finds it, without mapping the library: every read is bounds-checked and
// every chain is limited, so a damaged table ends the search.
#include "core/LibraryRead.h"

#include <cstring>

#include <elf.h>

namespace qnlibrary {

namespace {

// Far more entries than any linker writes in a dynamic table; a table
// without its end within them is not one.
constexpr uint64_t kMostDynamicEntries = 4096;

}  // namespace

// The dynamic table, by which the loader finds the library's symbols,
// names and relocations: it must end, and each table it names must lie in
// the file, in the segment that holds it.
bool DynamicHolds(Library& lib, const Phdr& dynamic, bool& program, SymbolTables& tables)
{
    program = false;
    tables = SymbolTables{};
    if (!Within(dynamic.p_offset, dynamic.p_filesz, lib.size))
        return false;
    uint64_t count = dynamic.p_filesz / sizeof(Dyn);
    count = count < kMostDynamicEntries ? count : kMostDynamicEntries;
    std::vector<Dyn> entries(size_t(count), Dyn{});
    if (count == 0 || !lib.Read(dynamic.p_offset, entries.data(), entries.size() * sizeof(Dyn)))
        return false;
    uint64_t value[DT_NUM] = {};
    bool seen[DT_NUM] = {}, ended = false, hash = false;
    std::vector<uint64_t> names;  // offsets into the string table
    for (const Dyn& d : entries) {
        if (d.d_tag == DT_NULL) {
            ended = true;
            break;
        }
        if (d.d_tag == DT_NEEDED || d.d_tag == DT_SONAME || d.d_tag == DT_RPATH || d.d_tag == DT_RUNPATH)
            names.push_back(uint64_t(d.d_un.d_val));
        if (d.d_tag == DT_GNU_HASH) {
            hash = true;
            tables.gnuHash = uint64_t(d.d_un.d_ptr);
        }
        if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_PIE) != 0)
            program = true;
        if (d.d_tag >= 0 && d.d_tag < DT_NUM) {
            value[d.d_tag] = uint64_t(d.d_un.d_val);
            seen[d.d_tag] = true;
        }
    }
    if (!ended || !seen[DT_STRTAB] || !seen[DT_STRSZ] || !seen[DT_SYMTAB] || !(hash || seen[DT_HASH]))
        return false;
    uint64_t at = 0;
    if (!lib.Offset(value[DT_STRTAB], value[DT_STRSZ], at) || !lib.StringTable(at, value[DT_STRSZ]))
        return false;
    for (const uint64_t name : names)
        if (name >= value[DT_STRSZ])
            return false;
    if (!lib.Offset(value[DT_SYMTAB], 1, at))
        return false;
    // Each table given with its size.
    const struct {
        int table, bytes;
    } sized[] = {{DT_RELA, DT_RELASZ},
                 {DT_REL, DT_RELSZ},
                 {DT_JMPREL, DT_PLTRELSZ},
                 {DT_INIT_ARRAY, DT_INIT_ARRAYSZ},
                 {DT_FINI_ARRAY, DT_FINI_ARRAYSZ}};
    for (const auto& s : sized)
        if (seen[s.table] && value[s.bytes] > 0 && !lib.Offset(value[s.table], value[s.bytes], at))
            return false;
    tables.strings = value[DT_STRTAB];
    tables.stringBytes = value[DT_STRSZ];
    tables.symbols = value[DT_SYMTAB];
    tables.hash = seen[DT_HASH] ? value[DT_HASH] : 0;
    return true;
}

namespace {

// Far more symbols than any library holds: a chain longer is not one.
constexpr uint64_t kMostSymbols = uint64_t(1) << 24;

// Whether symbol i is one the loader gives for name: defined here, seen
// from outside, of that name.
bool SymbolIs(Library& lib, const SymbolTables& tables, uint64_t i, const char* name)
{
    Sym symbol{};
    uint64_t at = 0;
    if (!lib.Offset(tables.symbols + i * sizeof(Sym), sizeof(Sym), at) || !lib.Read(at, &symbol, sizeof symbol))
        return false;
    const unsigned char binding = ELF64_ST_BIND(symbol.st_info);
    if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL)
        return false;
    const size_t n = std::strlen(name) + 1;
    if (!Within(symbol.st_name, n, tables.stringBytes) || !lib.Offset(tables.strings + symbol.st_name, n, at))
        return false;
    std::vector<char> there(n, 1);
    return lib.Read(at, there.data(), n) && std::memcmp(there.data(), name, n) == 0;
}

// The 32-bit word at address addr, false when the loaded part holds none.
bool Word(Library& lib, uint64_t addr, uint32_t& word)
{
    uint64_t at = 0;
    return lib.Offset(addr, sizeof word, at) && lib.Read(at, &word, sizeof word);
}

}  // namespace

// Whether the library defines name, looked up from its bytes as the
// loader looks it up (dlsym), through the hash table it was linked with.
bool Defines(Library& lib, const SymbolTables& tables, const char* name)
{
    if (tables.gnuHash != 0) {
        uint32_t h = 5381;
        for (const char* c = name; *c; ++c)
            h = h * 33 + uint8_t(*c);
        uint32_t head[4];  // buckets, first symbol hashed, words of the filter, its shift
        for (int i = 0; i < 4; ++i)
            if (!Word(lib, tables.gnuHash + 4 * uint64_t(i), head[i]))
                return false;
        const uint64_t buckets = tables.gnuHash + 16 + uint64_t(head[2]) * sizeof(uintptr_t);
        uint32_t symbol = 0;
        if (head[0] == 0 || !Word(lib, buckets + 4 * uint64_t(h % head[0]), symbol) || symbol < head[1])
            return false;
        const uint64_t chains = buckets + 4 * uint64_t(head[0]);
        for (uint64_t i = symbol; i - symbol < kMostSymbols; ++i) {
            uint32_t chain = 0;
            if (!Word(lib, chains + 4 * (i - head[1]), chain))
                return false;
            if ((chain | 1) == (h | 1) && SymbolIs(lib, tables, i, name))
                return true;
            if ((chain & 1) != 0)
                return false;
        }
        return false;
    }
    if (tables.hash == 0)
        return false;
    uint32_t h = 0;
    for (const char* c = name; *c; ++c) {
        h = (h << 4) + uint8_t(*c);
        const uint32_t high = h & 0xf0000000u;
        h ^= high >> 24;
        h &= ~high;
    }
    uint32_t buckets = 0, chains = 0, symbol = 0;
    if (!Word(lib, tables.hash, buckets) || !Word(lib, tables.hash + 4, chains) || buckets == 0 ||
        !Word(lib, tables.hash + 8 + 4 * uint64_t(h % buckets), symbol))
        return false;
    for (uint64_t steps = 0; symbol != STN_UNDEF && symbol < chains && steps < kMostSymbols; ++steps) {
        if (SymbolIs(lib, tables, symbol, name))
            return true;
        if (!Word(lib, tables.hash + 8 + 4 * (uint64_t(buckets) + symbol), symbol))
            return false;
    }
    return false;
}

}  // namespace qnlibrary
