/*
 * Reads and edits INI-style files of "[section]" headers and "key=value" lines, keeping untouched
 * lines, their line breaks and the file's encoding as they were. Each public call takes
 * g_profile_mutex and parses the whole file into a ProfileFile with ReadFile. It then finds a
 * section with FindSection and a key with FindKey. Writers re-encode the lines with Encode and
 * replace the file through WriteFile. Section and key names match after trimming blanks and case
 * folding. Nothing is cached between calls, so each call sees the file as it is on disk.
 */
#include "platform/profile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <glib.h>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "platform/text.h"

namespace platform {
namespace {

// Serializes reads and writes within this process only; other processes are not excluded.
std::mutex g_profile_mutex;

// Detected from the leading byte order mark on read and reproduced on write.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le };

// One line of the file: its text and the line break it ended with, so that
// lines we do not touch are written back exactly.
struct Line {
  std::string text;
  std::string eol;
};

struct ProfileFile {
  Encoding encoding = Encoding::kUtf8;
  std::vector<Line> lines;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Fold(std::string_view s) {
  // Case folding makes names that differ only in letter case compare equal.
  gchar* folded = g_utf8_casefold(s.data(), static_cast<gssize>(s.size()));
  std::string result(folded);
  g_free(folded);
  return result;
}

bool SameName(std::string_view a, std::string_view b) { return Fold(Trim(a)) == Fold(Trim(b)); }

// The whole file, or nothing with errno set (ENOENT for a missing file).
// Reading a folder fails here rather than inside a stream.
bool ReadBytes(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info{};
  // Any non-regular file, such as a folder or a device, is reported as EISDIR.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the read error is saved across it.
      const int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool ReadFile(const std::string& path, ProfileFile* file) {
  std::string bytes;
  if (!ReadBytes(path, &bytes)) return false;
  std::string text;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE) {
    file->encoding = Encoding::kUtf16Le;
    std::u16string wide;
    // Each byte pair after the mark is one little-endian UTF-16 unit.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    text = Utf16ToUtf8(wide);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    file->encoding = Encoding::kUtf8Bom;
    text = bytes.substr(3);
  } else {
    file->encoding = Encoding::kUtf8;
    text = std::move(bytes);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      file->lines.push_back({text.substr(start), ""});
      break;
    }
    // A CR LF pair counts as one break, and a lone CR or LF as one too. For "a\r\nb" this gives
    // {"a","\r\n"} and {"b",""}; a trailing break adds no empty last line.
    size_t eol_len = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    file->lines.push_back({text.substr(start, end - start), text.substr(end, eol_len)});
    start = end + eol_len;
  }
  return true;
}

std::string Encode(const ProfileFile& file) {
  std::string text;
  // Each line is joined with its own break, so an unchanged file encodes back to the same text.
  for (const Line& line : file.lines) text += line.text + line.eol;
  switch (file.encoding) {
    case Encoding::kUtf8: return text;
    case Encoding::kUtf8Bom: return "\xEF\xBB\xBF" + text;
    case Encoding::kUtf16Le: {
      std::string bytes = "\xFF\xFE";
      for (char16_t c : Utf8ToUtf16(text)) {
        // Low byte first, to match the little-endian mark.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
      }
      return bytes;
    }
  }
  return text;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes beside the file and renames, so a crash never leaves half a file.
// The new file gets the old one's mode, or owner-only for a new file.
bool WriteFile(const std::string& path, const ProfileFile& file) {
  mode_t mode = S_IRUSR | S_IWUSR;
  struct stat info{};
  if (stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  // The pid in the name keeps two processes writing the same file from sharing a temporary file;
  // the mutex covers threads.
  std::string temp = path + ".tmp" + std::to_string(getpid());
  // The file is created owner-only and given the saved mode only after every byte is written;
  // rename then replaces the old file in one step.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, Encode(file)) && fchmod(fd, mode) == 0;
  // A failing close can mean lost data, so the write fails too.
  if (close(fd) != 0 || !written) {
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// The section name of a "[name]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  // Without a closing bracket the rest of the line is the name; "[ ab ]" gives "ab".
  return Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
}

// Key and raw value of a "key=value" line.
bool SplitKeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
  // Only the first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  *key = Trim(line.substr(0, eq));
  *value = Trim(line.substr(eq + 1));
  return true;
}

// Index range [begin, end) of the lines inside the first matching section;
// begin is the header line. False when the section is missing.
bool FindSection(const ProfileFile& file, std::string_view section, size_t* begin, size_t* end) {
  for (size_t i = 0; i < file.lines.size(); ++i) {
    auto name = SectionName(file.lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    size_t j = i + 1;
    while (j < file.lines.size() && !SectionName(file.lines[j].text)) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

std::optional<size_t> FindKey(const ProfileFile& file, size_t begin, size_t end,
                              std::string_view key) {
  // Starts after the header line; lines without '=', such as comments, never match.
  for (size_t i = begin + 1; i < end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(file.lines[i].text, &k, &v) && SameName(k, key)) return i;
  }
  return std::nullopt;
}

std::string Unquote(std::string_view value) {
  // Only matching outer quotes are removed: 'x' gives x, while 'x" stays as written.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::optional<std::string> LookUp(std::string_view section, std::string_view key,
                                  const std::string& path) {
  ProfileFile file;
  size_t begin, end;
  if (!ReadFile(path, &file) || !FindSection(file, section, &begin, &end)) return std::nullopt;
  auto index = FindKey(file, begin, end, key);
  // A key with an empty value still counts as found.
  if (!index) return std::nullopt;
  std::string_view k, v;
  SplitKeyLine(file.lines[*index].text, &k, &v);
  return Unquote(v);
}

// The line break a new line should use: the file's own, else CR LF.
std::string FileEol(const ProfileFile& file) {
  for (const Line& line : file.lines)
    if (!line.eol.empty()) return line.eol;
  // CR LF is used when the file is empty or has only one line with no break.
  return "\r\n";
}

}  // namespace

std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view default_value, const std::string& path,
                             size_t buffer_chars) {
  std::optional<std::string> value;
  {
    // The lock covers only the file read; the result is shaped outside it.
    std::lock_guard lock(g_profile_mutex);
    value = LookUp(section, key, path);
  }
  std::string result;
  if (value) {
    result = std::move(*value);
  } else {
    // Leading blanks of a default stay; only trailing ones go.
    result = std::string(default_value);
    while (!result.empty() && IsBlank(result.back())) result.pop_back();
  }
  // A buffer_chars of zero yields an empty string; otherwise TruncateUtf8 gets one less, so a
  // buffer of 1 passes it 0.
  return buffer_chars == 0 ? std::string() : TruncateUtf8(result, buffer_chars - 1);
}

int GetProfileInt(std::string_view section, std::string_view key, int default_value,
                  const std::string& path) {
  std::optional<std::string> value;
  {
    std::lock_guard lock(g_profile_mutex);
    value = LookUp(section, key, path);
  }
  // An empty value also returns the default, but "abc" parses as 0 and "12abc" as 12.
  if (!value || value->empty()) return default_value;
  return static_cast<int>(std::strtol(value->c_str(), nullptr, 10));
}

bool WriteProfileString(std::string_view section, std::string_view key,
                        std::optional<std::string_view> value, const std::string& path) {
  std::lock_guard lock(g_profile_mutex);
  ProfileFile file;
  // A missing file starts empty; one that cannot be read is left alone.
  if (!ReadFile(path, &file) && errno != ENOENT) return false;
  const std::string eol = FileEol(file);
  // A null value means delete; the key is trimmed but the value is written as given.
  const std::string line = std::string(Trim(key)) + "=" + std::string(value.value_or(""));
  size_t begin, end;
  if (!FindSection(file, section, &begin, &end)) {
    // Deleting from a missing section changes nothing and succeeds without writing.
    if (!value) return true;
    // Gives an unterminated last line a break, so the new header starts a line of its own.
    if (!file.lines.empty() && file.lines.back().eol.empty()) file.lines.back().eol = eol;
    file.lines.push_back({"[" + std::string(Trim(section)) + "]", eol});
    file.lines.push_back({line, eol});
    return WriteFile(path, file);
  }
  if (auto index = FindKey(file, begin, end, key)) {
    if (!value)
      file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(*index));
    else
      file.lines[*index].text = line;
    return WriteFile(path, file);
  }
  if (!value) return true;
  // New keys go after the section's last non-blank line.
  size_t at = end;
  while (at > begin + 1 && Trim(file.lines[at - 1].text).empty()) --at;
  // The line before the insert point may be the file's last line without a break.
  if (file.lines[at - 1].eol.empty()) file.lines[at - 1].eol = eol;
  file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), {line, eol});
  return WriteFile(path, file);
}

ProfileFileState GetProfileFileState(const std::string& path) {
  std::lock_guard lock(g_profile_mutex);
  std::string bytes;
  // The whole file is read just to learn whether it can be read.
  if (ReadBytes(path, &bytes)) return ProfileFileState::kReadable;
  return errno == ENOENT ? ProfileFileState::kMissing : ProfileFileState::kUnreadable;
}

std::vector<std::string> GetProfileSectionNames(const std::string& path) {
  std::lock_guard lock(g_profile_mutex);
  ProfileFile file;
  std::vector<std::string> names;
  if (!ReadFile(path, &file)) return names;
  for (const Line& line : file.lines)
    if (auto name = SectionName(line.text)) names.emplace_back(*name);
  return names;
}

}  // namespace platform
