// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nsk::send {

// One URL with the text that goes with it as its comment.
struct TLink {
  std::string URL;
  std::string Comment;
};

// What is handed to the running program: one URL (AddURL) or a list of them with one
// common referer (AddURLList).
struct TURLRequest {
  bool List = false;  // AddURLList with every link, else AddURL with the first one
  std::string Referer;
  std::vector<TLink> Links;
};

// The service reads at most this many elements of one AddURLList array; longer lists go
// in several calls, each of which the program adds to the list it shows.
inline constexpr std::size_t kMaxListElements = 10000;

// Why a URL or a referer cannot be handed over (a line for the user), or empty when it can.
// The rule is the engine's: no control characters, no file name "." or "..", and a URL is
// not empty.
std::string URLProblem(std::string_view url);
std::string RefererProblem(std::string_view referer);

// The first problem of any URL or the referer of a request, or empty.
std::string RequestProblem(const TURLRequest& request);

// Comments are display text taken from pages: control characters (line breaks, tabs) and
// runs of white space become one space, and the ends are trimmed.
std::string CleanComment(std::string_view text);

// Takes out the links whose URL is refused; returns how many went.
std::size_t DropRefusedLinks(TURLRequest& request);

// The AddURLList arrays for a list: [referer, url1, comment1, url2, comment2, ...], each of
// at most maxElements elements, the links in their order. An empty list gives one array
// holding only the referer.
std::vector<std::vector<std::string>> ListArrays(const TURLRequest& request,
                                                 std::size_t maxElements = kMaxListElements);

}  // namespace nsk::send
