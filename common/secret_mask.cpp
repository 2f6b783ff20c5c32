/*
 * Copies a log line with the values of password-like keys replaced by kSecretMask. MaskSecrets
 * scans left to right and recognises a key, either quoted or as a bare word. The value is replaced
 * only when the key is followed by ':' (or '=' for a bare key) and matches one of the three names,
 * ignoring case. The value, quoted or bare, is then skipped and the mask written in its place,
 * while all other text is copied unchanged.
 */
#include "secret_mask.h"

#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 3> kSecretKeys = {"password", "passphrase", "ap_pass"};

bool IsSecretKey(std::string_view key) {
  for (std::string_view secret : kSecretKeys) {
    if (key.size() != secret.size()) continue;
    bool same = true;
    // Only the key is lower-cased; the listed names are already lower case, so "PassWord" matches.
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) == secret[i];
    if (same) return true;
  }
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// End of the quoted text opening at `open` (the index after its closing
// quote), or the end of the text when it is never closed.
size_t QuotedEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    // A backslash skips the next character, so an escaped quote does not end the text.
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == text[open]) {
      return i + 1;
    }
  }
  return text.size();
}

// End of an unquoted value: up to a separator of JSON or of a key=value list.
size_t BareEnd(std::string_view text, size_t at) {
  while (at < text.size() && !IsBlank(text[at]) && text[at] != ',' && text[at] != '}' &&
         text[at] != ']' && text[at] != ';' && text[at] != '&')
    ++at;
  return at;
}

bool IsKeyChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::string MaskSecrets(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  size_t i = 0;
  while (i < line.size()) {
    // A key: quoted ("password") or bare (password) at a word start.
    size_t key_begin = i, key_end = i;
    std::string_view key;
    if (line[i] == '"') {
      key_end = QuotedEnd(line, i);
      key = line.substr(i + 1, key_end > i + 1 ? key_end - i - 2 : 0);
    } else if (IsKeyChar(line[i]) && (i == 0 || !IsKeyChar(line[i - 1]))) {
      while (key_end < line.size() && IsKeyChar(line[key_end])) ++key_end;
      key = line.substr(i, key_end - i);
    } else {
      out.push_back(line[i++]);
      continue;
    }
    size_t sep = SkipBlanks(line, key_end);
    const bool quoted_key = line[key_begin] == '"';
    // Quoted keys pair only with ':' as in JSON. Bare keys also pair with '=', as in password=abc.
    const bool is_pair = sep < line.size() && (line[sep] == ':' || (!quoted_key && line[sep] == '='));
    if (!is_pair || !IsSecretKey(key)) {
      out.append(line.substr(key_begin, key_end - key_begin));
      i = key_end;
      continue;
    }
    const size_t value = SkipBlanks(line, sep + 1);
    out.append(line.substr(key_begin, value - key_begin));
    if (value < line.size() && (line[value] == '"' || line[value] == '\'')) {
      const size_t end = QuotedEnd(line, value);
      // An unclosed quote runs to the line's end, and the mask is written without a closing quote:
      // password='abc gives password=' followed by the mask.
      const bool closed = end > value + 1 && line[end - 1] == line[value];
      out.push_back(line[value]);
      out.append(kSecretMask);
      if (closed) out.push_back(line[value]);
      i = end;
    } else {
      const size_t end = BareEnd(line, value);
      // An empty bare value (password=,) gets no mask, and the separator is copied on the next
      // pass.
      if (end > value) out.append(kSecretMask);
      i = end;
    }
  }
  return out;
}
