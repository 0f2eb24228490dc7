/*
 * Works out a file's folder and path on an FTP server from its settings and its place in the
 * project's tree. RemoteFolderFor splits the chosen path with Names and cancels each ".." against
 * the name before it with Resolved. For a path from the login folder, it first checks the root
 * folder's names and strips them. It then joins what is left with Joined. RemoteFilePath joins the
 * root folder, the folder and the name behind one "/", and RemoteNameAllowed checks a single name
 * on its own. The helpers share no state.
 */
#include "ProjectRemotePath.h"

#include <vector>

#include "ProjectRecords.h"

namespace {

// The names of a path, "" and "." left out.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 0;
  // The loop runs while start is at most the size, so the last name, after the final "/", is read
  // too. For example, "a//./b/" yields "a" and "b", and the empty and "." pieces are dropped.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string name = path.substr(start, slash - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = slash + 1;
  }
  return names;
}

std::string Joined(const std::vector<std::string>& names, size_t from = 0) {
  std::string path;
  // "/" goes only between names: from index 1, ["www","shop","x"] gives "shop/x"; starting past
  // the end gives "".
  for (size_t i = from; i < names.size(); ++i) path += (path.empty() ? "" : "/") + names[i];
  return path;
}

bool HoldsControlCharacter(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The names with each ".." taking the name before it away; false when one
// has nothing left to take.
bool Resolved(const std::vector<std::string>& names, std::vector<std::string>& resolved) {
  resolved.clear();
  for (const std::string& name : names) {
    if (name != "..") {
      resolved.push_back(name);
    } else if (resolved.empty()) {
      return false;
    } else {
      resolved.pop_back();
    }
  }
  return true;
}

}  // namespace

bool RemoteFolderFor(const std::string& rootFolder, const std::string& directory, const std::string& treeFolder,
                     std::string& folder, std::string& reason) {
  folder.clear();
  reason.clear();
  const bool own = !directory.empty();
  const std::string& path = own ? directory : treeFolder;
  const std::string shown = own ? "Its folder on the server (\"" + directory + "\")"
                                : "Its folder in the project (\"" + treeFolder + "\")";
  if (HoldsControlCharacter(path)) {
    // Only the part of shown before its parenthesis is kept, so the control character itself is
    // never put into the sentence.
    reason = shown.substr(0, shown.find(" (")) + " holds a control character, which no server folder may hold.";
    return false;
  }
  std::vector<std::string> names;
  if (own && directory.front() == '/') {
    // A path from the login folder: it must lie inside the root folder.
    std::vector<std::string> root, whole;
    // Both paths are resolved first, so ".." counts in either one. A path with fewer names than
    // the root cannot lie inside it.
    if (!Resolved(Names(rootFolder), root) || !Resolved(Names(directory), whole) || whole.size() < root.size()) {
      reason = shown + " lies outside the server's root folder.";
      return false;
    }
    for (size_t i = 0; i < root.size(); ++i) {
      if (whole[i] != root[i]) {
        reason = shown + " lies outside the server's root folder.";
        return false;
      }
    }
    // The root's names are dropped: with root "www", "/www/shop" gives "shop" and "/www/" gives
    // "".
    folder = Joined(whole, root.size());
    return true;
  }
  // A relative directory or the tree folder starts at the root folder, so only a ".." too many
  // leaves it: "a/../b" gives "b", and "../b" fails.
  if (!Resolved(Names(path), names)) {
    reason = shown + " lies outside the server's root folder.";
    return false;
  }
  folder = Joined(names);
  return true;
}

bool RemoteNameAllowed(const std::string& name, std::string& reason) {
  reason.clear();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    reason = "Its name cannot be the name of a file on a server.";
  else if (HoldsControlCharacter(name))
    reason = "Its name holds a control character, which no name on a server may hold.";
  return reason.empty();
}

std::string RemoteFilePath(const FTPServerInfo& server, const std::string& folder, const std::string& name) {
  // For example, root "www/", folder "shop" and name "a.php" give "/www/shop/a.php"; an empty root
  // and an empty folder give "/a.php".
  std::vector<std::string> names = Names(MacRomanToUTF8(server.RootFolder));
  for (const std::string& each : Names(folder)) names.push_back(each);
  names.push_back(name);
  return "/" + Joined(names);
}
