// Fuzz targets of the readers of outside input: each takes arbitrary bytes and must end
// without a crash, a sanitizer report, a hang or unbounded memory. A fatal message of
// the program (RunEnd) is a normal outcome.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zent::fuzz {

// Command lines through the tokenizer and the interpreter, then the first input check.
int commands(const std::uint8_t* data, std::size_t size);
// A layout (up to the first line end) parsed, used to write values, and used to read the
// rest of the input as records.
int layout(const std::uint8_t* data, std::size_t size);
// A reflection file read with a user layout (the first line of the input).
int reflections(const std::uint8_t* data, std::size_t size);
// A map file read back.
int mapfile(const std::uint8_t* data, std::size_t size);
// A PDB model read and typed.
int pdb(const std::uint8_t* data, std::size_t size);
// An MTZ file's bytes through the structured reader: its header checks, gemmi's parser
// and the choice of columns (with a phase column when the size is odd).
int mtz(const std::uint8_t* data, std::size_t size);
// A structure-factor mmCIF file's bytes through the structured reader and its header.
int mmcif_hkl(const std::uint8_t* data, std::size_t size);
// A coordinate file (mmCIF or PDB, plain or compressed) read as the model and typed.
int mmcif_model(const std::uint8_t* data, std::size_t size);

}  // namespace zent::fuzz
