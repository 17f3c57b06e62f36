#pragma once
// What a libpq connection string says, read without connecting: whether it
// holds a password, which database it reaches, and where that is for messages.

#include <string>

namespace tessel {

// True when the libpq connection string `connInfo` (keyword or URI form) sets
// a password. False also when the string cannot be parsed.
bool ConnInfoHasPassword(const std::string& connInfo);

// True when the connection strings `a` and `b` (keyword or URI form) reach
// one database: the same service, host, host address, port, database and
// server options (a search_path there chooses other tables). A keyword left
// out counts as libpq's default for it (its environment variable, else its
// built-in value; the database defaults to the user), so order, quoting, the
// form of the string and keywords that choose no database (user name,
// timeouts, SSL) make no difference. False when either cannot be parsed.
bool ConnInfoSameDatabase(const std::string& a, const std::string& b);

// "postgresql:" and the database, host, port and user of `connInfo`, for
// messages; never a password or any other setting.
std::string ConnInfoLocation(const std::string& connInfo);

}  // namespace tessel
