// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/pagelinks.h"

#include <gumbo.h>

#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/utf8.h"

namespace nsk {
namespace {

// Longest element text kept as a link's comment; a hostile page could nest its whole body
// in one link.
constexpr std::size_t kMaxLinkText = 64 * 1024;

// Every block gumbo allocates, freed together at the end. gumbo's own release of the tree
// recurses once per level and overflows the stack on deeply nested pages; this one does not.
class TParseMemory final {
 public:
  TParseMemory() = default;
  ~TParseMemory() {
    for (void* block : blocks_) std::free(block);
  }
  TParseMemory(const TParseMemory&) = delete;
  TParseMemory& operator=(const TParseMemory&) = delete;

  GumboOptions Options() {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Allocate;
    options.deallocator = &Release;
    options.userdata = this;
    // The errors are not used; keep only a few.
    options.max_errors = 16;
    return options;
  }

 private:
  static void* Allocate(void* self, size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) std::abort();  // gumbo has no way to report it
    static_cast<TParseMemory*>(self)->blocks_.insert(block);
    return block;
  }
  static void Release(void* self, void* block) {
    if (!block) return;
    static_cast<TParseMemory*>(self)->blocks_.erase(block);
    std::free(block);
  }

  std::unordered_set<void*> blocks_;
};

bool IsElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && UpperAscii(text.substr(0, prefix.size())) ==
                                             UpperAscii(prefix);
}

// Whether the text begins with a scheme and its ":" (letters, then letters, digits, "+",
// "-" or ".").
bool HasScheme(std::string_view text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text[0])) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return true;
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

// The link an href stands for; empty when it is skipped.
std::string LinkOf(std::string_view href, const std::string& base, bool secureHttp) {
  if (href.empty()) return {};
  if (StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "ftp://") ||
      (secureHttp && StartsWithNoCase(href, "https://")))
    return std::string(href);
  if (href.front() == '#' || HasScheme(href)) return {};
  if (href.front() == '/') href.remove_prefix(1);
  return base + std::string(href);
}

// The text of an element's subtree in document order, without recursion.
std::string TextOf(const GumboNode* element) {
  std::string text;
  std::vector<const GumboNode*> pending{element};
  while (!pending.empty() && text.size() < kMaxLinkText) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (IsElement(node)) {
      const GumboVector& children = node->v.element.children;
      for (unsigned i = children.length; i-- > 0;)
        pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    } else if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_CDATA ||
               node->type == GUMBO_NODE_WHITESPACE) {
      text += node->v.text.text;
    }
  }
  return std::string(Utf8Prefix(text, kMaxLinkText));
}

// Line breaks become blanks (the parser has already made every CR LF a single LF); blanks
// and other control characters go from both ends.
std::string CommentOf(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::size_t first = 0, last = out.size();
  while (first < last && blank(out[first])) ++first;
  while (last > first && blank(out[last - 1])) --last;
  return out.substr(first, last - first);
}

}  // namespace

TURLTriples ExtractPageLinks(std::string_view html, const std::string& referer,
                             bool secureHttp) {
  if (html.size() > kMaxPageBytes) html = html.substr(0, kMaxPageBytes);
  std::string base = referer;
  if (!base.empty() && base.back() != '/') base += '/';

  TParseMemory memory;
  const GumboOptions options = memory.Options();
  const GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());

  TURLTriples links;
  // Document order without recursion: children are pushed last first.
  std::vector<const GumboNode*> pending{output->document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (IsElement(node)) {
      children = &node->v.element.children;
      if (node->v.element.tag == GUMBO_TAG_A) {
        const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
        std::string link = href ? LinkOf(href->value, base, secureHttp) : std::string();
        if (!link.empty() && TripleURLAccepted(link, secureHttp))
          links.push_back({std::move(link), CommentOf(TextOf(node)), referer});
      }
    }
    if (children)
      for (unsigned i = children->length; i-- > 0;)
        pending.push_back(static_cast<const GumboNode*>(children->data[i]));
  }
  // The tree's memory goes with `memory`.
  return links;
}

}  // namespace nsk
