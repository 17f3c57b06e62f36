// The SQL text the server is sent: "?" marks rewritten as $1..$n, LIKE given
// no escape character, and what kind of statement a text is.
#include "platform/db/postgres_sql_text.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <vector>

namespace tessel {

namespace {

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool SameWord(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

constexpr std::string_view kSpace = " \t\n\r";
constexpr std::string_view kSpaceOrOpening = " \t\n\r(";

// The first word of `sql` after any characters of `skipped`; *end gets the
// position just after it.
std::string_view FirstWord(std::string_view sql, std::string_view skipped, size_t* end) {
  size_t begin = 0;
  while (begin < sql.size() && skipped.find(sql[begin]) != std::string_view::npos) ++begin;
  *end = begin;
  while (*end < sql.size() && IsWordChar(sql[*end])) ++*end;
  return sql.substr(begin, *end - begin);
}

// Words that end the pattern of a LIKE: what follows belongs to the
// surrounding statement.
bool EndsLikePattern(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "AND",  "OR",   "ORDER", "GROUP", "HAVING", "LIMIT",   "OFFSET", "UNION",   "INTERSECT", "EXCEPT", "THEN",
      "WHEN", "ELSE", "END",   "FROM",  "WHERE",  "AS",      "ON",     "JOIN",    "INNER",     "LEFT",   "RIGHT",
      "FULL", "CROSS", "USING", "INTO", "WINDOW", "RETURNING", "FOR",  "IS",      "NOT",       "LIKE",   "ILIKE"};
  for (std::string_view end : kWords) {
    if (SameWord(word, end)) return true;
  }
  return false;
}

}  // namespace

std::string PostgresSqlText(std::string_view sql, int* paramCount) {
  std::string out;
  out.reserve(sql.size() + 16);
  int count = 0;
  int depth = 0;
  size_t codeEnd = 0;          // out position just after the last code character
  std::vector<int> likeDepths;  // LIKEs whose pattern has not ended yet
  bool afterLike = false;       // the pattern of the innermost LIKE has not begun

  auto endLike = [&] {
    out.insert(codeEnd, " ESCAPE ''");
    codeEnd += 10;
    likeDepths.pop_back();
  };
  auto code = [&](std::string_view text) {
    out += text;
    codeEnd = out.size();
    afterLike = false;
  };

  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      // A quoted text or name: copied whole; a doubled quote stays inside.
      size_t end = i + 1;
      while (end < sql.size()) {
        if (sql[end] == c) {
          if (end + 1 < sql.size() && sql[end + 1] == c) {
            end += 2;
            continue;
          }
          break;
        }
        ++end;
      }
      end = end < sql.size() ? end + 1 : end;
      code(sql.substr(i, end - i));
      i = end;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      out += sql.substr(i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      out += sql.substr(i, stop - i);
      i = stop;
    } else if (c == '?') {
      code("$" + std::to_string(++count));
      ++i;
    } else if (IsWordChar(c)) {
      size_t end = i;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      const std::string_view word = sql.substr(i, end - i);
      if (!likeDepths.empty() && likeDepths.back() == depth && !afterLike) {
        if (SameWord(word, "ESCAPE")) {
          likeDepths.pop_back();  // the statement chose its own escape
        } else if (EndsLikePattern(word)) {
          endLike();
        }
      }
      code(word);
      if (SameWord(word, "LIKE") || SameWord(word, "ILIKE")) {
        likeDepths.push_back(depth);
        afterLike = true;
      }
      i = end;
    } else if (c == '(') {
      code("(");
      ++depth;
      ++i;
    } else if (c == ')' || c == ',' || c == ';') {
      const int closes = c == ')' ? depth - 1 : depth;
      while (!likeDepths.empty() && likeDepths.back() > closes) endLike();
      if (c != ')' && !likeDepths.empty() && likeDepths.back() == depth && !afterLike) endLike();
      code(std::string_view(&sql[i], 1));
      if (c == ')') --depth;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      out += c;
      ++i;
    } else {
      code(std::string_view(&sql[i], 1));
      ++i;
    }
  }
  while (!likeDepths.empty()) endLike();
  *paramCount = count;
  return out;
}

bool IsPreparable(std::string_view sql) {
  size_t end = 0;
  const std::string_view word = FirstWord(sql, kSpaceOrOpening, &end);
  for (std::string_view kind : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"}) {
    if (SameWord(word, kind)) return true;
  }
  return false;
}

bool IsReadOnlyStatement(std::string_view sql) {
  size_t end = 0;
  if (!SameWord(FirstWord(sql, kSpaceOrOpening, &end), "SELECT")) return false;
  // FOR UPDATE / FOR SHARE lock rows: not to be done early.
  for (size_t at = sql.find_first_of("Ff", end); at != std::string_view::npos; at = sql.find_first_of("Ff", at + 1)) {
    if (at > 0 && IsWordChar(sql[at - 1])) continue;
    if (at + 3 <= sql.size() && SameWord(sql.substr(at, 3), "FOR") && (at + 3 == sql.size() || !IsWordChar(sql[at + 3]))) {
      return false;
    }
  }
  return true;
}

bool IsUpdate(std::string_view sql) {
  size_t end = 0;
  return SameWord(FirstWord(sql, kSpace, &end), "UPDATE");
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
