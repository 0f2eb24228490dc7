// One file fetched from an FTP account into a local folder, told to a
// callback: progress, the file when it has arrived (with its text when asked
// for), or the error's message.
#pragma once
#include <string>

#include "Files.h"
#include "TFTPUnit.h"

// data: the file's bytes (NUL-terminated) when text was asked for, else nil;
// file: the arrived file (empty while in progress or on failure); ratio 0..1,
// 100 when the file has arrived; message: the error's, empty otherwise.
typedef void (*TDownloadFileStreamNotificationCallback)(Ptr data, const FSRef& file, float ratio,
                                                        const Str255& message, void* userData);

class TDownloadFileStream : public TObject {
 public:
  FSRef folder{};
  Str255 path;
  FTPStreamHandle stream = 0;  // the running download's; 0 when none
  Boolean readText = false;
  TDownloadFileStreamNotificationCallback callback = nullptr;
  void* userData = nullptr;

  // Starts fetching the path (relative to the account's root) from the host
  // ("name" or "name:port", port 21 when none); false when nothing started.
  // The object releases itself when the download has ended.
  virtual Boolean DownloadFile(const Str255& host, const Str255& user, const Str255& password, const Str255& path);
  virtual void GotFile(Ptr, const FSRef&) {}
  virtual void GotError(const Str255&) {}
  virtual void SetReadText(Boolean flag) { readText = flag; }
  virtual void SetFolder(const FSRef& destination) { folder = destination; }
  virtual void SetNotificationCallback(TDownloadFileStreamNotificationCallback inCallback, void* data) {
    callback = inCallback;
    userData = data;
  }
  // Set before DownloadFile: the file never replaces one in the folder. It
  // is fetched into a private folder of its own inside the destination and
  // then takes a free name there (SavedName, then "name (2).tar.gz", ...);
  // it must have the size the server announced, else it is not kept.
  virtual void SetNeverReplace(Boolean flag) { neverReplace = flag; }
  // Ends the download without a word to the callback, and the object.
  virtual void Cancel();
  virtual void Release();

  // The file name the path arrives under: its last component.
  static Str255 FileNameOf(const Str255& path);
  // The name a file fetched from elsewhere is saved under: the path's last
  // component, without leading dots (never a hidden file), control
  // characters as "_"; "download" when nothing is left.
  static std::string SavedName(const std::string& path);
  // The n-th name (n from 2) for a name that is taken, as file managers
  // choose them: "name (2).tar.gz", "notes (3).txt", "README (2)".
  static std::string NumberedName(const std::string& name, int n);

  Boolean neverReplace = false;

 protected:
  ~TDownloadFileStream() override = default;

 private:
  static void StreamNotificationCallback(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream,
                                         void* data);
  // The arrived file's final place (neverReplace): moved from the private
  // folder to a free name; false with the message when it is not kept.
  bool PlaceArrived(TFTPStream* ftp, std::string* placed, Str255* message);
  void RemoveStaging();
  std::string staging;  // the private folder of a neverReplace download
};
