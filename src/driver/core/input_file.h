// Files from outside the program (commands, reflections, models, maps) read whole, with a
// gzip-compressed file inflated on the way: the archive and the data-reduction programs
// hand their files out compressed as often as plain. A compressed file is recognised by
// its first two bytes (the gzip magic 1F 8B), whatever its name.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <string_view>

namespace zent {

// Why a file could not be read: it does not open (missing, unreadable, a folder), the
// file layer fails while it is read (an I/O error, no end), or its compressed data are
// damaged. `why` says it in words, for the messages.
struct InputFileError {
  enum Kind { kOpen, kRead, kCompression } kind;
  std::string why;
};

// True when the bytes start like a gzip stream.
bool is_gzip(std::string_view bytes);

// The bytes of a gzip stream inflated (several members one after the other, as `cat a.gz
// b.gz` makes, are inflated in turn). Throws InputFileError (kCompression).
std::string gunzip(std::string_view bytes);

// The whole content of a file, inflated when it is compressed. Throws InputFileError.
std::string read_input_file(const std::string& path);

// The bytes of a stream to its end, as they stand (the readers' stream forms take the
// content of a file this way). Throws InputFileError (kRead).
std::string read_stream(std::istream& in);

// The bytes of a file as the readers see them: inflated when compressed, without a
// leading byte-order mark. Throws InputFileError (kCompression).
std::string plain_content(std::string bytes);

// The same content as a stream to read from.
std::unique_ptr<std::istream> open_input(const std::string& path);

}  // namespace zent
