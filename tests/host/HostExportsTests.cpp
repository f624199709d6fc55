// What the built plug-in binaries offer a host's dynamic linker. A host that loads
// plug-ins with RTLD_GLOBAL, or two builds of the plug-in in one process, must never bind
// one binary's code or resources to the other's: each binary exports its format's entry
// points and nothing else.
#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace
{
    struct DynamicSymbols
    {
        // Stays false until a dynamic symbol table is found, which tells a file that could not be
        // read from one that exports nothing.
        bool readable = false;
        std::set<std::string> defined;
        // Holds a kind for each name in `defined`, so looking one up with at() cannot throw.
        std::map<std::string, std::string> kinds; // "ifunc", "function", "data" or "other"
    };

    template <typename T>
    bool readAt (const juce::MemoryBlock& file, juce::uint64 offset, T& out)
    {
        // Subtracting from the size, not adding to the offset, keeps a huge offset from wrapping
        // round. In a 100-byte file, a 4-byte read at 98 fails because only 2 bytes remain.
        if (offset > file.getSize() || file.getSize() - offset < sizeof (T))
            return false;

        std::memcpy (&out, static_cast<const char*> (file.getData()) + offset, sizeof (T));
        return true;
    }

    // The symbols a shared object defines in its dynamic symbol table, read from the ELF
    // file itself (64-bit, little-endian, as built here).
    DynamicSymbols readDynamicSymbols (const juce::File& binary)
    {
        DynamicSymbols result;
        juce::MemoryBlock file;

        if (! binary.loadFileAsData (file))
            return result;

        Elf64_Ehdr header {};

        // The entry size must match because section() steps through the headers by sizeof
        // (Elf64_Shdr).
        if (! readAt (file, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof (Elf64_Shdr))
            return result;

        auto section = [&] (juce::uint64 index, Elf64_Shdr& out)
        { return readAt (file, header.e_shoff + index * sizeof (Elf64_Shdr), out); };

        for (juce::uint64 i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr symbols {}, names {};

            // A dynamic symbol table's sh_link is the index of the section that holds its names.
            if (! section (i, symbols) || symbols.sh_type != SHT_DYNSYM || ! section (symbols.sh_link, names))
                continue;

            result.readable = true;

            // A partial entry at the end is not read: with 24-byte symbols, a size of 50 gives
            // entries at 0 and 24.
            for (juce::uint64 offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size; offset += sizeof (Elf64_Sym))
            {
                Elf64_Sym symbol {};

                // Drops the names gathered so far too, so a truncated table counts as unreadable,
                // not as a short list.
                if (! readAt (file, symbols.sh_offset + offset, symbol))
                    return {};

                const auto binding = ELF64_ST_BIND (symbol.st_info);

                // Undefined symbols are imports and local ones are invisible to other binaries.
                // Weak symbols pass this test and count as exports, since the dynamic linker can
                // bind to them as well.
                if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL || symbol.st_name == 0
                    || symbol.st_name >= names.sh_size)
                    continue;

                const auto* start = static_cast<const char*> (file.getData()) + names.sh_offset + symbol.st_name;
                const std::string name (start, strnlen (start, (size_t) (names.sh_size - symbol.st_name)));
                result.defined.insert (name);

                const auto type = ELF64_ST_TYPE (symbol.st_info);
                result.kinds[name] = type == STT_GNU_IFUNC ? "ifunc" : type == STT_FUNC ? "function" : type == STT_OBJECT ? "data" : "other";
            }
        }

        return result;
    }

    // Checks both directions: each entry point must be there, and no other name may be. The
    // assertions return from this helper only, not from the calling test.
    void expectOnlyExports (const juce::File& binary, const std::set<std::string>& entryPoints)
    {
        SCOPED_TRACE (binary.getFullPathName().toStdString());
        ASSERT_TRUE (binary.existsAsFile());

        const auto symbols = readDynamicSymbols (binary);
        ASSERT_TRUE (symbols.readable) << "no dynamic symbol table";

        for (const auto& name : entryPoints)
            EXPECT_EQ (symbols.defined.count (name), 1u) << "entry point missing: " << name;

        std::string extra;
        int numExtra = 0;

        for (const auto& name : symbols.defined)
        {
            if (entryPoints.count (name) != 0)
                continue;

            // The count goes on past 25 while the list stops, so 40 extra symbols report 40 and
            // name the first 25 in sorted order.
            if (++numExtra <= 25)
                extra += "\n  " + name + " (" + symbols.kinds.at (name) + ")";
        }

        EXPECT_EQ (numExtra, 0) << "symbols exported beyond the entry points:" << extra;
    }
} // namespace

TEST (PluginBinaries, Vst3ExportsOnlyItsEntryPoints)
{
    expectOnlyExports (juce::File (MIRELLUX_VST3_BINARY), { "GetPluginFactory", "ModuleEntry", "ModuleExit" });
}

// One entry point serves the plug-in itself, the other its user interface.
TEST (PluginBinaries, Lv2ExportsOnlyItsDescriptors)
{
    expectOnlyExports (juce::File (MIRELLUX_LV2_BINARY), { "lv2_descriptor", "lv2ui_descriptor" });
}
