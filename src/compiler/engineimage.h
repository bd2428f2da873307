// The engine program as a bound program carries it: only the part that
// runs, without debug information and symbol tables.
//
// Owns nothing global; works on the bytes of a program file in memory. An
// ELF program (64-bit, little-endian, as the engine is built) keeps all it
// needs to run inside the segments its program headers list. The section
// headers and the sections outside every segment (debug information, the
// symbol and string tables, comments) lie behind the last segment. Cutting
// the file at the end of its last segment and clearing the section-header
// fields of the ELF header leaves a program that the kernel and the dynamic
// loader run as before, with the program stamp (a constant inside a
// segment) where it was.
//
//   ELF header, 64 bytes       program header, 56 bytes each
//   0   "\x7f" "ELF"           0   type (4)      8   file offset (8)
//   4   class 2 (64-bit)       4   flags (4)     32  size in the file (8)
//   5   data 1 (little-endian)
//   32  program headers' offset (8)     40  section headers' offset (8)
//   54  program header size (2)         56  program header count (2)
//   58  section header size (2)         60  section header count (2)
//   62  section-name table index (2)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The length of IMAGE that the program needs to run: the end of its last
// segment (at least its headers). The whole length when IMAGE is not a
// 64-bit little-endian ELF file or its headers point outside it.
size_t runnableImageLength(const std::vector<uint8_t>& image);

// Cuts IMAGE to its runnable length and clears the section-header fields
// when that removes anything; anything else is left as it is.
void stripEngineImage(std::vector<uint8_t>* image);

// The size in bytes of the engine program at PATH once stripped; -1 when it
// cannot be read.
long long strippedEngineSize(const std::string& path);
