#include "FileUploadUnit.h"

#include <cmath>

#include "CFString.h"
#include "CFURL.h"
#include "Files.h"

namespace {

// Leading and trailing slashes go: the pieces are joined with one each.
std::string TrimSlashes(std::string text) {
  while (!text.empty() && text.front() == '/') text.erase(text.begin());
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string FileUploadFolderURL(const FTPServerInfo& server, const std::string& directory) {
  // Folders are names on the server: a "%" in one is never read as an escape.
  FTPServerInfo root = server;
  root.RootFolder = Str255(FTPURLName(TrimSlashes(std::string(server.RootFolder.view()))));
  std::string folder;
  // Each name as it is on the server: a "%" in one is never read as an escape.
  for (size_t start = 0; start < directory.size();) {
    size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    if (slash > start) folder += (folder.empty() ? "" : "/") + FTPURLName(directory.substr(start, slash - start));
    start = slash + 1;
  }
  return GetFTPServerURL(root, folder.empty() ? std::string() : folder + "/");
}

FTPUploadID StartFileUpload(const FTPServerInfo& server, const std::string& directory, const FSRef& file,
                            FTPStreamNotificationCallback callback, void* data, std::string& remote,
                            bool createFolders) {
  remote = FileUploadFolderURL(server, directory);
  FTPUploadRequest request;
  request.folderURL = remote;
  request.file = file;
  request.user = server.UserName;
  request.password = server.Password;
  request.createFolders = createFolders;
  request.callback = callback;
  request.data = data;
  return FTPQueueUpload(request);
}

Boolean UploadsOnSave(const Str255& fileMode, const Str255& projectMode) {
  const Str255 mode = fileMode.empty() || fileMode == "Default" ? projectMode : fileMode;
  return mode == "Server";
}

Str255 UploadProgressText(float percent) {
  const long whole = std::isfinite(percent) ? long(std::floor(percent)) : 0;
  return Str255("Transfered " + std::to_string(whole) + "%");
}

Str255 UploadErrorMessage(const Str63& name, CFStreamError error, TFTPStream* stream) {
  return Str255("The file \"" + std::string(name.view()) + "\" could not be uploaded: " +
                FTPSentence(std::string(GetTransferErrorString(error, stream).view())) + " " +
                FTPUploadOutcome(stream));
}
