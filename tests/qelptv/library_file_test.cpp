// The library file itself: what it exports, what it needs at load time, and
// its version record.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "qelptv/qelptv.h"

namespace {

// needed keeps DT_NEEDED names in table order, duplicates included; exported is a sorted set, so
// comparing it with an expected set checks content only.
struct DynamicInfo {
  std::vector<std::string> needed;
  std::set<std::string> exported;
};

// Reads the dynamic section and the dynamic symbol table of a 64-bit ELF file.
bool ReadDynamicInfo(const std::string& path, DynamicInfo* info) {
  std::ifstream f(path, std::ios::binary);
  // If the file cannot be opened this is empty and the size check below returns false.
  const std::vector<char> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, file.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return false;
  // The whole section header table must lie inside the file before it is copied out.
  if (eh.e_shoff + size_t(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size()) return false;
  std::vector<Elf64_Shdr> sh(eh.e_shnum);
  std::memcpy(sh.data(), file.data() + eh.e_shoff, sh.size() * sizeof(Elf64_Shdr));
  // Returns an empty name when the offset lies past the file; otherwise reads up to the NUL
  // terminator.
  auto str = [&](const Elf64_Shdr& strtab, size_t off) -> std::string {
    if (strtab.sh_offset + off >= file.size()) return {};
    return std::string(file.data() + strtab.sh_offset + off);
  };
  for (const Elf64_Shdr& s : sh) {
    // Sections whose data run past the file, or whose sh_link is not a valid section index, are
    // skipped; for the dynamic section and the dynamic symbol table, sh_link names their string
    // table.
    if (s.sh_offset + s.sh_size > file.size() || s.sh_link >= sh.size()) continue;
    const Elf64_Shdr& strtab = sh[s.sh_link];
    if (s.sh_type == SHT_DYNAMIC) {
      // Only whole entries are read, and entries after DT_NULL are scanned too; only DT_NEEDED
      // tags count.
      for (size_t i = 0; i + sizeof(Elf64_Dyn) <= s.sh_size; i += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, file.data() + s.sh_offset + i, sizeof d);
        if (d.d_tag == DT_NEEDED) info->needed.push_back(str(strtab, d.d_un.d_val));
      }
    } else if (s.sh_type == SHT_DYNSYM) {
      for (size_t i = 0; i + sizeof(Elf64_Sym) <= s.sh_size; i += sizeof(Elf64_Sym)) {
        Elf64_Sym sym;
        std::memcpy(&sym, file.data() + s.sh_offset + i, sizeof sym);
        const int bind = ELF64_ST_BIND(sym.st_info);
        // Undefined entries are imports, including the null symbol at index 0, so they are
        // skipped; locals and non-default visibility are not counted as exports.
        if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) &&
            ELF64_ST_VISIBILITY(sym.st_other) == STV_DEFAULT)
          info->exported.insert(str(strtab, sym.st_name));
      }
    }
  }
  return true;
}

TEST(LibraryFile, ExportsExactlyItsFunctions) {
  DynamicInfo info;
  ASSERT_TRUE(ReadDynamicInfo(QELPTV_FILE, &info)) << QELPTV_FILE;
  // Exact set equality: any extra or absent export fails.
  EXPECT_EQ(info.exported, (std::set<std::string>{"ResizeBitmap32", "ResizeBitmap32WithMasterAlpha",
                                                  "ResizeBitmap32Ex", "LibVersion"}));
}

TEST(LibraryFile, NeedsOnlyTheCppRuntimeAndHighway) {
  DynamicInfo info;
  ASSERT_TRUE(ReadDynamicInfo(QELPTV_FILE, &info));
  const std::set<std::string> allowed = {"libhwy.so.1", "libstdc++.so.6", "libm.so.6", "libgcc_s.so.1",
                                         "libc.so.6"};
  for (const std::string& lib : info.needed) {
    // The sanitizer runtimes come with the checking build only.
    if (lib.rfind("libasan.so", 0) == 0 || lib.rfind("libubsan.so", 0) == 0) continue;
    EXPECT_TRUE(allowed.count(lib)) << "unexpected dependency " << lib;
  }
  // Guards against the loop passing vacuously when no dynamic section was read.
  EXPECT_FALSE(info.needed.empty());
}

TEST(LibraryFile, VersionRecord) {
  const QelLibVersionRecord* v = LibVersion();
  ASSERT_NE(v, nullptr);
  // Each call returns the same record.
  EXPECT_EQ(v, LibVersion());
  EXPECT_EQ(v->major, 0);
  EXPECT_EQ(v->minor, 0);
  EXPECT_EQ(v->build, 1);
  EXPECT_STREQ(v->name, "QEL pictavo");
  EXPECT_STREQ(v->version, "0.0.1");
  EXPECT_STREQ(v->subVersion, "0.0");
  EXPECT_STREQ(v->buildDate, "__DATE__");
  EXPECT_STREQ(v->callingConvention, "__STDCALL");
}

}  // namespace
