#include "driver/core/input_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace zent {

namespace {

// No input of the program comes near this once inflated; a stream that claims more is
// damaged or hostile, and is refused before it takes the memory.
constexpr std::size_t kMaxInflated = std::size_t{1} << 30;

[[noreturn]] void damaged(const std::string& why) {
  throw InputFileError{InputFileError::kCompression, why};
}

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
         static_cast<unsigned char>(bytes[1]) == 0x8b;
}

std::string gunzip(std::string_view bytes) {
  std::string out;
  z_stream z{};
  // 15 window bits, +16: a gzip header and trailer (with its CRC) around the deflate data.
  if (inflateInit2(&z, 15 + 16) != Z_OK) damaged("the decompressor cannot start");
  std::size_t pos = 0;
  char buf[65536];
  for (;;) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - pos, 1u << 30);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + pos));
    z.avail_in = static_cast<uInt>(chunk);
    int rc = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        const std::string msg = z.msg ? z.msg : "damaged compressed data";
        inflateEnd(&z);
        damaged("damaged compressed data (" + msg + ")");
      }
      out.append(buf, sizeof buf - z.avail_out);
      if (out.size() > kMaxInflated) {
        inflateEnd(&z);
        damaged("more than 1 GB once inflated");
      }
    } while (rc != Z_STREAM_END && (z.avail_out == 0 || z.avail_in > 0) && rc != Z_BUF_ERROR);
    pos += chunk - z.avail_in;
    if (rc == Z_STREAM_END) {
      // Another member may follow; zero bytes that pad a file out are no data.
      const std::string_view rest = bytes.substr(pos);
      if (is_gzip(rest)) {
        inflateReset(&z);
        continue;
      }
      const bool padding = std::all_of(rest.begin(), rest.end(), [](char c) { return c == 0; });
      inflateEnd(&z);
      if (!padding) damaged("data after the end of the compressed stream");
      return out;
    }
    if (pos >= bytes.size()) {
      inflateEnd(&z);
      damaged("the compressed data end early");
    }
  }
}

std::string read_stream(std::istream& in) {
  // Read in blocks up to the same bound as inflated data: a device that never ends
  // (/dev/urandom) is refused instead of filling the memory. A read error of the file
  // layer (EIO) surfaces as an exception of the stream buffer; it is the file's fault.
  std::string bytes;
  try {
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
      bytes.append(buf, static_cast<std::size_t>(in.gcount()));
      if (bytes.size() > kMaxInflated)
        throw InputFileError{InputFileError::kRead, "more than 1 GB, or without end"};
      if (!in) break;
    }
  } catch (const std::ios_base::failure& e) {
    throw InputFileError{InputFileError::kRead, std::string("read error (") + e.what() + ")"};
  }
  if (in.bad()) throw InputFileError{InputFileError::kRead, "read error"};
  return bytes;
}

std::string plain_content(std::string bytes) {
  if (is_gzip(bytes)) bytes = gunzip(bytes);
  // A text saved with a byte-order mark (UTF-8 EF BB BF) is the same text.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  return bytes;
}

std::string read_input_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw InputFileError{InputFileError::kOpen, "a folder, not a file"};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputFileError{InputFileError::kOpen, std::strerror(errno)};
  return plain_content(read_stream(in));
}

std::unique_ptr<std::istream> open_input(const std::string& path) {
  return std::make_unique<std::istringstream>(read_input_file(path));
}

}  // namespace zent
