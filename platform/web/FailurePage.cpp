// The page a web view shows in place of one that could not be loaded: the
// address and the reason, in words.
#include <gio/gio.h>
#include <sys/stat.h>

#include <string>

#include "WebEngine.h"

namespace web {
namespace {

// Replaces &, <, > and the double quote with entities, so the message and address show as text in
// the title, heading and paragraph. Every other byte is copied unchanged, including a single quote
// and UTF-8 sequences.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "host:port" of a URI, with the scheme's own port when none is written.
std::string HostAndPort(const std::string& uri, std::string* hostOnly) {
  // When parsing fails, the whole input stands as both the host and the returned string, with no
  // port added.
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) {
    *hostOnly = uri;
    return uri;
  }
  const char* host = g_uri_get_host(parsed);
  *hostOnly = host != nullptr ? host : uri;
  int port = g_uri_get_port(parsed);
  if (port < 0) {
    const char* scheme = g_uri_get_scheme(parsed);
    port = scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0 ? 443 : 80;
  }
  g_uri_unref(parsed);
  std::string shown = *hostOnly;
  if (shown.find(':') != std::string::npos) shown = "[" + shown + "]";  // an IPv6 address
  return shown + ":" + std::to_string(port);
}

}  // namespace

// Checks run in a fixed order: certificate, then any file URI judged only by stat, then host not
// found, then network. The cancelled flag is never read here.
std::string FailureMessage(const std::string& uri, const LoadFailure& failure) {
  if (failure.certificate) {
    std::string host;
    HostAndPort(uri, &host);
    return "The certificate of " + host + " is not trusted.";
  }
  gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
  if (path != nullptr) {
    std::string file(path);
    g_free(path);
    struct stat st;
    // Any stat failure, not only a missing entry, is worded as "does not exist".
    if (stat(file.c_str(), &st) != 0) return "The file " + file + " does not exist.";
    if (S_ISDIR(st.st_mode)) return "The folder " + file + " cannot be shown.";
    return "The file " + file + " cannot be read.";
  }
  std::string host;
  const std::string where = HostAndPort(uri, &host);
  if (failure.hostNotFound) return "The host " + host + " could not be found.";
  if (failure.network) return "Could not connect to " + where + ".";
  // An empty detail gives "The page X could not be loaded."; a detail of "timeout" gives "The page
  // X could not be loaded: timeout."
  return "The page " + uri + " could not be loaded" + (failure.detail.empty() ? "." : ": " + failure.detail + ".");
}

std::string FailurePage(const std::string& uri, const std::string& message) {
  // The same escaped message serves as both the title and the heading; the address goes in the
  // paragraph below.
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + Escaped(message) +
         "</title><style>body{font:15px sans-serif;color:#222;background:#fff;margin:40px}"
         "h1{font-size:19px;font-weight:bold;margin:0 0 12px}p{color:#555;word-wrap:break-word}</style></head>"
         "<body><h1>" +
         Escaped(message) + "</h1><p>" + Escaped(uri) + "</p></body></html>";
}

}  // namespace web
