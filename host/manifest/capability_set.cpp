/*
 * Decides which windows may call the host and which files and addresses the services may reach.
 * The constructor turns the folders and settings into path rules and address patterns, which stay
 * unchanged afterwards; the checks only read them. File checks compare resolved paths with the
 * rules, deny first. Web checks bring the address into one normal form and match it against
 * patterns built from the same form. The refusal functions only word the answer.
 */
#include "capability_set.h"

#include <algorithm>
#include <cctype>

namespace ormex {
namespace {

PathRule tree(const std::string& path) { return PathRule{path, true}; }
PathRule one(const std::string& path) { return PathRule{path, false}; }

// tolower is undefined for negative values, hence the unsigned char parameter.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The address as the patterns see it: scheme and host in lower case. Refuses
// what is not an absolute address with a host, and control characters or
// blanks anywhere (they would mean something else to the server than to us).
bool normalise_url(const std::string& url, std::string& out) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  auto sep = url.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  std::string scheme = lower(url.substr(0, sep));
  if (!std::all_of(scheme.begin(), scheme.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
    return false;
  std::string rest = url.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, end);
  std::string tail = end == std::string::npos ? "/" : rest.substr(end);
  if (!tail.empty() && tail.front() != '/') tail = "/" + tail;
  auto at = authority.rfind('@');
  std::string hostport = at == std::string::npos ? authority : authority.substr(at + 1);
  if (hostport.empty() || hostport.front() == ':') return false;
  out = scheme + "://" + lower(hostport) + tail;
  return true;
}

}  // namespace

const char* fs_op_name(FsOp op) {
  switch (op) {
    case FsOp::copy: return "copy";
    case FsOp::exists: return "exists";
    case FsOp::mkdir: return "mkdir";
    case FsOp::read_dir: return "read_dir";
    case FsOp::read_file: return "read_file";
    case FsOp::read_text: return "read_text";
    case FsOp::read_text_lines: return "read_text_lines";
    case FsOp::write_text: return "write_text";
    case FsOp::remove: return "remove";
  }
  return "unknown";
}

bool PathRule::matches(const std::string& resolved) const {
  if (resolved == path) return true;
  if (!tree) return false;
  // The root needs its own case: the test below would look for a slash at index 1 and reject
  // "/etc".
  if (path == "/") return !resolved.empty() && resolved.front() == '/';
  // The character after the prefix must be a slash, so a rule for "/data/app" covers "/data/app/x"
  // but not "/data/app2".
  return resolved.size() > path.size() && resolved.compare(0, path.size(), path) == 0 && resolved[path.size()] == '/';
}

bool glob_match(const std::string& pattern, const std::string& text) {
  // Iterative matching with backtracking to the last star.
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      // On a mismatch the last star takes one more character and matching resumes behind it. For
      // "a*c" against "abcc", the c first matches at index 2, but text is left over; the star then
      // grows to "bc" and the final c matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

CapabilitySet::CapabilitySet(const AppFolders& f, const BuildSettings& s) {
  // These five trees are open to every FsOp, remove included. The per-operation lists can add
  // paths for one operation but cannot narrow this.
  allow_ = {tree(f.config), tree(f.data), tree(f.local_data), tree(f.cache), tree(f.log)};
  // Both entries lie inside allowed trees and work only because fs_allows tests the deny list
  // first.
  deny_ = {tree(f.local_data + "/EBWebView"), one(f.config + "/" + kSecretsKeyFile)};
  // Indexed by the FsOp value; the array has nine slots for nine operations, so a new one needs a
  // larger array. Operations not set here have no extra paths.
  auto& ops = per_op_;
  // Of the home folder only what a feature uses: the Codex credential file is
  // read. Nothing writes, copies or reads anything else there, so a page fault
  // cannot read keys or rewrite start-up files; a file the owner picks in a
  // dialog joins the scope through the dialog service.
  ops[static_cast<int>(FsOp::write_text)] = {tree(f.data), tree(f.config), tree(f.local_data)};
  ops[static_cast<int>(FsOp::read_text)] = {tree(f.data), tree(f.config), tree(f.local_data), one(f.home + "/.codex/auth.json")};
  ops[static_cast<int>(FsOp::copy)] = {tree(f.data), tree(f.local_data)};
  ops[static_cast<int>(FsOp::mkdir)] = {tree(f.data), tree(f.config), tree(f.local_data)};

  // The named services first, then every web address, then the local Ollama
  // server and Ollama Cloud: in effect any http or https address.
  for (const std::string* base : {&s.anthropic_api_url, &s.anthropic_console_url, &s.anthropic_sign_in_url,
                                  &s.openai_api_url, &s.google_api_url, &s.xai_api_url, &s.openrouter_url,
                                  &s.telegram_api_url, &s.ntfy_url, &s.product_site_url}) {
    std::string normal;
    if (normalise_url(*base, normal)) {
      while (!normal.empty() && normal.back() == '/') normal.pop_back();
      http_patterns_.push_back(normal + "/*");
    }
  }
  for (const char* wide : {"https://*/*", "https://*:*/*", "http://*/*", "http://*:*/*",
                           "http://localhost:11434/*", "http://127.0.0.1:11434/*"}) {
    http_patterns_.push_back(wide);
  }
  std::string cloud;
  if (normalise_url(s.ollama_cloud_url, cloud)) {
    while (!cloud.empty() && cloud.back() == '/') cloud.pop_back();
    http_patterns_.push_back(cloud + "/*");
  }
}

bool CapabilitySet::window_allowed(const std::string& label) {
  return label == "main" || (label.rfind("company-", 0) == 0);
}

std::string CapabilitySet::refuse_caller(const std::string& service, const CallContext& ctx) {
  // Origin is tested before the label, so a foreign page is refused even inside "main".
  if (!ctx.trusted_origin) {
    return "\"" + service + "\" was refused: only the application's own pages may call the host (this page is " +
           (ctx.origin.empty() ? std::string("of no origin") : "from " + ctx.origin) + ")";
  }
  if (!window_allowed(ctx.window_label)) {
    return "\"" + service + "\" is not allowed in the window \"" + ctx.window_label +
           "\": platform services are open only to the window \"main\" and company windows";
  }
  return {};
}

bool CapabilitySet::fs_allows(FsOp op, const std::string& path, const std::set<std::string>& picked) const {
  if (path.empty() || path.front() != '/') return false;
  auto any = [&](const std::vector<PathRule>& rules) {
    return std::any_of(rules.begin(), rules.end(), [&](const PathRule& r) { return r.matches(path); });
  };
  if (any(deny_)) return false;
  // Picked paths count for every operation but match exactly: picking a folder does not open the
  // files in it.
  return any(allow_) || any(per_op_[static_cast<int>(op)]) || picked.count(path) > 0;
}

// Ignores the deny list: the secrets key file is in the application folders too, so true here is
// no permission.
bool CapabilitySet::in_app_folders(const std::string& path) const {
  return std::any_of(allow_.begin(), allow_.end(), [&](const PathRule& r) { return r.matches(path); });
}

bool CapabilitySet::http_allows(const std::string& url) const {
  std::string normal;
  if (!normalise_url(url, normal)) return false;
  // Tested apart from the patterns, so a configured base with another scheme could not open that
  // scheme.
  if (normal.rfind("http://", 0) != 0 && normal.rfind("https://", 0) != 0) return false;
  return std::any_of(http_patterns_.begin(), http_patterns_.end(),
                     [&](const std::string& p) { return glob_match(p, normal); });
}

bool CapabilitySet::opener_allows(const std::string& url) {
  // "mailto:*", "tel:*", "http://*", "https://*": the scheme decides, in any letter case.
  std::string l = lower(url);
  for (const char* prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Like the other refusal texts below, this checks nothing. Where one says that nothing was written
// or removed, the caller must have stopped before doing the work.
std::string CapabilitySet::fs_refusal(FsOp op, const std::string& path) {
  return std::string("Not allowed: fs.") + fs_op_name(op) + " may not reach \"" + path + "\".";
}

std::string CapabilitySet::link_refusal(FsOp op, const std::string& path) {
  return std::string("Not allowed: fs.") + fs_op_name(op) + " does not write through the symbolic link \"" + path +
         "\" in the application folders; nothing was written.";
}

std::string CapabilitySet::removal_refusal(const std::string& folder, const std::string& denied) {
  return "Not allowed: fs.remove may not reach \"" + denied + "\" inside \"" + folder + "\"; nothing was removed.";
}

std::string CapabilitySet::http_refusal(const std::string& url) {
  return "Not allowed: http.fetch may not reach \"" + url + "\".";
}

std::string CapabilitySet::opener_refusal(const std::string& url) {
  return "Not allowed: only mailto:, tel:, http: and https: addresses can be opened, not \"" + url + "\".";
}

}  // namespace ormex
